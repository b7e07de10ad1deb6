// CEditStatusText: the in-place editor of an account's status message and
// the link that goes with it, laid by the buddy list over the message line
// of the account's header row. It is a small child window holding an
// editable combo box whose edit field (CCBoxIconEditWnd) carries a marker of
// what is edited. Enter stores both texts as the account's presence through
// the AIM layer; Escape, or the field losing the focus to anything but its
// own combo box, throws the edit away. The combo box's drop-down button
// (and the keys that would drop its list) open a menu instead of a list:
// edit the other text, take a web page from a browser, or clear both.
//
// The window is destroyed by a message it posts to itself, and only the
// first request to close posts it: hiding the field moves the focus, which
// asks to close again, and a message box moves it as well.
#pragma once

#include "aimcc/include/AccCore.h"
#include "base/ScopedHandle.h"
#include "dialogs/CBoxIconEditWnd.h"
#include "ui/SubclsWnd.h"

#include <wrl/client.h>

#include <functional>
#include <string>

// The combo box itself: a press on its drop-down button opens the editor's
// menu before the box would drop its (empty) list.
class CStatusComboWnd : public CSubclsWnd {
public:
    void SetDropDownHandler(std::function<void()> handler) { dropDown_ = std::move(handler); }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::function<void()> dropDown_;
};

class CEditStatusText : public CSubclsWnd {
public:
    enum Mode : int { kMessageMode = 1, kLinkMode = 2 };
    enum MenuItem : UINT { kMenuOtherText = 1, kMenuWebPage = 2, kMenuClear = 3 };
    static constexpr int kComboId = 100;
    static constexpr int kMaxChars = 300;
    static constexpr int kMessageIcon = 132;
    static constexpr int kLinkIcon = 113;

    using WebPageOpener = std::function<void(AIMCC::IAccSession* session)>;
    // The edit of `session` is over (stored or not) and its window gone.
    using ClosedHandler = std::function<void(AIMCC::IAccSession* session)>;

    CEditStatusText() = default;
    ~CEditStatusText() override;

    void SetWebPageOpener(WebPageOpener opener) { openWebPage_ = std::move(opener); }
    void SetClosedHandler(ClosedHandler handler) { closed_ = std::move(handler); }
    // The font of the field, for the windows made from now on.
    void SetFont(HFONT font) { font_ = font; }

    // Edits the status message of `session` over `place` (client
    // coordinates of `parent`): builds the window when there is none and
    // focuses the field. False after the error box when it cannot be built.
    bool BeginStatusEdit(HWND parent, AIMCC::IAccSession* session, const RECT& place);
    // Enter: stores both texts. A refusal of the layer is told and the edit
    // stays open, with the refused text in the field.
    void Commit();
    // Escape or a lost focus: closes without storing.
    void Cancel();
    // Runs an item of the drop-down menu as when it is chosen.
    void RunMenuItem(UINT item);
    ScopedMenu BuildMenu() const;

    bool Editing() const { return Hwnd() != nullptr && !closing_; }
    AIMCC::IAccSession* Session() const { return session_.Get(); }
    Mode CurrentMode() const { return mode_; }
    const std::wstring& MessageText() const { return message_; }
    const std::wstring& LinkText() const { return link_; }
    HWND ComboHwnd() const { return combo_; }
    HWND EditHwnd() const { return field_.Hwnd(); }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build(HWND parent);
    void Load();
    // The field's text into the buffer of the current mode.
    void KeepFieldText();
    void ShowCurrentText();
    void SwitchMode(Mode mode);
    // False after telling the user when the layer refuses the text.
    bool Store(long property, const std::wstring& text, Mode mode);
    void RequestClose();
    void OnFocusLost(HWND to);
    void ShowMenu();
    void OnClosePosted();

    Microsoft::WRL::ComPtr<AIMCC::IAccSession> session_;
    Mode mode_ = kMessageMode;
    std::wstring message_;
    std::wstring link_;
    HWND combo_ = nullptr;
    CStatusComboWnd comboButton_;
    CCBoxIconEditWnd field_;
    ScopedIcon messageIcon_;
    ScopedIcon linkIcon_;
    HFONT font_ = nullptr;
    WebPageOpener openWebPage_;
    ClosedHandler closed_;
    // A close is posted and will come: nothing asks again.
    bool closing_ = false;
    // A menu or a message box of the editor is up: the focus it takes is no
    // reason to close.
    bool busy_ = false;
};
