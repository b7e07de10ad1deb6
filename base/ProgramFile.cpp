/*
 * Reads the running program's path, growing the buffer until GetModuleFileNameW fits, and derives
 * the folder from it. Reads the file version from that path's version resource, trying each
 * translation's FileVersion text before the fixed binary fields. ParseVersionText is the text
 * parser ProgramFileVersion uses.
 */
#include "base/ProgramFile.h"

#include <cwchar>
#include <cwctype>
#include <vector>

std::wstring ProgramPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the path was cut, so only a shorter result is
        // whole. The buffer doubles from 260 through 520, 1040 and so on up to 33280, and the
        // function gives up after that try.
        if (length < path.size())
            return std::wstring(path.data(), length);
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

std::wstring ProgramFolder()
{
    const std::wstring path = ProgramPath();
    const size_t slash = path.find_last_of(L"\\/");
    // The separator is kept: "C:\App\x.exe" gives "C:\App\".
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool ParseVersionText(const wchar_t* text, WORD parts[4])
{
    for (int i = 0; i < 4; ++i) {
        while (*text == L' ')
            ++text;
        // A leading sign or an empty part fails here, which stops wcstoul from accepting "-1" or
        // skipping to the next part.
        if (!iswdigit(*text))
            return false;
        wchar_t* end = nullptr;
        const unsigned long number = wcstoul(text, &end, 10);
        // On overflow wcstoul returns ULONG_MAX, which this check rejects as well.
        if (number > 0xFFFF)
            return false;
        parts[i] = static_cast<WORD>(number);
        text = end;
        while (*text == L' ')
            ++text;
        if (i < 3) {
            if (*text != L',' && *text != L'.')
                return false;
            ++text;
        }
    }
    return true;
}

bool ProgramFileVersion(WORD parts[4])
{
    const std::wstring path = ProgramPath();
    if (path.empty())
        return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return false;
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT translationSize = 0;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                       &translationSize)
        && translations) {
        // translationSize is in bytes, and each entry is two WORDs.
        for (UINT i = 0; i < translationSize / sizeof(Translation); ++i) {
            wchar_t block[64];
            // The block name is language then code page in hex: 0x0409 and 0x04B0 make "040904b0".
            swprintf(block, ARRAYSIZE(block), L"\\StringFileInfo\\%04x%04x\\FileVersion", translations[i].language,
                     translations[i].codePage);
            wchar_t* text = nullptr;
            UINT textSize = 0;
            if (VerQueryValueW(data.data(), block, reinterpret_cast<void**>(&text), &textSize) && text
                && textSize > 0 && ParseVersionText(text, parts))
                return true;
        }
    }
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || !info
        || infoSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    // The fixed block packs two parts per DWORD, high word first: 0x00010002 gives 1 and 2.
    parts[0] = HIWORD(info->dwFileVersionMS);
    parts[1] = LOWORD(info->dwFileVersionMS);
    parts[2] = HIWORD(info->dwFileVersionLS);
    parts[3] = LOWORD(info->dwFileVersionLS);
    return true;
}
