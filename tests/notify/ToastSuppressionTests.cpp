// Whether a due toast may show: each rule alone, the full-screen test on
// rectangles and on a real window in front, the conversation the user is
// reading, and the facts as they are read from a settings file and the lock.
#include "base/Foreground.h"
#include "base/Ini.h"
#include "base/LockState.h"
#include "notify/ToastScreenQuery.h"
#include "notify/ToastSuppression.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Each case sets one fact or a pair. The brace lists fill the conditions in order, read here as
// locked, DisableAll, DisableOnFSWnd, a full-screen window in front, and held while away. A
// full-screen window keeps the toast back only together with DisableOnFSWnd; neither does it
// alone.
TEST(ToastSuppression, AnyOneConditionKeepsTheToastBack)
{
    struct Case {
        const char* what;
        ToastConditions conditions;
        bool suppressed;
    };
    const Case cases[] = {
        {"nothing against it", {}, false},
        {"locked", {true, false, false, false, false}, true},
        {"DisableAll", {false, true, false, false, false}, true},
        {"full screen with DisableOnFSWnd", {false, false, true, true, false}, true},
        {"DisableOnFSWnd, no full screen", {false, false, true, false, false}, false},
        {"full screen, DisableOnFSWnd off", {false, false, false, true, false}, false},
        {"away with NoNotifyWhenAway", {false, false, false, false, true}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.suppressed, ToastSuppressed(c.conditions)) << c.what;
}

// A window counts only when it reaches or passes all four edges of the monitor. One pixel short on
// any side leaves an edge showing, and a window wholly on the neighbouring monitor shares none of
// this one.
TEST(ToastSuppression, AWindowIsFullScreenOnlyWhenNoEdgeOfTheMonitorShows)
{
    const RECT monitor{0, 0, 1024, 768};
    const struct {
        RECT window;
        bool covers;
    } cases[] = {
        {{0, 0, 1024, 768}, true},
        {{-8, -8, 1032, 776}, true}, // a maximised window's frame hangs over the edges
        {{1, 0, 1024, 768}, false},
        {{0, 1, 1024, 768}, false},
        {{0, 0, 1023, 768}, false},
        {{0, 0, 1024, 767}, false},
        {{1024, 0, 2048, 768}, false}, // full screen on the other monitor
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.covers, WindowCoversMonitor(c.window, monitor)) << c.window.left << "," << c.window.top << ","
                                                                    << c.window.right << "," << c.window.bottom;
    // An empty monitor rectangle is not covered, even by a window at its origin.
    EXPECT_FALSE(WindowCoversMonitor({0, 0, 1024, 768}, {0, 0, 0, 0}));
}

// An ILockState that answers with the value it was built with, so the lock fact can be set either
// way without locking the session.
class FixedLock : public ILockState {
public:
    explicit FixedLock(bool locked) : locked_(locked) {}
    bool IsLocked() const override { return locked_; }

private:
    bool locked_;
};

TEST(ToastSuppression, TheConditionsAreReadFromTheSettingsAndTheLock)
{
    TempFolder folder;
    const std::wstring path = folder.File(L"settings.ini");
    // DisableOnFSWnd is left out of the file, so it reads as off.
    ASSERT_TRUE(WriteFileBytes(path, "[Settings.NOTIFY]\r\nDisableAll=1\r\n[Status]\r\nNoNotifyWhenAway=1\r\n"));
    const CIni ini(path.c_str());
    const FixedLock locked(true);
    const FixedLock open(false);

    ToastConditions c = CurrentToastConditions(ini, &locked);
    EXPECT_TRUE(c.locked);
    EXPECT_TRUE(c.disableAll);
    EXPECT_FALSE(c.disableOnFullScreen);
    // The switch is on, but no account is signed on, so none is away.
    EXPECT_FALSE(c.heldWhileAway);

    EXPECT_FALSE(CurrentToastConditions(ini, &open).locked);
    // Without a lock object the session counts as unlocked.
    EXPECT_FALSE(CurrentToastConditions(ini, nullptr).locked);

    // The same CIni is asked again after the file is rewritten without the Status section, so this
    // expectation rests on it reading the file as it is now.
    ASSERT_TRUE(WriteFileBytes(path, "[Settings.NOTIFY]\r\nDisableAll=0\r\n"));
    EXPECT_FALSE(ToastSuppressed(CurrentToastConditions(ini, &open)));
}

// Creates a topmost popup window over the rectangle and brings it to the front. It returns null if
// creation fails, and the caller owns the window and must destroy it.
HWND FrontWindow(const RECT& r)
{
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"front", WS_POPUP, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd)
        BringToForeground(hwnd);
    return hwnd;
}

TEST(ToastSuppression, AWindowFillingTheScreenInFrontCountsAsFullScreen)
{
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND full = FrontWindow(screen);
    ASSERT_TRUE(full);
    // The test stops here if the window did not get the foreground, since the check below looks
    // only at the window in front.
    ASSERT_EQ(full, GetForegroundWindow());
    EXPECT_TRUE(FullScreenWindowInFront());
    // The full window is gone before the small one is made, so it cannot be the one in front in
    // the second half.
    DestroyWindow(full);

    HWND small = FrontWindow({10, 10, 310, 210});
    ASSERT_TRUE(small);
    ASSERT_EQ(small, GetForegroundWindow());
    EXPECT_FALSE(FullScreenWindowInFront());
    DestroyWindow(small);
}

} // namespace
