/*
 * Creates and drives the program's main top-level window. It restores the saved placement and
 * paints a shared background bitmap: a fill colour plus a top gradient strip, or a theme picture.
 * It stacks an optional menu bar, an optional notice bar and the current pane from top to bottom.
 * Menu commands are routed through a static command table gated by features_, and each popup's
 * items are enabled and checked on WM_INITMENUPOPUP from the primary account's online state and
 * its "Settings.BL" switches. Create registers the object as the global main window and pane host
 * before any pane exists; the destructor undoes that.
 */
#include "buddylist/MainWnd.h"

#include "aim/AccountSettings.h"
#include "aim/AIMConnection.h"
#include "aim/Accounts.h"
#include "base/AppState.h"
#include "base/CopyData.h"
#include "base/LangStrings.h"
#include "base/Monitors.h"
#include "base/ProgramFile.h"
#include "base/WindowPlacement.h"
#include "buddylist/BLTheme.h"
#include "buddylist/BuddyListFile.h"
#include "conversation/ConversationOpening.h"
#include "ui/BackgroundBitmap.h"
#include "ui/WindowKinds.h"

#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdlib>


namespace {

// Default client size, used for a window with no saved placement and for its first background
// bitmap.
constexpr int kClientWidth = 190;
constexpr int kClientHeight = 370;
// Height of the top gradient strip, clipped to the bitmap's height.
constexpr int kGradientHeight = 20;
// Pixels within which a dragged window edge jumps to the work area's edge.
constexpr int kSnapDistance = 12;
// Stored background used when "WndBGCol" is absent, and the picker's default background.
constexpr COLORREF kDefaultBackground = 0xF9F6EC;

constexpr wchar_t kGeneral[] = L"General";
constexpr wchar_t kBuddyListSection[] = L"Settings.BL";
constexpr wchar_t kMainPlacementKey[] = L"Main";

AIMCC::IAccSession* PrimaryAccSession()
{
    // Null when there is no connection or the first one is empty.
    return Connections().empty() || !Connections()[0] ? nullptr : Connections()[0]->Session();
}

// Commands of the main menu.
enum MainCommand : int {
    // Popup titles are the multiples of 100 (100 to 400), and their items follow them. 450 to 499
    // belong to the other layer's items.
    kCmdNewIm = 101, kCmdNewChat = 102, kCmdHide = 103, kCmdLogManager = 104, kCmdFileTransfers = 105,
    kCmdBuddyEvents = 106, kCmdImportList = 107, kCmdExportList = 108, kCmdSignOff = 109, kCmdExit = 110,
    kCmdAddBuddy = 201, kCmdAddGroup = 202, kCmdEditRow = 203, kCmdDeleteRow = 204, kCmdEditProfile = 205,
    kCmdAwayMessages = 206, kCmdFormatName = 207, kCmdExpressions = 208, kCmdSharing = 209, kCmdSettings = 210,
    kCmdHideTaskbarBtn = 301, kCmdToolbar = 302, kCmdShowMyIcon = 303, kCmdShowBuddyIcons = 304,
    kCmdShowAlias = 305, kCmdShowStatusText = 306, kCmdShowFeeds = 307, kCmdHideOffline = 308,
    kCmdShowMobile = 309, kCmdSortAlpha = 310, kCmdSortStatus = 311, kCmdOnTop = 312, kCmdColors = 315,
    kCmdResetColours = 316,
    kCmdHelp = 401, kCmdAbout = 403,
    kCmdFirstSdkItem = 450, kCmdLastSdkItem = 499,
};

struct MenuEntry {
    // textId is the language string loaded for the item's text.
    int id;        // 0 for a popup's title row
    UINT textId;
    bool separatorAfter;
};

// The four popups and their items in order; a popup starts with its title.
constexpr MenuEntry kMenu[] = {
    {100, 463, false},
    {101, 195, false}, {102, 425, true}, {104, 697, true}, {103, 473, false}, {105, 644, false},
    {106, 741, true}, {107, 661, false}, {108, 662, true}, {109, 60, false}, {110, 58, false},
    {200, 464, false},
    {201, 131, false}, {202, 139, false}, {203, 474, false}, {204, 475, true}, {205, 65, false},
    {206, 86, false}, {207, 476, true}, {208, 643, false}, {209, 723, true}, {210, 132, false},
    {300, 465, false},
    {301, 487, false}, {302, 482, true}, {303, 488, false}, {304, 489, false}, {305, 485, false},
    {306, 486, false}, {307, 490, true}, {308, 491, false}, {309, 492, false}, {310, 493, false},
    {311, 494, true}, {313, 727, false}, {314, 730, true}, {315, 2, false}, {316, 633, true},
    {312, 484, false},
    {400, 466, false},
    {401, 559, false}, {403, 467, false},
};

// "VLMHelp.chm" beside the program.
std::wstring HelpFilePath()
{
    return ProgramFolder() + L"VLMHelp.chm";
}

bool IsPopupTitle(int id)
{
    // For example, 300 is a title and 301 or 450 is not.
    return id % 100 == 0;
}

// The View menu's switches: each flips a key of the first account's
// "Settings.BL" section.
struct ViewSwitch {
    int id;
    const wchar_t* key;
    // With checkedWhenOff, the check mark is the inverse of the stored value.
    bool checkedWhenOff; // the item is checked while the setting is off
};
constexpr ViewSwitch kViewSwitches[] = {
    {kCmdHideTaskbarBtn, L"HideTaskbarBtn", true},
    {kCmdShowMyIcon, L"ShowMyBuddyIcon", false},
    {kCmdShowBuddyIcons, L"ShowBuddyIcons", false},
    {kCmdShowAlias, L"ShowAlias", false},
    {kCmdShowStatusText, L"ShowPMsg", false},
    {kCmdShowFeeds, L"ShowFeedIndicator", false},
    {kCmdShowMobile, L"ShowMobileBuddies", false},
    {kCmdSortAlpha, L"SortAlpha", false},
    {kCmdSortStatus, L"SortStatus", false},
    {kCmdOnTop, L"OnTop", false},
};

const ViewSwitch* FindViewSwitch(int id)
{
    // Linear search that returns nullptr for any id that is not a switch, such as kCmdHideOffline.
    for (const ViewSwitch& entry : kViewSwitches) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

bool ReadBuddyListSwitch(const wchar_t* key)
{
    // A missing key reads as false.
    return ReadAccountBool(Settings(), kBuddyListSection, PrimaryIdentity(), key, false);
}

// "AutoAdjustHeight" holds three 32-bit integers; the first says whether the
// window follows the buddy list's height.
bool AutoHeightEnabled()
{
    const std::wstring section = AccountSection(kBuddyListSection, PrimaryIdentity());
    // The account section is used only if its stored record is exactly 12 bytes; otherwise the
    // shared "Settings.BL" section is read. A record of the wrong size there means no auto height.
    INT32 record[3] = {};
    const wchar_t* from = Settings().GetBinary(section.c_str(), L"AutoAdjustHeight", nullptr, 0) == sizeof(record)
                              ? section.c_str()
                              : kBuddyListSection;
    if (Settings().GetBinary(from, L"AutoAdjustHeight", record, sizeof(record)) != sizeof(record))
        return false;
    return record[0] != 0;
}

// Set by Create and SetMainWindow, and cleared by the destructor when it still points at that
// window.
CMainWnd* g_mainWindow = nullptr;

RECT MainPaneArea(HWND)
{
    // Panes get an empty area until a main window exists.
    return g_mainWindow ? g_mainWindow->PaneArea() : RECT{};
}

} // namespace

CMainWnd* MainWindow()
{
    return g_mainWindow;
}

void SetMainWindow(CMainWnd* window)
{
    g_mainWindow = window;
}

COLORREF GradientFor(COLORREF background)
{
    // Luminance moves by a fifth of itself. Done here rather than with
    // ColorAdjustLuma, whose scaled mode Wine does not implement.
    WORD hue = 0, luminance = 0, saturation = 0;
    ColorRGBToHLS(background, &hue, &luminance, &saturation);
    // Luminance is on the HLS scale of 0 to 240, and the change is a fifth of it. For example, 200
    // becomes 160 or 240.
    const int change = luminance * 200 / 1000;
    // The test compares the COLORREF as a number, so the blue byte weighs most. Colours below it
    // are lightened, others darkened.
    const int adjusted = background < 0x808081 ? luminance + change : luminance - change;
    return ColorHLSToRGB(hue, static_cast<WORD>(std::clamp(adjusted, 0, 240)), saturation);
}

RECT KeepOnScreen(const RECT& rect)
{
    // A rect touching any monitor is returned unchanged.
    if (MonitorFromRect(&rect, MONITOR_DEFAULTTONULL))
        return rect;
    HMONITOR nearest = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(nearest, &info))
        return rect;
    const RECT& work = info.rcWork;
    // Otherwise it is shrunk to fit the nearest work area and slid inside it. For example, work
    // area (0,0)-(1920,1040) and rect x 2500 to 2700 gives left max(0, min(2500, 1720)) = 1720,
    // right 1920.
    const LONG width = std::min(rect.right - rect.left, work.right - work.left);
    const LONG height = std::min(rect.bottom - rect.top, work.bottom - work.top);
    RECT moved;
    moved.left = std::max(work.left, std::min(rect.left, work.right - width));
    moved.top = std::max(work.top, std::min(rect.top, work.bottom - height));
    moved.right = moved.left + width;
    moved.bottom = moved.top + height;
    return moved;
}

namespace {

// A placement's normal position counts from the work area's corner; a new
// window's position counts from the screen's.
RECT ScreenRectOfPlacement(const RECT& normal)
{
    RECT rect = normal;
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    // For example, with a 40-pixel taskbar on the left, the rect moves right by 40.
    if (GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTONEAREST), &info))
        OffsetRect(&rect, info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top);
    return rect;
}

} // namespace

CMainWnd::CMainWnd() = default;

CMainWnd::~CMainWnd()
{
    // Clears the globals only if they still point at this window, so a newer window's registration
    // survives.
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    if (MainPanes() == this)
        SetMainPanes(nullptr);
    if (menu_)
        DestroyMenu(menu_);
}

bool CMainWnd::Create(HWND owner, const std::function<void()>& shown)
{
    if (!RegisterMainClass()) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    const DWORD exStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    RECT outer = {0, 0, kClientWidth, kClientHeight};
    // Converts the client size into the outer size. The menu argument is FALSE because the menu
    // bar is a child window inside the client area.
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    POINT origin = {CW_USEDEFAULT, CW_USEDEFAULT};
    // The window is made where it was left: moving and sizing a top-level
    // window once it exists reconfigures it, which costs milliseconds under
    // Wine before the window can show.
    WINDOWPLACEMENT placement = {};
    const bool placed = ReadMainPlacement(placement);
    if (placed) {
        // A saved placement replaces both position and size.
        outer = ScreenRectOfPlacement(placement.rcNormalPosition);
        origin = {outer.left, outer.top};
    }
    HWND hwnd = CreateWindowExW(exStyle, kMainClassName, kAppName, style, origin.x, origin.y,
                                outer.right - outer.left, outer.bottom - outer.top, owner, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    Attach(hwnd, kKindMain);
    // Registered before any pane is created, since panes ask MainPaneArea for their area.
    g_mainWindow = this;
    SetMainPanes(this);
    MainBackground().owner = hwnd;
    CPaneWnd::SetAreaProvider(&MainPaneArea);

    // The colours as stored: taking them in writes nothing back (each write
    // rewrites the settings file).
    CIni& ini = Settings();
    background_ = static_cast<COLORREF>(ini.GetUInt(kGeneral, L"WndBGCol", kDefaultBackground));
    gradient_ = GradientFor(background_);
    text_ = static_cast<COLORREF>(ini.GetUInt(kGeneral, L"WndTextCol", GetSysColor(COLOR_WINDOWTEXT)));
    MainBackground().textColor = text_;
    // The bitmap is sized to the new window's client area before the first paint.
    RebuildBackground();
    // -1 lets the "ShowMainMenu" setting decide.
    ShowMenuBar(-1);
    if (!signOnPane_.Create(hwnd)) {
        DestroyWindow(hwnd);
        return false;
    }
    CPaneWnd::ShowPane(&signOnPane_, false);
    // With a placement, SetWindowPlacement both positions and shows the window; otherwise
    // RestorePlacement shows it at the default size.
    RestorePlacement(placed ? &placement : nullptr);
    // The first picture is the sign-on pane alone: it is painted before the
    // panes of the later stages are made, so they add nothing to the wait
    // for the window.
    UpdateWindow(hwnd);
    // The callback runs after the first picture is painted and before the later panes are created.
    if (shown)
        shown();
    // Failing to make either later pane destroys the whole window, and Create reports failure.
    if (!progressPane_.Create(hwnd) || !buddyListPane_.Create(hwnd)) {
        DestroyWindow(hwnd);
        return false;
    }
    return true;
}

bool CMainWnd::ReadMainPlacement(WINDOWPLACEMENT& placement)
{
    if (!ReadWindowPlacement(Settings(), kMainPlacementKey, placement))
        return false;
    // A window saved minimized comes back normal, so it never starts as a minimized stub.
    if (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE ||
        placement.showCmd == SW_SHOWMINNOACTIVE)
        placement.showCmd = SW_SHOWNORMAL;
    // A monitor that was unplugged must not leave the window nowhere.
    placement.rcNormalPosition = KeepOnScreen(placement.rcNormalPosition);
    return true;
}

void CMainWnd::RestorePlacement(const WINDOWPLACEMENT* placement)
{
    if (placement) {
        SetWindowPlacement(Hwnd(), placement);
        return;
    }
    // Without a placement the bitmap takes the default client size.
    MainBackground().Resize(kClientWidth, kClientHeight);
    RebuildBackground();
    ShowWindow(Hwnd(), SW_SHOW);
}

void CMainWnd::SetBackgroundColor(COLORREF color)
{
    background_ = color;
    gradient_ = GradientFor(color);
    RebuildBackground();
    // Each change is written to the settings file at once.
    Settings().WriteUInt(kGeneral, L"WndBGCol", color);
    if (Hwnd())
        RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void CMainWnd::RefreshBackground()
{
    RebuildBackground();
    if (Hwnd())
        RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void CMainWnd::SetTextColor(COLORREF color)
{
    text_ = color;
    MainBackground().textColor = color;
    Settings().WriteUInt(kGeneral, L"WndTextCol", color);
    // The menu bar draws its text in the same colour.
    if (menuBar_)
        menuBar_->SetColors(color, nullptr, false);
    if (Hwnd())
        RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CMainWnd::RebuildBackground()
{
    CBackgroundBitmap& background = MainBackground();
    if (Hwnd()) {
        RECT client;
        GetClientRect(Hwnd(), &client);
        // A zero-sized client, as when minimized, keeps the bitmap's previous size.
        if (client.right > 0 && client.bottom > 0)
            background.Resize(client.right, client.bottom);
    }
    HDC dc = background.Dc();
    if (!dc)
        return;
    const SIZE size = background.Size();
    RECT all = {0, 0, size.cx, size.cy};
    // The brush is deleted when the scope object goes out of scope.
    ScopedGdiObject fill(CreateSolidBrush(background_));
    FillRect(dc, &all, static_cast<HBRUSH>(fill.get()));
    // A theme picture replaces colour and strip; a theme without a window
    // background part leaves them.
    if (ThemePictureLoaded() && DrawThemePart(dc, ThemePart::WindowBackground, all))
        return;
    // A soft strip at the top, from the gradient colour into the background.
    TRIVERTEX vertices[2] = {};
    vertices[0].x = 0;
    vertices[0].y = 0;
    // TRIVERTEX channels are 16-bit, so each 8-bit value is shifted up. For example, 0xEC becomes
    // 0xEC00.
    vertices[0].Red = static_cast<COLOR16>(GetRValue(gradient_) << 8);
    vertices[0].Green = static_cast<COLOR16>(GetGValue(gradient_) << 8);
    vertices[0].Blue = static_cast<COLOR16>(GetBValue(gradient_) << 8);
    vertices[1].x = size.cx;
    vertices[1].y = std::min<LONG>(size.cy, kGradientHeight);
    vertices[1].Red = static_cast<COLOR16>(GetRValue(background_) << 8);
    vertices[1].Green = static_cast<COLOR16>(GetGValue(background_) << 8);
    vertices[1].Blue = static_cast<COLOR16>(GetBValue(background_) << 8);
    // Vertex 0 is the strip's top-left and vertex 1 its bottom-right; the vertical fill fades from
    // the gradient colour down into the background.
    GRADIENT_RECT strip = {0, 1};
    GradientFill(dc, vertices, 2, &strip, 1, GRADIENT_FILL_RECT_V);
}

void CMainWnd::ShowMenuBar(int show)
{
    // show below 0 reads the setting, 0 hides the bar and any positive value shows it.
    const bool wanted = show < 0 ? Settings().GetBool(kGeneral, L"ShowMainMenu", true) : show != 0;
    if (wanted) {
        if (!menuBar_) {
            menuBar_ = std::make_unique<CMenuBarWnd>();
            // If the bar cannot be created, there is no bar and Layout is skipped.
            if (!menuBar_->Create(Hwnd())) {
                menuBar_.reset();
                return;
            }
        }
        if (!menu_)
            menu_ = BuildMenu();
        menuBar_->SetMenu(menu_);
        menuBar_->SetColors(text_, nullptr, false);
    } else {
        menuBar_.reset();
        DestroyMainMenu();
    }
    // The bar is a child in the client area, so only the children move; the
    // frame stays (asking the system to recalculate it costs a top-level
    // window's full reconfiguration, milliseconds under Wine at start-up).
    if (Hwnd())
        Layout();
}

void CMainWnd::DestroyMainMenu()
{
    // The picker's menu is a submenu of the main menu and goes with it.
    if (colourPicker_)
        colourPicker_->ReleaseMenu();
    // Resetting the picker lets the next BuildMenu create a fresh one with its own submenu.
    colourPicker_.reset();
    if (menu_) {
        DestroyMenu(menu_);
        menu_ = nullptr;
    }
}

HMENU CMainWnd::BuildColourMenu()
{
    // Without the picker an empty (greyed) submenu keeps the place.
    if (features_.Has(Feature::ColourPicker)) {
        auto picker = std::make_unique<CColourPickerMenu>();
        const COLORREF defaults[2] = {kDefaultBackground, GetSysColor(COLOR_WINDOWTEXT)};
        if (picker->Build(defaults, true, true)) {
            // The picker is kept only after a successful Build, and it provides the submenu placed
            // in the main menu.
            colourPicker_ = std::move(picker);
            return colourPicker_->Menu();
        }
    }
    return CreatePopupMenu();
}

HMENU CMainWnd::BuildMenu()
{
    // kMenu must begin with a popup title; every later item goes into the most recent popup.
    HMENU bar = CreateMenu();
    HMENU popup = nullptr;
    for (const MenuEntry& entry : kMenu) {
        const std::wstring text = LoadLangString(entry.textId);
        if (IsPopupTitle(entry.id)) {
            popup = CreatePopupMenu();
            AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), text.c_str());
            continue;
        }
        if (entry.id == kCmdColors) {
            // The colours item becomes a submenu with no command id, so GetMenuItemID reports -1
            // for it in OnInitMenuPopup.
            AppendMenuW(popup, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(BuildColourMenu()), text.c_str());
        } else {
            AppendMenuW(popup, MF_STRING, entry.id, text.c_str());
        }
        if (entry.separatorAfter)
            AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    }
    return bar;
}

RECT CMainWnd::PaneArea() const
{
    RECT area = {};
    if (!Hwnd())
        return area;
    GetClientRect(Hwnd(), &area);
    if (menuBar_ && menuBar_->Hwnd())
        area.top += menuBar_->Height();
    if (infoBar_ && infoBar_->Hwnd())
        area.top += infoBar_->HeightForWidth(area.right - area.left);
    // A window shorter than its bars gets a zero-height area rather than a negative one.
    if (area.top > area.bottom)
        area.top = area.bottom;
    return area;
}

void CMainWnd::Layout()
{
    // Nothing is laid out while minimized, so the bitmap is not shrunk to an empty client area.
    if (!Hwnd() || IsIconic(Hwnd()))
        return;
    RECT client;
    GetClientRect(Hwnd(), &client);
    const SIZE size = MainBackground().Size();
    if (size.cx != client.right || size.cy != client.bottom)
        RebuildBackground();

    // At most three children are positioned: bar, notices and pane.
    HDWP batch = BeginDeferWindowPos(3);
    int top = 0;
    const int width = client.right;
    if (menuBar_ && menuBar_->Hwnd()) {
        const int height = menuBar_->Height();
        batch = DeferWindowPos(batch, menuBar_->Hwnd(), nullptr, 0, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        top += height;
    }
    if (infoBar_ && infoBar_->Hwnd()) {
        const int height = infoBar_->HeightForWidth(width);
        batch = DeferWindowPos(batch, infoBar_->Hwnd(), nullptr, 0, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        top += height;
    }
    // Only a current pane parented to this window is positioned, and its height never drops below
    // 0.
    if (CPaneWnd* pane = CPaneWnd::Current(); pane && pane->Hwnd() && GetParent(pane->Hwnd()) == Hwnd()) {
        batch = DeferWindowPos(batch, pane->Hwnd(), nullptr, 0, top, width, std::max(0L, client.bottom - top),
                               SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (batch)
        EndDeferWindowPos(batch);
}

void CMainWnd::ShowInFront()
{
    if (!IsWindowVisible(Hwnd()))
        ShowWindow(Hwnd(), SW_SHOW);
    // SW_SHOW first makes a hidden window visible; SW_SHOWNORMAL then restores it from minimized
    // or maximized.
    ShowWindow(Hwnd(), SW_SHOWNORMAL);
    SetForegroundWindow(Hwnd());
}

void CMainWnd::AddNotice(HICON icon, const std::wstring& text)
{
    // The notice bar is created on first use; Layout then pushes the pane down by its height.
    if (!infoBar_) {
        infoBar_ = std::make_unique<CInfoBar>();
        if (!infoBar_->Create(Hwnd())) {
            infoBar_.reset();
            return;
        }
    }
    infoBar_->AddNotice(icon, text);
    Layout();
}

void CMainWnd::ClearNotices()
{
    if (!infoBar_)
        return;
    infoBar_->Clear();
    // Once cleared, the bar is destroyed, so the pane takes its space back.
    infoBar_.reset();
    Layout();
}

void CMainWnd::SettingsApplied()
{
    buddyListPane_.ReloadSettings();
    ShowMenuBar(-1);
    // OnTop is reapplied because the settings may have changed it.
    SetWindowPos(Hwnd(), ReadBuddyListSwitch(L"OnTop") ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RefreshBackground();
}

void CMainWnd::ToggleViewSwitch(const wchar_t* key)
{
    // The current value may come from the account or from the default; the flipped value is always
    // written into the first account's own section.
    const bool on = !ReadBuddyListSwitch(key);
    const std::wstring section = AccountSection(kBuddyListSection, PrimaryIdentity());
    Settings().WriteBool(section.c_str(), key, on);
    // OnTop and HideTaskbarBtn change only the window, so the pane is not reloaded for them.
    if (wcscmp(key, L"OnTop") != 0 && wcscmp(key, L"HideTaskbarBtn") != 0)
        buddyListPane_.ReloadSettings();
    if (wcscmp(key, L"OnTop") == 0) {
        SetWindowPos(Hwnd(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else if (wcscmp(key, L"HideTaskbarBtn") == 0) {
        // The shell reads the taskbar style only when a window is shown.
        const bool visible = IsWindowVisible(Hwnd()) != FALSE;
        if (visible)
            ShowWindow(Hwnd(), SW_HIDE);
        const LONG_PTR exStyle = GetWindowLongPtrW(Hwnd(), GWL_EXSTYLE);
        // Removing WS_EX_APPWINDOW lets the window go without a taskbar button; adding it back
        // forces one.
        SetWindowLongPtrW(Hwnd(), GWL_EXSTYLE, on ? (exStyle & ~WS_EX_APPWINDOW) : (exStyle | WS_EX_APPWINDOW));
        if (visible)
            ShowWindow(Hwnd(), SW_SHOW);
    }
}

AIMCC::IAccSession* CMainWnd::SelectedOrPrimarySession() const
{
    if (AIMCC::IAccSession* selected = buddyListPane_.SelectedSession())
        return selected;
    // Falls back to the first connection's session when no row's session is selected.
    return PrimaryAccSession();
}

const CCommandTable<CMainWnd>& CMainWnd::Commands()
{
    // What each command of the main menu leads to. Popup titles, the colour
    // submenu and the layer's own items (450-499) are not commands of the window.
    static const CommandEntry<CMainWnd> kMainCommands[] = {
        {kCmdNewIm, Feature::NewImWindow, &CMainWnd::CmdNewIm},
        {kCmdNewChat, Feature::ChatRooms, &CMainWnd::CmdNewChat},
        {kCmdHide, Feature::None, &CMainWnd::CmdHide},
        {kCmdLogManager, Feature::LogManager, nullptr},
        {kCmdFileTransfers, Feature::FileTransfer, nullptr},
        {kCmdBuddyEvents, Feature::BuddyEventView, &CMainWnd::CmdBuddyEvents},
        {kCmdImportList, Feature::None, &CMainWnd::CmdImportList},
        {kCmdExportList, Feature::None, &CMainWnd::CmdExportList},
        {kCmdSignOff, Feature::None, &CMainWnd::CmdSignOff},
        {kCmdExit, Feature::None, &CMainWnd::CmdExit},
        {kCmdAddBuddy, Feature::BuddyPanel, nullptr},
        {kCmdAddGroup, Feature::GroupEditor, nullptr},
        // A group opens the group editor, a buddy the buddy panel.
        {kCmdEditRow, Feature::BuddyPanel, nullptr},
        {kCmdDeleteRow, Feature::None, &CMainWnd::CmdDeleteRow},
        {kCmdEditProfile, Feature::ProfileEditor, &CMainWnd::CmdEditProfile},
        {kCmdAwayMessages, Feature::AwayMessages, &CMainWnd::CmdAwayMessages},
        {kCmdFormatName, Feature::ScreenNameFormat, nullptr},
        {kCmdExpressions, Feature::Expressions, nullptr},
        {kCmdSharing, Feature::FileSharing, nullptr},
        {kCmdSettings, Feature::Settings, &CMainWnd::CmdSettings},
        {kCmdHideTaskbarBtn, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdToolbar, Feature::BuddyListToolbar, nullptr},
        {kCmdShowMyIcon, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdShowBuddyIcons, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdShowAlias, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdShowStatusText, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdShowFeeds, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdHideOffline, Feature::None, &CMainWnd::CmdHideOffline},
        {kCmdShowMobile, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdSortAlpha, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdSortStatus, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdOnTop, Feature::None, &CMainWnd::CmdViewSwitch},
        {kCmdResetColours, Feature::None, &CMainWnd::CmdResetColours},
        {kColourSelectorItem, Feature::ColourPicker, &CMainWnd::CmdColour},
        {kColourDefaultItem, Feature::ColourPicker, &CMainWnd::CmdColour},
        {kColourPaletteItem, Feature::ColourPicker, &CMainWnd::CmdColour},
        {kColourMoreItem, Feature::ColourPicker, &CMainWnd::CmdColour},
        {kCmdHelp, Feature::None, &CMainWnd::CmdHelp},
        {kCmdAbout, Feature::AboutBox, nullptr},
    };
    // Built once, on the first call.
    static const CCommandTable<CMainWnd> table(kMainCommands);
    return table;
}

void CMainWnd::OnCommand(int id)
{
    // The table decides from features_ whether the id runs.
    Commands().Run(*this, static_cast<UINT>(id), features_);
}

void CMainWnd::CmdViewSwitch(UINT id)
{
    if (const ViewSwitch* entry = FindViewSwitch(static_cast<int>(id)))
        ToggleViewSwitch(entry->key);
}

void CMainWnd::CmdHide(UINT)
{
    // WM_CLOSE reaches OnClose, which hides the window rather than destroying it.
    SendMessageW(Hwnd(), WM_CLOSE, 0, 0);
}

void CMainWnd::CmdExit(UINT)
{
    // Ends the message loop and therefore the program.
    PostQuitMessage(0);
}

void CMainWnd::CmdHelp(UINT)
{
    const std::wstring help = HelpFilePath();
    // The same existence test that enables the Help item.
    if (GetFileAttributesW(help.c_str()) != INVALID_FILE_ATTRIBUTES)
        ShellExecuteW(Hwnd(), L"open", help.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CMainWnd::CmdSignOff(UINT)
{
    SignOffAllSessions();
}

void CMainWnd::CmdHideOffline(UINT)
{
    buddyListPane_.ToggleOfflineBuddies();
}

void CMainWnd::ApplyColour(int target, COLORREF colour)
{
    // kNoColour means nothing was picked, so no colour or setting changes.
    if (colour == kNoColour)
        return;
    // Target 0 is the background; any other target is the text.
    if (target == 0)
        SetBackgroundColor(colour);
    else
        SetTextColor(colour);
}

void CMainWnd::CmdColour(UINT id)
{
    if (!colourPicker_)
        return;
    const int target = CColourPickerMenu::CurrentTarget();
    switch (id) {
    case kColourSelectorItem:
        // Chosen from the keyboard: the other target becomes current.
        CColourPickerMenu::SetCurrentTarget(1 - target);
        break;
    case kColourDefaultItem:
        ApplyColour(target, colourPicker_->Default(target));
        break;
    case kColourPaletteItem:
        // A click beside the palette picture picked nothing: nothing changes.
        ApplyColour(target, colourPicker_->Picked(target));
        break;
    case kColourMoreItem:
        // The dialog opens on the target's current colour, and only a confirmed choice is applied.
        if (colourPicker_->ChooseMoreColour(Hwnd(), target == 0 ? background_ : text_))
            ApplyColour(target, colourPicker_->Picked(target));
        break;
    }
}

void CMainWnd::CmdResetColours(UINT)
{
    buddyListPane_.ResetColoursAndFonts();
}

void CMainWnd::CmdAwayMessages(UINT)
{
    if (status_)
        status_->OpenAwayMessageEditor(ConnectionOf(SelectedOrPrimarySession()));
}

// A new room on the first account, its name proposed.
void CMainWnd::CmdNewIm(UINT)
{
    // An empty window where the user picks the account and types the name.
    if (!Connections().empty())
        OpenConversation(Connections().front().Get(), L"");
}

void CMainWnd::CmdNewChat(UINT)
{
    // The invitation always uses the first connection.
    if (!Connections().empty())
        OpenChatInvitation(Connections().front().Get());
}

void CMainWnd::CmdBuddyEvents(UINT)
{
    // The optional callbacks leave these commands doing nothing when unset.
    if (buddyEvents_)
        buddyEvents_();
}

void CMainWnd::CmdSettings(UINT)
{
    if (settings_)
        settings_();
}

void CMainWnd::CmdDeleteRow(UINT)
{
    buddyListPane_.DeleteSelectedRow();
}

void CMainWnd::CmdImportList(UINT)
{
    ImportBuddyListCommand(Hwnd(), SelectedOrPrimarySession());
}

void CMainWnd::CmdExportList(UINT)
{
    ExportBuddyListCommand(Hwnd(), SelectedOrPrimarySession());
}

void CMainWnd::CmdEditProfile(UINT)
{
    AIMCC::IAccSession* session = SelectedOrPrimarySession();
    // Needs both a session and a profile window callback.
    if (session && buddyListPane_.Windows().profile)
        buddyListPane_.Windows().profile(session);
}

int CMainWnd::PopupPosition(HMENU popup) const
{
    // The menu bar opens each popup on its own, so the message's position
    // field is always 0; the popup's place in the main menu says which it is.
    const int count = menu_ ? GetMenuItemCount(menu_) : 0;
    for (int i = 0; i < count; ++i) {
        if (GetSubMenu(menu_, i) == popup)
            return i;
    }
    // -1 for a popup that is not a direct child of the main menu, such as the colour submenu;
    // OnInitMenuPopup then applies no state rule.
    return -1;
}

void CMainWnd::OnInitMenuPopup(HMENU popup, int position)
{
    const bool online = IsPrimaryOnline();
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(popup, i);
        // GetMenuItemID gives -1 for a submenu entry, and the colours submenu is the only one in
        // these popups.
        const int itemId = id == static_cast<UINT>(-1) ? kCmdColors : static_cast<int>(id);
        // A command nothing runs in this build stays grey whatever the state.
        bool enabled = itemId == kCmdColors ? features_.Has(Feature::ColourPicker)
                                            : Commands().Available(static_cast<UINT>(itemId), features_);
        if (itemId == kCmdHelp)
            enabled = GetFileAttributesW(HelpFilePath().c_str()) != INVALID_FILE_ATTRIBUTES;
        if (itemId == kCmdEditProfile && !buddyListPane_.Windows().profile)
            enabled = false;
        if (itemId == kCmdBuddyEvents && !buddyEvents_)
            enabled = false;
        if (itemId == kCmdSettings && !settings_)
            enabled = false;
        switch (position) {
        // First popup: offline, only Exit stays enabled.
        case 0:
            enabled = enabled && (online || itemId == kCmdExit);
            break;
        case 1:
            enabled = enabled && online;
            // Edit and delete also need a selected group or buddy.
            if (itemId == kCmdEditRow || itemId == kCmdDeleteRow) {
                const BLRowKind kind = buddyListPane_.SelectedRowKind();
                enabled = enabled && (kind == BLRowKind::Group || kind == BLRowKind::Buddy);
            }
            break;
        case 2:
            // Third popup: 313 and 314 are always grey, and hiding offline buddies needs a hide
            // mode other than None. The fourth popup has no online rule.
            enabled = enabled && online && itemId != 313 && itemId != 314 &&
                      (itemId != kCmdHideOffline || HideState().mode != HideMode::None);
            break;
        default:
            break;
        }
        EnableMenuItem(popup, i, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
        if (itemId == kCmdHideOffline)
            CheckMenuItem(popup, i, MF_BYPOSITION | (HideState().offlineShown ? MF_UNCHECKED : MF_CHECKED));
        if (const ViewSwitch* entry = FindViewSwitch(itemId)) {
            // For example, ShowAlias stored true gives a checked item, while HideTaskbarBtn stored
            // false also gives a checked item.
            const bool checked = ReadBuddyListSwitch(entry->key) != entry->checkedWhenOff;
            CheckMenuItem(popup, i, MF_BYPOSITION | (checked ? MF_CHECKED : MF_UNCHECKED));
        }
    }
}

LRESULT CMainWnd::OnCopyData(const COPYDATASTRUCT* data)
{
    if (!data)
        return 0;
    // The answer is 1 when the request is taken and 0 when it is refused.
    switch (data->dwData) {
    case kCopyDataOpenIm: {
        // Answered "not taken" while this build cannot open IMs from links.
        std::wstring name;
        if (!openIm_ || !ReadCopyDataText(data->lpData, data->cbData, name))
            return 0;
        openIm_(name);
        return 1;
    }
    case kCopyDataSettings:
        if (!Commands().Available(kCmdSettings, features_) || !settings_)
            return 0;
        // Posting lets the sender's synchronous WM_COPYDATA return before the command runs.
        PostMessageW(Hwnd(), WM_COMMAND, kCmdSettings, 0);
        return 1;
    case kCopyDataExit:
        PostMessageW(Hwnd(), WM_COMMAND, kCmdExit, 0);
        return 1;
    default:
        return 0;
    }
}

void CMainWnd::OnGetMinMaxInfo(MINMAXINFO* info)
{
    const int frameX = GetSystemMetrics(SM_CXFRAME);
    const int frameY = GetSystemMetrics(SM_CYFRAME);
    const int borderX = GetSystemMetrics(SM_CXBORDER);
    const int borderY = GetSystemMetrics(SM_CYBORDER);
    // The smallest track size is the frame and caption, plus the menu bar's full width and height
    // and the notice bar's height at the current width.
    int width = 2 * frameX + 2 * borderX;
    int height = 2 * frameY + 2 * borderY + GetSystemMetrics(SM_CYCAPTION);
    if (menuBar_ && menuBar_->Hwnd()) {
        width += menuBar_->FullWidth();
        height += menuBar_->Height();
    }
    if (infoBar_ && infoBar_->Hwnd()) {
        RECT client;
        GetClientRect(Hwnd(), &client);
        height += infoBar_->HeightForWidth(client.right);
    }
    info->ptMinTrackSize.x = width;
    info->ptMinTrackSize.y = height;
}

void CMainWnd::OnWindowPosChanging(WINDOWPOS* pos)
{
    if ((pos->flags & SWP_NOMOVE) || !ReadBuddyListSwitch(L"SnapToScreen"))
        return;
    RECT work;
    if (!GetMonitorWorkArea(Hwnd(), work))
        return;
    // The left edge wins over the right. The right edge snaps only when the size is known. For
    // example, x = 8 with work.left 0 snaps to 0, and x + cx = 1915 with work.right 1920 gives x =
    // 1920 - cx.
    if (std::abs(pos->x - work.left) <= kSnapDistance)
        pos->x = work.left;
    else if (!(pos->flags & SWP_NOSIZE) && std::abs(pos->x + pos->cx - work.right) <= kSnapDistance)
        pos->x = work.right - pos->cx;
    if (std::abs(pos->y - work.top) <= kSnapDistance)
        pos->y = work.top;
    else if (!(pos->flags & SWP_NOSIZE) && std::abs(pos->y + pos->cy - work.bottom) <= kSnapDistance)
        pos->y = work.bottom - pos->cy;
}

void CMainWnd::OnClose()
{
    // Placement is saved only when the window is neither docked nor sized by the list.
    if (!IsDocked() && !AutoHeightEnabled())
        SaveWindowPlacement(Settings(), Hwnd(), kMainPlacementKey);
    // Closing only minimizes and hides the window; it is not destroyed.
    ShowWindow(Hwnd(), SW_MINIMIZE);
    ShowWindow(Hwnd(), SW_HIDE);
}

LRESULT CMainWnd::OnSysCommand(HWND hwnd, WPARAM command, LPARAM lParam)
{
    // lParam holds the Alt mnemonic character, and a space means the system menu, which goes on to
    // the default handling. The pane is then redrawn.
    if ((command & 0xFFF0) == SC_KEYMENU && lParam != L' ') {
        if (menuBar_)
            menuBar_->OnKeyMenu(static_cast<wchar_t>(lParam));
        if (CPaneWnd* pane = CPaneWnd::Current())
            RedrawWindow(pane->Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return 0;
    }
    const LRESULT result = CScreenDock::WindowProc(hwnd, WM_SYSCOMMAND, command, lParam);
    // With HideTaskbarBtn set, minimizing also hides the window.
    if ((command & 0xFFF0) == SC_MINIMIZE && ReadBuddyListSwitch(L"HideTaskbarBtn"))
        ShowWindow(hwnd, SW_HIDE);
    return result;
}

void CMainWnd::OnPaint(HWND hwnd)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    MainBackground().CopyTo(dc, hwnd, hwnd, paint.rcPaint);
    EndPaint(hwnd, &paint);
}

LRESULT CMainWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_USER:
        // Answers which pane is current, or 0 when none is.
        return CPaneWnd::Current() ? CPaneWnd::Current()->PaneId() : 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_INITMENUPOPUP:
        // A nonzero high word marks the window menu, which gets no state update.
        if (!HIWORD(lParam))
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam), PopupPosition(reinterpret_cast<HMENU>(wParam)));
        return 0;
    case WM_ENTERMENULOOP:
        inMenuLoop_ = true;
        if (colourPicker_)
            colourPicker_->BeginMenuLoop();
        break;
    case WM_EXITMENULOOP:
        inMenuLoop_ = false;
        if (colourPicker_)
            colourPicker_->EndMenuLoop();
        break;
    case WM_MEASUREITEM:
        if (colourPicker_ && colourPicker_->MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_DRAWITEM:
        if (colourPicker_ && colourPicker_->DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case WM_WINDOWPOSCHANGING:
        OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    case WM_WINDOWPOSCHANGED:
        Layout();
        break;
    case WM_ERASEBKGND:
        // Nothing is erased, because WM_PAINT copies the whole damaged area from the bitmap.
        return 1;
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(hwnd, &client);
        MainBackground().CopyTo(reinterpret_cast<HDC>(wParam), hwnd, hwnd, client);
        return 0;
    }
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SIZING:
        // While the rows decide the height, only the width can be dragged.
        if (buddyListPane_.AutoHeightActive() && wParam != WMSZ_LEFT && wParam != WMSZ_RIGHT) {
            GetWindowRect(hwnd, reinterpret_cast<RECT*>(lParam));
            return TRUE;
        }
        break;
    case WM_SYSCOMMAND:
        return OnSysCommand(hwnd, wParam, lParam);
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd) && CPaneWnd::Current())
            SetFocus(CPaneWnd::Current()->Hwnd());
        return 0;
    case WM_DESTROY:
        // The bars and menu are released while the window still exists.
        menuBar_.reset();
        DestroyMainMenu();
        infoBar_.reset();
        break;
    default:
        break;
    }
    return CScreenDock::WindowProc(hwnd, message, wParam, lParam);
}
