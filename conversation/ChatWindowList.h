// The conversation windows of the process, in the order they opened. The
// list owns each window from its opening until its HWND is gone. The
// connection objects reach the windows through the IConversationWindows
// that RegisterConversationWindows (ConversationOpening.h) puts in place;
// every call from the connection side into the windows passes here.
#pragma once

#include "aimcc/include/AccCore.h"

#include <string>
#include <vector>

class CAIMConnection;
class CChatWnd;

std::vector<CChatWnd*> ChatWindowsOfProcess();
// A window of `connection` for `session` (none for a new, empty IM window)
// or with `screenName`, opened (CChatWnd::Open); null, and no window, when
// it cannot open. A non-empty `initialText` fills the editor.
CChatWnd* OpenChatWindow(CAIMConnection* connection, AIMCC::IAccImSession* session,
                         const std::wstring& screenName, bool activate, const std::wstring& initialText = {});
// The list lets go of the window and deletes it: its HWND is gone.
void DeleteChatWindow(CChatWnd* window);
