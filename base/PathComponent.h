// Names from the network (screen names, rooms, files a buddy sends) made
// into one harmless component of a local path, before they touch the disk.
#pragma once

#include <string>
#include <string_view>

// A name as one component of a path: separators, reserved characters,
// control characters and the marks that turn text around (so "exe.txt"
// cannot show as "txt.exe") become "_", trailing dots and spaces go, and
// names Windows keeps for devices or that mean "this" or "the parent"
// folder get a leading "_". A name that is already a valid, ordinary file
// name comes back unchanged, so folders written before stay found.
std::wstring SafePathComponent(std::wstring_view name);

// A file name a buddy gives: only its last part when it names folders, made
// one safe component; `fallback` when nothing of it is left.
std::wstring SafeFileNameFromBuddy(std::wstring_view name, const std::wstring& fallback);
