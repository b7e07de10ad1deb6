/*
 * Tests for CSubclsWnd, which binds an object to an existing window by swapping in its own window
 * procedure, and for CPaneWnd, which keeps one pane of a parent current and visible. Each test
 * makes plain STATIC popups, attaches counting objects, sends the private message WM_USER + 7 and
 * checks which procedures in the chain saw it. Handle lookups through FromHandle are checked after
 * Attach, Detach and DestroyWindow, on this thread and on a second long-lived thread. The kinds
 * given to Attach drive the helpers that list and close windows by kind.
 */
#include "ui/PaneWnd.h"
#include "ui/SubclsWnd.h"
#include "ui/WindowKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Counts the messages that reach it, so a test sees whether it is in the chain.
class CountingWnd : public CSubclsWnd {
public:
    // Only WM_USER + 7 is counted, so the messages Windows sends during creation and destruction
    // leave the count alone.
    int seen = 0;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 7)
            ++seen;
        // Forwarding to the base keeps the chain running; without it the STATIC procedure and any
        // procedure installed later would never see a message.
        return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
    }
};

HWND MakeWindow()
{
    // A 10x10 hidden popup of the system STATIC class needs no class registration and no parent.
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

// A procedure that subclasses a window on top of ours, as comctl32 does.
WNDPROC g_beforeOutsider = nullptr;
int g_outsiderSeen = 0;
// Installed with SetWindowLongPtrW after our Attach, so it sits on top; g_beforeOutsider holds the
// procedure it replaced, so a message runs outsider, then object, then the STATIC procedure.
LRESULT CALLBACK OutsiderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 7)
        ++g_outsiderSeen;
    return CallWindowProcW(g_beforeOutsider, hwnd, message, wParam, lParam);
}

TEST(SubclsWndTest, AttachFindsTheObjectAndKeepsTheFirst)
{
    HWND hwnd = MakeWindow();
    CountingWnd first;
    CountingWnd second;
    EXPECT_FALSE(first.Attach(nullptr, kKindChat));
    ASSERT_TRUE(first.Attach(hwnd, kKindChat));
    EXPECT_EQ(&first, CSubclsWnd::FromHandle(hwnd));
    // A second Attach on a bound window still returns true, yet FromHandle and Kind show the first
    // object stays bound.
    EXPECT_TRUE(second.Attach(hwnd, kKindAboutBox));
    EXPECT_EQ(&first, CSubclsWnd::FromHandle(hwnd));
    EXPECT_EQ(kKindChat, first.Kind());

    SendMessageW(hwnd, WM_USER + 7, 0, 0);
    // One send counted exactly once shows the first object is in the chain once.
    EXPECT_EQ(1, first.seen);
    DestroyWindow(hwnd);
    // DestroyWindow alone clears the handle and resets the kind to 0; no Detach call is needed.
    EXPECT_EQ(nullptr, first.Hwnd());
    EXPECT_EQ(0, first.Kind());
}

TEST(SubclsWndTest, DetachLeavesALaterSubclassWorking)
{
    HWND hwnd = MakeWindow();
    const WNDPROC original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    {
        CountingWnd object;
        ASSERT_TRUE(object.Attach(hwnd, kKindChat));
        g_beforeOutsider = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OutsiderProc)));
        // The object's procedure is now under the outsider, so Detach can only clear the lookup;
        // GWLP_WNDPROC must stay OutsiderProc or the outsider would be unhooked.
        object.Detach();
        EXPECT_EQ(nullptr, CSubclsWnd::FromHandle(hwnd));
        EXPECT_EQ(reinterpret_cast<LONG_PTR>(&OutsiderProc), GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    }
    // The object is gone; its place in the chain passes messages on.
    g_outsiderSeen = 0;
    // The object is destroyed, yet its slot still forwards to the STATIC procedure, so the
    // outsider counts 1.
    SendMessageW(hwnd, WM_USER + 7, 0, 0);
    EXPECT_EQ(1, g_outsiderSeen);

    // A new object takes over that place instead of hooking in twice.
    CountingWnd again;
    EXPECT_TRUE(again.Attach(hwnd, kKindChat));
    SendMessageW(hwnd, WM_USER + 7, 0, 0);
    // One send reaches the outsider (total 2) and the new object once, so Attach reused the old
    // slot instead of adding a layer.
    EXPECT_EQ(2, g_outsiderSeen);
    EXPECT_EQ(1, again.seen);
    DestroyWindow(hwnd);
    EXPECT_NE(nullptr, original);
}

// One thread that stays for the whole test and runs what it is given, so
// what it remembers between calls stays remembered.
class OtherThread {
public:
    // thread_ is declared last, so the mutex, condition variable and flags are built before Loop
    // starts using them.
    OtherThread() : thread_([this] { Loop(); }) {}
    ~OtherThread()
    {
        // An empty function tells Loop to stop; Run waits for its acknowledgement, so join does
        // not block forever.
        Run(nullptr);
        thread_.join();
    }

    // Runs `work` there and waits for it; null ends the thread.
    void Run(std::function<void()> work)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        work_ = std::move(work);
        pending_ = true;
        changed_.notify_all();
        // The wait releases the lock so Loop can take it; Run returns only after Loop clears
        // pending_, one call at a time.
        changed_.wait(lock, [this] { return !pending_; });
    }

private:
    void Loop()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            // stop is read before running so the empty case still acknowledges. work runs with the
            // lock held, so it must not call Run.
            const bool stop = !work_;
            if (work_)
                work_();
            pending_ = false;
            changed_.notify_all();
            if (stop)
                return;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> work_;
    bool pending_ = false;
    std::thread thread_;
};

TEST(SubclsWndTest, LookupsFollowEveryChangeOnEveryThread)
{
    // Lookups are remembered per thread; a change on one thread must not
    // leave another thread with a stale answer.
    OtherThread other;
    auto lookUpElsewhere = [&](HWND hwnd) {
        CSubclsWnd* found = nullptr;
        // Run blocks until the lambda has run, so the reference to found is still alive when it is
        // written.
        other.Run([&] { found = CSubclsWnd::FromHandle(hwnd); });
        return found;
    };
    HWND hwnd = MakeWindow();
    CountingWnd first;
    ASSERT_TRUE(first.Attach(hwnd, kKindChat));
    EXPECT_EQ(&first, CSubclsWnd::FromHandle(hwnd));
    // This lookup leaves an answer remembered on the other thread; the later checks require it to
    // change after Detach, a new Attach and DestroyWindow.
    EXPECT_EQ(&first, lookUpElsewhere(hwnd));
    first.Detach();
    EXPECT_EQ(nullptr, CSubclsWnd::FromHandle(hwnd));
    EXPECT_EQ(nullptr, lookUpElsewhere(hwnd));
    CountingWnd second;
    ASSERT_TRUE(second.Attach(hwnd, kKindChat));
    EXPECT_EQ(&second, CSubclsWnd::FromHandle(hwnd));
    EXPECT_EQ(&second, lookUpElsewhere(hwnd));
    DestroyWindow(hwnd);
    EXPECT_EQ(nullptr, CSubclsWnd::FromHandle(hwnd));
    EXPECT_EQ(nullptr, lookUpElsewhere(hwnd));
}

TEST(SubclsWndTest, WindowsAreFoundAndClosedByKind)
{
    CountingWnd chat;
    CountingWnd main;
    CountingWnd about;
    chat.Attach(MakeWindow(), kKindChat);
    main.Attach(MakeWindow(), kKindMain);
    about.Attach(MakeWindow(), kKindAboutBox);

    // kKindFileTransfer matches no window here, so only the chat window comes back.
    const std::vector<HWND> chats = CSubclsWnd::WindowsOfKinds({kKindChat, kKindFileTransfer});
    EXPECT_EQ(std::vector<HWND>{chat.Hwnd()}, chats);
    const std::vector<HWND> others = CSubclsWnd::WindowsExceptKinds({kKindMain, kKindAboutBox});
    // Only membership is checked: the list must hold chat and not main.
    EXPECT_NE(others.end(), std::find(others.begin(), others.end(), chat.Hwnd()));
    EXPECT_EQ(others.end(), std::find(others.begin(), others.end(), main.Hwnd()));

    // STATIC windows destroy themselves on WM_CLOSE through DefWindowProc.
    EXPECT_EQ(1, CSubclsWnd::CloseWindowsExceptKinds({kKindMain, kKindAboutBox}, 0x10000));
    EXPECT_EQ(nullptr, chat.Hwnd());
    EXPECT_NE(nullptr, main.Hwnd());
    DestroyWindow(main.Hwnd());
    DestroyWindow(about.Hwnd());
}

class IdPane : public CPaneWnd {
public:
    explicit IdPane(int id) : id_(id) {}
    int PaneId() const override { return id_; }

private:
    int id_;
};

TEST(PaneWndTest, OnePaneIsCurrentAndVisible)
{
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 400, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    IdPane signOn(0x534B0008);
    IdPane list(0);
    ASSERT_TRUE(signOn.Create(parent, kKindSignOnPane, 2));
    ASSERT_TRUE(list.Create(parent, kKindBuddyListPane, 3));
    // ShowPane makes the pane current, shows it, hides the other pane and sizes it to the parent's
    // client area.
    CPaneWnd::ShowPane(&signOn, false);
    EXPECT_EQ(&signOn, CPaneWnd::Current());
    EXPECT_TRUE(IsWindowVisible(signOn.Hwnd()));
    EXPECT_FALSE(IsWindowVisible(list.Hwnd()));
    RECT pane;
    RECT client;
    GetClientRect(signOn.Hwnd(), &pane);
    GetClientRect(parent, &client);
    // Client rectangles start at 0,0, so matching right and bottom means matching size.
    EXPECT_EQ(client.right, pane.right);
    EXPECT_EQ(client.bottom, pane.bottom);

    CPaneWnd::ShowPane(&list, true);
    EXPECT_EQ(&list, CPaneWnd::Current());
    EXPECT_TRUE(IsWindowVisible(list.Hwnd()));
    EXPECT_FALSE(IsWindowVisible(signOn.Hwnd()));
    DestroyWindow(parent);
}

} // namespace
