/*
 * Loads one media icon at two sizes, keeps both, and gives the window each size that loaded.
 */
#include "ui/WindowIcons.h"

#include "base/MediaLibrary.h"

void CWindowIcons::Set(HWND hwnd, int resource)
{
    big_.reset(LoadMediaIcon(resource, 32));
    small_.reset(LoadMediaIcon(resource, 16));
    if (big_)
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_.get()));
    if (small_)
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_.get()));
}
