#include "conversation/ConversationSession.h"

#include "aimcc/include/AccCore.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"

#include <algorithm>
#include <cwchar>

namespace {

// Language strings.
constexpr UINT kLastReceived = 215;
constexpr UINT kStatusChanged = 218;
constexpr UINT kOfflineNotStored = 183;
constexpr UINT kNotDelivered = 257;
constexpr UINT kTooLarge = 258;
constexpr UINT kNotAccepting = 453;
constexpr UINT kConfirmOffline = 256;
constexpr UINT kNotSignedOn = 210;
constexpr UINT kTooFast = 274;
constexpr UINT kEmbedNeedsDirect = 413;
constexpr UINT kDirectOpened = 409;
constexpr UINT kDirectClosed = 410;
constexpr UINT kDirectUnavailable = 411;
constexpr UINT kDirectDeclined = 412;
constexpr UINT kDirectUnsupported = 715;
constexpr UINT kServiceUnavailable = 436;
constexpr UINT kRoomFull = 437;
constexpr UINT kInviteDeclined = 438;
constexpr UINT kNotPermitted = 447;
constexpr UINT kRoomUnavailable = 577;
constexpr UINT kRequestDone = 191;
constexpr UINT kRequestFailed = 192;
constexpr UINT kFirstNotice = 637;
// The buddy's presence 0-3, as the notice of a change names it.
constexpr UINT kPresenceTexts[] = {221, 219, 222, 220};

constexpr long kReadyState = AIMCC::AccSecondaryState::Ready;
constexpr long kClosedState = AIMCC::AccSecondaryState::Closed;

ConversationStep Step(ConversationStep::Action action, std::wstring text = {}, UINT icon = 0)
{
    return {action, std::move(text), icon};
}

ConversationStep Notice(std::wstring text)
{
    return Step(ConversationStep::kNotice, std::move(text));
}

ConversationStep Box(UINT textId, UINT icon)
{
    return Step(ConversationStep::kBox, LoadLangString(textId), icon);
}

CConversationSession::Kind KindOfMode(long mode)
{
    if (mode == AIMCC::AccImMode::DirectIm)
        return CConversationSession::kDirectIm;
    return mode == AIMCC::AccImMode::Chat ? CConversationSession::kChatRoom : CConversationSession::kIm;
}

} // namespace

void CConversationSession::Attach(const SessionFacts& facts)
{
    kind_ = KindOfMode(facts.mode);
    if (kind_ == kChatRoom) {
        roomName_ = facts.roomName;
        return;
    }
    remoteName_ = facts.remoteName;
    if (facts.buddyPresence)
        buddyPresence_ = *facts.buddyPresence;
}

// --- The session's state --------------------------------------------------------------------

ConversationSteps CConversationSession::OnSessionState(long state, HRESULT result, const SessionFacts& now)
{
    ConversationSteps steps;
    if (result != S_OK) {
        OnFailure(result, now, steps);
        // A session that ended, for whatever reason, takes no more
        // messages: the next send opens a new one instead of waiting on it.
        if (state == kClosedState)
            Drop(steps);
        return steps;
    }
    if (state == kClosedState) {
        Drop(steps);
    } else if (state == kReadyState) {
        if (now.present) {
            Attach(now);
            steps.push_back(Step(ConversationStep::kTakeSession));
        }
        steps.push_back(Step(ConversationStep::kReady));
    }
    return steps;
}

void CConversationSession::OnFailure(HRESULT result, const SessionFacts& now, ConversationSteps& steps)
{
    switch (result) {
    case AIMCC::ACC_E_SERVICE_UNAVAILABLE:
        steps.push_back(Box(kServiceUnavailable, MB_ICONERROR));
        break;
    case AIMCC::ACC_E_CONNECTION_LOST:
        // A direct connection that breaks falls back to an IM.
        if (kind_ == kDirectIm) {
            kind_ = kIm;
            LeaveDirectIm(steps);
            steps.push_back(Notice(LoadLangString(kDirectClosed)));
        }
        // Closing may report the closed session at once, which drops ours.
        steps.push_back(Step(ConversationStep::kCloseSession));
        break;
    case AIMCC::ACC_E_ROOM_UNAVAILABLE:
        if (kind_ == kChatRoom)
            steps.push_back(Notice(FormatLangString(kRoomUnavailable, {roomName_})));
        break;
    case AIMCC::ACC_E_ROOM_FULL:
        steps.push_back(Box(kRoomFull, MB_ICONINFORMATION));
        break;
    case AIMCC::ACC_E_RECIPIENT_OFFLINE:
    case AIMCC::ACC_E_DECLINED:
    case AIMCC::ACC_E_PEER_UNSUPPORTED:
        OnDirectImRefused(result, now, steps);
        break;
    case AIMCC::ACC_E_CANCELLED:
        // The offer of this session was withdrawn before it was answered:
        // its prompt has nothing left to ask.
        steps.push_back(Step(ConversationStep::kCloseOfferPrompt));
        break;
    case AIMCC::ACC_E_NOT_PERMITTED:
        steps.push_back(Box(kNotPermitted, MB_ICONINFORMATION));
        break;
    default:
        break;
    }
}

// A direct connection was asked for and did not come about: the session
// says which mode it stays in.
void CConversationSession::OnDirectImRefused(HRESULT result, const SessionFacts& now, ConversationSteps& steps)
{
    if (kind_ == kChatRoom || !now.present)
        return;
    Attach(now);
    steps.push_back(Step(ConversationStep::kTakeSession));
    if (kind_ != kIm)
        return;
    LeaveDirectIm(steps);
    if (result == AIMCC::ACC_E_RECIPIENT_OFFLINE) {
        steps.push_back(Notice(LoadLangString(kDirectUnavailable)));
        return;
    }
    firstMessage_ = false;
    steps.push_back(Notice(LoadLangString(result == AIMCC::ACC_E_DECLINED ? kDirectDeclined : kDirectUnsupported)));
}

void CConversationSession::Drop(ConversationSteps& steps)
{
    steps.push_back(Step(ConversationStep::kDropSession));
    if (shownKind_ == kDirectIm)
        LeaveDirectIm(steps);
    kind_ = kIm;
}

// Back to a plain IM: the direct-IM button is up again, and items can no
// longer be in transit.
void CConversationSession::LeaveDirectIm(ConversationSteps& steps)
{
    steps.push_back(Step(ConversationStep::kLeaveDirectIm));
    shownKind_ = kIm;
}

ConversationSteps CConversationSession::ShowKind()
{
    ConversationSteps steps;
    if (kind_ == kIm && shownKind_ == kDirectIm) {
        LeaveDirectIm(steps);
        steps.push_back(Notice(LoadLangString(kDirectClosed)));
    } else if (kind_ == kDirectIm && shownKind_ != kDirectIm) {
        firstMessage_ = false;
        steps.push_back(Step(ConversationStep::kPressDirectIm));
        steps.push_back(Notice(LoadLangString(kDirectOpened)));
    } else if (kind_ == kChatRoom) {
        firstMessage_ = false;
    }
    shownKind_ = kind_;
    return steps;
}

bool CConversationSession::TakePendingSend()
{
    const bool pending = pendingSend_;
    pendingSend_ = false;
    return pending;
}

// --- Sending --------------------------------------------------------------------------------

bool CConversationSession::BeginSend(int textLength, bool realTime)
{
    typedLength_ = textLength;
    return textLength != 0 || realTime;
}

OfflineCheck CConversationSession::CheckOffline(std::optional<long> remotePresence, bool realTime,
                                                bool confirmOffline, const std::wstring& buddyName) const
{
    OfflineCheck check;
    check.offline = remotePresence && *remotePresence == 0;
    if (check.offline && !realTime && confirmOffline)
        check.question = FormatLangString(kConfirmOffline, {buddyName});
    return check;
}

bool CConversationSession::HoldUntilReady(std::optional<long> sessionState)
{
    if (sessionState && *sessionState == kReadyState)
        return false;
    pendingSend_ = true;
    return true;
}

ConversationSteps CConversationSession::RefusalOf(const std::wstring& html) const
{
    // Embedded pictures travel only over a direct connection.
    if (html.find(L"name=\"dimembed\">") != std::wstring::npos && kind_ != kDirectIm)
        return {Box(kEmbedNeedsDirect, MB_ICONINFORMATION)};
    return {};
}

long CConversationSession::SendFlags(bool realTime, bool offline)
{
    if (realTime)
        return AIMCC::AccImFlags::RealTimeFragment;
    return offline ? static_cast<long>(AIMCC::AccImFlags::Offline) : 0;
}

ConversationSteps CConversationSession::SendAnswered(HRESULT result)
{
    if (result == AIMCC::ACC_S_QUEUED) {
        if (!waitingNoticeGiven_)
            waitingNoticeGiven_ = waitingNoticeDue_ = true;
        return {};
    }
    if (result == S_OK)
        waitingNoticeGiven_ = false;
    if (result == AIMCC::ACC_E_NOT_CONNECTED)
        return {Box(kNotSignedOn, MB_ICONERROR)};
    if (result == AIMCC::ACC_E_RATE_LIMITED)
        return {Box(kTooFast, MB_ICONINFORMATION)};
    return {};
}

OutgoingDecision CConversationSession::OnMessageSent(const OutgoingFacts& message)
{
    if (kind_ == kChatRoom) {
        OutgoingDecision decision;
        decision.action = OutgoingDecision::kShow;
        decision.firstMessage = firstMessage_;
        decision.logFlags = MessageLogFlags::Sent;
        decision.notice = TakeWaitingNotice();
        return decision;
    }
    // An offline message is confirmed only when the server stored it.
    if (kind_ != kDirectIm && (message.flags & AIMCC::AccImFlags::Offline))
        return {};
    return OnSendResult(message, S_OK, false, std::wstring());
}

OutgoingDecision CConversationSession::OnSendResult(const OutgoingFacts& message, HRESULT result,
                                                    bool confirmOffline, const std::wstring& buddyName)
{
    OutgoingDecision decision;
    if (kind_ == kChatRoom || (message.flags & AIMCC::AccImFlags::RealTimeFragment))
        return decision;
    const bool offline = (message.flags & AIMCC::AccImFlags::Offline) != 0;
    auto notice = [&](UINT textId) {
        decision.action = OutgoingDecision::kNotice;
        decision.text = FormatLangString(textId, {buddyName});
        return decision;
    };
    if (result == S_OK) {
        // The layer confirms a message when it leaves and again with the
        // server's answer: the first confirmation shows it and empties the
        // editor, the second finds it shown and leaves alone what the user
        // has typed since.
        if (!message.id.empty()) {
            if (std::find(shownOutgoing_.begin(), shownOutgoing_.end(), message.id) != shownOutgoing_.end())
                return decision;
            shownOutgoing_.push_back(message.id);
            if (shownOutgoing_.size() > kRememberedOutgoing)
                shownOutgoing_.pop_front();
        }
        decision.action = OutgoingDecision::kShow;
        // Only a received message ends the first-message mark: the first
        // message that comes back still sounds as the first.
        decision.firstMessage = firstMessage_;
        decision.logFlags = offline ? MessageLogFlags::Sent | MessageLogFlags::Offline : MessageLogFlags::Sent;
        decision.stopButton = true;
        decision.notice = TakeWaitingNotice();
        return decision;
    }
    if (SUCCEEDED(result))
        return decision;
    // The message was shown when it left, so a failure reported later is
    // the only word the user gets that it did not arrive: none is silent.
    switch (result) {
    case AIMCC::ACC_E_RECIPIENT_UNAVAILABLE:
        return notice(offline ? kOfflineNotStored : kNotDelivered);
    case AIMCC::ACC_E_MESSAGE_TOO_LARGE:
        return notice(kTooLarge);
    case AIMCC::ACC_E_REFUSED_BY_RECIPIENT:
        return notice(kNotAccepting);
    case AIMCC::ACC_E_NOT_CONNECTED:
        // It waited in the layer's queue when the connection dropped.
        return notice(IDS_SEND_CONNECTION_LOST);
    case AIMCC::ACC_E_CONNECTION_LOST:
        // It had left, but the connection dropped before the server said
        // it took it.
        return notice(IDS_SEND_UNCONFIRMED);
    case AIMCC::ACC_E_NOT_PERMITTED:
        return notice(IDS_SEND_BLOCKED_BY_YOU);
    case AIMCC::ACC_E_RATE_LIMITED:
        return notice(IDS_SEND_TOO_FAST);
    case AIMCC::ACC_E_WARNING_LEVEL:
        return notice(IDS_SEND_WARNING_LEVEL);
    case AIMCC::ACC_E_SERVICE_UNAVAILABLE:
        return notice(IDS_SEND_SERVICE_UNAVAILABLE);
    case AIMCC::ACC_E_RECIPIENT_OFFLINE:
        break;
    default: {
        wchar_t code[16];
        swprintf(code, ARRAYSIZE(code), L"0x%08X", static_cast<unsigned>(result));
        decision.action = OutgoingDecision::kNotice;
        decision.text = FormatLangString(IDS_SEND_FAILED, {buddyName, code});
        return decision;
    }
    }
    if (offline)
        return notice(kOfflineNotStored);
    decision.action = confirmOffline ? OutgoingDecision::kAskResendOffline : OutgoingDecision::kResendOffline;
    decision.text = FormatLangString(kConfirmOffline, {buddyName});
    decision.resendFlags = message.flags | AIMCC::AccImFlags::Offline;
    return decision;
}

std::wstring CConversationSession::TakeWaitingNotice()
{
    if (!waitingNoticeDue_)
        return std::wstring();
    waitingNoticeDue_ = false;
    return LoadLangString(IDS_SEND_WAITING);
}

// --- Receiving ------------------------------------------------------------------------------

bool CConversationSession::TakeFirstMessageMark()
{
    const bool first = firstMessage_;
    firstMessage_ = false;
    return first;
}

SecurityIcon CConversationSession::IconOfReceived(std::optional<long> remotePresence, bool secure)
{
    // Only a buddy the layer knows to be on line says how it is reached.
    if (!remotePresence || *remotePresence <= 0)
        return SecurityIcon::kNone;
    return secure ? SecurityIcon::kSecure : SecurityIcon::kPlain;
}

UINT CConversationSession::ReceivedLogFlags(long messageFlags)
{
    UINT flags = MessageLogFlags::Received;
    if (messageFlags & AIMCC::AccImFlags::AutoResponse)
        flags |= MessageLogFlags::AutoResponse;
    if (messageFlags & AIMCC::AccImFlags::Offline)
        flags |= MessageLogFlags::Offline;
    return flags;
}

void CConversationSession::CountShown(bool foreground)
{
    receivedAny_ = true;
    if (!foreground)
        ++unread_;
}

// --- Typing and other news ------------------------------------------------------------------

TypingUpdate CConversationSession::OnTextLength(int length)
{
    TypingUpdate update;
    update.state = length == 0 ? AIMCC::AccTyping::None : AIMCC::AccTyping::Typing;
    update.startTimer = update.state == AIMCC::AccTyping::Typing;
    update.changed = length != typedLength_;
    typedLength_ = length;
    return update;
}

std::wstring CConversationSession::PresenceNotice(long presence, const std::wstring& buddyName)
{
    // The layer reports the property again with the same value; only a
    // change is news.
    if (presence < 0 || presence > 3 || presence == buddyPresence_)
        return std::wstring();
    buddyPresence_ = presence;
    return FormatLangString(kStatusChanged, {buddyName, LoadLangString(kPresenceTexts[presence])});
}

std::wstring CConversationSession::SessionNoticeText(long notice)
{
    if (notice < 1 || notice > 3)
        return std::wstring();
    return LoadLangString(kFirstNotice + static_cast<UINT>(notice) - 1);
}

std::wstring CConversationSession::WarnAnswerText(HRESULT result)
{
    return LoadLangString(SUCCEEDED(result) ? kRequestDone : kRequestFailed);
}

std::wstring CConversationSession::InviteAnswerText(const std::wstring& screenName, HRESULT result)
{
    return result == AIMCC::ACC_E_DECLINED ? FormatLangString(kInviteDeclined, {screenName}) : std::wstring();
}

std::wstring CConversationSession::LastReceivedText(const SYSTEMTIME& now)
{
    wchar_t time[64] = {};
    wchar_t date[64] = {};
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, ARRAYSIZE(time));
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, ARRAYSIZE(date));
    return FormatLangString(kLastReceived, {time, date});
}
