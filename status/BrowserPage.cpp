/*
 * Plain text helpers for recognising browser windows and reading what they report. One table ties
 * each known window class to its kind and DDE service, and it is searched by class or by kind.
 * ParseWindowInfoReply turns the ANSI bytes of a DDE answer into an address and a title, and the
 * two title helpers strip the browser's own name from window titles.
 */
#include "status/BrowserPage.h"

#include <windows.h>

namespace {

struct KnownBrowser {
    const wchar_t* windowClass;
    BrowserKind kind;
    const wchar_t* ddeService;
};

constexpr KnownBrowser kBrowsers[] = {
    {L"IEFrame", BrowserKind::InternetExplorer, nullptr},
    {L"MozillaUIWindowClass", BrowserKind::Firefox, L"firefox"},
    {L"OpWindow", BrowserKind::Opera, L"Opera"},
};

// Class names are compared as the window list reads them: at most this many
// characters.
constexpr size_t kClassNameChars = 24;

std::wstring FromAnsi(std::string_view bytes)
{
    if (bytes.empty())
        return std::wstring();
    // The first call only measures the wide length; a result of zero gives an empty string rather
    // than a string of NULs.
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], length);
    return text;
}

} // namespace

BrowserKind BrowserKindOfClass(std::wstring_view className)
{
    // substr clamps to the length, so a shorter name is compared whole; a match must equal the
    // table's class exactly within the first 24 characters.
    const std::wstring_view compared = className.substr(0, kClassNameChars);
    for (const KnownBrowser& browser : kBrowsers) {
        if (compared == browser.windowClass)
            return browser.kind;
    }
    return BrowserKind::None;
}

const wchar_t* BrowserDdeService(BrowserKind kind)
{
    for (const KnownBrowser& browser : kBrowsers) {
        // Internet Explorer's entry carries a null service, so its kind gives null here just as an
        // unknown kind does.
        if (browser.kind == kind)
            return browser.ddeService;
    }
    return nullptr;
}

std::wstring ListedBrowserTitle(const std::wstring& windowTitle)
{
    // rfind takes the last " - ", so "A - B - Mozilla Firefox" is listed as "A - B".
    const size_t dash = windowTitle.rfind(L" - ");
    return dash == std::wstring::npos ? windowTitle : windowTitle.substr(0, dash);
}

std::optional<BrowserPage> ParseWindowInfoReply(const char* data, size_t size)
{
    if (!data)
        return std::nullopt;
    std::string_view reply(data, size);
    // Text after a NUL that the server counted within its size is ignored.
    const size_t end = reply.find('\0');
    if (end != std::string_view::npos)
        reply = reply.substr(0, end);
    const size_t open = reply.find('"');
    if (open == std::string_view::npos)
        return std::nullopt;
    constexpr std::string_view kSeparator = "\",\"";
    // The search starts right after the opening quote, so the address may be empty: `"","News"`
    // gives address "" and title "News".
    const size_t separator = reply.find(kSeparator, open + 1);
    if (separator == std::string_view::npos)
        return std::nullopt;
    const size_t titleStart = separator + kSeparator.size();
    const size_t close = reply.find('"', titleStart);
    if (close == std::string_view::npos)
        return std::nullopt;
    BrowserPage page;
    page.address = FromAnsi(reply.substr(open + 1, separator - open - 1));
    page.title = FromAnsi(reply.substr(titleStart, close - titleStart));
    return page;
}

std::wstring NarrowOperaTitle(const std::wstring& title)
{
    static const std::wstring kPrefix = L"Opera - [";
    const size_t prefix = title.find(kPrefix);
    if (prefix == std::wstring::npos)
        return title;
    const size_t start = prefix + kPrefix.size();
    const size_t last = title.rfind(L']');
    // The last "]" must lie after the prefix; "Opera - [News]" gives "News", while "Opera - [News"
    // is kept whole.
    if (last == std::wstring::npos || last < start)
        return title;
    return title.substr(start, last - start);
}
