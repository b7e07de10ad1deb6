// CChatMenuBar: a conversation window's menu bar. File sends files (with
// the file transfer) and closes; View switches the editor's bars and the
// time stamps and picks one of the theme's styles; Buddy opens the log
// manager and invites to a chat (with those features). Once a received message says whether the conversation
// is secure, an icon drawn at the bar's left shows it.
#pragma once

#include "base/Features.h"
#include "base/ScopedHandle.h"
#include "ui/WindowKinds.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

class CChatMenuBar {
public:
    enum : UINT {
        kStatusIconItem = kChatSecurityInfoCommand,
        kFileMenu = 200,
        kSendFilesItem = 201,
        kSendFolderItem = 202,
        kCloseItem = 203,
        kViewMenu = 300,
        kStatusBarItem = 301,
        kSendButtonItem = 302,
        kFormatBarItem = 303,
        kTimeStampsItem = 304,
        kStyleMenu = 305,
        kDefaultStyleItem = 350,
        kBuddyMenu = 400,
        kLogsItem = 401,
        kInviteItem = 402,
        // At the bar's right while the conversation is a tab: closes it.
        kCloseButtonItem = 600,
    };

    // How the View menu's items start.
    struct Checks {
        bool statusBar = true;
        bool sendButton = true;
        bool formatBar = true;
        bool timeStamps = true;
    };

    CChatMenuBar() = default;
    ~CChatMenuBar();
    CChatMenuBar(const CChatMenuBar&) = delete;
    CChatMenuBar& operator=(const CChatMenuBar&) = delete;

    // The bar, for the window about to be made; the styles are the theme's
    // "Styles\*.css" in `themeFolder`, offered only with `styles`. Items
    // that lead to a feature missing from `features` are greyed.
    HMENU Build(const Checks& checks, const std::wstring& themeFolder, bool styles, const CFeatureSet& features);
    // The window took the bar with it.
    void Release() { bar_ = nullptr; }
    HMENU Handle() const { return bar_; }

    void Check(UINT item, bool checked);
    // The style an item of the style menu picks, by name; nothing for
    // another item.
    std::optional<std::wstring> StyleOfItem(UINT item) const;

    // The close button at the bar's right, for a conversation shown as a
    // tab (whose window has no caption of its own to close it by).
    void ShowCloseButton(bool show);
    // Shows `iconId` of the media library at the bar's left.
    void ShowStatusIcon(HWND window, int iconId);
    bool OnMeasureItem(MEASUREITEMSTRUCT* item) const;
    bool OnDrawItem(const DRAWITEMSTRUCT* item) const;

private:
    HMENU bar_ = nullptr;
    std::vector<std::wstring> styleNames_;
    int statusIcon_ = 0;
    bool closeButton_ = false;
    ScopedIcon statusIconImage_;
};
