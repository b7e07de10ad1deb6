/*
 * Remembers, for each layer request id, which window asked and what kind it was, so that an answer
 * reaches a window only if that same window still exists.
 */
#include "aim/RequestMap.h"

#include "ui/SubclsWnd.h"

void CRequestMap::Record(long requestId, HWND window)
{
    CSubclsWnd* object = window ? CSubclsWnd::FromHandle(window) : nullptr;
    if (!object) {
        RecordWithoutWindow(requestId);
        return;
    }
    // A repeated id overwrites the earlier owner.
    entries_[requestId] = {window, object->Kind()};
}

void CRequestMap::RecordWithoutWindow(long requestId)
{
    entries_[requestId] = {nullptr, 0};
}

CRequestMap::Entry CRequestMap::Take(long requestId)
{
    Entry entry;
    const auto it = entries_.find(requestId);
    if (it == entries_.end())
        return entry;
    const Owner owner = it->second;
    entries_.erase(it);
    // The id is consumed either way. known and hadWindow stay set even when the window is gone and
    // no window is returned.
    entry.known = true;
    entry.hadWindow = owner.window != nullptr;
    if (!owner.window || !IsWindow(owner.window))
        return entry;
    const CSubclsWnd* object = CSubclsWnd::FromHandle(owner.window);
    // The kind is checked again because a closed window's handle can be reused by another window.
    if (!object || object->Kind() != owner.kind)
        return entry;
    entry.window = owner.window;
    entry.kind = owner.kind;
    return entry;
}
