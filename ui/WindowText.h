// The whole text of a window or control, however long.
#pragma once

#include <windows.h>

#include <string>

std::wstring WindowText(HWND hwnd);
