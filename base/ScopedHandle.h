// Owners for the Win32 handles the program keeps: each closes its handle once,
// cannot be copied, and can be moved. A raw handle leaves one only for the
// length of a call (get()).
#pragma once

#include <windows.h>

#include <utility>

// Traits supplies the handle type, the value meaning no handle, a validity test and the close
// call. The template keeps one owned handle and closes it through Traits whenever it is replaced
// or destroyed.
template <typename Traits>
class ScopedResource {
public:
    using Handle = typename Traits::Handle;

    ScopedResource() = default;
    explicit ScopedResource(Handle h) : handle_(h) {}
    ~ScopedResource() { reset(); }

    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;
    // The new owner takes the handle, and the source is left holding the invalid value, so only
    // one of them ever closes it.
    ScopedResource(ScopedResource&& other) noexcept : handle_(other.release()) {}
    ScopedResource& operator=(ScopedResource&& other) noexcept
    {
        // Closes whatever this owner held before taking over the other's handle.
        if (this != &other)
            reset(other.release());
        return *this;
    }

    Handle get() const { return handle_; }
    bool valid() const { return Traits::IsValid(handle_); }
    explicit operator bool() const { return valid(); }

    // Gives up ownership without closing; whoever receives the returned handle must close it.
    Handle release() { return std::exchange(handle_, Traits::Invalid()); }
    // Closes the current handle only if it is valid, then stores h. Calling it with no argument
    // just closes and empties the owner.
    void reset(Handle h = Traits::Invalid())
    {
        if (Traits::IsValid(handle_))
            Traits::Close(handle_);
        handle_ = h;
    }

private:
    // A default-constructed owner holds the invalid value and closes nothing.
    Handle handle_ = Traits::Invalid();
};

struct KernelHandleTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    // Kernel calls report failure with either null or INVALID_HANDLE_VALUE, CreateFileW with the
    // latter, so both count as no handle. Invalid() still stores null.
    static bool IsValid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};

struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { DeleteObject(h); }
};

struct RegKeyTraits {
    using Handle = HKEY;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { RegCloseKey(h); }
};

struct ModuleTraits {
    using Handle = HMODULE;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { FreeLibrary(h); }
};

struct IconTraits {
    using Handle = HICON;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { DestroyIcon(h); }
};

struct MenuTraits {
    using Handle = HMENU;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { DestroyMenu(h); }
};

// A device context made with CreateCompatibleDC.
struct MemoryDcTraits {
    using Handle = HDC;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { DeleteDC(h); }
};

struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { LocalFree(h); }
};

using ScopedHandle = ScopedResource<KernelHandleTraits>;
using ScopedGdiObject = ScopedResource<GdiObjectTraits>;
using ScopedRegKey = ScopedResource<RegKeyTraits>;
using ScopedModule = ScopedResource<ModuleTraits>;
using ScopedIcon = ScopedResource<IconTraits>;
using ScopedLocalMemory = ScopedResource<LocalMemoryTraits>;
using ScopedMenu = ScopedResource<MenuTraits>;
using ScopedCompatibleDC = ScopedResource<MemoryDcTraits>;

// Releases a device context obtained with GetDC when it goes out of scope.
class ScopedWindowDC {
public:
    // dc_ is null when GetDC fails and is then not released. With a null window GetDC gives the
    // screen's DC, which is released against the same null window.
    explicit ScopedWindowDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ~ScopedWindowDC()
    {
        if (dc_)
            ReleaseDC(hwnd_, dc_);
    }
    ScopedWindowDC(const ScopedWindowDC&) = delete;
    ScopedWindowDC& operator=(const ScopedWindowDC&) = delete;

    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// Selects an object into a device context and puts the previous one back.
class ScopedSelectObject {
public:
    // Remembers what SelectObject returns, the object that was selected before.
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelectObject()
    {
        // Null or HGDI_ERROR means the selection failed, so nothing is put back. Declare this
        // after the owner of the selected object, so that it restores the previous object before
        // the selected one is deleted.
        if (previous_ && previous_ != HGDI_ERROR)
            SelectObject(dc_, previous_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};
