/*
 * Hosts a browser control in a child pane window that shows one page and nothing else. Navigate
 * records that page's address, and OnBeforeNavigate2 lets only that address or about:blank load;
 * any other navigation is cancelled and handed to FollowLink. ShowView creates the window and
 * browser on first use through CreateView. Once the top-level document completes, the link tip
 * attaches to the control's inner window. Status-text changes then feed the tip, and its timer
 * arrives through WindowProc. OnSize leaves a line free above and below the control, Paint fills
 * those lines with the frame colour, and OnDestroy tears down the tip before the base class.
 */
#include "html/IEViewWnd.h"

#include "base/ComTypes.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "html/BrowserHooks.h"
#include "html/Container.h"
#include "html/LinkOpener.h"
#include "html/LinkPolicy.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <docobj.h>
#include <mshtmcid.h>

#include <algorithm>
#include <iterator>

using Microsoft::WRL::ComPtr;

CIEViewWnd::~CIEViewWnd()
{
    // Normally the parent takes the view with it; a view that goes first
    // must not leave a window without its object behind.
    if (HWND hwnd = Hwnd(); hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool CIEViewWnd::CreateView(HWND parent, const wchar_t* windowTitle, DWORD extraHostFlags)
{
    if (!RegisterPaneClass())
        return false;
    RECT area = {};
    GetClientRect(parent, &area);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(0, kPaneClassName, windowTitle ? windowTitle : L"",
                                WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, area.right, area.bottom, parent,
                                nullptr, instance, nullptr);
    if (!hwnd) {
        ShowErrorBox(parent, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    Attach(hwnd, kKindHtmlView);
    // If the browser cannot be created, the window is destroyed again, so a false result leaves no
    // half-built view behind.
    if (!CreateBrowser(instance, hwnd, extraHostFlags)) {
        DestroyWindow(hwnd);
        return false;
    }
    // Script errors and offers to go on line would be dialogs over a view
    // that only shows our own pages.
    if (IWebBrowser2* browser = WebBrowser()) {
        browser->put_Silent(VARIANT_TRUE);
        browser->put_Offline(VARIANT_TRUE);
    }
    RECT client = {};
    GetClientRect(hwnd, &client);
    // Places the browser in the new window's client area with the one-line margins, because the
    // window was sized before the browser existed.
    OnSize(client.right, client.bottom);
    return true;
}

bool CIEViewWnd::ShowView(HWND parent, const wchar_t* windowTitle, DWORD extraHostFlags)
{
    // An existing window is only shown; a missing or destroyed one is created again first.
    if (!Hwnd() || !IsWindow(Hwnd())) {
        if (!CreateView(parent, windowTitle, extraHostFlags))
            return false;
    }
    ShowWindow(Hwnd(), SW_SHOWNORMAL);
    UpdateWindow(Hwnd());
    return true;
}

HRESULT CIEViewWnd::Navigate(const wchar_t* url, bool wait)
{
    // A null address is rejected, and pageUrl_ keeps its previous value.
    if (!url)
        return E_INVALIDARG;
    // Set before navigating because OnBeforeNavigate2 fires during this navigation and compares
    // against it; without it, the view's own page would be cancelled.
    pageUrl_ = url;
    return CIEBrowser::Navigate(url, wait);
}

HRESULT CIEViewWnd::OnBeforeNavigate2(IDispatch*, const wchar_t* url, VARIANT*, const wchar_t*, VARIANT*, VARIANT*,
                                      VARIANT_BOOL* cancel)
{
    EnsureBrowserHooks();
    const std::wstring target = url ? url : L"";
    // Until Navigate has run, pageUrl_ is empty and matches nothing, so only about:blank can load.
    if (IsSamePage(target, pageUrl_) || IsSamePage(target, L"about:blank"))
        return S_OK;
    *cancel = VARIANT_TRUE;
    if (IWebBrowser2* browser = WebBrowser())
        browser->Stop();
    else if (IWebBrowser* legacy = Browser())
        legacy->Stop();
    // The route FollowLink returns is ignored; a dropped link simply opens nothing.
    FollowLink(Hwnd(), target);
    return S_OK;
}

HRESULT CIEViewWnd::ShowContextMenu(DWORD, POINT* point, IUnknown*, IDispatch*)
{
    ComPtr<IHTMLDocument2> document = Document();
    ComPtr<IOleCommandTarget> target;
    if (!document || FAILED(document.As(&target)))
        return S_OK;
    // QueryStatus fills cmdf for each entry; each entry starts at 0, so any command it leaves
    // unset is shown greyed.
    OLECMD commands[] = {{IDM_COPY, 0}, {IDM_SELECTALL, 0}, {IDM_PRINT, 0}, {IDM_PRINTPREVIEW, 0}};
    const UINT labels[] = {IDS_COPY, IDS_SELECT_ALL, IDS_PRINT, IDS_PRINT_PREVIEW};
    static_assert(std::size(commands) == std::size(labels), "a label per command");
    target->QueryStatus(&CGID_MSHTML, static_cast<ULONG>(std::size(commands)), commands, nullptr);

    ScopedMenu menu(CreatePopupMenu());
    if (!menu.get())
        return S_OK;
    for (size_t i = 0; i < std::size(commands); ++i) {
        const UINT state = (commands[i].cmdf & OLECMDF_ENABLED) ? MF_ENABLED : MF_GRAYED;
        AppendMenuW(menu.get(), MF_STRING | state, commands[i].cmdID, LoadLangString(labels[i]).c_str());
        // Copy | Select all | Print, Print preview
        if (i < 2)
            AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    }
    POINT at = {};
    if (point)
        at = *point;
    else
        GetCursorPos(&at);
    // With TPM_RETURNCMD the chosen command ID is returned rather than posted as WM_COMMAND; 0
    // means the menu was dismissed.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, Hwnd(), nullptr));
    if (chosen)
        ExecCommand(chosen, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
    return S_OK;
}

HRESULT CIEViewWnd::OnDocumentComplete(IDispatch*, const wchar_t*, bool isTopLevel)
{
    // Completion of frames inside the page is ignored.
    if (!isTopLevel)
        return S_OK;
    KeepSelectionAndDetectLinks();
    // The inner window exists only after a page has completed, so the tip attaches on the first
    // top-level completion and is reused for later pages.
    if (!linkTip_.Attached())
        linkTip_.Attach(Hwnd());
    return S_OK;
}

HRESULT CIEViewWnd::OnDocKeyPress(IHTMLEventObj* event)
{
    RunSelectAndCopyKeys(event);
    return S_OK;
}

HRESULT CIEViewWnd::OnStatusTextChange(const wchar_t* text)
{
    linkTip_.OnStatusText(Hwnd(), text);
    return S_OK;
}

LRESULT CIEViewWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        // Timers other than the link tip's go on to the base window procedure.
        if (wParam != kLinkTipTimer)
            break;
        linkTip_.OnTimer(hwnd);
        return 0;
    }
    return CBrowserPane::WindowProc(hwnd, message, wParam, lParam);
}

void CIEViewWnd::OnSize(int width, int height)
{
    if (CContainer* container = Container()) {
        // One line free at the top and at the bottom, where Paint draws the
        // frame colour.
        const RECT place = {0, 1, width, std::max(1, height - 1)};
        container->SetObjectRects(place);
    }
}

void CIEViewWnd::Paint(HDC dc)
{
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    if (!dc || IsRectEmpty(&client))
        return;
    // Drawn off-screen and copied in one go, so a resize does not flicker.
    ScopedCompatibleDC memory(CreateCompatibleDC(dc));
    ScopedGdiObject picture(CreateCompatibleBitmap(dc, client.right, client.bottom));
    ScopedGdiObject pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
    ScopedGdiObject brush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    // If any GDI object cannot be created, nothing is drawn.
    if (!memory.get() || !picture || !pen || !brush)
        return;
    // These selectors are declared after the objects they select, so they are destroyed first and
    // each object is deselected before it is deleted.
    ScopedSelectObject selectPicture(memory.get(), picture.get());
    ScopedSelectObject selectPen(memory.get(), pen.get());
    ScopedSelectObject selectBrush(memory.get(), brush.get());
    // The pen draws the outline in the shadow colour and the brush fills the face; the control
    // covers the inside, leaving the top and bottom lines visible.
    Rectangle(memory.get(), 0, 0, client.right, client.bottom);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
}

void CIEViewWnd::OnDestroy()
{
    // The tip and its timer are removed while Hwnd() still names this window, before the base
    // class tears the pane down.
    linkTip_.Destroy(Hwnd());
    CBrowserPane::OnDestroy();
}
