/*
 * Implements CTestParent and CMediaLibraryScope. CTestParent is a popup parent window that records
 * WM_COMMAND notifications, wheel messages, file drop requests and drops, and answers owner-draw
 * and list-colour messages as the test has set them up. CMediaLibraryScope installs the media
 * module for its own lifetime. The window procedure finds its object through GWLP_USERDATA. That
 * value is set from the create parameter at WM_NCCREATE and cleared at WM_NCDESTROY. From there
 * the procedure forwards to members that fill the public fields the tests read.
 */
#include "tests/ui/UiTestWindows.h"

#include "base/MediaLibrary.h"
#include "tests/common/TestSupport.h"
#include "ui/ControlNotifications.h"

#include <shellapi.h>
#include <windowsx.h>

namespace {

constexpr wchar_t kParentClass[] = L"VlmUiTestParent";

// The class is registered once per process; later calls find it and return true, so the first
// registration's procedure stays.
bool RegisterParentClass(WNDPROC proc)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kParentClass, &existing))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kParentClass;
    return RegisterClassExW(&wc) != 0;
}

} // namespace

CTestParent::CTestParent()
{
    RegisterParentClass(&CTestParent::Proc);
    // A popup without a caption: Wine leaves it to itself rather than to a
    // window manager, and Xvfb has none to answer when it is hidden.
    hwnd_ = CreateWindowExW(0, kParentClass, L"test parent", WS_POPUP | WS_CLIPCHILDREN, 20, 20, 400, 300, nullptr,
                            nullptr, GetModuleHandleW(nullptr), this);
    // Shown without taking activation.
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd_);
}

CTestParent::~CTestParent()
{
    // A test may already have destroyed the window.
    if (IsWindow(hwnd_))
        DestroyWindow(hwnd_);
}

std::vector<WORD> CTestParent::Codes() const
{
    std::vector<WORD> codes;
    for (const RecordedCommand& command : commands)
        codes.push_back(command.code);
    return codes;
}

// Both bounds are inclusive, so passing one code as both bounds selects just that code.
std::vector<WORD> CTestParent::CodesBetween(WORD low, WORD high) const
{
    std::vector<WORD> codes;
    for (const RecordedCommand& command : commands) {
        if (command.code >= low && command.code <= high)
            codes.push_back(command.code);
    }
    return codes;
}

const RecordedCommand* CTestParent::Last(WORD code) const
{
    // Searches from the newest entry, so the latest of repeated codes is returned; null when there
    // is none.
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
        if (it->code == code)
            return &*it;
    }
    return nullptr;
}

LRESULT CTestParent::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // A control's WM_COMMAND has the id in the low word, the code in the high word and the
    // control's window in lParam.
    RecordedCommand command = {LOWORD(wParam), HIWORD(wParam), lParam, {0, 0}};
    // The point lives only as long as the message.
    if ((command.code == kNotifyDragMove || command.code == kNotifyDrop) && lParam)
        command.point = *reinterpret_cast<const POINT*>(lParam);
    commands.push_back(command);
    // Called after recording, so the callback already sees the command in the list.
    if (onCommand)
        onCommand(command);
    const auto answer = answers.find(command.code);
    // Codes without an entry in answers get 0.
    return answer != answers.end() ? answer->second : 0;
}

void CTestParent::OnDropFiles(HDROP drop)
{
    ++dropMessages;
    // Index 0xFFFFFFFF asks DragQueryFileW for the number of files rather than for a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t name[MAX_PATH] = {};
        DragQueryFileW(drop, i, name, ARRAYSIZE(name));
        droppedFiles.push_back(name);
    }
    DragQueryPoint(drop, &dropPoint);
    // DragFinish frees the drop handle, so it must come after every query.
    DragFinish(drop);
}

LRESULT CALLBACK CTestParent::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // Messages that arrive before WM_NCCREATE find no object and get default handling.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CTestParent*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        return self->OnCommand(wParam, lParam);
    case WM_MOUSEWHEEL:
        ++self->wheelMessages;
        return 0;
    case kMsgAcceptFileDrop:
        // lParam carries signed x and y, recorded as one request.
        self->fileAsks.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return self->acceptFiles;
    case WM_DROPFILES:
        self->OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = self->itemHeight;
        return TRUE;
    case WM_DRAWITEM: {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // Each row is drawn plain white, which the paint tests read back as kWhite.
        FillRect(draw->hDC, &draw->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return TRUE;
    }
    case WM_CTLCOLORLISTBOX:
        if (self->listBrush)
            return reinterpret_cast<LRESULT>(self->listBrush);
        // A null listBrush falls through to DefWindowProcW.
        break;
    case WM_NCDESTROY:
        // Detached so that no message arriving after destruction reaches the object.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}



CMediaLibraryScope::CMediaLibraryScope(bool load)
{
    if (load)
        module_.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    SetMediaModule(module_.get());
}

CMediaLibraryScope::~CMediaLibraryScope()
{
    // module_ is destroyed only after this body runs, so the media setting is cleared first.
    SetMediaModule(nullptr);
}
