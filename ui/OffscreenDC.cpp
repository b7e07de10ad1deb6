/*
 * Draws into a memory context of the target's size and copies it out in one BitBlt. If any
 * creation step fails, dc_ stays null.
 */
#include "ui/OffscreenDC.h"

COffscreenDC::COffscreenDC(HDC screen, const RECT& target)
    : screen_(screen), target_(target), width_(target.right - target.left), height_(target.bottom - target.top)
{
    if (width_ <= 0 || height_ <= 0)
        return;
    dc_ = CreateCompatibleDC(screen);
    if (!dc_)
        return;
    bitmap_.reset(CreateCompatibleBitmap(screen, width_, height_));
    if (!bitmap_) {
        DeleteDC(dc_);
        dc_ = nullptr;
        return;
    }
    previous_ = SelectObject(dc_, bitmap_.get());
}

COffscreenDC::~COffscreenDC()
{
    if (!dc_)
        return;
    // The original bitmap is put back first so that bitmap_ can free its bitmap afterwards.
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
}

void COffscreenDC::CopyToScreen()
{
    if (dc_)
        BitBlt(screen_, target_.left, target_.top, width_, height_, dc_, 0, 0, SRCCOPY);
}
