/*
 * Finds browser windows and reads the page each one shows. EnumWindows hands each top-level window
 * to CollectBrowser, which keeps those whose class BrowserKindOfClass knows, together with the
 * listed title. ReadBrowserPage then chooses a path by kind: Internet Explorer through its server
 * child window, accessibility and the HTML document; Firefox and Opera through a short-lived
 * CDdeClient that connects on the window-info topic and requests the active window. Every DDE
 * handle the client creates is released in its destructor, so each early return in Connect or
 * RequestPage leaves nothing open.
 */
#include "status/BrowserWindows.h"

#include <ddeml.h>
#include <mshtml.h>
#include <oleacc.h>
#include <servprov.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kDdeTimeoutMs = 1000;
constexpr wchar_t kWindowInfoTopic[] = L"WWW_GetWindowInfo";
// "-1" asks for the browser's active window.
constexpr wchar_t kActiveWindowItem[] = L"-1";

BOOL CALLBACK CollectBrowser(HWND hwnd, LPARAM lParam)
{
    // 25 characters hold the 24 that BrowserKindOfClass compares plus the terminator;
    // GetClassNameW cuts longer names to fit.
    wchar_t className[25] = {};
    GetClassNameW(hwnd, className, ARRAYSIZE(className));
    const BrowserKind kind = BrowserKindOfClass(className);
    if (kind == BrowserKind::None)
        return TRUE;
    const int length = GetWindowTextLengthW(hwnd);
    // One extra character makes room for the terminator GetWindowTextW writes; the string is then
    // cut to the count actually copied, which is shorter if the title shrank in between.
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(hwnd, &title[0], length + 1)));
    // lParam is the vector FindBrowserWindows passed; TRUE is returned for every window so the
    // enumeration runs to the end.
    reinterpret_cast<std::vector<BrowserWindow>*>(lParam)->push_back({kind, hwnd, ListedBrowserTitle(title)});
    return TRUE;
}

// The first child of `parent` with `windowClass` that takes input.
HWND FirstEnabledChild(HWND parent, const wchar_t* windowClass)
{
    for (HWND child = FindWindowExW(parent, nullptr, windowClass, nullptr); child;
         child = FindWindowExW(parent, child, windowClass, nullptr)) {
        if (IsWindowEnabled(child))
            return child;
    }
    return nullptr;
}

// The window that holds the page: tabbed versions put it in the enabled tab.
HWND InternetExplorerServer(HWND frame)
{
    // Each step falls back to the level above when a tab container is absent, so one chain finds
    // the server both in tabbed and untabbed frames.
    HWND tabs = FirstEnabledChild(frame, L"Frame Tab");
    HWND tab = FirstEnabledChild(tabs ? tabs : frame, L"TabWindowClass");
    HWND view = FindWindowExW(tab ? tab : frame, nullptr, L"Shell DocObject View", nullptr);
    return view ? FindWindowExW(view, nullptr, L"Internet Explorer_Server", nullptr) : nullptr;
}

std::optional<BrowserPage> ReadInternetExplorerPage(const BrowserWindow& window)
{
    HWND server = InternetExplorerServer(window.hwnd);
    if (!server)
        return std::nullopt;
    ComPtr<IAccessible> accessible;
    // By __uuidof: mingw-w64's oleacc and uuid libraries both define
    // IID_IAccessible, and naming it links both.
    if (FAILED(AccessibleObjectFromWindow(server, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(accessible.GetAddressOf()))))
        return std::nullopt;
    ComPtr<IServiceProvider> services;
    ComPtr<IHTMLWindow2> page;
    ComPtr<IHTMLDocument2> document;
    // The HTML window is obtained as a service of the accessible object; any failing call or null
    // result along the chain ends with nothing.
    if (FAILED(accessible.As(&services)) ||
        FAILED(services->QueryService(IID_IHTMLWindow2, IID_IHTMLWindow2, reinterpret_cast<void**>(page.GetAddressOf()))) ||
        !page || FAILED(page->get_document(&document)) || !document)
        return std::nullopt;
    BrowserPage result;
    BSTR text = nullptr;
    if (SUCCEEDED(document->get_title(&text)) && text)
        result.title = text;
    // SysFreeString does nothing on null, so it runs whether or not get_title filled the string;
    // text is reset so the URL read starts from null.
    SysFreeString(text);
    text = nullptr;
    if (SUCCEEDED(document->get_URL(&text)) && text)
        result.address = text;
    SysFreeString(text);
    if (result.title.empty())
        result.title = window.title;
    return result;
}

// One DDE client conversation, ended and let go however the request went.
class CDdeClient {
public:
    ~CDdeClient()
    {
        if (!instance_)
            return;
        if (conversation_)
            DdeDisconnect(conversation_);
        for (HSZ handle : strings_) {
            if (handle)
                DdeFreeStringHandle(instance_, handle);
        }
        DdeUninitialize(instance_);
    }

    bool Connect(const wchar_t* service, const wchar_t* topic)
    {
        // Resetting instance_ on failure makes the destructor skip all cleanup.
        if (DdeInitializeW(&instance_, &CDdeClient::Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
            instance_ = 0;
            return false;
        }
        HSZ serviceName = String(service);
        HSZ topicName = String(topic);
        // Handles created so far are already in strings_ and are freed by the destructor.
        if (!serviceName || !topicName)
            return false;
        conversation_ = DdeConnect(instance_, serviceName, topicName, nullptr);
        return conversation_ != nullptr;
    }

    // The text answer to a request for `item`, read within the size the
    // server gave.
    std::optional<BrowserPage> RequestPage(const wchar_t* item, DWORD timeoutMs)
    {
        HSZ itemName = String(item);
        if (!conversation_ || !itemName)
            return std::nullopt;
        HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation_, itemName, CF_TEXT, XTYP_REQUEST, timeoutMs,
                                             nullptr);
        if (!data)
            return std::nullopt;
        std::optional<BrowserPage> page;
        DWORD size = 0;
        // The reply is parsed only within the size DdeAccessData reports; when access fails the
        // result stays empty, but the data handle is still freed.
        if (const BYTE* bytes = DdeAccessData(data, &size)) {
            page = ParseWindowInfoReply(reinterpret_cast<const char*>(bytes), size);
            DdeUnaccessData(data);
        }
        DdeFreeDataHandle(data);
        return page;
    }

private:
    // The instance is client-only, so the callback handles nothing and returns null.
    static HDDEDATA CALLBACK Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

    HSZ String(const wchar_t* text)
    {
        HSZ handle = DdeCreateStringHandleW(instance_, text, CP_WINUNICODE);
        // A null handle is stored as well; the destructor skips nulls.
        strings_.push_back(handle);
        return handle;
    }

    DWORD instance_ = 0;
    HCONV conversation_ = nullptr;
    std::vector<HSZ> strings_;
};

} // namespace

std::vector<BrowserWindow> FindBrowserWindows()
{
    std::vector<BrowserWindow> windows;
    EnumWindows(&CollectBrowser, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::optional<BrowserPage> ReadDdeBrowserPage(const wchar_t* service, DWORD timeoutMs)
{
    CDdeClient client;
    // The client exists before the check so its destructor runs on every path; a null service
    // stops before Connect is called.
    if (!service || !client.Connect(service, kWindowInfoTopic))
        return std::nullopt;
    return client.RequestPage(kActiveWindowItem, timeoutMs);
}

std::optional<BrowserPage> ReadBrowserPage(const BrowserWindow& window)
{
    switch (window.kind) {
    case BrowserKind::InternetExplorer:
        return ReadInternetExplorerPage(window);
    case BrowserKind::Firefox:
        return ReadDdeBrowserPage(BrowserDdeService(window.kind), kDdeTimeoutMs);
    case BrowserKind::Opera: {
        std::optional<BrowserPage> page = ReadDdeBrowserPage(BrowserDdeService(window.kind), kDdeTimeoutMs);
        // Only Opera's title carries the browser's name around it; Firefox's title is used as
        // given.
        if (page)
            page->title = NarrowOperaTitle(page->title);
        return page;
    }
    default:
        return std::nullopt;
    }
}

std::wstring WindowProgramPath(HWND hwnd)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(hwnd, &processId);
    // Limited query rights are enough to read the image name; a process that cannot be opened
    // gives an empty path.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return std::wstring();
    wchar_t path[MAX_PATH] = {};
    DWORD size = ARRAYSIZE(path);
    const BOOL read = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    // On success size holds the characters written, not counting the terminator.
    return read ? std::wstring(path, size) : std::wstring();
}
