/*
 * Shared helpers for the HTML host tests: one window class registered per process, child host
 * windows inside one persistent popup, a fixture that brings up OLE, the fake browser
 * registration, the language data library and link handlers that only record, and a browser
 * subclass that turns each event into a text entry in its log. TearDown undoes SetUp in reverse.
 * WatchNextMenu hands a file-level pointer to a polling timer that reads the next popup menu and
 * then posts the watched keys to it.
 */
#include "tests/html/HtmlTestSupport.h"

#include "base/LangStrings.h"
#include "html/LinkOpener.h"
#include "tests/common/TestSupport.h"

#include <algorithm>

namespace {

constexpr wchar_t kTestWindowClass[] = L"VlmHtmlTestWindow";

// Registration happens at most once per process: a class that GetClassInfoExW already finds counts
// as success, so the shared popup can be recreated without RegisterClassExW failing on an existing
// class.
bool RegisterTestWindowClass()
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kTestWindowClass, &existing))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kTestWindowClass;
    return RegisterClassExW(&wc) != 0;
}

// For example name "complete:", detail "page.htm:top" and waiting true give
// "complete:page.htm:top:waiting"; with waiting false the suffix is left off.
std::wstring EventEntry(const wchar_t* name, const std::wstring& detail, bool waiting)
{
    return std::wstring(name) + detail + (waiting ? L":waiting" : L"");
}

} // namespace



// Creates one control through COM, which the registration then reports as its latest. The only
// reference this function holds is released before the count is read, and what remains after the
// registration's own reference is what COM still holds. Returns -1 if creation fails.
LONG ReferencesKeptByCom()
{
    ComPtr<IOleObject> control;
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&control))))
        return -1;
    FakeBrowser* probe = FakeBrowserRegistration::Latest();
    control.Reset();
    // Less the reference of the registration's own list.
    return probe->RefCount() - 1;
}

namespace {

// Destroying a top-level window costs seconds under this display server, so
// every test window is a child of one top-level window that lives as long
// as the test program.
HWND SharedTopWindow()
{
    // Kept across tests; IsWindow catches a popup destroyed since, which is then recreated after a
    // class registration that does nothing when the class exists.
    static HWND top = nullptr;
    if (!top || !IsWindow(top)) {
        RegisterTestWindowClass();
        top = CreateWindowExW(0, kTestWindowClass, L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 640, 480,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    return top;
}

} // namespace

TestWindow::TestWindow(int width, int height)
{
    hwnd_ = CreateWindowExW(0, kTestWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                            SharedTopWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
}

TestWindow::~TestWindow()
{
    Destroy();
}

// Safe to repeat: IsWindow skips a handle already destroyed, and clearing hwnd_ makes the
// destructor's later call do nothing.
void TestWindow::Destroy()
{
    if (hwnd_ && IsWindow(hwnd_))
        DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

void HtmlTest::SetUp()
{
    // SUCCEEDED also counts S_FALSE, returned when OLE was already initialized on this thread;
    // that call needs balancing too, and TearDown uninitializes only when this is true.
    oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
    registration_ = std::make_unique<FakeBrowserRegistration>();
    ASSERT_TRUE(registration_->Registered());
    // Loaded only as a data file from the test program's folder; if it is missing the language
    // module is set to null.
    lang_.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    SetLangModule(lang_.get());
    // The handlers append to this fixture's own vectors, so TearDown removes them before the
    // fixture goes away.
    SetShellLinkHandler([this](HWND, const std::wstring& url) { shellLinks.push_back(url); });
    SetClientLinkHandler([this](HWND, const std::wstring& url) { clientLinks.push_back(url); });
}

void HtmlTest::TearDown()
{
    // Queued messages run while the handlers, language module and registration are still set.
    PumpPending();
    SetShellLinkHandler(nullptr);
    SetClientLinkHandler(nullptr);
    SetLangModule(nullptr);
    registration_.reset();
    if (oleInitialized_)
        OleUninitialize();
}

HRESULT RecordingBrowser::Navigate(const wchar_t* url, bool wait)
{
    // Set only for the length of the base Navigate, so events delivered from inside its wait are
    // logged with ":waiting" and later ones are not.
    waiting = wait;
    const HRESULT hr = CIEBrowser::Navigate(url, wait);
    waiting = false;
    return hr;
}

HRESULT RecordingBrowser::OnBeforeNavigate2(IDispatch*, const wchar_t* url, VARIANT*, const wchar_t*, VARIANT*,
                                            VARIANT*, VARIANT_BOOL* cancel)
{
    const std::wstring address = url;
    log.push_back(L"before:" + address);
    // The emptiness check matters: an empty search string matches at position 0, which would
    // cancel every navigation. The entry is logged first, so a cancelled address still appears as
    // "before:".
    if (!cancelContaining.empty() && address.find(cancelContaining) != std::wstring::npos)
        *cancel = VARIANT_TRUE;
    return S_OK;
}

HRESULT RecordingBrowser::OnNavigateComplete2(IDispatch*, const wchar_t* url)
{
    log.push_back(std::wstring(L"navigated:") + url);
    return S_OK;
}

HRESULT RecordingBrowser::OnDocumentComplete(IDispatch*, const wchar_t* url, bool isTopLevel)
{
    log.push_back(EventEntry(L"complete:", std::wstring(url) + (isTopLevel ? L":top" : L":frame"), waiting));
    return S_OK;
}

HRESULT RecordingBrowser::OnStatusTextChange(const wchar_t* text)
{
    log.push_back(std::wstring(L"status:") + text);
    return S_OK;
}

HRESULT RecordingBrowser::OnTitleChange(const wchar_t* title)
{
    log.push_back(std::wstring(L"title:") + title);
    return S_OK;
}

HRESULT RecordingBrowser::OnDownloadComplete()
{
    log.push_back(L"download");
    return S_OK;
}

HRESULT RecordingBrowser::OnDocClick(IHTMLEventObj*)
{
    log.push_back(L"click");
    return S_OK;
}

HRESULT RecordingBrowser::OnDocDblClick(IHTMLEventObj*)
{
    log.push_back(L"dblclick");
    return S_OK;
}

HRESULT RecordingBrowser::OnDocKeyDown(IHTMLEventObj*)
{
    log.push_back(L"keydown");
    return S_OK;
}

HRESULT RecordingBrowser::OnDocKeyPress(IHTMLEventObj*)
{
    log.push_back(L"keypress");
    return S_OK;
}

HRESULT RecordingBrowser::OnDocMouseDown(IHTMLEventObj*)
{
    log.push_back(L"mousedown");
    return S_OK;
}

HRESULT RecordingBrowser::OnDocMouseUp(IHTMLEventObj*)
{
    log.push_back(L"mouseup");
    return S_OK;
}

HRESULT RecordingBrowser::OnSelectionChange(IHTMLEventObj*)
{
    log.push_back(L"selectionchange");
    return S_OK;
}

bool RecordingBrowser::Contains(const std::wstring& entry) const
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

namespace {

// Shared between WatchNextMenu and the timer callback; null means nobody is watching, and the next
// tick then stops the timer.
MenuSeen* g_menuSeen = nullptr;

void CALLBACK InspectMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    // Looks for a popup menu window by its system class; the timer keeps firing every 10 ms until
    // one is visible.
    HWND menuWindow = FindWindowW(L"#32768", nullptr);
    if (!g_menuSeen) {
        KillTimer(nullptr, timer);
        return;
    }
    if (!menuWindow || !IsWindowVisible(menuWindow))
        return;
    KillTimer(nullptr, timer);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    g_menuSeen->open = menu != nullptr;
    // One entry per menu position in ids, states and labels, so index i is the same item in all
    // three; labels longer than 63 characters are cut off.
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        wchar_t label[64] = {};
        GetMenuStringW(menu, i, label, ARRAYSIZE(label), MF_BYPOSITION);
        g_menuSeen->ids.push_back(GetMenuItemID(menu, i));
        g_menuSeen->states.push_back(GetMenuState(menu, i, MF_BYPOSITION));
        g_menuSeen->labels.push_back(label);
    }
    // Keys are posted only after the menu has been read, as key-down and key-up pairs in the order
    // given.
    for (WPARAM key : g_menuSeen->keys) {
        PostMessageW(menuWindow, WM_KEYDOWN, key, 0);
        PostMessageW(menuWindow, WM_KEYUP, key, 0);
    }
}

} // namespace

// A thread timer with no window fires only while this thread dispatches messages, for instance
// inside a menu's modal loop.
void WatchNextMenu(MenuSeen* seen)
{
    g_menuSeen = seen;
    if (seen)
        SetTimer(nullptr, 0, 10, InspectMenu);
}
