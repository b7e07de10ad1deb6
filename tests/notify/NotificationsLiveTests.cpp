// A buddy signing on and off on the local OSCAR server, heard by the toast
// manager through the connections as the running program hears it.
#include <winsock2.h>

#include "aim/ConnectionObserver.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "notify/NotificationsManager.h"
#include "tests/common/LiveServer.h"
#include "tests/common/TestSupport.h"
#include "ui/SubclsWnd.h"
#include "ui/WindowKinds.h"

#include <gtest/gtest.h>

namespace {

// Alice has Carol as a buddy. Carol has an account of her own so that the server can sign her on
// and off.
const char kAccounts[] = "account Alice Demo\npassword welcome1\ngroup Buddies\nbuddy Carol Smith\n\n"
                         "account Carol Smith\npassword welcome3\n";

// Counts the presence changes the connections report.
class CPresenceCount : public IConnectionObserver {
public:
    // Only Presence changes are counted; changes to other properties are ignored.
    void OnBuddyChanged(CAIMConnection*, AIMCC::IAccUser*, AIMCC::IAccUser*, long property) override
    {
        if (property == AIMCC::AccUserProp::Presence)
            ++changes;
    }
    void OnPreferenceChanged(CAIMConnection*, const std::wstring&) override {}
    int changes = 0;
};

class NotificationsLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded as a data file: only its resources are used, and none of its code runs.
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang);
        SetLangModule(lang.get());
        server.Start(folder, kAccounts);
        // A failed ASSERT inside Start returns only from Start, so SetUp checks for it here to
        // stop.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(toasts.LoadSettings());
        SubscribeToConnections(&toasts);
        SubscribeToConnections(&presence);
        // A thread timer with no window puts WM_TIMER in this thread's queue every 25 ms, which
        // wakes the pumping waits to check again.
        poll = SetTimer(nullptr, 0, 25, nullptr);
    }
    // Undoes SetUp in reverse order: observers are removed before the manager shuts down and the
    // server stops.
    void TearDown() override
    {
        KillTimer(nullptr, poll);
        UnsubscribeFromConnections(&presence);
        UnsubscribeFromConnections(&toasts);
        toasts.Shutdown();
        server.Stop();
        SetLangModule(nullptr);
    }

    static size_t ToastWindows() { return CSubclsWnd::WindowsOfKinds({kKindToast}).size(); }

    ScopedModule lang;
    TempFolder folder;
    CLiveServer server;
    CNotificationsManager toasts{Settings()};
    CPresenceCount presence;
    UINT_PTR poll = 0;
};

TEST_F(NotificationsLiveTest, ABuddySigningOffRaisesAToastOnlyWhenTheMaskAsks)
{
    // Sign-offs only.
    Settings().WriteString(L"Settings.NOTIFY", L"Buddies", L"2");
    // Alice signs on through the program's connections, while Carol signs on directly at the
    // server.
    ASSERT_TRUE(server.SignOn(L"Alice Demo", L"welcome1"));
    ASSERT_TRUE(server->SignOn("Carol Smith"));
    // Carol's sign-on must have been heard before she signs off, so that the sign-off is a change
    // from on line.
    ASSERT_TRUE(PumpUntil([&] { return presence.changes >= 1; }));
    ASSERT_TRUE(server->SignOff("Carol Smith"));
    // Both the manager's list and the toast windows must reach one.
    ASSERT_TRUE(PumpUntil([&] { return toasts.OpenToasts() == 1 && ToastWindows() == 1; }));
    HWND toast = CSubclsWnd::WindowsOfKinds({kKindToast}).front();
    wchar_t title[64] = {};
    GetWindowTextW(toast, title, ARRAYSIZE(title));
    EXPECT_STREQ(L"Carol Smith", title);
    // Her sign-on just before raised none: the mask leaves sign-ons out.
    PumpPending();
    // The count is still one after everything pending has been handled, so no late toast came from
    // the sign-on.
    EXPECT_EQ(1, toasts.OpenToasts());
}

} // namespace
