// Names for the language strings the code asks for by number. The numbers
// are the ones "VLMLang.dll" is built with (resources/lang/VLMLang.rc) and
// never change; a string a table or a range reaches by arithmetic keeps its
// number there, with its name here where the code reads it directly.
#pragma once

#include <windows.h>

// The reading direction of the language: "0" left to right.
constexpr UINT IDS_READING_DIRECTION = 1;

// The sign-on pane.
constexpr UINT IDS_SCREEN_NAME_LABEL = 3;
constexpr UINT IDS_PASSWORD_LABEL = 4;
constexpr UINT IDS_SIGN_ON_STATUS_LABEL = 5;
constexpr UINT IDS_SCREEN_NAME_INVALID = 26;
constexpr UINT IDS_ENTER_SCREEN_NAME = 33;
constexpr UINT IDS_ENTER_PASSWORD = 34;
constexpr UINT IDS_SWITCH_CLOSES_WINDOWS = 225;
constexpr UINT IDS_FORGET_SCREEN_NAME = 352;
constexpr UINT IDS_SAVE_SCREEN_NAME = 35;
constexpr UINT IDS_SAVE_PASSWORD = 36;
// The sign-on options menu: IDS_SIGN_ON_OPTION_FIRST + the option.
constexpr UINT IDS_SIGN_ON_OPTION_FIRST = 80;
constexpr UINT IDS_SIGN_ON_BUTTON_TIP = 193;
constexpr UINT IDS_SIGN_ON_AUTOMATICALLY = 564;
constexpr UINT IDS_SCREEN_NAME_UNSTORABLE = 1000;

// The notification-area menu and its balloons.
constexpr UINT IDS_EXIT = 58;
constexpr UINT IDS_SHOW_BUDDY_LIST = 59;
constexpr UINT IDS_SIGN_OFF = 60;
constexpr UINT IDS_SETTINGS_ITEM = 132;
constexpr UINT IDS_SIGN_OFF_CLOSES_WINDOWS = 224;
constexpr UINT IDS_UPDATE_AVAILABLE = 242;
constexpr UINT IDS_UPDATE_AVAILABLE_TEXT = 243;
constexpr UINT IDS_UPDATE_TEST_VERSION = 244;
constexpr UINT IDS_UPDATE_RELEASE = 245;
constexpr UINT IDS_STATUS_ITEM = 455;
constexpr UINT IDS_NO_UPDATE = 507;
constexpr UINT IDS_NO_UPDATE_TEXT = 508;
constexpr UINT IDS_LOCK_ITEM = 568;
constexpr UINT IDS_UNLOCK_ITEM = 569;

// The session.
constexpr UINT IDS_DEFAULT_AWAY_MESSAGE = 88;
constexpr UINT IDS_REQUEST_FAILED = 717;

// The status menu and the away-message windows.
constexpr UINT IDS_STATUS_AVAILABLE = 81;
constexpr UINT IDS_STATUS_AWAY = 82;
constexpr UINT IDS_STATUS_INVISIBLE = 83;
constexpr UINT IDS_AWAY_MESSAGES_ITEM = 86;
constexpr UINT IDS_EDIT_AWAY_MESSAGES_ITEM = 87;
constexpr UINT IDS_UNCATEGORIZED = 119;
constexpr UINT IDS_AWAY_MESSAGE_TOO_LONG = 120;
constexpr UINT IDS_AWAY_TITLE_MISSING = 121;
constexpr UINT IDS_MOVE_UP = 122;
constexpr UINT IDS_MOVE_DOWN = 123;
constexpr UINT IDS_DELETE_ITEM = 124;
constexpr UINT IDS_SHOW_CATEGORY_ONLY = 125;
constexpr UINT IDS_SHOW_ALL_MESSAGES = 126;
constexpr UINT IDS_DELETE_CATEGORY_QUESTION = 127;
constexpr UINT IDS_DELETE_UNCATEGORIZED_QUESTION = 128;
constexpr UINT IDS_SET_AS_DEFAULT = 129;
constexpr UINT IDS_STATUS_ALL_ACCOUNTS = 130;
constexpr UINT IDS_QUICK_AWAY_TOO_LONG = 181;
constexpr UINT IDS_QUICK_AWAY_ITEM = 356;
constexpr UINT IDS_STATUS_IDLE = 561;
constexpr UINT IDS_AWAY_OPTIONS = 496;
constexpr UINT IDS_HIDE_IMS_WHEN_AWAY = 497;
constexpr UINT IDS_MUTE_WHEN_AWAY = 498;
constexpr UINT IDS_ALLOW_MSG_WHEN_AWAY = 499;
constexpr UINT IDS_NO_NOTIFY_WHEN_AWAY = 576;
// Texts of our own for the away-message windows.
constexpr UINT IDS_AWAY_EDITOR_TITLE = 1200;
constexpr UINT IDS_AWAY_CATEGORIES_LABEL = 1201;
constexpr UINT IDS_AWAY_MESSAGES_LABEL = 1202;
constexpr UINT IDS_AWAY_CATEGORY_LABEL = 1203;
constexpr UINT IDS_AWAY_TITLE_LABEL = 1204;
constexpr UINT IDS_AWAY_SAVE = 1205;
constexpr UINT IDS_AWAY_NEW = 1206;
constexpr UINT IDS_AWAY_CLOSE = 1207;
constexpr UINT IDS_AWAY_NAME_TOO_LONG = 1208;
constexpr UINT IDS_AWAY_NAME_UNSTORABLE = 1209;
constexpr UINT IDS_AWAY_SAVE_FAILED = 1210;
constexpr UINT IDS_AWAY_RENAME_CATEGORY = 1211;
constexpr UINT IDS_AWAY_RENAME_FAILED = 1212;
constexpr UINT IDS_QUICK_AWAY_TITLE = 1213;
constexpr UINT IDS_QUICK_AWAY_OK = 1214;
constexpr UINT IDS_QUICK_AWAY_CANCEL = 1215;
constexpr UINT IDS_AWAY_NOT_SET = 1216;

// The conversation window's menu bar.
constexpr UINT IDS_FILE_MENU = 206;
constexpr UINT IDS_VIEW_MENU = 207;
constexpr UINT IDS_CLOSE_ITEM = 208;
constexpr UINT IDS_FORMAT_BAR_ITEM = 209;
constexpr UINT IDS_STATUS_BAR_ITEM = 212;
constexpr UINT IDS_SEND_BUTTON_ITEM = 213;
constexpr UINT IDS_STYLE_MENU = 216;
constexpr UINT IDS_SEND_FILE_ITEM = 325;
constexpr UINT IDS_SEND_FOLDER_ITEM = 326;
constexpr UINT IDS_TIME_STAMPS_ITEM = 343;
constexpr UINT IDS_INVITE_ITEM = 425;
constexpr UINT IDS_VIEW_LOGS_ITEM = 451;
constexpr UINT IDS_BUDDY_MENU = 452;

// A message that was shown as it left and then did not reach the server or
// the buddy; each names the buddy, the last one also the layer's result.
constexpr UINT IDS_SEND_CONNECTION_LOST = 1060;
constexpr UINT IDS_SEND_TOO_FAST = 1061;
constexpr UINT IDS_SEND_WARNING_LEVEL = 1062;
constexpr UINT IDS_SEND_SERVICE_UNAVAILABLE = 1063;
constexpr UINT IDS_SEND_FAILED = 1064;
// Messages waiting in the AIM layer for the server's pace (not a failure).
constexpr UINT IDS_SEND_WAITING = 1065;
// The connection dropped after the message left, before the server took it.
constexpr UINT IDS_SEND_UNCONFIRMED = 1066;
// The user's own privacy settings keep the buddy out.
constexpr UINT IDS_SEND_BLOCKED_BY_YOU = 1067;

// The editing and page menus of the views, the editors and the plain-text
// boxes.
constexpr UINT IDS_UNDO = 108;
constexpr UINT IDS_REDO = 109;
constexpr UINT IDS_CUT = 110;
constexpr UINT IDS_COPY = 111;
constexpr UINT IDS_PASTE = 112;
constexpr UINT IDS_SELECT_ALL = 113;
constexpr UINT IDS_SAVE_TARGET = 314;
constexpr UINT IDS_COPY_LINK = 399;
constexpr UINT IDS_PRINT = 565;
constexpr UINT IDS_PRINT_PREVIEW = 566;

// The status line editor, the web page status window and the profile editor.
constexpr UINT IDS_CANCEL = 7;
constexpr UINT IDS_APPLY = 38;
constexpr UINT IDS_EDIT_PROFILE_TITLE = 179;
constexpr UINT IDS_EDIT_PROFILE_LABEL = 180;
constexpr UINT IDS_TEXT_TOO_LONG = 181;
constexpr UINT IDS_EDIT_STATUS_MESSAGE = 341;
constexpr UINT IDS_EDIT_STATUS_LINK = 342;
constexpr UINT IDS_WEB_PAGE_STATUS_TITLE = 692;
constexpr UINT IDS_WEB_PAGE_TITLE_LABEL = 693;
constexpr UINT IDS_WEB_PAGE_ADDRESS_LABEL = 694;
constexpr UINT IDS_USE_WEB_PAGE = 695;
constexpr UINT IDS_CLEAR_STATUS = 696;

// The application lock.
constexpr UINT IDS_OK = 37;
constexpr UINT IDS_LOCKED_TITLE = 570;
constexpr UINT IDS_NO_LOCK_PASSWORD = 571;

// The buddy events view: one text per buddy event, then the window's own.
constexpr UINT IDS_EVENT_SIGNED_ON = 537;
constexpr UINT IDS_EVENT_SIGNED_OFF = 538;
constexpr UINT IDS_EVENT_AWAY = 539;
constexpr UINT IDS_EVENT_BACK = 540;
constexpr UINT IDS_EVENT_MOBILE_ON = 541;
constexpr UINT IDS_EVENT_MOBILE_OFF = 542;
constexpr UINT IDS_EVENT_IDLE = 543;
constexpr UINT IDS_EVENT_ACTIVE = 544;
constexpr UINT IDS_EVENT_STATUS_MESSAGE = 549;
constexpr UINT IDS_EVENT_FEED = 550;
constexpr UINT IDS_BUDDY_EVENTS_TITLE = 738;
constexpr UINT IDS_MAX_EVENT_LINES = 739;
constexpr UINT IDS_CLEAR_EVENTS = 740;
constexpr UINT IDS_HIDE_EVENTS = 742;

// Actions that links ask for.
constexpr UINT IDS_LINK_ADD_BUDDY = 1220;
constexpr UINT IDS_LINK_ADD_BUDDY_FAILED = 1221;
constexpr UINT IDS_LINK_CHAT_FAILED = 1222;
// The group a buddy added by a link joins when the list has none.
constexpr UINT IDS_DEFAULT_GROUP = 1223;

// The options list and the colour picker.
constexpr UINT IDS_OPTION_NO = 226;
constexpr UINT IDS_OPTION_YES = 227;
constexpr UINT IDS_LIST_ONE_ENTRY = 232;
constexpr UINT IDS_LIST_ENTRIES = 233;
constexpr UINT IDS_PASSWORD_NOT_SET = 573;
constexpr UINT IDS_PASSWORD_SAVED = 574;
constexpr UINT IDS_CHOOSE_FILE = 391;
constexpr UINT IDS_CHOOSE_FOLDER = 293;
constexpr UINT IDS_LIST_ADD = 160;
constexpr UINT IDS_LIST_REMOVE = 161;
constexpr UINT IDS_MORE_COLOURS = 89;
constexpr UINT IDS_DEFAULT_COLOUR = 217;
