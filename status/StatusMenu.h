// The status menu of an account: available, away with the default message
// or a stored one, idle, invisible, the switch that applies a change to
// every account, and the two away-message windows.
//
// Stored messages are numbered by category: category k (in the order of
// ".Cats") has the ids 1000 * (k + 1) + 1, + 2, ... for its messages sorted
// by title without regard to case, and the messages without category come
// last with the next thousand. With no categories at all they form the
// submenu themselves, from 1001. The numbering is computed once
// (StoredMessageMenus) and both the menu and the command that comes back
// read it, so a chosen id always names the message that was shown.
#pragma once

#include "status/AwayMessageStore.h"
#include "status/StatusService.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CEditAwayMsgWnd;
class CQuickAwayMsgWnd;

enum StatusCommand : UINT {
    kStatusAvailable = 1,
    kStatusAway = 2,
    kStatusIdle = 3,
    kStatusInvisible = 4,
    kStatusGlobal = 5,
    kStatusStoredMessages = 6,
    kStatusQuickAway = 7,
    kStatusEditMessages = 8,
};

constexpr UINT kStoredMessageIdStep = 1000;
// A submenu holds at most this many messages, so that its ids stay below
// the next category's.
constexpr size_t kMaxMessagesPerSubmenu = kStoredMessageIdStep - 1;

// One submenu of stored messages.
struct StoredMessageMenu {
    UINT baseId = 0;
    std::wstring category; // "" for the messages without category
    std::vector<std::wstring> titles; // title i has the id baseId + 1 + i
};

// The submenus as the status menu shows them (empty when there is no
// message); with no categories the one entry is the submenu itself.
std::vector<StoredMessageMenu> StoredMessageMenus(const CAwayMessageStore& store);
// The message a command id of those submenus stands for.
std::optional<AwayMessageRef> StoredMessageOfCommand(const std::vector<StoredMessageMenu>& menus, UINT id);

// The whole status menu; `global` checks item 5.
HMENU BuildStatusMenuFor(const CAwayMessageStore& store, bool global, UINT idOffset);

// The text an away command sets and its MIME type: the stored message as
// HTML, or the built-in text when it cannot be read.
struct AwayText {
    std::wstring text;
    const wchar_t* mimeType;
};
AwayText AwayTextOf(const CAwayMessageStore& store, const std::optional<AwayMessageRef>& message);

class CStatusMenu : public IStatusService {
public:
    CStatusMenu();
    ~CStatusMenu();
    CStatusMenu(const CStatusMenu&) = delete;
    CStatusMenu& operator=(const CStatusMenu&) = delete;

    HMENU BuildStatusMenu(CAIMConnection* connection, UINT idOffset) override;
    bool RunStatusCommand(CAIMConnection* connection, UINT command) override;
    void ShowStatusMenu(CAIMConnection* connection, HWND owner, POINT screen) override;
    void OpenAwayMessageEditor(CAIMConnection* connection) override;
    void OpenQuickAway(CAIMConnection* connection);

    // The windows while they are open (null otherwise).
    CEditAwayMsgWnd* Editor() const;
    CQuickAwayMsgWnd* QuickAway() const;

private:
    void SetAway(CAIMConnection* connection, const AwayText& away);

    std::unique_ptr<CEditAwayMsgWnd> editor_;
    std::unique_ptr<CQuickAwayMsgWnd> quickAway_;
};
