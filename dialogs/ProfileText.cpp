/*
 * Pulls the page colour out of stored profile XHTML with a case-insensitive search and index
 * arithmetic, and compares a profile's length against the account's limit.
 */
#include "dialogs/ProfileText.h"

#include <algorithm>
#include <cwctype>

std::optional<std::wstring> ProfileBackgroundColor(const std::wstring& xhtml)
{
    static const std::wstring kMarker = L"<body bgcolor=";
    // Each character pair is compared through towlower, and the first match in the text is the one
    // used.
    const auto found = std::search(xhtml.begin(), xhtml.end(), kMarker.begin(), kMarker.end(),
                                   [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
    if (found == xhtml.end())
        return std::nullopt;
    size_t start = static_cast<size_t>(found - xhtml.begin()) + kMarker.size();
    const size_t tagEnd = xhtml.find(L'>', start);
    if (tagEnd == std::wstring::npos)
        return std::nullopt;
    // A quoted value ends at its closing quote, an unquoted one at a space:
    // the body tag may carry more attributes after it.
    size_t end;
    // For example, <body bgcolor="#ffffff" text=x> gives #ffffff, and <body bgcolor=red/> gives
    // red, cut at the slash.
    if (start < tagEnd && xhtml[start] == L'"') {
        ++start;
        end = xhtml.find(L'"', start);
        if (end == std::wstring::npos || end > tagEnd)
            end = tagEnd;
    } else {
        end = xhtml.find_first_of(L" \t\r\n/", start);
        if (end == std::wstring::npos || end > tagEnd)
            end = tagEnd;
    }
    // An empty value, as in bgcolor="" or bgcolor=>, gives nullopt.
    if (end <= start)
        return std::nullopt;
    return xhtml.substr(start, end - start);
}

bool ProfileFitsLimit(std::optional<long> limit, size_t characters)
{
    if (!limit)
        return true;
    // A negative limit accepts nothing. The product is taken in 64 bits, so a limit of 100 allows
    // 50 characters, and 51 characters need 102 and fail.
    return *limit >= 0 && static_cast<unsigned long long>(*limit) >= 2ULL * characters;
}
