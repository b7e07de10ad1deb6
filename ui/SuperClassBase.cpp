/*
 * Builds program-private superclasses of system controls and binds each created window to its
 * object. RegisterSuperclass copies the system class, puts CommonProc in its place and counts
 * users per class name in a locked table. CreateSuperWindow passes the object through the creation
 * parameters, which CommonProc unpacks at WM_NCCREATE into a window property; from then on
 * messages go to the object's WindowProc, whose default hands them to the system procedure.
 * Objects release their classes when destroyed, and the last release unregisters the class.
 */
#include "ui/SuperClassBase.h"

#include "base/Guarded.h"
#include "base/LangStrings.h"
#include "ui/WindowObjects.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr wchar_t kObjectProp[] = L"_CSuperWnd_";

// Our superclasses, with how many live objects registered each. The entry
// also lets a window whose object has gone reach its system procedure.
struct SuperClassEntry {
    std::wstring name;
    HINSTANCE instance;
    WNDPROC systemProc;
    // Counts objects holding the class, each at most once through heldClasses_; when it reaches
    // zero the class is unregistered.
    int users;
};

std::mutex g_classLock;
std::vector<SuperClassEntry> g_classes;

// Class names compare without regard to case, as Windows compares them.
std::vector<SuperClassEntry>::iterator FindClass(const wchar_t* name)
{
    return std::find_if(g_classes.begin(), g_classes.end(),
                        [name](const SuperClassEntry& entry) { return _wcsicmp(entry.name.c_str(), name) == 0; });
}

// Serves windows that have no object: the class name leads to the table entry and its system
// procedure; an unknown class yields null and the caller uses DefWindowProcW.
WNDPROC SystemProcOfWindow(HWND hwnd)
{
    wchar_t name[256] = {};
    if (!GetClassNameW(hwnd, name, ARRAYSIZE(name)))
        return nullptr;
    std::lock_guard<std::mutex> lock(g_classLock);
    const auto entry = FindClass(name);
    return entry != g_classes.end() ? entry->systemProc : nullptr;
}

void ReleaseClass(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(g_classLock);
    const auto entry = FindClass(name.c_str());
    // An unknown name is ignored; otherwise the count drops and only a count reaching zero goes on
    // to unregister.
    if (entry == g_classes.end() || --entry->users > 0)
        return;
    // Fails while windows of the class live on without their objects; the
    // entry then stays so that they still reach their system procedure.
    if (UnregisterClassW(entry->name.c_str(), entry->instance))
        g_classes.erase(entry);
}

} // namespace

CSuperClassBase::~CSuperClassBase()
{
    // The window outlives us: let it go on as a plain control.
    if (hwnd_)
        RemoveWindowObject(hwnd_, kObjectProp, this);
    hwnd_ = nullptr;
    // Released after the property is gone, so a class is unregistered only once its last object is
    // destroyed.
    for (const std::wstring& name : heldClasses_)
        ReleaseClass(name);
}

bool CSuperClassBase::RegisterSuperclass(HINSTANCE instance, const wchar_t* newClassName,
                                         const wchar_t* systemClassName, UINT style)
{
    WNDCLASSEXW system = {};
    system.cbSize = sizeof(system);
    // Looked up first among system classes and then in this module, so a superclass can also be
    // built on one of the program's own classes.
    if (!GetClassInfoExW(nullptr, systemClassName, &system) && !GetClassInfoExW(instance, systemClassName, &system))
        return false;
    // Each object keeps the system procedure itself, so CallSystemProc needs no table lookup.
    systemProc_ = system.lpfnWndProc;

    std::lock_guard<std::mutex> lock(g_classLock);
    auto entry = FindClass(newClassName);
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // Registers only when the instance has no class of this name; an entry left by a failed
    // unregister is refreshed but keeps its user count.
    if (!GetClassInfoExW(instance, newClassName, &existing)) {
        WNDCLASSEXW wc = system;
        wc.cbSize = sizeof(wc);
        // The system class's own style (double clicks, parent DC) must stay,
        // but not CS_GLOBALCLASS: the superclass is the program's alone.
        wc.style = (system.style | style) & ~CS_GLOBALCLASS;
        wc.lpfnWndProc = &CSuperClassBase::CommonProc;
        wc.hInstance = instance;
        wc.lpszClassName = newClassName;
        if (!RegisterClassExW(&wc))
            return false;
        if (entry == g_classes.end())
            entry = g_classes.insert(g_classes.end(), SuperClassEntry{newClassName, instance, systemProc_, 0});
        else
            *entry = SuperClassEntry{newClassName, instance, systemProc_, entry->users};
    }
    // A class of that name that someone else registered is used as it is and
    // never unregistered by us.
    if (entry == g_classes.end())
        return true;
    // Repeated registration by one object counts once, so its destructor releases each class
    // exactly once.
    const bool held = std::any_of(heldClasses_.begin(), heldClasses_.end(), [newClassName](const std::wstring& name) {
        return _wcsicmp(name.c_str(), newClassName) == 0;
    });
    if (!held) {
        heldClasses_.push_back(newClassName);
        ++entry->users;
    }
    return true;
}

HWND CSuperClassBase::CreateSuperWindow(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                                        const RECT& rect, HWND parent, HMENU menuOrId, HINSTANCE instance,
                                        void* createValue)
{
    // params lives on this stack frame, which suffices because CreateWindowExW sends WM_NCCREATE
    // before it returns.
    CSuperCreateParams params = {createValue, this};
    return CreateWindowExW(exStyle, className, text, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, menuOrId, instance, &params);
}

bool CSuperClassBase::CreateControl(const wchar_t* newClassName, const wchar_t* systemClassName, UINT classStyle,
                                    HWND parent, int id, DWORD style, DWORD exStyle, const RECT& rect,
                                    void* createValue)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterSuperclass(instance, newClassName, systemClassName, classStyle)) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    HMENU menuOrId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
    // WS_CHILD is always added, so the control is a child of parent with id as its control
    // identifier.
    if (!CreateSuperWindow(exStyle, newClassName, L"", style | WS_CHILD, rect, parent, menuOrId, instance,
                           createValue)) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    return true;
}

CSuperClassBase* CSuperClassBase::FromHandle(HWND hwnd)
{
    return static_cast<CSuperClassBase*>(FindWindowObject(hwnd, kObjectProp));
}

LRESULT CSuperClassBase::CallSystemProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return systemProc_ ? CallWindowProcW(systemProc_, hwnd, message, wParam, lParam)
                       : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CSuperClassBase::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // hwnd_ is set at WM_NCCREATE and cleared after WM_NCDESTROY, so it is non-null only while the
    // window exists.
    if (message == WM_NCCREATE)
        hwnd_ = hwnd;
    const LRESULT result = CallSystemProc(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        hwnd_ = nullptr;
    return result;
}

LRESULT CALLBACK CSuperClassBase::CommonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CSuperClassBase* object = nullptr;
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* params = static_cast<CSuperCreateParams*>(create->lpCreateParams);
        // Without a params block naming an object, as for a window of the class made by plain
        // CreateWindowExW, no object is bound and the system procedure handles every message.
        if (params && params->object) {
            object = params->object;
            SetWindowObject(hwnd, kObjectProp, object);
            // Windows hands the same CREATESTRUCT to WM_CREATE.
            create->lpCreateParams = params->createValue;
        }
    } else {
        object = FromHandle(hwnd);
    }
    if (!object) {
        const WNDPROC system = SystemProcOfWindow(hwnd);
        return system ? CallWindowProcW(system, hwnd, message, wParam, lParam)
                      : DefWindowProcW(hwnd, message, wParam, lParam);
    }
    const LRESULT result = Guarded([&] { return object->WindowProc(hwnd, message, wParam, lParam); },
                                   [&] { return DefWindowProcW(hwnd, message, wParam, lParam); });
    // The property goes only after the last message, so the object answers WM_NCDESTROY itself and
    // no later lookup reaches it.
    if (message == WM_NCDESTROY)
        RemoveWindowObject(hwnd, kObjectProp, object);
    return result;
}
