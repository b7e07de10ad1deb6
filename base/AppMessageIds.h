// The program's own window messages: the one message the notification
// window takes from every part of the program, and the codes that travel
// with it. The numbers are fixed, because a second instance of the program
// posts them too.
#pragma once

#include <windows.h>

constexpr UINT kAppMessage = WM_APP + 1; // 0x8001: the icon's callbacks and the codes below
// wParam: the settings page to show (200 when it names none).
constexpr LPARAM kAppOpenSettings = 0x8002;
constexpr WPARAM kNotificationsSettingsPage = 209;
constexpr int kGeneralSettingsPage = 200;
constexpr LPARAM kAppInternalLink = 0x8003;
constexpr LPARAM kAppShowMainWindow = 0x8004;
// The update check has a finding waiting (see TakeUpdateResult).
constexpr LPARAM kAppUpdateResult = 0x8005;
// The code the handler receives for WM_COPYDATA (wParam: the COPYDATASTRUCT).
constexpr LPARAM kAppCopyData = WM_COPYDATA;
