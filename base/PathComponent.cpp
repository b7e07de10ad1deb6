#include "base/PathComponent.h"

#include <algorithm>
#include <cwctype>

namespace {

// Longer names are cut: the whole path must stay within what the file
// functions take, and no screen name or room name comes near this.
constexpr size_t kMaxComponent = 120;

bool IsReservedDeviceName(std::wstring_view name)
{
    const std::wstring_view base = name.substr(0, name.find(L'.'));
    std::wstring upper(base);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](wchar_t c) { return std::towupper(c); });
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (upper == device)
            return true;
    }
    return upper.size() == 4 && (upper.compare(0, 3, L"COM") == 0 || upper.compare(0, 3, L"LPT") == 0)
        && upper[3] >= L'1' && upper[3] <= L'9';
}

void TrimTrailingDotsAndSpaces(std::wstring& name)
{
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
}

// The embedding, override and isolate marks of bidirectional text, and the
// plain direction marks.
bool IsDirectionMark(wchar_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::wstring SafePathComponent(std::wstring_view name)
{
    std::wstring safe;
    safe.reserve(name.size());
    for (wchar_t c : name.substr(0, kMaxComponent)) {
        if (c < 0x20 || c == 0x7F || IsDirectionMark(c) || wcschr(L"<>:\"/\\|?*", c))
            safe += L'_';
        else
            safe += c;
    }
    TrimTrailingDotsAndSpaces(safe);
    if (safe.empty() || IsReservedDeviceName(safe))
        safe.insert(safe.begin(), L'_');
    return safe;
}

std::wstring SafeFileNameFromBuddy(std::wstring_view name, const std::wstring& fallback)
{
    // Folders the name claims are dropped, and so is a trailing separator:
    // "a/b/" is "b".
    while (!name.empty() && (name.back() == L'/' || name.back() == L'\\'))
        name.remove_suffix(1);
    const size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    // "..", "." and names of nothing but dots and spaces name no file.
    if (name.find_first_not_of(L". ") == std::wstring_view::npos)
        return fallback;
    return SafePathComponent(name);
}
