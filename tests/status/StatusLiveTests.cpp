// Two accounts on the local OSCAR server through the real acccore.dll,
// driven through the status menu's commands: Alice goes away with a stored
// message and Bob's IM gets it as the automatic reply, "Available" brings
// her back, the global switch moves both accounts, sending while away, and
// the away-message limit as the account reports it.
#include <winsock2.h>

#include "aim/Accounts.h"
#include "aim/AccValues.h"
#include "aim/AIMConnection.h"
#include "aim/ConversationWindows.h"
#include "aim/IdleController.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "status/AwayMessageStore.h"
#include "status/AwaySwitches.h"
#include "status/EditAwayMsgWnd.h"
#include "status/QuickAwayMsgWnd.h"
#include "status/StatusChanges.h"
#include "status/StatusMenu.h"
#include "tests/common/LiveServer.h"
#include "tests/html/FakeBrowser.h"
#include "tests/html/HtmlTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// The script given to server.Start: two accounts, each with a password and the other as a buddy in
// Buddies, so each sees the other's presence.
const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "group Buddies\n"
    "buddy Alice Demo\n";

std::vector<std::wstring> g_boxes;

// Records every box and always answers OK, since none of these tests chooses between buttons.
int RecordBox(HWND, const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

// The conversation windows as the connections reach them: one stand-in
// window per account, and every message that arrived for it.
class ReceivedMessages : public IConversationWindows {
public:
    // One arrived message: the connection whose window it reached, its text converted to plain
    // text, and its flags, which mark automatic replies.
    struct Received {
        CAIMConnection* connection;
        std::wstring text;
        long flags;
    };

    ~ReceivedMessages()
    {
        for (auto& entry : windows_)
            DestroyWindow(entry.second);
    }

    // Creates one window per connection on first demand. When create is false and none exists yet,
    // null comes back.
    HWND WindowFor(CAIMConnection* connection, AIMCC::IAccImSession*, bool create) override
    {
        auto found = windows_.find(connection);
        if (found != windows_.end())
            return found->second;
        if (!create)
            return nullptr;
        // With HWND_MESSAGE as parent the window is message-only: never shown, used only as a key
        // that events are passed with.
        HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        windows_[connection] = window;
        return window;
    }
    HWND WindowWithBuddy(CAIMConnection*, AIMCC::IAccUser*) override { return nullptr; }
    void PassItemEvent(HWND, DISPID, AIMCC::IAccIm*, const std::wstring&, AIMCC::IAccStream*) override {}
    // Only received messages are kept. Asking for text/plain drops the HTML tags, which is why the
    // stored away message comes back as plain words.
    void PassImEvent(HWND window, DISPID event, AIMCC::IAccUser*, AIMCC::IAccIm* message, long, HRESULT) override
    {
        if (event != AIMCC::AccEvent::MessageReceived || !message)
            return;
        ScopedBstr type(L"text/plain");
        ScopedBstr text;
        message->GetConvertedText(type.get(), text.Receive());
        // The window is mapped back to its connection by scanning the map, since only the window
        // comes with the event.
        for (auto& entry : windows_) {
            if (entry.second == window)
                received.push_back({entry.first, text.Text(), LongOr(message, AIMCC::AccImProp::Flags, 0)});
        }
    }
    void PassRequestResult(HWND, DISPID, long, long, HRESULT) override {}
    void PassInviteAnswer(HWND, long, const std::wstring&, HRESULT) override {}
    void PassBuddyChange(HWND, AIMCC::IAccUser*, long) override {}
    void TellAll(long) override {}
    void RefreshActive() override {}
    // Every hide or show request is recorded in order, for the hidden-conversations test.
    void HideAll(bool hide) override { hides.push_back(hide); }
    bool IsInView(HWND) override { return false; }

    std::vector<Received> received;
    std::vector<bool> hides;

private:
    std::map<CAIMConnection*, HWND> windows_;
};

class StatusLiveTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.failNavigations = true; });
        server.Start(folder, kAccounts);
        // An ASSERT inside Start only returns from Start, so its fatal failure is checked here to
        // stop SetUp.
        ASSERT_FALSE(HasFatalFailure());
        media.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetMediaModule(media.get());
        g_boxes.clear();
        SetMessageBoxFunction(&RecordBox);
        // Set before signing on, so messages arriving for either account reach `windows`.
        SetConversationWindows(&windows);
        alice = server.SignOn(L"Alice Demo", L"welcome1");
        ASSERT_TRUE(alice);
        bob = server.SignOn(L"Bob Demo", L"welcome2");
        ASSERT_TRUE(bob);
        // Both are signed on, but Bob only sees Alice available once the server has told him;
        // tests start from there.
        ASSERT_TRUE(PumpUntil([&] { return PresenceOf(bob, L"Alice Demo") == AIMCC::AccPresence::Available; }, 20000));
    }

    void TearDown() override
    {
        // Destroys the status menu first, while the accounts it works on still have a server.
        status.reset();
        server.Stop();
        SetConversationWindows(nullptr);
        SetMessageBoxFunction(nullptr);
        FakeBrowserRegistration::SetConfigure(nullptr);
        SetMediaModule(nullptr);
        HtmlTest::TearDown();
    }

    // How `watcher` sees `name` now.
    static long PresenceOf(CAIMConnection* watcher, const wchar_t* name)
    {
        ComPtr<AIMCC::IAccUser> user;
        ScopedBstr text(name);
        if (FAILED(watcher->Session()->GetUser(text.get(), user.GetAddressOf())) || !user)
            return AIMCC::AccPresence::Unknown;
        return LongOr(user.Get(), AIMCC::AccUserProp::Presence, AIMCC::AccPresence::Unknown);
    }

    static void SendIm(CAIMConnection* from, const wchar_t* to, const wchar_t* text)
    {
        ComPtr<AIMCC::IAccImSession> session;
        ScopedBstr name(to);
        // Each ASSERT returns only from this helper on failure; the caller goes on, and its later
        // waits fail instead.
        ASSERT_HRESULT_SUCCEEDED(from->Session()->CreateImSession(name.get(), AIMCC::AccImMode::Im, &session));
        ComPtr<AIMCC::IAccIm> message;
        ScopedBstr body(text);
        ScopedBstr type(L"text/plain");
        ASSERT_HRESULT_SUCCEEDED(from->Session()->CreateIm(body.get(), type.get(), &message));
        ASSERT_HRESULT_SUCCEEDED(session->SendIm(message.Get()));
    }

    // The first message `connection` received with the automatic-reply
    // flag as asked, once it came.
    const ReceivedMessages::Received* WaitForMessage(CAIMConnection* connection, bool automatic)
    {
        const ReceivedMessages::Received* found = nullptr;
        // Every pass of the pump rescans all messages received so far; the pointer returned stays
        // valid until `received` grows or is cleared, and it is null on timeout.
        PumpUntil([&] {
            for (const auto& message : windows.received) {
                if (message.connection == connection
                    && ((message.flags & AIMCC::AccImFlags::AutoResponse) != 0) == automatic)
                    found = &message;
            }
            return found != nullptr;
        }, 15000);
        return found;
    }

    TempFolder folder;
    CLiveServer server;
    ScopedModule media;
    ReceivedMessages windows;
    std::unique_ptr<CStatusMenu> status = std::make_unique<CStatusMenu>();
    CAIMConnection* alice = nullptr;
    CAIMConnection* bob = nullptr;
};

TEST_F(StatusLiveTest, AwayWithAStoredMessageRepliesAndAvailableComesBack)
{
    const CAwayMessageStore store(Settings(), L"Alice Demo");
    ASSERT_TRUE(store.WriteMessage({L"Everyday", L"Lunch"}, L"<HTML><BODY>Out to <B>lunch</B></BODY></HTML>"));
    // The message as the status menu numbers it: the first category's first.
    ASSERT_TRUE(status->RunStatusCommand(alice, 1001));
    // Only the session of the account the command was run for goes away.
    EXPECT_TRUE(SessionIsAway(alice->Session()));
    EXPECT_FALSE(SessionIsAway(bob->Session())) << "only the account of the menu";
    ASSERT_TRUE(PumpUntil([&] { return PresenceOf(bob, L"Alice Demo") == AIMCC::AccPresence::Away; }));

    SendIm(bob, L"Alice Demo", L"lunch?");
    const ReceivedMessages::Received* reply = WaitForMessage(bob, true);
    ASSERT_TRUE(reply);
    // The reply carries the automatic-reply flag, and the bold tags of the stored HTML are gone in
    // plain text.
    EXPECT_EQ(L"Out to lunch", reply->text);
    EXPECT_TRUE(g_boxes.empty());

    // Sounds and toasts ask whether to keep quiet while the first account
    // is away.
    EXPECT_FALSE(SoundsMutedWhileAway(Settings()));
    // The switches stay on after this. The checks after Available show that only being away makes
    // the queries true.
    ASSERT_TRUE(ToggleAwaySwitch(Settings(), kMuteWhenAway));
    ASSERT_TRUE(ToggleAwaySwitch(Settings(), kNoNotifyWhenAway));
    EXPECT_TRUE(SoundsMutedWhileAway(Settings()));
    EXPECT_TRUE(NotificationsHeldWhileAway(Settings()));

    ASSERT_TRUE(status->RunStatusCommand(alice, kStatusAvailable));
    EXPECT_FALSE(SessionIsAway(alice->Session()));
    EXPECT_FALSE(SoundsMutedWhileAway(Settings()));
    EXPECT_FALSE(NotificationsHeldWhileAway(Settings()));
    EXPECT_TRUE(PumpUntil([&] { return PresenceOf(bob, L"Alice Demo") == AIMCC::AccPresence::Available; }));
}

TEST_F(StatusLiveTest, WithTheGlobalSwitchEveryAccountFollows)
{
    ASSERT_TRUE(status->RunStatusCommand(alice, kStatusGlobal));
    EXPECT_TRUE(GlobalStatusOn(Settings()));
    // No default message: the built-in text, as plain text.
    ASSERT_TRUE(status->RunStatusCommand(alice, kStatusAway));
    for (CAIMConnection* account : {alice, bob}) {
        EXPECT_TRUE(SessionIsAway(account->Session())) << account->Identity().size();
        ComPtr<AIMCC::IAccIm> away = ReadObject<AIMCC::IAccIm>(account->Session(), AIMCC::AccSessionProp::AwayMessage);
        ASSERT_TRUE(away);
        ScopedBstr type(L"text/plain");
        ScopedBstr text;
        ASSERT_HRESULT_SUCCEEDED(away->GetConvertedText(type.get(), text.Receive()));
        EXPECT_EQ(LoadLangString(IDS_DEFAULT_AWAY_MESSAGE), text.Text());
    }
    // The switch works from either account's menu: Invisible from Bob's reaches Alice too.
    ASSERT_TRUE(status->RunStatusCommand(bob, kStatusInvisible));
    EXPECT_TRUE(SessionIsInvisible(alice->Session()));
    EXPECT_TRUE(SessionIsInvisible(bob->Session()));

    ASSERT_TRUE(status->RunStatusCommand(bob, kStatusAvailable));
    for (CAIMConnection* account : {alice, bob}) {
        EXPECT_FALSE(SessionIsAway(account->Session()));
        EXPECT_FALSE(SessionIsInvisible(account->Session()));
    }
    EXPECT_TRUE(PumpUntil([&] { return PresenceOf(bob, L"Alice Demo") == AIMCC::AccPresence::Available; }));
}

TEST_F(StatusLiveTest, IdleNowShowsIdleUntilAvailable)
{
    // Written before the command so the idle state has a time to report.
    Settings().WriteInt(L"Status", L"IdleTime", 10);
    ASSERT_TRUE(status->RunStatusCommand(alice, kStatusIdle));
    EXPECT_TRUE(IdleController().AppearingIdle());
    EXPECT_TRUE(PumpUntil([&] { return PresenceOf(bob, L"Alice Demo") == AIMCC::AccPresence::Idle; }));
    ASSERT_TRUE(status->RunStatusCommand(alice, kStatusAvailable));
    EXPECT_FALSE(IdleController().AppearingIdle());
    EXPECT_TRUE(PumpUntil([&] { return PresenceOf(bob, L"Alice Demo") == AIMCC::AccPresence::Available; }));
}

TEST_F(StatusLiveTest, SendingWhileAwayComesBackUnlessAllowed)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        Settings().WriteBool(L"Status", L"AllowMsgWhenAway", allowed);
        ASSERT_TRUE(status->RunStatusCommand(alice, kStatusAway));
        ASSERT_TRUE(SessionIsAway(alice->Session()));
        // Cleared so this round's wait sees only this round's message, not the previous one.
        windows.received.clear();
        // The IM is delivered either way. Without the setting, sending brings Alice back; with it,
        // she stays away.
        SendIm(alice, L"Bob Demo", allowed ? L"still away" : L"back now");
        ASSERT_TRUE(WaitForMessage(bob, false));
        EXPECT_EQ(allowed, SessionIsAway(alice->Session()));
    }
}

TEST_F(StatusLiveTest, HiddenConversationsFollowTheFirstAccountsAway)
{
    Settings().WriteBool(L"Status", L"HideIMsWhenAway", true);
    // The layer reports each change as an event through the message loop.
    auto changesTo = [&](std::vector<bool> expected) {
        return PumpUntil([&] { return windows.hides == expected; });
    };
    ASSERT_TRUE(status->RunStatusCommand(alice, kStatusAway));
    // The layer reports each change as an event, so the recorded hides only grow while messages
    // are pumped.
    EXPECT_TRUE(changesTo({true}));
    ASSERT_TRUE(status->RunStatusCommand(alice, kStatusAvailable));
    EXPECT_TRUE(changesTo({true, false}));
    // Bob's status is not the first account's.
    ASSERT_TRUE(status->RunStatusCommand(bob, kStatusAway));
    // Going off line while away shows them too: no status menu is left to
    // come back by.
    ASSERT_TRUE(status->RunStatusCommand(alice, kStatusAway));
    EXPECT_TRUE(changesTo({true, false, true}));
    alice->SignOffAccount();
    // Signing off while away appends a show request.
    EXPECT_TRUE(changesTo({true, false, true, false})) << windows.hides.size();
}

TEST_F(StatusLiveTest, TheAwayWindowsKeepToTheAccountsLimit)
{
    const long limit = LongOr(alice->Session(), AIMCC::AccSessionProp::AwayMessageLimit, 0);
    ASSERT_GT(limit, 20);
    // If the limit were 100, fits would be 50: fifty 'a's are taken, fifty-one are refused, and
    // forty-nine '<'s are refused because each becomes four characters of HTML.
    const size_t fits = static_cast<size_t>(limit / 2);
    struct Case {
        std::wstring text;
        bool taken;
    } cases[] = {
        {std::wstring(fits, L'a'), true},
        {std::wstring(fits + 1, L'a'), false},
        // Short as text, but each "<" is four characters of HTML: the
        // layer would refuse it, so the windows do.
        {std::wstring(fits - 1, L'<'), false},
    };

    status->OpenQuickAway(alice);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        CQuickAwayMsgWnd* quick = status->QuickAway();
        ASSERT_TRUE(quick);
        // The text is typed into the plain box, as the test fixture makes browser navigation fail.
        ASSERT_TRUE(quick->Editor()->PlainText());
        g_boxes.clear();
        quick->Editor()->SetMessageText(c.text);
        EXPECT_EQ(c.taken, quick->Submit());
        EXPECT_EQ(c.taken, SessionIsAway(alice->Session()));
        EXPECT_EQ(c.taken ? std::vector<std::wstring>{} : std::vector<std::wstring>{LoadLangString(181)}, g_boxes);
        // Taken, the window closed: back, and open it for the next.
        EXPECT_EQ(c.taken, status->QuickAway() == nullptr);
        if (c.taken) {
            ASSERT_TRUE(status->RunStatusCommand(alice, kStatusAvailable));
            status->OpenQuickAway(alice);
        }
    }

    status->OpenAwayMessageEditor(alice);
    CEditAwayMsgWnd* editor = status->Editor();
    ASSERT_TRUE(editor);
    const CAwayMessageStore store(Settings(), L"Alice Demo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        g_boxes.clear();
        editor->SetFields(L"", L"m");
        editor->Editor()->SetMessageText(c.text);
        // A refusal shows exactly one box and stores nothing. DeleteMessage then clears "m"
        // whatever happened, so each case starts without it.
        EXPECT_EQ(c.taken, editor->Save());
        EXPECT_EQ(c.taken ? std::vector<std::wstring>{} : std::vector<std::wstring>{LoadLangString(120)}, g_boxes);
        EXPECT_EQ(c.taken, store.HasMessage({L"", L"m"}));
        store.DeleteMessage({L"", L"m"});
    }
}

} // namespace
