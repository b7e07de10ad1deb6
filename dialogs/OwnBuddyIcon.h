// The account's own buddy icon taken from a picture file: the checks a new
// picture must pass, the list of recently used pictures ("RecentIcons",
// newest first), and handing the file's bytes to the AIM layer, which
// uploads them and shows them to buddies.
#pragma once

#include "aimcc/include/AccCore.h"

#include <windows.h>

#include <string>

// The preference that holds the own icon's bytes.
constexpr wchar_t kOwnBuddyIconPreference[] = L"aimcc.personalityDefault.1.data";
// What the server takes for an icon.
constexpr size_t kMaxIconFileBytes = 7168;
constexpr int kMinIconSide = 15;
constexpr int kMaxIconSide = 64;
constexpr int kRecentIconCount = 8;
// The pictures the file dialogs offer for an icon.
constexpr wchar_t kIconPictureFilter[] = L"Image Files (*.gif;*.jpg;*.bmp)\0*.gif;*.jpg;*.bmp\0";

enum class IconFileVerdict { Fits, WrongSize, TooLarge };

// Whether the picture at `path` may be an icon: at most 7168 bytes, then 15
// to 64 pixels each way. The size is looked at before any of the picture is
// read, and the dimensions come from its header without decoding it; a file
// that cannot be read or is no known picture counts as the wrong size.
IconFileVerdict JudgeIconFile(const std::wstring& path);
// The same, telling the user why a picture is refused.
bool CheckIconFile(HWND owner, const std::wstring& path);

// Sets the account's icon from the file's bytes, or removes it for an empty
// path. A file that cannot be read whole, or is larger than an icon may be,
// or a refusal of the layer is told the user; false then.
bool SetBuddyIconFromFile(HWND owner, AIMCC::IAccSession* session, const wchar_t* preference,
                          const std::wstring& path);

// The recently used pictures: key "0" is the newest. A path of 259
// characters or more is not taken from the list.
std::wstring RecentIcon(int index);
// Puts `path` first and moves the others down one; the eighth falls off.
// The same picture chosen twice stands in the list twice.
void AddRecentIcon(const std::wstring& path);
void ClearRecentIcons();
