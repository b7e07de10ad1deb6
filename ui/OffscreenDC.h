// A memory device context with a bitmap of the size of a target rectangle:
// rows and menu items are drawn there, then copied in one BitBlt, so the
// screen never shows a half-drawn item.
#pragma once

#include <windows.h>

#include "base/ScopedHandle.h"

class COffscreenDC {
public:
    // Drawing happens at (0, 0) .. (width, height) of `target`'s size.
    COffscreenDC(HDC screen, const RECT& target);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    // Null when no memory context could be made; the caller then draws
    // straight onto the screen context.
    HDC get() const { return dc_; }
    RECT Bounds() const { return {0, 0, width_, height_}; }
    // Copies the picture to `target` on the screen context.
    void CopyToScreen();

private:
    HDC screen_;
    RECT target_;
    int width_;
    int height_;
    HDC dc_ = nullptr;
    ScopedGdiObject bitmap_;
    HGDIOBJ previous_ = nullptr;
};
