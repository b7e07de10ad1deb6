/*
 * Subclasses existing windows by swapping their procedure for one shared procedure that finds the
 * owning object through a window property. Attach binds the object, adds it to a locked global
 * registry and saves the replaced procedure both in the object and in a second property; Detach
 * undoes this when the object dies or the window reaches WM_NCDESTROY. The saved property lets
 * messages reach the old procedure after the object is gone. The registry backs the lookups and
 * closing of windows by kind.
 */
#include "ui/SubclsWnd.h"

#include "base/Guarded.h"
#include "ui/WindowObjects.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr wchar_t kObjectProp[] = L"__oRZSo__";
// The procedure we replaced, kept on the window itself so that our common
// procedure can pass messages on after the object has gone.
constexpr wchar_t kPreviousProp[] = L"__oRZSoPrev__";

// Attached windows, for the lookups by kind. Toast and info-tip windows live
// on threads of their own, hence the lock.
std::mutex g_registryLock;
// Raw pointers: each object is added in Attach and removed in Detach, so only attached objects
// appear here.
std::vector<CSubclsWnd*> g_registry;

void Register(CSubclsWnd* object)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_registry.push_back(object);
}

void Unregister(CSubclsWnd* object)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    g_registry.erase(std::remove(g_registry.begin(), g_registry.end(), object), g_registry.end());
}

template <typename Predicate>
std::vector<HWND> CollectWindows(Predicate wanted)
{
    std::lock_guard<std::mutex> lock(g_registryLock);
    std::vector<HWND> windows;
    for (CSubclsWnd* object : g_registry) {
        if (object->Hwnd() && wanted(object->Kind()))
            windows.push_back(object->Hwnd());
    }
    return windows;
}

bool Contains(std::initializer_list<int> kinds, int kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

WNDPROC PreviousOf(HWND hwnd)
{
    return reinterpret_cast<WNDPROC>(GetPropW(hwnd, kPreviousProp));
}

} // namespace

CSubclsWnd::~CSubclsWnd()
{
    Detach();
}

bool CSubclsWnd::Attach(HWND hwnd, int kind)
{
    if (!IsWindow(hwnd))
        return false;
    // A window that already has an object, this one or another, keeps it; true is returned and
    // this object's fields are left as they were.
    if (FindWindowObject(hwnd, kObjectProp))
        return true;
    if (!SetWindowObject(hwnd, kObjectProp, this))
        return false;
    hwnd_ = hwnd;
    kind_ = kind;
    Register(this);
    // Still in the chain from an earlier object: take over that place.
    if (WNDPROC kept = PreviousOf(hwnd)) {
        // The saved procedure comes from an earlier object whose Detach left CommonProc in place
        // under another subclass; reusing it keeps CommonProc from entering the chain twice.
        previous_ = kept;
        return true;
    }
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSubclsWnd::CommonProc)));
    SetPropW(hwnd, kPreviousProp, reinterpret_cast<HANDLE>(previous_));
    return true;
}

void CSubclsWnd::Detach()
{
    if (!hwnd_)
        return;
    Unregister(this);
    RemoveWindowObject(hwnd_, kObjectProp, this);
    if (IsWindow(hwnd_) && previous_) {
        const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC));
        // The old procedure is put back only while CommonProc is on top; if another subclass sits
        // above, the chain is left intact and the property stays so CommonProc keeps forwarding.
        if (current == &CSubclsWnd::CommonProc) {
            SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
            RemovePropW(hwnd_, kPreviousProp);
        }
    }
    hwnd_ = nullptr;
    previous_ = nullptr;
    kind_ = 0;
}

CSubclsWnd* CSubclsWnd::FromHandle(HWND hwnd)
{
    return static_cast<CSubclsWnd*>(FindWindowObject(hwnd, kObjectProp));
}

LRESULT CSubclsWnd::CallPrevious(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Falls back to the window property when the object holds no procedure, and to DefWindowProcW
    // when neither exists.
    WNDPROC previous = previous_ ? previous_ : PreviousOf(hwnd);
    return previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                    : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CSubclsWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NCDESTROY)
        return CallPrevious(hwnd, message, wParam, lParam);
    // The previous procedure sees WM_NCDESTROY first; the object detaches afterwards, since no
    // message follows.
    const LRESULT result = CallPrevious(hwnd, message, wParam, lParam);
    Detach();
    return result;
}

LRESULT CALLBACK CSubclsWnd::CommonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CSubclsWnd* object = FromHandle(hwnd);
    if (!object) {
        // The object is gone but someone subclassed on top of us: pass on.
        const WNDPROC previous = PreviousOf(hwnd);
        // The last message removes the property, leaving nothing behind on the destroyed window.
        if (message == WM_NCDESTROY)
            RemovePropW(hwnd, kPreviousProp);
        return previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                        : DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return Guarded(
        [&] {
            const LRESULT result = object->WindowProc(hwnd, message, wParam, lParam);
            if (message == WM_NCDESTROY)
                RemovePropW(hwnd, kPreviousProp);
            return result;
        },
        [&] { return DefWindowProcW(hwnd, message, wParam, lParam); });
}

std::vector<HWND> CSubclsWnd::WindowsOfKinds(std::initializer_list<int> kinds)
{
    return CollectWindows([&](int kind) { return Contains(kinds, kind); });
}

std::vector<HWND> CSubclsWnd::WindowsExceptKinds(std::initializer_list<int> kinds)
{
    return CollectWindows([&](int kind) { return !Contains(kinds, kind); });
}

int CSubclsWnd::CloseWindowsExceptKinds(std::initializer_list<int> kinds, WPARAM wParam)
{
    int asked = 0;
    for (HWND hwnd : WindowsExceptKinds(kinds)) {
        // Child windows and destroyed handles are skipped; the count covers the windows sent
        // WM_CLOSE, whatever they answer.
        if (!IsWindow(hwnd) || (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD))
            continue;
        SendMessageW(hwnd, WM_CLOSE, wParam, 0);
        ++asked;
    }
    return asked;
}
