// The one policy for addresses the program did not write itself: which
// page a view may show itself, where a link goes, which links HTML from the
// network may keep, which addresses open as web pages, and whether a link
// is one to warn about before the user clicks it. Addresses come from
// buddies, profiles, messages, the server and the settings file, so nothing
// is followed because it merely looks harmless: only the web and mail
// schemes go to the shell, our own aim: and vlm:// links to the client, and
// everything else nowhere.
//
// What goes to the shell ends up on another program's command line, so it
// holds no control character, blank or double quote (each could end the
// address early and start an argument of the browser's own), and a web
// address names a host right after its "//" ("http:///C:/..." names none).
//
// Plain functions of strings, so they are tested without a window.
#pragma once

#include <string>

enum class LinkRoute {
    Shell,  // http, https, ftp, mailto: the user's default program
    Client, // aim: and vlm://: the client's own link handling
    Drop,   // file:, UNC paths, script schemes, programs, anything unknown
};

// Where a clicked link goes. Blanks around the address are ignored, as the
// browser control ignores them; a scheme with nothing after it goes nowhere.
// A client link may hold blanks (a screen name does), never a control
// character.
LinkRoute RouteOfLink(const std::wstring& url);

// Whether a link in HTML from the network keeps its address: one that goes
// to the shell, or an aim: link. The client's own vlm:// pages are not for
// others to link to.
bool IsLinkForMessages(const std::wstring& url);

// Whether the address is a web page the program may open for the user
// (a page the server hands back, a site from the settings, a buddy's status
// link): http or https as RouteOfLink sends it to the shell, with nothing
// around it.
bool IsWebPageAddress(const std::wstring& url);

// The lower-case scheme before the first ":" ("http", "aim"), or "" when the
// text does not start with one. A single letter is a drive, not a scheme.
std::wstring SchemeOf(const std::wstring& url);

// Whether the text is an address rather than a status message: a scheme of
// two or more characters, a colon and something after it.
bool LooksLikeUrl(const std::wstring& text);

// The view's own page: equal without regard to case, with any #fragment
// ignored on both sides ("About.htm#credits" is still About.htm). An empty
// page matches nothing.
bool IsSamePage(const std::wstring& url, const std::wstring& page);

// A link whose file would run or open as a program when downloaded: the
// extension of the last path segment, after query and fragment are cut off
// and %-escapes are decoded, is one of the dangerous ones. A local file
// (file: without a host, or a drive path) is always dangerous: it is on the
// disk already and opening it runs whatever it is.
bool IsDangerousLink(const std::wstring& url);

// The extensions IsDangerousLink knows, lower case, without the dot.
bool IsDangerousExtension(const std::wstring& extension);
