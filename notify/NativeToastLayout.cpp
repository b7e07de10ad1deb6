/*
 * Computes the rectangles of a natively drawn toast from its client size and hit-tests points
 * against them. The painter and the click handler both call LayoutNativeToast, so they agree on
 * every part.
 */
#include "notify/NativeToastLayout.h"

#include <algorithm>

namespace {

constexpr int kMargin = 6;
constexpr int kIconSize = 48;
constexpr int kCloseSize = 14;
constexpr int kTitleHeight = 18;

} // namespace

NativeToastLayout LayoutNativeToast(SIZE client)
{
    // Clamping to zero keeps the rectangles from inverting on a tiny client. With the 180x100
    // client, right is 174 and the close box spans 160 to 174 across and 6 to 20 down. The title
    // runs from 60 to 154, and the text from 60 to 174 across and 24 to 94 down.
    const LONG right = std::max<LONG>(0, client.cx - kMargin);
    const LONG bottom = std::max<LONG>(0, client.cy - kMargin);
    NativeToastLayout l;
    l.close = {std::max<LONG>(0, right - kCloseSize), kMargin, right, kMargin + kCloseSize};
    l.icon = {kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
    const LONG textLeft = l.icon.right + kMargin;
    // The title stops short of the close box so that a long name never
    // hides it.
    l.title = {textLeft, kMargin, std::max(textLeft, l.close.left - kMargin), kMargin + kTitleHeight};
    l.text = {textLeft, l.title.bottom, std::max(textLeft, right), std::max(l.title.bottom, bottom)};
    return l;
}

ToastPart HitTestNativeToast(const NativeToastLayout& l, POINT at)
{
    // Close is tested first, so it wins wherever rectangles overlap on a small client.
    if (PtInRect(&l.close, at))
        return ToastPart::Close;
    if (PtInRect(&l.icon, at))
        return ToastPart::Icon;
    if (PtInRect(&l.title, at) || PtInRect(&l.text, at))
        return ToastPart::Info;
    return ToastPart::None;
}
