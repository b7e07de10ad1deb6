// Scanning HTML text by hand, for the few places that change markup in place
// (cleaning a body for the log, smileys shown as text) rather than parse it.
#pragma once

#include <string>
#include <string_view>

// The index of the '>' that ends the tag starting at `open` (its '<'),
// quoted attribute values skipped; npos when the text ends first.
size_t HtmlTagEnd(std::wstring_view text, size_t open);

// "<" ">" "&" and both quotes as entities, so the text stays text in element
// content and in attribute values alike.
std::wstring EscapeHtml(const std::wstring& text);
