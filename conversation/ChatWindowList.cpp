/*
 * Keeps the process's conversation windows in one static vector of owning pointers and routes the
 * connection objects' calls to them. OpenChatWindow adds a window and opens it, dropping it again
 * when Open fails. A window leaves through DeleteChatWindow when its HWND is destroyed, or all at
 * once when RegisterConversationWindows(false) runs. CConversationWindowsOfProcess maps HWNDs and
 * sessions back to windows and forwards events to each window's conversation. The file also holds
 * process-wide values the conversations read: the feature set, the lock, the sounds and the
 * notices, each a function-local static that callers set.
 */
#include "conversation/ChatWindowList.h"

#include "aim/AIMConnection.h"
#include "aim/ConversationWindows.h"
#include "base/ComTypes.h"
#include "conversation/AccSessionValues.h"
#include "conversation/ChatWnd.h"
#include "conversation/ConversationOpening.h"
#include "conversation/GroupMsgWnd.h"

#include <algorithm>
#include <memory>

using Microsoft::WRL::ComPtr;

namespace {

// A function-local static, so the list exists from its first use; its order is the order of
// opening.
std::vector<std::unique_ptr<CChatWnd>>& HeldWindows()
{
    static std::vector<std::unique_ptr<CChatWnd>> windows;
    return windows;
}

CAIMConnection* PrimaryConnection()
{
    // The first connection counts as primary; null when there is none.
    return Connections().empty() ? nullptr : Connections().front().Get();
}

CChatWnd* FromWindow(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    // A linear search; a null handle or one not in the list gives null, so events for closed
    // windows are dropped.
    for (CChatWnd* window : ChatWindowsOfProcess()) {
        if (window->Hwnd() == hwnd)
            return window;
    }
    return nullptr;
}

const ILockState*& Lock()
{
    static const ILockState* lock = nullptr;
    return lock;
}

bool Locked()
{
    return Lock() && Lock()->IsLocked();
}

// Opens `window`, which the list holds; a window that cannot open leaves
// the list. While locked it opens hidden.
CChatWnd* OpenOrDrop(CChatWnd* window, bool activate, const std::wstring& initialText)
{
    // Open's second argument decides whether the window is shown, so a locked process opens
    // windows hidden.
    if (window->Open(activate, !Locked(), initialText))
        return window;
    auto& all = HeldWindows();
    // Erasing destroys the unique_ptr and with it the window, so callers must not use `window`
    // after a null return.
    all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& held) { return held.get() == window; }),
              all.end());
    return nullptr;
}

// The conversation windows as the connection objects reach them.
class CConversationWindowsOfProcess : public IConversationWindows {
public:
    HWND WindowFor(CAIMConnection* connection, AIMCC::IAccImSession* imSession, bool create) override
    {
        // Find is given no name, so it matches by session or by the session's remote name.
        if (CChatWnd* window = CChatWnd::Find(connection, imSession, L"")) {
            // The window with this buddy that has no session yet, or an
            // older one, takes the session the events now come from.
            if (imSession && window->Session() != imSession)
                window->Conversation().AdoptSession(imSession);
            return window->Hwnd();
        }
        // With create false, only an existing window is returned.
        if (!create || !connection)
            return nullptr;
        CChatWnd* window = OpenChatWindow(connection, imSession, L"", false);
        return window ? window->Hwnd() : nullptr;
    }

    HWND WindowWithBuddy(CAIMConnection* connection, AIMCC::IAccUser* buddy) override
    {
        const std::wstring name = TextProperty(buddy, AIMCC::AccUserProp::Name);
        // Matched by the buddy's name only; a buddy with no name matches nothing.
        CChatWnd* window = name.empty() ? nullptr : CChatWnd::Find(connection, nullptr, name);
        return window ? window->Hwnd() : nullptr;
    }

    void PassImEvent(HWND hwnd, DISPID event, AIMCC::IAccUser* user, AIMCC::IAccIm* message, long value,
                     HRESULT result) override
    {
        if (CChatWnd* window = FromWindow(hwnd))
            window->Conversation().OnImEvent(event, user, message, value, result);
    }

    void PassItemEvent(HWND hwnd, DISPID event, AIMCC::IAccIm* message, const std::wstring& item,
                       AIMCC::IAccStream* stream) override
    {
        if (CChatWnd* window = FromWindow(hwnd))
            window->Conversation().OnItemEvent(event, message, item, stream);
    }

    void PassRequestResult(HWND hwnd, DISPID event, long, long value, HRESULT result) override
    {
        // The message editor asks for smiley sets itself; its answer may
        // come to it rather than to the conversation around it.
        CChatWnd* window = FromWindow(hwnd);
        // Falls back to the parent, the conversation window around the editor.
        if (!window && hwnd)
            window = FromWindow(GetParent(hwnd));
        switch (event) {
        case AIMCC::AccEvent::BartItemRequestDone:
            if (value == AIMCC::AccBartType::SmileySet && SUCCEEDED(result))
                CChatConversation::ReloadSmileySet(window ? window->Connection() : PrimaryConnection());
            break;
        case AIMCC::AccEvent::WarnResult:
            if (window)
                window->Conversation().OnWarnAnswered(result);
            break;
        default:
            // The answers to the session's own requests (507) ask nothing of
            // the window.
            break;
        }
    }

    void PassInviteAnswer(HWND hwnd, long, const std::wstring& screenName, HRESULT result) override
    {
        if (CChatWnd* window = FromWindow(hwnd))
            window->Conversation().OnInviteAnswered(screenName, result);
    }

    void PassBuddyChange(HWND hwnd, AIMCC::IAccUser* buddy, long property) override
    {
        CChatWnd* window = FromWindow(hwnd);
        if (!window)
            return;
        window->Conversation().OnBuddyStateChanged(buddy, property);
        if (window->IsTab())
            CGroupMsgWnd::Instance().UpdateTab(window, 0, false);
    }

    void TellAll(long code) override
    {
        for (CChatWnd* window : ChatWindowsOfProcess())
            window->Conversation().OnOwnExpressionChanged(code);
    }

    void RefreshActive() override
    {
        // The first window opened is refreshed; with no window, only the smiley set is reloaded.
        const std::vector<CChatWnd*> windows = ChatWindowsOfProcess();
        if (!windows.empty())
            windows.front()->Conversation().Refresh();
        else
            CChatConversation::ReloadSmileySet(PrimaryConnection());
    }

    void HideAll(bool hide) override
    {
        // While locked, this never shows the windows again.
        if (!hide && Locked())
            return;
        // Tabs go and come back with their container.
        for (CChatWnd* window : ChatWindowsOfProcess()) {
            if (!window->IsTab())
                ShowWindow(window->Hwnd(), hide ? SW_HIDE : SW_SHOWNOACTIVATE);
        }
        // The container, when one exists, is shown or hidden along with the own windows.
        if (CGroupMsgWnd* container = CGroupMsgWnd::Existing())
            ShowWindow(container->Hwnd(), hide ? SW_HIDE : SW_SHOWNOACTIVATE);
    }

    bool IsInView(HWND hwnd) override
    {
        // Only held windows count; any other HWND is never in view.
        for (const auto& window : HeldWindows()) {
            if (window->Hwnd() == hwnd)
                return IsConversationInView(window.get());
        }
        return false;
    }
};

CConversationWindowsOfProcess g_processWindows;

} // namespace

bool IsConversationInView(const CChatWnd* window)
{
    if (!window || !window->Hwnd())
        return false;
    HWND foreground = GetForegroundWindow();
    // An own window must itself be foreground; a tab needs its container foreground and its page
    // active.
    if (!window->IsTab())
        return foreground == window->Hwnd();
    const CGroupMsgWnd* container = CGroupMsgWnd::Existing();
    return container && foreground == container->Hwnd() && container->ActivePage() == window;
}

std::vector<CChatWnd*> ChatWindowsOfProcess()
{
    std::vector<CChatWnd*> all;
    for (const auto& window : HeldWindows())
        all.push_back(window.get());
    return all;
}

CChatWnd* OpenChatWindow(CAIMConnection* connection, AIMCC::IAccImSession* session, const std::wstring& screenName,
                         bool activate, const std::wstring& initialText)
{
    // Held before opening, so OpenOrDrop can find it and drop it if Open fails.
    HeldWindows().push_back(std::make_unique<CChatWnd>(connection, session, screenName));
    return OpenOrDrop(HeldWindows().back().get(), activate, initialText);
}

void DeleteChatWindow(CChatWnd* window)
{
    auto& all = HeldWindows();
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& held) { return held.get() == window; });
    if (it == all.end())
        return;
    // Moved out before erasing, so the window is destroyed only when `gone` leaves scope, after it
    // has left the list.
    std::unique_ptr<CChatWnd> gone = std::move(*it);
    all.erase(it);
}

CChatWnd* OpenConversation(CAIMConnection* connection, const std::wstring& screenName, bool activate,
                           const std::wstring& initialText)
{
    if (!connection)
        return nullptr;
    // An existing window with that name is reused and opened again.
    if (CChatWnd* window = screenName.empty() ? nullptr : CChatWnd::Find(connection, nullptr, screenName))
        return OpenOrDrop(window, activate, initialText);
    ComPtr<AIMCC::IAccImSession> session;
    // A session is made only for a named buddy on a connection that has a session; otherwise the
    // window opens without one.
    if (!screenName.empty() && connection->Session()) {
        ScopedBstr name(screenName);
        connection->Session()->CreateImSession(name.get(), AIMCC::AccImMode::Im, &session);
    }
    return OpenChatWindow(connection, session.Get(), screenName, activate, initialText);
}

namespace {

CFeatureSet& Features()
{
    static CFeatureSet features;
    return features;
}

} // namespace

void SetConversationFeatures(const CFeatureSet& features)
{
    Features() = features;
}

void SetConversationLock(const ILockState* lock)
{
    // The pointer is held, not owned; while it is null, Locked is false.
    Lock() = lock;
}

const CFeatureSet& ConversationFeatures()
{
    return Features();
}

namespace {

CSoundManager*& Sounds()
{
    static CSoundManager* sounds = nullptr;
    return sounds;
}

} // namespace

void SetConversationSounds(CSoundManager* sounds)
{
    Sounds() = sounds;
}

CSoundManager* ConversationSounds()
{
    return Sounds();
}

namespace {

IMessageNotices*& Notices()
{
    static IMessageNotices* notices = nullptr;
    return notices;
}

} // namespace

void SetConversationNotices(IMessageNotices* notices)
{
    Notices() = notices;
}

IMessageNotices* ConversationNotices()
{
    return Notices();
}

void RegisterConversationWindows(bool registered)
{
    // Unregistered first, so the connections stop calling into windows that are being destroyed.
    SetConversationWindows(registered ? &g_processWindows : nullptr);
    if (registered)
        return;
    // Each window takes its object with it when it is destroyed; the
    // container's pages go with it.
    if (CGroupMsgWnd* container = CGroupMsgWnd::Existing())
        SendMessageW(container->Hwnd(), WM_CLOSE, 0, 0);
    // The loop walks a copy of the pointers, so DeleteChatWindow can erase from HeldWindows at
    // each WM_NCDESTROY without disturbing it.
    for (CChatWnd* window : ChatWindowsOfProcess()) {
        if (window->Hwnd())
            DestroyWindow(window->Hwnd());
    }
    // Drops whatever is still held, such as windows that never got an HWND.
    HeldWindows().clear();
}
