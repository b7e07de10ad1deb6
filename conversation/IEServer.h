// CIEServer: the message editor's hold on the browser control's inner
// window ("Internet Explorer_Server"), subclassed so that the editor sees
// the window's key and wheel messages before the page does: the keys that
// send, move the focus, run shortcuts or insert smileys, and the wheel that
// scrolls the conversation, are the editor's to use or pass on.
#pragma once

#include "ui/SubclsWnd.h"

#include <windows.h>

class CIEInputWnd;

class CIEServer : public CSubclsWnd {
public:
    explicit CIEServer(CIEInputWnd* editor) : editor_(editor) {}

    // Subclasses the inner window of the control under `host`, once it has
    // one and unless that window is held already.
    void AttachTo(HWND host);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CIEInputWnd* editor_;
};
