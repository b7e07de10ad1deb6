/*
 * Sends a link to the shell or to the client, as RouteOfLink decides, through two function-static
 * handler slots. The shell slot starts as the shell's open verb and the client slot starts empty.
 * FollowLink and OpenWebPage read the slots on every call. The Set functions swap a slot through
 * Replace, which returns the old handler.
 */
#include "html/LinkOpener.h"

#include "html/LinkPolicy.h"

#include <shellapi.h>

#include <utility>

namespace {

// The verb "open" on a web or mail address starts the user's default
// browser or mail program.
void OpenWithShell(HWND owner, const std::wstring& url)
{
    ShellExecuteW(owner, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}


LinkHandler& ShellHandler()
{
    static LinkHandler handler = OpenWithShell;
    return handler;
}

// Empty until the program's link handling is installed at start-up.
LinkHandler& ClientHandler()
{
    static LinkHandler handler;
    return handler;
}

LinkHandler Replace(LinkHandler& slot, LinkHandler handler, void (*fallback)(HWND, const std::wstring&))
{
    LinkHandler previous = std::move(slot);
    // An empty handler restores the fallback: OpenWithShell for the shell, and an empty slot for
    // the client.
    slot = handler ? std::move(handler) : (fallback ? LinkHandler(fallback) : LinkHandler());
    return previous;
}

} // namespace

LinkRoute FollowLink(HWND owner, const std::wstring& url)
{
    const LinkRoute route = RouteOfLink(url);
    if (route == LinkRoute::Shell)
        ShellHandler()(owner, url);
    else if (route == LinkRoute::Client) {
        // With no client handler installed, a client link opens nothing and is reported as Drop.
        if (!ClientHandler())
            return LinkRoute::Drop;
        ClientHandler()(owner, url);
    }
    return route;
}

bool OpenWebPage(HWND owner, const std::wstring& url)
{
    if (!IsWebPageAddress(url))
        return false;
    ShellHandler()(owner, url);
    return true;
}

LinkHandler SetShellLinkHandler(LinkHandler handler)
{
    return Replace(ShellHandler(), std::move(handler), OpenWithShell);
}

LinkHandler SetClientLinkHandler(LinkHandler handler)
{
    return Replace(ClientHandler(), std::move(handler), nullptr);
}
