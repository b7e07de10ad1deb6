// What a conversation decides without its window: which confirmations of
// outgoing messages are shown and how they are logged, what happens to a
// message for a buddy who is off line, when a send waits, how received
// messages are logged, and the notices that follow the session's state.
#include "conversation/ConversationSession.h"

#include "aimcc/include/AccCore.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace AIMCC;

constexpr long kOfflineFlag = AccImFlags::Offline;
constexpr long kFragmentFlag = AccImFlags::RealTimeFragment;
constexpr UINT kSent = MessageLogFlags::Sent;

class ConversationSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lang_.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang_);
        SetLangModule(lang_.get());
    }
    void TearDown() override { SetLangModule(nullptr); }

    static SessionFacts Facts(long mode, const std::wstring& remoteName = L"Bob Demo")
    {
        SessionFacts facts;
        facts.present = true;
        facts.mode = mode;
        if (mode == AccImMode::Chat)
            facts.roomName = L"Lounge";
        else
            facts.remoteName = remoteName;
        return facts;
    }

    static CConversationSession Ready(long mode)
    {
        CConversationSession conversation;
        conversation.Attach(Facts(mode));
        conversation.OnSessionState(AccSecondaryState::Ready, S_OK, Facts(mode));
        conversation.ShowKind();
        return conversation;
    }

private:
    ScopedModule lang_;
};

// The actions of the steps, with their texts.
std::vector<std::pair<int, std::wstring>> Described(const ConversationSteps& steps)
{
    std::vector<std::pair<int, std::wstring>> described;
    for (const ConversationStep& step : steps)
        described.emplace_back(step.action, step.text);
    return described;
}

} // namespace

TEST_F(ConversationSessionTest, EachOutgoingMessageIsShownOnceAndLoggedAsItWent)
{
    // The layer confirms a message when it leaves (MessageSent) and again
    // with the server's answer (SendResult); others may come in between.
    enum Event { kLeft, kAnswered };
    const struct Step {
        Event event;
        const wchar_t* id;
        long flags;
        OutgoingDecision::Action expected;
        UINT logFlags;
    } steps[] = {
        {kLeft, L"m1", 0, OutgoingDecision::kShow, kSent},
        {kLeft, L"m2", 0, OutgoingDecision::kShow, kSent},
        {kAnswered, L"m1", 0, OutgoingDecision::kIgnore, 0},
        {kAnswered, L"m2", 0, OutgoingDecision::kIgnore, 0},
        // Stored for a buddy off line: shown only when the server took it.
        {kLeft, L"m3", kOfflineFlag, OutgoingDecision::kIgnore, 0},
        {kAnswered, L"m3", kOfflineFlag, OutgoingDecision::kShow, kSent | MessageLogFlags::Offline},
        // Typed text as it goes out is never shown as a message.
        {kLeft, L"m4", kFragmentFlag, OutgoingDecision::kIgnore, 0},
        // A message without an identifier cannot be told apart: every
        // confirmation shows it.
        {kLeft, L"", 0, OutgoingDecision::kShow, kSent},
        {kAnswered, L"", 0, OutgoingDecision::kShow, kSent},
    };
    CConversationSession conversation = Ready(AccImMode::Im);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << (step.event == kLeft ? "left " : "answered ") << step.id);
        const OutgoingFacts message{step.id, step.flags};
        const OutgoingDecision decision = step.event == kLeft
                                              ? conversation.OnMessageSent(message)
                                              : conversation.OnSendResult(message, S_OK, false, L"Bob");
        EXPECT_EQ(step.expected, decision.action);
        EXPECT_EQ(step.logFlags, decision.logFlags);
        EXPECT_EQ(step.expected == OutgoingDecision::kShow, decision.stopButton);
    }

    // Only so many are remembered: a confirmation long after is news again.
    for (int i = 0; i < 64; ++i)
        conversation.OnMessageSent({L"later" + std::to_wstring(i), 0});
    EXPECT_EQ(OutgoingDecision::kIgnore, conversation.OnSendResult({L"later0", 0}, S_OK, false, L"Bob").action);
    EXPECT_EQ(OutgoingDecision::kShow, conversation.OnSendResult({L"m1", 0}, S_OK, false, L"Bob").action);
}

TEST_F(ConversationSessionTest, TheFirstMessageMarkPicksTheFirstSoundOnce)
{
    CConversationSession conversation;
    conversation.Attach(Facts(AccImMode::Im));
    // Sending leaves the mark alone: the first answer still sounds as the
    // first received message, and only that clears it.
    EXPECT_TRUE(conversation.OnMessageSent({L"a", 0}).firstMessage);
    EXPECT_TRUE(conversation.OnMessageSent({L"b", 0}).firstMessage);
    EXPECT_TRUE(conversation.TakeFirstMessageMark());
    EXPECT_FALSE(conversation.OnMessageSent({L"c", 0}).firstMessage);
    EXPECT_FALSE(conversation.TakeFirstMessageMark());

    CConversationSession receiving;
    EXPECT_TRUE(receiving.TakeFirstMessageMark());
    EXPECT_FALSE(receiving.TakeFirstMessageMark());

    // In a chat room every sent message is shown as it leaves, logged as
    // sent, and its answers ask nothing.
    CConversationSession room = Ready(AccImMode::Chat);
    EXPECT_FALSE(room.FirstMessageMark()) << "a room has no first message";
    const OutgoingDecision left = room.OnMessageSent({L"c", 0});
    EXPECT_EQ(OutgoingDecision::kShow, left.action);
    EXPECT_EQ(kSent, left.logFlags);
    EXPECT_FALSE(left.stopButton);
    EXPECT_EQ(OutgoingDecision::kIgnore, room.OnSendResult({L"c", 0}, ACC_E_MESSAGE_TOO_LARGE, true, L"Bob").action);
}

TEST_F(ConversationSessionTest, FailedSendsSayWhyAndAMessageForAnAbsentBuddyIsStored)
{
    const std::wstring buddy = L"Carol Smith";
    const struct {
        const char* what;
        long flags;
        HRESULT result;
        bool confirm;
        OutgoingDecision::Action action;
        UINT text;
        const wchar_t* code = nullptr;  // the result as the notice names it
    } cases[] = {
        {"not delivered", 0, ACC_E_RECIPIENT_UNAVAILABLE, false, OutgoingDecision::kNotice, 257},
        {"stored message not delivered", kOfflineFlag, ACC_E_RECIPIENT_UNAVAILABLE, false, OutgoingDecision::kNotice,
         183},
        {"too large", 0, ACC_E_MESSAGE_TOO_LARGE, false, OutgoingDecision::kNotice, 258},
        {"not accepting", 0, ACC_E_REFUSED_BY_RECIPIENT, false, OutgoingDecision::kNotice, 453},
        {"off line, stored", 0, ACC_E_RECIPIENT_OFFLINE, false, OutgoingDecision::kResendOffline, 256},
        {"off line, asked first", 0, ACC_E_RECIPIENT_OFFLINE, true, OutgoingDecision::kAskResendOffline, 256},
        {"off line and not stored", kOfflineFlag, ACC_E_RECIPIENT_OFFLINE, true, OutgoingDecision::kNotice, 183},
        // Shown as it left, then the connection dropped while it waited in
        // the layer's queue, or the server turned it away.
        {"lost before it left", 0, ACC_E_NOT_CONNECTED, false, OutgoingDecision::kNotice, IDS_SEND_CONNECTION_LOST},
        {"stored message lost before it left", kOfflineFlag, ACC_E_NOT_CONNECTED, true, OutgoingDecision::kNotice,
         IDS_SEND_CONNECTION_LOST},
        {"refused as too fast", 0, ACC_E_RATE_LIMITED, false, OutgoingDecision::kNotice, IDS_SEND_TOO_FAST},
        {"warning level", 0, ACC_E_WARNING_LEVEL, false, OutgoingDecision::kNotice, IDS_SEND_WARNING_LEVEL},
        {"service unavailable", 0, ACC_E_SERVICE_UNAVAILABLE, false, OutgoingDecision::kNotice,
         IDS_SEND_SERVICE_UNAVAILABLE},
        // It left, and the connection dropped before the server took it.
        {"left but unconfirmed", 0, ACC_E_CONNECTION_LOST, true, OutgoingDecision::kNotice, IDS_SEND_UNCONFIRMED},
        // The user's own privacy settings keep the buddy out.
        {"blocked by the user", 0, ACC_E_NOT_PERMITTED, false, OutgoingDecision::kNotice, IDS_SEND_BLOCKED_BY_YOU},
        {"any other failure", 0, ACC_E_PROTOCOL_ERROR, true, OutgoingDecision::kNotice, IDS_SEND_FAILED,
         L"0x80040244"},
        {"a failure the layer has no name for", kOfflineFlag, E_FAIL, false, OutgoingDecision::kNotice,
         IDS_SEND_FAILED, L"0x80004005"},
        {"a success that is not the plain one", 0, S_FALSE, false, OutgoingDecision::kIgnore, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CConversationSession conversation = Ready(AccImMode::Im);
        const OutgoingDecision decision = conversation.OnSendResult({L"id", c.flags}, c.result, c.confirm, buddy);
        EXPECT_EQ(c.action, decision.action);
        EXPECT_EQ(c.text ? FormatLangString(c.text, {buddy, c.code ? c.code : L""}) : std::wstring(), decision.text);
        if (c.action == OutgoingDecision::kNotice) {
            EXPECT_NE(std::wstring::npos, decision.text.find(buddy)) << "the notice names the buddy";
            if (c.code) {
                EXPECT_NE(std::wstring::npos, decision.text.find(c.code));
            }
        }
        const bool resends = c.action == OutgoingDecision::kResendOffline
                             || c.action == OutgoingDecision::kAskResendOffline;
        EXPECT_EQ(resends ? c.flags | kOfflineFlag : 0, decision.resendFlags);
        EXPECT_TRUE(conversation.FirstMessageMark()) << "nothing was exchanged";
    }
    EXPECT_FALSE(FormatLangString(257, {buddy}).empty());
}

TEST_F(ConversationSessionTest, ASendWaitsForTheSessionAndGoesOfflineToAnAbsentBuddy)
{
    CConversationSession conversation;
    EXPECT_FALSE(conversation.BeginSend(0, false)) << "nothing typed";
    EXPECT_TRUE(conversation.BeginSend(0, true)) << "typed text as it goes out may be empty";
    EXPECT_TRUE(conversation.BeginSend(5, false));

    EXPECT_TRUE(conversation.HoldUntilReady(AccSecondaryState::Offered));
    EXPECT_TRUE(conversation.PendingSend());
    EXPECT_TRUE(conversation.HoldUntilReady(std::nullopt)) << "a state that cannot be read is not ready";
    EXPECT_TRUE(conversation.TakePendingSend());
    EXPECT_FALSE(conversation.TakePendingSend()) << "the waiting send goes once";
    EXPECT_FALSE(conversation.HoldUntilReady(AccSecondaryState::Ready));
    EXPECT_FALSE(conversation.PendingSend());

    const std::wstring question = FormatLangString(256, {L"Carol"});
    ASSERT_FALSE(question.empty());
    const struct {
        std::optional<long> presence;
        bool realTime;
        bool confirm;
        bool offline;
        bool asks;
        long flags;
    } cases[] = {
        {AccPresence::Available, false, true, false, false, 0},
        {std::nullopt, false, true, false, false, 0},
        {AccPresence::Offline, false, false, true, false, kOfflineFlag},
        {AccPresence::Offline, false, true, true, true, kOfflineFlag},
        {AccPresence::Offline, true, true, true, false, kFragmentFlag},
    };
    for (const auto& c : cases) {
        const OfflineCheck check = conversation.CheckOffline(c.presence, c.realTime, c.confirm, L"Carol");
        EXPECT_EQ(c.offline, check.offline);
        EXPECT_EQ(c.asks ? question : std::wstring(), check.question);
        EXPECT_EQ(c.flags, CConversationSession::SendFlags(c.realTime, check.offline));
    }

    // Embedded pictures go only over a direct connection.
    const std::wstring embedded = L"<IMG src=\"a.gif\" name=\"dimembed\">";
    EXPECT_EQ(1u, Ready(AccImMode::Im).RefusalOf(embedded).size());
    EXPECT_TRUE(Ready(AccImMode::DirectIm).RefusalOf(embedded).empty());
    EXPECT_TRUE(Ready(AccImMode::Im).RefusalOf(L"<B>hi</B>").empty());
}

TEST_F(ConversationSessionTest, ReceivedMessagesAreLoggedWithHowTheyCame)
{
    const struct {
        long flags;
        UINT logged;
    } cases[] = {
        {0, MessageLogFlags::Received},
        {AccImFlags::AutoResponse, MessageLogFlags::Received | MessageLogFlags::AutoResponse},
        {kOfflineFlag, MessageLogFlags::Received | MessageLogFlags::Offline},
        {AccImFlags::AutoResponse | kOfflineFlag,
         MessageLogFlags::Received | MessageLogFlags::AutoResponse | MessageLogFlags::Offline},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.logged, CConversationSession::ReceivedLogFlags(c.flags)) << c.flags;

    CConversationSession conversation;
    conversation.CountShown(true);
    conversation.CountShown(false);
    conversation.CountShown(false);
    EXPECT_EQ(2, conversation.UnreadCount());
    conversation.MarkRead();
    EXPECT_EQ(0, conversation.UnreadCount());
}

TEST_F(ConversationSessionTest, TheSessionsStateBringsItsNotices)
{
    using Step = ConversationStep;
    const std::wstring opened = LoadLangString(409);
    const std::wstring closed = LoadLangString(410);
    ASSERT_FALSE(opened.empty());

    // A window opened for a direct IM announces it once the session is ready.
    CConversationSession direct;
    direct.Attach(Facts(AccImMode::DirectIm));
    EXPECT_EQ((std::vector<std::pair<int, std::wstring>>{{Step::kTakeSession, L""}, {Step::kReady, L""}}),
              Described(direct.OnSessionState(AccSecondaryState::Ready, S_OK, Facts(AccImMode::DirectIm))));
    EXPECT_EQ((std::vector<std::pair<int, std::wstring>>{{Step::kPressDirectIm, L""}, {Step::kNotice, opened}}),
              Described(direct.ShowKind()));
    EXPECT_TRUE(direct.ShowKind().empty()) << "announced once";

    // Its connection breaks: back to an IM, and the session is closed.
    EXPECT_EQ((std::vector<std::pair<int, std::wstring>>{
                  {Step::kLeaveDirectIm, L""}, {Step::kNotice, closed}, {Step::kCloseSession, L""}}),
              Described(direct.OnSessionState(AccSecondaryState::Ready, ACC_E_CONNECTION_LOST,
                                              Facts(AccImMode::DirectIm))));
    EXPECT_EQ(CConversationSession::kIm, direct.ConversationKind());
    EXPECT_EQ((std::vector<std::pair<int, std::wstring>>{{Step::kDropSession, L""}}),
              Described(direct.OnSessionState(AccSecondaryState::Closed, S_OK, Facts(AccImMode::Im))));

    // A room that is not there says so with its name, and a closed room
    // leaves the window an IM window that will open a new session.
    CConversationSession room = Ready(AccImMode::Chat);
    EXPECT_EQ((std::vector<std::pair<int, std::wstring>>{
                  {Step::kNotice, FormatLangString(577, {L"Lounge"})}, {Step::kDropSession, L""}}),
              Described(room.OnSessionState(AccSecondaryState::Closed, ACC_E_ROOM_UNAVAILABLE,
                                            Facts(AccImMode::Chat))));
    EXPECT_EQ(CConversationSession::kIm, room.ConversationKind());

    // The buddy's presence: only a change is news, and the presence known
    // when the session was taken is no change.
    CConversationSession im;
    SessionFacts facts = Facts(AccImMode::Im);
    facts.buddyPresence = AccPresence::Available;
    im.Attach(facts);
    EXPECT_EQ(L"", im.PresenceNotice(AccPresence::Available, L"Bob"));
    const std::wstring away = im.PresenceNotice(AccPresence::Away, L"Bob");
    EXPECT_NE(std::wstring::npos, away.find(L"Bob")) << away;
    EXPECT_EQ(L"", im.PresenceNotice(AccPresence::Away, L"Bob"));
    EXPECT_EQ(L"", im.PresenceNotice(7, L"Bob"));
}

TEST_F(ConversationSessionTest, MessagesWaitingForTheServersPaceAreToldOfOncePerBurst)
{
    const std::wstring waiting = LoadLangString(IDS_SEND_WAITING);
    ASSERT_FALSE(waiting.empty());
    // Each send: the layer's answer, then the confirmation that shows it.
    const struct Send {
        const wchar_t* id;
        HRESULT answer;
        bool notice;  // the waiting notice follows this message
    } sends[] = {
        {L"m1", S_OK, false},
        {L"m2", ACC_S_QUEUED, true},   // the burst begins
        {L"m3", ACC_S_QUEUED, false},  // the same burst
        {L"m4", ACC_S_QUEUED, false},
        {L"m5", S_OK, false},          // went at once: the burst is over
        {L"m6", ACC_S_QUEUED, true},   // a new burst
    };
    CConversationSession conversation = Ready(AccImMode::Im);
    for (const Send& send : sends) {
        SCOPED_TRACE(testing::Message() << send.id);
        EXPECT_TRUE(conversation.SendAnswered(send.answer).empty()) << "waiting is no failure";
        const OutgoingDecision shown = conversation.OnMessageSent({send.id, 0});
        ASSERT_EQ(OutgoingDecision::kShow, shown.action);
        EXPECT_EQ(send.notice ? waiting : std::wstring(), shown.notice);
        // The server's answer later brings no second notice.
        EXPECT_TRUE(conversation.OnSendResult({send.id, 0}, S_OK, false, L"Bob").notice.empty());
    }

    // A stored message is shown when the server has it: the notice waits
    // for that, and a room tells of it as its message leaves.
    CConversationSession stored = Ready(AccImMode::Im);
    stored.SendAnswered(ACC_S_QUEUED);
    EXPECT_EQ(OutgoingDecision::kIgnore, stored.OnMessageSent({L"s", kOfflineFlag}).action);
    EXPECT_EQ(waiting, stored.OnSendResult({L"s", kOfflineFlag}, S_OK, false, L"Bob").notice);
    CConversationSession room = Ready(AccImMode::Chat);
    room.SendAnswered(ACC_S_QUEUED);
    EXPECT_EQ(waiting, room.OnMessageSent({L"c", 0}).notice);

    // Refusals keep their boxes.
    EXPECT_EQ(1u, conversation.SendAnswered(ACC_E_RATE_LIMITED).size());
    EXPECT_EQ(1u, conversation.SendAnswered(ACC_E_NOT_CONNECTED).size());
}
