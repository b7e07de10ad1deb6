/*
 * Prepares an incoming message's HTML for the conversation view. BuildMessageBody first takes the
 * body tag's background colour, before anything changes the markup. It can then turn smiley
 * pictures whose address carries hex-encoded text back into that text, and it sanitizes the
 * result. The result is wrapped twice in a div carrying the escaped message id: once as is with
 * the background, and once with font tags dropped and no background. The helpers scan tags
 * case-insensitively through HtmlTagEnd and TagAttributeValue, and a tag they cannot close is left
 * as text.
 */
#include "conversation/ChatBody.h"

#include "base/StringConv.h"
#include "conversation/MessageTemplate.h"
#include "html/HtmlSanitizer.h"
#include "html/HtmlScan.h"

#include <cwctype>
#include <initializer_list>

namespace {

// A decoded smiley text longer than this is no shortcut.
constexpr size_t kMaxSmileyText = 64;

wchar_t Lower(wchar_t c)
{
    return static_cast<wchar_t>(towlower(c));
}

bool StartsWithNoCase(const std::wstring& text, size_t at, const wchar_t* prefix)
{
    // Running out of text before the prefix ends means no match, so a prefix near the end never
    // reads past the string.
    for (size_t i = 0; prefix[i]; ++i) {
        if (at + i >= text.size() || Lower(text[at + i]) != Lower(prefix[i]))
            return false;
    }
    return true;
}

size_t FindNoCase(const std::wstring& text, const wchar_t* what, size_t from, size_t end)
{
    for (size_t at = from; at < end && at < text.size(); ++at) {
        if (StartsWithNoCase(text, at, what))
            return at;
    }
    return std::wstring::npos;
}

// The element name of the tag at `open` ("<name" or "</name"), lower case.
std::wstring TagName(const std::wstring& text, size_t open, bool* closing)
{
    size_t at = open + 1;
    *closing = at < text.size() && text[at] == L'/';
    if (*closing)
        ++at;
    std::wstring name;
    // Stops at the first non-alphanumeric character: "<DIV class=x>" gives "div", and "</p>" gives
    // "p" with *closing set.
    while (at < text.size() && iswalnum(text[at]))
        name += Lower(text[at++]);
    return name;
}

// Drops every start and end tag of the named elements, keeping what lies
// between them.
std::wstring RemoveTags(const std::wstring& html, std::initializer_list<const wchar_t*> names)
{
    std::wstring out;
    out.reserve(html.size());
    size_t at = 0;
    while (at < html.size()) {
        const size_t open = html.find(L'<', at);
        if (open == std::wstring::npos) {
            out.append(html, at, std::wstring::npos);
            break;
        }
        out.append(html, at, open - at);
        bool closing = false;
        const std::wstring name = TagName(html, open, &closing);
        const size_t end = HtmlTagEnd(html, open);
        bool drop = false;
        for (const wchar_t* candidate : names)
            drop = drop || name == candidate;
        // Start and end tags alike are dropped. A tag that is kept, or cannot be closed, emits
        // only its "<" and resumes right after it, so the rest is copied as text by the following
        // rounds.
        if (drop && end != std::wstring::npos) {
            at = end + 1;
        } else {
            out += L'<';
            at = open + 1;
        }
    }
    return out;
}

// The characters hex byte pairs spell; an odd leading digit is a byte alone.
std::optional<std::wstring> DecodeHexText(const std::wstring& hex)
{
    // At most 2 * 64 = 128 hex digits, that is 64 characters.
    if (hex.empty() || hex.size() > 2 * kMaxSmileyText)
        return std::nullopt;
    std::wstring text;
    size_t at = 0;
    // Example: "abc" has odd length, so "a" alone gives 10 and "bc" then gives 188.
    if (hex.size() % 2 == 1) {
        const int digit = HexDigitValue(hex[0]);
        if (digit < 0)
            return std::nullopt;
        text += static_cast<wchar_t>(digit);
        at = 1;
    }
    for (; at + 1 < hex.size(); at += 2) {
        const int high = HexDigitValue(hex[at]);
        const int low = HexDigitValue(hex[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        text += static_cast<wchar_t>(high * 16 + low);
    }
    return text;
}

std::optional<std::wstring> SmileyTextOfAddress(std::wstring address)
{
    // Only addresses containing "aolbart:/1024", in any case, carry smiley text. Trailing slashes
    // are dropped so that the text is the last path segment.
    if (FindNoCase(address, L"aolbart:/1024", 0, address.size()) == std::wstring::npos)
        return std::nullopt;
    while (!address.empty() && address.back() == L'/')
        address.pop_back();
    const size_t slash = address.rfind(L'/');
    if (slash == std::wstring::npos)
        return std::nullopt;
    return DecodeHexText(address.substr(slash + 1));
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::wstring StripParagraphTags(const std::wstring& html)
{
    return RemoveTags(html, {L"div", L"p"});
}

bool IsAcceptableBackgroundColor(const std::wstring& color)
{
    // Accepts either "#" with six hex digits, or 1 to 32 ASCII letters as a colour name; "#12345g"
    // and "light-blue" both fail.
    if (color.size() == 7 && color[0] == L'#') {
        for (size_t i = 1; i < color.size(); ++i) {
            if (HexDigitValue(color[i]) < 0)
                return false;
        }
        return true;
    }
    if (color.empty() || color.size() > 32)
        return false;
    for (wchar_t c : color) {
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')))
            return false;
    }
    return true;
}

std::optional<std::wstring> BodyBackgroundColor(const std::wstring& html)
{
    for (size_t open = FindNoCase(html, L"<body", 0, html.size()); open != std::wstring::npos;
         open = FindNoCase(html, L"<body", open + 1, html.size())) {
        const size_t afterName = open + 5;
        // Skips longer names such as "<bodyx". Only the first real body tag counts, and if that
        // tag is unclosed there is no colour.
        if (afterName < html.size() && iswalnum(html[afterName]))
            continue;
        const size_t end = HtmlTagEnd(html, open);
        if (end == std::wstring::npos)
            return std::nullopt;
        return TagAttributeValue(html, open, end, L"bgcolor");
    }
    return std::nullopt;
}

std::wstring RemoveFontTags(const std::wstring& html)
{
    return RemoveTags(html, {L"font"});
}

std::wstring SmileyPicturesAsText(const std::wstring& html)
{
    std::wstring out;
    size_t at = 0;
    for (;;) {
        const size_t open = FindNoCase(html, L"<img", at, html.size());
        if (open == std::wstring::npos)
            break;
        const size_t end = HtmlTagEnd(html, open);
        // An unclosed img ends the scan; everything from where copying stopped goes out unchanged.
        if (end == std::wstring::npos)
            break;
        out.append(html, at, open - at);
        const std::optional<std::wstring> src = TagAttributeValue(html, open, end, L"src");
        const std::optional<std::wstring> text = src ? SmileyTextOfAddress(*src) : std::nullopt;
        // The decoded text is escaped because it becomes markup; an img whose address does not
        // decode is copied as is.
        if (text)
            out += EscapeHtml(*text);
        else
            out.append(html, open, end + 1 - open);
        at = end + 1;
    }
    out.append(html, at, std::wstring::npos);
    return out;
}

MessageBody BuildMessageBody(const MessageBodyInput& input)
{
    // Read from the raw HTML, before smiley replacement and sanitizing can change the body tag.
    std::optional<std::wstring> background = BodyBackgroundColor(input.html);
    if (background && !IsAcceptableBackgroundColor(*background))
        background.reset();
    const std::wstring raw = input.smileysAsText ? SmileyPicturesAsText(input.html) : input.html;
    const std::wstring clean = SanitizeMessageHtml(raw);
    const std::wstring id = EscapeHtml(input.id);

    MessageBody result;
    result.plainBody = L"<div id=\"" + id + L"\">" + RemoveFontTags(clean) + L"</div>";
    if (background) {
        // A background equal, ignoring case, to the view's own is shown as transparent.
        const std::wstring shown = EqualNoCase(*background, input.viewBackground) ? L"transparent" : *background;
        result.body = L"<div id=\"" + id + L"\" style=\"background-color: " + shown + L"\">" + clean + L"</div>";
    } else {
        result.body = L"<div id=\"" + id + L"\">" + clean + L"</div>";
    }
    return result;
}
