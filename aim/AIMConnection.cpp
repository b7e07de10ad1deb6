/*
 * Owns one AIMCC session for one screen name: it loads the library, creates and hooks up the
 * session, signs on, and then turns the session's callbacks into updates for the main window's
 * panes, the buddy list, the conversation windows, the tray icon and registered observers.
 * Connections() holds every connection, and its front entry is the primary, which alone drives the
 * sign-on panes and the tray icon and which signs on the additional accounts once it is online.
 * Requests made on behalf of windows are kept in requests_ by id, and each answer takes its entry
 * out, so the result reaches the window that asked, and reaches it once. Events for one IM session
 * pass through DeliverImEvent, which queues any event that arrives while another for the same
 * session is still being delivered, so a window sees them in arrival order. The calls go
 * CreateSession, SetIdentity, SignOnAccount, and ReleaseSession undoes them in reverse.
 */
#include "aim/AIMConnection.h"

#include "aim/AccountSettings.h"
#include "aim/AccValues.h"
#include "aim/BuddyListEvents.h"
#include "aim/ConnectionObserver.h"
#include "aim/ConversationWindows.h"
#include "aim/MainPanes.h"
#include "aim/NotificationIcon.h"
#include "aim/SessionRules.h"
#include "aim/SignOnPane.h"
#include "aim/SoundManager.h"
#include "aim/UserPrefs.h"
#include "aimcc/include/AccHelpers.h"
#include "base/AppMessageIds.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/ProgramFile.h"
#include "base/UpdateCheck.h"
#include "html/LinkOpener.h"
#include "ui/WindowKinds.h"


#include <cwchar>
#include <cwctype>
#include <new>

using Microsoft::WRL::ComPtr;

namespace {

// Put into the session's client info as its description before sign-on; DescribeClient fails if it
// cannot be set.
const wchar_t kClientDescription[] = L"Velmora (Key:Qm7TfR2xWp9LbZc4)";


// The layer stays loaded for the life of the process once a session was
// made: unloading it at exit would race objects still held somewhere.
HRESULT LoadAccLibrary()
{
    // Created on first use and never deleted, so the pointer keeps its value across later calls.
    static AIMCC::CAccLibrary* library = nullptr;
    // A library object that exists but is not bound, for example after an earlier Load failed, is
    // reused and Load is tried again on it.
    if (library && AIMCC::AccApi().Bound())
        return S_OK;
    const std::wstring folder = ProgramFolder();
    // With no program folder there is no path to load from; the returned code is turned into
    // message text by ShowSystemError in CreateSession.
    if (folder.empty())
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    // The file name is appended directly, so the folder text must already end in a path separator.
    const std::wstring dll = folder + L"acccore.dll";
    if (!library)
        library = new (std::nothrow) AIMCC::CAccLibrary();
    if (!library)
        return E_OUTOFMEMORY;
    return library->Load(dll.c_str());
}

// Owner for message boxes; with no main window this is null and the box has no owner.
HWND MainOwner()
{
    IMainPanes* main = MainPanes();
    return main ? main->PanesWindow() : nullptr;
}

void ShowSystemError(HRESULT hr)
{
    // The HRESULT bits are passed on unchanged as a DWORD to look up the system message text.
    ShowErrorBox(MainOwner(), SystemErrorText(static_cast<DWORD>(hr)), MB_ICONERROR);
}

// The conversation windows, once their owner has registered: every event of
// a conversation goes to its window through them, and nowhere before.
void PassImEvent(HWND window, DISPID event, AIMCC::IAccUser* user, AIMCC::IAccIm* message, long value,
                 HRESULT result)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->PassImEvent(window, event, user, message, value, result);
}

void PassItemEvent(HWND window, DISPID event, AIMCC::IAccIm* message, const std::wstring& item,
                   AIMCC::IAccStream* stream)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->PassItemEvent(window, event, message, item, stream);
}

void PassRequestResult(HWND window, DISPID event, long requestId, long value, HRESULT result)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->PassRequestResult(window, event, requestId, value, result);
}

void PassInviteAnswer(HWND window, long requestId, const std::wstring& screenName, HRESULT result)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->PassInviteAnswer(window, requestId, screenName, result);
}

// Own expression items changed: every conversation window hears `code`.
void TellConversationWindows(long code)
{
    if (IConversationWindows* windows = ConversationWindows())
        windows->TellAll(code);
}

// The main window, when it is there to show panes.
IMainPanes* LiveMainPanes()
{
    IMainPanes* main = MainPanes();
    // A main object that has not created its panes window yet also counts as absent.
    return main && main->PanesWindow() ? main : nullptr;
}

IBuddyListEvents* BuddyListPane()
{
    IMainPanes* main = MainPanes();
    return main ? main->BuddyList() : nullptr;
}

void RedrawBuddyList()
{
    if (IBuddyListEvents* list = BuddyListPane())
        list->Redraw();
}

// Asks the panes window, through WM_USER with both parameters zero, which pane it shows. The
// answer is compared with CPaneWnd::PaneId and kSignOnStatePaneKindId. `main` must not be null.
long CurrentPaneId(IMainPanes* main)
{
    return static_cast<long>(SendMessageW(main->PanesWindow(), WM_USER, 0, 0));
}

// Returns true only when the pane really changed. For example, going Offline while the sign-on
// pane already shows returns false, and OnStateChange then leaves the buddy list as it is.
bool ShowPaneUnlessShown(IMainPanes* main, CPaneWnd* pane, bool animate)
{
    if (!pane || CurrentPaneId(main) == pane->PaneId())
        return false;
    CPaneWnd::ShowPane(pane, animate);
    return true;
}

// Expression settings are kept per account only.
bool ShowsWallpaper(const std::wstring& identity)
{
    // An account with no stored setting shows wallpapers, because the default is true.
    return Settings().GetBool(AccountSection(L"Settings.XPRSN", identity).c_str(), L"ShowWallpaper", true);
}

void ShowTrayIcon(int id)
{
    ShowNotificationIcon(id);
}

// COM identity: two interface pointers to one object can differ, but the IUnknown pointers that
// QueryInterface returns for them are equal. A null on either side gives false, even when both are
// null.
bool SameObject(IUnknown* a, IUnknown* b)
{
    ComPtr<IUnknown> x;
    ComPtr<IUnknown> y;
    if (!a || !b || FAILED(a->QueryInterface(IID_PPV_ARGS(&x))) || FAILED(b->QueryInterface(IID_PPV_ARGS(&y))))
        return false;
    return x == y;
}

} // namespace

// The object comes from nothrow new, so on out of memory the returned ComPtr is empty;
// SignOnAdditionalAccounts checks for that.
ComPtr<CAIMConnection> CAIMConnection::Create()
{
    // Not ComPtr::Attach: mingw-w64's adds a reference the new object
    // already has.
    ComPtr<CAIMConnection> connection;
    *connection.GetAddressOf() = new (std::nothrow) CAIMConnection();
    return connection;
}

CAIMConnection::~CAIMConnection() = default;

// The primary is the front entry of Connections(). With no connections at all, no object is
// primary.
bool CAIMConnection::IsPrimary() const
{
    const auto& connections = Connections();
    return !connections.empty() && connections.front().Get() == this;
}

// Calling this again after success does nothing, so SetIdentity can call it every time.
bool CAIMConnection::CreateSession()
{
    if (session_)
        return true;
    // Each step runs only if the one before succeeded, so only the first failure is shown, and
    // only once.
    HRESULT hr = LoadAccLibrary();
    ComPtr<AIMCC::IAccSession> session;
    if (SUCCEEDED(hr))
        hr = AIMCC::AccCreateSession(session.GetAddressOf());
    // Paired with Disconnect in ReleaseSession.
    if (SUCCEEDED(hr))
        hr = Connect(session.Get());
    if (FAILED(hr)) {
        ShowSystemError(hr);
        return false;
    }
    // session_ is set before the hook is installed so that ReleaseSession can undo a half-finished
    // setup below.
    session_ = session;

    // The hook goes in before anything asks the session for a preference.
    prefs_ = CUserPrefs::Create();
    // An empty result from CUserPrefs::Create is reported as out of memory.
    hr = prefs_ ? session_->put_PrefsHook(prefs_.Get()) : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        ShowSystemError(hr);
        ReleaseSession();
        return false;
    }
    if (!DescribeClient()) {
        ReleaseSession();
        return false;
    }
    return true;
}

// The description is required and its failure is shown. The version numbers are optional and their
// write failures are ignored.
bool CAIMConnection::DescribeClient()
{
    ComPtr<AIMCC::IAccClientInfo> info;
    HRESULT hr = session_->get_ClientInfo(&info);
    if (SUCCEEDED(hr))
        hr = PutText(info.Get(), AIMCC::AccClientInfoProp::Description, kClientDescription);
    if (FAILED(hr)) {
        ShowSystemError(hr);
        return false;
    }
    // Filled only when ProgramFileVersion succeeds. A file version of 5.1.3036.0, for example,
    // gives major 5, minor 1, point 3036 and build 0, in the order of ids.
    WORD parts[4];
    if (ProgramFileVersion(parts)) {
        const long ids[4] = {AIMCC::AccClientInfoProp::VersionMajor, AIMCC::AccClientInfoProp::VersionMinor,
                             AIMCC::AccClientInfoProp::VersionPoint, AIMCC::AccClientInfoProp::VersionBuild};
        for (int i = 0; i < 4; ++i)
            PutLong(info.Get(), ids[i], parts[i]);
    }
    return true;
}

// Creates the session on first use, so the identity can be set before any explicit CreateSession.
bool CAIMConnection::SetIdentity(const std::wstring& screenName)
{
    if (!CreateSession())
        return false;
    ScopedBstr name(screenName);
    // A null BSTR from ScopedBstr is treated as out of memory.
    const HRESULT hr = name.get() ? session_->put_Identity(name.get()) : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        ShowSystemError(hr);
        return false;
    }
    return true;
}

// Runs SetIdentity, links an additional account to the primary, then starts sign-on and its
// follow-up setup. It returns false, after showing any error, when nothing was started.
bool CAIMConnection::SignOnAccount(const std::wstring& screenName, const std::wstring& password, bool additional)
{
    // A sign-on already under way (or done) is not started twice.
    if (State() != AIMCC::AccState::Offline)
        return false;
    if (!SetIdentity(screenName))
        return false;
    // An additional account is tied to the primary session through the PrimarySession property,
    // which is passed as an IDispatch. With no primary the call fails with E_UNEXPECTED.
    if (additional) {
        // SignOnAdditionalAccounts pushes the new connection behind the primary, so the front
        // entry here is the primary.
        AIMCC::IAccSession* primary = Connections().empty() ? nullptr : Connections().front()->Session();
        VARIANT value;
        value.vt = VT_DISPATCH;
        value.pdispVal = primary;
        const HRESULT hr = primary ? session_->put_Property(AIMCC::AccSessionProp::PrimarySession, value) : E_UNEXPECTED;
        if (FAILED(hr)) {
            ShowSystemError(hr);
            return false;
        }
    }
    const ScopedBstr secret(password);
    // SignOn is called only when the password copy could be made.
    const HRESULT hr = secret.get() ? session_->SignOn(secret.get()) : E_OUTOFMEMORY;
    // The password leaves no copy behind in freed memory.
    if (secret.get())
        SecureZeroMemory(secret.get(), SysStringByteLen(secret.get()));
    // SignOff is called even on a failed start so that the session does not stay part way into a
    // sign-on.
    if (FAILED(hr)) {
        session_->SignOff();
        ShowSystemError(hr);
        return false;
    }
    AfterSignOnStarted();
    return true;
}

// Failures here are shown but do not undo the sign-on that is already under way.
void CAIMConnection::AfterSignOnStarted()
{
    ComPtr<AIMCC::IAccSecurity> security;
    HRESULT hr = session_->get_Security(&security);
    if (SUCCEEDED(hr))
        hr = security->Initialize(0);
    if (FAILED(hr))
        ShowSystemError(hr);
    // Certificates are used only when the user has configured one.
    for (const wchar_t* name : {L"aimcc.security.encrCert", L"aimcc.security.signCert"}) {
        // The first certificate preference that is set leads to one UseCertificate call. The break
        // keeps it to a single call even when both are set. If the security object could not be
        // obtained, E_UNEXPECTED is shown.
        if (!PreferenceText(session_.Get(), name).empty()) {
            hr = security ? security->UseCertificate(0) : E_UNEXPECTED;
            if (FAILED(hr))
                ShowSystemError(hr);
            break;
        }
    }
    // Devices for audio and video are always listed.
    if (!PreferenceFlag(session_.Get(), L"aimcc.av.enumDevices", false))
        WritePreferenceFlag(session_.Get(), L"aimcc.av.enumDevices", true);
}

void CAIMConnection::SignOffAccount()
{
    if (session_)
        session_->SignOff();
}

// Undoes CreateSession and clears everything tied to the session. Calling it with no session does
// nothing.
void CAIMConnection::ReleaseSession()
{
    if (!session_)
        return;
    // Only a secondary account removes its own rows here. The primary's rows are reset when
    // OnStateChange shows the sign-on pane.
    if (!IsPrimary()) {
        if (IBuddyListEvents* list = BuddyListPane())
            list->RemoveIdentity(this);
    }
    // Disconnect comes before the state is cleared, matching the Connect in CreateSession.
    Disconnect(session_.Get());
    session_->put_PrefsHook(nullptr);
    // Pending offers, outstanding request ids and the ready flag all belong to the session being
    // dropped.
    pending_.clear();
    requests_.Clear();
    buddyListReady_ = false;
    // The session goes before the hook it may still call.
    session_.Reset();
    prefs_.Reset();
}

// Empty when there is no session or the query fails.
std::wstring CAIMConnection::Identity() const
{
    if (!session_)
        return {};
    ScopedBstr name;
    if (FAILED(session_->get_Identity(name.Receive())))
        return {};
    return name.Text();
}

// Reports Offline when there is no session or the query fails, so SignOnAccount treats such a
// connection as free to sign on.
long CAIMConnection::State() const
{
    long state = AIMCC::AccState::Offline;
    if (!session_ || FAILED(session_->get_State(&state)))
        return AIMCC::AccState::Offline;
    return state;
}

// The away message may be an IM object made by CreateIm, a string or another value. The account
// counts as away for a non-null object, a non-empty string, or any other type that is not empty or
// null; an empty BSTR or a null IDispatch means not away.
bool CAIMConnection::IsAway() const
{
    ScopedVariant value;
    if (FAILED(ReadVariant(session_.Get(), AIMCC::AccSessionProp::AwayMessage, value)))
        return false;
    const VARIANT& v = value.value();
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN)
        return v.punkVal != nullptr;
    return v.vt == VT_BSTR ? SysStringLen(v.bstrVal) > 0 : v.vt != VT_EMPTY && v.vt != VT_NULL;
}

// A failed read leaves number at 0, which reads as false.
bool CAIMConnection::PropertyIsTrue(long property) const
{
    long number = 0;
    return session_ && ReadLong(session_.Get(), property, number) && number != 0;
}

// With `create` set, WindowFor may open a new conversation window. The result is null when there
// is no IM session or no conversation windows.
HWND CAIMConnection::ImWindow(AIMCC::IAccImSession* imSession, bool create)
{
    IConversationWindows* windows = ConversationWindows();
    return imSession && windows ? windows->WindowFor(this, imSession, create) : nullptr;
}

// Delivers one IM event to its conversation window, and afterwards any events that queued up for
// the same session while it was being delivered.
void CAIMConnection::DeliverImEvent(ImEvent event, ItemPart item)
{
    AIMCC::IAccImSession* key = event.session.Get();
    if (!key)
        return;
    // The map entry marks that a delivery for this session is in progress. If a window handler
    // leads to another event for the same session, for example a TypingChange that arrives while a
    // MessageReceived is being handled, that event is queued here and delivered by the loop below
    // after the first one returns.
    auto [queue, first] = delivering_.try_emplace(key);
    if (!first) {
        queue->second.emplace_back(std::move(event), std::move(item));
        return;
    }
    // A window may close the last reference to this connection.
    ComPtr<CAIMConnection> alive(this);
    for (;;) {
        // With no window the event is dropped, but the queue is still drained.
        if (HWND window = ImWindow(event.session.Get(), event.create)) {
            // Only the two direct-item events carry an item name and stream, so they take the item
            // path.
            if (event.event == AIMCC::AccEvent::DirectItemData || event.event == AIMCC::AccEvent::DirectItemProgress)
                PassItemEvent(window, event.event, event.message.Get(), item.name, item.stream.Get());
            else
                PassImEvent(window, event.event, event.user.Get(), event.message.Get(), event.value, event.result);
        }
        // The entry is looked up again on each pass rather than kept from try_emplace. If it has
        // gone, the loop stops.
        auto waiting = delivering_.find(key);
        if (waiting == delivering_.end())
            return;
        // Erasing the empty entry ends the delivery, so the next event for this session is
        // delivered at once instead of queued.
        if (waiting->second.empty()) {
            delivering_.erase(waiting);
            return;
        }
        // Queued events are taken from the front, which keeps arrival order; each keeps its own
        // create flag.
        event = std::move(waiting->second.front().first);
        item = std::move(waiting->second.front().second);
        waiting->second.pop_front();
    }
}

// ---------------------------------------------------------------------------
// Session state
// ---------------------------------------------------------------------------

void CAIMConnection::OnStateChange(AIMCC::IAccSession*, long state, HRESULT result)
{
    const bool primary = IsPrimary();
    // Panes are only switched for the primary, and only while its window exists.
    IMainPanes* main = primary ? LiveMainPanes() : nullptr;
    IBuddyListEvents* list = BuddyListPane();

    switch (state) {
    case AIMCC::AccState::Offline:
    case AIMCC::AccState::SigningOff:
        buddyListReady_ = false;
        // A secondary account going offline only takes its rows out of the buddy list.
        if (!primary) {
            if (list)
                list->RemoveIdentity(this);
            break;
        }
        // Clears the user-started flag, so later automatic state changes do not apply the sign-on
        // option or sign on additional accounts.
        SetSignOnStartedByUser(false);
        if (main) {
            // Offline shows the sign-on pane and SigningOff shows the progress pane.
            CPaneWnd* pane = state == AIMCC::AccState::Offline ? static_cast<CPaneWnd*>(main->SignOnPane())
                                                                : main->SignOnProgressPane();
            // The buddy list is reset only when the pane actually changed.
            if (ShowPaneUnlessShown(main, pane, false) && list)
                list->Reset();
        }
        ShowTrayIcon(kPresenceIconInvisible);
        // Conversations hidden while away would stay out of reach with no
        // status menu to come back by.
        if (IConversationWindows* windows = ConversationWindows(); windows && state == AIMCC::AccState::Offline
                                                                   && Settings().GetBool(L"Status", L"HideIMsWhenAway", false))
            windows->HideAll(false);
        break;
    case AIMCC::AccState::Connecting:
        buddyListReady_ = false;
        if (primary) {
            // ReleaseOtherSessions runs before the progress pane is shown.
            ReleaseOtherSessions();
            if (main)
                ShowPaneUnlessShown(main, main->SignOnProgressPane(), true);
        } else if (list) {
            list->RemoveIdentity(this);
        }
        // The sign-on option is applied at Connecting and again at Online, and only for a sign-on
        // the user started.
        if (SignOnStartedByUser())
            ApplySignOnOption(state);
        break;
    case AIMCC::AccState::Online:
        if (primary) {
            if (main) {
                main->ClearNotices();
                ShowPaneUnlessShown(main, main->BuddyListPane(), false);
            }
            ShowTrayIcon(kPresenceIconAvailable);
            // Additional accounts are signed on only by the primary, and only when the user
            // started this sign-on.
            if (SignOnStartedByUser())
                SignOnAdditionalAccounts();
        }
        if (SignOnStartedByUser())
            ApplySignOnOption(state);
        // Runs for every account that comes online, not only the primary.
        RequestStoredMessages();
        for (IConnectionObserver* observer : ConnectionObservers())
            observer->OnSignedOn(this);
        break;
    default:
        break;
    }
    // Runs for every state, including ones the switch ignores; SessionStateString decides whether
    // there is anything to show.
    ShowStateConsequences(state, result);
}

// SessionStateString gives a string id for the state and result and sets `error`. An id of 0 means
// there is nothing to show.
void CAIMConnection::ShowStateConsequences(long state, HRESULT result)
{
    bool error = false;
    const UINT stringId = SessionStateString(state, result, error);
    if (stringId == 0)
        return;
    IMainPanes* window = LiveMainPanes();
    if (!error) {
        // Progress text goes to the sign-on progress pane only for the primary, and only while
        // that pane is the one shown.
        if (window && IsPrimary() && CurrentPaneId(window) == kSignOnStatePaneKindId)
            window->SignOnProgressPane()->SetProgressText(stringId);
        return;
    }
    const unsigned long code = static_cast<unsigned long>(result);
    // Results in this inclusive range of four codes get the update question instead of a notice.
    if (code >= 0x80040410UL && code <= 0x80040413UL) {
        // The server refuses this version: offer to look for a newer one,
        // and say so even when there is none.
        const int answer = ShowErrorBox(window ? window->PanesWindow() : nullptr, LoadLangString(stringId),
                                        MB_YESNO | MB_ICONINFORMATION | MB_SETFOREGROUND);
        INotificationIcon* icon = NotificationIcon();
        // The update check starts only on Yes and only when the tray icon exists; its result is
        // posted to the icon's message window.
        if (answer == IDYES && icon)
            StartUpdateCheck(true, icon->MessageWindow(), kAppMessage, kAppUpdateResult);
        return;
    }
    // All other errors become a notice in the main window, worded with this account's identity.
    // With no window nothing is shown.
    if (window)
        window->AddNotice(LoadIcon(nullptr, IDI_ERROR), SessionErrorText(stringId, result, Identity()));
}

// Option 3 at Connecting clears away and turns invisible before the account is online. Option 1 at
// Online turns visible and clears away. Option 2 at Online sets the default away message. Any
// other pairing changes nothing.
void CAIMConnection::ApplySignOnOption(long state)
{
    if (!session_)
        return;
    const int option = SignOnOption();
    // Each property is written only when it differs, so the session sees no needless property
    // changes.
    if (state == AIMCC::AccState::Connecting && option == 3) {
        if (IsAway())
            PutEmpty(session_.Get(), AIMCC::AccSessionProp::AwayMessage);
        if (!PropertyIsTrue(AIMCC::AccSessionProp::Invisible))
            PutBool(session_.Get(), AIMCC::AccSessionProp::Invisible, true);
    } else if (state == AIMCC::AccState::Online && option == 1) {
        if (PropertyIsTrue(AIMCC::AccSessionProp::Invisible))
            PutBool(session_.Get(), AIMCC::AccSessionProp::Invisible, false);
        if (IsAway())
            PutEmpty(session_.Get(), AIMCC::AccSessionProp::AwayMessage);
    } else if (state == AIMCC::AccState::Online && option == 2) {
        // The away message is stored as an IM object made from the localized default text as plain
        // text, so IsAway then sees a non-null IDispatch. If anything fails, nothing is set and
        // nothing is shown.
        ScopedBstr text(LoadLangString(IDS_DEFAULT_AWAY_MESSAGE));
        ScopedBstr type(L"text/plain");
        ComPtr<AIMCC::IAccIm> message;
        if (text.get() && type.get() && SUCCEEDED(session_->CreateIm(text.get(), type.get(), &message))) {
            VARIANT value;
            value.vt = VT_DISPATCH;
            value.pdispVal = message.Get();
            session_->put_Property(AIMCC::AccSessionProp::AwayMessage, value);
        }
    }
}

// Signs on the accounts that AdditionalAccountsToSignOn picks from the listed names and the
// identities already signed on. Each one gets its own connection.
void CAIMConnection::SignOnAdditionalAccounts()
{
    if (!session_)
        return;
    const std::vector<std::wstring> listed = ReadTextList(session_.Get(), AIMCC::AccSessionProp::AdditionalAccounts);
    std::vector<std::wstring> signedOn;
    // Every connection's identity is passed, the primary's included.
    for (const auto& connection : Connections())
        signedOn.push_back(connection->Identity());
    for (const std::wstring& name : AdditionalAccountsToSignOn(listed, signedOn)) {
        if (!IsStorableScreenName(name))
            continue;
        ComPtr<CAIMConnection> connection = Create();
        // Out of memory stops the whole loop, not just this name.
        if (!connection)
            return;
        // The new connection is pushed before sign-on, so it is not the front entry; IsPrimary is
        // false for it and SignOnAccount finds the primary at the front.
        Connections().push_back(connection);
        // No password is passed; the additional account is signed on through its link to the
        // primary session.
        if (!connection->SignOnAccount(name, std::wstring(), true)) {
            // Nothing started: it leaves no entry behind.
            auto& connections = Connections();
            // Removes only the first matching entry, which is the one just pushed.
            for (auto it = connections.begin(); it != connections.end(); ++it) {
                if (*it == connection) {
                    connections.erase(it);
                    break;
                }
            }
            connection->ReleaseSession();
        }
    }
}

// Asks for stored messages only when the storage preference allows it and the session offers a
// storage object.
void CAIMConnection::RequestStoredMessages()
{
    if (!session_ || !PreferenceFlag(session_.Get(), L"aimcc.im.permissions.allowImStorage", false))
        return;
    ScopedVariant holder;
    if (FAILED(session_->get_Property(AIMCC::AccSessionProp::ImStorage, holder.Receive())) || holder.value().vt != VT_DISPATCH
        || !holder.value().pdispVal)
        return;
    ComPtr<AIMCC::IAccImStorage> storage;
    if (FAILED(holder.value().pdispVal->QueryInterface(IID_PPV_ARGS(&storage))))
        return;
    // An empty VARIANT is passed as RetrieveStored's first argument.
    VARIANT none;
    VariantInit(&none);
    long requestId = 0;
    if (SUCCEEDED(storage->RetrieveStored(none, &requestId)))
        requests_.RecordWithoutWindow(requestId);
}

// ---------------------------------------------------------------------------
// Own properties
// ---------------------------------------------------------------------------

void CAIMConnection::OnSessionPropertyChange(AIMCC::IAccSession*, long property)
{
    switch (property) {
    case AIMCC::AccSessionProp::AwayMessage:
    case AIMCC::AccSessionProp::Invisible:
        // Only the primary updates the tray icon, the hiding of conversations and the observers;
        // every account redraws the list.
        if (IsPrimary())
            OnOwnPresenceChanged();
        RedrawBuddyList();
        break;
    case AIMCC::AccSessionProp::StatusText:
    case AIMCC::AccSessionProp::StatusLink:
        RedrawBuddyList();
        break;
    case AIMCC::AccSessionProp::Wallpaper:
        if (ShowsWallpaper(Identity()))
            TellConversationWindows(property);
        break;
    case AIMCC::AccSessionProp::FlashWallpaper:
    // Flash and immersive wallpapers reach the conversation windows only once their stream can be
    // read.
    case AIMCC::AccSessionProp::ImmersiveWallpaper: {
        ScopedVariant item;
        if (!session_ || FAILED(session_->get_Property(property, item.Receive())) || item.value().vt != VT_DISPATCH
            || !item.value().pdispVal)
            break;
        ComPtr<AIMCC::IAccObject> object;
        if (FAILED(item.value().pdispVal->QueryInterface(IID_PPV_ARGS(&object))))
            break;
        ScopedVariant stream;
        const HRESULT hr = object->get_Property(AIMCC::AccBartProp::Stream, stream.Receive());
        if (SUCCEEDED(hr)) {
            if (ShowsWallpaper(Identity()))
                TellConversationWindows(property);
        } else if (hr == AIMCC::ACC_E_PENDING) {
            long number = 0;
            if (ReadLong(object.Get(), AIMCC::AccBartProp::Stream, number))
                ownWallpaper_ = number;
        }
        break;
    }
    case AIMCC::AccSessionProp::SmileySet:
        // A new smiley set only refreshes the active conversation window.
        if (IConversationWindows* windows = ConversationWindows())
            windows->RefreshActive();
        break;
    default:
        break;
    }
}

// The tray icon here never shows forwarding; OnSessionStatusChange sets the icon that includes it.
void CAIMConnection::OnOwnPresenceChanged()
{
    const bool away = IsAway();
    ShowTrayIcon(PresenceIconId(false, away, PropertyIsTrue(AIMCC::AccSessionProp::Invisible)));
    IConversationWindows* windows = ConversationWindows();
    // Conversations are hidden when away and shown again when back, but only with the
    // HideIMsWhenAway setting on.
    if (windows && Settings().GetBool(L"Status", L"HideIMsWhenAway", false))
        windows->HideAll(away);
    for (IConnectionObserver* observer : ConnectionObservers())
        observer->OnOwnPresenceChanged(this, away);
}

void CAIMConnection::OnSessionStatusChange(AIMCC::IAccSession*, long)
{
    if (!IsPrimary())
        return;
    // Only the primary's status sets the tray icon, which combines forwarding, away and invisible.
    ShowTrayIcon(PresenceIconId(PropertyIsTrue(AIMCC::AccSessionProp::ImForwarding), IsAway(),
                                PropertyIsTrue(AIMCC::AccSessionProp::Invisible)));
}

// ---------------------------------------------------------------------------
// Answers to requests
// ---------------------------------------------------------------------------

void CAIMConnection::OnWarnResult(AIMCC::IAccSession*, AIMCC::IAccUser*, long kind, long requestId, HRESULT result,
                                  const VARIANT&)
{
    // Take removes the entry, so each answer is handled once. An unknown id gives an entry with no
    // window, and the result is dropped.
    const CRequestMap::Entry entry = requests_.Take(requestId);
    if (entry.window)
        PassRequestResult(entry.window, AIMCC::AccEvent::WarnResult, requestId, kind, result);
}

void CAIMConnection::OnServerUrlReady(long requestId, HRESULT result, const std::wstring& url, AIMCC::IAccSession*,
                                      const std::wstring&, const VARIANT&)
{
    const CRequestMap::Entry entry = requests_.Take(requestId);
    // The address comes from the network: only a web page is opened, never
    // a program, a file or another protocol's handler.
    if (!entry.known || FAILED(result) || entry.hadWindow)
        return;
    OpenWebPage(MainOwner(), url);
}

void CAIMConnection::OnRequestFailed(AIMCC::IAccObject* object, long requestId, long flag)
{
    // The entry is dropped whatever the flag. A flag of 0 also tells the user, quoting the
    // object's text property 0.
    requests_.Take(requestId);
    if (flag != 0)
        return;
    ShowErrorBox(MainOwner(), FormatLangString(IDS_REQUEST_FAILED, {ReadText(object, 0)}), MB_ICONINFORMATION);
}

void CAIMConnection::OnBartItemRequestDone(AIMCC::IAccSession*, AIMCC::IAccBartItem* item, long, long requestId,
                                           HRESULT result, AIMCC::IAccObject* owner)
{
    const CRequestMap::Entry entry = requests_.Take(requestId);
    long type = 0;
    // type stays 0 when it cannot be read, which matches none of the checks below.
    ReadLong(item, AIMCC::AccBartProp::Type, type);
    if (!entry.window) {
        // Own wallpapers arrive without anyone having asked.
        if (SUCCEEDED(result)
            && (type == AIMCC::AccBartType::FlashWallpaper || type == AIMCC::AccBartType::ImmersiveWallpaper)
            && ShowsWallpaper(Identity()))
            TellConversationWindows(AIMCC::AccBartPropertyBase + type);
        return;
    }
    switch (entry.kind) {
    case kKindBuddyListPane: {
        // The rows of the buddy whose item it is; the whole list when the
        // item is the account's own or its owner is not known.
        ComPtr<AIMCC::IAccUser> user;
        IBuddyListEvents* list = BuddyListPane();
        // A specific buddy is updated only when the owner is a user; otherwise the whole list is
        // redrawn.
        if (list && SUCCEEDED(result) && owner && SUCCEEDED(owner->QueryInterface(IID_PPV_ARGS(&user))))
            list->OnBuddyChanged(this, user.Get(), AIMCC::AccBartPropertyBase + type);
        else
            RedrawBuddyList();
        break;
    }
    case kKindSoundManager:
        // The bytes of a sound that was due to play have come.
        if (SUCCEEDED(result)) {
            // Plays only when the recorded window's subclass object really is a sound manager.
            if (auto* sounds = dynamic_cast<CSoundManager*>(CSubclsWnd::FromHandle(entry.window)))
                sounds->PlaySoundObject(this, item);
        }
        break;
    case kKindMessageEditorPane:
    case kKindChat:
        // Editor and chat windows get only smiley-set results, and only successful ones.
        if (SUCCEEDED(result) && type == AIMCC::AccBartType::SmileySet)
            PassRequestResult(entry.window, AIMCC::AccEvent::BartItemRequestDone, requestId, type, result);
        break;
    default:
        break;
    }
}

// Results go only to windows that asked. Security info reaches chat windows as a command, and a
// buddy icon redraws the list.
void CAIMConnection::OnUserRequestDone(AIMCC::IAccSession*, AIMCC::IAccUser*, long property, long requestId,
                                       HRESULT result, const VARIANT&)
{
    const CRequestMap::Entry entry = requests_.Take(requestId);
    if (!entry.window)
        return;
    switch (property) {
    case AIMCC::AccUserProp::SecurityInfo:
        if (entry.kind == kKindChat && SUCCEEDED(result))
            PostMessageW(entry.window, WM_COMMAND, kChatSecurityInfoCommand, 0);
        break;
    case AIMCC::AccUserProp::BuddyIcon:
        if (entry.kind == kKindBuddyListPane)
            RedrawBuddyList();
        break;
    default:
        break;
    }
}

void CAIMConnection::OnRequestForget(AIMCC::IAccSession*, long requestId, HRESULT)
{
    // Only forgets the entry; the result is ignored.
    requests_.Take(requestId);
}

// ---------------------------------------------------------------------------
// Buddy list
// ---------------------------------------------------------------------------

void CAIMConnection::OnBuddyListChange(AIMCC::IAccSession*, AIMCC::IAccBuddyList*, long, HRESULT result)
{
    // Only exactly S_OK updates the list; other success codes such as S_FALSE do not.
    if (IBuddyListEvents* list = result == S_OK ? BuddyListPane() : nullptr)
        list->RebuildIdentity(this);
}

void CAIMConnection::OnGroupRemoved(AIMCC::IAccSession*, AIMCC::IAccGroup* group, HRESULT result)
{
    if (IBuddyListEvents* list = result == S_OK ? BuddyListPane() : nullptr)
        list->OnGroupRemoved(this, group);
}

void CAIMConnection::OnGroupAdded(AIMCC::IAccSession*, AIMCC::IAccBuddyList*, AIMCC::IAccGroup*, long,
                                  HRESULT result)
{
    // An added group rebuilds this account's whole part of the list instead of inserting the
    // group.
    if (IBuddyListEvents* list = result == S_OK ? BuddyListPane() : nullptr)
        list->RebuildIdentity(this);
}

void CAIMConnection::OnBuddyAdded(AIMCC::IAccSession*, AIMCC::IAccGroup* group, AIMCC::IAccUser* buddy, long,
                                  HRESULT result)
{
    if (IBuddyListEvents* list = result == S_OK ? BuddyListPane() : nullptr)
        list->OnBuddyAdded(this, group, buddy);
}

void CAIMConnection::OnBuddyRemoved(AIMCC::IAccSession*, AIMCC::IAccGroup* group, AIMCC::IAccUser* buddy,
                                    HRESULT result)
{
    if (IBuddyListEvents* list = result == S_OK ? BuddyListPane() : nullptr)
        list->OnBuddyRemoved(this, group, buddy);
}

void CAIMConnection::OnBuddyMoved(AIMCC::IAccSession*, AIMCC::IAccGroup* from, long, AIMCC::IAccGroup* to, long,
                                  AIMCC::IAccUser* buddy, HRESULT result)
{
    if (IBuddyListEvents* list = result == S_OK ? BuddyListPane() : nullptr)
        list->OnBuddyMoved(this, from, to, buddy);
}

void CAIMConnection::OnBuddyListReady(AIMCC::IAccSession*, AIMCC::IAccBuddyList*, long value)
{
    // The list is added once per session; ReleaseSession and the Offline and Connecting states
    // clear the flag again.
    if (value != AIMCC::AccBuddyListReadyValue || buddyListReady_)
        return;
    // The flag is the account's: actions waiting for the list go ahead even
    // while no pane shows it.
    buddyListReady_ = true;
    if (IBuddyListEvents* list = BuddyListPane())
        list->AddIdentity(this);
}

void CAIMConnection::OnGroupChange(AIMCC::IAccSession*, AIMCC::IAccGroup* group, long code)
{
    // Only moves and appearance changes concern the list.
    if (code != AIMCC::AccGroupChange::Moved && code != AIMCC::AccGroupChange::Appearance)
        return;
    if (IBuddyListEvents* list = BuddyListPane())
        list->OnGroupChanged(this, group, code);
}

void CAIMConnection::OnBuddyChange(AIMCC::IAccSession*, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                                   long property, HRESULT result)
{
    // A successful change goes to the buddy list, to the conversation window with this buddy and
    // to every observer.
    if (result != S_OK)
        return;
    if (IBuddyListEvents* list = BuddyListPane())
        list->OnBuddyChanged(this, now, property);
    if (IConversationWindows* windows = ConversationWindows()) {
        // Only a window that already has this buddy hears of the change.
        if (HWND conversation = windows->WindowWithBuddy(this, now))
            windows->PassBuddyChange(conversation, now, property);
    }
    for (IConnectionObserver* observer : ConnectionObservers())
        observer->OnBuddyChanged(this, before, now, property);
}

void CAIMConnection::OnPreferenceChange(AIMCC::IAccSession*, const std::wstring& name, HRESULT result)
{
    if (result != S_OK)
        return;
    // Observers hear of each preference that changed successfully.
    for (IConnectionObserver* observer : ConnectionObservers())
        observer->OnPreferenceChanged(this, name);
}

// ---------------------------------------------------------------------------
// Secondary sessions: IMs, chats, file transfers and shares
// ---------------------------------------------------------------------------

void CAIMConnection::OnSecondarySessionOffered(AIMCC::IAccSession*, AIMCC::IAccObject* object, long type)
{
    // Offers of IMs, file transfers and file shares are kept in pending_; other types are ignored.
    if (!object)
        return;
    if (type == AIMCC::AccSecondaryType::Im || type == AIMCC::AccSecondaryType::FileXfer
        || type == AIMCC::AccSecondaryType::FileShare)
        pending_.emplace_back(object);
}

void CAIMConnection::OnSecondarySessionState(AIMCC::IAccSession*, AIMCC::IAccObject* object, long state,
                                             HRESULT result)
{
    long type = 0;
    // type stays 0 when it cannot be read, so such objects skip the IM branch.
    ReadLong(object, AIMCC::AccImSessionProp::Type, type);
    if (type == AIMCC::AccSecondaryType::Im) {
        // A mode that cannot be read stays -1 and fails the range check below.
        long mode = -1;
        ReadLong(object, AIMCC::AccImSessionProp::Mode, mode);
        // An IM session offered as a direct connection asks about that.
        long offered = AIMCC::AccImMode::Im;
        if (state == AIMCC::AccSecondaryState::Offered
            && ReadLong(object, AIMCC::AccImSessionProp::OfferedMode, offered)
            && offered == AIMCC::AccImMode::DirectIm)
            mode = offered;
        ComPtr<AIMCC::IAccImSession> imSession;
        if (object)
            object->QueryInterface(IID_PPV_ARGS(&imSession));
        // Only modes numbered from Im to Chat are handled, and only when the object is an IM
        // session.
        if (mode >= AIMCC::AccImMode::Im && mode <= AIMCC::AccImMode::Chat && imSession) {
            // The user is asked about an offered session; its end closes
            // the question.
            if (state == AIMCC::AccSecondaryState::Offered || state == AIMCC::AccSecondaryState::Closed) {
                // Keeps this object alive while observers run, since one may drop the last outside
                // reference.
                ComPtr<CAIMConnection> alive(this);
                for (IConnectionObserver* observer : ConnectionObservers()) {
                    if (state == AIMCC::AccSecondaryState::Offered)
                        observer->OnImSessionOffered(this, imSession.Get(), mode);
                    else
                        observer->OnImSessionClosed(this, imSession.Get());
                }
            }
            // An offered session waits in pending_ until a window takes it up.
            if (state == AIMCC::AccSecondaryState::Ready || state == AIMCC::AccSecondaryState::Closed) {
                // On Ready, a window is created only for modes other than plain IM; a plain IM
                // window opens with the first message instead, since OnMessageReceived asks for
                // one.
                const bool create = state == AIMCC::AccSecondaryState::Ready && mode != AIMCC::AccImMode::Im;
                DeliverImEvent({imSession, create, AIMCC::AccEvent::SecondarySessionState, nullptr, nullptr, state,
                                result});
            }
        }
    }
    // A closed session leaves pending_, matched by COM identity because `object` may be a
    // different interface pointer from the one stored.
    if (state == AIMCC::AccSecondaryState::Closed) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (SameObject(it->Get(), object)) {
                pending_.erase(it);
                break;
            }
        }
    }
}

void CAIMConnection::OnImSessionEvent(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, long code)
{
    // Each of these events is passed with create false, so it only reaches a window that is
    // already open.
    DeliverImEvent({imSession, false, AIMCC::AccEvent::ImSessionEvent, nullptr, nullptr, code, S_OK});
}

void CAIMConnection::OnChatMemberJoined(AIMCC::IAccSession*, AIMCC::IAccImSession* chat, AIMCC::IAccUser* user)
{
    DeliverImEvent({chat, false, AIMCC::AccEvent::ChatMemberJoined, user, nullptr, 0, S_OK});
}

void CAIMConnection::OnChatMemberLeft(AIMCC::IAccSession*, AIMCC::IAccImSession* chat, AIMCC::IAccUser* user,
                                      long reason, const std::wstring&, HRESULT result)
{
    DeliverImEvent({chat, false, AIMCC::AccEvent::ChatMemberLeft, user, nullptr, reason, result});
}

void CAIMConnection::OnChatEvent(AIMCC::IAccSession*, AIMCC::IAccImSession* chat, long code, const VARIANT&,
                                 HRESULT result)
{
    DeliverImEvent({chat, false, AIMCC::AccEvent::ChatEvent, nullptr, nullptr, code, result});
}

void CAIMConnection::OnInviteResult(AIMCC::IAccSession*, AIMCC::IAccImSession*, long requestId,
                                    const std::wstring& screenName, HRESULT result)
{
    const CRequestMap::Entry entry = requests_.Take(requestId);
    // Invite answers go only to chat windows.
    if (entry.window && entry.kind == kKindChat)
        PassInviteAnswer(entry.window, requestId, screenName, result);
}

void CAIMConnection::OnImSessionRequestDone(AIMCC::IAccSession*, AIMCC::IAccImSession*, long requestId,
                                            const VARIANT&, HRESULT result)
{
    const CRequestMap::Entry entry = requests_.Take(requestId);
    if (entry.window && entry.kind == kKindChat)
        PassRequestResult(entry.window, AIMCC::AccEvent::ImSessionRequestDone, requestId, 0, result);
}

void CAIMConnection::OnMessageSent(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, AIMCC::IAccUser* user,
                                   AIMCC::IAccIm* message)
{
    // The event is delivered first; the away check follows.
    DeliverImEvent({imSession, false, AIMCC::AccEvent::MessageSent, user, message, 0, S_OK});
    // Writing to someone while away means being back, unless the user wants
    // to stay away or this was the automatic reply.
    long flags = 0;
    ReadLong(message, AIMCC::AccImProp::Flags, flags);
    // Nothing changes when there is no session, when messaging while away is allowed, when the
    // account is not away, or when this message was an automatic reply.
    if (!session_ || Settings().GetBool(L"Status", L"AllowMsgWhenAway", false) || !IsAway()
        || (flags & AIMCC::AccImFlags::AutoResponse) != 0)
        return;
    // Coming back clears the away message and also ends invisibility.
    PutEmpty(session_.Get(), AIMCC::AccSessionProp::AwayMessage);
    if (PropertyIsTrue(AIMCC::AccSessionProp::Invisible))
        PutBool(session_.Get(), AIMCC::AccSessionProp::Invisible, false);
}

void CAIMConnection::OnSendResult(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, AIMCC::IAccUser* user,
                                  AIMCC::IAccIm* message, HRESULT result)
{
    DeliverImEvent({imSession, false, AIMCC::AccEvent::SendResult, user, message, 0, result});
}

void CAIMConnection::OnMessageReceived(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession,
                                       AIMCC::IAccUser* sender, AIMCC::IAccIm* message)
{
    // A received message is the one event that may open a new conversation window.
    DeliverImEvent({imSession, true, AIMCC::AccEvent::MessageReceived, sender, message, 0, S_OK});
}

void CAIMConnection::OnTypingChange(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, AIMCC::IAccUser* user,
                                    long state)
{
    DeliverImEvent({imSession, false, AIMCC::AccEvent::TypingChange, user, nullptr, state, S_OK});
}

void CAIMConnection::OnDirectItemData(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, AIMCC::IAccIm* message,
                                      const std::wstring& item, AIMCC::IAccStream* stream)
{
    // The item name and stream travel as the ItemPart, which DeliverImEvent hands to
    // PassItemEvent.
    DeliverImEvent({imSession, false, AIMCC::AccEvent::DirectItemData, nullptr, message, 0, S_OK}, {item, stream});
}

void CAIMConnection::OnDirectItemProgress(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession,
                                          AIMCC::IAccIm* message, const std::wstring& item, AIMCC::IAccStream* stream)
{
    DeliverImEvent({imSession, false, AIMCC::AccEvent::DirectItemProgress, nullptr, message, 0, S_OK}, {item, stream});
}

void CAIMConnection::OnNotification(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, AIMCC::IAccIm* message)
{
    DeliverImEvent({imSession, false, AIMCC::AccEvent::Notification, nullptr, message, 0, S_OK});
}

void CAIMConnection::OnImSessionNotice(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, long notice)
{
    DeliverImEvent({imSession, false, AIMCC::AccEvent::ImSessionNotice, nullptr, nullptr, notice, S_OK});
}

void CAIMConnection::OnReceivedItemsDone(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, AIMCC::IAccIm* message)
{
    DeliverImEvent({imSession, false, AIMCC::AccEvent::ReceivedItemsDone, nullptr, message, 0, S_OK});
}

void CAIMConnection::OnSentItemsDone(AIMCC::IAccSession*, AIMCC::IAccImSession* imSession, AIMCC::IAccIm* message)
{
    DeliverImEvent({imSession, false, AIMCC::AccEvent::SentItemsDone, nullptr, message, 0, S_OK});
}
