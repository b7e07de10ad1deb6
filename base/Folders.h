#pragma once

#include <optional>
#include <string>

// Creates every missing folder of a path, outermost first. The last element
// is taken to be a file name unless the path ends in a backslash. True when
// the folder exists afterwards.
bool CreateFolderPath(const std::wstring& path);

// The whole of a file, as bytes, when it exists and holds at most `limit`
// bytes; nothing otherwise. The file may be open for writing elsewhere.
std::optional<std::string> ReadSmallFile(const std::wstring& path, size_t limit);
