// Names that arrive from another user (the files and folders of a transfer)
// made safe to create on Windows, before anything touches the disk. A name is
// split into its levels at "/" and "\"; each level keeps only what can be one
// harmless path component:
// - no "", "." or "..", which would name this folder or its parent;
// - no control characters and no direction marks or overrides (U+202E and
//   friends), which would make "exe.txt" show as "txt.exe";
// - none of < > : " | ? * (a ":" would open an alternate data stream), no
//   trailing dots or spaces (Windows drops them, so "a." would be "a");
// - no device names (CON, NUL, COM1 ...), with or without an extension:
//   those get a "_" in front;
// - malformed UTF-8 becomes "_"; a level is cut to kMaxComponentBytes.
// A level with nothing left is dropped; a name with no level left becomes
// kFallbackName. The levels are joined again by the caller, under the
// receiving folder, which still checks that the result lies inside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oscar {

constexpr size_t kMaxComponentBytes = 200;
constexpr size_t kMaxPathLevels = 32;
constexpr std::string_view kFallbackName = "file";

std::string SafeComponent(std::string_view utf8);
// The levels of a relative path, each cleaned; never empty.
std::vector<std::string> SafeRelativePath(std::string_view utf8);

} // namespace oscar
