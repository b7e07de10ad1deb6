// The web browser windows open on the desktop, and what each says it shows:
// Internet Explorer through its page's document (accessibility hands it
// over), Firefox and Opera through their DDE servers. A browser that does
// not answer gives nothing; the caller keeps what it had.
#pragma once

#include "status/BrowserPage.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

struct BrowserWindow {
    BrowserKind kind = BrowserKind::None;
    HWND hwnd = nullptr;
    // The title as listed (ListedBrowserTitle).
    std::wstring title;
};

// Every top-level window of a known browser, in the system's window order.
std::vector<BrowserWindow> FindBrowserWindows();

// The page the browser window shows; nothing when the browser does not answer
// (no DDE server, a time-out, missing child windows or interfaces). An empty
// title from Internet Explorer's document gives way to the listed title.
std::optional<BrowserPage> ReadBrowserPage(const BrowserWindow& window);

// The answer of the DDE server `service` about its active window, waiting at
// most `timeoutMs`.
std::optional<BrowserPage> ReadDdeBrowserPage(const wchar_t* service, DWORD timeoutMs);

// The path of the program that owns `hwnd`; empty when it cannot be read.
std::wstring WindowProgramPath(HWND hwnd);
