/*
 * Decides when to raise a toast and runs each toast on a thread of its own. Buddy changes and
 * received messages are filtered by the ini settings and turned into a ToastRequest. ShowToast
 * packs the request with the account's corner, duration, link target and colours into a
 * ThreadStart and starts a thread. On that thread RunToast reserves a place in the shared toast
 * list, shows a CNotificationWnd and pumps messages until the window goes. The manager's
 * message-only window marks notifications as on, and Shutdown closes the toasts, waits a bounded
 * time for the threads and destroys that window.
 */
#include "notify/NotificationsManager.h"

#include "aim/AIMConnection.h"
#include "aim/AccValues.h"
#include "aim/AccountSettings.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/Ini.h"
#include "base/MediaLibrary.h"
#include "logs/LogConnection.h"
#include "notify/NotificationWnd.h"
#include "notify/ToastScreenQuery.h"
#include "notify/ToastSuppression.h"
#include "status/AwaySwitches.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <gdiplus.h>
#include <process.h>
#include <shlwapi.h>

#include <algorithm>
#include <memory>

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kBuddyListGroup[] = L"Settings.BL";
// The program's icon stands in for a buddy without a picture.
constexpr int kProgramIcon = 137;
constexpr int kToastIconSize = 32;
// Picture data above 256 KiB is rejected before it is copied.
constexpr size_t kMaxIconBytes = 256 * 1024;

// The buddy's own picture as the network gave it, and in `path` the file
// the layer keeps it in; empty for the network's
// default picture, one not fetched yet or one too large to be a buddy icon.
std::vector<BYTE> BuddyIconBytes(AIMCC::IAccUser* buddy, std::wstring* path)
{
    ComPtr<AIMCC::IAccBartItem> icon = ReadObject<AIMCC::IAccBartItem>(buddy, AIMCC::AccUserProp::BuddyIcon);
    if (!icon)
        return {};
    const std::wstring hash = ReadText(icon.Get(), AIMCC::AccBartProp::Id, AccRead::Exact);
    // The hash is compared without regard to case. An empty hash or the default picture's hash
    // yields no bytes, so the toast falls back to the program icon.
    if (hash.empty() || _wcsicmp(hash.c_str(), kDefaultBuddyIconHash) == 0)
        return {};
    *path = ReadText(icon.Get(), AIMCC::AccBartProp::Path, AccRead::Exact);
    ScopedVariant data;
    if (ReadVariant(icon.Get(), AIMCC::AccBartProp::Data, data) != S_OK)
        return {};
    const VARIANT& v = data.value();
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray || SafeArrayGetDim(v.parray) != 1)
        return {};
    // The defaults of 0 and -1 give a size of 0 if the bounds cannot be read, and the next check
    // rejects that. Bounds of 0 to 1023 give 1024 bytes.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(v.parray, 1, &low);
    SafeArrayGetUBound(v.parray, 1, &high);
    const LONG size = high - low + 1;
    if (size <= 0 || static_cast<size_t>(size) > kMaxIconBytes)
        return {};
    void* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(v.parray, &bytes)))
        return {};
    // The bytes are copied out so they outlive the variant and can travel to the toast's thread.
    std::vector<BYTE> copy(static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + size);
    SafeArrayUnaccessData(v.parray);
    return copy;
}

// The picture as an icon for the native toast; null when it does not decode
// (or the picture library is not running).
HICON DecodeToastIcon(const std::vector<BYTE>& bytes)
{
    if (bytes.empty())
        return nullptr;
    ComPtr<IStream> stream;
    *stream.ReleaseAndGetAddressOf() = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!stream)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream.Get()));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    HICON icon = nullptr;
    // The HICON is new and belongs to the caller; RunToast keeps it in a ScopedIcon.
    return bitmap->GetHICON(&icon) == Gdiplus::Ok ? icon : nullptr;
}

// Reaches the new thread as a raw pointer. The shared_ptr keeps the toast list alive for a thread
// that outlives the manager.
struct ThreadStart {
    CNotificationsManager::ToastRunner runner;
    std::shared_ptr<CToastList> toasts;
    ToastJob job;
};

} // namespace

CNotificationsManager::CNotificationsManager(const CIni& ini) : ini_(ini) {}

CNotificationsManager::~CNotificationsManager()
{
    Shutdown();
}

bool CNotificationsManager::LoadSettings()
{
    // Notifications are on unless the global settings disable them all.
    return SetOn(!ReadNotifySettings(ini_, {}).disableAll);
}

bool CNotificationsManager::SetOn(bool on)
{
    if (!on) {
        Shutdown();
        return true;
    }
    // A second SetOn(true) keeps the existing window.
    if (Hwnd())
        return true;
    HWND hwnd = nullptr;
    if (RegisterMainClass())
        hwnd = CreateWindowExW(0, kMainClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    if (!hwnd || !Attach(hwnd, kKindNotificationsManager)) {
        // The error is saved before DestroyWindow can overwrite it, so the error box reports why
        // creating or attaching failed.
        const DWORD error = GetLastError();
        if (hwnd)
            DestroyWindow(hwnd);
        SetLastError(error);
        ShowErrorBox(nullptr, 0, MB_ICONERROR);
        return false;
    }
    return true;
}

bool CNotificationsManager::IsEventEnabled(int event, const std::wstring& account, const std::wstring& buddy) const
{
    return IsToastEventEnabled(ini_, event, account, buddy);
}

bool CNotificationsManager::IsMessageToastEnabled(const std::wstring& account, const std::wstring& buddy,
                                                  int kind) const
{
    return IsMessageToastEnabledFor(ini_, account, buddy, kind);
}

void CNotificationsManager::OnOwnPresenceChanged(CAIMConnection*, bool away)
{
    // Going away closes the open toasts only when the away switch is set. Coming back does
    // nothing.
    if (away && AwaySwitchOn(ini_, kNoNotifyWhenAway))
        CloseAll();
}

void CNotificationsManager::OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* before,
                                           AIMCC::IAccUser* now, long property)
{
    // Without the window, notifications are off, so the change is not even described.
    if (!Hwnd())
        return;
    BuddyChange change;
    if (!DescribeBuddyChange(connection, before, now, property, change))
        return;
    const bool showMobile = ReadAccountBool(ini_, kBuddyListGroup, change.account, L"ShowMobileBuddies", false);
    const BuddyEvent event =
        DecideBuddyToast(change, showMobile, ToastEventMask(ini_, change.account, change.buddy));
    if (event == BuddyEvent::None)
        return;
    ToastRequest request =
        BuddyToastRequest(event, change.account, change.buddy, ReadText(now, AIMCC::AccUserProp::Alias));
    // The picture is read here from the buddy object and carried as bytes. Decoding happens on the
    // toast's thread.
    request.iconBytes = BuddyIconBytes(now, &request.iconPath);
    ShowToast(request);
}

void CNotificationsManager::OnMessageReceived(const ReceivedMessageNotice& notice)
{
    if (!Hwnd())
        return;
    // No toast for a message shown in an open view, or for a kind that is switched off.
    if (notice.inView || !IsMessageToastEnabled(notice.account, notice.buddy, notice.kind))
        return;
    ShowToast(MessageToastRequest(notice.account, notice.buddy, notice.friendlyName, notice.html, notice.flags));
}

bool CNotificationsManager::ShowToast(const ToastRequest& request)
{
    // Suppression is decided from the current conditions before any thread is started.
    if (!Hwnd() || ToastSuppressed(CurrentToastConditions(ini_, lock_)))
        return false;
    // Pruning here keeps threads_ from growing with handles of finished toasts.
    ForgetEndedThreads();
    const NotifySettings settings = ReadNotifySettings(ini_, request.account);
    auto start = std::make_unique<ThreadStart>();
    // A runner held in runner_ replaces RunToast; either way it gets the same job and list.
    start->runner = runner_ ? runner_ : ToastRunner(&RunToast);
    start->toasts = toasts_;
    start->job.request = request;
    start->job.corner = settings.corner;
    start->job.durationMs = settings.durationMs;
    start->job.linkTarget = linkTarget_;
    if (colourSource_)
        start->job.colours = colourSource_();
    const uintptr_t thread = _beginthreadex(nullptr, 0, &ToastThread, start.get(), 0, nullptr);
    // If the thread cannot start, start still owns the block and frees it on return.
    if (!thread)
        return false;
    // Released only once the thread exists; from here ToastThread frees it.
    start.release(); // the thread's now
    threads_.emplace_back(reinterpret_cast<HANDLE>(thread));
    return true;
}

unsigned __stdcall CNotificationsManager::ToastThread(void* param)
{
    // Takes ownership back, so the block is freed when the runner returns.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
    start->runner(start->job, *start->toasts);
    return 0;
}

void CNotificationsManager::RunToast(const ToastJob& job, CToastList& toasts)
{
    // The page's browser control lives in this thread's apartment.
    struct OleScope {
        bool on = SUCCEEDED(OleInitialize(nullptr));
        ~OleScope()
        {
            if (on)
                OleUninitialize();
        }
    } ole;
    // The thread's message queue, before the window can be asked to close.
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ScopedIcon icon(DecodeToastIcon(job.request.iconBytes));
    if (!icon)
        icon.reset(LoadMediaIcon(kProgramIcon, kToastIconSize));

    const ToastScreen screen = QueryToastScreen();
    const SIZE size = CNativeToastWnd::WindowSize();
    RECT placed{};
    // The callback maps a slot and the rectangles already held to a window rectangle of the fixed
    // toast size. The predicate tells PlaceToast which candidate rectangles are taken, by exact
    // equality. The chosen rectangle comes back in placed.
    const UINT_PTR key = toasts.Reserve(
        [&](int slot, const std::vector<RECT>& held) {
            const POINT at = PlaceToast(screen, size, slot, job.corner, [&](const RECT& r) {
                return std::any_of(held.begin(), held.end(), [&](const RECT& h) { return EqualRect(&h, &r) != 0; });
            });
            return RECT{at.x, at.y, at.x + size.cx, at.y + size.cy};
        },
        &placed);

    ToastContent content;
    content.title = job.request.title;
    content.text = job.request.text;
    content.infoLink = job.request.infoLink;
    content.iconLink = job.request.iconLink;
    content.icon = icon.get();
    const NotifyPage page = NotifyPageFor(job.request, job.colours);
    CNotificationWnd toast(job.linkTarget, toasts);
    // Without OLE no page is offered, and the toast is drawn natively.
    if (!toast.Show(content, ole.on ? &page : nullptr, {placed.left, placed.top}, job.durationMs)) {
        // A toast that could not be shown gives its reservation back.
        toasts.RemoveReservation(key);
        return;
    }
    if (!toasts.Attach(key, toast.Hwnd())) {
        // Everything closed while this toast was being made.
        DestroyWindow(toast.Hwnd());
        return;
    }
    for (;;) {
        const BOOL result = GetMessageW(&msg, nullptr, 0, 0);
        // Zero means WM_QUIT, which the toast posts when its window is destroyed.
        if (result == 0)
            break;
        // On a GetMessageW error the window is destroyed before leaving, because toast is about to
        // go out of scope.
        if (result == -1) {
            if (toast.Hwnd())
                DestroyWindow(toast.Hwnd());
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CNotificationsManager::ForgetEndedThreads()
{
    // A zero-timeout wait returns WAIT_OBJECT_0 only for a thread that has ended, and erasing it
    // drops its ScopedHandle.
    threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                                  [](const ScopedHandle& t) { return WaitForSingleObject(t.get(), 0) == WAIT_OBJECT_0; }),
                   threads_.end());
}

void CNotificationsManager::CloseAll()
{
    // Closes the open toasts with the shutdown wait as the deadline, and leaves notifications on.
    toasts_->CloseAll(GetTickCount64() + kShutdownWaitMs);
}

void CNotificationsManager::Shutdown()
{
    const ULONGLONG deadline = GetTickCount64() + kShutdownWaitMs;
    toasts_->CloseAll(deadline);
    toasts_->PostCloseAll();
    // A toast that has not made its window yet closes on its own timer; a
    // hung one is left to the end of the process.
    std::vector<HANDLE> waiting;
    for (const ScopedHandle& t : threads_)
        waiting.push_back(t.get());
    // WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS handles, so the threads are waited
    // on in batches that share one deadline. With 70 threads the batches are 64 and 6, and the
    // second gets whatever time is left, possibly none.
    for (size_t i = 0; i < waiting.size(); i += MAXIMUM_WAIT_OBJECTS) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const DWORD count = static_cast<DWORD>(std::min<size_t>(waiting.size() - i, MAXIMUM_WAIT_OBJECTS));
        WaitForMultipleObjects(count, waiting.data() + i, TRUE, left);
    }
    // The handles are closed whether or not their threads have ended.
    threads_.clear();
    if (Hwnd())
        DestroyWindow(Hwnd());
}
