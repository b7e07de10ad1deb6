// CConversationSession: one conversation as its window keeps it, without the
// window. It holds what the conversation is (an IM, a direct IM or a chat
// room, and which of them the window last announced), the first-message
// mark that picks sounds and opening notices, a send waiting for the
// session to be ready, the outgoing messages already shown, the buddy's
// last presence, the length of what the user has typed, the unread count
// and the log's place in the day.
//
// Each operation takes what the window read from the AIM layer's objects as
// plain values, updates that state and answers with what the window is to
// do and the texts it is to show; the window applies the answer to its
// view, editor and session object. So the rules are tested without a
// window, and a tab of a tabbed window or a chat room pane can carry one of
// these beside its own view and editor.
#pragma once

#include "logs/LogWriter.h"

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

// What the window read of the layer's IM session object.
struct SessionFacts {
    bool present = false;     // the window holds a session object
    long mode = 0;            // AccImMode
    std::wstring roomName;    // a chat room's name
    std::wstring remoteName;  // the buddy's screen name, outside chat rooms
    // The buddy's presence, when the window looked the buddy up and could
    // read it.
    std::optional<long> buddyPresence;
};

// One thing the window does about an event of its session; a list of them
// is applied in order.
struct ConversationStep {
    enum Action : int {
        kNotice,            // `text` into the view (a message box while there is none)
        kBox,               // `text` in a message box with `icon`
        kTakeSession,       // the facts were taken: the window keeps the buddy it looked up
        kReady,             // the session is ready: the window shows the view, then
                            // applies ShowKind and sends what waits
        kLeaveDirectIm,     // the direct-IM button up, the stop button hidden
        kPressDirectIm,     // the direct-IM button down
        kCloseSession,      // the layer is asked to close the session
        kDropSession,       // the window lets the session object go
        kCloseOfferPrompt,  // the prompt that offered the session has nothing left to ask
    };
    Action action;
    std::wstring text;
    UINT icon = 0;  // MB_ICON* of a kBox
};
using ConversationSteps = std::vector<ConversationStep>;

// A message of ours that the layer confirmed or answered for.
struct OutgoingFacts {
    std::wstring id;
    long flags = 0;  // AccImFlags
};

struct OutgoingDecision {
    enum Action : int {
        kIgnore,
        kShow,              // show it; when shown, empty the editor and log it
        kNotice,            // `text` into the view
        kAskResendOffline,  // ask `text`; on yes resend with `resendFlags`
        kResendOffline,     // resend with `resendFlags`
    };
    Action action = kIgnore;
    bool firstMessage = false;  // kShow: the mark as it was, for the message's sound
    UINT logFlags = 0;          // kShow: MessageLogFlags
    bool stopButton = false;    // kShow: its items in transit may be stopped
    std::wstring text;
    // kShow: a notice to show after the message (empty when none).
    std::wstring notice;
    long resendFlags = 0;
};

// Before an IM goes to a buddy: whether it goes as an offline message, and
// the question to ask first (empty when none).
struct OfflineCheck {
    bool offline = false;
    std::wstring question;
};

struct TypingUpdate {
    long state = 0;           // AccTyping, for the layer
    bool startTimer = false;  // typing: after a pause it is "text entered"
    bool changed = false;     // the length differs from the last one seen
};

// The icon at the left of the menu bar, once a received message says
// whether the conversation is secure.
enum class SecurityIcon : int { kNone, kSecure, kPlain };

class CConversationSession {
public:
    enum Kind : int { kIm = 0, kDirectIm = 1, kChatRoom = 2 };

    // A conversation with `remoteName` until a session says otherwise.
    explicit CConversationSession(std::wstring remoteName = {}) : remoteName_(std::move(remoteName)) {}

    // The window took a session object (at creation, adopting a new one, or
    // one it made to send).
    void Attach(const SessionFacts& facts);

    // --- The session's state (its event 502) ----------------------------------

    // `now` is the session object as the window reads it now.
    ConversationSteps OnSessionState(long state, HRESULT result, const SessionFacts& now);
    // The notices and the direct-IM button follow the session's mode once
    // the session is ready and the view shown.
    ConversationSteps ShowKind();
    // True once when a send waited for the session to be ready.
    bool TakePendingSend();

    // --- Sending --------------------------------------------------------------

    // The user sends what is typed (`textLength` characters); false when
    // there is nothing to send.
    bool BeginSend(int textLength, bool realTime);
    // An IM to a buddy known to be off line goes as an offline message.
    OfflineCheck CheckOffline(std::optional<long> remotePresence, bool realTime, bool confirmOffline,
                              const std::wstring& buddyName) const;
    // True when the session is not ready: the send waits for it.
    bool HoldUntilReady(std::optional<long> sessionState);
    // What refuses the message's HTML before it goes; none when it may go.
    ConversationSteps RefusalOf(const std::wstring& html) const;
    static long SendFlags(bool realTime, bool offline);
    // The layer's immediate answer to a send. A message that waits for the
    // server's pace is told of once per burst: the notice follows the first
    // waiting message shown, and a send that goes at once ends the burst.
    ConversationSteps SendAnswered(HRESULT result);

    // The layer says the message left (event 503) or how its sending ended.
    OutgoingDecision OnMessageSent(const OutgoingFacts& message);
    OutgoingDecision OnSendResult(const OutgoingFacts& message, HRESULT result, bool confirmOffline,
                                  const std::wstring& buddyName);

    // --- Receiving ------------------------------------------------------------

    // The mark as it was before a received message, which clears it.
    bool TakeFirstMessageMark();
    static SecurityIcon IconOfReceived(std::optional<long> remotePresence, bool secure);
    static UINT ReceivedLogFlags(long messageFlags);
    // A received message was shown.
    void CountShown(bool foreground);
    void MarkRead() { unread_ = 0; }

    // --- Typing and other news ------------------------------------------------

    TypingUpdate OnTextLength(int length);
    void OnEditorCleared() { typedLength_ = 0; }
    // The notice of the buddy's new presence; "" when it is no news.
    std::wstring PresenceNotice(long presence, const std::wstring& buddyName);
    // "" for a notice the window does not show.
    static std::wstring SessionNoticeText(long notice);
    static std::wstring WarnAnswerText(HRESULT result);
    // Only a refusal is news; the others show up as members joining.
    static std::wstring InviteAnswerText(const std::wstring& screenName, HRESULT result);
    static std::wstring LastReceivedText(const SYSTEMTIME& now);

    Kind ConversationKind() const { return kind_; }
    const std::wstring& RemoteName() const { return remoteName_; }
    const std::wstring& RoomName() const { return roomName_; }
    bool FirstMessageMark() const { return firstMessage_; }
    bool PendingSend() const { return pendingSend_; }
    bool ReceivedAny() const { return receivedAny_; }
    int UnreadCount() const { return unread_; }
    LogSession& LogPlace() { return logPlace_; }

private:
    void OnFailure(HRESULT result, const SessionFacts& now, ConversationSteps& steps);
    void OnDirectImRefused(HRESULT result, const SessionFacts& now, ConversationSteps& steps);
    void Drop(ConversationSteps& steps);
    void LeaveDirectIm(ConversationSteps& steps);
    // The notice that messages wait, once, when one is due.
    std::wstring TakeWaitingNotice();

    Kind kind_ = kIm;
    // The kind the window's notices and direct-IM button last showed: a
    // window opened for a session that is already a direct IM still
    // announces it when the session is ready.
    Kind shownKind_ = kIm;
    std::wstring remoteName_;
    std::wstring roomName_;
    bool firstMessage_ = true;
    bool pendingSend_ = false;
    bool receivedAny_ = false;
    int typedLength_ = 0;
    int unread_ = 0;
    long buddyPresence_ = -1;
    LogSession logPlace_;
    // The layer confirms a message twice, and other messages may be
    // confirmed in between: the identifiers of the last ones shown.
    static constexpr size_t kRememberedOutgoing = 64;
    std::deque<std::wstring> shownOutgoing_;
    // This burst of waiting messages was told of; the notice waits for the
    // message it follows to be shown.
    bool waitingNoticeGiven_ = false;
    bool waitingNoticeDue_ = false;
};
