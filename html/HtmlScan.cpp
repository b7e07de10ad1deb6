#include "html/HtmlScan.h"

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
