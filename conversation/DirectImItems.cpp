/*
 * Builds and reads the markup for files carried by a direct IM, working on HTML as plain text. On
 * sending, EditorEmbedLink (or EmbedPlainTextFiles for the plain-text editor) puts a named anchor
 * around each file in the editor. PlaceEmbeddedFiles then turns those anchors into zero-size
 * pictures whose source is the item scheme, the message id and the item's number. On receiving,
 * TakeEmbeddedPictures swaps those pictures for kItemMarker before the sanitiser sees them, and
 * PutBoxes later puts a box at each marker. ProgressPercent, ProgressText and PicturePreview feed
 * the box's progress span, and ReceivedItemPath picks a free, cleaned file name.
 */
#include "conversation/DirectImItems.h"

#include "base/PathComponent.h"
#include "base/StringConv.h"
#include "conversation/ChatTheme.h"
#include "conversation/MessageHtml.h"
#include "html/HtmlSanitizer.h"
#include "html/HtmlScan.h"

#include <cwctype>
#include <optional>

namespace {

constexpr wchar_t kAttachPicture[] = L"res://VLMMedia.dll/PNG/Attach.png";
constexpr wchar_t kItemScheme[] = L"aoldim:/";
// How many names "(2)", "(3)", ... are tried before the message's folder
// counts as full.
constexpr int kMaxNameTries = 1000;

// True when `text` begins with `prefix`, case ignored; a match found anywhere but position 0
// counts as none.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    return FindTextNoCase(text, prefix, 0, 1) == 0;
}

// Whether the tag starting at `open` is of element `name` (lower case).
bool IsTag(const std::wstring& html, size_t open, const wchar_t* name)
{
    // Compares the characters after '<' with `name` one by one, then requires a space, '>' or '/',
    // so that "<abbr" is not read as an "a" tag.
    size_t at = open + 1;
    for (size_t i = 0; name[i]; ++i, ++at) {
        if (at >= html.size() || towlower(html[at]) != name[i])
            return false;
    }
    return at < html.size() && (iswspace(html[at]) || html[at] == L'>' || html[at] == L'/');
}

std::wstring AttributeText(const std::wstring& html, size_t open, size_t end, const wchar_t* name)
{
    const std::optional<std::wstring> value = TagAttributeValue(html, open, end, name);
    if (!value)
        return {};
    // Entities in the value read as the characters they stand for.
    std::wstring text = HtmlToPlainText(*value);
    // Only trailing white space is trimmed; leading white space stays in the name or path.
    while (!text.empty() && iswspace(text.back()))
        text.pop_back();
    return text;
}

std::wstring FileNameOfPath(const std::wstring& path)
{
    // Both separators count, so a path read back from a file URL and a Windows path give the same
    // name; without a separator the whole path is the name.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

std::wstring EditorEmbedLink(const std::wstring& path, const std::wstring& fontWrapper)
{
    // The anchor's name is what PlaceEmbeddedFiles looks for, and its href is the file's URL,
    // which PathOfFileUrl turns back into the path when the message goes.
    const std::wstring name = FillWrapper(fontWrapper, EscapeHtml(FileNameOfPath(path)));
    return L"<a href=\"" + EscapeHtml(FileUrlOfPath(path)) + L"\" name=\"" + kEmbedAnchorName + L"\"><img src=\""
        + kAttachPicture + L"\" width=\"16\" height=\"16\" style=\"border-style: none\" />" + name + L"</a>";
}

std::wstring PlainTextEmbedMark(const std::wstring& path)
{
    return L"[" + FileNameOfPath(path) + L"]";
}

std::wstring EmbedPlainTextFiles(const std::wstring& html, const std::vector<std::wstring>& paths)
{
    std::wstring out = html;
    size_t searchFrom = 0;
    for (const std::wstring& path : paths) {
        // The typed text reaches here as HTML, so the mark is escaped the same way before it is
        // searched for.
        const std::wstring mark = EscapeHtml(PlainTextEmbedMark(path));
        // The search resumes after the last link put in, so a path whose mark only comes earlier
        // is skipped. With the text "[b] [a]" and paths a, b, "[a]" is linked first and "[b]" is
        // then not found.
        const size_t at = out.find(mark, searchFrom);
        if (at == std::wstring::npos)
            continue;
        const std::wstring link = EditorEmbedLink(path, L"%s");
        out.replace(at, mark.size(), link);
        searchFrom = at + link.size();
    }
    return out;
}

std::wstring PathOfFileUrl(const std::wstring& url)
{
    // Any other scheme gives an empty path, which PlaceEmbeddedFiles treats as no file.
    if (!StartsWithNoCase(url, L"file:"))
        return {};
    size_t at = 5;
    while (at < url.size() && url[at] == L'/')
        ++at;
    // Percent escapes stand for UTF-8 bytes.
    std::string bytes;
    for (; at < url.size(); ++at) {
        const wchar_t c = url[at];
        // A '%' is decoded only when two hex digits follow ("%20" gives the byte 0x20, a space);
        // otherwise it stays a character. Every other character is re-encoded as UTF-8, with '/'
        // as '\\', so the decoded bytes and plain characters join into one UTF-8 string.
        if (c == L'%' && at + 2 < url.size() && HexDigitValue(url[at + 1]) >= 0 && HexDigitValue(url[at + 2]) >= 0) {
            bytes += static_cast<char>(HexDigitValue(url[at + 1]) * 16 + HexDigitValue(url[at + 2]));
            at += 2;
        } else {
            bytes += WideToUtf8(std::wstring(1, c == L'/' ? L'\\' : c));
        }
    }
    return Utf8ToWide(bytes);
}

OutgoingEmbedding PlaceEmbeddedFiles(const std::wstring& html, const std::wstring& messageId,
                                     const std::function<ULONGLONG(const std::wstring&)>& sizeOf)
{
    OutgoingEmbedding result;
    size_t at = 0;
    // Copies the HTML tag by tag, with the text before each tag going along with it, until an
    // embedded file's anchor is met.
    while (at < html.size()) {
        const size_t open = html.find(L'<', at);
        if (open == std::wstring::npos)
            break;
        const size_t end = HtmlTagEnd(html, open);
        if (end == std::wstring::npos)
            break;
        const std::optional<std::wstring> name = TagAttributeValue(html, open, end, L"name");
        // Only an "a" tag whose name attribute equals kEmbedAnchorName, case ignored, is an
        // embedded file; every other tag is copied as is.
        if (!IsTag(html, open, L"a") || !name || _wcsicmp(name->c_str(), kEmbedAnchorName) != 0) {
            result.html.append(html, at, end + 1 - at);
            at = end + 1;
            continue;
        }
        // The anchor goes up to its end tag (anchors do not nest).
        const size_t close = FindTextNoCase(html, L"</a", end, html.size());
        // Without an end tag, everything after the anchor counts as its content and is left out.
        const size_t closeEnd = close == std::wstring::npos ? std::wstring::npos : HtmlTagEnd(html, close);
        result.html.append(html, at, open - at);
        at = closeEnd == std::wstring::npos ? html.size() : closeEnd + 1;

        EmbeddedItem item;
        // The number is taken before the anchor is checked, so a skipped anchor leaves its number
        // to the next file, and numbers stay 1, 2, ... over the items kept.
        item.number = static_cast<int>(result.items.size()) + 1;
        item.path = PathOfFileUrl(AttributeText(html, open, end, L"href"));
        item.name = FileNameOfPath(item.path);
        // An anchor whose href is not a file URL, or whose path ends in a separator, is dropped
        // from the message with its content and carries no file.
        if (item.path.empty() || item.name.empty())
            continue;
        // Without a `sizeOf`, every size is announced as 0.
        item.size = sizeOf ? sizeOf(item.path) : 0;
        // For message "m1", the second file's src ends in "m1/2". The alt carries the file name,
        // and datasize tells the receiver the size.
        result.html += L"<img alt=\"" + EscapeHtml(item.name) + L"\" src=\"" + kItemScheme + EscapeHtml(messageId)
            + L"/" + std::to_wstring(item.number) + L"\" width=\"0\" height=\"0\" datasize=\""
            + std::to_wstring(item.size) + L"\"/>";
        result.items.push_back(item);
    }
    if (at < html.size())
        result.html.append(html, at, std::wstring::npos);
    return result;
}

EmbeddedPictures TakeEmbeddedPictures(const std::wstring& html, long itemCount)
{
    EmbeddedPictures result;
    // A marker the buddy typed is no item.
    std::wstring text;
    text.reserve(html.size());
    // Removing the markers first means that each marker left in `result.html` stands for a picture
    // found below.
    for (wchar_t c : html) {
        if (c != kItemMarker)
            text += c;
    }
    size_t at = 0;
    while (at < text.size()) {
        // Finds each "<img", case ignored. The tag counts as a picture only when IsTag confirms it
        // and its src starts with the item scheme; otherwise it is copied unchanged.
        const size_t open = FindTextNoCase(text, L"<img", at, text.size());
        if (open == std::wstring::npos)
            break;
        const size_t end = HtmlTagEnd(text, open);
        if (end == std::wstring::npos)
            break;
        const std::optional<std::wstring> src = TagAttributeValue(text, open, end, L"src");
        result.html.append(text, at, open - at);
        at = end + 1;
        if (!IsTag(text, open, L"img") || !src || !StartsWithNoCase(*src, kItemScheme)) {
            result.html.append(text, open, end + 1 - open);
            continue;
        }
        EmbeddedItem item;
        item.name = AttributeText(text, open, end, L"alt");
        const std::wstring size = AttributeText(text, open, end, L"datasize");
        // A datasize that does not start with a digit counts as 0; otherwise wcstoull reads its
        // leading digits.
        item.size = size.empty() || !iswdigit(size[0]) ? 0 : wcstoull(size.c_str(), nullptr, 10);
        result.items.push_back(item);
        result.html += kItemMarker;
    }
    if (at < text.size())
        result.html.append(text, at, std::wstring::npos);
    // The last picture is the last item.
    long number = itemCount;
    // Numbers are given from the end: with 3 pictures and `itemCount` 2 the pictures get 0, 1 and
    // 2, so only the last two map to files.
    for (auto item = result.items.rbegin(); item != result.items.rend(); ++item)
        item->number = static_cast<int>(number--);
    return result;
}

std::wstring PutBoxes(const std::wstring& html, const std::vector<std::wstring>& boxes)
{
    std::wstring out;
    size_t next = 0;
    // Each marker takes the next box; markers left after the boxes run out are dropped, and extra
    // boxes go unused.
    for (wchar_t c : html) {
        if (c != kItemMarker)
            out += c;
        else if (next < boxes.size())
            out += boxes[next++];
    }
    return out;
}

std::wstring ProgressElementId(const std::wstring& messageId, int number)
{
    // The same id names the progress span in ItemContent and the element the progress and preview
    // later address, e.g. "m1/2".
    return messageId + L"/" + std::to_wstring(number);
}

std::wstring ItemContent(const std::wstring& name, const std::wstring& messageId, int number)
{
    // The progress sits in a span of its own, so later progress changes only that span's text.
    return EscapeHtml(name) + L"<span id=\"" + EscapeHtml(ProgressElementId(messageId, number))
        + L"\">&nbsp;(0%)</span>";
}

std::wstring AttachmentBox(const std::wstring& path, const std::wstring& messageId, const std::wstring& content)
{
    // The box wraps a link to the file's URL; the icon's id is the message id followed by
    // "/Attach".
    return L"<div style='border: 1px solid #A7A6AA; width: 0px; height: auto; background-color: #EBE9ED; "
           L"vertical-align: bottom;'><div style='width: 100%; padding: 3px 3px 0px 3px;'><a href=\""
        + EscapeHtml(FileUrlOfPath(path)) + L"\"><nobr><img id=\"" + EscapeHtml(messageId) + L"/Attach\" src=\""
        + kAttachPicture + L"\" width=\"16\" height=\"16\" style=\"border-style: none\" />" + content
        + L"</nobr></a></div></div>";
}

int ProgressPercent(ULONGLONG expected, ULONGLONG position, ULONGLONG start)
{
    // At or before `start` nothing counts as done: 0 %, unless nothing is expected, in which case
    // it is 100 %.
    if (position <= start)
        return expected == 0 ? 100 : 0;
    if (expected == 0 || position - start >= expected)
        return 100;
    // Rounded down: with 200 bytes expected, start 50 and position 150, the result is 100 * 100 /
    // 200 = 50.
    return static_cast<int>((position - start) * 100 / expected);
}

std::wstring ProgressText(int percent)
{
    return L" (" + std::to_wstring(percent) + L"%)";
}

std::wstring PicturePreview(const std::wstring& path, int width, int height)
{
    // The picture is drawn no wider than itself and no wider than the view less 48 pixels, with
    // the height following the width in the picture's proportion. A picture that fails to load is
    // hidden, and one that loads calls the view's ScrollToBottomEx.
    return L"<br /><img alt=\"\" src=\"" + EscapeHtml(FileUrlOfPath(path))
        + L"\" style='margin: 3px 0 0 0; border: 1px solid #A7A6AA; width:expression(Math.min("
        + std::to_wstring(width) + L", (document.body.clientWidth - 48))); height:expression(width * "
        + std::to_wstring(height) + L" / " + std::to_wstring(width)
        + L");' onerror=\"style.display='none'\" onload=\"return ScrollToBottomEx();\" />";
}

std::wstring ReceivedItemPath(const std::wstring& tempFolder, const std::wstring& messageId, const std::wstring& name,
                              const std::function<bool(const std::wstring&)>& exists)
{
    std::wstring folder = tempFolder;
    // The message id is cleaned into one path component, so each message gets its own folder under
    // the temporary folder.
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    folder += SafePathComponent(messageId) + L"\\";
    const std::wstring safe = SafeFileNameFromBuddy(name, kNoName);
    std::wstring path = folder + safe;
    // Without an `exists` callback, the first name counts as free.
    if (!exists || !exists(path))
        return path;
    const size_t dot = safe.rfind(L'.');
    // A dot at position 0, or no dot at all, leaves no extension: ".profile" becomes
    // ".profile(2)", and "a.b.png" becomes "a.b(2).png".
    const std::wstring stem = dot == std::wstring::npos || dot == 0 ? safe : safe.substr(0, dot);
    const std::wstring extension = dot == std::wstring::npos || dot == 0 ? std::wstring() : safe.substr(dot);
    // Tries "(2)" up to "(999)" and returns the first free one; when none is free, the last one
    // tried is returned.
    for (int counter = 2; counter < kMaxNameTries; ++counter) {
        path = folder + stem + L"(" + std::to_wstring(counter) + L")" + extension;
        if (!exists(path))
            break;
    }
    return path;
}
