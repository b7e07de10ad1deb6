// The real Velmora.exe, started as a process from a copy in a temporary
// folder with its own settings file, and driven from outside the way the
// shell and a second instance drive it.
#include "base/Ini.h"
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "base/WindowPlacement.h"
#include "tests/common/TestSupport.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>
#include <string>
#include <vector>

namespace {

// Both class names are matched exactly by TopWindowsOfClass, which reads at most 63 characters of
// each window's class name, so a longer name could never match.
constexpr wchar_t kTrayClass[] = L"__oVLMoSYSTRAYoWNDo__";
constexpr wchar_t kMainClass[] = L"__oVLMoMAINoWNDo__";
constexpr DWORD kStartTimeout = 30000;

// Waits for a condition that another process brings about, handling this
// thread's messages meanwhile (that process may be sending us some).
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs = kStartTimeout)
{
    // GetTickCount wraps after about 49 days, but the unsigned subtraction still yields the
    // elapsed time across the wrap.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        // Sleeps up to 20 ms or until input arrives, then drains the queue; PeekMessageW also
        // delivers messages that other processes send to this thread's windows, such as the
        // recorder's WM_COPYDATA, so a plain Sleep would stall them.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// Waits for a process to end while serving this thread's messages.
bool WaitForExit(HANDLE process, DWORD timeoutMs = kStartTimeout)
{
    return WaitUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, timeoutMs);
}

// Collects every top-level window whose class is `className`; a `processId` of 0 matches windows
// of any process, which the tests use to count tray windows system-wide.
std::vector<HWND> TopWindowsOfClass(const wchar_t* className, DWORD processId = 0)
{
    struct Search {
        const wchar_t* className;
        DWORD processId;
        std::vector<HWND> found;
    } search = {className, processId, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, ARRAYSIZE(name));
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (wcscmp(name, s->className) == 0 && (!s->processId || owner == s->processId))
                s->found.push_back(hwnd);
            // Returning TRUE keeps EnumWindows going, so all matches are gathered rather than only
            // the first.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class ClientProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets fresh copies of the executable and its two DLLs; FALSE lets CopyFileW
        // overwrite, and a failed copy stops SetUp and names the file.
        for (const wchar_t* file : {L"Velmora.exe", L"VLMLang.dll", L"VLMMedia.dll"})
            ASSERT_TRUE(CopyFileW((ExeFolder() + file).c_str(), folder.File(file).c_str(), FALSE)) << file;
        // Every test starts from this minimal settings file; tests that need other keys rewrite it
        // or delete it before calling Start.
        WriteSettings("[General]\r\nShowMainMenu=1\r\n");
    }

    void TearDown() override
    {
        // Any process a test started and left running is killed with exit code 1, waiting up to 5
        // s so the copied files are no longer in use when the temporary folder goes away.
        for (ScopedHandle& process : processes) {
            if (WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) {
                TerminateProcess(process.get(), 1);
                WaitForSingleObject(process.get(), 5000);
            }
        }
    }

    void WriteSettings(const std::string& text) { ASSERT_TRUE(WriteFileBytes(ini(), text)); }
    std::wstring ini() const { return folder.File(L"Velmora.ini"); }

    // Starts the program with `arguments` and returns its process handle.
    HANDLE Start(const std::wstring& arguments = L"")
    {
        // The path is quoted so that spaces in the temporary folder don't split the command line.
        std::wstring commandLine = L"\"" + folder.File(L"Velmora.exe") + L"\"";
        if (!arguments.empty())
            commandLine += L" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        // CreateProcessW may modify its command-line buffer, hence the writable `data()`; the
        // working directory is the temporary folder, beside the copied settings file.
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.Path().c_str(),
                            &startup, &info)) {
            ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
            return nullptr;
        }
        // Only the process handle is needed; it stays in `processes` for TearDown, and callers get
        // the same raw handle without taking ownership.
        CloseHandle(info.hThread);
        processes.emplace_back(info.hProcess);
        return info.hProcess;
    }

    // Starts the client and waits until its windows are up.
    HANDLE StartClient()
    {
        HANDLE process = Start();
        // The wait is tied to this process's id, so a main window of another instance can't
        // satisfy it.
        if (process && !WaitUntil([&] { return !TopWindowsOfClass(kMainClass, GetProcessId(process)).empty(); }))
            ADD_FAILURE() << "the client did not show its main window";
        // After the main window exists, this waits up to 30 s more until the client is idle for
        // input, so later SendMessageW calls meet a message loop that is already running.
        WaitForInputIdle(process, kStartTimeout);
        return process;
    }

    // Returns the first matching window of that process, or nullptr once it has none, for example
    // after it exits.
    HWND MainOf(HANDLE process) const
    {
        const std::vector<HWND> found = TopWindowsOfClass(kMainClass, GetProcessId(process));
        return found.empty() ? nullptr : found.front();
    }
    HWND TrayOf(HANDLE process) const
    {
        const std::vector<HWND> found = TopWindowsOfClass(kTrayClass, GetProcessId(process));
        return found.empty() ? nullptr : found.front();
    }

    // Ends a client the way the "EX|" hand-off does.
    void Quit(HANDLE process)
    {
        // Command id 110 is the one the menu tests check as exit; posting rather than sending lets
        // this thread go on pumping messages inside WaitForExit.
        PostMessageW(MainOf(process), WM_COMMAND, 110, 0);
        ASSERT_TRUE(WaitForExit(process));
    }

    TempFolder folder;
    std::vector<ScopedHandle> processes;
};

TEST_F(ClientProcessTest, StartsWithTrayWindowAndMainWindowOnTheSignOnPane)
{
    HANDLE client = StartClient();
    HWND tray = TrayOf(client);
    HWND main = MainOf(client);
    ASSERT_TRUE(tray);
    ASSERT_TRUE(main);
    EXPECT_TRUE(IsWindowVisible(main));
    // The reply to WM_USER is compared with one fixed value, which the test's name ties to the
    // sign-on pane.
    EXPECT_EQ(0x534B0008, SendMessageW(main, WM_USER, 0, 0));
    wchar_t title[32] = {};
    GetWindowTextW(main, title, ARRAYSIZE(title));
    EXPECT_STREQ(L"Velmora", title);

    // Closing only hides; the tray's show code brings it back.
    SendMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(main));
    SendMessageW(tray, 0x8001, 0, 0x8004);
    EXPECT_TRUE(IsWindowVisible(main));

    // Explorer restarting broadcasts TaskbarCreated; the icon window stays
    // and keeps answering.
    SendMessageW(tray, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    SendMessageW(main, WM_CLOSE, 0, 0);
    // After TaskbarCreated, the same tray message with WM_LBUTTONDBLCLK as its lParam must still
    // bring the hidden main window back.
    SendMessageW(tray, 0x8001, 0, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindow(tray));
    EXPECT_TRUE(IsWindowVisible(main));
    Quit(client);
}

TEST_F(ClientProcessTest, SecondStartWakesTheFirstAndEndsSilently)
{
    HANDLE first = StartClient();
    HWND main = MainOf(first);
    SendMessageW(main, WM_CLOSE, 0, 0);
    // Hiding the first client's window first means the visibility check below can only pass if the
    // second start woke it.
    ASSERT_FALSE(IsWindowVisible(main));

    HANDLE second = Start();
    ASSERT_TRUE(WaitForExit(second));
    // Starting at 1 keeps a failed GetExitCodeProcess from passing as exit code 0.
    DWORD code = 1;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(TopWindowsOfClass(kMainClass, GetProcessId(second)).empty());
    // #32770 is the dialog class that message boxes use, so this checks that the second instance
    // showed no error box.
    EXPECT_TRUE(TopWindowsOfClass(L"#32770", GetProcessId(second)).empty());
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; }));
    // A count over all processes: the second start must not leave a tray window of its own.
    EXPECT_EQ(1u, TopWindowsOfClass(kTrayClass).size());
    Quit(first);
}

TEST_F(ClientProcessTest, AnAimLinkGoesToTheRunningClientOrStartsOne)
{
    // Without a client the link starts one, which keeps the link for its
    // buddy list.
    HANDLE first = Start(L"aim:goim?screenname=Bob+Demo&message=hi");
    ASSERT_TRUE(WaitUntil([&] { return MainOf(first) != nullptr; }));
    // With one running, a second process hands the link over and ends.
    HANDLE second = Start(L"aim:goim?screenname=Carol+Smith");
    ASSERT_TRUE(WaitForExit(second));
    DWORD code = 1;
    GetExitCodeProcess(second, &code);
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(TopWindowsOfClass(kMainClass, GetProcessId(second)).empty());
    // WAIT_TIMEOUT means the first client is still running after receiving the link.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first, 0));
    EXPECT_EQ(1u, TopWindowsOfClass(kTrayClass).size());
    Quit(first);
}

// A window of this test that records the WM_COPYDATA records it receives.
struct Received {
    // The WM_COPYDATA dwData value; the text is the payload minus its last wchar_t, and `size` is
    // the raw cbData, so both the text and its terminator can be checked.
    ULONG_PTR kind;
    std::wstring text;
    DWORD size;
};
// A global, because RecorderProc has no other place to put what it receives.
std::vector<Received> g_received;

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::wstring text;
        if (data->lpData && data->cbData >= sizeof(wchar_t))
            text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t) - 1);
        g_received.push_back({data->dwData, text, data->cbData});
        return 1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(ClientProcessTest, HandoffsReachTheNamedWindow)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VlmHandoffRecorder";
    RegisterClassW(&wc);
    HWND recorder = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance,
                                    nullptr);
    ASSERT_TRUE(recorder);
    wchar_t hex[32];
    // The recorder's handle is formatted as uppercase hex without a 0x prefix, the form the
    // hand-off parser accepts.
    swprintf(hex, ARRAYSIZE(hex), L"%llX", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(recorder)));
    const std::wstring handle = hex;

    struct Case {
        std::wstring arguments;
        std::vector<ULONG_PTR> kinds;
        std::wstring text;
    } cases[] = {
        {L"IM|" + handle + L"|alice", {26}, L"alice"},
        {L"bogus /nothing IM|" + handle + L"|bob", {26}, L"bob"},
        {L"IM|" + handle + L"|first IM|" + handle + L"|second", {26}, L"first"},
        {L"SG|" + handle, {27}, L""},
        {L"EX|" + handle, {28}, L""},
        {L"IM|" + handle + L"|" + std::wstring(200, L'z'), {26}, std::wstring(126, L'z')},
        {L"/reinstallcmd IM|" + handle + L"|carol", {}, L""},
        {L"IM|1|nobody", {}, L""},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters go into the trace, so the 200-character case stays
        // readable.
        SCOPED_TRACE(testing::PrintToString(c.arguments.substr(0, 40)));
        g_received.clear();
        HANDLE process = Start(c.arguments);
        ASSERT_TRUE(WaitForExit(process));
        // The count must match exactly: the doubled IM case expects just one record, and the last
        // two cases expect none at all.
        ASSERT_EQ(c.kinds.size(), g_received.size());
        if (!c.kinds.empty()) {
            EXPECT_EQ(c.kinds[0], g_received[0].kind);
            EXPECT_EQ(c.text, g_received[0].text);
            if (!c.text.empty()) {
                // The byte count must be the text plus terminator; for the cut case that is (126 +
                // 1) × 2 = 254 bytes.
                EXPECT_EQ((c.text.size() + 1) * sizeof(wchar_t), g_received[0].size);
            }
        }
        // A hand-off never starts a client.
        EXPECT_TRUE(TopWindowsOfClass(kTrayClass).empty());
    }
    DestroyWindow(recorder);
}

TEST_F(ClientProcessTest, ExitHandoffEndsTheRunningClient)
{
    HANDLE client = StartClient();
    wchar_t arguments[64];
    // The EX hand-off names the running client's main window as its target.
    swprintf(arguments, ARRAYSIZE(arguments), L"EX|%llX",
             static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(MainOf(client))));
    HANDLE handoff = Start(arguments);
    ASSERT_TRUE(WaitForExit(handoff));
    ASSERT_TRUE(WaitForExit(client));
    DWORD code = 1;
    GetExitCodeProcess(client, &code);
    EXPECT_EQ(0u, code);
}

TEST_F(ClientProcessTest, MissingSettingsFileShowsOneErrorBox)
{
    ASSERT_TRUE(DeleteFileW(ini().c_str()));
    HANDLE client = Start();
    std::vector<HWND> boxes;
    // The box must be both found and visible; checking only that it exists could catch it before
    // it is shown.
    ASSERT_TRUE(WaitUntil([&] {
        boxes = TopWindowsOfClass(L"#32770", GetProcessId(client));
        return !boxes.empty() && IsWindowVisible(boxes.front());
    }));
    ASSERT_EQ(1u, boxes.size());
    wchar_t caption[64] = {};
    GetWindowTextW(boxes.front(), caption, ARRAYSIZE(caption));
    EXPECT_STREQ(L"Velmora", caption);
    wchar_t text[512] = {};
    // A standard message box gives its text control the id 0xFFFF.
    GetDlgItemTextW(boxes.front(), 0xFFFF, text, ARRAYSIZE(text));
    EXPECT_EQ(SystemErrorText(kErrorAppInitFailure), text);
    // No tray window means the settings failure stops start-up before the tray is created.
    EXPECT_TRUE(TopWindowsOfClass(kTrayClass, GetProcessId(client)).empty());

    // Posting IDOK dismisses the box; the process must then end with exit code 0.
    PostMessageW(boxes.front(), WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitForExit(client));
    DWORD code = 1;
    GetExitCodeProcess(client, &code);
    EXPECT_EQ(0u, code);
}

TEST_F(ClientProcessTest, ChangedFontHeightDropsSavedPlacements)
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = {40, 50, 300, 480};
    CIni settings(ini().c_str());
    // A stored height of 9999 is chosen so it won't match the client's, which makes the client
    // drop the saved placements and store its own height.
    settings.WriteUInt(L"WndPos", L"AFH", 9999);
    settings.WriteBinary(L"WndPos", L"Main", &placement, sizeof(placement));
    settings.WriteBinary(L"WndPos", L"Chat", &placement, sizeof(placement));

    HANDLE client = StartClient();
    // These checks run as soon as StartClient returns, so they rely on the client having rewritten
    // the file before its main window was up.
    EXPECT_FALSE(settings.KeyExists(L"WndPos", L"Chat"));
    EXPECT_FALSE(settings.KeyExists(L"WndPos", L"Main"));
    const UINT height = settings.GetUInt(L"WndPos", L"AFH", 9999);
    EXPECT_NE(9999u, height);
    EXPECT_GT(height, 0u);
    Quit(client);

    // The same height next time keeps what was saved.
    settings.WriteBinary(L"WndPos", L"Chat", &placement, sizeof(placement));
    client = StartClient();
    EXPECT_TRUE(settings.KeyExists(L"WndPos", L"Chat"));
    Quit(client);
}

TEST_F(ClientProcessTest, UseAppDataMovesTheSettingsIntoTheProfile)
{
    wchar_t appData[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
    const std::wstring profileFolder = std::wstring(appData) + L"\\Velmora";
    const std::wstring profileIni = profileFolder + L"\\Velmora.ini";
    // Other programs of this Wine prefix may have left files there.
    std::error_code error;
    // The error_code overload doesn't throw; if removal failed, the assertion below prints why.
    std::filesystem::remove_all(std::filesystem::path(profileFolder), error);
    ASSERT_FALSE(FolderExists(profileFolder)) << error.message();
    WriteSettings("[General]\r\nUseAppData=1\r\n");

    HANDLE client = StartClient();
    EXPECT_TRUE(FolderExists(profileFolder));
    CIni profile(profileIni.c_str());
    CIni local(ini().c_str());
    // The key the client writes at start-up must land in the profile's copy and not in the file
    // beside the executable.
    EXPECT_TRUE(profile.KeyExists(L"WndPos", L"AFH"));
    EXPECT_FALSE(local.KeyExists(L"WndPos", L"AFH"));
    Quit(client);
    // Cleanup runs only after Quit, so the client no longer has the profile file open.
    DeleteFileW(profileIni.c_str());
    RemoveDirectoryW(profileFolder.c_str());
}

TEST_F(ClientProcessTest, MainPlacementSurvivesARestartAndComesBackNormal)
{
    HANDLE client = StartClient();
    HWND main = MainOf(client);
    // Moves the window to (210, 160) with size 260 × 420; the resulting rectangle is read back
    // because the window manager may adjust it.
    SetWindowPos(main, nullptr, 210, 160, 260, 420, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT placed;
    GetWindowRect(main, &placed);
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(main));
    // The window is minimized and then hidden before quitting, so the saved placement records the
    // minimized state.
    SendMessageW(main, WM_CLOSE, 0, 0);
    Quit(client);

    WINDOWPLACEMENT saved;
    CIni settings(ini().c_str());
    ASSERT_TRUE(ReadWindowPlacement(settings, L"Main", saved));
    EXPECT_EQ(static_cast<UINT>(SW_SHOWMINIMIZED), saved.showCmd);

    client = StartClient();
    main = MainOf(client);
    // Although SW_SHOWMINIMIZED was saved, the window must come back normal, visible, and at the
    // rectangle it had before it was minimized.
    EXPECT_FALSE(IsIconic(main));
    EXPECT_TRUE(IsWindowVisible(main));
    RECT restored;
    GetWindowRect(main, &restored);
    EXPECT_EQ(placed.left, restored.left);
    EXPECT_EQ(placed.top, restored.top);
    EXPECT_EQ(placed.right - placed.left, restored.right - restored.left);
    EXPECT_EQ(placed.bottom - placed.top, restored.bottom - restored.top);
    Quit(client);
}

} // namespace
