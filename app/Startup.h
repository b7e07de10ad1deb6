// The steps of start-up that read the machine and the settings: where the
// settings live, whether another client already runs, the resource
// libraries and the fonts. The program (app/Program.h) runs them in a fixed
// order; a step that fails ends start-up with the one error box.
#pragma once

#include <windows.h>

#include <string>

struct AppState;

// Shows the generic start-up error box; returns false.
bool FailStartup();

// Finds the program's folder and the settings file in use ("Velmora.ini"
// beside the program, or the application-data one with "UseAppData").
bool LocateSettings(AppState& app, std::wstring& programPath);
// False when another client runs in this logon session; that one is woken.
bool ClaimOnlyInstance(AppState& app);
// "VLMLang.dll" and "VLMMedia.dll" beside the program, as data files.
bool LoadTexts(AppState& app);
// The user-interface and symbol fonts; saved placements made with another
// font size are dropped.
bool CreateFonts(AppState& app);
// The browser control's major version (0 when unknown).
int BrowserMajorVersion();

// The log folder rewritten onto the drive of the settings file, for a
// portable installation that moved to another drive; the text unchanged
// when it is on that drive already or not a drive path at all.
std::wstring RepairLogFolderDrive(const std::wstring& logFolder, const std::wstring& settingsPath);
