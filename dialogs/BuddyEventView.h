// CBuddyEventView: a running list of what the buddies do (sign on, go away,
// come back, change their status message ...), newest first, each line with
// the time it happened. It hears every buddy change of every connection,
// shown or not, and decides what each one is as the event log does, but
// without any per-buddy choice of events. "General"/"MaxBudEvents" caps
// the lines (0: no cap).
#pragma once

#include "aim/ConnectionObserver.h"
#include "logs/BuddyEvent.h"
#include "ui/ScopedImageList.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <string>

// How an event shows in the list: its icon (index into the view's image
// list) and its language text with %1 for the buddy. Zero text for None.
struct BuddyEventLook {
    int icon;
    UINT textId;
};
BuddyEventLook LookOfBuddyEvent(BuddyEvent event);

// The line for an event, after the time: the event's text for `buddy`, and
// for a status message change the message texts that are there.
std::wstring BuddyEventText(BuddyEvent event, const std::wstring& buddy, const std::wstring& statusText,
                            const std::wstring& presenceMessage);

class CBuddyEventView : public CSubclsWnd, public IConnectionObserver {
public:
    enum ControlId : int { kListId = 101, kClearId = 102, kHideId = 103, kMaxLabelId = 104, kMaxBoxId = 105 };
    static constexpr int kClientWidth = 400;
    static constexpr int kClientHeight = 260;
    static constexpr int kMinClientWidth = 385;
    static constexpr int kMinClientHeight = 75;

    CBuddyEventView();
    ~CBuddyEventView() override;

    // Creates the window when needed (hidden, at its saved place) and shows
    // or hides it. False after the error box when it cannot be made.
    bool Show(bool visible);

    // Puts a line at the top: the local time, then the event's text.
    void AddEvent(BuddyEvent event, const std::wstring& buddy, const std::wstring& statusText = {},
                  const std::wstring& presenceMessage = {});
    void Clear();
    void Close();

    // The lines as shown, top first (for tests and the clipboard alike).
    std::vector<std::wstring> Lines() const;
    int MaxLines() const { return maxLines_; }
    HWND List() const { return list_; }

    void OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                        long property) override;
    void OnPreferenceChanged(CAIMConnection*, const std::wstring&) override {}

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Create();
    bool Build();
    void Layout(int width, int height);
    void OnMaxChanged();

    HWND list_ = nullptr;
    ScopedImageList icons_;
    int maxLines_ = 0;
    // The box is being filled from the settings: not a change by the user.
    bool fillingMax_ = false;
};
