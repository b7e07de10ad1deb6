// The open toasts of the process. Every toast runs on a thread of its own,
// and each of them, the thread that starts toasts and the one that closes
// them all touch this list, so one critical section guards it. A toast's
// place is reserved here before its window exists: two toasts starting at
// the same moment then never pick the same slot.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

class CToastList {
public:
    CToastList();
    ~CToastList();
    CToastList(const CToastList&) = delete;
    CToastList& operator=(const CToastList&) = delete;

    // Chooses the new toast's rectangle from its slot (the count of open
    // toasts plus one) and the rectangles already held, and holds it until
    // Attach or Remove. Returns the reservation's key.
    using Placer = std::function<RECT(int slot, const std::vector<RECT>& held)>;
    UINT_PTR Reserve(const Placer& place, RECT* placed);
    // The window now stands in the reserved place. False when a close-all
    // came first and dropped the reservation: the window is to go at once.
    bool Attach(UINT_PTR key, HWND hwnd);

    // Takes the window (or an unattached reservation) out of the list; false
    // when it was not there, for instance because CloseAll took it already.
    bool Remove(HWND hwnd);
    bool RemoveReservation(UINT_PTR key);
    int Count() const;

    // Closes every toast: reservations whose window is still being made are
    // dropped (Attach then says so), and each handle leaves the list, then
    // gets WM_CLOSE
    // sent with a time-out. The whole call gives up by `deadlineTick`
    // (GetTickCount64), so a hung toast cannot hold its caller for long.
    void CloseAll(ULONGLONG deadlineTick);
    // Posts WM_CLOSE to every toast still listed and returns at once.
    void PostCloseAll();

private:
    struct Entry {
        UINT_PTR key = 0;
        HWND hwnd = nullptr;
        RECT rect{};
    };

    mutable CRITICAL_SECTION lock_;
    std::vector<Entry> entries_;
    UINT_PTR nextKey_ = 1;
};
