/*
 * Routes buddy-list commands that act on one account to that account's connection. Opening a
 * conversation, sending a file and sending a folder each look up the CAIMConnection for the
 * session through ConnectionOf and forward the screen name to it. The other entry points take no
 * action, and the two height queries answer 0, so a layout built on them reserves no room for
 * those parts.
 */
#include "buddylist/BuddyListSeams.h"

#include "aim/AIMConnection.h"
#include "conversation/ConversationOpening.h"

void OpenConversation(AIMCC::IAccSession* session, const std::wstring& screenName)
{
    // When ConnectionOf yields null, the request is dropped with no notice to the caller; the same
    // holds for both sending functions below.
    if (CAIMConnection* connection = ConnectionOf(session))
        OpenConversation(connection, screenName);
}
void OpenChatInvitation(AIMCC::IAccSession*, const std::wstring&) {}
void OpenBroadcastMessage(AIMCC::IAccSession*, const std::vector<std::wstring>&) {}
void ShowBuddyInfoTip(AIMCC::IAccSession*, const std::wstring&, POINT) {}
void HideBuddyInfoTip() {}
void OpenBuddyInfo(AIMCC::IAccSession*, const std::wstring&) {}
void OpenBuddyPanel(AIMCC::IAccSession*, const std::wstring&, const std::wstring&) {}
void OpenGroupEditor(AIMCC::IAccSession*, const std::wstring&) {}
// The owner window is handed on to the connection as is, together with the screen name and an
// empty string.
void SendFileTo(HWND owner, AIMCC::IAccSession* session, const std::wstring& screenName)
{
    if (CAIMConnection* connection = ConnectionOf(session))
        connection->SendFilesTo(owner, screenName, L"");
}

void SendFolderTo(HWND owner, AIMCC::IAccSession* session, const std::wstring& screenName)
{
    if (CAIMConnection* connection = ConnectionOf(session))
        connection->SendFolderTo(owner, screenName, L"");
}
void BrowseSharedFiles(AIMCC::IAccSession*, const std::wstring&) {}
void OpenSharingPermissions(AIMCC::IAccSession*) {}
void OpenBuddyLogs(AIMCC::IAccSession*, const std::wstring&) {}
void ShowStatusMenu(HWND, AIMCC::IAccSession*, POINT) {}
void OpenProfileEditor(AIMCC::IAccSession*) {}
void ChooseOwnBuddyIcon(HWND, AIMCC::IAccSession*) {}
int BuddyListToolbarHeight() { return 0; }
int IdentityPanelHeight() { return 0; }
void StartAutoHide(int) {}
