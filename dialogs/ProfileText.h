// The rules of the profile editor that need no window: the page colour a
// stored profile carries, and whether an edited profile fits the account's
// limit.
#pragma once

#include <optional>
#include <string>

// The value of "<body bgcolor=" (any case) in a profile's XHTML: inside its
// double quotes, or up to a space or the tag's end when it has none; nothing
// when the profile names no page colour.
std::optional<std::wstring> ProfileBackgroundColor(const std::wstring& xhtml);

// Whether a profile whose XHTML is `characters` long may be stored under the
// account's limit: the limit counts two for each character, and an account
// that reports no limit takes any length.
bool ProfileFitsLimit(std::optional<long> limit, size_t characters);
