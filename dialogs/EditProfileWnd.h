// CEditProfileWnd: edits the account's profile, the formatted text other
// users see when they look the account up, in the message editor. It loads
// the profile the AIM layer keeps for the account (with its page colour),
// and OK stores the edited HTML back through the layer, which sends it to
// the server. One window for the program.
//
// Enter in the editor is a line break: the profile is not a message, and
// nothing here is sent by a key.
#pragma once

#include "aimcc/include/AccCore.h"
#include "ui/SubclsWnd.h"

#include <wrl/client.h>

#include <memory>
#include <string>

class CIEInputWnd;

class CEditProfileWnd : public CSubclsWnd {
public:
    // The label, OK and Cancel are clear of IDOK and IDCANCEL: the dialog
    // keys send those, and Escape must never reach OK.
    enum ControlId : int { kEditorId = 100, kLabelId = 101, kOkId = 102, kCancelId = 103 };
    static constexpr int kClientWidth = 300;
    static constexpr int kClientHeight = 200;

    CEditProfileWnd();
    ~CEditProfileWnd() override;

    // Opens the editor for `session` (a window already open keeps the
    // account it was opened for). False after the error box when the window
    // cannot be made; nothing without a session.
    bool OpenProfileEditor(AIMCC::IAccSession* session);
    // OK: true when the profile was stored and the window closed; false when
    // it stays open (nothing to store, the text too long, or a refusal).
    bool Save();
    void Close();

    CIEInputWnd* Editor() const { return editor_.get(); }
    AIMCC::IAccSession* Session() const { return session_.Get(); }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build();
    void LoadProfile();
    void Layout(int width, int height);

    Microsoft::WRL::ComPtr<AIMCC::IAccSession> session_;
    std::unique_ptr<CIEInputWnd> editor_;
};
