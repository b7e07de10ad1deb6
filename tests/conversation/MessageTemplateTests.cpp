// Which template a message of a conversation takes, and the template filled
// with its values, without a window.
#include "conversation/MessageTemplate.h"

#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a timestamp whose year and month are fixed and whose other unset fields stay zero, so two
// results differ only in the hour, minute and day passed; the day defaults to 11.
SYSTEMTIME At(WORD hour, WORD minute, WORD day = 11)
{
    SYSTEMTIME time = {};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    return time;
}

// Puts the same string in text and body, and gives every message a 10:30 time and the same sender
// with no icon, so each test changes only the fields it checks; the id defaults to empty.
ChatMessage Message(MessageKind kind, const std::wstring& id = L"", const std::wstring& text = L"hi")
{
    ChatMessage message;
    message.kind = kind;
    message.id = id;
    message.text = text;
    message.body = text;
    message.time = At(10, 30);
    message.sender = {L"Bob Demo", L"Bobby", L""};
    return message;
}

// Loads VLMLang.dll from beside the test executable as a data file only and makes it the language
// module, so language strings resolve; TearDown unregisters it before the ScopedModule member
// frees the library.
class LangTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lang_.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        // A failed load ends SetUp here, so SetLangModule is never handed an invalid handle.
        ASSERT_TRUE(lang_.valid());
        SetLangModule(lang_.get());
    }
    void TearDown() override { SetLangModule(nullptr); }

private:
    ScopedModule lang_;
};

} // namespace

TEST(MessageSequenceTest, BlocksStartWithNewAndContinueWithNext)
{
    struct Step {
        MessageKind kind;
        const wchar_t* file;
        bool isNext;
    };
    // Each row is the next message in turn. A kind that differs from the one shown before it
    // starts a block with its New template, and a repeat of the same kind continues the block with
    // Next. A notification always takes its own file and ends the block, so the incoming message
    // after it starts with New again.
    const Step steps[] = {
        {MessageKind::Incoming, L"IncomingNew.htm", false},
        {MessageKind::Incoming, L"IncomingNext.htm", true},
        {MessageKind::Incoming, L"IncomingNext.htm", true},
        {MessageKind::Outgoing, L"OutgoingNew.htm", false},
        {MessageKind::Outgoing, L"OutgoingNext.htm", true},
        {MessageKind::Incoming, L"IncomingNew.htm", false},
        {MessageKind::Notification, L"Notification.htm", false},
        {MessageKind::Incoming, L"IncomingNew.htm", false},
        {MessageKind::Notification, L"Notification.htm", false},
        {MessageKind::Outgoing, L"OutgoingNew.htm", false},
    };
    CMessageSequence sequence;
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        const TemplateChoice choice = sequence.Choose(Message(step.kind));
        ASSERT_TRUE(choice.show);
        EXPECT_STREQ(step.file, choice.file);
        EXPECT_EQ(step.isNext, choice.isNext);
        // The sequence learns of each displayed kind through Shown, after Choose, and the next
        // row's expected New or Next depends on it.
        sequence.Shown(step.kind);
    }
}

TEST(MessageSequenceTest, TrackingMessagesAreNeverShown)
{
    CMessageSequence sequence;
    // The tag is matched at the very start of the text and in any case; the same tag later in the
    // text is shown.
    for (const wchar_t* text : {L"<trackbuddy>", L"<TrackBuddy>x", L"<TRACKBUDDY> anything"})
        EXPECT_FALSE(sequence.Choose(Message(MessageKind::Incoming, L"", text)).show) << text;
    EXPECT_TRUE(sequence.Choose(Message(MessageKind::Incoming, L"", L"hi <trackbuddy>")).show);
    // Only the buddy's side is filtered; our own text is ours to show.
    EXPECT_TRUE(sequence.Choose(Message(MessageKind::Outgoing, L"", L"<trackbuddy>")).show);
}

TEST(MessageSequenceTest, AnOutgoingMessageReportedTwiceIsShownOnce)
{
    CMessageSequence sequence;
    EXPECT_TRUE(sequence.Choose(Message(MessageKind::Outgoing, L"m1")).show);
    sequence.Shown(MessageKind::Outgoing);
    EXPECT_FALSE(sequence.Choose(Message(MessageKind::Outgoing, L"m1")).show);
    // No Shown follows this call, yet m2 is refused at the end, so Choose itself records the last
    // outgoing identifier.
    EXPECT_TRUE(sequence.Choose(Message(MessageKind::Outgoing, L"m2")).show);
    // Messages without an identifier are all different messages.
    EXPECT_TRUE(sequence.Choose(Message(MessageKind::Outgoing, L"")).show);
    EXPECT_TRUE(sequence.Choose(Message(MessageKind::Outgoing, L"")).show);
    // And an empty one does not forget the last real identifier.
    EXPECT_FALSE(sequence.Choose(Message(MessageKind::Outgoing, L"m2")).show);
}

// Each placeholder is replaced once, left to right, and inserted values are not scanned again, so
// the $name$ inside "say $name$" stays literal. A lone $, an unknown or unterminated name and an
// empty template pass through unchanged.
TEST(FillPlaceholdersTest, OnePassOverTheTemplate)
{
    const std::vector<std::pair<std::wstring, std::wstring>> values = {
        {L"$message$", L"say $name$"}, {L"$name$", L"Bob"}, {L"$screenname$", L"bob1"}};
    struct Case {
        const wchar_t* templ;
        const wchar_t* filled;
    };
    const Case cases[] = {
        {L"$message$", L"say $name$"},
        {L"<p>$name$: $message$</p>", L"<p>Bob: say $name$</p>"},
        {L"$name$$name$", L"BobBob"},
        {L"$screenname$ / $name$", L"bob1 / Bob"},
        {L"costs $5 and $unknown$", L"costs $5 and $unknown$"},
        {L"$", L"$"},
        {L"$nam", L"$nam"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filled, FillPlaceholders(c.templ, values)) << c.templ;
}

TEST(EscapeHtmlTest, MarkupCharactersBecomeEntities)
{
    // Angle brackets, ampersand and both quote kinds become entities, and text without them comes
    // back equal.
    EXPECT_EQ(L"&lt;b onmouseover=&quot;x()&quot;&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;",
              EscapeHtml(L"<b onmouseover=\"x()\">Tom & Jerry's</b>"));
    EXPECT_EQ(L"plain", EscapeHtml(L"plain"));
}

using FillTemplateTest = LangTest;

TEST_F(FillTemplateTest, EveryPlaceholderOfAMessage)
{
    // Every message placeholder sits between bars, so one comparison checks each one's value and
    // its position.
    const std::wstring templ =
        L"[$screenname$|$name$|$timestamp$|$buddyicon$|$message$|$plainmessage$|$remotenameclass$]";
    ChatMessage incoming = Message(MessageKind::Incoming, L"", L"<b>hi</b>");
    incoming.plainBody = L"hi";
    incoming.sender = {L"Bob<1>", L"Bob \"B\"", L"C:\\cache\\bob.png"};
    incoming.remoteNameIndex = 1;
    // The expected time comes from MessageTimeText on the message's own time, so the test does not
    // depend on its format; an empty text would let the time check pass without checking anything.
    const std::wstring time = MessageTimeText(incoming.time);
    ASSERT_FALSE(time.empty());
    // The screen name and name are escaped but the body is inserted as given, and remoteNameIndex
    // 1 gives the class remoteName1.
    EXPECT_EQ(L"[Bob&lt;1&gt;|Bob &quot;B&quot;|" + time + L"|C:\\cache\\bob.png|<b>hi</b>|hi|remoteName1]",
              FillMessageTemplate(templ, incoming, At(11, 0)));

    ChatMessage outgoing = Message(MessageKind::Outgoing);
    outgoing.sender = {L"Alice", L"", L""};
    // With an empty name the screen name stands in, and the icon falls back to
    // Images\LocalUser.png. plainmessage is empty because Message leaves plainBody unset, and an
    // outgoing message leaves $remotenameclass$ literal.
    EXPECT_EQ(L"[Alice|Alice|" + time + L"|Images\\LocalUser.png|hi||$remotenameclass$]",
              FillMessageTemplate(templ, outgoing, At(11, 0)));

    incoming.sender.iconPath.clear();
    incoming.remoteNameIndex = -1;
    // Without an icon path an incoming message falls back to Images\RemoteUser.png, and a negative
    // index leaves the class placeholder literal.
    EXPECT_EQ(L"[Bob&lt;1&gt;|Bob &quot;B&quot;|" + time + L"|Images\\RemoteUser.png|<b>hi</b>|hi|$remotenameclass$]",
              FillMessageTemplate(templ, incoming, At(11, 0)));

    ChatMessage notice = Message(MessageKind::Notification, L"", L"Bob signed off");
    notice.remoteNameIndex = 2;
    // A notification fills no sender fields or class, even with an index set, but still gets the
    // time and its body.
    EXPECT_EQ(L"[||" + time + L"||Bob signed off||$remotenameclass$]",
              FillMessageTemplate(templ, notice, At(11, 0)));
}

TEST_F(FillTemplateTest, OfflineAndAutomaticRepliesAreMarkedInTheName)
{
    const std::wstring offline = LoadLangString(255);
    const std::wstring automatic = LoadLangString(223);
    // Empty marks would make the flagged cases below differ only by trailing spaces, so the
    // strings must have loaded.
    ASSERT_FALSE(offline.empty());
    ASSERT_FALSE(automatic.empty());
    struct Case {
        UINT flags;
        std::wstring name;
    };
    // Each flag appends its escaped mark after a space; with both flags, the offline mark comes
    // before the automatic one.
    const Case cases[] = {
        {0, L"Bobby"},
        {kMessageAutoResponse, L"Bobby " + EscapeHtml(automatic)},
        {kMessageOffline, L"Bobby " + EscapeHtml(offline)},
        {kMessageOffline | kMessageAutoResponse, L"Bobby " + EscapeHtml(offline) + L" " + EscapeHtml(automatic)},
    };
    for (const Case& c : cases) {
        ChatMessage message = Message(MessageKind::Incoming);
        message.flags = c.flags;
        EXPECT_EQ(c.name, FillMessageTemplate(L"$name$", message, At(11, 0))) << c.flags;
    }
}

TEST_F(FillTemplateTest, AnOfflineMessageShowsItsAgeNeverANegativeOne)
{
    ChatMessage message = Message(MessageKind::Incoming);
    message.flags = kMessageOffline;
    message.time = At(9, 0);
    // Sent at 9:00 and filled at 11:00, an offline message shows its age instead of a clock time,
    // so the text holds a 2.
    const std::wstring twoHours = FillMessageTemplate(L"$timestamp$", message, At(11, 0));
    EXPECT_NE(std::wstring::npos, twoHours.find(L"2")) << twoHours;
    EXPECT_EQ(EscapeHtml(OfflineAgeText(At(9, 0), At(11, 0))), twoHours);
    // A sender's clock ahead of ours: the message is as new as can be.
    EXPECT_EQ(OfflineAgeText(At(11, 0), At(11, 0)), OfflineAgeText(At(12, 0, 12), At(11, 0)));
    const std::wstring future = OfflineAgeText(At(12, 0, 12), At(11, 0));
    EXPECT_EQ(std::wstring::npos, future.find(L"-")) << future;
    EXPECT_NE(std::wstring::npos, future.find(L"1")) << future;
    // Outgoing messages always show the time they were sent.
    message.kind = MessageKind::Outgoing;
    EXPECT_EQ(MessageTimeText(message.time), FillMessageTemplate(L"$timestamp$", message, At(11, 0)));
}

TEST_F(FillTemplateTest, HeaderNamesBothSides)
{
    const ChatParty local = {L"Alice Demo", L"Alice", L""};
    const ChatParty remote = {L"Bob Demo", L"", L"C:\\icons\\b&b.png"};
    // The "in" placeholders name the remote side and the "out" placeholders the local side. Bob's
    // empty name falls back to his screen name, his icon path is escaped, and Alice's missing icon
    // becomes Images\LocalUser.png.
    const std::wstring filled = FillHeaderTemplate(
        L"$screennamein$|$screennameout$|$namein$|$nameout$|$buddyiconin$|$buddyiconout$|$timestamp$", local, remote,
        At(10, 5));
    EXPECT_EQ(L"Bob Demo|Alice Demo|Bob Demo|Alice|C:\\icons\\b&amp;b.png|Images\\LocalUser.png|" +
                  MessageTimeText(At(10, 5)),
              filled);
}
