// CQuickAwayMsgWnd: a one-off away message typed on the spot for one
// account, without storing it. "Go Away" sets it when the layer takes it;
// a message over the limit keeps the window open with the reason. Enter
// starts a new line, since the message is not sent as an IM.
#pragma once

#include "conversation/IEInputWnd.h"
#include "ui/SubclsWnd.h"

#include <memory>
#include <string>

class CAIMConnection;

class CQuickAwayMsgWnd : public CSubclsWnd {
public:
    enum ControlId : int { kEditorId = 10, kOkButton = IDOK, kCancelButton = IDCANCEL };

    CQuickAwayMsgWnd();
    ~CQuickAwayMsgWnd() override;

    // Opens the window for `connection`'s account, or brings it forward.
    // False after the error box.
    bool Open(CAIMConnection* connection);
    // The OK button: true when the account went away with the message and
    // the window closed.
    bool Submit();

    CIEInputWnd* Editor() const { return editor_.get(); }
    const std::wstring& Identity() const { return identity_; }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool CreateControls();
    void Layout();
    void Close();

    std::wstring identity_;
    std::unique_ptr<CIEInputWnd> editor_;
};
