// The object behind one of our windows, kept in a window property. Reading a
// property costs tens of microseconds under Wine, and every message of every
// one of our windows looks its object up (a list of a thousand rows runs
// thousands of lookups), so each thread remembers its last few answers.
// Setting or removing such a property anywhere goes through here and makes
// every remembered answer stale at once.
#pragma once

#include <windows.h>

void* FindWindowObject(HWND hwnd, const wchar_t* property);
bool SetWindowObject(HWND hwnd, const wchar_t* property, void* object);
// `object` is no longer behind `hwnd`: the property goes if it still points
// to it. Also for a window that is gone, so no answer about it is remembered.
void RemoveWindowObject(HWND hwnd, const wchar_t* property, const void* object);
