// The boundary between a session and the network. The session (Session.cpp)
// speaks in screen names, group names, positions and HTML; an ITransport
// turns that into a protocol, and reports back through ITransportEvents.
// OscarClient is the transport of the shipping DLL; the tests drive the
// session through a scripted transport of their own.
//
// Threading contract, which keeps the session free of locks:
// - Every call in either direction happens on the session's thread.
// - A transport never calls ITransportEvents from inside one of its own
//   methods. It reports later, from the session's message loop: a socket
//   notification, a timer, or a task posted with CEventWindow::Post (which is
//   also how a worker thread of a transport would hand over its results).
// - After SignOff, or after reporting state 0, a transport reports nothing
//   more. The session destroys it later, never inside one of its callbacks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AIMCC {

class CEventWindow;

struct SignOnSettings {
    std::wstring host;              // address or host name of the login server
    unsigned short port = 0;
    std::wstring screenName;
    std::wstring password;
    std::wstring clientDescription; // the client-info object's description
    unsigned short version[4] = {}; // the client-info object's version parts
    bool invisible = false;
    std::wstring awayMessage;       // HTML; empty = available
    std::wstring profile;           // HTML
    std::wstring statusText;
    std::wstring statusLink;
    std::vector<uint8_t> buddyIcon; // the picture file's bytes, checked; empty = none
    long idleSeconds = 0;           // reported idle at sign-on; 0 = not idle
    // How often an idle connection says it is still there (FLAP channel 5),
    // so that neither end nor anything between them takes it for dead.
    unsigned long keepAliveMs = 60000;
};

// An expression item as the server names it: its type (the AccBartType
// numbers are the wire's), flags and hash. The bytes are fetched apart.
struct BartRef {
    long type = 0;
    uint8_t flags = 0;
    std::vector<uint8_t> hash;

    bool operator==(const BartRef& o) const { return type == o.type && flags == o.flags && hash == o.hash; }
    bool operator!=(const BartRef& o) const { return !(*this == o); }
};

// What the server tells about one user (another, or this account itself).
struct UserInfo {
    std::wstring screenName;        // as the server formats it
    bool away = false;
    unsigned long userClass = 0;
    // Whole minutes idle; none when not idle. 0 is idle for less than a
    // minute: the server sends an idle time only for someone idle.
    std::optional<long> idleMinutes;
    int64_t signOnTime = 0;         // seconds since 1970 (UTC); 0 = unknown
    std::vector<std::wstring> capabilities;  // "{GUID}" texts
    bool hasStatusText = false;
    std::wstring statusText;
    bool hasStatusLink = false;
    std::wstring statusLink;
    // Items whose bytes are kept by the server (icon, sounds, wallpapers).
    std::vector<BartRef> items;
};

struct BuddyEntry {
    std::wstring screenName;
    std::wstring alias;
    std::wstring note;
};

struct BuddyGroupEntry {
    std::wstring name;
    std::vector<BuddyEntry> buddies;   // in the server's order
};

// Who may see and message this account: the PD mode (AccPrivacyMode) and
// the two lists, names as stored.
struct PrivacySettings {
    long mode = 1;
    std::vector<std::wstring> permitted;
    std::vector<std::wstring> denied;
};

struct BuddyListContents {
    std::vector<BuddyGroupEntry> groups;   // in the server's order
    PrivacySettings privacy;
    // Whether the server keeps any privacy setting at all (a new account
    // keeps none, and then the client's own settings are uploaded).
    bool privacyStored = false;
};

struct IncomingIm {
    std::wstring from;
    std::wstring html;
    bool autoResponse = false;
    bool offline = false;           // delivered from the server's storage
};

// A chat room as the network names it. A room given by name alone is
// created (or found) on the chat navigation service first; one that came in
// an invitation has its cookie.
struct ChatRoomAddress {
    uint16_t exchange = 4;
    std::string cookie;
    uint16_t instance = 0;
    std::wstring name;
};

// A chat invitation from another user.
struct ChatInvitationOffer {
    std::wstring from;
    std::wstring text;              // the inviter's message, as plain text
    ChatRoomAddress room;
    uint64_t cookie = 0;            // names the invitation in a decline
};

// Which text a user-information request asks for (the user property ids).
enum class UserText : long { Profile = 100, AwayMessage = 101 };

class ITransportEvents {
public:
    // Sign-on progress (150 ... 500) with S_OK, or the end: state 0 with the
    // result (ACC_E_...; S_OK or ACC_E_CONNECTION_LOST for a sign-off the
    // server made).
    virtual void OnState(long state, HRESULT result) = 0;
    virtual void OnSelfInfo(const UserInfo& self) = 0;
    // The whole stored buddy list: once per sign-on, before state 500, and
    // again whenever the server reports a change made elsewhere (another
    // signed-on instance of the account).
    virtual void OnBuddyList(const BuddyListContents& list) = 0;
    // Results of edits (ours or another sign-on's): S_OK when the server's
    // copy changed, otherwise the server's refusal and nothing changed.
    virtual void OnGroupAdded(const std::wstring& name, long position, HRESULT result) = 0;
    virtual void OnGroupRemoved(const std::wstring& name, HRESULT result) = 0;
    virtual void OnGroupMoved(const std::wstring& name, long position, HRESULT result) = 0;
    virtual void OnGroupRenamed(const std::wstring& oldName, const std::wstring& newName, HRESULT result) = 0;
    virtual void OnBuddyAdded(const std::wstring& group, const BuddyEntry& buddy, long position, HRESULT result) = 0;
    virtual void OnBuddyRemoved(const std::wstring& group, const std::wstring& screenName, HRESULT result) = 0;
    virtual void OnBuddyMoved(const std::wstring& fromGroup, const std::wstring& screenName,
                              const std::wstring& toGroup, long position, HRESULT result) = 0;
    // A user came online or changed what the server tells about them.
    virtual void OnUserArrived(const UserInfo& info) = 0;
    virtual void OnUserDeparted(const std::wstring& screenName) = 0;
    virtual void OnImReceived(const IncomingIm& im) = 0;
    virtual void OnTyping(const std::wstring& from, long state) = 0;
    virtual void OnSendResult(uint32_t token, HRESULT result) = 0;
    virtual void OnUserText(uint32_t token, const std::wstring& screenName, UserText kind, const std::wstring& html,
                            HRESULT result) = 0;
    // The bytes asked for with RequestBartData, as the server sent them
    // (unchecked), or the reason there are none.
    virtual void OnBartData(uint32_t token, HRESULT result, const std::vector<uint8_t>& data) = 0;
    // The stored messages asked for have all been delivered (as OnImReceived
    // with `offline`), or the request failed.
    virtual void OnOfflineImsDone(HRESULT result) = 0;
    // Results of saving: privacy settings; a buddy's alias and note.
    virtual void OnPrivacySaved(HRESULT result) = 0;
    virtual void OnBuddyDetailsSaved(const std::wstring& screenName, HRESULT result) = 0;
    // The server's answer to a new format of this account's screen name:
    // the name as it is now written, or the refusal.
    virtual void OnScreenNameFormatted(const std::wstring& formatted, HRESULT result) = 0;
    // A rendezvous (channel 2) from another user: the ICBM's cookie and the
    // block as it came (unchecked: the peer-connection code reads it).
    virtual void OnRendezvous(const std::wstring& /*from*/, uint64_t /*cookie*/, const std::vector<uint8_t>& /*block*/) {}
    // The server would not pass a rendezvous block on (the recipient is off line).
    virtual void OnRendezvousFailed(const std::wstring& /*to*/, uint64_t /*cookie*/, HRESULT /*result*/) {}

    // Chat rooms, each named by the token given to EnterChatRoom: entered
    // (with the room's name as the server has it) or refused; members who
    // are there or came, who left; what someone said; the room's end (the
    // connection failed or was closed by the server), after which nothing
    // more is said of the token.
    virtual void OnChatRoomEntered(uint32_t /*room*/, const std::wstring& /*name*/, HRESULT /*result*/) {}
    virtual void OnChatMembersJoined(uint32_t /*room*/, const std::vector<std::wstring>& /*names*/) {}
    virtual void OnChatMembersLeft(uint32_t /*room*/, const std::vector<std::wstring>& /*names*/) {}
    virtual void OnChatMessage(uint32_t /*room*/, const std::wstring& /*from*/, const std::wstring& /*html*/) {}
    virtual void OnChatRoomClosed(uint32_t /*room*/, HRESULT /*result*/) {}
    // Someone invites this account into a room.
    virtual void OnChatInvitation(const ChatInvitationOffer& /*offer*/) {}
    // An invitation this account sent was declined (ACC_E_DECLINED) or could
    // not be delivered.
    virtual void OnChatInvitationAnswer(uint64_t /*cookie*/, HRESULT /*result*/) {}

protected:
    ~ITransportEvents() = default;
};

class ITransport {
public:
    virtual ~ITransport() = default;

    // Starts signing on (state 100 is the session's; the transport reports
    // from 150 on). A failure here is returned at once and nothing follows.
    virtual HRESULT SignOn(const SignOnSettings& settings) = 0;
    // Ends the connection at once; nothing is reported afterwards.
    virtual void SignOff() = 0;

    // Messages: the result comes as OnSendResult with the token.
    virtual HRESULT SendIm(uint32_t token, const std::wstring& to, const std::wstring& html, long flags) = 0;
    virtual HRESULT SendTyping(const std::wstring& to, long state) = 0;
    virtual HRESULT RequestUserText(uint32_t token, const std::wstring& screenName, UserText kind) = 0;

    // This account's own state.
    virtual HRESULT SetAwayMessage(const std::wstring& html) = 0;   // empty = back
    virtual HRESULT SetProfile(const std::wstring& html) = 0;
    virtual HRESULT SetInvisible(bool invisible) = 0;
    virtual HRESULT SetIdle(long seconds) = 0;
    // Both inline items at once; an empty text clears its item.
    virtual HRESULT SetStatusText(const std::wstring& text, const std::wstring& link) = 0;
    // The icon's bytes, already checked; empty removes the icon.
    virtual HRESULT SetBuddyIcon(const std::vector<uint8_t>& data) = 0;
    // Fetches an item's bytes; the answer is OnBartData with the token.
    virtual HRESULT RequestBartData(uint32_t token, const std::wstring& screenName, const BartRef& item) = 0;

    // Buddy-list edits; each is answered by the matching On... event.
    virtual HRESULT AddGroup(const std::wstring& name, long position) = 0;
    virtual HRESULT RemoveGroup(const std::wstring& name) = 0;
    virtual HRESULT MoveGroup(const std::wstring& name, long position) = 0;
    virtual HRESULT RenameGroup(const std::wstring& oldName, const std::wstring& newName) = 0;
    virtual HRESULT AddBuddy(const std::wstring& group, const std::wstring& screenName, long position) = 0;
    virtual HRESULT RemoveBuddy(const std::wstring& group, const std::wstring& screenName) = 0;
    virtual HRESULT MoveBuddy(const std::wstring& fromGroup, const std::wstring& screenName,
                              const std::wstring& toGroup, long position) = 0;

    // Stored account settings. S_FALSE when the server already holds them.
    virtual HRESULT SetPrivacy(const PrivacySettings& privacy) = 0;
    virtual HRESULT SetBuddyDetails(const std::wstring& screenName, const std::wstring& alias,
                                    const std::wstring& note) = 0;
    // Asks for the messages kept while the account was offline.
    virtual HRESULT RetrieveOfflineIms() = 0;
    // Changes how the account's name is written (case and spaces only).
    virtual HRESULT FormatScreenName(const std::wstring& formatted) = 0;

    // Chat rooms (a transport without them refuses). `room` is the caller's
    // token for the room in the events.
    virtual HRESULT EnterChatRoom(uint32_t /*room*/, const ChatRoomAddress& /*address*/) { return E_NOTIMPL; }
    virtual HRESULT SendChatMessage(uint32_t /*room*/, const std::wstring& /*html*/) { return E_NOTIMPL; }
    // Leaves at once; nothing more is reported of the room.
    virtual void LeaveChatRoom(uint32_t /*room*/) {}
    // Invites a user into an entered room; *cookie names the invitation in
    // OnChatInvitationAnswer.
    virtual HRESULT SendChatInvitation(uint32_t /*room*/, const std::wstring& /*to*/, const std::wstring& /*text*/,
                                       uint64_t* /*cookie*/)
    {
        return E_NOTIMPL;
    }
    virtual HRESULT DeclineChatInvitation(const std::wstring& /*from*/, uint64_t /*cookie*/) { return E_NOTIMPL; }
    // Peer connections: a rendezvous block to another user, and this end's
    // address as the server connection uses it (host byte order; 0 unknown).
    virtual HRESULT SendRendezvous(const std::wstring& /*to*/, uint64_t /*cookie*/, const std::vector<uint8_t>& /*block*/)
    {
        return E_NOTIMPL;
    }
    virtual uint32_t LocalIpv4() const { return 0; }
};

// Makes the transport for one sign-on. `loop` is the session's event window
// (tasks, sockets and timers on the session's thread).
using TransportFactory =
    std::function<std::unique_ptr<ITransport>(const std::shared_ptr<CEventWindow>& loop, ITransportEvents& events)>;

// The DLL's transport: the OSCAR client.
TransportFactory DefaultTransportFactory();

} // namespace AIMCC
