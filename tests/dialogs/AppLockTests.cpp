// The application lock: which passwords unlock the stored one, what locking
// without a password does, and that unlocking brings back exactly the
// windows that were on screen.
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/PasswordProtection.h"
#include "dialogs/AppLockWnd.h"
#include "tests/common/TestSupport.h"
#include "ui/WindowKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A bare top-level window of one of our kinds.
class CKindWindow : public CSubclsWnd {
public:
    // Makes a 50x50 top-level STATIC window, shown only when asked, and ties it to a window kind
    // through Attach so the lock code can sort it by kind.
    CKindWindow(int kind, bool visible)
    {
        HWND hwnd = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED | (visible ? WS_VISIBLE : 0), 0, 0, 50, 50,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // When Attach refuses the window it is destroyed at once, so a failed attach leaves
        // nothing on screen for the visibility checks to find.
        if (hwnd && !Attach(hwnd, kind))
            DestroyWindow(hwnd);
    }
    ~CKindWindow() override
    {
        if (Hwnd())
            DestroyWindow(Hwnd());
    }
    bool Visible() const { return IsWindowVisible(Hwnd()) != FALSE; }
};

// Each test gets a settings file in its own temp folder, language strings from VLMLang.dll, and
// message boxes recorded rather than shown; TearDown undoes these in reverse order.
class AppLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        // LOAD_LIBRARY_AS_DATAFILE maps the library only for its resources, so none of its code
        // runs.
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang);
        SetLangModule(lang.get());
        // The list is static and outlives each test, so it is emptied before the recorder is
        // installed.
        Boxes().clear();
        SetMessageBoxFunction(&RecordBox);
    }
    void TearDown() override
    {
        SetMessageBoxFunction(nullptr);
        SetLangModule(nullptr);
        Settings().SetPath(nullptr);
    }

    // A function-local static lets the plain function RecordBox, which has no object, reach the
    // list.
    static std::vector<std::wstring>& Boxes()
    {
        static std::vector<std::wstring> boxes;
        return boxes;
    }
    // Answers IDOK as though the user had pressed OK, so code waiting on the box carries on.
    static int RecordBox(HWND, const std::wstring& text, UINT)
    {
        Boxes().push_back(text);
        return IDOK;
    }

    static void StorePassword(const std::wstring& password)
    {
        // A fatal assertion here only returns from this helper; the calling test keeps running.
        const std::vector<BYTE> sealed = SealSecret(password);
        ASSERT_TRUE(Settings().WriteBinary(L"General", L"AppLock", sealed.data(), static_cast<DWORD>(sealed.size())));
    }

    TempFolder folder;
    ScopedModule lang;
};

// Leading and trailing spaces or tabs on either side are ignored, while inner blanks and letter
// case still count; an empty or blank-only stored password matches nothing, not even an empty
// entry.
TEST(LockPasswordTest, BlanksAroundEitherSideDoNotCount)
{
    const struct {
        const wchar_t* stored;
        const wchar_t* typed;
        bool unlocks;
    } cases[] = {
        {L"secret", L"secret", true},
        {L"secret", L"  secret\t", true},
        {L" secret ", L"secret", true},
        {L" secret ", L" secret ", true},
        {L"secret", L"Secret", false},
        {L"secret", L"secre", false},
        {L"sec ret", L"secret", false},
        {L"secret", L"", false},
        // Nothing unlocks a password there is none of.
        {L"", L"", false},
        {L"   ", L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.unlocks, LockPasswordMatches(c.stored, c.typed)) << "'" << c.stored << "' / '" << c.typed << "'";
}

// Each stored form, padded or not, is locked and then unlocked once; the stored bytes read before
// must equal those read after, so a trimmed match never writes a trimmed copy back.
TEST_F(AppLockTest, TheStoredFormDecidesAndIsNeverRewritten)
{
    const struct {
        const wchar_t* stored;
        const wchar_t* typed;
        bool unlocks;
    } cases[] = {
        {L" secret ", L"secret", true},
        {L"secret", L" secret ", true},
        {L"secret", L"wrong", false},
    };
    for (const auto& c : cases) {
        StorePassword(c.stored);
        const std::vector<BYTE> before = Settings().GetBinary(L"General", L"AppLock");
        Boxes().clear();
        {
            // The lock lives in its own scope so it is destroyed before the settings are read
            // again.
            CAppLockWnd lock;
            lock.LoadPassword();
            ASSERT_EQ(CAppLockWnd::LockResult::Locked, lock.Lock()) << c.stored;
            EXPECT_EQ(c.unlocks, lock.TryUnlock(c.typed)) << c.stored << " / " << c.typed;
            EXPECT_EQ(!c.unlocks, lock.IsLocked());
            // A wrong password says so and the lock holds.
            EXPECT_EQ(c.unlocks ? 0u : 1u, Boxes().size());
            // Guarded so front() is never read from an empty list when the count check has already
            // failed.
            if (!c.unlocks && !Boxes().empty()) {
                EXPECT_EQ(LoadLangString(34), Boxes().front());
            }
            lock.CloseUnlockWindow();
        }
        EXPECT_EQ(before, Settings().GetBinary(L"General", L"AppLock")) << "the stored password stays as it was";
    }
}

// Three ways of lacking a usable password: no value, a string value that is not sealed data, and a
// sealed password of blanks only; each must give NoPassword with one box and nothing hidden.
TEST_F(AppLockTest, WithoutAPasswordLockingSaysHowToSetOneAndHidesNothing)
{
    const std::function<void()> stores[] = {
        [] {},                                                                // no key
        [] { Settings().WriteString(L"General", L"AppLock", L"ZZ12"); },    // not a value we sealed
        [] { StorePassword(L"   "); },                                      // blanks only
    };
    for (const auto& store : stores) {
        // Deleted first so the no-key case really has no value left from the previous pass.
        Settings().DeleteKey(L"General", L"AppLock");
        store();
        Boxes().clear();
        CKindWindow buddyInfo(kKindBuddyInfo, true);
        CAppLockWnd lock;
        lock.LoadPassword();
        int lockedCalls = 0;
        lock.SetOnLocked([&] { ++lockedCalls; });
        EXPECT_EQ(CAppLockWnd::LockResult::NoPassword, lock.Lock());
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_EQ(0, lockedCalls) << "nothing locked, the toasts stay";
        ASSERT_EQ(1u, Boxes().size());
        EXPECT_EQ(LoadLangString(571), Boxes().front());
        EXPECT_TRUE(buddyInfo.Visible());
    }
}

// Of six windows, the visible main, chat and buddy info windows must come back after unlocking,
// the two hidden ones must stay hidden, and the tray window is never hidden at all.
TEST_F(AppLockTest, UnlockingShowsExactlyTheWindowsThatWereOnScreen)
{
    StorePassword(L"secret");
    CKindWindow main(kKindMain, true);
    CKindWindow chat(kKindChat, true);
    CKindWindow buddyInfo(kKindBuddyInfo, true);
    CKindWindow hiddenChat(kKindChat, false);
    CKindWindow hiddenLogs(kKindLogManager, false);
    CKindWindow tray(kKindSysTray, true);
    CAppLockWnd lock;
    lock.LoadPassword();
    // Engaging the lock is what closes the toasts.
    int lockedCalls = 0;
    lock.SetOnLocked([&] { ++lockedCalls; });
    ASSERT_EQ(CAppLockWnd::LockResult::Locked, lock.Lock());
    EXPECT_EQ(1, lockedCalls);
    for (const CKindWindow* window : {&main, &chat, &buddyInfo, &hiddenChat, &hiddenLogs})
        EXPECT_FALSE(window->Visible()) << window->Kind();
    EXPECT_TRUE(tray.Visible()) << "the notification window is not the lock's to hide";

    // A conversation that opens while locked starts hidden, and locking
    // again only brings up the unlock window.
    CKindWindow lateChat(kKindChat, false);
    // A second Lock while locked returns AlreadyLocked and leaves the callback count at 1.
    EXPECT_EQ(CAppLockWnd::LockResult::AlreadyLocked, lock.Lock());
    EXPECT_EQ(1, lockedCalls) << "only bringing up the unlock window";
    ASSERT_TRUE(lock.Hwnd());
    EXPECT_TRUE(IsWindowVisible(lock.Hwnd()));
    EXPECT_FALSE(lock.TryUnlock(L"nope"));
    EXPECT_FALSE(main.Visible()) << "a wrong password shows nothing";

    ASSERT_TRUE(lock.TryUnlock(L"secret"));
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_FALSE(lock.Hwnd()) << "the unlock window closed";
    // lateChat was created hidden while locked, yet it is shown on unlock along with the windows
    // that were visible before the lock.
    for (const CKindWindow* window : {&main, &chat, &buddyInfo, &lateChat})
        EXPECT_TRUE(window->Visible()) << window->Kind();
    for (const CKindWindow* window : {&hiddenChat, &hiddenLogs})
        EXPECT_FALSE(window->Visible()) << window->Kind() << " was hidden before locking";
}

} // namespace
