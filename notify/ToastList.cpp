/*
 * Keeps the open toasts' places and windows behind one critical section, since each toast's thread
 * and the manager's thread reach it. A toast reserves a rectangle, attaches its window once it is
 * made and removes itself when it goes. CloseAll and PostCloseAll close whatever is listed.
 */
#include "notify/ToastList.h"

#include <algorithm>

namespace {

// Enters the section for its scope; copying is deleted so each enter has exactly one leave.
class CLockHeld {
public:
    explicit CLockHeld(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~CLockHeld() { LeaveCriticalSection(&section_); }
    CLockHeld(const CLockHeld&) = delete;
    CLockHeld& operator=(const CLockHeld&) = delete;

private:
    CRITICAL_SECTION& section_;
};

} // namespace

CToastList::CToastList()
{
    InitializeCriticalSection(&lock_);
}

CToastList::~CToastList()
{
    DeleteCriticalSection(&lock_);
}

UINT_PTR CToastList::Reserve(const Placer& place, RECT* placed)
{
    CLockHeld held(lock_);
    std::vector<RECT> rects;
    rects.reserve(entries_.size());
    for (const Entry& e : entries_)
        rects.push_back(e.rect);
    Entry entry;
    entry.key = nextKey_++;
    // The placer runs with the lock held and also sees unattached reservations, so two toasts
    // starting together get different slots; with two entries listed, the slot is 3.
    entry.rect = place(static_cast<int>(entries_.size()) + 1, rects);
    entries_.push_back(entry);
    if (placed)
        *placed = entry.rect;
    return entry.key;
}

bool CToastList::Attach(UINT_PTR key, HWND hwnd)
{
    CLockHeld held(lock_);
    for (Entry& e : entries_) {
        if (e.key == key) {
            e.hwnd = hwnd;
            return true;
        }
    }
    return false;
}

bool CToastList::Remove(HWND hwnd)
{
    // A null handle would match every unattached reservation, so those leave through
    // RemoveReservation instead.
    if (!hwnd)
        return false;
    CLockHeld held(lock_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.hwnd == hwnd; });
    if (found == entries_.end())
        return false;
    entries_.erase(found);
    return true;
}

bool CToastList::RemoveReservation(UINT_PTR key)
{
    CLockHeld held(lock_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (found == entries_.end())
        return false;
    entries_.erase(found);
    return true;
}

int CToastList::Count() const
{
    CLockHeld held(lock_);
    return static_cast<int>(entries_.size());
}

void CToastList::CloseAll(ULONGLONG deadlineTick)
{
    {
        CLockHeld held(lock_);
        // Reservations without a window are dropped here, so their Attach returns false and that
        // window is to go at once.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.hwnd; }),
                       entries_.end());
    }
    for (;;) {
        HWND hwnd = nullptr;
        {
            // One handle at a time, and never while sending: the toast's own
            // thread takes the lock when its window goes.
            CLockHeld held(lock_);
            const auto found =
                std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.hwnd != nullptr; });
            if (found == entries_.end())
                return;
            hwnd = found->hwnd;
            // The entry is erased before the message is sent, so the toast's own Remove finds
            // nothing and returns false.
            entries_.erase(found);
        }
        const ULONGLONG now = GetTickCount64();
        // Each send waits at most a second and never past the deadline. With 1500 ms left, the
        // first hung toast gets 1000, the next gets 500, and any after that only get a posted
        // WM_CLOSE.
        const UINT wait = now < deadlineTick ? static_cast<UINT>(std::min<ULONGLONG>(deadlineTick - now, 1000)) : 0;
        DWORD_PTR result = 0;
        if (wait > 0)
            SendMessageTimeoutW(hwnd, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, wait, &result);
        else
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
}

void CToastList::PostCloseAll()
{
    std::vector<HWND> windows;
    {
        CLockHeld held(lock_);
        for (const Entry& e : entries_)
            if (e.hwnd)
                windows.push_back(e.hwnd);
    }
    // Posting happens outside the lock, and entries stay listed until each toast removes itself.
    for (HWND hwnd : windows)
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
}
