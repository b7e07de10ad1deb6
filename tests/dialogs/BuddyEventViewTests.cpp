// The buddy events view: its lines (time, then the event's text), the cap
// on their number, and a buddy's comings and goings from the local server
// reaching it through the connection objects.
#include <winsock2.h>

#include "aim/ConnectionObserver.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "dialogs/BuddyEventView.h"
#include "tests/common/LiveServer.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Formats the current local time with the user's default locale and format; passing null for the
// time means the present moment.
std::wstring TimeNow()
{
    wchar_t text[64] = {};
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, text, ARRAYSIZE(text));
    return text;
}

// Checks that `line` is a time between `earlier` and `later` (as the view
// formats them), a blank, then `text`.
void ExpectLine(const std::wstring& line, const std::wstring& earlier, const std::wstring& later,
                const std::wstring& text)
{
    // The blank sits just before the last text.size() characters: e.g. a 25-character line ending
    // in the 16-character 'Carol signed on.' gives 25 - 16 - 1 = 8, leaving an 8-character time. A
    // line no longer than the text gives npos and fails.
    const size_t blank = line.size() > text.size() ? line.size() - text.size() - 1 : std::wstring::npos;
    ASSERT_NE(std::wstring::npos, blank) << line;
    EXPECT_EQ(L" " + text, line.substr(blank)) << line;
    const std::wstring time = line.substr(0, blank);
    // Two readings, one before the events and one after, cover a clock that ticks over while the
    // events are added.
    EXPECT_TRUE(time == earlier || time == later) << line;
}

// Loads the language strings for each test; TearDown closes the view before dropping the language
// module.
class BuddyEventViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang);
        SetLangModule(lang.get());
    }
    void TearDown() override
    {
        view.Close();
        SetLangModule(nullptr);
    }

    ScopedModule lang;
    TempFolder folder;
    CBuddyEventView view;
};

// The status text and message appear only for PersonalMessage: status alone is quoted, message
// alone follows ' - ', and both are joined; other events ignore them, and None gives an empty
// text.
TEST_F(BuddyEventViewTest, LinesAreTheEventsTextsWithTheStatusMessages)
{
    const struct {
        BuddyEvent event;
        const wchar_t* statusText;
        const wchar_t* message;
        const wchar_t* text;
    } cases[] = {
        {BuddyEvent::SignOn, L"", L"", L"Carol signed on."},
        {BuddyEvent::MobileOff, L"", L"", L"Carol is no longer on a mobile device."},
        {BuddyEvent::PersonalMessage, L"lunch", L"", L"Carol changed the status message 'lunch'"},
        {BuddyEvent::PersonalMessage, L"", L"at home", L"Carol changed the status message - 'at home'"},
        {BuddyEvent::PersonalMessage, L"lunch", L"at home", L"Carol changed the status message 'lunch' - 'at home'"},
        // Only a status message change carries the texts.
        {BuddyEvent::Away, L"lunch", L"at home", L"Carol is away."},
        {BuddyEvent::None, L"", L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, BuddyEventText(c.event, L"Carol", c.statusText, c.message)) << static_cast<int>(c.event);
}

// With MaxBudEvents at 3 only the three newest events remain, newest first; 0 and the out-of-range
// -4 both leave all four.
TEST_F(BuddyEventViewTest, TheMaximumKeepsTheNewestLines)
{
    const struct {
        const wchar_t* max;
        std::vector<std::wstring> texts;
    } cases[] = {
        {L"3", {L"D signed off.", L"C is idle.", L"B is away."}},
        {L"0", {L"D signed off.", L"C is idle.", L"B is away.", L"A signed on."}},
        // Out of range in the file: no cap.
        {L"-4", {L"D signed off.", L"C is idle.", L"B is away.", L"A signed on."}},
    };
    for (const auto& c : cases) {
        // The settings file is pointed at the temp folder per case and let go at the end of the
        // pass, so each case writes its own maximum before any event.
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        Settings().WriteString(L"General", L"MaxBudEvents", c.max);
        const std::wstring earlier = TimeNow();
        view.AddEvent(BuddyEvent::SignOn, L"A");
        view.AddEvent(BuddyEvent::Away, L"B");
        view.AddEvent(BuddyEvent::Idle, L"C");
        view.AddEvent(BuddyEvent::SignOff, L"D");
        const std::wstring later = TimeNow();
        const std::vector<std::wstring> lines = view.Lines();
        ASSERT_EQ(c.texts.size(), lines.size()) << c.max;
        for (size_t i = 0; i < lines.size(); ++i)
            ExpectLine(lines[i], earlier, later, c.texts[i]);
        // Closing forgets the lines; the next event starts a new list.
        view.Close();
        EXPECT_TRUE(view.Lines().empty());
        Settings().SetPath(nullptr);
    }
}

// The box's value is taken and written to the settings as soon as its text changes, with no OK
// step; then three sign-ons under a cap of 2 leave two lines, and the Clear command empties the
// list.
TEST_F(BuddyEventViewTest, ChangingTheMaximumStoresItAtOnce)
{
    Settings().SetPath(folder.File(L"Velmora.ini").c_str());
    ASSERT_TRUE(view.Show(false));
    ASSERT_TRUE(view.Hwnd());
    EXPECT_FALSE(IsWindowVisible(view.Hwnd())) << "made hidden";
    HWND box = GetDlgItem(view.Hwnd(), CBuddyEventView::kMaxBoxId);
    SetWindowTextW(box, L"2");
    EXPECT_EQ(2, view.MaxLines());
    EXPECT_EQ(2, Settings().GetInt(L"General", L"MaxBudEvents", -1));
    for (const wchar_t* name : {L"A", L"B", L"C"})
        view.AddEvent(BuddyEvent::SignOn, name);
    EXPECT_EQ(2u, view.Lines().size());
    SendMessageW(view.Hwnd(), WM_COMMAND, CBuddyEventView::kClearId, 0);
    EXPECT_TRUE(view.Lines().empty());
    view.Close();
    Settings().SetPath(nullptr);
}

// Accounts for the local server: Alice Demo lists Carol Smith in her group Buddies, and Carol has
// an account so she can sign on.
const char kAccounts[] = "account Alice Demo\npassword welcome1\ngroup Buddies\nbuddy Carol Smith\n\n"
                         "account Carol Smith\npassword welcome3\n";

class BuddyEventViewLiveTest : public BuddyEventViewTest {
protected:
    void SetUp() override
    {
        BuddyEventViewTest::SetUp();
        server.Start(folder, kAccounts);
        // A fatal failure inside Start only returns from Start, so it is checked here before going
        // on.
        ASSERT_FALSE(HasFatalFailure());
        SubscribeToConnections(&view);
    }
    void TearDown() override
    {
        // Unsubscribed before the server stops and before the base TearDown closes the view.
        UnsubscribeFromConnections(&view);
        server.Stop();
        BuddyEventViewTest::TearDown();
    }

    CLiveServer server;
};

TEST_F(BuddyEventViewLiveTest, ABuddySigningOnAndOffIsListedNewestFirst)
{
    ASSERT_TRUE(server.SignOn(L"Alice Demo", L"welcome1"));
    // Taken after Alice is on line, so both of Carol's lines fall between the two readings.
    const std::wstring earlier = TimeNow();
    ASSERT_TRUE(server->SignOn("Carol Smith"));
    // Messages are pumped until the connection callbacks have given the view the expected number
    // of lines.
    ASSERT_TRUE(PumpUntil([&] { return view.Lines().size() == 1; }));
    ASSERT_TRUE(server->SignOff("Carol Smith"));
    ASSERT_TRUE(PumpUntil([&] { return view.Lines().size() == 2; }));
    const std::wstring later = TimeNow();
    const std::vector<std::wstring> lines = view.Lines();
    ExpectLine(lines[0], earlier, later, L"Carol Smith signed off.");
    ExpectLine(lines[1], earlier, later, L"Carol Smith signed on.");
    EXPECT_FALSE(IsWindowVisible(view.Hwnd())) << "events fill the list without showing it";
}

} // namespace
