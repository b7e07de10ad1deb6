// The toast manager: the settings and masks it reads, what a toast says,
// and the toasts themselves on their threads: stacking, closing after
// "Duration", closing all at once, and an exit that a hung toast cannot
// hold up.
#include "base/AppState.h"
#include "base/Ini.h"
#include "base/LangStrings.h"
#include "base/LockState.h"
#include "base/ScopedHandle.h"
#include "notify/NotificationsManager.h"
#include "notify/NotifySettings.h"
#include "tests/common/TestSupport.h"
#include "ui/SubclsWnd.h"
#include "ui/WindowKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

// The general section. An account's own section appends its name without spaces, so "Alice Demo"
// reads "Settings.NOTIFY.AliceDemo".
constexpr wchar_t kNotify[] = L"Settings.NOTIFY";

class NotifySettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings go to a file in a temporary folder; TearDown clears the path again.
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        // Toast texts such as string 558 come from this language module.
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang);
        SetLangModule(lang.get());
    }
    void TearDown() override
    {
        SetLangModule(nullptr);
        Settings().SetPath(nullptr);
    }

    TempFolder folder;
    ScopedModule lang;
};

// Duration is accepted from 1 to 600000 ms. Zero, 600001, -5, "soon" and the empty value all give
// 10000. For Position, 0, 1 and 2 map as shown; 4, -1 and the empty value give BottomRight, while
// "left" gives TopLeft, the same as "0".
TEST_F(NotifySettingsTest, DurationAndPositionOutsideTheirRangesAreTheDefaults)
{
    const struct {
        const wchar_t* duration;
        UINT ms;
        const wchar_t* position;
        ToastCorner corner;
    } cases[] = {
        {L"0", 10000, L"0", ToastCorner::TopLeft},
        {L"1", 1, L"1", ToastCorner::TopRight},
        {L"600000", 600000, L"2", ToastCorner::BottomLeft},
        {L"600001", 10000, L"4", ToastCorner::BottomRight},
        {L"-5", 10000, L"-1", ToastCorner::BottomRight},
        {L"soon", 10000, L"left", ToastCorner::TopLeft},
        {L"", 10000, L"", ToastCorner::BottomRight},
    };
    for (const auto& c : cases) {
        Settings().WriteString(kNotify, L"Duration", c.duration);
        Settings().WriteString(kNotify, L"Position", c.position);
        const NotifySettings s = ReadNotifySettings(Settings(), L"Alice Demo");
        EXPECT_EQ(c.ms, s.durationMs) << c.duration;
        EXPECT_EQ(int(c.corner), int(s.corner)) << c.position;
    }
    // An account's own section comes first.
    Settings().WriteString(L"Settings.NOTIFY.AliceDemo", L"Duration", L"2500");
    // The account section's 2500 wins over the general section, which the last row left empty. Bob
    // has no section of his own and gets the default 10000.
    EXPECT_EQ(2500u, ReadNotifySettings(Settings(), L"Alice Demo").durationMs);
    EXPECT_EQ(10000u, ReadNotifySettings(Settings(), L"Bob").durationMs);
}

TEST_F(NotifySettingsTest, EachBuddyMayNarrowOrWidenTheMasks)
{
    Settings().WriteString(kNotify, L"Buddies", L"2"); // sign-offs
    Settings().WriteString(kNotify, L"Misc", L"2");    // new IMs
    // Carol's per-account entries replace the general masks for her alone: the "PB" section holds
    // 1 for buddy events and the "PM" section holds 0 for messages.
    Settings().WriteString(L"Settings.NOTIFY.PB.AliceDemo", L"CarolSmith", L"1");
    Settings().WriteString(L"Settings.NOTIFY.PM.AliceDemo", L"CarolSmith", L"0");
    const struct {
        int event;
        const wchar_t* buddy;
        bool enabled;
    } events[] = {
        {2, L"Echo Bot", true},   {1, L"Echo Bot", false},  {1, L"Carol Smith", true},
        {2, L"Carol Smith", false}, {2, L"", false},        {11, L"Echo Bot", false},
    };
    // Echo Bot follows the general mask of 2: event 2 is on and event 1 is off. Carol's own 1
    // flips both. An empty buddy name and event 11 come out disabled.
    for (const auto& c : events)
        EXPECT_EQ(c.enabled, IsToastEventEnabled(Settings(), c.event, L"Alice Demo", c.buddy))
            << c.event << " " << std::string(c.buddy, c.buddy + wcslen(c.buddy));
    // Kind 1 follows the general Misc of 2, except for Carol, whose own 0 turns it off. An empty
    // buddy is off too.
    EXPECT_TRUE(IsMessageToastEnabledFor(Settings(), L"Alice Demo", L"Echo Bot", 1));
    EXPECT_FALSE(IsMessageToastEnabledFor(Settings(), L"Alice Demo", L"Carol Smith", 1));
    EXPECT_FALSE(IsMessageToastEnabledFor(Settings(), L"Alice Demo", L"", 1));
    // Chats follow "Misc" bit 4 alone.
    EXPECT_FALSE(IsMessageToastEnabledFor(Settings(), L"Alice Demo", L"Echo Bot", 2));
    Settings().WriteString(kNotify, L"Misc", L"4");
    // With Misc set to 4, kind 2 is on even for Carol despite her 0 in the "PM" section.
    EXPECT_TRUE(IsMessageToastEnabledFor(Settings(), L"Alice Demo", L"Carol Smith", 2));
}

// A change for Echo Bot under Alice Demo, carrying one account listing built as {true, true}.
// Before and after hold only presence, and flags are set only on the after side.
BuddyChange Change(long property, long beforePresence, long afterPresence, long afterFlags = 0)
{
    BuddyChange c;
    c.account = L"Alice Demo";
    c.buddy = L"Echo Bot";
    c.property = property;
    c.before.presence = beforePresence;
    c.after.presence = afterPresence;
    c.after.flags = afterFlags;
    c.accounts = {AccountListing{true, true}};
    return c;
}

TEST(BuddyToastDecision, TheSharedClassificationThenMobileAndMask)
{
    constexpr long kOnline = 1, kOffline = 0;
    const UINT onOff = BuddyEventBit(BuddyEvent::SignOn) | BuddyEventBit(BuddyEvent::SignOff);
    // The same sign-off as the first row, but about the account itself; it must raise nothing.
    BuddyChange self = Change(BuddyProperty::Presence, kOnline, kOffline);
    self.isSelf = true;
    const struct {
        BuddyChange change;
        bool showMobile;
        UINT mask;
        BuddyEvent event;
    } cases[] = {
        {Change(BuddyProperty::Presence, kOnline, kOffline), false, onOff, BuddyEvent::SignOff},
        {Change(BuddyProperty::Presence, kOffline, kOnline), false, onOff, BuddyEvent::SignOn},
        {Change(BuddyProperty::Presence, kOnline, kOffline), false, BuddyEventBit(BuddyEvent::SignOn),
         BuddyEvent::None},
        // Buddies found on line at sign-on were never reported before.
        {Change(BuddyProperty::Presence, -1, kOnline), false, onOff, BuddyEvent::None},
        {self, false, onOff, BuddyEvent::None},
        // A buddy on a mobile device, while mobile buddies are hidden.
        {Change(BuddyProperty::Presence, kOffline, kOnline, 0x80), false, onOff, BuddyEvent::None},
        {Change(BuddyProperty::Presence, kOffline, kOnline, 0x80), true, onOff, BuddyEvent::SignOn},
    };
    // Rows are identified by index, since a BuddyChange has no label.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(int(cases[i].event), int(DecideBuddyToast(cases[i].change, cases[i].showMobile, cases[i].mask)))
            << "case " << i;
}

TEST_F(NotifySettingsTest, ToastsSayWhatHappenedInPlainText)
{
    // The links join the account and buddy into the path, spaces kept.
    const ToastRequest off = BuddyToastRequest(BuddyEvent::SignOff, L"Alice Demo", L"Echo Bot", L"");
    EXPECT_EQ(L"Echo Bot", off.title);
    EXPECT_EQ(L"Echo Bot signed off.", off.text);
    EXPECT_EQ(L"vlm://IM/Alice Demo/Echo Bot", off.infoLink);
    EXPECT_EQ(L"vlm://BI/Alice Demo/Echo Bot", off.iconLink);

    // A friendly name is the buddy's own text: shown as typed, inserts and
    // markup included, and never read as markup.
    const std::wstring odd = L"<b>Tom</b> & %1 %2";
    const ToastRequest named = BuddyToastRequest(BuddyEvent::Away, L"Alice Demo", L"tomjerry", odd);
    EXPECT_EQ(odd, named.title);
    // "%1 %2" in the name stays as typed, so the name is never used as a format string.
    EXPECT_EQ(odd + L" is away.", named.text);

    const ToastRequest im =
        MessageToastRequest(L"Alice Demo", L"Echo Bot", L"Echo", L"<b>hi</b> &amp; <i>bye</i><script>x()</script>", 0);
    EXPECT_EQ(kToastNewIm, im.kind);
    EXPECT_EQ(L"Echo says:\nhi & bye", im.text);
    EXPECT_TRUE(im.iconLink.empty());
    // With an empty friendly name the screen name is used. A body that is only an image, with 2 as
    // the last argument, gives the language string 558 as its text.
    const ToastRequest picture = MessageToastRequest(L"Alice Demo", L"Echo Bot", L"", L"<img src=x>", 2);
    EXPECT_EQ(L"Echo Bot says:\n" + LoadLangString(558), picture.text);
}

// --- The toasts on their threads ---------------------------------------------------------------

class Locked : public ILockState {
public:
    // Read by the manager through SetLock, so a test refuses toasts just by setting `locked`.
    bool IsLocked() const override { return locked; }
    bool locked = false;
};

class NotificationsManagerTest : public NotifySettingsTest {
protected:
    void SetUp() override
    {
        NotifySettingsTest::SetUp();
        // Position 3 for every manager test. The stacking test expects toasts to rise in one
        // column from the bottom right.
        Settings().WriteString(kNotify, L"Position", L"3");
        manager.SetLock(&lock);
        // The toasts live on threads of their own and send this thread
        // nothing: a timer wakes the waits to look again.
        poll = SetTimer(nullptr, 0, 25, nullptr);
    }
    void TearDown() override
    {
        KillTimer(nullptr, poll);
        // The manager is shut down while the settings path and language module are still set,
        // since the base TearDown clears both.
        manager.Shutdown();
        NotifySettingsTest::TearDown();
    }

    // The toasts' windows, waited for until `count` are on screen.
    std::vector<HWND> WaitForToasts(size_t count)
    {
        // Invisible windows are dropped, since a toast's window can exist before it is shown. Both
        // the visible windows and the manager's list must reach `count`, and the failure message
        // gives all three numbers.
        std::vector<HWND> shown;
        EXPECT_TRUE(PumpUntil([&] {
            shown = CSubclsWnd::WindowsOfKinds({kKindToast});
            shown.erase(std::remove_if(shown.begin(), shown.end(), [](HWND h) { return !IsWindowVisible(h); }),
                        shown.end());
            return shown.size() == count && manager.OpenToasts() == static_cast<int>(count);
        })) << "waiting for " << count << " toasts; listed " << manager.OpenToasts() << ", windows "
             << CSubclsWnd::WindowsOfKinds({kKindToast}).size() << ", shown " << shown.size();
        return shown;
    }
    static RECT RectOf(HWND hwnd)
    {
        // Screen coordinates, so rects from different toasts can be compared directly.
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
    ToastRequest Request(const wchar_t* buddy)
    {
        return BuddyToastRequest(BuddyEvent::SignOn, L"Alice Demo", buddy, L"");
    }

    Locked lock;
    UINT_PTR poll = 0;
    CNotificationsManager manager{Settings()};
};

TEST_F(NotificationsManagerTest, ToastsStackAndANewOneSkipsTheSlotsStillHeld)
{
    ASSERT_TRUE(manager.LoadSettings());
    std::vector<RECT> rects;
    for (const wchar_t* buddy : {L"One", L"Two", L"Three"}) {
        // After each toast, every rect not seen before is recorded, so `rects` ends up in the
        // order the toasts were shown.
        ASSERT_TRUE(manager.ShowToast(Request(buddy)));
        // One at a time, so the stack's order is known.
        const std::vector<HWND> now = WaitForToasts(rects.size() + 1);
        for (HWND h : now) {
            const RECT r = RectOf(h);
            if (std::none_of(rects.begin(), rects.end(), [&](const RECT& o) { return EqualRect(&o, &r); }))
                rects.push_back(r);
        }
    }
    ASSERT_EQ(3u, rects.size());
    // All three toasts share one height, taken from the first.
    const int height = rects[0].bottom - rects[0].top;
    // Bottom right: each further toast a toast higher, in one column.
    EXPECT_EQ(rects[0].top - height, rects[1].top);
    EXPECT_EQ(rects[1].top - height, rects[2].top);
    EXPECT_EQ(rects[0].left, rects[2].left);

    // The middle one closes; the next toast starts at slot 3, finds it held
    // and takes slot 4, leaving the gap.
    HWND middle = nullptr;
    for (HWND h : WaitForToasts(3)) {
        const RECT r = RectOf(h);
        if (EqualRect(&r, &rects[1]))
            middle = h;
    }
    ASSERT_TRUE(middle);
    // Posted rather than sent, since the window belongs to a toast thread and only its own loop
    // handles the close.
    PostMessageW(middle, WM_CLOSE, 0, 0);
    WaitForToasts(2);
    ASSERT_TRUE(manager.ShowToast(Request(L"Four")));
    const std::vector<HWND> four = WaitForToasts(3);
    std::vector<RECT> now;
    for (HWND h : four)
        now.push_back(RectOf(h));
    // Slot 4 sits one height above the third toast, at the same left and right.
    const RECT slot4{rects[2].left, rects[2].top - height, rects[2].right, rects[2].top};
    EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const RECT& r) { return EqualRect(&r, &slot4); }));
    // The freed second slot stays empty.
    EXPECT_TRUE(std::none_of(now.begin(), now.end(), [&](const RECT& r) { return EqualRect(&r, &rects[1]); }));

    // Close-all takes every toast off the list at once and asks each window
    // to close, waiting a second at most for the lot; on a busy machine a
    // window may go just after.
    manager.CloseAll();
    // The count is zero as soon as CloseAll returns, while the windows themselves are only awaited
    // afterwards.
    EXPECT_EQ(0, manager.OpenToasts());
    EXPECT_TRUE(PumpUntil([&] { return std::none_of(four.begin(), four.end(), [](HWND h) { return IsWindow(h); }); }));
}

TEST_F(NotificationsManagerTest, AToastClosesItselfAfterItsDuration)
{
    // 1500 ms, which the ten-second wait leaves ample room for.
    Settings().WriteString(kNotify, L"Duration", L"1500");
    ASSERT_TRUE(manager.LoadSettings());
    ASSERT_TRUE(manager.ShowToast(Request(L"Echo Bot")));
    const std::vector<HWND> shown = WaitForToasts(1);
    ASSERT_EQ(1u, shown.size());
    EXPECT_TRUE(PumpUntil([&] { return manager.OpenToasts() == 0 && !IsWindow(shown[0]); }, 10000));
}

TEST_F(NotificationsManagerTest, GoingAwayClosesTheToastsOnlyWithNoNotifyWhenAway)
{
    ASSERT_TRUE(manager.LoadSettings());
    ASSERT_TRUE(manager.ShowToast(Request(L"Echo Bot")));
    WaitForToasts(1);
    // The switch is written only after LoadSettings and is still obeyed below, so it is read from
    // settings at each presence change.
    manager.OnOwnPresenceChanged(nullptr, true);
    EXPECT_EQ(1, manager.OpenToasts()) << "the switch is off";
    Settings().WriteString(L"Status", L"NoNotifyWhenAway", L"1");
    manager.OnOwnPresenceChanged(nullptr, false);
    EXPECT_EQ(1, manager.OpenToasts()) << "coming back closes nothing";
    manager.OnOwnPresenceChanged(nullptr, true);
    EXPECT_EQ(0, manager.OpenToasts());
}

TEST_F(NotificationsManagerTest, NothingShowsWhileHeldBack)
{
    // "DisableAll": no manager window, no toasts.
    Settings().WriteString(kNotify, L"DisableAll", L"1");
    ASSERT_TRUE(manager.LoadSettings());
    // Not active, and ShowToast refuses outright.
    EXPECT_FALSE(manager.Active());
    EXPECT_FALSE(manager.ShowToast(Request(L"Echo Bot")));
    Settings().WriteString(kNotify, L"DisableAll", L"0");
    ASSERT_TRUE(manager.LoadSettings());
    EXPECT_TRUE(manager.Active());

    lock.locked = true;
    // While locked, ShowToast refuses as well.
    EXPECT_FALSE(manager.ShowToast(Request(L"Echo Bot")));
    lock.locked = false;

    // Away with "NoNotifyWhenAway" is checked by the shared rules; the
    // conversation being read is the manager's own check.
    Settings().WriteString(kNotify, L"Misc", L"2");
    ReceivedMessageNotice notice;
    notice.account = L"Alice Demo";
    notice.buddy = L"Echo Bot";
    notice.html = L"hello";
    // A message in a conversation being read raises no toast, even with Misc set to 2 for new IMs.
    notice.inView = true;
    manager.OnMessageReceived(notice);
    EXPECT_EQ(0, manager.OpenToasts());
    notice.inView = false;
    manager.OnMessageReceived(notice);
    // The same message, no longer in view, raises one.
    WaitForToasts(1);

    // Turning everything off closes what is open and the window goes.
    Settings().WriteString(kNotify, L"DisableAll", L"1");
    ASSERT_TRUE(manager.LoadSettings());
    EXPECT_EQ(0, manager.OpenToasts());
    // Reloading with "DisableAll" closes the open toast and deactivates the manager.
    EXPECT_FALSE(manager.Active());
}

TEST_F(NotificationsManagerTest, AHungToastDoesNotHoldUpExit)
{
    ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> ended{false};
    // The runner is replaced: it reserves a place on the list, attaches its own window, signals
    // `ready`, then blocks until `release` without ever handling the window's messages.
    manager.SetToastRunner([&](const ToastJob&, CToastList& toasts) {
        HWND hwnd = CreateWindowExW(0, L"STATIC", L"hung", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // The placement function ignores its arguments and returns a fixed rect. The key it yields
        // is passed to Attach for the window.
        const UINT_PTR key = toasts.Reserve([](int, const std::vector<RECT>&) { return RECT{0, 0, 10, 10}; }, nullptr);
        toasts.Attach(key, hwnd);
        SetEvent(ready.get());
        // Hung: the window's messages are never handled.
        WaitForSingleObject(release.get(), INFINITE);
        // Only after the release does the runner take its window off the list and destroy it.
        toasts.Remove(hwnd);
        DestroyWindow(hwnd);
        ended = true;
    });
    ASSERT_TRUE(manager.LoadSettings());
    ASSERT_TRUE(manager.ShowToast(Request(L"Echo Bot")));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.get(), 10000));
    EXPECT_EQ(1, manager.OpenToasts());

    const ULONGLONG start = GetTickCount64();
    manager.Shutdown();
    const ULONGLONG took = GetTickCount64() - start;
    // Shutdown came back while the toast was still hung.
    EXPECT_FALSE(ended);
    EXPECT_FALSE(manager.Active());
    EXPECT_LT(took, 5000u) << "bounded by the one-second wait, with room for a slow machine";
    SetEvent(release.get());
    // The runner is freed and awaited before the test ends, since it refers to `release` and
    // `ended` by reference.
    EXPECT_TRUE(PumpUntil([&] { return ended.load(); }));
}

} // namespace
