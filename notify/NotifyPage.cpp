/*
 * Turns a ToastRequest into the page a toast loads. New-mail and new-IM toasts get the misc page
 * with a fixed picture, and every other kind gets the buddy page with the buddy's picture path
 * checked first.
 */
#include "notify/NotifyPage.h"

#include <cwctype>

std::wstring BuddyIconSource(const std::wstring& path)
{
    // Only a path such as "C:\pics\a.png" passes; "C:\" alone is too short, and
    // "\\host\share\a.png" fails the drive test.
    const bool drivePath = path.size() > 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    // Device names ("\\?\", "\\.\") and parent steps have no place in a
    // cached picture's path either.
    if (!drivePath || path.find(L"..") != std::wstring::npos || path.find(L'\0') != std::wstring::npos ||
        path.find_first_of(L"\r\n\"<>|*?") != std::wstring::npos)
        return kNoIconPicture;
    return path;
}

std::wstring HtmlColour(COLORREF colour)
{
    wchar_t text[8];
    // Eight characters hold "#RRGGBB" and its terminator; RGB(255,128,0) gives "#FF8000".
    swprintf(text, 8, L"#%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

NotifyPage NotifyPageFor(const ToastRequest& request, const ToastColours& colours)
{
    NotifyPage page;
    page.infoHtml = request.infoHtml;
    page.infoLink = request.infoLink;
    page.colours = colours;
    switch (request.kind) {
    case kToastNewMail:
        page.url = kNotifyMiscPage;
        page.iconSrc = kNewMailPicture;
        break;
    case kToastNewIm:
        page.url = kNotifyMiscPage;
        page.iconSrc = kNewMsgPicture;
        break;
    default:
        page.url = kNotifyBuddyPage;
        page.iconSrc = BuddyIconSource(request.iconPath);
        page.iconLink = request.iconLink;
        break;
    }
    return page;
}
