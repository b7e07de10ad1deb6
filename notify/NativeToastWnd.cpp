/*
 * Draws a toast with GDI and turns left-button releases into link posts and closes. Create
 * registers the class, makes a top-most non-activating popup sized for the fixed client area and
 * loads a bold copy of the system message font for the title. content_ is kept for painting.
 * OnPaint and OnClick each recompute the layout from the current client size, so drawing and
 * hit-testing agree. Links go to linkTarget_ through PostInternalLink, and every part that is hit
 * ends with WM_CLOSE posted to the toast itself.
 */
#include "notify/NativeToastWnd.h"

#include "base/InternalLinkPost.h"
#include "notify/NativeToastLayout.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"

#include <windowsx.h>

namespace {

constexpr DWORD kStyle = WS_POPUP | WS_THICKFRAME;
// WS_EX_NOACTIVATE, together with the MA_NOACTIVATE answer to WM_MOUSEACTIVATE, keeps clicks from
// taking the focus from the user's window.
constexpr DWORD kExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
// Text from buddies: no "&" mnemonics, no tab expansion surprises.
constexpr UINT kPlainText = DT_NOPREFIX | DT_NOCLIP | DT_END_ELLIPSIS;

SIZE ClientSize(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

} // namespace

CNativeToastWnd::CNativeToastWnd(HWND linkTarget) : linkTarget_(linkTarget) {}

SIZE CNativeToastWnd::WindowSize()
{
    // Adds the frame of kStyle and kExStyle to kClientSize, so the client area stays 180x100.
    return OuterSizeForClient(kClientSize, kStyle, kExStyle);
}

bool CNativeToastWnd::Create(const ToastContent& content, POINT at, bool show)
{
    if (!RegisterMainClass())
        return false;
    // The strings are copied. The icon handle inside stays owned by the caller.
    content_ = content;
    const SIZE size = WindowSize();
    HWND hwnd = CreateWindowExW(kExStyle, kMainClassName, content_.title.c_str(), kStyle, at.x, at.y, size.cx,
                                size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
        return false;
    // When Attach fails, the new window is destroyed, so no unattached window is left behind.
    if (!Attach(hwnd, kKindToast)) {
        DestroyWindow(hwnd);
        return false;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    // If the metrics cannot be read, titleFont_ stays empty and OnPaint falls back to
    // DEFAULT_GUI_FONT.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        metrics.lfMessageFont.lfWeight = FW_BOLD;
        titleFont_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    }
    if (show)
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return true;
}

LRESULT CNativeToastWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_LBUTTONUP:
        OnClick(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    default:
        return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
    }
}

void CNativeToastWnd::OnPaint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const NativeToastLayout layout = LayoutNativeToast(ClientSize(hwnd));
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    if (content_.icon)
        DrawIconEx(dc, layout.icon.left, layout.icon.top, content_.icon, layout.icon.right - layout.icon.left,
                   layout.icon.bottom - layout.icon.top, 0, nullptr, DI_NORMAL);
    RECT close = layout.close;
    DrawFrameControl(dc, &close, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    // The font returned here is restored after both text passes, so the DC gets its own font back.
    HGDIOBJ oldFont = SelectObject(dc, titleFont_ ? titleFont_.get() : GetStockObject(DEFAULT_GUI_FONT));
    RECT title = layout.title;
    DrawTextW(dc, content_.title.c_str(), static_cast<int>(content_.title.size()), &title,
              kPlainText | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT text = layout.text;
    // DT_WORDBREAK wraps the message within the text rectangle. DT_EDITCONTROL keeps a partly
    // visible last line from being drawn.
    DrawTextW(dc, content_.text.c_str(), static_cast<int>(content_.text.size()), &text,
              kPlainText | DT_WORDBREAK | DT_EDITCONTROL);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

void CNativeToastWnd::OnClick(HWND hwnd, POINT at)
{
    // WM_LBUTTONUP gives client coordinates, the same space the layout is in.
    switch (HitTestNativeToast(LayoutNativeToast(ClientSize(hwnd)), at)) {
    case ToastPart::Close:
        // The close box posts no link but still falls through to WM_CLOSE.
        break;
    case ToastPart::Icon:
        PostLink(content_.iconLink.empty() ? content_.infoLink : content_.iconLink);
        break;
    case ToastPart::Info:
        PostLink(content_.infoLink);
        break;
    // A click on a margin does nothing and leaves the toast open.
    case ToastPart::None:
        return;
    }
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

void CNativeToastWnd::PostLink(const std::wstring& link) const
{
    // An empty link or a missing target sends nothing. The toast still closes.
    if (!link.empty() && linkTarget_)
        PostInternalLink(linkTarget_, link);
}
