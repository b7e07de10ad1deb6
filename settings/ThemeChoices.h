// What the theme and style combos of the settings pages offer: the folders
// found under the data folder's "Themes\App\" and "Themes\Msgs\", and the
// style sheets of a message theme.
#pragma once

#include <string>
#include <vector>

// The names of the folders in `folder` (with a trailing backslash) that hold
// a file named `required` (every folder when it is empty), sorted without
// regard to case.
std::vector<std::wstring> ThemeFolderNames(const std::wstring& folder, const wchar_t* required);
// The names, without ".css", of the style sheets in "<theme>\Styles\".
std::vector<std::wstring> ThemeStyleNames(const std::wstring& themeFolder);
