// The markup of files carried by a direct IM, as plain text work: the link
// the editor shows for a file about to go, the zero-size picture that stands
// for each file in the message that goes, and, in the view, the box with
// its progress that each such picture becomes, then the preview of a
// picture once it is all there. Also where a received file is saved: its
// name comes from the buddy and is cleaned before it touches the disk.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The anchors of files embedded in the editor carry this name.
inline constexpr wchar_t kEmbedAnchorName[] = L"dimembed";
// What an incoming file with no usable name is saved as.
inline constexpr wchar_t kNoName[] = L"noname.unknown";

// One file a message carries.
struct EmbeddedItem {
    int number = 0;        // 1, 2, ... in document order; the stream's name
    std::wstring path;     // sent: the local file; received: where it is saved
    std::wstring name;     // the file name as shown
    ULONGLONG size = 0;    // sent: the file's size; received: what the sender announced
};

// The editor's link for the file at `path`, its name (escaped) filled into
// the editor's current font wrapper.
std::wstring EditorEmbedLink(const std::wstring& path, const std::wstring& fontWrapper);

// In the plain-text editor a file embedded shows as its name in brackets;
// the message's HTML (`html`, the typed text as HTML) gets the link for each
// of `paths` whose "[name]" is still in it, at its first place. Names the
// user deleted embed nothing.
std::wstring EmbedPlainTextFiles(const std::wstring& html, const std::vector<std::wstring>& paths);
std::wstring PlainTextEmbedMark(const std::wstring& path);

// "file:///C:/a%20b.png" back to "C:\a b.png"; "" for any other address.
std::wstring PathOfFileUrl(const std::wstring& url);

// The message about to go with each embedded file's anchor replaced by its
// placeholder picture, and the files in document order. `sizeOf` answers a
// file's size (0 when it cannot be read).
struct OutgoingEmbedding {
    std::wstring html;
    std::vector<EmbeddedItem> items;
};
OutgoingEmbedding PlaceEmbeddedFiles(const std::wstring& html, const std::wstring& messageId,
                                     const std::function<ULONGLONG(const std::wstring&)>& sizeOf);

// The pictures of a message that stand for its files ("aoldim:/" sources),
// taken out of the HTML before the sanitiser sees it: each is replaced by
// kItemMarker, and `items` lists them in document order. The last picture
// is item `itemCount`, the one before it one less, and so on; pictures
// beyond the count keep their number below 1 and carry no file.
inline constexpr wchar_t kItemMarker = L'\xE001';
struct EmbeddedPictures {
    std::wstring html;
    std::vector<EmbeddedItem> items;  // name: the picture's alt text, decoded; size: its "datasize"
};
EmbeddedPictures TakeEmbeddedPictures(const std::wstring& html, long itemCount);
// Puts `boxes` in place of the markers, in order; a marker without a box
// goes.
std::wstring PutBoxes(const std::wstring& html, const std::vector<std::wstring>& boxes);

// The id of an item's progress element in the view.
std::wstring ProgressElementId(const std::wstring& messageId, int number);
// The item's name and its progress, starting at 0 %.
std::wstring ItemContent(const std::wstring& name, const std::wstring& messageId, int number);
// The box an item shows as in the view; `content` is HTML.
std::wstring AttachmentBox(const std::wstring& path, const std::wstring& messageId, const std::wstring& content);
// The whole percentage of `expected` bytes done at `position` (from
// `start`); 100 once every byte is there, never above.
int ProgressPercent(ULONGLONG expected, ULONGLONG position, ULONGLONG start);
std::wstring ProgressText(int percent);
// The preview that replaces the progress of a picture `width` x `height`.
std::wstring PicturePreview(const std::wstring& path, int width, int height);

// Where an incoming item named `name` by the buddy is saved: in a folder of
// the message under `tempFolder`, under the cleaned name; a name already
// taken gets "(2)", "(3)", ... before its extension. `exists` answers
// whether a path is taken.
std::wstring ReceivedItemPath(const std::wstring& tempFolder, const std::wstring& messageId, const std::wstring& name,
                              const std::function<bool(const std::wstring&)>& exists);
