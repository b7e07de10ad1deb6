/*
 * Lists what the theme and style combos can offer by enumerating a folder with FindFirstFileW and
 * FindNextFileW. Each search handle lives in a FindCloser, so it is closed on every return. Both
 * lists come back sorted without regard to case.
 */
#include "settings/ThemeChoices.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace {

// Owns a search handle and closes it when the scope ends. It skips INVALID_HANDLE_VALUE, which is
// what a failed FindFirstFileW leaves.
struct FindCloser {
    HANDLE find;
    ~FindCloser()
    {
        if (find != INVALID_HANDLE_VALUE)
            FindClose(find);
    }
};

void SortNames(std::vector<std::wstring>& names)
{
    // _wcsicmp orders "azure", "Blue", "cyan" the same way whatever their case.
    std::sort(names.begin(), names.end(),
              [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
}

} // namespace

std::vector<std::wstring> ThemeFolderNames(const std::wstring& folder, const wchar_t* required)
{
    std::vector<std::wstring> names;
    // With an empty folder the pattern would be a bare "*" and would search the current directory,
    // so the list is returned empty instead.
    if (folder.empty())
        return names;
    WIN32_FIND_DATAW data;
    // `folder` must end in a backslash: "...\Themes\App\" becomes the pattern "...\Themes\App\*".
    FindCloser search{FindFirstFileW((folder + L"*").c_str(), &data)};
    if (search.find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Only real subfolders count; plain files and the "." and ".." entries are skipped.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || wcscmp(data.cFileName, L".") == 0
            || wcscmp(data.cFileName, L"..") == 0)
            continue;
        // A folder is kept only when "<folder><name>\<required>" exists. A null or empty
        // `required` keeps every folder.
        if (required && *required
            && GetFileAttributesW((folder + data.cFileName + L"\\" + required).c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        names.push_back(data.cFileName);
    } while (FindNextFileW(search.find, &data));
    SortNames(names);
    return names;
}

std::vector<std::wstring> ThemeStyleNames(const std::wstring& themeFolder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    FindCloser search{FindFirstFileW((themeFolder + L"Styles\\*.css").c_str(), &data)};
    if (search.find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring name = data.cFileName;
        const size_t dot = name.rfind(L'.');
        // The pattern also finds "*.cssx" through the short names.
        if (dot == std::wstring::npos || _wcsicmp(name.c_str() + dot, L".css") != 0)
            continue;
        names.push_back(name.substr(0, dot));
    } while (FindNextFileW(search.find, &data));
    SortNames(names);
    return names;
}
