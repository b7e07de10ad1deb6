// The natively drawn toast: which part a click lands on, what each click
// hands to the notification window, and a buddy's name drawn as it stands.
#include "base/AppMessageIds.h"
#include "base/InternalLinkPost.h"
#include "notify/NativeToastLayout.h"
#include "notify/NativeToastWnd.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Integer midpoint of a rectangle. Halving truncates, so a rect from left 10 to right 21 gives x
// 15. That point is inside the rect, because the right edge is exclusive and any rect at least one
// pixel wide keeps its truncated midpoint inside.
POINT Middle(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(NativeToastLayout, EachClickLandsOnOnePart)
{
    // Layout at the window's fixed client size. Each row pairs a point with the part the hit test
    // must report there, and the corner points (1,1) and (1,99) must land on no part at all.
    const NativeToastLayout l = LayoutNativeToast(CNativeToastWnd::kClientSize);
    const struct {
        POINT at;
        ToastPart part;
    } cases[] = {
        {Middle(l.close), ToastPart::Close}, {Middle(l.icon), ToastPart::Icon}, {Middle(l.title), ToastPart::Info},
        {Middle(l.text), ToastPart::Info},   {{1, 1}, ToastPart::None},         {{1, 99}, ToastPart::None},
    };
    // Parts are compared as ints so that a failure prints a number, and the streamed coordinates
    // show which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(int(c.part), int(HitTestNativeToast(l, c.at))) << c.at.x << "," << c.at.y;
    // The title never runs under the close box.
    EXPECT_LE(l.title.right, l.close.left);
    // A toast squeezed to nothing still has no part reaching outside it.
    const NativeToastLayout tiny = LayoutNativeToast({0, 0});
    // The zero-size layout is checked only for the title's width and the text's height. Neither
    // may come out inverted.
    EXPECT_LE(tiny.title.left, tiny.title.right);
    EXPECT_LE(tiny.text.top, tiny.text.bottom);
}

// Stands in for the notification window: keeps every internal link it is
// handed and frees the string, as the real receiver does.
std::vector<std::wstring> g_links;

// Procedure swapped onto the target window. Only kAppMessage with lParam kAppInternalLink counts
// as a link post: wParam goes to TakeInternalLink, and a link is recorded only when that take
// succeeds. Such a message returns 0 even when the take fails. Every other message goes to
// DefWindowProcW.
LRESULT CALLBACK LinkTargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAppMessage && lParam == kAppInternalLink) {
        std::wstring link;
        if (TakeInternalLink(wParam, link))
            g_links.push_back(link);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class NativeToastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_links.clear();
        // HWND_MESSAGE makes this a message-only window that is never shown but still receives
        // sent and posted messages. The built-in STATIC class needs no class of its own to be
        // registered.
        target = CreateWindowExW(0, L"STATIC", L"links", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(target);
        // The procedure is replaced only after creation, so messages sent during CreateWindowExW
        // went to the STATIC procedure. Only later messages reach LinkTargetProc.
        SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LinkTargetProc));
    }
    void TearDown() override { DestroyWindow(target); }

    // Clicks the part and waits until the toast has closed; the links that
    // reached the target.
    std::vector<std::wstring> Click(CNativeToastWnd& toast, POINT at)
    {
        // Cleared per click, since one test clicks several toasts in turn.
        g_links.clear();
        HWND hwnd = toast.Hwnd();
        // SendMessageW runs the toast's handler at once on this thread. The point is in client
        // coordinates, packed into lParam.
        SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        // Pumps for up to 5000 ms until the toast's window is destroyed, so a click that leaves
        // the toast open fails here.
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }, 5000));
        // One more pump after the window is gone, so that posts queued for the target reach
        // LinkTargetProc before g_links is read.
        PumpPending();
        return g_links;
    }

    HWND target = nullptr;
};

// Title and text both open the info link. The icon opens its own link, or the info link when its
// own is empty. The close box opens nothing yet still closes the toast, since Click waits for the
// window to go.
TEST_F(NativeToastTest, ClicksOpenTheirLinkAndCloseTheToast)
{
    const NativeToastLayout l = LayoutNativeToast(CNativeToastWnd::kClientSize);
    const struct {
        const char* what;
        std::wstring iconLink;
        POINT at;
        std::vector<std::wstring> links;
    } cases[] = {
        {"title", L"vlm://BI/me/bob", Middle(l.title), {L"vlm://IM/me/bob"}},
        {"text", L"vlm://BI/me/bob", Middle(l.text), {L"vlm://IM/me/bob"}},
        {"icon", L"vlm://BI/me/bob", Middle(l.icon), {L"vlm://BI/me/bob"}},
        {"icon without a link of its own", L"", Middle(l.icon), {L"vlm://IM/me/bob"}},
        {"close box", L"vlm://BI/me/bob", Middle(l.close), {}},
    };
    for (const auto& c : cases) {
        // A fresh toast for each row, because every click here closes the toast. The target
        // receives its links.
        CNativeToastWnd toast(target);
        ASSERT_TRUE(toast.Create({L"bob", L"signed on", L"vlm://IM/me/bob", c.iconLink, nullptr}, {40, 40}))
            << c.what;
        EXPECT_EQ(c.links, Click(toast, c.at)) << c.what;
    }
}

// The point (1,1) hits no part, so the toast must stay up and post nothing. The test then destroys
// the toast itself.
TEST_F(NativeToastTest, AClickBesideEveryPartLeavesTheToastOpen)
{
    CNativeToastWnd toast(target);
    ASSERT_TRUE(toast.Create({L"bob", L"signed on", L"vlm://IM/me/bob", L"", nullptr}, {40, 40}));
    SendMessageW(toast.Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    PumpPending();
    EXPECT_TRUE(IsWindow(toast.Hwnd()));
    EXPECT_TRUE(g_links.empty());
    DestroyWindow(toast.Hwnd());
}

// The title's pixels as they stand on the screen.
std::vector<COLORREF> Pixels(HDC dc, const RECT& r)
{
    std::vector<COLORREF> pixels;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    return pixels;
}

// The title as DrawText draws it with `flags` on a bitmap of its own.
std::vector<COLORREF> Reference(HWND toast, const std::wstring& text, const RECT& r, UINT flags)
{
    HDC screen = GetDC(toast);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the window's DC rather than the new memory DC, which
    // would yield a monochrome bitmap.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    metrics.lfMessageFont.lfWeight = FW_BOLD;
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all{0, 0, r.right, r.bottom};
    FillRect(dc, &all, GetSysColorBrush(COLOR_INFOBK));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    RECT box = r;
    // Only `flags` varies between the two references. DT_NOCLIP lets text run past the box.
    DrawTextW(dc, text.c_str(), -1, &box, flags | DT_NOCLIP | DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
    std::vector<COLORREF> pixels = Pixels(dc, r);
    // The originals are reselected before the deletes, so that no object is deleted while still
    // selected into the DC.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(toast, screen);
    return pixels;
}

// Without DT_NOPREFIX, DrawText takes "&" as a mnemonic prefix: it hides the ampersand and
// underlines the next letter. The toast must match the DT_NOPREFIX rendering and differ from the
// default one, so the "&" and the tags are drawn as literal text.
TEST_F(NativeToastTest, ABuddysNameIsDrawnAsItStands)
{
    const std::wstring name = L"&Bob <b>x</b>";
    CNativeToastWnd toast(target);
    ASSERT_TRUE(toast.Create({name, L"signed on", L"vlm://IM/me/bob", L"", nullptr}, {40, 40}));
    // UpdateWindow paints synchronously, so the title is on screen before its pixels are read.
    UpdateWindow(toast.Hwnd());
    PumpPending();
    const RECT title = LayoutNativeToast(CNativeToastWnd::kClientSize).title;
    HDC dc = GetDC(toast.Hwnd());
    const std::vector<COLORREF> shown = Pixels(dc, title);
    ReleaseDC(toast.Hwnd(), dc);
    EXPECT_EQ(Reference(toast.Hwnd(), name, title, DT_NOPREFIX), shown);
    EXPECT_NE(Reference(toast.Hwnd(), name, title, 0), shown);
    DestroyWindow(toast.Hwnd());
}

} // namespace
