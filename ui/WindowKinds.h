// The kind numbers our windows carry, by which other windows find and filter
// them (CSubclsWnd::WindowsOfKinds and friends). Plain child controls are 0.
#pragma once

enum WindowKind : int {
    kKindNone = 0,
    kKindMain = 1,
    kKindSignOnPane = 2,
    kKindBuddyListPane = 3,
    kKindSettings = 4,
    kKindBuddyInfo = 5,
    kKindSysTray = 6,
    kKindBuddyPanel = 7,
    kKindInfoTip = 8,
    kKindChat = 9,
    kKindAwayMsgEditor = 10,
    kKindMessageEditorPane = 11,
    kKindGroupEditor = 12,
    kKindProfileEditor = 13,
    kKindConversationViewPane = 14,
    kKindTabbedMessages = 15,
    kKindOptionsPane = 16,
    kKindFileTransfer = 17,
    kKindHtmlView = 18,
    kKindNewSessionPrompt = 19,
    kKindFileConflictPrompt = 20,
    kKindSignOnProgressPane = 21,
    kKindQuickAwayMsg = 22,
    kKindSoundManager = 23,
    kKindChatInvitation = 24,
    kKindAboutBox = 25,
    kKindScreenNameFormat = 26,
    kKindInfoTipManager = 28,
    kKindInsertLink = 29,
    kKindToast = 30,
    kKindNotificationsManager = 31,
    kKindAppLock = 32,
    kKindBroadcastMessage = 33,
    kKindFileShareBrowser = 34,
    kKindPasswordPrompt = 35,
    kKindMediaListener = 36,
    kKindInfoBar = 37,
    kKindBrowserUrlListener = 38,
    kKindLogManager = 39,
    kKindFileSharePermissions = 40,
    kKindBuddyEventView = 43,
    kKindPictureDialog = 502,
};

// The command a conversation window (kKindChat) takes to show its
// security details: what its status icon does when clicked, and what the
// connection posts once the buddy's security information has arrived.
constexpr unsigned kChatSecurityInfoCommand = 100;
