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
