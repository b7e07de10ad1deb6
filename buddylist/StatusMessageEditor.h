// CStatusMessageEditor: the in-place editor of an account's status message,
// laid over the message line of the account's header row. Enter keeps the
// text (the layer sends it), Escape or leaving the box drops it.
#pragma once

#include "aimcc/include/AccCore.h"
#include "ui/SuperEditWnd.h"

#include <wrl/client.h>

// The edit box: Enter and Escape go to its parent as WM_COMMAND with
// kCommit or kCancel; losing the focus is a kCancel.
class CStatusEditWnd : public CSuperEditWnd {
public:
    static constexpr WORD kCommit = 1;
    static constexpr WORD kCancel = 2;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CStatusMessageEditor {
public:
    static constexpr int kControlId = 4;

    // The hidden edit box, a child of `parent`.
    bool Create(HWND parent);
    void SetFont(HFONT font);
    // Edits the status message of `session` in `place` (the parent's
    // client coordinates).
    void Start(AIMCC::IAccSession* session, const RECT& place);
    // Ends an edit, sending the text when `commit`; the account that was
    // edited, null when none was.
    Microsoft::WRL::ComPtr<AIMCC::IAccSession> End(bool commit);
    AIMCC::IAccSession* Session() const { return session_.Get(); }

private:
    CStatusEditWnd edit_;
    Microsoft::WRL::ComPtr<AIMCC::IAccSession> session_;
};
