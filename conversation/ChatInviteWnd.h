// CChatInviteWnd: where the user names a chat room and the people to invite.
// Send opens the room on the account's session, opens the room's
// conversation window and invites each listed name; the window then closes.
// Every request makes a window object of its own, which deletes itself when
// its window is gone.
//
// SetUpChatRoom prepares a conversation window for a room however it was
// entered: through this window (with names to invite), an accepted
// invitation or a chat link (the people already in the room fill its
// member list).
#pragma once

#include "aimcc/include/AccCore.h"
#include "conversation/ConversationOpening.h"
#include "ui/EditOverrideKeys.h"
#include "ui/SubclsWnd.h"

#include <wrl/client.h>

#include <string>
#include <vector>

class CAIMConnection;
class CChatWnd;

class CChatInviteWnd : public CSubclsWnd {
public:
    enum ControlId : int { kRoomLabel = 1, kRoomBox = 2, kNamesLabel = 3, kNamesBox = 4, kSendButton = 5,
                           kCancelButton = 6 };
    static constexpr int kClientWidth = 300;
    static constexpr int kClientHeight = 200;
    static constexpr LRESULT kIdentifier = 0x534B0005;

    CChatInviteWnd() = default;
    ~CChatInviteWnd() override;

    // Creates the window on first use and shows it with `roomName` (a fresh
    // name when empty) and `names`. False, after the error box, when the
    // window cannot be made; nothing without an account.
    bool ShowInvitation(CAIMConnection* account, const std::wstring& roomName, const std::wstring& names);
    // Send: true when the room was asked for and the window closed.
    bool Send();

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build();
    void Layout();
    void Close();

    Microsoft::WRL::ComPtr<CAIMConnection> account_;
    CEditOverrideKeys namesKeys_;
    int buttonHeight_ = 0;
    // Set by WM_NCDESTROY: the object goes with its window.
    bool ownsItself_ = false;
};

// The screen names in the text of the names box: separated by line breaks
// and commas, white space trimmed at the front of each name and at the end
// of the whole text; runs of separators give no empty names.
std::vector<std::wstring> SplitInviteNames(const std::wstring& text);

// Makes `window` a chat room window for `chat` (creating its window when it
// has none) and either invites `names` or, with none, lists the people
// already in the room.
void SetUpChatRoom(CChatWnd* window, CAIMConnection* account, AIMCC::IAccImSession* chat,
                   const std::vector<std::wstring>& names);
