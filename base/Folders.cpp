/*
 * Two file helpers: one creates each folder above a path with one CreateDirectoryW per backslash,
 * and the other reads a whole file into a byte string under a size limit.
 */
#include "base/Folders.h"

#include "base/ScopedHandle.h"

#include <windows.h>

bool CreateFolderPath(const std::wstring& path)
{
    const size_t lastSlash = path.find_last_of(L'\\');
    if (lastSlash == std::wstring::npos)
        return false;
    const std::wstring folder = path.substr(0, lastSlash + 1);
    // Creating a drive or a folder that exists fails; only the end result counts.
    for (size_t slash = folder.find(L'\\'); slash != std::wstring::npos; slash = folder.find(L'\\', slash + 1)) {
        if (slash > 0)
            CreateDirectoryW(folder.substr(0, slash).c_str(), nullptr);
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> ReadSmallFile(const std::wstring& path, size_t limit)
{
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
    LARGE_INTEGER size = {};
    // A negative size or one over the limit is rejected before allocating, so the string never
    // holds more than limit bytes.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || static_cast<ULONGLONG>(size.QuadPart) > limit)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips ReadFile and gives an empty string; a short read counts as failure.
    if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size()))
        return std::nullopt;
    return bytes;
}

