/*
 * Low-level helpers over raw tag text: finding the '>' that closes a tag while skipping quoted
 * values, searching without case, reading one attribute's value as written, and escaping text for
 * HTML. Positions are indices into the caller's wide string, and npos or an empty optional means
 * "not found".
 */
#include "html/HtmlScan.h"

#include <cwctype>

// Only the start of a match has to lie before end; its letters may run on up to the end of the
// text. An empty what matches at from whenever from is before end.
size_t FindTextNoCase(const std::wstring& text, const wchar_t* what, size_t from, size_t end)
{
    for (size_t at = from; at < end && at < text.size(); ++at) {
        size_t i = 0;
        while (what[i] && at + i < text.size() && towlower(text[at + i]) == towlower(what[i]))
            ++i;
        if (!what[i])
            return at;
    }
    return std::wstring::npos;
}

std::optional<std::wstring> TagAttributeValue(const std::wstring& text, size_t open, size_t end, const wchar_t* name)
{
    const std::wstring needle = std::wstring(name) + L"=";
    // For the tag text '<td xbgcolor=1 bgcolor=red>', the first hit follows 'x' and is skipped.
    // The second follows a space and yields red, which ends at the '>'.
    for (size_t at = FindTextNoCase(text, needle.c_str(), open, end); at != std::wstring::npos;
         at = FindTextNoCase(text, needle.c_str(), at + 1, end)) {
        // Only a whole attribute name: "xbgcolor=" is not "bgcolor=".
        if (at > open && !iswspace(text[at - 1]))
            continue;
        size_t valueStart = at + needle.size();
        if (valueStart >= end)
            return std::wstring();
        const wchar_t quote = text[valueStart];
        if (quote == L'"' || quote == L'\'') {
            // The closing quote is searched for in the whole text, so a value whose closing quote
            // lies past end gives no value at all.
            const size_t close = text.find(quote, valueStart + 1);
            if (close == std::wstring::npos || close > end)
                return std::nullopt;
            return text.substr(valueStart + 1, close - valueStart - 1);
        }
        size_t valueEnd = valueStart;
        while (valueEnd < end && !iswspace(text[valueEnd]) && text[valueEnd] != L'>')
            ++valueEnd;
        return text.substr(valueStart, valueEnd - valueStart);
    }
    return std::nullopt;
}


size_t HtmlTagEnd(std::wstring_view text, size_t open)
{
    wchar_t quote = 0;
    for (size_t at = open + 1; at < text.size(); ++at) {
        const wchar_t c = text[at];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
        } else if (c == L'>') {
            return at;
        }
    }
    return std::wstring_view::npos;
}

std::wstring EscapeHtml(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'&':
            out += L"&amp;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        case L'\'':
            out += L"&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}
