// CDirectImTransfer: the files a direct IM carries, as one conversation
// keeps them. Sending, it attaches the files embedded in the editor to the
// message as streams; showing a message, it turns the message's file
// pictures into boxes and picks where each received file is saved; as the
// bytes come (or go) it writes them and shows the progress, and a picture
// once complete; when a message's files are all through, it copies them
// into the log's "Files" folder when the user keeps them there.
#pragma once

#include "aimcc/include/AccCore.h"
#include "base/ScopedHandle.h"
#include "conversation/DirectImItems.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the transfer changes in the conversation's view.
class IItemView {
public:
    virtual bool SetElementText(const std::wstring& id, const std::wstring& text) = 0;
    // The picture at `path` (`width` x `height`) in place of item `id`'s
    // progress.
    virtual void ShowPreview(const std::wstring& id, const std::wstring& path, int width, int height) = 0;

protected:
    ~IItemView() = default;
};

class CDirectImTransfer {
public:
    enum class Direction { Sent, Received };

    // Received files go into a folder per message under `tempFolder`.
    explicit CDirectImTransfer(std::wstring tempFolder);
    ~CDirectImTransfer();
    CDirectImTransfer(const CDirectImTransfer&) = delete;
    CDirectImTransfer& operator=(const CDirectImTransfer&) = delete;

    // The message about to go: its embedded files become placeholders and
    // streams attached to `message` under their item numbers. On failure
    // the failing code is returned and nothing is kept.
    HRESULT Attach(AIMCC::IAccSession* account, AIMCC::IAccIm* message, const std::wstring& html,
                   const std::wstring& messageId);

    // The HTML of a message about to be shown with its file pictures as
    // kItemMarker, and the boxes that take their places after the message
    // was made safe. Incoming files get their paths here; `spanWrapper` is
    // the editor's current formatting around "%s".
    struct Shown {
        std::wstring html;
        std::vector<std::wstring> boxes;
    };
    Shown Resolve(Direction direction, const std::wstring& html, const std::wstring& messageId, long itemCount,
                  const std::wstring& spanWrapper);

    // Whether the boxes carry a progress figure: a view that shows no
    // changes after the message (the plain-text stand-in) shows names only.
    void SetProgressShown(bool shown) { progressShown_ = shown; }

    // The local paths of a message's files, item n at index n - 1 (for the
    // log's links).
    std::vector<std::wstring> PathsOf(Direction direction, const std::wstring& messageId) const;

    // Event 606: bytes of a received item; event 607: a sent item's progress.
    void OnItemData(IItemView& view, const std::wstring& messageId, const std::wstring& item,
                    AIMCC::IAccStream* stream);
    void OnItemProgress(IItemView& view, const std::wstring& messageId, const std::wstring& item,
                        AIMCC::IAccStream* stream);
    // Events 612 and 613: every item of that direction is through. Copies
    // them into `logFolder` when it is not empty, then forgets them.
    void OnItemsDone(IItemView& view, Direction direction, const std::wstring& logFolder);

    // The direct connection ended or the window goes: nothing more comes.
    void Clear();
    bool Empty() const { return items_.empty(); }
    // Whether files of that direction are still on their way.
    bool Has(Direction direction) const;

    // An error to show the user ("" when none): a file could not be made.
    std::function<void(const std::wstring& path)> onWriteFailed;

private:
    struct Item;
    Item* Find(Direction direction, const std::wstring& messageId, const std::wstring& item);
    void ShowProgress(IItemView& view, Item& item, int percent);
    void CloseOutput(Item& item);

    std::wstring Content(const EmbeddedItem& item, const std::wstring& messageId) const;

    std::wstring tempFolder_;
    bool progressShown_ = true;
    std::vector<std::unique_ptr<Item>> items_;
};
