// What the notification settings say, and what a toast shows. The settings
// live in "Settings.NOTIFY" (an account's own section first); each buddy
// may narrow them in "Settings.NOTIFY.PB.<account>" (buddy events) and
// "Settings.NOTIFY.PM.<account>" (new messages). Everything here is worked
// out on the user-interface thread: what reaches a toast's thread is the
// plain ToastRequest, never one of the AIM layer's objects.
#pragma once

#include "logs/BuddyEvent.h"
#include "logs/LogWriter.h"
#include "notify/ToastPosition.h"

#include <windows.h>

#include <string>
#include <vector>

class CIni;

// Toast kinds beyond the buddy events 1-10.
constexpr int kToastNewMail = 11;
constexpr int kToastNewIm = 12;

// "Misc" bits.
constexpr UINT kNotifyNewMail = 1;
constexpr UINT kNotifyNewIm = 2;
constexpr UINT kNotifyChatMessage = 4;

constexpr UINT kDefaultToastDuration = 10000;
constexpr UINT kMaxToastDuration = 600000;

struct NotifySettings {
    ToastCorner corner = ToastCorner::BottomRight;
    UINT durationMs = kDefaultToastDuration;
    UINT buddies = 0;
    UINT misc = 0;
    bool disableOnFullScreen = false;
    bool disableAll = false;
};

// A stored duration outside 1 ... 600000 ms is the default.
UINT ToastDurationFromSetting(int value);

// The settings as `account` sees them (an empty name: the plain section).
NotifySettings ReadNotifySettings(const CIni& ini, const std::wstring& account);

// The buddy's event mask: its own value, or "Buddies".
UINT ToastEventMask(const CIni& ini, const std::wstring& account, const std::wstring& buddy);
// Whether the buddy's mask ("Buddies" unless the buddy has its own) holds
// event 1-10; false without a buddy.
bool IsToastEventEnabled(const CIni& ini, int event, const std::wstring& account, const std::wstring& buddy);
// Whether a new message raises a toast: for a chat (kind 2) the chat bit of
// "Misc", otherwise the new-IM bit of the buddy's value ("Misc" unless its
// own); false without a buddy.
bool IsMessageToastEnabledFor(const CIni& ini, const std::wstring& account, const std::wstring& buddy, int kind);

// The buddy event a change is to the toasts: the event the logs and the
// buddy event view also see, unless the buddy is on a mobile device and
// mobile buddies are not shown, or `mask` leaves it out.
BuddyEvent DecideBuddyToast(const BuddyChange& change, bool showMobileBuddies, UINT mask);

// Everything one toast needs, as plain values its thread owns.
struct ToastRequest {
    int kind = 0; // BuddyEvent 1-10, kToastNewMail or kToastNewIm
    std::wstring account;
    std::wstring buddy;
    std::wstring friendlyName;
    // The toast's title and sentence as drawn: plain text, never markup.
    std::wstring title;
    std::wstring text;
    // The same sentence as the toast page shows it: the names escaped, so a
    // buddy's name stays text.
    std::wstring infoHtml;
    std::wstring infoLink;
    std::wstring iconLink;
    // The buddy's picture as the network gave it; empty: the program's icon.
    std::vector<BYTE> iconBytes;
    // Where the layer keeps that picture on the disk, for the toast page;
    // empty when it keeps none.
    std::wstring iconPath;
};

// A buddy event toast: "vlm://IM/<account>/<buddy>" behind the sentence and
// "vlm://BI/<account>/<buddy>" behind the picture.
ToastRequest BuddyToastRequest(BuddyEvent event, const std::wstring& account, const std::wstring& buddy,
                               const std::wstring& friendlyName);

// A new-IM toast for a message of `html` with the layer's message `flags`:
// a message with pictures or files (flags 1, 2 or 4) is named, not shown,
// and any other is reduced to the text a reader sees.
ToastRequest MessageToastRequest(const std::wstring& account, const std::wstring& buddy,
                                 const std::wstring& friendlyName, const std::wstring& html, long flags);
