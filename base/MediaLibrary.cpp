/*
 * Keeps the media library's module handle in one file-level variable, set at start-up through
 * SetMediaModule, and loads icons and bitmaps from it by numeric resource id; each loader returns
 * null while no module is set.
 */
#include "base/MediaLibrary.h"

namespace {

HMODULE g_mediaModule = nullptr;

} // namespace

void SetMediaModule(HMODULE module)
{
    g_mediaModule = module;
}

HMODULE MediaModule()
{
    return g_mediaModule;
}

HICON LoadMediaIcon(int id, int size)
{
    if (!g_mediaModule)
        return nullptr;
    return static_cast<HICON>(LoadImageW(g_mediaModule, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
}

HBITMAP LoadMediaBitmap(int id)
{
    if (!g_mediaModule)
        return nullptr;
    return static_cast<HBITMAP>(
        LoadImageW(g_mediaModule, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}
