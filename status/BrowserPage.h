// What the browser-address status window reads of a web browser's window,
// as plain text work: which browsers it knows by their top-level window
// class, the title a browser window is listed with, and the answer a
// browser's DDE server gives to "WWW_GetWindowInfo".
//
// The DDE answer comes from another program and is handed over as a block
// of bytes of the size that program gave; it need not end in a NUL, so it is
// only ever read within that size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class BrowserKind : int {
    None = 0,
    InternetExplorer = 1,
    Firefox = 2,
    Opera = 4,
};

// The kind of browser whose top-level window has this class (only the
// first 24 characters of a class name count); None for any other window.
BrowserKind BrowserKindOfClass(std::wstring_view className);
// The DDE service a browser answers on ("firefox", "Opera"); null for a
// browser that is read another way.
const wchar_t* BrowserDdeService(BrowserKind kind);

// A browser window's title as the list shows it: the page title without the
// " - " and browser name that follow it (the whole title when it has none).
std::wstring ListedBrowserTitle(const std::wstring& windowTitle);

struct BrowserPage {
    std::wstring address;
    std::wstring title;
};

// The page a "WWW_GetWindowInfo" answer names: the address between the first
// double quote and the next `","`, the title from there to the next double
// quote. Nothing when the answer does not have that shape. The bytes are the
// system's ANSI code page; a NUL ends the answer early.
std::optional<BrowserPage> ParseWindowInfoReply(const char* data, size_t size);

// Opera puts its own name around the page title ("Opera - [title]"): the
// text between "Opera - [" and the last "]" after it; the title unchanged
// when it does not have that form.
std::wstring NarrowOperaTitle(const std::wstring& title);
