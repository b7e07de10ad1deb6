/*
 * Tracks the files of direct IMs, sent and received, for each message, from markup to bytes on
 * disk and progress in the view. Attach turns a message's embedded anchors into placeholders and
 * hands the layer one stream per file. Resolve, when a message is shown, turns its placeholders
 * into boxes and registers each received file under a free path. OnItemData writes received
 * streams and OnItemProgress follows sent ones, both reporting through ShowProgress; OnItemsDone
 * closes, copies to the log folder and forgets the items of one direction. Items are found by
 * direction, message id and number, so Attach or Resolve must come first for an item to get data
 * or progress.
 */
#include "conversation/DirectImTransfer.h"

#include "base/ComTypes.h"
#include "base/Folders.h"
#include "base/PathComponent.h"
#include "base/PictureSize.h"
#include "conversation/MessageHtml.h"
#include "html/HtmlScan.h"

#include <wrl/client.h>

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace {

// Received data is copied in reads of at most 64 KiB.
constexpr ULONG kChunk = 64 * 1024;

bool PathTaken(const std::wstring& path)
{
    // Any path whose attributes can be read counts as taken, whether a file or a folder.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

ULONGLONG FileSize(const std::wstring& path)
{
    // Another program may have the file open for writing; a file that cannot
    // be read counts as empty.
    ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    // A failed open is released from the wrapper rather than closed, and the file counts as empty.
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return 0;
    }
    LARGE_INTEGER size = {};
    // A size that cannot be read also counts as 0.
    return GetFileSizeEx(file.get(), &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
}

std::wstring FolderOf(const std::wstring& path)
{
    // Keeps the trailing backslash, so a name can follow directly; a path without a backslash has
    // no folder.
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

// One file of one message. Sent items are made by Attach and received ones by Resolve; `output`
// stays open between pieces of data, and `written` is where the next piece goes.
struct CDirectImTransfer::Item {
    Direction direction = Direction::Sent;
    std::wstring messageId;
    EmbeddedItem item;
    ScopedHandle output;     // a received file being written
    ULONGLONG written = 0;
    bool complete = false;   // every byte there (or sent)
    bool previewed = false;  // the progress made way for the preview
};

CDirectImTransfer::CDirectImTransfer(std::wstring tempFolder) : tempFolder_(std::move(tempFolder))
{
    // A trailing backslash is added so that file and folder names can follow directly.
    if (!tempFolder_.empty() && tempFolder_.back() != L'\\')
        tempFolder_ += L'\\';
}

CDirectImTransfer::~CDirectImTransfer() = default;

HRESULT CDirectImTransfer::Attach(AIMCC::IAccSession* account, AIMCC::IAccIm* message, const std::wstring& html,
                                  const std::wstring& messageId)
{
    if (!account || !message)
        return E_POINTER;
    // FileSize answers each file's size, so a file that cannot be read is announced as 0 bytes.
    const OutgoingEmbedding embedding = PlaceEmbeddedFiles(html, messageId, FileSize);
    std::vector<std::unique_ptr<Item>> attached;
    for (const EmbeddedItem& file : embedding.items) {
        ComPtr<AIMCC::IAccStream> stream;
        ScopedBstr path(file.path);
        HRESULT hr = account->CreateFileStream(path.get(), &stream);
        // A success that yields no stream counts as a failure.
        if (SUCCEEDED(hr) && !stream)
            hr = E_FAIL;
        if (SUCCEEDED(hr)) {
            // Each stream is named by the item's number as text, the name Find later compares
            // against and the one the layer hands back with data or progress.
            ScopedBstr name(std::to_wstring(file.number));
            hr = message->AttachStream(name.get(), stream.Get());
        }
        // On any failure the method returns before the text is set and before any item is kept, so
        // none of this message's files are tracked.
        if (FAILED(hr))
            return hr;
        auto item = std::make_unique<Item>();
        item->direction = Direction::Sent;
        item->messageId = messageId;
        item->item = file;
        attached.push_back(std::move(item));
    }
    ScopedBstr text(embedding.html);
    ScopedBstr mime(L"text/html");
    // The text that goes carries the placeholders in place of the anchors.
    if (const HRESULT hr = message->SetText(text.get(), mime.get()); FAILED(hr))
        return hr;
    // Items join the list only once the whole message is set.
    for (auto& item : attached)
        items_.push_back(std::move(item));
    return S_OK;
}

CDirectImTransfer::Shown CDirectImTransfer::Resolve(Direction direction, const std::wstring& html,
                                                    const std::wstring& messageId, long itemCount,
                                                    const std::wstring& spanWrapper)
{
    // Pictures beyond `itemCount` get numbers below 1 and are never looked up.
    const EmbeddedPictures pictures = TakeEmbeddedPictures(html, itemCount);
    Shown shown;
    shown.html = pictures.html;
    for (const EmbeddedItem& picture : pictures.items) {
        const std::wstring number = std::to_wstring(picture.number);
        Item* known = picture.number >= 1 ? Find(direction, messageId, number) : nullptr;
        if (direction == Direction::Sent) {
            // The sender's own view: the file it attached at that place.
            if (!known) {
                // A sent picture with no attached file shows only as its escaped name.
                shown.boxes.push_back(EscapeHtml(picture.name));
                continue;
            }
            shown.boxes.push_back(
                AttachmentBox(known->item.path, messageId, FillWrapper(spanWrapper, Content(known->item, messageId))));
            continue;
        }
        if (picture.number < 1) {
            // More pictures than files: the first ones carry nothing.
            shown.boxes.push_back(EscapeHtml(SafeFileNameFromBuddy(picture.name, kNoName)));
            continue;
        }
        // The first time a received item is shown, it is registered with a save path; later
        // showings of the same message reuse it.
        if (!known) {
            auto item = std::make_unique<Item>();
            item->direction = Direction::Received;
            item->messageId = messageId;
            item->item = picture;
            // A name given to an earlier item of this message is taken even
            // before its file exists.
            item->item.path = ReceivedItemPath(tempFolder_, messageId, picture.name, [this](const std::wstring& path) {
                // The paths of received items of every message count as taken, compared with case
                // ignored, because their files are created only when data arrives.
                for (const auto& other : items_) {
                    if (other->direction == Direction::Received && _wcsicmp(other->item.path.c_str(), path.c_str()) == 0)
                        return true;
                }
                return PathTaken(path);
            });
            // The shown name is the saved file's name, e.g. "a(2).png" when "a.png" was taken.
            item->item.name = NameOf(item->item.path);
            known = item.get();
            items_.push_back(std::move(item));
        }
        shown.boxes.push_back(AttachmentBox(
            known->item.path, messageId,
            FillWrapper(spanWrapper, Content(known->item, messageId))));
    }
    return shown;
}

std::wstring CDirectImTransfer::Content(const EmbeddedItem& item, const std::wstring& messageId) const
{
    // With progressShown_ set, the name carries a progress span starting at 0 %; otherwise it is
    // only the escaped name.
    return progressShown_ ? ItemContent(item.name, messageId, item.number) : EscapeHtml(item.name);
}

std::vector<std::wstring> CDirectImTransfer::PathsOf(Direction direction, const std::wstring& messageId) const
{
    std::vector<std::wstring> paths;
    for (const auto& item : items_) {
        // Items numbered below 1 are left out; each other item goes at index number - 1.
        if (item->direction != direction || item->messageId != messageId || item->item.number < 1)
            continue;
        const size_t index = static_cast<size_t>(item->item.number - 1);
        // Gaps stay empty strings: items 1 and 3 give three paths, the second of them empty.
        if (paths.size() <= index)
            paths.resize(index + 1);
        paths[index] = item->item.path;
    }
    return paths;
}

CDirectImTransfer::Item* CDirectImTransfer::Find(Direction direction, const std::wstring& messageId,
                                                 const std::wstring& item)
{
    for (const auto& known : items_) {
        // The number is compared as text, so only its plain decimal form matches: "2" finds item
        // 2, but "02" does not.
        if (known->direction == direction && known->messageId == messageId
            && std::to_wstring(known->item.number) == item)
            return known.get();
    }
    return nullptr;
}

void CDirectImTransfer::OnItemData(IItemView& view, const std::wstring& messageId, const std::wstring& name,
                                   AIMCC::IAccStream* stream)
{
    Item* item = Find(Direction::Received, messageId, name);
    // Data for an unknown item, or one that is finished or failed, is ignored.
    if (!item || !stream || item->complete)
        return;
    // The folder and file are made on the first data; CREATE_ALWAYS empties any file already at
    // the path.
    if (!item->output) {
        CreateFolderPath(FolderOf(item->item.path));
        HANDLE file = CreateFileW(item->item.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Nothing more of this item is written; the others still are.
            item->complete = true;
            if (onWriteFailed)
                onWriteFailed(item->item.path);
            return;
        }
        item->output.reset(file);
        item->written = 0;
    }
    // Everything the stream has beyond what is written already.
    if (SUCCEEDED(stream->Seek(static_cast<LONGLONG>(item->written), STREAM_SEEK_SET, nullptr))) {
        std::vector<char> buffer(kChunk);
        ULONG read = 0;
        // Reads until the stream fails or gives nothing more.
        while (SUCCEEDED(stream->Read(buffer.data(), kChunk, &read)) && read > 0) {
            DWORD done = 0;
            if (!WriteFile(item->output.get(), buffer.data(), read, &done, nullptr) || done != read) {
                // A short or failed write closes the file and marks the item done, so its later
                // data is ignored.
                CloseOutput(*item);
                item->complete = true;
                if (onWriteFailed)
                    onWriteFailed(item->item.path);
                return;
            }
            item->written += read;
        }
    }
    ULONGLONG size = 0;
    // The layer hands each item whole; a stream that says it has all of its
    // bytes ends the file even when the sender announced another size.
    if (item->written >= item->item.size || (SUCCEEDED(stream->get_Size(&size)) && item->written >= size))
        CloseOutput(*item);
    // While the file is open, the percent follows the announced size; once it is closed, the
    // percent is 100.
    ShowProgress(view, *item, item->output ? ProgressPercent(item->item.size, item->written, 0) : 100);
}

void CDirectImTransfer::OnItemProgress(IItemView& view, const std::wstring& messageId, const std::wstring& name,
                                       AIMCC::IAccStream* stream)
{
    // Progress concerns sent items only.
    Item* item = Find(Direction::Sent, messageId, name);
    if (!item || !stream)
        return;
    ULONGLONG position = 0;
    ULONGLONG start = 0;
    // Values that cannot be read stay 0, which shows 0 %, or 100 % for an empty file.
    stream->get_Position(&position);
    stream->get_StartPosition(&start);
    const int percent = ProgressPercent(item->item.size, position, start);
    // `complete` follows the percent each time, so a lower position reported later sets it back to
    // false.
    item->complete = percent >= 100;
    ShowProgress(view, *item, percent);
}

void CDirectImTransfer::ShowProgress(IItemView& view, Item& item, int percent)
{
    // Once the preview has replaced the progress, no more progress is shown.
    if (item.previewed)
        return;
    const std::wstring id = ProgressElementId(item.messageId, item.item.number);
    view.SetElementText(id, ProgressText(percent));
    // A received item counts as finished only once its file is closed, so the preview never reads
    // a file that is still being written.
    const bool finished = item.direction == Direction::Sent ? percent >= 100 : (percent >= 100 && !item.output);
    if (!finished)
        return;
    PictureInfo picture;
    picture.path = item.item.path;
    // Only a file whose picture size reads as positive is previewed; other files keep their last
    // percent.
    if (ReadPictureSize(picture) && picture.width > 0 && picture.height > 0) {
        view.ShowPreview(id, item.item.path, picture.width, picture.height);
        item.previewed = true;
    }
}

void CDirectImTransfer::CloseOutput(Item& item)
{
    // Resetting the handle closes the file.
    item.output.reset();
    item.complete = true;
}

void CDirectImTransfer::OnItemsDone(IItemView& view, Direction direction, const std::wstring& logFolder)
{
    // Every item of `direction`, of any message, is finished and forgotten; the other direction's
    // items stay.
    for (auto it = items_.begin(); it != items_.end();) {
        Item& item = **it;
        if (item.direction != direction) {
            ++it;
            continue;
        }
        // A file still open is closed and shown as done.
        if (item.output) {
            CloseOutput(item);
            ShowProgress(view, item, 100);
        }
        // Only a file that exists is copied, and CopyFileW with FALSE replaces a log copy of the
        // same name.
        if (!logFolder.empty() && PathTaken(item.item.path)) {
            // The log's copy is named as the file is: the name a buddy gave
            // was cleaned when the file was named.
            CreateFolderPath(logFolder);
            CopyFileW(item.item.path.c_str(), (logFolder + NameOf(item.item.path)).c_str(), FALSE);
        }
        it = items_.erase(it);
    }
}

bool CDirectImTransfer::Has(Direction direction) const
{
    // True while any item of that direction is still tracked.
    return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item->direction == direction; });
}

void CDirectImTransfer::Clear()
{
    items_.clear();
}
