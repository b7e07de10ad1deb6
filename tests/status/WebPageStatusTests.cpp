// The web page status window against stand-in browsers: programs of their
// own with a top-level window of a browser's class and a DDE server that
// answers as that browser does. The window lists them, reads the page from
// the chosen one, and OK hands title and address to the real acccore.dll as
// the account's status message and link (an account that is not signed on
// keeps them and checks their length all the same).
#include "aim/AccValues.h"
#include "aimcc/include/AccHelpers.h"
#include "base/AppState.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "status/WebBrowserURLInStatusMsgWnd.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// Collects the text of every message box the window would have shown. SetUp clears it for each
// test.
std::vector<std::wstring> g_boxes;

// Answers every box with OK at once, so a test never stops on a dialog.
int RecordBox(HWND, const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

// One argument of a command line, quoted, its quotes escaped.
std::wstring Quoted(const std::wstring& text)
{
    // The DDE replies contain double quotes, and each one is escaped with a backslash so it
    // survives the helper's command-line parsing. For example, a"b becomes "a\"b".
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"')
            out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// A stand-in browser process; it ends when its window is closed.
class CHelperBrowser {
public:
    // The helper is first asked to close its window, which ends its message loop. It is killed
    // only if it has not exited within 10 seconds.
    ~CHelperBrowser()
    {
        if (!process_)
            return;
        if (HWND window = Window())
            PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.get(), 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.get(), 1);
    }

    bool Start(const std::wstring& windowClass, const std::wstring& title, const std::wstring& service,
               const std::wstring& reply)
    {
        windowClass_ = windowClass;
        // The event name carries this process's id and the window class, so two helpers, or two
        // test runs, never share an event.
        const std::wstring event = L"VelmoraDdeHelper" + std::to_wstring(GetCurrentProcessId()) + windowClass;
        ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, event.c_str()));
        std::wstring command = Quoted(ExeFolder() + L"DdeBrowserHelper.exe") + L" " + Quoted(windowClass) + L" " +
                               Quoted(title) + L" " + Quoted(service) + L" " + Quoted(reply) + L" " + Quoted(event);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        // CreateProcessW may write into the command buffer, hence the mutable string. Without the
        // event, no process is started at all.
        if (!ready || !CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                      &info))
            return false;
        CloseHandle(info.hThread);
        process_.reset(info.hProcess);
        HANDLE waits[] = {ready.get(), process_.get()};
        // Succeeds only when the ready event fires first. If the helper exits before signalling
        // (the second handle) or 30 seconds pass, Start returns false.
        return WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
    }

    // Matches the class alone, so whatever title the helper gave its window is found.
    HWND Window() const { return FindWindowW(windowClass_.c_str(), nullptr); }

private:
    std::wstring windowClass_;
    ScopedHandle process_;
};

class WebPageStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        // The language DLL is loaded as data only, to supply strings such as IDS_TEXT_TOO_LONG to
        // the window and the checks.
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetLangModule(lang.get());
        g_boxes.clear();
        SetMessageBoxFunction(&RecordBox);
        // The layer beside the test program, loaded once for the process as the
        // program does.
        static AIMCC::CAccLibrary layer;
        // The static layer outlives each test. The Bound check stops later tests from loading it
        // again.
        if (!AIMCC::AccApi().Bound()) {
            ASSERT_HRESULT_SUCCEEDED(layer.Load());
        }
        ASSERT_HRESULT_SUCCEEDED(AccCreateSession(session.GetAddressOf()));
    }
    void TearDown() override
    {
        // A successful Apply has already closed the window. This covers tests that leave it open,
        // before the hooks are undone.
        if (window.Hwnd())
            DestroyWindow(window.Hwnd());
        SetMessageBoxFunction(nullptr);
        SetLangModule(nullptr);
        Settings().SetPath(nullptr);
    }

    std::wstring Presence(long property)
    {
        ComPtr<IAccBartItem> item = ReadObject<IAccBartItem>(session.Get(), property);
        return item ? ReadText(item.Get(), AccBartProp::Content, AccRead::Exact) : L"<none>";
    }

    TempFolder folder;
    ScopedModule lang;
    ComPtr<IAccSession> session;
    CWebBrowserURLInStatusMsgWnd window;
};

TEST_F(WebPageStatusTest, ABrowsersPageBecomesTheStatusMessageAndLink)
{
    struct Case {
        const wchar_t* windowClass;
        const wchar_t* windowTitle;
        const wchar_t* service;
        const wchar_t* reply;
        const wchar_t* listed;
        const wchar_t* title;
        const wchar_t* address;
    } cases[] = {
        {L"MozillaUIWindowClass", L"Example Page - Mozilla Firefox", L"firefox",
         L"\"http://example.com/page\",\"Example Page\",\"\"", L"Example Page", L"Example Page",
         L"http://example.com/page"},
        {L"OpWindow", L"Other Page - Opera", L"Opera", L"\"http://example.org/other\",\"Opera - [Other Page]\",\"\"",
         L"Other Page", L"Other Page", L"http://example.org/other"},
    };
    for (const Case& c : cases) {
        // Each case's helper closes at the end of its iteration, so the next case's list holds
        // only its own browser.
        CHelperBrowser browser;
        ASSERT_TRUE(browser.Start(c.windowClass, c.windowTitle, c.service, c.reply)) << c.service;
        ASSERT_TRUE(window.Open(session.Get())) << c.service;
        ASSERT_EQ(1u, window.Entries().size()) << c.service;
        EXPECT_EQ(browser.Window(), window.Entries()[0].hwnd) << c.service;
        EXPECT_EQ(c.listed, window.Entries()[0].title) << c.service;
        EXPECT_EQ(c.title, window.FieldText(CWebBrowserURLInStatusMsgWnd::kTitleId)) << c.service;
        EXPECT_EQ(c.address, window.FieldText(CWebBrowserURLInStatusMsgWnd::kAddressId)) << c.service;
        // A successful Apply closes the window and sets both session properties on the account,
        // though it is not signed on.
        ASSERT_TRUE(window.Apply()) << c.service;
        EXPECT_EQ(nullptr, window.Hwnd()) << c.service;
        EXPECT_EQ(c.title, Presence(AccSessionProp::StatusText)) << c.service;
        EXPECT_EQ(c.address, Presence(AccSessionProp::StatusLink)) << c.service;
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(WebPageStatusTest, WithNoBrowserOpenOkClearsTheStatus)
{
    // Old values are set first so that clearing them can be seen.
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusText, L"old message"));
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusLink, L"http://old/"));
    ASSERT_TRUE(window.Open(session.Get()));
    EXPECT_TRUE(window.Entries().empty());
    EXPECT_EQ(0, SendDlgItemMessageW(window.Hwnd(), CWebBrowserURLInStatusMsgWnd::kListId, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(L"", window.FieldText(CWebBrowserURLInStatusMsgWnd::kTitleId));
    // With empty fields, Apply succeeds and empties both the message and the link.
    ASSERT_TRUE(window.Apply());
    EXPECT_EQ(L"", Presence(AccSessionProp::StatusText));
    EXPECT_EQ(L"", Presence(AccSessionProp::StatusLink));
}

TEST_F(WebPageStatusTest, ATitleTheLayerRefusesIsToldAndTheWindowStays)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusText, L"kept"));
    ASSERT_TRUE(window.Open(session.Get()));
    // Longer than a status message may be on the network, though the field
    // takes it.
    const std::wstring title(280, L'x');
    SetDlgItemTextW(window.Hwnd(), CWebBrowserURLInStatusMsgWnd::kTitleId, title.c_str());
    SetDlgItemTextW(window.Hwnd(), CWebBrowserURLInStatusMsgWnd::kAddressId, L"http://example.com/");
    // The rejected title is reported once, and the window stays open with the text still in the
    // field. The session keeps its previous message.
    EXPECT_FALSE(window.Apply());
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(LoadLangString(IDS_TEXT_TOO_LONG), g_boxes[0]);
    EXPECT_NE(nullptr, window.Hwnd());
    EXPECT_EQ(title, window.FieldText(CWebBrowserURLInStatusMsgWnd::kTitleId));
    EXPECT_EQ(L"kept", Presence(AccSessionProp::StatusText));
}

} // namespace
