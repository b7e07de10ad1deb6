// options-preview.exe: a window holding the options list with a row of each
// kind, one of them open for editing and one greyed by the row it depends
// on, so a picture of the control can be taken. Loads the language and
// media libraries from its own folder. Ends by itself after a while.
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/ScopedHandle.h"
#include "ui/OptsPane.h"

#include <windows.h>
#include <windowsx.h>

#include <memory>
#include <string>

namespace {

// Timer id passed to SetTimer on the host. HostProc closes the window on any WM_TIMER, so this id
// is never checked.
constexpr UINT_PTR kQuitTimer = 1;
// 60000 ms, so the window stays for one minute before the timer closes it.
constexpr UINT kShowMs = 60000;
// Outer size of the host window. The options pane gets the client area less an 8-pixel margin on
// each side.
constexpr int kWidth = 440;
constexpr int kHeight = 520;

// Returns the executable's path up to and including its last backslash. With no backslash, npos +
// 1 wraps to 0 and the result is empty, so the libraries are then asked for by bare file name.
std::wstring ExeFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Timer and close both destroy the host. WM_DESTROY posts the quit message that ends the message
// loop in wmain.
LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER || message == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Rows are added first and addressed afterwards by the numeric id given to each constructor. The
// ids need not follow the row order, as ids 18 and 19 show.
void FillRows(COptionsRows& rows)
{
    rows.AddItem(std::make_unique<COptionsHeaderItem>(1, L"Connection"));
    rows.AddItem(std::make_unique<COptionsYesNoItem>(2, L"Reconnect automatically"));
    rows.AddItem(std::make_unique<COptionsUpDownItem>(3, L"Seconds between tries", 5, 600));
    rows.AddItem(std::make_unique<COptionsYesNoItem>(4, L"Use a proxy"));
    rows.AddItem(std::make_unique<COptionsCBoxItem>(5, L"Proxy protocol"));
    // Choices attach to row 5 by its id, so they must come after that row is added.
    for (const wchar_t* choice : {L"HTTPS", L"SOCKS 4", L"SOCKS 5"})
        rows.AddItemChoice(5, choice);
    rows.AddItem(std::make_unique<COptionsEditItem>(6, L"Proxy address"));
    rows.AddItem(std::make_unique<COptionsEditItem>(7, L"Proxy password", true));
    rows.AddItem(std::make_unique<COptionsHeaderItem>(8, L"Appearance"));
    rows.AddItem(std::make_unique<COptionsColourItem>(9, L"Window colour"));
    rows.AddItem(std::make_unique<COptionsFontItem>(10, L"Message font"));
    rows.AddItem(std::make_unique<COptionsIEFontItem>(
        18, L"Conversation font", [](HWND, std::wstring&) { return false; }));
    rows.AddItem(std::make_unique<COptionsCBoxEditItem>(
        11, L"Hidden groups", [](HWND, bool, const std::wstring&, COptionsCBoxEditItem&) { return true; }));
    rows.AddItem(std::make_unique<COptionsHeaderItem>(12, L"Files"));
    // The explicit length of 12 keeps the embedded null between the two parts of the filter.
    // Without it, the string would end after "Sounds".
    rows.AddItem(std::make_unique<COptionsFileEditItem>(13, L"Message sound", std::wstring(L"Sounds\0*.wav", 12)));
    rows.AddItem(std::make_unique<COptionsFolderEditItem>(14, L"Log folder"));
    rows.AddItem(std::make_unique<COptionsPluginInfoItem>(
        19, L"Now-playing plug-in", L"Tells Velmora which track the player plays", nullptr));
    rows.AddItem(std::make_unique<COptionsStaticItem>(15, L"Data folder", L"C:\\Users\\alice\\AppData\\Velmora"));
    rows.AddItem(std::make_unique<COptionsClickItem>(16, L"Check for updates now", 101));
    rows.AddItem(std::make_unique<COptionsInfoTipItem>(
        17, L"Rows in grey follow the row above them: the proxy rows wait for \"Use a proxy\".", 2));

    // Values and dependencies are set only after every row exists, since each call finds its row
    // by id. Row 3 depends on row 2, and rows 5 to 7 depend on row 4.
    rows.SetItemYesNo(2, kOptionYes);
    rows.SetItemNumber(3, 30);
    rows.SetItemDependsOn(3, 2);
    rows.SetItemChoice(5, 2);
    rows.SetItemText(6, L"proxy.example.net");
    rows.SetItemText(7, L"secret");
    for (int id : {5, 6, 7})
        rows.SetItemDependsOn(id, 4);
    rows.SetItemColour(9, 0xF9F6EC);
    // The zeroed LOGFONTW leaves every other field at zero. lstrcpynW stops at LF_FACESIZE
    // characters including the null. A negative lfHeight asks for a character height of 13 units
    // rather than a cell height.
    LOGFONTW font = {};
    lstrcpynW(font.lfFaceName, L"Tahoma", LF_FACESIZE);
    font.lfHeight = -13;
    rows.SetItemFont(10, font);
    rows.SetItemBrowserFont(18, L"Segoe UI, 10 pt");
    rows.AddItemListEntry(11, L"Co-Workers");
    rows.AddItemListEntry(11, L"Family");
    rows.SetItemText(13, L"C:\\Program Files\\Velmora\\Sounds\\Message.wav");
    rows.SetItemText(14, L"C:\\Users\\alice\\Documents\\Velmora Logs");
}

} // namespace

int wmain()
{
    const std::wstring folder = ExeFolder();
    // Both libraries are loaded as data files from the executable's folder. A failed load gives a
    // null module, which is passed on unchanged.
    ScopedModule lang(LoadLibraryExW((folder + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ScopedModule media(LoadLibraryExW((folder + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    SetLangModule(lang.get());
    SetMediaModule(media.get());

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is the form a class brush takes when it stands for a system
    // colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"VlmOptionsPreview";
    RegisterClassExW(&wc);
    // WS_EX_CONTROLPARENT lets IsDialogMessageW in the loop below move the focus into the pane's
    // child controls.
    HWND host = CreateWindowExW(WS_EX_CONTROLPARENT, wc.lpszClassName, L"Options", WS_OVERLAPPEDWINDOW, 0, 0,
                                kWidth, kHeight, nullptr, nullptr, wc.hInstance, nullptr);
    if (!host)
        return 1;
    RECT client;
    GetClientRect(host, &client);
    InflateRect(&client, -8, -8);
    COptsPane options;
    if (!options.Create(host, client))
        return 1;
    FillRows(options.Rows());
    ShowWindow(host, SW_SHOW);
    UpdateWindow(host);

    // The number row opened for editing, as a click on its value does.
    RECT row = {};
    // Index 2 is the third row added, the number row, after the header and the yes/no row. The
    // click point lies 20 pixels past the label column, at the row's vertical middle. A
    // button-down followed by a button-up message makes a click there.
    ListBox_GetItemRect(options.List(), 2, &row);
    const int x = row.left + options.LabelWidth() + 20, y = (row.top + row.bottom) / 2;
    SendMessageW(options.List(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(options.List(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    // The timer starts only after the row is opened, so the minute counts from the finished
    // picture.
    SetTimer(host, kQuitTimer, kShowMs, nullptr);

    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and either ends the loop. IsDialogMessageW
    // takes keyboard navigation keys before translation.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(host, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The module pointers are cleared here, before the ScopedModule destructors free the libraries
    // as wmain returns.
    SetLangModule(nullptr);
    SetMediaModule(nullptr);
    return 0;
}
