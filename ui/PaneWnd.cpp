/*
 * Registers the pane and main window classes and keeps a static list of every live pane plus the
 * one current pane. Each CPaneWnd adds itself to the list when built and removes itself when
 * destroyed, clearing the current pointer if it was current. ShowPane sizes the chosen pane to its
 * parent's area, hides its siblings or slides the previous pane out, then raises, repaints and
 * focuses it. Erasing and static-control colouring copy the shared background bitmap.
 */
#include "ui/PaneWnd.h"

#include "base/LangStrings.h"
#include "ui/BackgroundBitmap.h"

#include <algorithm>

const wchar_t kPaneClassName[] = L"__oVLMoMAINoPANEoWNDo__";
const wchar_t kMainClassName[] = L"__oVLMoMAINoWNDo__";

std::vector<CPaneWnd*> CPaneWnd::panes_;
CPaneWnd* CPaneWnd::current_ = nullptr;
CPaneWnd::AreaProvider CPaneWnd::areaProvider_ = nullptr;

// Returns true at once when this module already has the class, so every Create after the first
// skips registration; a failed registration shows the error box.
bool RegisterPaneClass()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, kPaneClassName, &existing))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // With the null brush, default erasing paints nothing; OnEraseBackground copies the background
    // picture instead.
    wc.style = CS_PARENTDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    wc.lpszClassName = kPaneClassName;
    if (RegisterClassExW(&wc))
        return true;
    ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
    return false;
}

bool RegisterMainClass()
{
    constexpr int kProgramIcon = 101;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, kMainClassName, &existing))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, 48, 48, LR_SHARED));
    wc.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, 16, 16, LR_SHARED));
    wc.lpszClassName = kMainClassName;
    return RegisterClassExW(&wc) != 0;
}

CPaneWnd::CPaneWnd()
{
    panes_.push_back(this);
}

CPaneWnd::~CPaneWnd()
{
    panes_.erase(std::remove(panes_.begin(), panes_.end(), this), panes_.end());
    if (current_ == this)
        current_ = nullptr;
}

bool CPaneWnd::Create(HWND parent, int kind, int controlId)
{
    if (!RegisterPaneClass())
        return false;
    // Made tiny and without WS_VISIBLE; ShowPane later gives it its real size and shows it.
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kPaneClassName, L"",
                                WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 5, 5, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr),
                                nullptr);
    if (!hwnd) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    Attach(hwnd, kind);
    return true;
}

void CPaneWnd::ShowPane(CPaneWnd* pane, bool animate)
{
    // Null, uncreated or already current panes are ignored, so showing the current pane again
    // neither animates nor refocuses it.
    if (!pane || !pane->Hwnd() || pane == current_)
        return;
    HWND parent = GetParent(pane->Hwnd());
    RECT area = {};
    if (areaProvider_)
        area = areaProvider_(parent);
    else
        GetClientRect(parent, &area);
    SetWindowPos(pane->Hwnd(), HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOACTIVATE);

    CPaneWnd* previous = current_;
    // Animation needs a previous pane that still has a window and a visible parent; otherwise
    // every other pane of the same parent is hidden at once.
    if (animate && previous && previous->Hwnd() && IsWindowVisible(parent)) {
        // The new pane is shown without activation first, so it is already in place while the
        // previous one slides out right to left over 300 ms.
        ShowWindow(pane->Hwnd(), SW_SHOWNA);
        AnimateWindow(previous->Hwnd(), 300, AW_HIDE | AW_SLIDE | AW_HOR_NEGATIVE);
        ShowWindow(previous->Hwnd(), SW_HIDE);
    } else {
        for (CPaneWnd* other : panes_) {
            if (other != pane && other->Hwnd() && GetParent(other->Hwnd()) == parent)
                ShowWindow(other->Hwnd(), SW_HIDE);
        }
        ShowWindow(pane->Hwnd(), SW_SHOW);
    }
    current_ = pane;
    // Raised to the top again once shown, then repainted with all its children at once, so nothing
    // of the old pane stays on screen.
    SetWindowPos(pane->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(pane->Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    SetFocus(pane->Hwnd());
}

LRESULT CPaneWnd::OnEraseBackground(HWND hwnd, HDC dc)
{
    RECT client;
    GetClientRect(hwnd, &client);
    CBackgroundBitmap& background = MainBackground();
    // Without a loaded background bitmap the erase goes to the previous procedure; otherwise
    // returning 1 tells Windows the background is drawn.
    if (!background.Dc())
        return CallPrevious(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    background.CopyTo(dc, background.owner ? background.owner : GetParent(hwnd), hwnd, client);
    return 1;
}

LRESULT CPaneWnd::OnCtlColorStatic(HWND hwnd, HDC dc, HWND control)
{
    CBackgroundBitmap& background = MainBackground();
    RECT rect;
    GetClientRect(control, &rect);
    // Static controls get the picture copied under their own rectangle and draw transparently in
    // the bitmap's text colour; the null brush keeps them from filling over it.
    if (background.Dc())
        background.CopyTo(dc, background.owner ? background.owner : GetParent(hwnd), control, rect);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, background.textColor);
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

LRESULT CPaneWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return OnEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    default:
        return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
    }
}
