// Scanning HTML text by hand, for the few places that change markup in place
// (cleaning a body for the log, smileys shown as text) rather than parse it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The index of the '>' that ends the tag starting at `open` (its '<'),
// quoted attribute values skipped; npos when the text ends first.
size_t HtmlTagEnd(std::wstring_view text, size_t open);

// The first place of `what` in `text` between `from` and `end`, letters
// compared without case; npos when there is none.
size_t FindTextNoCase(const std::wstring& text, const wchar_t* what, size_t from, size_t end);

// The value of attribute `name` inside the tag text [open, end) as written
// (entities not decoded); nothing when the tag has no such attribute.
std::optional<std::wstring> TagAttributeValue(const std::wstring& text, size_t open, size_t end, const wchar_t* name);

// "<" ">" "&" and both quotes as entities, so the text stays text in element
// content and in attribute values alike.
std::wstring EscapeHtml(const std::wstring& text);
