// What a toast's page shows, worked out from the toast's request before the
// page is loaded: which page, the picture, the sentence, the links and the
// colours. Everything here is plain values, so it can be checked without a
// browser and handed to a toast's thread as it is.
#pragma once

#include "notify/NotifySettings.h"

#include <windows.h>

#include <string>

// The pages and pictures of the toasts in the media library.
constexpr wchar_t kNotifyBuddyPage[] = L"res://VLMMedia.dll/NotifyBuddy.htm";
constexpr wchar_t kNotifyMiscPage[] = L"res://VLMMedia.dll/NotifyMisc.htm";
constexpr wchar_t kNoIconPicture[] = L"res://VLMMedia.dll/NoIcon.png";
constexpr wchar_t kNewMailPicture[] = L"res://VLMMedia.dll/NewMail.png";
constexpr wchar_t kNewMsgPicture[] = L"res://VLMMedia.dll/NewMsg.png";

// The buddy list theme's colours; without a theme the page keeps its own.
struct ToastColours {
    bool set = false;
    COLORREF background = 0;
    COLORREF border = 0;
    COLORREF text = 0;
};

struct NotifyPage {
    std::wstring url;
    std::wstring iconSrc;
    std::wstring infoHtml;
    std::wstring infoLink;
    std::wstring iconLink; // empty: the picture opens the info link
    ToastColours colours;
};

NotifyPage NotifyPageFor(const ToastRequest& request, const ToastColours& colours);

// The picture source a page may load for a buddy: a file on a local drive
// ("C:\..."), nothing else. A share, an address or a script would make the
// toast reach out where the buddy points it; those get the stand-in picture.
std::wstring BuddyIconSource(const std::wstring& path);

// "#RRGGBB", as the page's styles take a colour.
std::wstring HtmlColour(COLORREF colour);
