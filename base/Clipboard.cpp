/*
 * Puts text on the clipboard as CF_UNICODETEXT; a scoped session closes the clipboard on every
 * return, failures included.
 */
#include "base/Clipboard.h"

#include <windows.h>

#include <cwchar>

namespace {

class ClipboardSession {
public:
    ClipboardSession() : open_(OpenClipboard(nullptr) != FALSE) {}
    ~ClipboardSession()
    {
        if (open_)
            CloseClipboard();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    bool open() const { return open_; }

private:
    bool open_;
};

} // namespace

bool CopyTextToClipboard(const std::wstring& text)
{
    ClipboardSession clipboard;
    if (!clipboard.open())
        return false;
    // The clipboard is emptied before allocating, so a later failure leaves it empty rather than
    // holding the old text.
    EmptyClipboard();
    // This leaves room for the terminator, so an empty text takes 2 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!memory)
        return false;
    // If locking fails, the zero-filled block is still handed over as an empty text.
    if (auto* target = static_cast<wchar_t*>(GlobalLock(memory))) {
        wmemcpy(target, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
    }
    // On success the clipboard owns the memory.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        return false;
    }
    return true;
}
