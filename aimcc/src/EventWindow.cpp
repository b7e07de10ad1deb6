/*
 * Runs a hidden message-only window that brings work onto the thread that created it. Tasks posted
 * from any thread through CTaskPoster, socket notifications from WSAAsyncSelect and timers all
 * arrive as window messages. WindowProc finds the object through the window's user data, set at
 * WM_NCCREATE. The destructor stops every source and frees tasks still queued without running
 * them.
 */
#include <winsock2.h>

#include "aimcc/src/EventWindow.h"

namespace AIMCC {

// The module's own base address serves as its instance handle, so the class is registered to this
// module.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

const wchar_t kClassName[] = L"VlmAccCoreEvents";
const UINT kTaskMessage = WM_APP + 1;
// Socket selections cycle through this range of message numbers.
const UINT kFirstSocketMessage = WM_APP + 0x100;
const UINT kLastSocketMessage = 0xBFFF;

HINSTANCE ModuleInstance()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// Registration is reused if the class exists, and a concurrent registration that wins the race is
// accepted too.
bool RegisterWindowClass(WNDPROC proc)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(ModuleInstance(), kClassName, &wc))
        return true;
    wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

// The lock makes Post and Close exclusive. The task goes to the heap, and its pointer travels in
// lParam with ownership; if posting fails it is freed here.
bool CTaskPoster::Post(Task task)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!hwnd_)
        return false;
    auto* owned = new (std::nothrow) Task(std::move(task));
    if (!owned)
        return false;
    if (!PostMessageW(hwnd_, message_, 0, reinterpret_cast<LPARAM>(owned))) {
        delete owned;
        return false;
    }
    return true;
}

void CTaskPoster::Close()
{
    std::lock_guard<std::mutex> hold(lock_);
    // After this, Post from any thread returns false instead of targeting a destroyed window.
    hwnd_ = nullptr;
}

std::shared_ptr<CEventWindow> CEventWindow::Create()
{
    if (!RegisterWindowClass(WindowProc))
        return nullptr;
    std::shared_ptr<CEventWindow> window(new (std::nothrow) CEventWindow());
    if (!window)
        return nullptr;
    // The object is passed as the creation parameter so WindowProc can link it to the window at
    // WM_NCCREATE. If creation fails, hwnd_ stays null and the destructor returns early.
    HWND hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(),
                                window.get());
    if (!hwnd)
        return nullptr;
    window->threadId_ = GetCurrentThreadId();
    window->poster_ = std::make_shared<CTaskPoster>(hwnd, kTaskMessage);
    return window;
}

// Order: the poster closes first so no new tasks arrive. Then sockets are deselected, timers
// killed and queued tasks freed. User data is cleared before DestroyWindow, so messages sent
// during destruction find no object.
CEventWindow::~CEventWindow()
{
    if (poster_)
        poster_->Close();
    if (!hwnd_)
        return;
    for (const auto& entry : sockets_)
        WSAAsyncSelect(entry.second.socket, hwnd_, 0, 0);
    for (const auto& timer : timers_)
        KillTimer(hwnd_, timer.first);
    DrainTasks();
    HWND hwnd = hwnd_;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
    DestroyWindow(hwnd);
}

void CEventWindow::DrainTasks()
{
    MSG msg = {};
    while (PeekMessageW(&msg, hwnd_, kTaskMessage, kTaskMessage, PM_REMOVE))
        delete reinterpret_cast<Task*>(msg.lParam);
}

int CEventWindow::SelectSocket(SOCKET socket, long events, SocketHandler handler)
{
    ForgetSocket(socket);
    UINT message = 0;
    // Message numbers are handed out in turn from WM_APP+0x100 (0x8100) through 0xBFFF, 16128
    // numbers, wrapping to the start. A number still in use is skipped. If every one is taken, the
    // call returns WSAENOBUFS; otherwise it returns 0 or the Winsock error.
    for (UINT tries = 0; tries <= kLastSocketMessage - kFirstSocketMessage; ++tries) {
        UINT candidate = kFirstSocketMessage + nextSocketMessage_;
        nextSocketMessage_ = (nextSocketMessage_ + 1) % (kLastSocketMessage - kFirstSocketMessage + 1);
        if (!sockets_.count(candidate)) {
            message = candidate;
            break;
        }
    }
    if (!message)
        return WSAENOBUFS;
    sockets_[message] = SocketEntry{socket, std::move(handler)};
    if (WSAAsyncSelect(socket, hwnd_, message, events) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        // A failed selection leaves no entry behind.
        sockets_.erase(message);
        return error;
    }
    return 0;
}

void CEventWindow::ForgetSocket(SOCKET socket)
{
    for (auto it = sockets_.begin(); it != sockets_.end(); ++it) {
        if (it->second.socket == socket) {
            // Selecting no events stops notifications. Messages already queued for the old number
            // are dropped by OnSocket because the entry is gone.
            WSAAsyncSelect(socket, hwnd_, 0, 0);
            sockets_.erase(it);
            return;
        }
    }
}

UINT_PTR CEventWindow::StartTimer(UINT milliseconds, Task callback)
{
    UINT_PTR id = nextTimer_++;
    // Ids come from a counter; 0 means SetTimer failed. The timer repeats until StopTimer.
    if (!SetTimer(hwnd_, id, milliseconds, nullptr))
        return 0;
    timers_[id] = std::move(callback);
    return id;
}

void CEventWindow::StopTimer(UINT_PTR id)
{
    if (timers_.erase(id))
        KillTimer(hwnd_, id);
}

LRESULT CALLBACK CEventWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<CEventWindow*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<CEventWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // There is no object before WM_NCCREATE or after the destructor cleared the user data.
    if (!self) {
        // A task arriving after its window object is gone is freed, not run.
        if (message == kTaskMessage)
            delete reinterpret_cast<Task*>(lParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // A callback may release the last reference to the session that owns
    // this object; holding a reference here keeps the object alive until the
    // callback has returned.
    std::shared_ptr<CEventWindow> keep = self->weak_from_this().lock();
    if (!keep) {
        if (message == kTaskMessage)
            delete reinterpret_cast<Task*>(lParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    try {
        return self->OnMessage(message, wParam, lParam);
    } catch (...) {
        // Nothing thrown by a callback may unwind through the system's
        // dispatch code; the event it belonged to is lost.
        return 0;
    }
}

LRESULT CEventWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kTaskMessage) {
        RunTask(lParam);
        return 0;
    }
    if (message >= kFirstSocketMessage && message <= kLastSocketMessage) {
        OnSocket(message, wParam, lParam);
        return 0;
    }
    if (message == WM_TIMER) {
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void CEventWindow::RunTask(LPARAM lParam)
{
    // The unique_ptr frees the task after it runs, even if it throws.
    std::unique_ptr<Task> task(reinterpret_cast<Task*>(lParam));
    if (task && *task)
        (*task)();
}

void CEventWindow::OnSocket(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = sockets_.find(message);
    // wParam names the socket. A notification whose number now belongs to another socket is
    // ignored.
    if (it == sockets_.end() || it->second.socket != static_cast<SocketHandle>(wParam))
        return;
    // A copy: the handler may forget its own socket while it runs.
    SocketHandler handler = it->second.handler;
    handler(WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
}

void CEventWindow::OnTimer(UINT_PTR id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    // A copy, because the callback may stop its own timer and erase this entry while it runs.
    Task callback = it->second;
    callback();
}

} // namespace AIMCC
