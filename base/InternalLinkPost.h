// The client's own vlm:// links travel from the toasts' threads to the
// notification window as kAppInternalLink with the link's text in wParam.
// The text is allocated by the sender and freed by the receiver; the
// receiver takes only texts this process handed out, so a stray or forged
// message from elsewhere is ignored instead of freeing a foreign pointer.
#pragma once

#include <windows.h>

#include <string>

// Posts `link` to `window` (kAppMessage, kAppInternalLink); false, and
// nothing left allocated, when the post fails.
bool PostInternalLink(HWND window, const std::wstring& link);

// The link a kAppInternalLink message carries, freed as it is taken; false
// for a wParam this process did not hand out (or took already).
bool TakeInternalLink(WPARAM wParam, std::wstring& link);
