/*
 * Runs one conversation window, either a one-to-one IM or a chat room, by building the view, input
 * editor, member list and new-IM controls inside a host window and tying them to an AIMCC IM
 * session. Sending goes through SendCurrentMessage, which asks the state object state_ for each
 * decision and carries out the steps it returns through Apply. Session events arrive through
 * OnImEvent and OnItemEvent, wait in a queue while the view page is loading, and are then
 * dispatched by HandleImEvent to handlers that show, log, sound and announce messages. In direct
 * IM, items_ tracks embedded files from sending or receiving until they are kept in the log
 * folder.
 */
#include "conversation/ChatConversation.h"

#include "aim/AccountSettings.h"
#include "aim/AIMConnection.h"
#include "aim/AccValues.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/LangStrings.h"
#include "conversation/AccChatValues.h"
#include "conversation/AccSessionValues.h"
#include "conversation/ChatBody.h"
#include "conversation/ConversationOpening.h"
#include "conversation/MessageNotices.h"
#include "aim/MessageSounds.h"
#include "aim/SoundManager.h"
#include "logs/LogConnection.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <optional>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

// Through the program's sound manager, so that muting silences messages too.
void PlayMessageSound(CAIMConnection* connection, const SoundChoice& sound, AIMCC::IAccIm* message)
{
    if (CSoundManager* sounds = ConversationSounds())
        sounds->PlayMessageSound(connection, sound, message);
}

// The settings section that holds the per-account message preferences read by MsgSetting and
// MsgSettingInt.
constexpr wchar_t kMsgSection[] = L"Settings.MSG";

// Language strings.
constexpr UINT kEnterScreenName = 136;
constexpr UINT kIsTyping = 563;
constexpr UINT kMemberJoined = 431;
constexpr UINT kMemberLeft = 432;
constexpr UINT kInvitationText = 430;
constexpr UINT kChooseFilesTitle = 391;
constexpr UINT kEmbedFilesItem = 414;
constexpr UINT kCannotAttach = 416;
constexpr UINT kRealTimeDirectImItem = 691;

// Compared with the session's State property before invitations go out, and passed to
// OnSessionState when a message arrives before the view exists.
constexpr long kReadyState = AIMCC::AccSecondaryState::Ready;

bool IsExistingFile(const std::wstring& path)
{
    // A path that names a directory counts as missing, so a folder called Input.htm in a theme
    // does not replace the built-in page.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

AIMCC::IAccSession* AccountOf(CAIMConnection* connection)
{
    return connection ? connection->Session() : nullptr;
}

ComPtr<AIMCC::IAccUser> UserOf(CAIMConnection* connection, const std::wstring& screenName)
{
    // Stays empty when there is no connection or account session; otherwise it holds whatever
    // GetUser fills in.
    ComPtr<AIMCC::IAccUser> user;
    if (AIMCC::IAccSession* account = AccountOf(connection)) {
        ScopedBstr name(screenName);
        account->GetUser(name.get(), &user);
    }
    return user;
}

std::wstring TempFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    // GetTempPathW returns the length without the terminator on success, or the size it needs when
    // the buffer is too small, so only a length below the buffer size is a usable path; otherwise
    // the folder is empty.
    const DWORD length = GetTempPathW(ARRAYSIZE(path), path);
    return length > 0 && length < ARRAYSIZE(path) ? std::wstring(path, length) : std::wstring();
}

// The conversation's commands on the format toolbar. Buddy info and warnings
// have no window here yet: their buttons stay grey.
const CommandEntry<CChatConversation> kFormatBarEntries[] = {
    {CIEInputWnd::kDirectImButton, Feature::DirectIm, &CChatConversation::StartDirectIm},
    {CIEInputWnd::kBuddyInfoButton, Feature::BuddyInfo, nullptr},
    {CIEInputWnd::kWarnButton, Feature::Warnings, nullptr},
};

} // namespace

// Without a session the conversation waits: EnsureSession creates one on the first send, or
// AdoptSession hands one in later. ownName_ is empty when no connection is given.
CChatConversation::CChatConversation(IChatHost& host, CAIMConnection* connection, AIMCC::IAccImSession* session,
                                     const std::wstring& screenName)
    : host_(host)
    , connection_(connection)
    , ownName_(connection ? connection->Identity() : std::wstring())
    , state_(screenName)
    , view_(ownName_)
    , editor_(ownName_)
    , items_(TempFolder())
{
    if (session)
        AttachSession(session);
}

// --- The parts ------------------------------------------------------------------------------

void CChatConversation::CreateParts(bool newImMode)
{
    HWND window = host_.HostWindow();
    // In new-IM mode the name-entry controls take the view's place, and the view comes up only
    // once a session exists, through EnsureSession or OnSessionReady.
    if (newImMode)
        newIm_.Create(window, connection_.Get(), RemoteName());
    else
        EnsureView();
    CreateEditor();
    // The member list exists only for chat rooms and is created once; OnSessionReady creates it if
    // it is still missing.
    if (InChatRoom() && !members_.Hwnd())
        members_.Create(window, kMemberListId);
}

bool CChatConversation::EnsureView()
{
    // Returns at once when the view is already up, so ShowMessage and Notify can call it for every
    // message.
    if (viewShown_)
        return true;
    if (!host_.HostWindow())
        return false;
    // The client's store keeps the choice as text ("-1" or "0"): read by
    // the rule that converts it, or it would never be read back.
    const bool stamps = PreferenceFlag(AccountOf(connection_.Get()), kTimeStampsPreference, true);
    // ShowChatView runs the message loop while the page loads, so a nested call from an event
    // handler returns false here instead of creating a second view; Deliver queues events during
    // that time.
    if (creatingView_)
        return false;
    creatingView_ = true;
    const bool shown = view_.ShowChatView(host_.HostWindow(), kViewId, stamps);
    creatingView_ = false;
    if (!shown)
        return false;
    viewShown_ = true;
    // Only a one-to-one conversation gets the header that names both parties and shows the buddy's
    // icon.
    if (!InChatRoom())
        view_.WriteHeader(LocalParty(), RemoteParty(buddy_.Get()), buddy_.Get());
    host_.LayoutParts();
    return true;
}

void CChatConversation::CreateEditor()
{
    const std::wstring themePage = view_.ThemeFolder() + L"Input.htm";
    // A theme can supply its own input page; without one, the page built into the resource DLL is
    // used.
    const std::wstring page = IsExistingFile(themePage) ? themePage : L"res://VLMMedia.dll/Input.htm";
    DWORD mask = newIm_.Shown() ? 0xFFF0 : 0x1FFF0;
    // Chat rooms lose the direct IM, buddy info and warn buttons. Each button's bit sits three
    // places above its id, so a button with id 2 would have bit 1 << 5 cleared.
    if (InChatRoom())
        mask &= ~((1u << (CIEInputWnd::kDirectImButton + 3)) | (1u << (CIEInputWnd::kBuddyInfoButton + 3))
                  | (1u << (CIEInputWnd::kWarnButton + 3)));
    editor_.CreateEditor(host_.HostWindow(), page.c_str(), this, kEditorId, 0, mask);
    // The direct IM, buddy info and warn buttons stay grey unless something
    // runs them in this program.
    const CFeatureSet& features = ConversationFeatures();
    // Each format-bar entry is checked against the feature set, and only the entries the table
    // reports unavailable are disabled, and only when the editor has a format bar.
    for (const CommandEntry<CChatConversation>& entry : kFormatBarEntries) {
        if (!FormatBarCommands().Available(entry.id, features) && editor_.FormatBar())
            SendMessageW(editor_.FormatBar(), TB_ENABLEBUTTON, entry.id, MAKELPARAM(FALSE, 0));
    }
    // All editors offer one smiley set, loaded when the first needs it.
    if (AIMCC::IAccSession* account = AccountOf(connection_.Get()))
        CIEInputWnd::EnsureSmileySet(UserOf(connection_.Get(), ownName_).Get(), account);
    // Each bar's visibility is a per-account message setting, and the bar is shown when the
    // setting is absent.
    editor_.SetBarVisible(CIEInputWnd::kStatusLine, MsgSetting(L"ShowStatusBar", true));
    editor_.SetBarVisible(CIEInputWnd::kSendBar, MsgSetting(L"ShowSendBtn", true));
    editor_.SetBarVisible(CIEInputWnd::kFormatBar, MsgSetting(L"ShowFmtTBar", true));
}

void CChatConversation::Layout(const RECT& area, int editorHeight, int splitterHeight)
{
    const int width = area.right - area.left;
    // When the new-IM controls are shown, they take a fixed strip at the top and push the view and
    // member list down.
    const int top = area.top + (newIm_.Shown() ? CNewImControls::kHeight : 0);
    newIm_.Layout(width);
    // Example: top 0, bottom 500, editorHeight 100 and splitterHeight 5 give a view height of 395.
    // A negative result is clamped to 0, so a very small window does not get a negative height.
    const int viewHeight = std::max<int>(area.bottom - editorHeight - splitterHeight - top, 0);
    // The member list takes a third of the width, capped at 120 pixels. At width 600 it is 120 and
    // the view gets 480; at width 300 it is 100 and the view gets 200.
    const int members = members_.Hwnd() ? std::min(120, width / 3) : 0;
    if (view_.Hwnd())
        MoveWindow(view_.Hwnd(), area.left, top, width - members, viewHeight, TRUE);
    if (members_.Hwnd())
        MoveWindow(members_.Hwnd(), area.right - members, top, members, viewHeight, TRUE);
    if (editor_.Hwnd())
        MoveWindow(editor_.Hwnd(), area.left, area.bottom - editorHeight, width, editorHeight, TRUE);
}

void CChatConversation::Focus()
{
    // While the new-IM controls have no name yet, focus goes to the name box so the buddy is typed
    // first.
    if (newIm_.Shown() && newIm_.TypedName().empty())
        SetFocus(newIm_.NameBox());
    else if (editor_.Hwnd())
        SetFocus(editor_.Hwnd());
}

void CChatConversation::Close()
{
    // Members and pending items are cleared before the session closes, and session_ is reset
    // afterwards whatever Close does, so later calls see no session.
    members_.Clear();
    items_.Clear();
    if (session_)
        session_->Close();
    session_.Reset();
}

// --- The session ----------------------------------------------------------------------------

void CChatConversation::AdoptSession(AIMCC::IAccImSession* session)
{
    // A null session is ignored and leaves the current one in place.
    if (!session)
        return;
    AttachSession(session);
    host_.UpdateTitle();
}

void CChatConversation::AttachSession(AIMCC::IAccImSession* session)
{
    session_ = session;
    // The session is read once, and both the conversation state and the buddy come from that
    // single read.
    const SessionRead read = ReadSession(session, AccountOf(connection_.Get()));
    state_.Attach(read.facts);
    TakeBuddy(read);
}

void CChatConversation::TakeBuddy(const SessionRead& read)
{
    // The buddy is replaced only when the read actually looked one up, so a failed lookup keeps
    // the previous buddy rather than clearing it.
    if (read.lookedUp)
        buddy_ = read.buddy;
}

bool CChatConversation::EnsureSession()
{
    // An existing session is reused; everything below runs only for the first send of a
    // conversation that has none.
    if (session_)
        return true;
    const std::wstring name = newIm_.Shown() ? newIm_.TypedName() : RemoteName();
    // A name that compacts to nothing is refused with a prompt, focus goes back to the name box,
    // and no session is created.
    if (CompactScreenName(name).empty()) {
        ShowErrorBox(host_.HostWindow(), LoadLangString(kEnterScreenName), MB_ICONINFORMATION);
        SetFocus(newIm_.NameBox());
        return false;
    }
    // A new IM window writes from the account picked in its account box.
    if (CAIMConnection* chosen = newIm_.Shown() ? newIm_.ChosenAccount() : nullptr;
        chosen && chosen != connection_.Get()) {
        // The connection is switched before the session is created, so the session belongs to the
        // chosen account, and the view and editor show the new screen name.
        connection_ = chosen;
        ownName_ = chosen->Identity();
        view_.SetScreenName(ownName_);
        editor_.SetScreenName(ownName_);
    }
    ComPtr<AIMCC::IAccImSession> session;
    ScopedBstr text(name);
    AIMCC::IAccSession* account = AccountOf(connection_.Get());
    // Without an account session the call is skipped and treated like a failed CreateImSession.
    const HRESULT hr = account ? account->CreateImSession(text.get(), AIMCC::AccImMode::Im, &session) : E_UNEXPECTED;
    if (FAILED(hr) || !session) {
        ShowErrorBox(host_.HostWindow(), 0, MB_ICONERROR);
        return false;
    }
    AttachSession(session.Get());
    // Once a new-IM window has its session, the name controls give way to the view, and then the
    // title and layout are updated.
    if (newIm_.Shown()) {
        newIm_.Destroy(RemoteName());
        EnsureView();
        host_.UpdateTitle();
        host_.LayoutParts();
    }
    return true;
}

void CChatConversation::Apply(const ConversationSteps& steps, const SessionRead* read)
{
    // Steps run in the order the state object lists them. For example, a notice placed before
    // kDropSession is still logged, because the session exists when it is shown.
    for (const ConversationStep& step : steps) {
        switch (step.action) {
        case ConversationStep::kNotice:
            Notify(step.text);
            break;
        case ConversationStep::kBox:
            ShowErrorBox(host_.HostWindow(), step.text, step.icon);
            break;
        case ConversationStep::kTakeSession:
            // Only callers that pass a session read, such as OnSessionState, can update the buddy;
            // without one this step does nothing.
            if (read)
                TakeBuddy(*read);
            break;
        case ConversationStep::kReady:
            OnSessionReady();
            break;
        case ConversationStep::kLeaveDirectIm:
            // Leaving direct IM raises the button, drops the tracked items and hides the stop
            // button.
            SetDirectImButton(false);
            items_.Clear();
            editor_.SetSendButtonVisible(CIEInputWnd::kStopButton, false);
            break;
        case ConversationStep::kPressDirectIm:
            SetDirectImButton(true);
            break;
        case ConversationStep::kCloseSession:
            // Closing may report the closed session at once, which drops ours.
            if (ComPtr<AIMCC::IAccImSession> session = session_)
                session->Close();
            break;
        case ConversationStep::kDropSession:
            session_.Reset();
            break;
        case ConversationStep::kCloseOfferPrompt:
            // The prompt that offered the session closes itself when the
            // connection reports the session closed.
            break;
        }
    }
}

AIMCC::IAccSession* CChatConversation::Account() const
{
    return AccountOf(connection_.Get());
}

std::wstring CChatConversation::BuddyName() const
{
    // Uses the buddy's friendly name when it has one, and the remote screen name otherwise.
    const std::wstring name = FriendlyName(buddy_.Get());
    return name.empty() ? RemoteName() : name;
}

// The buddy of the conversation: the one of the session, or the name typed
// while a new IM window has none.
std::wstring CChatConversation::HeldName() const
{
    // Differs from NameToWrite when a session exists while the new-IM controls are still shown:
    // then the session's name is used instead of the text in the box.
    return session_ || !newIm_.Shown() ? RemoteName() : newIm_.TypedName();
}

std::wstring CChatConversation::NameToWrite() const
{
    return newIm_.Shown() ? newIm_.TypedName() : RemoteName();
}

ChatParty CChatConversation::LocalParty() const
{
    // Built from the account's own user, with the friendly name falling back to the screen name
    // when it is empty.
    const ComPtr<AIMCC::IAccUser> self = UserOf(connection_.Get(), ownName_);
    const std::wstring friendly = FriendlyName(self.Get());
    return ChatParty{ownName_, friendly.empty() ? ownName_ : friendly, BuddyIconFile(self.Get())};
}

ChatParty CChatConversation::RemoteParty(AIMCC::IAccUser* user) const
{
    // The user's own name property comes first; when it is empty, the conversation's remote name
    // is used instead.
    std::wstring screenName = TextProperty(user, AIMCC::AccUserProp::Name);
    if (screenName.empty())
        screenName = RemoteName();
    const std::wstring friendly = FriendlyName(user);
    return ChatParty{screenName, friendly.empty() ? screenName : friendly, BuddyIconFile(user)};
}

bool CChatConversation::MsgSetting(const wchar_t* key, bool def) const
{
    // Settings are keyed by ownName_, so once EnsureSession switches accounts, the new account's
    // settings apply.
    return ReadAccountBool(Settings(), kMsgSection, ownName_, key, def);
}

int CChatConversation::MsgSettingInt(const wchar_t* key, int def) const
{
    return ReadAccountInt(Settings(), kMsgSection, ownName_, key, def);
}

// --- Sending --------------------------------------------------------------------------------

void CChatConversation::SendCurrentMessage(bool isRealTime)
{
    // BeginSend gets the editor's text length and whether this is a real-time send, and it can
    // stop the send before any session is created.
    if (!state_.BeginSend(editor_.GetTextLength(), isRealTime))
        return;
    // A chat room never creates its session here, so without one the send is dropped.
    if (!InChatRoom() && !EnsureSession())
        return;
    if (!session_)
        return;
    bool offline = false;
    if (!InChatRoom()) {
        // In a one-to-one conversation, the buddy's presence decides whether this goes as an
        // offline message. The user may be asked first, and answering no cancels the send with the
        // text left in the editor.
        const OfflineCheck check =
            state_.CheckOffline(NumberProperty(session_.Get(), AIMCC::AccImSessionProp::RemotePresence), isRealTime,
                                MsgSetting(L"ConfirmOIMSend", false), BuddyName());
        if (!check.question.empty() && !Ask(check.question))
            return;
        offline = check.offline;
    }
    // A session that is not ready holds the send; OnSessionReady sends it once TakePendingSend
    // reports it.
    if (state_.HoldUntilReady(NumberProperty(session_.Get(), AIMCC::AccImSessionProp::State)))
        return;
    std::wstring html;
    if (!editor_.GetMessageHtml(&html))
        return;
    // Paragraph tags are stripped before the refusal check, so the state object judges the text
    // that is actually sent.
    html = StripParagraphTags(html);
    if (const ConversationSteps refusal = state_.RefusalOf(html); !refusal.empty()) {
        Apply(refusal);
        return;
    }
    ComPtr<AIMCC::IAccIm> message;
    ScopedBstr text(html);
    ScopedBstr mime(L"text/html");
    AIMCC::IAccSession* account = AccountOf(connection_.Get());
    if (!account || FAILED(account->CreateIm(text.get(), mime.get(), &message)) || !message)
        return;
    if (state_.ConversationKind() == CConversationSession::kDirectIm) {
        // In direct IM the embedded files are attached under the message id. If that fails, the
        // HRESULT is shown in hex (E_FAIL appears as 80004005) and nothing is sent.
        const HRESULT hr = items_.Attach(account, message.Get(), html, TextProperty(message.Get(), AIMCC::AccImProp::Id));
        if (FAILED(hr)) {
            wchar_t code[16];
            swprintf(code, ARRAYSIZE(code), L"%X", static_cast<unsigned>(hr));
            ShowErrorBox(host_.HostWindow(), FormatLangString(kCannotAttach, {code}), MB_ICONERROR);
            return;
        }
    }
    // Sending ends the typing pause timer and clears the typing state the buddy sees.
    KillTimer(host_.HostWindow(), kTypingTimer);
    session_->SetTypingState(AIMCC::AccTyping::None);
    if (const long flags = CConversationSession::SendFlags(isRealTime, offline))
        WriteMessageFlags(message.Get(), flags);
    // The immediate answer from SendIm also goes through state_; the later MessageSent and
    // SendResult events arrive separately through HandleImEvent.
    Apply(state_.SendAnswered(session_->SendIm(message.Get())));
}

void CChatConversation::OnMessageSent(AIMCC::IAccIm* message)
{
    if (message)
        ApplyOutgoing(message, state_.OnMessageSent(ReadOutgoingFacts(message)));
}

void CChatConversation::OnSendResult(AIMCC::IAccIm* message, HRESULT result)
{
    if (message)
        ApplyOutgoing(message, state_.OnSendResult(ReadOutgoingFacts(message), result,
                                                   MsgSetting(L"ConfirmOIMSend", false), BuddyName()));
}

void CChatConversation::ApplyOutgoing(AIMCC::IAccIm* message, const OutgoingDecision& decision)
{
    switch (decision.action) {
    case OutgoingDecision::kIgnore:
        break;
    case OutgoingDecision::kShow: {
        // The sound is chosen before the message is shown, from the account's sound settings and
        // whether this is the first message.
        const SoundChoice sound =
            SentMessageSound(MessageSoundSettings::Read(Settings(), ownName_), decision.firstMessage);
        // If the view cannot show the message, nothing else happens: the editor keeps its text,
        // and there is no log entry and no sound.
        if (!ShowMessage(MessageKind::Outgoing, message, nullptr))
            break;
        editor_.ClearMessage();
        if (decision.stopButton)
            ShowStopButtonForItems(message);
        LogMessage(message, nullptr, decision.logFlags);
        PlayMessageSound(Connection(), sound, message);
        if (!decision.notice.empty())
            Notify(decision.notice);
        break;
    }
    case OutgoingDecision::kNotice:
        Notify(decision.text);
        break;
    // The user is asked whether to resend offline. No ends it there; yes falls through to the
    // resend below.
    case OutgoingDecision::kAskResendOffline:
        if (!Ask(decision.text))
            break;
        [[fallthrough]];
    case OutgoingDecision::kResendOffline:
        WriteMessageFlags(message, decision.resendFlags);
        // The resend is refused at once when the connection is gone or the
        // queue is full; that answer is the user's as much as the first one.
        if (session_)
            Apply(state_.SendAnswered(session_->SendIm(message)));
        break;
    }
}

void CChatConversation::OnSelectionChanged()
{
    if (!session_)
        return;
    // Each text change updates the typing state, and a pause timer may start so the state can
    // change again when typing stops.
    const TypingUpdate update = state_.OnTextLength(editor_.GetTextLength());
    session_->SetTypingState(update.state);
    if (update.startTimer)
        SetTimer(host_.HostWindow(), kTypingTimer, kTypingPauseMs, nullptr);
    // In a real-time text session, every change to the text is sent at once as a real-time
    // message.
    if (update.changed && NumberProperty(session_.Get(), AIMCC::AccImSessionProp::RealTimeText).value_or(0))
        SendCurrentMessage(true);
}

void CChatConversation::OnTypingTimer()
{
    // The timer fires only once because it is killed first, and the text-entered state is set only
    // while the editor still holds text.
    KillTimer(host_.HostWindow(), kTypingTimer);
    if (session_ && editor_.GetTextLength() > 0)
        session_->SetTypingState(AIMCC::AccTyping::TextEntered);
}

void CChatConversation::StopItems()
{
    if (!session_)
        return;
    // When any sent items are tracked, the sending side is cancelled; otherwise the receiving side
    // is.
    if (items_.Has(CDirectImTransfer::Direction::Sent))
        session_->CancelSendingItems();
    else
        session_->CancelReceivingItems();
}

// --- Events of the session ------------------------------------------------------------------

void CChatConversation::OnImEvent(DISPID event, AIMCC::IAccUser* user, AIMCC::IAccIm* message, long value,
                                  HRESULT result)
{
    // Both entry points pack the event into one DeferredEvent so it can wait in the queue. An IM
    // event has no item or stream, and an item event has no user, value or result.
    Deliver({event, user, message, value, result, {}, nullptr});
}

void CChatConversation::OnItemEvent(DISPID event, AIMCC::IAccIm* message, const std::wstring& item,
                                    AIMCC::IAccStream* stream)
{
    Deliver({event, nullptr, message, 0, S_OK, item, stream});
}

void CChatConversation::Deliver(DeferredEvent event)
{
    // Loading the view's page runs the message loop, and the session's
    // next events may arrive meanwhile: they wait and follow in order.
    if (creatingView_) {
        deferred_.push_back(std::move(event));
        return;
    }
    HandleImEvent(event);
    // Queued events are handled oldest first, and each is copied out before being erased. If
    // handling one starts loading the view again, the loop stops and the rest wait for the next
    // delivery.
    while (!creatingView_ && !deferred_.empty()) {
        const DeferredEvent next = deferred_.front();
        deferred_.erase(deferred_.begin());
        HandleImEvent(next);
    }
}

void CChatConversation::HandleImEvent(const DeferredEvent& e)
{
    AIMCC::IAccUser* user = e.user.Get();
    AIMCC::IAccIm* message = e.message.Get();
    const long value = e.value;
    const HRESULT result = e.result;
    switch (e.event) {
    // Item events need a message because items are keyed by its id; events not listed below are
    // ignored.
    case AIMCC::AccEvent::DirectItemData:
        if (message)
            items_.OnItemData(view_, TextProperty(message, AIMCC::AccImProp::Id), e.item, e.stream.Get());
        break;
    case AIMCC::AccEvent::DirectItemProgress:
        if (message)
            items_.OnItemProgress(view_, TextProperty(message, AIMCC::AccImProp::Id), e.item, e.stream.Get());
        break;
    case AIMCC::AccEvent::ReceivedItemsDone:
        OnItemsDone(CDirectImTransfer::Direction::Received);
        break;
    case AIMCC::AccEvent::SentItemsDone:
        OnItemsDone(CDirectImTransfer::Direction::Sent);
        break;
    case AIMCC::AccEvent::SecondarySessionState:
        OnSessionState(value, result);
        break;
    case AIMCC::AccEvent::MessageSent:
        OnMessageSent(message);
        break;
    case AIMCC::AccEvent::SendResult:
        OnSendResult(message, result);
        break;
    case AIMCC::AccEvent::MessageReceived:
        OnMessageReceived(user, message, false);
        break;
    case AIMCC::AccEvent::Notification:
        OnMessageReceived(nullptr, message, true);
        break;
    case AIMCC::AccEvent::TypingChange:
        OnTypingChanged(value);
        break;
    case AIMCC::AccEvent::ImSessionNotice:
        OnSessionNotice(value);
        break;
    case AIMCC::AccEvent::ChatMemberJoined:
        OnMemberJoined(user);
        break;
    case AIMCC::AccEvent::ChatMemberLeft:
        OnMemberLeft(user);
        break;
    default:
        break;
    }
}

void CChatConversation::OnSessionState(long state, HRESULT result)
{
    // The session is read again so state_ judges the new state with current facts, and the same
    // read goes to Apply for any kTakeSession step.
    const SessionRead now = ReadSession(session_.Get(), AccountOf(connection_.Get()));
    Apply(state_.OnSessionState(state, result, now.facts), &now);
}

void CChatConversation::OnSessionReady()
{
    // The order matters: the new-IM controls go, the view comes up, then come chat-room members
    // and invitations, and only after that a send held by HoldUntilReady.
    if (newIm_.Shown()) {
        newIm_.Destroy(RemoteName());
        host_.UpdateTitle();
    }
    EnsureView();
    Apply(state_.ShowKind());
    if (InChatRoom()) {
        if (!members_.Hwnd())
            members_.Create(host_.HostWindow(), kMemberListId);
        host_.LayoutParts();
        TakeRoomMembers();
        SendInvitations();
    }
    if (state_.TakePendingSend())
        SendCurrentMessage(false);
}

void CChatConversation::OnMessageReceived(AIMCC::IAccUser* sender, AIMCC::IAccIm* message, bool notification)
{
    // The first-message mark is taken for every received message, whether or not the message ends
    // up shown.
    const SoundChoice sound =
        ReceivedMessageSound(MessageSoundSettings::Read(Settings(), ownName_), state_.TakeFirstMessageMark());
    // A message that arrives before the view exists is handled as if the session had just become
    // ready, which brings the view up first.
    if (!viewShown_)
        OnSessionState(kReadyState, S_OK);
    if (!notification) {
        // The icon depends on the buddy's presence and the message's secure flag, and kNone leaves
        // the host's icon unchanged.
        const SecurityIcon icon = CConversationSession::IconOfReceived(
            NumberProperty(session_.Get(), AIMCC::AccImSessionProp::RemotePresence),
            NumberProperty(message, AIMCC::AccImProp::Secure).value_or(0) != 0);
        if (icon != SecurityIcon::kNone)
            host_.ShowSecurityIcon(icon);
    }
    const bool shown = ShowMessage(notification ? MessageKind::Notification : MessageKind::Incoming, message, sender);
    // A message the view cannot show (no page, no browser) is still kept in
    // the log, so it is never lost.
    if (!notification) {
        const long flags = NumberProperty(message, AIMCC::AccImProp::Flags).value_or(0);
        LogMessage(message, sender, CConversationSession::ReceivedLogFlags(flags));
    }
    // Everything after this needs the message on screen: the stop button, the shown count, the
    // status line, flashing, the sound and the notice.
    if (!shown)
        return;
    ShowStopButtonForItems(message);
    state_.CountShown(IsForeground());
    SetStatusCode(100);
    // The host may take the incoming message itself, and the window flashes only when it does not.
    if (!host_.TakeIncoming())
        FlashIfNotForeground();
    PlayMessageSound(Connection(), sound, message);
    if (!notification)
        TellOfReceivedMessage(sender, message);
}

void CChatConversation::TellOfReceivedMessage(AIMCC::IAccUser* sender, AIMCC::IAccIm* message)
{
    IMessageNotices* notices = ConversationNotices();
    if (!notices)
        return;
    ReceivedMessageNotice notice;
    notice.account = ownName_;
    // A chat sender comes before the session's buddy, and when neither gives a name, BuddyName
    // fills it in.
    AIMCC::IAccUser* from = sender ? sender : buddy_.Get();
    notice.buddy = from ? TextProperty(from, AIMCC::AccUserProp::Name) : std::wstring();
    if (notice.buddy.empty())
        notice.buddy = BuddyName();
    if (from)
        notice.friendlyName = TextProperty(from, AIMCC::AccUserProp::Alias);
    ScopedBstr text;
    ScopedBstr mime(L"text/html");
    // If the HTML conversion fails, the notice still goes out, with empty text.
    if (SUCCEEDED(message->GetConvertedText(mime.get(), text.Receive())))
        notice.html = text.Text();
    notice.flags = NumberProperty(message, AIMCC::AccImProp::Flags).value_or(0);
    notice.kind = static_cast<int>(
        NumberProperty(session_.Get(), AIMCC::AccImSessionProp::Mode).value_or(0));
    notice.inView = host_.InView();
    notices->OnMessageReceived(notice);
}

void CChatConversation::OnTypingChanged(long state)
{
    host_.ShowTyping(state);
    // Any other typing state restores the saved status text, which is why SetStatus keeps a copy
    // in statusText_.
    if (state == AIMCC::AccTyping::Typing)
        editor_.SetStatusText(FormatLangString(kIsTyping, {BuddyName()}));
    else
        editor_.SetStatusText(statusText_);
}

void CChatConversation::OnSessionNotice(long notice)
{
    const std::wstring text = CConversationSession::SessionNoticeText(notice);
    if (!text.empty())
        Notify(text);
}

void CChatConversation::OnMemberJoined(AIMCC::IAccUser* user)
{
    // A join is announced only once the view is up, because Notify would otherwise open one
    // message box per member while the room's list is first filled in.
    if (const std::optional<std::wstring> name = members_.Join(user); name && viewShown_)
        Notify(FormatLangString(kMemberJoined, {*name}));
}

void CChatConversation::OnMemberLeft(AIMCC::IAccUser* user)
{
    // A member who leaves is announced even without a view, and then Notify shows it in a message
    // box.
    if (const std::optional<std::wstring> name = members_.Leave(user))
        Notify(FormatLangString(kMemberLeft, {*name}));
}

void CChatConversation::TakeRoomMembers()
{
    if (!session_ || !InChatRoom())
        return;
    // Members arrive as a one-dimensional SAFEARRAY of VARIANTs holding IDispatch users, and any
    // other shape is ignored.
    ScopedVariant members;
    if (FAILED(session_->get_Property(AIMCC::AccImSessionProp::Members, members.get())))
        return;
    const VARIANT& value = members.value();
    if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray || SafeArrayGetDim(value.parray) != 1)
        return;
    LONG low = 0;
    // high starts below low, so if the bounds cannot be read the loop runs zero times.
    LONG high = -1;
    SafeArrayGetLBound(value.parray, 1, &low);
    SafeArrayGetUBound(value.parray, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        ScopedVariant element;
        // Elements that cannot be read, or are not users, are skipped; each user found goes
        // through OnMemberJoined like a live join.
        if (FAILED(SafeArrayGetElement(value.parray, &i, element.get())))
            continue;
        if (element.value().vt != VT_DISPATCH || !element.value().pdispVal)
            continue;
        ComPtr<AIMCC::IAccUser> user;
        if (SUCCEEDED(element.value().pdispVal->QueryInterface(IID_PPV_ARGS(&user))) && user)
            OnMemberJoined(user.Get());
    }
}

void CChatConversation::InviteToRoom(const std::vector<std::wstring>& names)
{
    // Names are queued first and sent now only if the session is ready; otherwise OnSessionReady
    // sends the queue.
    pendingInvites_.insert(pendingInvites_.end(), names.begin(), names.end());
    if (session_ && NumberProperty(session_.Get(), AIMCC::AccImSessionProp::State) == kReadyState)
        SendInvitations();
}

// A refused invitation is passed over; the others still go.
void CChatConversation::SendInvitations()
{
    // The queue is moved out and then cleared explicitly, because a moved-from vector's contents
    // are unspecified. Each queued name is therefore tried at most once, and the names are dropped
    // when there is no session.
    const std::vector<std::wstring> names = std::move(pendingInvites_);
    pendingInvites_.clear();
    if (!session_)
        return;
    const std::wstring text = LoadLangString(kInvitationText);
    for (const std::wstring& name : names) {
        if (SameScreenName(name, ownName_))
            continue;
        long requestId = 0;
        ScopedBstr who(name);
        ScopedBstr message(text);
        // The request id of a successful invite is recorded against the host window, but only when
        // a connection exists.
        if (SUCCEEDED(session_->Invite(who.get(), message.get(), &requestId)) && connection_)
            connection_->Requests().Record(requestId, host_.HostWindow());
    }
}

void CChatConversation::OnBuddyStateChanged(AIMCC::IAccUser* buddy, long property)
{
    if (!viewShown_ || !buddy)
        return;
    // Icon and wallpaper changes matter only in expression mode, and any other property goes on to
    // the presence check.
    if (ShowsBuddyExpression()) {
        if (property == AIMCC::AccUserProp::BuddyIcon) {
            view_.RefreshBuddyIcon(buddy);
            return;
        }
        if (property == AIMCC::AccUserProp::Wallpaper || property == AIMCC::AccUserProp::FlashWallpaper
            || property == AIMCC::AccUserProp::ImmersiveWallpaper) {
            view_.RefreshExpression(buddy);
            return;
        }
    }
    if (property != AIMCC::AccUserProp::Presence || !session_)
        return;
    const std::optional<long> presence = NumberProperty(buddy, AIMCC::AccUserProp::Presence);
    if (!presence)
        return;
    // state_ decides whether the presence change gets a notice; an empty text means none.
    const std::wstring notice = state_.PresenceNotice(*presence, BuddyName());
    if (!notice.empty())
        Notify(notice);
}

// The buddy's expression items show only in a one-to-one conversation
// drawn in expression mode.
bool CChatConversation::ShowsBuddyExpression() const
{
    return viewShown_ && !InChatRoom() && view_.ExpressionMode();
}

bool CChatConversation::ShowsWallpaper() const
{
    // This also needs the account's ShowWallpaper setting, which is on when absent.
    return ShowsBuddyExpression() && ReadAccountBool(Settings(), L"Settings.XPRSN", ownName_, L"ShowWallpaper", true);
}

void CChatConversation::OnOwnExpressionChanged(long property)
{
    // Only the account's own three wallpaper properties redraw the view, and only while wallpaper
    // is shown.
    const bool wallpaper = property == AIMCC::AccSessionProp::Wallpaper
        || property == AIMCC::AccSessionProp::FlashWallpaper
        || property == AIMCC::AccSessionProp::ImmersiveWallpaper;
    if (wallpaper && ShowsWallpaper())
        view_.RefreshExpression(buddy_.Get());
}

void CChatConversation::Refresh()
{
    ReloadSmileySet(connection_.Get());
    if (ShowsWallpaper())
        view_.RefreshExpression(buddy_.Get());
}

void CChatConversation::ReloadSmileySet(CAIMConnection* connection)
{
    AIMCC::IAccSession* account = AccountOf(connection);
    ComPtr<AIMCC::IAccUser> self;
    // Without an account, the set is loaded with a null user and account.
    if (account)
        self = UserOf(connection, connection->Identity());
    CIEInputWnd::SetSmileySet(LoadSmileySet(self.Get(), account));
}

void CChatConversation::OnWarnAnswered(HRESULT result)
{
    Notify(CConversationSession::WarnAnswerText(result));
}

void CChatConversation::OnInviteAnswered(const std::wstring& screenName, HRESULT result)
{
    const std::wstring text = CConversationSession::InviteAnswerText(screenName, result);
    // Invite answers are written only into a visible view; before that they are dropped rather
    // than shown in a box.
    if (!text.empty() && viewShown_)
        Notify(text);
}

// --- What the conversation shows ------------------------------------------------------------

bool CChatConversation::ShowMessage(MessageKind kind, AIMCC::IAccIm* message, AIMCC::IAccUser* sender)
{
    // Returns false when there is no message, the view cannot be created or the text cannot be
    // converted, and callers treat that as not shown.
    if (!message || !EnsureView())
        return false;
    ChatMessage shown;
    shown.kind = kind;
    shown.id = TextProperty(message, AIMCC::AccImProp::Id);
    ScopedBstr text;
    ScopedBstr mime(L"text/html");
    if (FAILED(message->GetConvertedText(mime.get(), text.Receive())))
        return false;
    shown.text = text.Text();
    const long flags = NumberProperty(message, AIMCC::AccImProp::Flags).value_or(0);
    shown.flags = static_cast<UINT>(flags);
    std::wstring background;
    view_.GetViewBackgroundColor(&background);
    MessageBodyInput input;
    input.html = shown.text;
    CDirectImTransfer::Shown items;
    // If any of the low three embedded flags is set, the message carries direct items. Its HTML is
    // then replaced by the resolved items, wrapped in the editor's current span, or in a bare %s
    // when there is none.
    if (NumberProperty(message, AIMCC::AccImProp::EmbeddedFlags).value_or(0) & 0x7) {
        std::wstring wrapper;
        if (!editor_.GetCurrentSpanWrapper(&wrapper))
            wrapper = L"%s";
        items_.SetProgressShown(!view_.PlainText());
        items = items_.Resolve(kind == MessageKind::Outgoing ? CDirectImTransfer::Direction::Sent
                                                             : CDirectImTransfer::Direction::Received,
                               shown.text, shown.id,
                               NumberProperty(message, AIMCC::AccImProp::ItemCount).value_or(0), wrapper);
        input.html = items.html;
    }
    // Every real-time fragment gets the same id instead of its own message id.
    input.id = (flags & AIMCC::AccImFlags::RealTimeFragment) ? L"rtim" : shown.id;
    input.viewBackground = background;
    // Only incoming messages can show smileys as text.
    input.smileysAsText = kind != MessageKind::Outgoing && MsgSetting(L"ShowSmiliesAsTxt", false);
    const MessageBody body = BuildMessageBody(input);
    shown.body = PutBoxes(body.body, items.boxes);
    shown.plainBody = PutBoxes(body.plainBody, items.boxes);
    shown.time = MessageTime(message);
    // An outgoing message is from the local party, and an incoming one is from the chat sender or,
    // failing that, the session's buddy.
    AIMCC::IAccUser* from = kind == MessageKind::Outgoing ? nullptr : (sender ? sender : buddy_.Get());
    shown.sender = from ? RemoteParty(from) : LocalParty();
    if (from && view_.ExpressionMode())
        shown.remoteNameIndex = RemoteNameIndex(session_.Get(), from, InChatRoom());
    shown.realTimeSession =
        session_ && NumberProperty(session_.Get(), AIMCC::AccImSessionProp::RealTimeText).value_or(0) != 0;
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    std::wstring frozenRealTime;
    const bool ok = view_.ShowMessage(sequence_, shown, now, &frozenRealTime);
    // Real-time text that the view hands back as frozen is logged at once, when a session exists.
    if (!frozenRealTime.empty() && session_)
        LogFrozenRealTimeText(ownName_, session_.Get(), buddy_.Get(), frozenRealTime, state_.LogPlace());
    return ok;
}

void CChatConversation::Notify(const std::wstring& text)
{
    if (!viewShown_) {
        ShowErrorBox(host_.HostWindow(), text, MB_ICONINFORMATION);
        return;
    }
    ChatMessage note;
    note.kind = MessageKind::Notification;
    note.text = text;
    // The text is escaped before it is wrapped, so any markup in a notice shows as plain text.
    note.body = L"<div>" + EscapeHtml(text) + L"</div>";
    note.plainBody = note.body;
    GetLocalTime(&note.time);
    note.sender = RemoteParty(buddy_.Get());
    // A notice is logged only when the view accepted it and a session exists.
    if (view_.ShowMessage(sequence_, note, note.time) && session_)
        LogConversationNotice(ownName_, session_.Get(), note.body, state_.LogPlace());
}

// A yes-or-no question; no is the default answer.
bool CChatConversation::Ask(const std::wstring& question)
{
    return ShowErrorBox(host_.HostWindow(), question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void CChatConversation::SetDirectImButton(bool down)
{
    if (HWND bar = editor_.FormatBar())
        SendMessageW(bar, TB_CHECKBUTTON, CIEInputWnd::kDirectImButton, MAKELPARAM(down ? TRUE : FALSE, 0));
}

void CChatConversation::ShowStopButtonForItems(AIMCC::IAccIm* message)
{
    // The stop button appears only for a message with items while the session still reports items
    // pending.
    if ((NumberProperty(message, AIMCC::AccImProp::EmbeddedFlags).value_or(0) & 0x7)
        && NumberProperty(session_.Get(), AIMCC::AccImSessionProp::ItemsPending).value_or(0))
        editor_.SetSendButtonVisible(CIEInputWnd::kStopButton, true);
}

void CChatConversation::LogMessage(AIMCC::IAccIm* message, AIMCC::IAccUser* sender, UINT logFlags)
{
    if (!session_)
        return;
    // The log flags decide which direction's files belong to the message, matched by its id.
    // logFilesFolder_ is passed by address, and OnItemsDone later uses it as the folder that keeps
    // finished files.
    const CDirectImTransfer::Direction direction = (logFlags & MessageLogFlags::Sent)
        ? CDirectImTransfer::Direction::Sent
        : CDirectImTransfer::Direction::Received;
    const std::vector<std::wstring> files = items_.PathsOf(direction, TextProperty(message, AIMCC::AccImProp::Id));
    LogConversationMessage(ownName_, session_.Get(), message, sender, logFlags, files, state_.LogPlace(),
                           &logFilesFolder_);
}

// --- Direct IM ------------------------------------------------------------------------------

const CCommandTable<CChatConversation>& CChatConversation::FormatBarCommands()
{
    // Built once on first use from kFormatBarEntries and shared by every conversation.
    static const CCommandTable<CChatConversation> table(kFormatBarEntries);
    return table;
}

void CChatConversation::OnFormatBarCommand(UINT button, bool dropDown)
{
    const CFeatureSet& features = ConversationFeatures();
    // Plain clicks, and arrow clicks on any other button, run through the command table.
    if (!dropDown || button != CIEInputWnd::kDirectImButton) {
        FormatBarCommands().Run(*this, button, features);
        return;
    }
    if (!FormatBarCommands().Available(button, features))
        return;
    // The arrow: files to embed while the direct connection is up. The
    // layer has no real-time text, so that way to connect stays grey.
    const bool direct = state_.ConversationKind() == CConversationSession::kDirectIm;
    ScopedMenu menu(CreatePopupMenu());
    if (!menu)
        return;
    AppendMenuW(menu.get(), MF_STRING | (direct ? 0 : MF_GRAYED), kEmbedFilesItem,
                LoadLangString(kEmbedFilesItem).c_str());
    AppendMenuW(menu.get(), MF_STRING | MF_GRAYED, kRealTimeDirectImItem, LoadLangString(kRealTimeDirectImItem).c_str());
    RECT buttonArea = {};
    HWND bar = editor_.FormatBar();
    // If the button is not found, buttonArea stays zero and the menu opens at the bar's top-left
    // corner.
    const int index = bar ? static_cast<int>(SendMessageW(bar, TB_COMMANDTOINDEX, button, 0)) : -1;
    if (index >= 0)
        SendMessageW(bar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&buttonArea));
    POINT at = {buttonArea.left, buttonArea.bottom};
    if (bar)
        ClientToScreen(bar, &at);
    // TPM_RETURNCMD makes the menu return the chosen item instead of posting a command, so 0 means
    // nothing was chosen.
    const UINT chosen = TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0,
                                       host_.HostWindow(), nullptr);
    if (chosen == kEmbedFilesItem)
        ChooseFilesToEmbed();
}

void CChatConversation::StartDirectIm(UINT)
{
    if (!EnsureSession() || !session_)
        return;
    if (state_.ConversationKind() == CConversationSession::kDirectIm) {
        SetDirectImButton(true);
        return;
    }
    // The button is pressed before the upgrade request and released again if the request fails at
    // once.
    SetDirectImButton(true);
    const HRESULT hr = session_->UpgradeToDirect(VARIANT_FALSE);
    if (FAILED(hr)) {
        SetDirectImButton(false);
        ShowErrorBox(host_.HostWindow(), 0, MB_ICONERROR);
    }
}

void CChatConversation::ChooseFilesToEmbed()
{
    std::vector<wchar_t> buffer(32 * 1024, L'\0');
    const std::wstring title = LoadLangString(kChooseFilesTitle);
    static const wchar_t kFilter[] = L"All Files\0*.*\0";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = host_.HostWindow();
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog))
        return;
    // One file: its path. Several: the folder, then each name.
    std::vector<std::wstring> parts;
    // The result is a list of null-terminated strings ended by an empty one. For example, folder
    // C:\Docs followed by a.txt and b.txt gives C:\Docs\a.txt and C:\Docs\b.txt.
    for (const wchar_t* at = buffer.data(); *at; at += wcslen(at) + 1)
        parts.emplace_back(at);
    std::vector<std::wstring> paths;
    if (parts.size() == 1) {
        paths = parts;
    } else {
        std::wstring folder = parts.front();
        if (!folder.empty() && folder.back() != L'\\')
            folder += L'\\';
        for (size_t i = 1; i < parts.size(); ++i)
            paths.push_back(folder + parts[i]);
    }
    EmbedFiles(paths);
}

bool CChatConversation::EmbedFiles(const std::vector<std::wstring>& paths)
{
    // Files can be embedded only in direct IM. The first file the editor refuses stops the rest,
    // and the files already embedded stay.
    if (state_.ConversationKind() != CConversationSession::kDirectIm)
        return false;
    for (const std::wstring& path : paths) {
        if (!editor_.EmbedFile(path))
            return false;
    }
    return true;
}

void CChatConversation::OnItemsDone(CDirectImTransfer::Direction direction)
{
    editor_.SetSendButtonVisible(CIEInputWnd::kStopButton, false);
    const LogSettings settings = LogSettings::Read(Settings(), ownName_);
    // Finished files are kept only when IM logging is on and file logging for that direction is on
    // too; an empty folder tells items_ not to keep them.
    const bool keep = settings.logIms
        && (direction == CDirectImTransfer::Direction::Sent ? settings.logSentFiles : settings.logReceivedFiles);
    items_.OnItemsDone(view_, direction, keep ? logFilesFolder_ : std::wstring());
}

void CChatConversation::SetStatus(const std::wstring& text)
{
    statusText_ = text;
    editor_.SetStatusText(text);
}

void CChatConversation::SetStatusCode(int code)
{
    // Only codes 100 and 0 do anything: 100 stores a new last-received text, and 0 shows the
    // stored text again.
    if (code == 100) {
        SYSTEMTIME now = {};
        GetLocalTime(&now);
        SetStatus(CConversationSession::LastReceivedText(now));
    } else if (code == 0) {
        editor_.SetStatusText(statusText_);
    }
}

// A conversation shown as a tab is in the foreground with its container.
bool CChatConversation::IsForeground() const
{
    HWND host = host_.HostWindow();
    // The foreground window is compared with the host's top-level ancestor, since the host window
    // can be a child inside a container.
    return host && GetForegroundWindow() == GetAncestor(host, GA_ROOT);
}

void CChatConversation::FlashIfNotForeground()
{
    // Chat rooms and IMs have separate flash settings, and both are off when absent.
    if (IsForeground() || !MsgSetting(InChatRoom() ? L"FlashChatMsgWnd" : L"FlashMsgWnd", false))
        return;
    // FLASHW_TIMERNOFG keeps the window flashing until it comes to the foreground.
    FLASHWINFO flash = {sizeof(flash), host_.HostWindow(), FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    FlashWindowEx(&flash);
}
