/*
 * Implements the account session, the COM object the client drives. It owns the event window, the
 * preferences, buddy list and other child objects, and one transport at a time for the server
 * connection. Client calls check the state and go to the transport; the transport reports back
 * through the On... methods, which update users, groups and pending requests and raise events.
 * Raise queues every event on the window, so the client hears of it after the current call
 * returns. Sign-off, loss and reconnection all meet in EndSession, which clears whatever the
 * connection held.
 */
#include "aimcc/src/Session.h"

#include "aimcc/src/AccountServices.h"
#include "aimcc/src/Backoff.h"
#include "aimcc/src/BartItem.h"
#include "aimcc/src/BuddyList.h"
#include "aimcc/src/FileTransfer.h"
#include "aimcc/src/Im.h"
#include "aimcc/src/ImSession.h"
#include "aimcc/src/NetworkWatch.h"
#include "aimcc/src/PreferenceDefaults.h"
#include "aimcc/src/Preferences.h"
#include "aimcc/src/ScreenNames.h"
#include "aimcc/src/Stream.h"
#include "aimcc/src/User.h"
#include "aimcc/src/Utf8.h"

#include "aimcc/oscar/Bart.h"

#include <olectl.h>
#include <shlwapi.h>

#include <algorithm>
#include <climits>
#include <new>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

namespace {

// How long a failed item fetch is answered from memory.
const ULONGLONG kBartRetryAfterMs = 60000;

// Ordinal, case-blind comparison; the lengths are checked first, so a name is never equal to a
// prefix of itself.
bool SamePreferenceName(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size()
        && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

// Names are compared through SameScreenName, so a change of spacing or case does not count as a
// different person.
bool Contains(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::wstring& n) { return SameScreenName(n, name); });
}

void RemoveName(std::vector<std::wstring>& names, const std::wstring& name)
{
    names.erase(std::remove_if(names.begin(), names.end(), [&](const std::wstring& n) { return SameScreenName(n, name); }),
                names.end());
}

// Appends only a name the list doesn't hold yet, so the spelling seen first is the one kept.
void AddName(std::vector<std::wstring>& names, const std::wstring& name)
{
    if (!Contains(names, name))
        names.push_back(name);
}

// Limits the server enforces (the values common servers announce).
const long kProfileLimit = 1024;
const long kAwayMessageLimit = 1024;
const long kChatRoomNameLimit = 128;
const long kPrivacyListLimit = 220;

// The preference name as a BSTR for a hook call.
class CNameArg {
public:
    // Owns the BSTR for the length of one hook call; callers take a null Get as out of memory.
    explicit CNameArg(std::wstring_view name) : bstr_(MakeBstr(name)) {}
    ~CNameArg() { SysFreeString(bstr_); }
    CNameArg(const CNameArg&) = delete;
    CNameArg& operator=(const CNameArg&) = delete;
    BSTR Get() const { return bstr_; }

private:
    BSTR bstr_;
};

std::wstring PreferenceKey(std::wstring_view name)
{
    // Keys of the session's own store are lowercased, so names that differ only in case reach the
    // same entry.
    std::wstring key(name);
    if (!key.empty())
        CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

bool IsOwnPresenceProperty(long id)
{
    // The properties whose change also raises a status-change event, after the property event.
    return id == AccSessionProp::AwayMessage || id == AccSessionProp::Invisible || id == AccSessionProp::ImForwarding;
}

} // namespace

HRESULT CAccSession::Create(TransportFactory factory, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // nothrow new, so a failed allocation comes back as E_OUTOFMEMORY rather than an exception
    // across the COM boundary.
    auto* session = new (std::nothrow) CAccSession(std::move(factory));
    if (!session)
        return E_OUTOFMEMORY;
    HRESULT hr = ComBoundary([&] { return session->Initialize(); });
    if (SUCCEEDED(hr))
        hr = session->QueryInterface(iid, object);
    // Drops this function's own reference; on success the one QueryInterface returned is what the
    // caller holds.
    session->Release();
    return hr;
}

CAccSession::CAccSession(TransportFactory factory)
    : events_(static_cast<IConnectionPointContainer*>(this), IID_DAccEvents), factory_(std::move(factory))
{
}

HRESULT CAccSession::Initialize()
{
    window_ = CEventWindow::Create();
    // GetLastError may be 0 here, so ERROR_CANNOT_MAKE is used to keep the result a failure.
    if (!window_)
        return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_CANNOT_MAKE);
    *prefs_.ReleaseAndGetAddressOf() = new CAccPreferences(this);
    *clientInfo_.ReleaseAndGetAddressOf() = new CAccClientInfo();
    *security_.ReleaseAndGetAddressOf() = new CAccSecurity();
    *buddyList_.ReleaseAndGetAddressOf() = new CAccBuddyList(this);
    *imStorage_.ReleaseAndGetAddressOf() = new CAccImStorage(this);
    fileTransfers_ = std::make_unique<CFileTransfers>(this);
    return S_OK;
}

CAccSession::~CAccSession()
{
    // The reconnection timer is stopped first, so it cannot start a sign-on while the session is
    // taken apart.
    StopReconnect();
    // The transport is told to sign off and released before any child is detached.
    if (transport_)
        transport_->SignOff();
    transport_.reset();
    // Transports already retired go now; the posted task that would have cleared them is dropped
    // with the window at the end.
    retiring_.clear();
    events_.Clear();
    // Children the client still holds must not reach back into this object.
    for (auto& user : users_)
        user.second->Detach();
    for (auto& im : imSessions_)
        im.second->Detach();
    chatRooms_->DetachAll();
    pendingBart_.clear();
    // Iterates a copy of the set, so items leaving items_ while they are detached do not disturb
    // the loop.
    for (CAccBartItem* item : std::set<CAccBartItem*>(items_))
        item->Detach();
    items_.clear();
    if (prefs_)
        prefs_->Detach();
    if (buddyList_)
        buddyList_->Detach();
    if (imStorage_)
        imStorage_->Detach();
    fileTransfers_.reset();
    // Queued events are dropped with the window.
    window_.reset();
}

HRESULT STDMETHODCALLTYPE CAccSession::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {
        AIMCC_QI_ENTRIES(CAccSession, IAccSession),
        QITABENT(CAccSession, IConnectionPointContainer),
        {},
    };
    return QISearch(this, table, riid, object);
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CAccSession::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    return ComBoundary([&] { return CreateConnectionPointEnumerator({&events_}, points); });
}

HRESULT STDMETHODCALLTYPE CAccSession::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Only the one outgoing interface, DAccEvents, is offered; any other gives
    // CONNECT_E_NOCONNECTION.
    if (!IsEqualIID(iid, IID_DAccEvents))
        return CONNECT_E_NOCONNECTION;
    *point = &events_;
    events_.AddRef();
    return S_OK;
}

void CAccSession::Raise(DISPID id, std::vector<CVariant> args)
{
    // Always through the queue, even on this thread: the client hears of a
    // change after the call that caused it has returned, in the order the
    // changes happened.
    window_->Post([this, id, args = std::move(args)]() { Fire(id, args); });
}

void CAccSession::Fire(DISPID id, const std::vector<CVariant>& args)
{
    for (const ComPtr<IDispatch>& sink : events_.Sinks()) {
        // Each sink gets its own copies, in COM's reversed order, so that
        // nothing one sink does to its arguments reaches the next.
        std::vector<CVariant> reversed(args.rbegin(), args.rend());
        std::vector<VARIANT> raw;
        raw.reserve(reversed.size());
        for (const CVariant& arg : reversed)
            raw.push_back(arg.Get());
        DISPPARAMS params = {};
        // No arguments means a null argument array with a count of zero.
        params.rgvarg = raw.empty() ? nullptr : raw.data();
        params.cArgs = static_cast<UINT>(raw.size());
        CVariant result;
        EXCEPINFO exception = {};
        UINT argError = 0;
        // The sink's return value and error are not looked at, so one failing sink does not stop
        // the rest from hearing the event.
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.Out(), &exception,
                     &argError);
        // The caller owns any strings a sink put into EXCEPINFO, so they are freed after each
        // call.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
}

void CAccSession::SetState(long state, HRESULT result)
{
    state_ = state;
    // The state is stored at once but the event is queued, so get_State may already show the new
    // state before the client hears of it.
    Raise(AccEvent::StateChange, {CVariant::Object(Dispatch()), CVariant::Int(state), CVariant::Int(result)});
}

// ---------------------------------------------------------------------------
// Identity, state, sign-on
// ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CAccSession::get_Identity(BSTR* screenName)
{
    return CopyToBstr(identity_, screenName);
}

HRESULT STDMETHODCALLTYPE CAccSession::put_Identity(BSTR screenName)
{
    return ComBoundary([&]() -> HRESULT {
        // The identity can only change while fully offline.
        if (state_ != AccState::Offline)
            return E_UNEXPECTED;
        std::wstring_view name = BstrView(screenName);
        // A name of only spaces normalises to empty and is refused; the text itself is kept as
        // given, spacing and case included.
        if (NormalizeScreenName(name).empty())
            return E_INVALIDARG;
        identity_.assign(name);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CAccSession::get_State(long* state)
{
    if (!state)
        return E_POINTER;
    *state = state_;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccSession::SignOn(BSTR password)
{
    return ComBoundary([&]() -> HRESULT {
        // A transport still present means a sign-on is under way even while the state reads
        // Offline.
        if (state_ != AccState::Offline || transport_)
            return E_UNEXPECTED;
        if (NormalizeScreenName(identity_).empty())
            return E_INVALIDARG;
        // An additional account signs on with the password kept for it;
        // every other sign-on needs one given.
        std::wstring secret(BstrView(password));
        // primarySession_ set marks an additional account; only then may an empty password be
        // replaced by the protected one kept for it.
        if (secret.empty() && primarySession_)
            secret = StoredPassword();
        if (secret.empty())
            return ACC_E_BAD_PASSWORD;
        // The user's own sign-on replaces a reconnection that waits.
        StopReconnect();
        // The secret is kept only once the attempt has started, so that automatic reconnection can
        // sign on again; SignOff clears it.
        HRESULT hr = StartSignOn(secret);
        if (SUCCEEDED(hr))
            signOnSecret_ = std::move(secret);
        return hr;
    });
}

HRESULT CAccSession::StartSignOn(const std::wstring& secret)
{
    // Read afresh at every sign-on: the settings window writes some of
    // these straight into the client's store.
    SignOnSettings settings;
    // An empty host preference falls back to the built-in address.
    settings.host = PreferenceText(Pref::HostAddress);
    if (settings.host.empty())
        settings.host = kDefaultHostAddress;
    long port = PreferenceLong(Pref::HostPort, kDefaultHostPort);
    // A port outside 1..65535 falls back to kDefaultHostPort: both 0 and 70000 give 5190.
    settings.port = port > 0 && port <= 0xFFFF ? static_cast<unsigned short>(port) : kDefaultHostPort;
    settings.screenName = identity_;
    settings.password = secret;
    settings.clientDescription = clientInfo_->Description();
    for (int i = 0; i < 4; ++i)
        settings.version[i] = clientInfo_->Version(i);
    settings.invisible = invisible_;
    if (awayMessage_)
        settings.awayMessage = awayMessage_->Html();
    settings.profile = PreferenceText(Pref::Profile);
    settings.statusText = statusText_;
    settings.statusLink = statusLink_;
    // The icon read here is remembered, so a later write of the same bytes is seen as no change by
    // OnPreferenceChanged.
    ownIcon_ = OwnIcon();
    settings.buddyIcon = ownIcon_;
    settings.idleSeconds = ReportedIdleSeconds();
    // A negative interval becomes 0.
    settings.keepAliveMs = static_cast<unsigned long>(std::max(0L, PreferenceLong(Pref::KeepAliveInterval, 60000)));

    // Either a missing factory or one that returns nothing is reported as out of memory.
    std::unique_ptr<ITransport> transport = factory_ ? factory_(window_, *this) : nullptr;
    if (!transport)
        return E_OUTOFMEMORY;
    HRESULT hr = transport->SignOn(settings);
    // The transport is kept only when SignOn started; on failure it is destroyed here and the
    // state stays Offline.
    if (FAILED(hr))
        return hr;
    transport_ = std::move(transport);
    SetState(AccState::Connecting, S_OK);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccSession::SignOff()
{
    return ComBoundary([&]() -> HRESULT {
        // Notes whether a reconnection was waiting, since cancelling it counts as having done
        // something.
        const bool waiting = reconnectTimer_ != 0;
        StopReconnect();
        signOnSecret_.clear();
        // Nothing to end gives S_FALSE, unless a waiting reconnection was cancelled, which counts
        // as S_OK.
        if (state_ == AccState::Offline && !transport_)
            return waiting ? S_OK : S_FALSE;
        SetState(AccState::SigningOff, S_OK);
        if (transport_)
            transport_->SignOff();
        // Ended here with S_OK rather than after the transport has finished: EndSession retires
        // it, and OnState ignores whatever it reports from then on.
        EndSession(S_OK);
        return S_OK;
    });
}

namespace {

// Failures a later attempt may not meet: the network or the server's state.
// A refused password or account, or a sign-on elsewhere, ends reconnecting.
bool WorthRetrying(HRESULT result)
{
    switch (result) {
    case ACC_E_CONNECTION_LOST:
    case ACC_E_HOST_NOT_FOUND:
    case ACC_E_CONNECT_FAILED:
    case ACC_E_CONNECT_TIMEOUT:
    case ACC_E_PROXY_FAILED:
    case ACC_E_SERVER_CLOSED:
    case ACC_E_SERVICE_UNAVAILABLE:
    case ACC_E_SIGN_ON_TOO_OFTEN:
    case ACC_E_PROTOCOL_ERROR:
        return true;
    default:
        return false;
    }
}

} // namespace

void CAccSession::ScheduleReconnect()
{
    // A wait already armed wins, so this never stacks two timers or shortens a wait.
    if (reconnectTimer_)
        return;
    // Without a remembered password, or with the preference switched off, any series under way is
    // cancelled.
    if (signOnSecret_.empty() || !PreferenceBool(Pref::AutoReconnect, true)) {
        StopReconnect();
        return;
    }
    const ULONGLONG now = GetTickCount64();
    // The first failure of a series starts the count and the clock; later failures keep them, so
    // the limits below apply to the whole series.
    if (!reconnecting_) {
        reconnecting_ = true;
        reconnectAttempts_ = 0;
        reconnectSince_ = now;
    }
    const long maxAttempts = PreferenceLong(Pref::AutoReconnectAttempts, 10);
    const long timeoutSeconds = PreferenceLong(Pref::AutoReconnectTimeout, LONG_MAX);
    // Gives up after the attempt limit or once the total time has passed. With the defaults (10
    // attempts, LONG_MAX seconds) only the count matters; a negative timeout counts as 0 and ends
    // the series at once.
    if (reconnectAttempts_ >= maxAttempts || (now - reconnectSince_) / 1000 >= static_cast<ULONGLONG>(std::max(0L, timeoutSeconds))) {
        StopReconnect();
        return;
    }
    // The first wait is at least 1 ms; ReconnectDelayMs derives this attempt's wait from it and
    // the number of attempts made so far.
    const long first = std::max(1L, PreferenceLong(Pref::AutoReconnectDelay, 2000));
    const uint64_t delay = ReconnectDelayMs(static_cast<uint64_t>(first), reconnectAttempts_);
    reconnectTimer_ = window_->StartTimer(static_cast<UINT>(delay), [this] { Reconnect(); });
    // A network watch is kept while waiting, so a change of network can cut the wait short through
    // OnNetworkChange.
    if (!networkWatch_)
        networkWatch_ = std::make_unique<CNetworkWatch>(window_->Poster(), [this] { OnNetworkChange(); });
}

void CAccSession::Reconnect()
{
    // The timer is stopped whether Reconnect came from it or from a network change, so it cannot
    // fire a second time.
    if (reconnectTimer_)
        window_->StopTimer(reconnectTimer_);
    reconnectTimer_ = 0;
    // A sign-on by the user, a sign-off or a cancelled series leaves nothing to do here.
    if (!reconnecting_ || state_ != AccState::Offline || transport_)
        return;
    ++reconnectAttempts_;
    // A sign-on that fails to start schedules the next try at once; one that starts and fails
    // later comes back through OnState.
    if (FAILED(StartSignOn(signOnSecret_)))
        ScheduleReconnect();
}

void CAccSession::StopReconnect()
{
    if (reconnectTimer_)
        window_->StopTimer(reconnectTimer_);
    reconnectTimer_ = 0;
    reconnecting_ = false;
    reconnectAttempts_ = 0;
    // The network watch lives only as long as a series does.
    networkWatch_.reset();
}

void CAccSession::OnNetworkChange()
{
    // Only while a wait is armed: the retry then happens now instead of after the delay.
    if (reconnectTimer_)
        Reconnect();
}

void CAccSession::RetireTransport()
{
    if (!transport_)
        return;
    // This may run inside one of the transport's own callbacks, so it is
    // destroyed from the queue once that callback has returned.
    retiring_.push_back(std::move(transport_));
    // One posted clear releases every transport retired before it runs.
    window_->Post([this]() { retiring_.clear(); });
}

// What the server is told while the client holds the account idle (a
// threshold of 0): the idle time the client set. The wire has no "idle for
// 0 seconds" (0 is "active"), so idle now with no time set is one second.
long CAccSession::ReportedIdleSeconds() const
{
    // For example, threshold 0 and idle time 0 reports 1; threshold 0 and idle time 300 reports
    // 300; any positive threshold reports 0, leaving it to the input watch.
    return idleThreshold_ == 0 ? std::max(idleTime_, 1L) : 0;
}

// Otherwise idleness is measured from the last keyboard or mouse input
// against the threshold; with a threshold of 0 the client reports idleness
// itself and there is nothing to watch.
void CAccSession::StartIdleWatch()
{
    StopIdleWatch();
    if (idleThreshold_ <= 0)
        return;
    // Checks about four times per threshold, kept between 1 and 30 seconds: a 2 s threshold checks
    // every 1000 ms, 60 s every 15000 ms, 600 s every 30000 ms.
    const UINT interval = static_cast<UINT>(std::clamp(idleThreshold_ * 250L, 1000L, 30000L));
    idleWatch_ = window_->StartTimer(interval, [this] { CheckInputIdle(); });
}

void CAccSession::StopIdleWatch()
{
    if (idleWatch_)
        window_->StopTimer(idleWatch_);
    idleWatch_ = 0;
    // inputIdle_ goes back to active, so the next watch reports only a change from there.
    inputIdle_ = false;
}

void CAccSession::CheckInputIdle()
{
    if (!Online() || idleThreshold_ <= 0)
        return;
    LASTINPUTINFO input = {};
    input.cbSize = sizeof(input);
    if (!GetLastInputInfo(&input))
        return;
    // The unsigned subtraction still gives the right difference when the tick count wraps.
    const DWORD idleMs = GetTickCount() - input.dwTime;
    const bool idle = idleMs / 1000 >= static_cast<DWORD>(idleThreshold_);
    // Only a change between idle and active is sent; the time sent is the idle seconds at the
    // moment idleness was noticed.
    if (idle == inputIdle_)
        return;
    inputIdle_ = idle;
    transport_->SetIdle(idle ? static_cast<long>(idleMs / 1000) : 0);
}

void CAccSession::EndSession(HRESULT result)
{
    StopIdleWatch();
    for (auto& im : imSessions_)
        im.second->ForgetTyping();
    // Peer connections are agreed on over the server: they end with it.
    fileTransfers_->AbortAll(result == S_OK ? ACC_E_NOT_CONNECTED : result);
    for (auto& im : imSessions_)
        im.second->StopDirect();
    // After this, transport_ is empty, so anything the retired transport still reports is ignored
    // by OnState.
    RetireTransport();
    ResetPresence();
    buddyList_->Clear();
    // A transport that failed answered every message it took; after the
    // user's sign-off the transport says nothing more, so what it had not
    // answered hears here that the connection went before it was confirmed.
    std::map<uint32_t, PendingSend> unanswered;
    // Swapped out first, so the map is already empty before any of these events is queued.
    unanswered.swap(pendingSends_);
    for (const auto& send : unanswered)
        Raise(AccEvent::SendResult, {CVariant::Object(Dispatch()), CVariant::Object(send.second.imSession.Get()),
                                     CVariant::Object(send.second.recipient.Get()),
                                     CVariant::Object(send.second.im.Get()), CVariant::Int(ACC_E_CONNECTION_LOST)});
    pendingUserTexts_.clear();
    // Item fetches still waiting on the server all finish with ACC_E_NOT_CONNECTED.
    FailBartRequests(ACC_E_NOT_CONNECTED);
    // A retrieval cut short still ends, so the client can forget it.
    for (long request : pendingRetrievals_)
        Raise(AccEvent::RequestForget, {CVariant::Object(Dispatch()), CVariant::Int(request),
                                        CVariant::Int(ACC_E_NOT_CONNECTED)});
    pendingRetrievals_.clear();
    // A privacy upload that was waiting for the Online state is dropped; the next sign-on's buddy
    // list decides afresh.
    uploadPrivacy_ = false;
    chatRooms_->EndAll(result);
    // The Offline event is queued after every event above, so the client sees the clean-up before
    // the state change.
    SetState(AccState::Offline, result);
}

void CAccSession::ResetPresence()
{
    for (auto& user : users_)
        user.second->SetOffline();
}

// ---------------------------------------------------------------------------
// Preferences
// ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CAccSession::get_PrefsHook(IUnknown** hook)
{
    if (!hook)
        return E_POINTER;
    *hook = nullptr;
    // No hook gives S_FALSE with a null pointer.
    if (!hook_)
        return S_FALSE;
    return hook_->QueryInterface(IID_PPV_ARGS(hook));
}

HRESULT STDMETHODCALLTYPE CAccSession::put_PrefsHook(IUnknown* hook)
{
    if (!hook) {
        hook_.Reset();
        return S_OK;
    }
    // A hook may answer only the second interface; it includes the first.
    ComPtr<IAccPreferencesHook2> hook2;
    // Asked first, so a hook offering both interfaces is kept as the second, which StoredPassword
    // needs for protected reads.
    if (SUCCEEDED(hook->QueryInterface(IID_PPV_ARGS(&hook2)))) {
        hook_ = hook2;
        return S_OK;
    }
    ComPtr<IAccPreferencesHook> hook1;
    HRESULT hr = hook->QueryInterface(IID_PPV_ARGS(&hook1));
    // Any failure of the query is reported as E_NOINTERFACE, and the previous hook stays set.
    if (FAILED(hr))
        return E_NOINTERFACE;
    hook_ = hook1;
    return S_OK;
}

HRESULT CAccSession::ReadPreference(std::wstring_view name, CVariant& value)
{
    // Order of lookup: the hook, or without one the own store; then the table's default. A hook
    // error other than not-set is returned as it is.
    HRESULT hr = ACC_E_PREFERENCE_NOT_SET;
    if (hook_) {
        CNameArg arg(name);
        if (!arg.Get())
            return E_OUTOFMEMORY;
        hr = hook_->ReadPreference(arg.Get(), value.Out());
        if (hr != ACC_E_PREFERENCE_NOT_SET)
            return hr;
    } else {
        auto it = ownPreferences_.find(PreferenceKey(name));
        if (it != ownPreferences_.end()) {
            value = it->second;
            return S_OK;
        }
    }
    std::wstring fallback;
    // The default comes as text but the result stays ACC_E_PREFERENCE_NOT_SET, so callers can tell
    // a stored value from a default.
    if (FindPreferenceDefault(name, fallback))
        value = CVariant::Text(fallback);
    else
        value.Out();
    return ACC_E_PREFERENCE_NOT_SET;
}

HRESULT CAccSession::WritePreference(std::wstring_view name, const VARIANT& value)
{
    if (hook_) {
        CNameArg arg(name);
        if (!arg.Get())
            return E_OUTOFMEMORY;
        return hook_->WritePreference(arg.Get(), value);
    }
    // The own store keeps a copy under the lowercased key.
    ownPreferences_[PreferenceKey(name)] = CVariant(value);
    return S_OK;
}

HRESULT CAccSession::ErasePreference(std::wstring_view name)
{
    if (hook_) {
        CNameArg arg(name);
        if (!arg.Get())
            return E_OUTOFMEMORY;
        return hook_->ErasePreference(arg.Get());
    }
    // Erasing a name the own store lacks fails with E_FAIL.
    return ownPreferences_.erase(PreferenceKey(name)) ? S_OK : E_FAIL;
}

std::wstring CAccSession::PreferenceText(std::wstring_view name)
{
    CVariant value;
    std::wstring text;
    HRESULT hr = ReadPreference(name, value);
    // A default already came with ACC_E_PREFERENCE_NOT_SET; the second lookup covers a hook error
    // or a stored value that isn't text. With neither, the result is empty text.
    if ((SUCCEEDED(hr) || hr == ACC_E_PREFERENCE_NOT_SET) && VariantToText(value.Get(), text))
        return text;
    FindPreferenceDefault(name, text);
    return text;
}

bool CAccSession::PreferenceBool(std::wstring_view name, bool fallback)
{
    CVariant value;
    bool flag = fallback;
    HRESULT hr = ReadPreference(name, value);
    // For an unset name the table's text is converted (the booleans are "-1"/"0"); only an empty
    // value, a hook error or a text that does not convert falls to the caller's fallback.
    if ((SUCCEEDED(hr) || hr == ACC_E_PREFERENCE_NOT_SET) && !value.Empty() && VariantToBool(value.Get(), flag))
        return flag;
    return fallback;
}

long CAccSession::PreferenceLong(std::wstring_view name, long fallback)
{
    CVariant value;
    long number = fallback;
    HRESULT hr = ReadPreference(name, value);
    // For example, an unset step timeout reads the table's "10000"; a stored value that is not a
    // number gives the caller's fallback.
    if ((SUCCEEDED(hr) || hr == ACC_E_PREFERENCE_NOT_SET) && !value.Empty() && VariantToLong(value.Get(), number))
        return number;
    return fallback;
}

HRESULT CAccSession::CheckPreference(std::wstring_view name, const VARIANT& value)
{
    // Only the screen name format is checked here; every other value is accepted as given.
    if (!SamePreferenceName(name, Pref::ScreenNameFormat))
        return S_OK;
    // Only how the name is written may change, and only the server can do it.
    std::wstring text;
    if (!VariantToText(value, text))
        return DISP_E_TYPEMISMATCH;
    // For the identity "joe smith": "Joe Smith" passes; "JoeSmith2" names another account and "
    // Joe Smith" starts with a space, so both are refused.
    if (NormalizeScreenName(text).empty() || NormalizeScreenName(text) != NormalizeScreenName(identity_) ||
        text.front() == L' ' || text.back() == L' ')
        return E_INVALIDARG;
    // Checked last, so a malformed value is refused as such even off line.
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    return S_OK;
}

void CAccSession::OnPreferenceChanged(std::wstring_view name, HRESULT result)
{
    // The change event goes out for failed writes too, carrying the result.
    Raise(AccEvent::PreferenceChange, {CVariant::Object(Dispatch()), CVariant::Text(name), CVariant::Int(result)});
    if (FAILED(result))
        return;
    if (SamePreferenceName(name, Pref::ScreenNameFormat)) {
        // The text is read back from the store as just written; off line, a second event reports
        // the change as not made.
        HRESULT hr = Online() ? transport_->FormatScreenName(PreferenceText(Pref::ScreenNameFormat)) : ACC_E_NOT_CONNECTED;
        if (FAILED(hr))
            Raise(AccEvent::PreferenceChange,
                  {CVariant::Object(Dispatch()), CVariant::Text(Pref::ScreenNameFormat), CVariant::Int(hr)});
        return;
    }
    // The mode, either list, or one element of a list ("...deniedUsers.3").
    auto within = [&](std::wstring_view prefix) {
        // For example, "aimcc.privacy.deniedUsers.3" is within DeniedUsers, while
        // "aimcc.privacy.deniedUsersX" is not.
        return name.size() >= prefix.size() && SamePreferenceName(name.substr(0, prefix.size()), prefix)
            && (name.size() == prefix.size() || name[prefix.size()] == L'.');
    };
    if (within(Pref::PrivacyMode) || within(Pref::PermittedUsers) || within(Pref::DeniedUsers)) {
        // A privacy edit goes to the server at once when on line, and every known user's blocked
        // flag is worked out again.
        PrivacyChanged(true);
        return;
    }
    // Comparing against the whole NUL-ended constant (length -1) makes this an exact match that
    // ignores case.
    bool listMode = CompareStringOrdinal(name.data(), static_cast<int>(name.size()), Pref::HideOfflineGroup, -1, TRUE)
            == CSTR_EQUAL
        || CompareStringOrdinal(name.data(), static_cast<int>(name.size()), Pref::HideOfflineBuddies, -1, TRUE)
            == CSTR_EQUAL;
    if (listMode) {
        // The buddy list rereads its display mode and the client hears that the whole list
        // changed.
        buddyList_->ReadMode();
        Raise(AccEvent::BuddyListChange,
              {CVariant::Object(Dispatch()), CVariant::Object(buddyList_.Get()), CVariant::Int(0), CVariant::Int(S_OK)});
    }
    if (CompareStringOrdinal(name.data(), static_cast<int>(name.size()), Pref::BuddyIconData, -1, TRUE) == CSTR_EQUAL) {
        std::vector<uint8_t> icon = OwnIcon();
        // Writing the same picture again sends nothing and raises nothing.
        if (icon == ownIcon_)
            return;
        ownIcon_ = icon;
        // Off line the new icon is only remembered; StartSignOn reads it again at the next
        // sign-on.
        if (Online())
            transport_->SetBuddyIcon(ownIcon_);
        RaiseOwnPropertyChange(AccSessionProp::BuddyIcon);
        ShowOwnIcon();
    }
}

HRESULT CAccSession::PreparePreference(std::wstring_view name, const VARIANT& value, CVariant& stored)
{
    // Every other preference is stored exactly as given.
    stored = CVariant(value);
    if (CompareStringOrdinal(name.data(), static_cast<int>(name.size()), Pref::BuddyIconData, -1, TRUE) != CSTR_EQUAL)
        return S_OK;
    // An empty value removes the icon; anything else must be a picture the
    // network takes, or buddies would be shown nothing.
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        stored = CVariant::Text(L"");
        return S_OK;
    }
    std::vector<uint8_t> bytes;
    if (!VariantToBytes(value, bytes))
        return DISP_E_TYPEMISMATCH;
    // An empty byte array skips the picture check.
    if (!bytes.empty() && oscar::bart::CheckOwnIcon(bytes) != oscar::bart::code::kSuccess)
        return E_INVALIDARG;
    stored = CVariant::Text(HexOf(bytes));
    return S_OK;
}

std::vector<uint8_t> CAccSession::OwnIcon()
{
    CVariant value;
    std::vector<uint8_t> bytes;
    if (FAILED(ReadPreference(Pref::BuddyIconData, value)))
        return {};
    // Stored hex text is parsed; a raw byte array written straight into the client's store is
    // taken as well.
    bool read = value.Type() == VT_BSTR ? ParseHexId(BstrView(value.Get().bstrVal), bytes)
                                        : VariantToBytes(value.Get(), bytes);
    // Bytes the network would refuse count as no icon, whatever the store holds.
    if (!read || oscar::bart::CheckOwnIcon(bytes) != oscar::bart::code::kSuccess)
        return {};
    // Kept in the cache like a fetched item, so that the own item has a file too.
    std::vector<uint8_t> cached;
    // Written only when the cache does not already hold that hash.
    if (!Cache().Read(oscar::bart::HashOf(bytes), cached))
        Cache().Write(oscar::bart::HashOf(bytes), bytes);
    return bytes;
}

void CAccSession::ShowOwnIcon()
{
    ComPtr<CAccUser> self = LocalUser();
    if (!self)
        return;
    std::optional<BartRef> item;
    // With no own icon the local user's item is cleared.
    if (!ownIcon_.empty())
        item = BartRef{AccBartType::BuddyIcon, oscar::bart::flag::kCustom, oscar::bart::HashOf(ownIcon_)};
    ComPtr<CAccUser> before = self->Snapshot();
    // The event is raised only when SetItem reports a change, and it carries the snapshot taken
    // before it.
    if (self->SetItem(AccBartType::BuddyIcon, item)) {
        Raise(AccEvent::BuddyChange, {CVariant::Object(Dispatch()), CVariant::Object(before.Get()),
                                      CVariant::Object(self.Get()), CVariant::Int(AccUserProp::BuddyIcon),
                                      CVariant::Int(S_OK)});
    }
}

CBartCache& CAccSession::Cache()
{
    // The folder is read again at every use, so a changed preference takes effect at once.
    std::wstring folder = PreferenceText(Pref::BartCacheFolder);
    bartCache_.SetFolder(folder.empty() ? CBartCache::DefaultFolder() : folder);
    return bartCache_;
}

bool CAccSession::CachedBartData(const BartRef& ref, std::vector<uint8_t>& bytes)
{
    return Cache().Read(ref.hash, bytes);
}

std::wstring CAccSession::BartCachePath(const BartRef& ref)
{
    return Cache().PathOf(ref.hash);
}

HRESULT CAccSession::RequestBartData(CAccBartItem* item, long property, long* requestId)
{
    const BartRef& ref = item->Ref();
    ComPtr<CAccUser> owner = item->Owner().empty() ? nullptr : User(item->Owner());
    auto answer = [&](long request, HRESULT result) {
        // An item with no owner is answered in the session's name.
        CVariant ownerArg = owner ? CVariant::Object(owner.Get()) : CVariant::Object(Dispatch());
        Raise(AccEvent::BartItemRequestDone, {CVariant::Object(Dispatch()), CVariant::Object(item),
                                              CVariant::Int(property), CVariant::Int(request), CVariant::Int(result),
                                              ownerArg});
    };
    std::vector<uint8_t> bytes;
    // A cached item is answered at once; the event is queued, so the caller already holds the
    // request id when it arrives.
    if (Cache().Read(ref.hash, bytes)) {
        *requestId = NextRequestId();
        answer(*requestId, S_OK);
        return S_OK;
    }
    // Only a user's custom item can be fetched: the server is asked by name.
    if (!owner || !IsCustomBart(ref)) {
        *requestId = NextRequestId();
        // An item that cannot be fetched still ends through the event, with ERROR_NOT_FOUND, while
        // the call itself succeeds.
        answer(*requestId, HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
        return S_OK;
    }
    // Only a real fetch needs the connection; cached and unfetchable items are answered off line
    // too.
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    if (auto failed = bartFailures_.find(ref.hash); failed != bartFailures_.end()) {
        // A failure less than 60 s old is answered from memory: failed at t=0 and asked at t=30 s
        // gives the same result; asked at t=70 s, the record is dropped and the server is asked
        // again.
        if (GetTickCount64() - failed->second.when < kBartRetryAfterMs) {
            *requestId = NextRequestId();
            answer(*requestId, failed->second.result);
            return S_OK;
        }
        bartFailures_.erase(failed);
    }
    long request = NextRequestId();
    // A fetch of the same hash already under way gets one more waiter instead of a second request
    // to the server.
    for (auto& pending : pendingBart_) {
        if (pending.second.ref.hash == ref.hash) {
            pending.second.waiters.push_back(BartWaiter{item, property, request});
            *requestId = request;
            return S_OK;
        }
    }
    // The token keys the pending fetch; OnBartData finds it by the same token.
    uint32_t token = nextToken_++;
    HRESULT hr = transport_->RequestBartData(token, item->Owner(), ref);
    // A request the transport refuses records nothing and returns the error; no event follows.
    if (FAILED(hr))
        return hr;
    pendingBart_[token] = PendingBart{ref, item->Owner(), {BartWaiter{item, property, request}}};
    *requestId = request;
    return S_OK;
}

void CAccSession::OnBartData(uint32_t token, HRESULT result, const std::vector<uint8_t>& data)
{
    auto it = pendingBart_.find(token);
    // An answer whose token is unknown, for example after EndSession emptied the map, is ignored.
    if (it == pendingBart_.end())
        return;
    PendingBart pending = std::move(it->second);
    // Taken out of the map before any event is raised, so the token answers once.
    pendingBart_.erase(it);
    // What the network sent is kept only when it is what the hash names.
    if (SUCCEEDED(result))
        result = CheckBartData(pending.ref, data);
    // Bytes that cannot be written to the cache count as a failed fetch.
    if (SUCCEEDED(result) && !Cache().Write(pending.ref.hash, data))
        result = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    if (FAILED(result))
        bartFailures_[pending.ref.hash] = BartFailure{GetTickCount64(), result};
    ComPtr<CAccUser> owner = User(pending.owner);
    for (const BartWaiter& waiter : pending.waiters) {
        Raise(AccEvent::BartItemRequestDone, {CVariant::Object(Dispatch()), CVariant::Object(waiter.item.Get()),
                                              CVariant::Int(waiter.property), CVariant::Int(waiter.requestId),
                                              CVariant::Int(result), CVariant::Object(owner.Get())});
    }
    // The buddy list draws icons as it finds their bytes, so it hears that
    // the owner's item can now be drawn.
    if (SUCCEEDED(result)) {
        // The property of an item in the event is its type added to AccBartPropertyBase.
        long property = AccBartPropertyBase + pending.ref.type;
        Raise(AccEvent::BuddyChange, {CVariant::Object(Dispatch()), CVariant::Object(owner->Snapshot().Get()),
                                      CVariant::Object(owner.Get()), CVariant::Int(property), CVariant::Int(S_OK)});
    }
}

void CAccSession::FailBartRequests(HRESULT result)
{
    std::map<uint32_t, PendingBart> pending;
    // Emptied first; every waiter of every pending fetch then hears the same result.
    pending.swap(pendingBart_);
    for (auto& entry : pending) {
        CVariant owner = CVariant::Object(User(entry.second.owner).Get());
        for (const BartWaiter& waiter : entry.second.waiters) {
            Raise(AccEvent::BartItemRequestDone, {CVariant::Object(Dispatch()), CVariant::Object(waiter.item.Get()),
                                                  CVariant::Int(waiter.property), CVariant::Int(waiter.requestId),
                                                  CVariant::Int(result), owner});
        }
    }
}

// ---------------------------------------------------------------------------
// Objects of the account
// ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE CAccSession::get_ClientInfo(IAccClientInfo** info)
{
    if (!info)
        return E_POINTER;
    return clientInfo_->QueryInterface(IID_PPV_ARGS(info));
}

HRESULT STDMETHODCALLTYPE CAccSession::get_Prefs(IAccPreferences** prefs)
{
    if (!prefs)
        return E_POINTER;
    return prefs_->QueryInterface(IID_PPV_ARGS(prefs));
}

HRESULT STDMETHODCALLTYPE CAccSession::get_Security(IAccSecurity** security)
{
    if (!security)
        return E_POINTER;
    return security_->QueryInterface(IID_PPV_ARGS(security));
}

HRESULT STDMETHODCALLTYPE CAccSession::get_BuddyList(IAccBuddyList** list)
{
    if (!list)
        return E_POINTER;
    return buddyList_->QueryInterface(IID_PPV_ARGS(list));
}

ComPtr<CAccUser> CAccSession::User(std::wstring_view screenName)
{
    // Users are keyed by normalised name, so "Joe Smith" and "joesmith" are one object, which
    // keeps the spelling seen first.
    std::wstring key = NormalizeScreenName(screenName);
    auto it = users_.find(key);
    if (it != users_.end())
        return it->second;
    ComPtr<CAccUser> user;
    *user.ReleaseAndGetAddressOf() = new CAccUser(this, std::wstring(screenName));
    // Someone met for the first time may be blocked already.
    if (key != NormalizeScreenName(identity_))
        user->SetBlockedFlag(Blocks(ReadPrivacy(), user->Name()));
    users_.emplace(key, user);
    return user;
}

ComPtr<CAccUser> CAccSession::LocalUser()
{
    // No identity yet gives no local user; callers must allow for null.
    if (NormalizeScreenName(identity_).empty())
        return nullptr;
    return User(identity_);
}

HRESULT STDMETHODCALLTYPE CAccSession::GetUser(BSTR screenName, IAccUser** user)
{
    if (!user)
        return E_POINTER;
    *user = nullptr;
    return ComBoundary([&]() -> HRESULT {
        std::wstring_view name = BstrView(screenName);
        if (NormalizeScreenName(name).empty())
            return E_INVALIDARG;
        // Creates the user when new, so any name with a non-space character yields an object.
        return User(name)->QueryInterface(IID_PPV_ARGS(user));
    });
}

HRESULT STDMETHODCALLTYPE CAccSession::GetGroup(BSTR name, IAccGroup** group)
{
    return buddyList_->GetGroupByName(name, group);
}

ComPtr<CAccImSession> CAccSession::ImSessionWith(std::wstring_view screenName, bool create, bool* created)
{
    // *created is set true only when the conversation is made here.
    if (created)
        *created = false;
    std::wstring key = NormalizeScreenName(screenName);
    auto it = imSessions_.find(key);
    if (it != imSessions_.end())
        return it->second;
    // A lookup that must not create returns null for a name with no open conversation.
    if (!create)
        return nullptr;
    ComPtr<CAccImSession> session;
    *session.ReleaseAndGetAddressOf() = new CAccImSession(this, User(screenName));
    imSessions_.emplace(key, session);
    if (created)
        *created = true;
    return session;
}

HRESULT STDMETHODCALLTYPE CAccSession::CreateImSession(BSTR screenName, long mode, IAccImSession** session)
{
    if (!session)
        return E_POINTER;
    *session = nullptr;
    return ComBoundary([&]() -> HRESULT {
        // Chat rooms come from CreateChatRoom, not from this call.
        if (mode == AccImMode::Chat)
            return E_NOTIMPL;
        if (mode != AccImMode::Im && mode != AccImMode::DirectIm)
            return E_INVALIDARG;
        std::wstring_view name = BstrView(screenName);
        if (NormalizeScreenName(name).empty())
            return E_INVALIDARG;
        ComPtr<CAccImSession> made = ImSessionWith(name, true, nullptr);
        // A direct IM starts as an IM that asks for the connection at once.
        if (mode == AccImMode::DirectIm) {
            // If asking for the direct connection fails, the error is returned while the plain IM
            // session made above stays in the map.
            HRESULT hr = made->UpgradeToDirect(VARIANT_FALSE);
            if (FAILED(hr))
                return hr;
        }
        return made->QueryInterface(IID_PPV_ARGS(session));
    });
}

std::string CAccSession::LocalScreenName() const
{
    return Narrow(identity_);
}

PeerSettings CAccSession::PeerSettingsNow()
{
    PeerSettings settings;
    settings.localName = Narrow(identity_);
    ITransport* transport = Transport();
    // The address is the one the transport reports; with no transport, or none reported, a fixed
    // local address is advertised.
    settings.localIp = transport ? transport->LocalIpv4() : 0;
    if (settings.localIp == 0)
        settings.localIp = 0x7F000001;
    std::wstring proxy = PreferenceText(Pref::PeerProxyAddress);
    // With no peer proxy set, the login server's host is used, as the defaults table says.
    if (proxy.empty())
        proxy = PreferenceText(Pref::HostAddress);
    settings.proxyHost = Narrow(proxy);
    long port = PreferenceLong(Pref::PeerProxyPort, 5190);
    // A port outside 1..65535 becomes 0.
    settings.proxyPort = port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
    settings.acceptIncoming = PreferenceBool(Pref::PeerAcceptIncoming, true);
    long timeout = PreferenceLong(Pref::PeerStepTimeout, 10000);
    // Clamped to between 100 ms and ten minutes: 50 gives 100 and 900000 gives 600000.
    settings.stepTimeoutMs = static_cast<UINT>(std::clamp(timeout, 100L, 600000L));
    return settings;
}

void CAccSession::CloseImSession(CAccImSession* imSession)
{
    // Holds a reference so that erasing the map entry does not free the conversation while it is
    // still in use here.
    ComPtr<CAccImSession> keep(imSession);
    imSession->StopDirect();
    imSession->MarkClosed();
    // Erased by the remote's normalised name, the same key ImSessionWith files it under.
    imSessions_.erase(NormalizeScreenName(imSession->Remote()->Name()));
    Raise(AccEvent::SecondarySessionState, {CVariant::Object(Dispatch()), CVariant::Object(imSession),
                                            CVariant::Int(AccSecondaryState::Closed), CVariant::Int(S_OK)});
}

HRESULT STDMETHODCALLTYPE CAccSession::CreateChatRoom(BSTR room, long exchange, long instance, IAccImSession** chat)
{
    return chatRooms_->Create(room, exchange, instance, chat);
}

HRESULT STDMETHODCALLTYPE CAccSession::CreateIm(BSTR text, BSTR mimeType, IAccIm** im)
{
    return CAccIm::Create(text, mimeType, im);
}

HRESULT STDMETHODCALLTYPE CAccSession::CreateFileStream(BSTR path, IAccStream** stream)
{
    return CAccStream::OpenFile(path, stream);
}

HRESULT STDMETHODCALLTYPE CAccSession::SendFile(BSTR screenName, BSTR path, IAccFileXfer** transfer)
{
    return ComBoundary([&] {
        // Null BSTRs are passed on as empty text.
        return fileTransfers_->Send(screenName ? screenName : L"", path ? path : L"", transfer);
    });
}

void CAccSession::OnRendezvous(const std::wstring& from, uint64_t cookie, const std::vector<uint8_t>& block)
{
    oscar::rdv::Rendezvous message;
    // Only a block that decodes with the direct IM capability is taken here; anything else, a
    // block that fails to decode included, goes to the file transfers.
    if (oscar::rdv::Decode(block, cookie, message) && message.capability == oscar::rdv::kDirectImCapability)
        return OnDirectImRendezvous(from, message);
    fileTransfers_->OnRendezvous(from, cookie, block);
}

void CAccSession::OnDirectImRendezvous(const std::wstring& from, const oscar::rdv::Rendezvous& block)
{
    ComPtr<CAccImSession> imSession = ImSessionWith(from, false, nullptr);
    // Only the other party of the conversation speaks for its connection.
    if (imSession && imSession->DirectCookie() == block.cookie) {
        imSession->OnDirectRendezvous(block);
        return;
    }
    // A block for a cookie no conversation holds is taken only as a first proposal (sequence 1);
    // later steps or cancels for it are dropped.
    if (block.type != oscar::rdv::type::kPropose || block.sequence != 1)
        return;
    // Turns the proposal down with a cancel under its own cookie; with no transport nothing is
    // sent.
    auto decline = [&](uint16_t reason) {
        oscar::rdv::Rendezvous cancel;
        cancel.type = oscar::rdv::type::kCancel;
        cancel.cookie = block.cookie;
        cancel.capability = oscar::rdv::kDirectImCapability;
        cancel.cancelReason = reason;
        if (ITransport* transport = Transport())
            transport->SendRendezvous(from, block.cookie, oscar::rdv::Encode(cancel));
    };
    // One direct connection a conversation: a second proposal while one is
    // being made (or is up) is turned down.
    if (imSession && !imSession->DirectIdle())
        return decline(oscar::rdv::reason::kUnspecified);
    bool created = false;
    if (!imSession) {
        // Who may open a conversation may ask for a direct one.
        const bool buddy = buddyList_->Holds(from);
        // Ask goes on like Accept and offers the conversation; only Refuse turns the proposal down
        // here.
        long permission = PreferenceLong(buddy ? Pref::ImPermissionBuddies : Pref::ImPermissionNonBuddies,
                                         ImPermission::Accept);
        if (permission == ImPermission::Refuse)
            return decline(oscar::rdv::reason::kDeclined);
        imSession = ImSessionWith(from, true, &created);
        // The offered event is raised only for a conversation made here.
        Raise(AccEvent::SecondarySessionOffered,
              {CVariant::Object(Dispatch()), CVariant::Object(imSession.Get()), CVariant::Int(AccSecondaryType::Im)});
    }
    imSession->OfferDirect(block);
}

void CAccSession::OnRendezvousFailed(const std::wstring& to, uint64_t cookie, HRESULT result)
{
    if (ComPtr<CAccImSession> imSession = ImSessionWith(to, false, nullptr)) {
        // A zero cookie never matches, so a failure with no cookie goes to the file transfers.
        if (imSession->DirectCookie() == cookie && cookie != 0) {
            imSession->OnDirectUnreachable(result);
            return;
        }
    }
    fileTransfers_->OnRendezvousFailed(cookie, result);
}

HRESULT STDMETHODCALLTYPE CAccSession::RequestFileShare(BSTR, long* requestId)
{
    if (requestId)
        *requestId = 0;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAccSession::OpenServerUrl(BSTR pathAndQuery, long* requestId)
{
    if (!requestId)
        return E_POINTER;
    *requestId = 0;
    return ComBoundary([&]() -> HRESULT {
        std::wstring path(BstrView(pathAndQuery));
        if (path.empty())
            return E_INVALIDARG;
        std::wstring host = PreferenceText(Pref::HostAddress);
        if (host.empty())
            host = kDefaultHostAddress;
        std::wstring url = L"http://" + host + (path[0] == L'/' ? L"" : L"/") + path;
        long request = NextRequestId();
        // The URL is reported only through the event, under a fresh request id; nothing is
        // fetched.
        Raise(AccEvent::ServerUrlReady, {CVariant::Int(request), CVariant::Int(S_OK), CVariant::Text(url),
                                         CVariant::Object(Dispatch()), CVariant::Text(path), CVariant::Int(0)});
        *requestId = request;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CAccSession::GetBartItem(long type, BSTR id, IAccBartItem** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    return ComBoundary([&]() -> HRESULT {
        // An item named by its id text; one whose id is no hash names nothing
        // that can be fetched, and says so when asked.
        BartRef ref;
        ref.type = type;
        ParseHexId(BstrView(id), ref.hash);
        ComPtr<CAccBartItem> made = CAccBartItem::Data(this, std::move(ref), L"");
        return made->QueryInterface(IID_PPV_ARGS(item));
    });
}

HRESULT STDMETHODCALLTYPE CAccSession::HasCapability(BSTR capability, VARIANT_BOOL* supported)
{
    if (!supported)
        return E_POINTER;
    // Chat rooms, sending files and direct IM are here; file sharing and
    // secure IM are a later stage.
    std::wstring text = capability ? capability : L"";
    auto same = [&](const wchar_t* known) {
        // The comparison ignores case, so the identifiers match whatever letter case the client
        // writes them in.
        return CompareStringOrdinal(text.c_str(), -1, known, -1, TRUE) == CSTR_EQUAL;
    };
    const bool supportedHere = same(kChatCapabilityText) || same(L"{09461343-4C7F-11D1-8222-444553540000}")
                               || same(L"{09461345-4C7F-11D1-8222-444553540000}");
    *supported = supportedHere ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccSession::GetPlugins(VARIANT* list)
{
    if (!list)
        return E_POINTER;
    VariantInit(list);
    return ComBoundary([&] { return CVariant::TextArray({}).CopyTo(list); });
}

HRESULT STDMETHODCALLTYPE CAccSession::GetMenuItems(long, VARIANT* items)
{
    if (!items)
        return E_POINTER;
    VariantInit(items);
    return ComBoundary([&] { return CVariant::TextArray({}).CopyTo(items); });
}

HRESULT STDMETHODCALLTYPE CAccSession::InvokeMenuItem(long, long, VARIANT)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAccSession::MenuItemsDone(long)
{
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CAccSession::InvokeIdentityAction(long)
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// Own properties
// ---------------------------------------------------------------------------

HRESULT CAccSession::GetProperty(long id, VARIANT* value)
{
    switch (id) {
    case AccSessionProp::Identity:
        return CVariant::Text(identity_).CopyTo(value);
    case AccSessionProp::AdditionalAccounts:
        return GetAdditionalAccounts(value);
    case AccSessionProp::State:
        return CVariant::Int(state_).CopyTo(value);
    case AccSessionProp::Profile:
        return CVariant::Object(CAccIm::Make(PreferenceText(Pref::Profile), L"text/html").Get()).CopyTo(value);
    case AccSessionProp::AwayMessage:
        // With no away message nothing is written and S_OK is returned.
        return awayMessage_ ? CVariant::Object(awayMessage_.Get()).CopyTo(value) : S_OK;
    case AccSessionProp::Invisible:
        return CVariant::Bool(invisible_).CopyTo(value);
    case AccSessionProp::IdleThreshold:
        return CVariant::Int(idleThreshold_).CopyTo(value);
    case AccSessionProp::IdleTime:
        return CVariant::Int(idleTime_).CopyTo(value);
    case AccSessionProp::ImForwarding:
        // Forwarding is always reported as off.
        return CVariant::Bool(false).CopyTo(value);
    case AccSessionProp::ProfileLimit:
        return CVariant::Int(kProfileLimit).CopyTo(value);
    case AccSessionProp::AwayMessageLimit:
        return CVariant::Int(kAwayMessageLimit).CopyTo(value);
    case AccSessionProp::ChatRoomNameLimit:
        return CVariant::Int(kChatRoomNameLimit).CopyTo(value);
    case AccSessionProp::PrimarySession:
        return CVariant::Object(primarySession_.Get()).CopyTo(value);
    case AccSessionProp::PrivacyListLimit:
        return CVariant::Int(kPrivacyListLimit).CopyTo(value);
    case AccSessionProp::ImStorage:
        return CVariant::Object(imStorage_.Get()).CopyTo(value);
    case AccSessionProp::StatusText:
        return CVariant::Object(CAccBartItem::Inline(this, AccBartType::StatusText, statusText_).Get()).CopyTo(value);
    case AccSessionProp::StatusLink:
        return CVariant::Object(CAccBartItem::Inline(this, AccBartType::StatusLink, statusLink_).Get()).CopyTo(value);
    case AccSessionProp::BuddyIcon: {
        std::vector<uint8_t> icon = OwnIcon();
        // With no valid own icon nothing is written and S_OK is returned.
        if (icon.empty())
            return S_OK;
        BartRef ref{AccBartType::BuddyIcon, oscar::bart::flag::kCustom, oscar::bart::HashOf(icon)};
        return CVariant::Object(CAccBartItem::Data(this, std::move(ref), L"").Get()).CopyTo(value);
    }
    case AccSessionProp::Wallpaper:
    case AccSessionProp::FlashWallpaper:
    case AccSessionProp::ImmersiveWallpaper:
    case AccSessionProp::SmileySet:
        // These are known properties with no value here: S_OK with nothing written.
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

void CAccSession::RaiseOwnPropertyChange(long id)
{
    Raise(AccEvent::SessionPropertyChange, {CVariant::Object(Dispatch()), CVariant::Int(id)});
    // Away message, invisibility and forwarding also raise a status change, after the property
    // event.
    if (IsOwnPresenceProperty(id))
        Raise(AccEvent::SessionStatusChange, {CVariant::Object(Dispatch()), CVariant::Int(id)});
}

HRESULT CAccSession::PutStatusItem(long id, const VARIANT& value)
{
    std::wstring text;
    if (!VariantToText(value, text))
        return DISP_E_TYPEMISMATCH;
    // The network carries each text inline in a field of 255 bytes; a longer
    // one is refused rather than cut where the reader would not see it.
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr)
        > static_cast<int>(oscar::bart::kMaxInlineText))
        return E_INVALIDARG;
    // The limit above counts UTF-8 bytes, not characters: 100 characters of a script that takes
    // three bytes each need 300 and are refused.
    const bool isText = id == AccSessionProp::StatusText;
    // On line the server must take the new pair first; its failure leaves both stored texts as
    // they were.
    if (Online()) {
        // Both texts go together; the one not being changed is sent with its current value.
        HRESULT hr = transport_->SetStatusText(isText ? text : statusText_, isText ? statusLink_ : text);
        if (FAILED(hr))
            return hr;
    }
    (isText ? statusText_ : statusLink_) = text;
    RaiseOwnPropertyChange(id);
    return S_OK;
}

HRESULT CAccSession::PutAwayMessage(const VARIANT& value)
{
    std::wstring html;
    if (!ContentToHtml(value, html))
        return DISP_E_TYPEMISMATCH;
    // The limit counts UTF-16 units of the HTML, tags included.
    if (static_cast<long>(html.size()) > kAwayMessageLimit)
        return E_INVALIDARG;
    if (Online()) {
        HRESULT hr = transport_->SetAwayMessage(html);
        if (FAILED(hr))
            return hr;
    }
    // An empty message ends being away.
    if (html.empty())
        awayMessage_.Reset();
    else
        awayMessage_ = CAccIm::Make(html, L"text/html");
    RaiseOwnPropertyChange(AccSessionProp::AwayMessage);
    return S_OK;
}

HRESULT CAccSession::PutProfile(const VARIANT& value)
{
    std::wstring html;
    if (!ContentToHtml(value, html))
        return DISP_E_TYPEMISMATCH;
    if (static_cast<long>(html.size()) > kProfileLimit)
        return E_INVALIDARG;
    // The profile lives in the client's store, where the profile window
    // also reads it.
    HRESULT hr = WritePreference(Pref::Profile, CVariant::Text(html).Get());
    if (FAILED(hr))
        return hr;
    if (Online())
        transport_->SetProfile(html);
    RaiseOwnPropertyChange(AccSessionProp::Profile);
    return S_OK;
}

HRESULT CAccSession::GetAdditionalAccounts(VARIANT* value)
{
    const std::wstring own = NormalizeScreenName(identity_);
    if (own.empty())
        return CVariant::TextArray({}).CopyTo(value);
    CVariant stored;
    HRESULT hr = ReadPreference(std::wstring(Pref::AdditionalAccountsPrefix) + own, stored);
    // A stored array is returned as it is, its elements unchecked.
    if (hr == S_OK && stored.Type() == (VT_ARRAY | VT_VARIANT))
        return stored.CopyTo(value);
    // A single name stored as plain text is a list of one.
    std::wstring single;
    if (hr == S_OK && VariantToText(stored.Get(), single) && !single.empty())
        return CVariant::TextArray({single}).CopyTo(value);
    return CVariant::TextArray({}).CopyTo(value);
}

HRESULT CAccSession::PutAdditionalAccounts(const VARIANT& value)
{
    const std::wstring own = NormalizeScreenName(identity_);
    if (own.empty())
        return E_UNEXPECTED;
    const std::wstring name = std::wstring(Pref::AdditionalAccountsPrefix) + own;
    if (value.vt == VT_EMPTY) {
        // VT_EMPTY erases the list, and the property change is raised whatever the erase returned.
        ErasePreference(name);
        RaiseOwnPropertyChange(AccSessionProp::AdditionalAccounts);
        return S_OK;
    }
    // Any array type is accepted and written unchanged.
    if (!(value.vt & VT_ARRAY))
        return DISP_E_TYPEMISMATCH;
    HRESULT hr = WritePreference(name, value);
    if (FAILED(hr))
        return hr;
    RaiseOwnPropertyChange(AccSessionProp::AdditionalAccounts);
    return S_OK;
}

std::wstring CAccSession::StoredPassword()
{
    ComPtr<IAccPreferencesHook2> hook;
    // Protected reads need the second hook interface; without it no password is found and SignOn
    // ends with ACC_E_BAD_PASSWORD.
    if (!hook_ || FAILED(hook_.As(&hook)))
        return {};
    CNameArg arg(std::wstring(Pref::StoredPasswordPrefix) + NormalizeScreenName(identity_));
    if (!arg.Get())
        return {};
    CVariant value;
    std::wstring text;
    // Only S_OK counts: S_FALSE, an error or a value that isn't text gives no password.
    if (hook->ReadProtectedPreference(arg.Get(), value.Out()) != S_OK || !VariantToText(value.Get(), text))
        return {};
    return text;
}

HRESULT CAccSession::PutProperty(long id, const VARIANT& value)
{
    switch (id) {
    case AccSessionProp::Identity:
        // Goes through put_Identity, so the offline and empty-name rules apply here too.
        return PutTextThrough(value, [&](BSTR name) { return put_Identity(name); });
    case AccSessionProp::Profile:
        return PutProfile(value);
    case AccSessionProp::AwayMessage:
        return PutAwayMessage(value);
    case AccSessionProp::Invisible: {
        bool invisible = false;
        if (!VariantToBool(value, invisible))
            return DISP_E_TYPEMISMATCH;
        // Setting the value already in force returns S_FALSE and raises nothing.
        if (invisible == invisible_)
            return S_FALSE;
        if (Online()) {
            HRESULT hr = transport_->SetInvisible(invisible);
            if (FAILED(hr))
                return hr;
        }
        invisible_ = invisible;
        RaiseOwnPropertyChange(AccSessionProp::Invisible);
        return S_OK;
    }
    case AccSessionProp::IdleThreshold:
    case AccSessionProp::IdleTime: {
        long seconds = 0;
        // Negative seconds are refused like a value of the wrong type.
        if (!VariantToLong(value, seconds) || seconds < 0)
            return DISP_E_TYPEMISMATCH;
        (id == AccSessionProp::IdleThreshold ? idleThreshold_ : idleTime_) = seconds;
        // A threshold of 0 means "idle now", reported with the idle time
        // set just before it; any other threshold ends a reported idleness
        // and measures afresh against the new threshold.
        if (Online() && id == AccSessionProp::IdleThreshold) {
            transport_->SetIdle(ReportedIdleSeconds());
            StartIdleWatch();
        }
        return S_OK;
    }
    case AccSessionProp::AdditionalAccounts:
        return PutAdditionalAccounts(value);
    case AccSessionProp::PrimarySession: {
        if (value.vt != VT_DISPATCH && value.vt != VT_EMPTY)
            return DISP_E_TYPEMISMATCH;
        // Any dispatch object is taken as the primary session; VT_EMPTY clears it.
        primarySession_ = value.vt == VT_DISPATCH ? value.pdispVal : nullptr;
        return S_OK;
    }
    case AccSessionProp::StatusText:
    case AccSessionProp::StatusLink:
        return PutStatusItem(id, value);
    default:
        return CAccObject::PutProperty(id, value);
    }
}

// ---------------------------------------------------------------------------
// Operations of the children
// ---------------------------------------------------------------------------

HRESULT CAccSession::SendIm(CAccImSession* imSession, CAccIm* im)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // The token ties the transport's later OnSendResult to this message.
    uint32_t token = nextToken_++;
    ComPtr<CAccUser> recipient(imSession->Remote());
    HRESULT hr = transport_->SendIm(token, recipient->Name(), im->Html(), im->Flags());
    if (FAILED(hr))
        return hr;
    // Recorded only once the transport took the message; MessageSent is queued now, and the result
    // comes later through SendResult.
    pendingSends_[token] = PendingSend{imSession, im, recipient};
    ComPtr<CAccUser> local = LocalUser();
    Raise(AccEvent::MessageSent, {CVariant::Object(Dispatch()), CVariant::Object(imSession),
                                  CVariant::Object(local.Get()), CVariant::Object(im)});
    // S_OK, or ACC_S_QUEUED when it waits for the server's pace.
    return hr;
}

HRESULT CAccSession::SendTyping(const std::wstring& screenName, long state)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    return transport_->SendTyping(screenName, state);
}

HRESULT CAccSession::RequestUserText(CAccUser* user, long property, long* requestId)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    uint32_t token = nextToken_++;
    HRESULT hr = transport_->RequestUserText(token, user->Name(), static_cast<UserText>(property));
    if (FAILED(hr))
        return hr;
    long request = NextRequestId();
    // OnUserText finds this request again by the token.
    pendingUserTexts_[token] = PendingUserText{user, property, request};
    *requestId = request;
    return S_OK;
}

// ---------------------------------------------------------------------------
// What the transport reports
// ---------------------------------------------------------------------------

void CAccSession::OnState(long state, HRESULT result)
{
    // Reports from a transport already retired arrive after transport_ was cleared and are
    // ignored.
    if (!transport_)
        return;
    if (state == AccState::Offline) {
        // Read before EndSession, which sets the state to Offline.
        const bool wasOnline = state_ == AccState::Online;
        EndSession(result);
        // State 0 with the loss goes first; the client then sees a fresh
        // sign-on (100 ... 500) when an attempt starts.
        if ((wasOnline && result == ACC_E_CONNECTION_LOST) || (reconnecting_ && WorthRetrying(result)))
            ScheduleReconnect();
        else
            StopReconnect();
        return;
    }
    // Every state short of Offline is passed on with S_OK.
    SetState(state, S_OK);
    if (state == AccState::Online) {
        // Reaching Online ends any reconnection series and resets its count.
        StopReconnect();
        StartIdleWatch();
        ShowOwnIcon();
        // Settings changed here while signed off, found by SyncPrivacy when the list came, go up
        // now that the session is on line.
        if (uploadPrivacy_) {
            uploadPrivacy_ = false;
            PrivacyChanged(true);
        }
        // The list arrived before this; the client takes it as ready now.
        Raise(AccEvent::BuddyListReady, {CVariant::Object(Dispatch()), CVariant::Object(buddyList_.Get()),
                                         CVariant::Int(AccBuddyListReadyValue)});
    }
}

void CAccSession::OnSelfInfo(const UserInfo& self)
{
    // The server's formatting of this account's name becomes the identity.
    if (!self.screenName.empty() && SameScreenName(self.screenName, identity_))
        identity_ = self.screenName;
    // The local user object takes on the server's view of this account.
    LocalUser()->ApplyInfo(self);
    ShowOwnIcon();
}

void CAccSession::OnBuddyList(const BuddyListContents& list)
{
    // While on line the list comes again when another signed-on instance of
    // the account changed it: its aliases and notes are news to the client.
    const bool changedElsewhere = state_ == AccState::Online;
    std::vector<std::pair<ComPtr<CAccUser>, ComPtr<CAccUser>>> detailsChanged;   // (before, now)
    for (const BuddyGroupEntry& group : list.groups) {
        for (const BuddyEntry& buddy : group.buddies) {
            ComPtr<CAccUser> user = User(buddy.screenName);
            // Compared before the list is loaded.
            if (changedElsewhere && (user->Alias() != buddy.alias || user->Note() != buddy.note))
                detailsChanged.emplace_back(user->Snapshot(), user);
        }
    }
    buddyList_->Load(list);
    // Privacy is settled together with the list, before the change event.
    SyncPrivacy(list, changedElsewhere);
    Raise(AccEvent::BuddyListChange,
          {CVariant::Object(Dispatch()), CVariant::Object(buddyList_.Get()), CVariant::Int(0), CVariant::Int(S_OK)});
    for (const auto& [before, now] : detailsChanged) {
        // Two events for each changed buddy, one for the alias and one for the note, whichever of
        // them changed.
        for (long property : {static_cast<long>(AccUserProp::Alias), static_cast<long>(AccUserProp::Note)})
            Raise(AccEvent::BuddyChange, {CVariant::Object(Dispatch()), CVariant::Object(before.Get()),
                                          CVariant::Object(now.Get()), CVariant::Int(property), CVariant::Int(S_OK)});
    }
}

namespace {

// The settings in one text that does not depend on the lists' order or the
// names' spelling: what the synced stamp holds.
std::wstring PrivacyStamp(const PrivacySettings& privacy)
{
    auto names = [](const std::vector<std::wstring>& list) {
        std::vector<std::wstring> normal;
        for (const std::wstring& name : list)
            normal.push_back(NormalizeScreenName(name));
        std::sort(normal.begin(), normal.end());
        std::wstring text;
        for (const std::wstring& name : normal)
            text += name + L",";
        return text;
    };
    // For example, mode 2 with permitted "Bob" and "al ice" and nobody denied gives
    // "2;alice,bob,;".
    return std::to_wstring(privacy.mode) + L";" + names(privacy.permitted) + L";" + names(privacy.denied);
}

} // namespace

// Whose privacy settings win when the server's copy and this client's differ.
// The user's latest choice does; the layer tells which one that is by the
// stamp of the settings it and the server last agreed on:
// - a change the server reports while on line was made by another signed-on
//   instance just now: it is the latest, and is taken in;
// - at sign-on, settings here that differ from the stamp were changed while
//   signed off (through the layer or in the settings file), later than
//   anything this client knew of the server's: they go up to the server;
// - otherwise nothing changed here since, so the server's copy is the same
//   or newer (changed on another computer) and is taken in.
// Changed in both places since the last agreement, the change made here
// wins: the user is signing on with it in front of them. A server that
// keeps no settings at all takes this client's, unless they are the
// defaults anyway.
void CAccSession::SyncPrivacy(const BuddyListContents& list, bool changedElsewhere)
{
    const PrivacySettings local = ReadPrivacy();
    const std::wstring stamp = PreferenceText(Pref::PrivacySynced);
    // No stamp at all counts as no change here, so a first sign-on takes the server's copy.
    const bool changedHere = !changedElsewhere && !stamp.empty() && PrivacyStamp(local) != stamp;
    if (list.privacyStored && !changedHere) {
        WritePrivacy(list.privacy);
        // The stamp is made from the settings read back, the form the next comparison will read
        // them in.
        WritePreference(Pref::PrivacySynced, CVariant::Text(PrivacyStamp(ReadPrivacy())).Get());
        uploadPrivacy_ = false;
    } else if (list.privacyStored) {
        uploadPrivacy_ = true;
    } else {
        // A server with nothing stored gets this client's settings, unless they are the defaults
        // (permit all, both lists empty); then the defaults are stamped as agreed.
        uploadPrivacy_ = local.mode != AccPrivacyMode::PermitAll || !local.permitted.empty() || !local.denied.empty();
        if (!uploadPrivacy_)
            WritePreference(Pref::PrivacySynced, CVariant::Text(PrivacyStamp(local)).Get());
    }
    // Blocked flags are worked out either way; any upload waits for OnState's Online step.
    PrivacyChanged(false);
}

void CAccSession::OnGroupAdded(const std::wstring& name, long position, HRESULT result)
{
    // A group the list does not add after the server's success is dropped without an event.
    ComPtr<CAccGroup> group = SUCCEEDED(result) ? buddyList_->AddGroup(name, position) : nullptr;
    if (SUCCEEDED(result) && !group)
        return;
    // A failed add is reported with the group PendingGroup gives for that name.
    if (!group)
        group = buddyList_->PendingGroup(name);
    Raise(AccEvent::GroupAdded, {CVariant::Object(Dispatch()), CVariant::Object(buddyList_.Get()),
                                 CVariant::Object(group.Get()), CVariant::Int(position), CVariant::Int(result)});
}

void CAccSession::OnGroupRemoved(const std::wstring& name, HRESULT result)
{
    ComPtr<CAccGroup> group = SUCCEEDED(result) ? buddyList_->RemoveGroup(name) : buddyList_->StoredGroup(name);
    if (!group)
        return;
    Raise(AccEvent::GroupRemoved, {CVariant::Object(Dispatch()), CVariant::Object(group.Get()), CVariant::Int(result)});
    // A removed group is detached only after its event is queued.
    if (SUCCEEDED(result))
        group->Detach();
}

void CAccSession::OnGroupMoved(const std::wstring& name, long position, HRESULT result)
{
    if (FAILED(result))
        return;
    ComPtr<CAccGroup> group = buddyList_->MoveGroup(name, position);
    if (group)
        Raise(AccEvent::GroupChange,
              {CVariant::Object(Dispatch()), CVariant::Object(group.Get()), CVariant::Int(AccGroupChange::Moved)});
}

void CAccSession::OnGroupRenamed(const std::wstring& oldName, const std::wstring& newName, HRESULT result)
{
    if (FAILED(result))
        return;
    ComPtr<CAccGroup> group = buddyList_->RenameGroup(oldName, newName);
    if (group)
        Raise(AccEvent::GroupChange, {CVariant::Object(Dispatch()), CVariant::Object(group.Get()),
                                      CVariant::Int(AccGroupChange::Appearance)});
}

void CAccSession::OnBuddyAdded(const std::wstring& groupName, const BuddyEntry& buddy, long position, HRESULT result)
{
    ComPtr<CAccGroup> group = buddyList_->StoredGroup(groupName);
    if (!group)
        return;
    ComPtr<CAccUser> user = User(buddy.screenName);
    if (SUCCEEDED(result)) {
        // A buddy the group already holds is ignored, with no event.
        if (group->HasMember(user.Get()))
            return;
        // The server's entry for a buddy this client just added carries no
        // alias or note yet; what the client set meanwhile stays.
        user->MergeBuddyDetails(buddy.alias, buddy.note);
        if (user->Presence() == AccPresence::Unknown)
            user->SetOffline();
        auto& members = group->Members();
        // A position out of range appends: with 3 members, -1 or 7 both insert at 3.
        if (position < 0 || position > static_cast<long>(members.size()))
            position = static_cast<long>(members.size());
        members.insert(members.begin() + position, user);
        // Details the client gave before the server had the buddy go up now.
        SaveBuddyDetails(user.Get());
    }
    // The client learns where it sees the buddy (which may be the offline group).
    ComPtr<CAccGroup> shownIn = group;
    long index = -1;
    // If Placement finds nothing, the stored group is reported with index -1.
    if (SUCCEEDED(result) && !buddyList_->Placement(user.Get(), shownIn, index))
        shownIn = group;
    Raise(AccEvent::BuddyAdded, {CVariant::Object(Dispatch()), CVariant::Object(shownIn.Get()),
                                 CVariant::Object(user.Get()), CVariant::Int(index), CVariant::Int(result)});
}

void CAccSession::OnBuddyRemoved(const std::wstring& groupName, const std::wstring& screenName, HRESULT result)
{
    ComPtr<CAccGroup> group = buddyList_->StoredGroup(groupName);
    if (!group)
        return;
    ComPtr<CAccUser> user = User(screenName);
    // A removal of someone not in the group is dropped without an event.
    if (!group->HasMember(user.Get()))
        return;
    // An offline buddy is seen in the offline group; it leaves that group
    // only with its last stored group.
    ComPtr<CAccGroup> shownIn = group;
    if (!user->Online() && buddyList_->ShowsOfflineGroup() && buddyList_->GroupsHolding(user.Get()).size() == 1)
        shownIn = buddyList_->OfflineGroup();
    if (SUCCEEDED(result)) {
        auto& members = group->Members();
        members.erase(std::remove(members.begin(), members.end(), user), members.end());
    }
    Raise(AccEvent::BuddyRemoved, {CVariant::Object(Dispatch()), CVariant::Object(shownIn.Get()),
                                   CVariant::Object(user.Get()), CVariant::Int(result)});
}

void CAccSession::OnBuddyMoved(const std::wstring& fromGroup, const std::wstring& screenName,
                               const std::wstring& toGroup, long position, HRESULT result)
{
    ComPtr<CAccGroup> from = buddyList_->StoredGroup(fromGroup);
    ComPtr<CAccGroup> to = buddyList_->StoredGroup(toGroup);
    if (!from || !to)
        return;
    ComPtr<CAccUser> user = User(screenName);
    if (!from->HasMember(user.Get()))
        return;
    // The old index is read before any change; the new one after it, or -1 when the move failed.
    long oldIndex = from->ListedIndex(user.Get());
    if (SUCCEEDED(result)) {
        auto& source = from->Members();
        source.erase(std::remove(source.begin(), source.end(), user), source.end());
        auto& target = to->Members();
        // A user the target group already holds is only taken out of the source.
        if (!to->HasMember(user.Get())) {
            if (position < 0 || position > static_cast<long>(target.size()))
                position = static_cast<long>(target.size());
            target.insert(target.begin() + position, user);
        }
    }
    long newIndex = SUCCEEDED(result) ? to->ListedIndex(user.Get()) : -1;
    Raise(AccEvent::BuddyMoved, {CVariant::Object(Dispatch()), CVariant::Object(from.Get()), CVariant::Int(oldIndex),
                                 CVariant::Object(to.Get()), CVariant::Int(newIndex), CVariant::Object(user.Get()),
                                 CVariant::Int(result)});
}

void CAccSession::OnUserArrived(const UserInfo& info)
{
    if (info.screenName.empty())
        return;
    ComPtr<CAccUser> user = User(info.screenName);
    ComPtr<CAccUser> before = user->Snapshot();
    std::vector<long> changed = user->ApplyInfo(info);
    // An item that could not be fetched before is worth asking for again
    // when its owner announces it anew: the list hears of it as a change.
    for (const BartRef& item : info.items) {
        long property = AccBartPropertyBase + item.type;
        // erase returns 1 only when this hash had failed before; the property is added once even
        // if ApplyInfo already reported it.
        if (bartFailures_.erase(item.hash) && std::find(changed.begin(), changed.end(), property) == changed.end())
            changed.push_back(property);
    }
    for (long property : changed) {
        Raise(AccEvent::BuddyChange, {CVariant::Object(Dispatch()), CVariant::Object(before.Get()),
                                      CVariant::Object(user.Get()), CVariant::Int(property), CVariant::Int(S_OK)});
    }
}

void CAccSession::OnUserDeparted(const std::wstring& screenName)
{
    ComPtr<CAccUser> user = User(screenName);
    ComPtr<CAccUser> before = user->Snapshot();
    // One event for each property SetOffline reports changed; none when the user was offline
    // already.
    for (long property : user->SetOffline()) {
        Raise(AccEvent::BuddyChange, {CVariant::Object(Dispatch()), CVariant::Object(before.Get()),
                                      CVariant::Object(user.Get()), CVariant::Int(property), CVariant::Int(S_OK)});
    }
}

void CAccSession::OnImReceived(const IncomingIm& im)
{
    if (im.from.empty())
        return;
    // A conversation already open goes on; a new one follows the permission
    // for buddies or for everyone else: accepted, offered first, or refused.
    bool created = false;
    ComPtr<CAccImSession> imSession = ImSessionWith(im.from, false, nullptr);
    if (!imSession) {
        const bool buddy = buddyList_->Holds(im.from);
        long permission = PreferenceLong(buddy ? Pref::ImPermissionBuddies : Pref::ImPermissionNonBuddies,
                                         ImPermission::Accept);
        // A refused message is dropped without any event.
        if (permission == ImPermission::Refuse)
            return;
        imSession = ImSessionWith(im.from, true, &created);
        // Ask marks the conversation offered: its messages are held until AcceptImSession.
        if (permission == ImPermission::Ask)
            imSession->MarkOffered();
        Raise(AccEvent::SecondarySessionOffered,
              {CVariant::Object(Dispatch()), CVariant::Object(imSession.Get()), CVariant::Int(AccSecondaryType::Im)});
        if (imSession->Offered())
            Raise(AccEvent::SecondarySessionState,
                  {CVariant::Object(Dispatch()), CVariant::Object(imSession.Get()),
                   CVariant::Int(AccSecondaryState::Offered), CVariant::Int(S_OK)});
    }
    long flags = 0;
    if (im.autoResponse)
        flags |= AccImFlags::AutoResponse;
    if (im.offline)
        flags |= AccImFlags::Offline;
    ComPtr<CAccIm> message = CAccIm::Make(im.html, L"text/html", flags);
    if (imSession->Offered()) {
        // Held until the client accepts; nobody is answered meanwhile.
        imSession->Hold(message);
        return;
    }
    DeliverIm(imSession.Get(), message.Get());
}

void CAccSession::DeliverIm(CAccImSession* imSession, CAccIm* message)
{
    ComPtr<CAccUser> sender(imSession->Remote());
    Raise(AccEvent::MessageReceived, {CVariant::Object(Dispatch()), CVariant::Object(imSession),
                                      CVariant::Object(sender.Get()), CVariant::Object(message)});
    // While away, a message from a person (not another automatic reply, nor
    // one kept from earlier) is answered with the away message, marked as automatic.
    const long flags = message->Flags();
    if ((flags & AccImFlags::AutoResponse) || (flags & AccImFlags::Offline) || !awayMessage_ ||
        !PreferenceBool(Pref::AutoRespond, true))
        return;
    ComPtr<CAccIm> reply = CAccIm::Make(awayMessage_->Html(), L"text/html", AccImFlags::AutoResponse);
    // The reply goes out through SendIm like any message, so it raises MessageSent and its result
    // comes back as a SendResult event.
    SendIm(imSession, reply.Get());
}

void CAccSession::AcceptImSession(CAccImSession* imSession)
{
    ComPtr<CAccImSession> keep(imSession);
    // The held messages are taken first, then Ready is queued, then each is delivered, so the
    // client sees Ready before any of them.
    std::vector<ComPtr<CAccIm>> held = imSession->TakeHeld();
    Raise(AccEvent::SecondarySessionState, {CVariant::Object(Dispatch()), CVariant::Object(imSession),
                                            CVariant::Int(AccSecondaryState::Ready), CVariant::Int(S_OK)});
    for (const ComPtr<CAccIm>& message : held)
        DeliverIm(imSession, message.Get());
}

HRESULT CAccSession::RetrieveOfflineIms(long* requestId)
{
    // A request id is used even when nothing starts, and the call returns S_OK; the outcome comes
    // only through RequestForget.
    long request = NextRequestId();
    HRESULT hr = Online() ? transport_->RetrieveOfflineIms() : ACC_E_NOT_CONNECTED;
    if (SUCCEEDED(hr)) {
        pendingRetrievals_.push_back(request);
    } else {
        // Like every request, it ends with its event; the result says why
        // nothing came.
        Raise(AccEvent::RequestForget, {CVariant::Object(Dispatch()), CVariant::Int(request), CVariant::Int(hr)});
    }
    *requestId = request;
    return S_OK;
}

void CAccSession::OnOfflineImsDone(HRESULT result)
{
    if (pendingRetrievals_.empty())
        return;
    // Completions are matched first in, first out: the oldest request gets each result.
    long request = pendingRetrievals_.front();
    pendingRetrievals_.erase(pendingRetrievals_.begin());
    Raise(AccEvent::RequestForget, {CVariant::Object(Dispatch()), CVariant::Int(request), CVariant::Int(result)});
}

// ---------------------------------------------------------------------------
// Privacy
// ---------------------------------------------------------------------------

std::vector<std::wstring> CAccSession::ReadNameList(std::wstring_view name)
{
    CVariant value;
    std::vector<std::wstring> names;
    // A list, or a single text, stored under the name itself wins over numbered items.
    if (ReadPreference(name, value) == S_OK) {
        std::wstring single;
        if (VariantToTextList(value.Get(), names))
            return names;
        if (VariantToText(value.Get(), single) && !single.empty())
            return {single};
    }
    // Names added one by one as "<list>.0", "<list>.1", ... where the store
    // does not gather them into a list itself.
    for (long i = 0; i < kPrivacyListLimit; ++i) {
        std::wstring text;
        CVariant item;
        if (ReadPreference(std::wstring(name) + L"." + std::to_wstring(i), item) != S_OK ||
            !VariantToText(item.Get(), text))
            break;
        if (!text.empty())
            names.push_back(text);
    }
    return names;
}

PrivacySettings CAccSession::ReadPrivacy()
{
    PrivacySettings privacy;
    privacy.mode = PreferenceLong(Pref::PrivacyMode, AccPrivacyMode::PermitAll);
    // A value no mode has reads as the default rather than locking everyone out.
    if (privacy.mode < AccPrivacyMode::PermitAll || privacy.mode > AccPrivacyMode::PermitBuddies)
        privacy.mode = AccPrivacyMode::PermitAll;
    // Names of only spaces, and duplicates by screen name, are dropped from both lists.
    for (const std::wstring& name : ReadNameList(Pref::PermittedUsers))
        if (!NormalizeScreenName(name).empty())
            AddName(privacy.permitted, name);
    for (const std::wstring& name : ReadNameList(Pref::DeniedUsers))
        if (!NormalizeScreenName(name).empty())
            AddName(privacy.denied, name);
    return privacy;
}

void CAccSession::WritePrivacy(const PrivacySettings& privacy)
{
    // The mode is stored as decimal text, like the table's defaults.
    WritePreference(Pref::PrivacyMode, CVariant::Text(std::to_wstring(privacy.mode)).Get());
    // An empty list is no list at all in the client's store.
    const std::pair<const wchar_t*, const std::vector<std::wstring>*> lists[] = {
        {Pref::PermittedUsers, &privacy.permitted},
        {Pref::DeniedUsers, &privacy.denied},
    };
    for (const auto& [name, names] : lists) {
        if (names->empty())
            ErasePreference(name);
        else
            WritePreference(name, CVariant::TextArray(*names).Get());
    }
    // Events go out for all three names, even where a value did not change.
    for (const wchar_t* name : {Pref::PrivacyMode, Pref::PermittedUsers, Pref::DeniedUsers})
        Raise(AccEvent::PreferenceChange, {CVariant::Object(Dispatch()), CVariant::Text(name), CVariant::Int(S_OK)});
}

bool CAccSession::Blocks(const PrivacySettings& privacy, const std::wstring& screenName) const
{
    switch (privacy.mode) {
    case AccPrivacyMode::DenyAll:
        return true;
    case AccPrivacyMode::PermitSome:
        // Names are compared normalised, so spacing and case make no difference.
        return !Contains(privacy.permitted, screenName);
    case AccPrivacyMode::DenySome:
        return Contains(privacy.denied, screenName);
    case AccPrivacyMode::PermitBuddies:
        // Here blocking depends on the buddy list rather than on either list of names.
        return !buddyList_->Holds(screenName);
    default:
        return false;
    }
}

void CAccSession::PrivacyChanged(bool upload)
{
    PrivacySettings privacy = ReadPrivacy();
    // The stamp is written only once an upload has gone out, so a change made off line stays
    // different from the stamp and is found at the next sign-on.
    if (upload && Online()) {
        transport_->SetPrivacy(privacy);
        WritePreference(Pref::PrivacySynced, CVariant::Text(PrivacyStamp(privacy)).Get());
    }
    const std::wstring self = NormalizeScreenName(identity_);
    for (auto& [key, user] : users_) {
        // The own account is never marked blocked.
        bool blocked = key != self && Blocks(privacy, user->Name());
        // Only users whose flag actually changes get an event.
        if (blocked == user->IsBlocked())
            continue;
        ComPtr<CAccUser> before = user->Snapshot();
        user->SetBlockedFlag(blocked);
        Raise(AccEvent::BuddyChange, {CVariant::Object(Dispatch()), CVariant::Object(before.Get()),
                                      CVariant::Object(user.Get()), CVariant::Int(AccUserProp::Blocked),
                                      CVariant::Int(S_OK)});
    }
}

HRESULT CAccSession::SetBlocked(CAccUser* user, bool blocked)
{
    const std::wstring name = user->Name();
    // Blocking oneself is refused.
    if (SameScreenName(name, identity_))
        return E_INVALIDARG;
    PrivacySettings privacy = ReadPrivacy();
    // Each mode has its own list; blocking under "permit all" starts using
    // the deny list, unblocking under "deny all" lets just this one through.
    switch (privacy.mode) {
    case AccPrivacyMode::PermitSome:
        if (blocked)
            RemoveName(privacy.permitted, name);
        else
            AddName(privacy.permitted, name);
        break;
    case AccPrivacyMode::DenyAll:
        if (!blocked) {
            privacy.mode = AccPrivacyMode::PermitSome;
            AddName(privacy.permitted, name);
        }
        break;
    default:
        // PermitAll switches to DenySome when blocking; PermitBuddies and DenySome keep their mode
        // and only edit the deny list.
        if (blocked && privacy.mode == AccPrivacyMode::PermitAll)
            privacy.mode = AccPrivacyMode::DenySome;
        if (blocked)
            AddName(privacy.denied, name);
        else
            RemoveName(privacy.denied, name);
        break;
    }
    WritePrivacy(privacy);
    // Written to the store first, then sent up when on line and applied to every known user's
    // flag.
    PrivacyChanged(true);
    return S_OK;
}

void CAccSession::OnPrivacySaved(HRESULT result)
{
    // The settings stay as the client made them; it hears that the server
    // did not take them.
    if (FAILED(result))
        Raise(AccEvent::PreferenceChange,
              {CVariant::Object(Dispatch()), CVariant::Text(Pref::PrivacyMode), CVariant::Int(result)});
}

// ---------------------------------------------------------------------------
// Alias and note, the screen name's format
// ---------------------------------------------------------------------------

HRESULT CAccSession::SaveBuddyDetails(CAccUser* user)
{
    // Only a buddy has an item on the server to keep them in; for anyone
    // else they stay with this session object.
    if (!Online() || !buddyList_->Holds(user->Name()))
        return S_FALSE;
    return transport_->SetBuddyDetails(user->Name(), user->Alias(), user->Note());
}

// The client hears when a buddy's alias and note are safe on the server, or
// that they are not.
void CAccSession::OnBuddyDetailsSaved(const std::wstring& screenName, HRESULT result)
{
    ComPtr<CAccUser> user = User(screenName);
    // The same user object is passed as both before and after; the event carries the save's
    // result.
    Raise(AccEvent::BuddyChange, {CVariant::Object(Dispatch()), CVariant::Object(user.Get()),
                                  CVariant::Object(user.Get()), CVariant::Int(AccUserProp::Alias),
                                  CVariant::Int(result)});
}

void CAccSession::OnScreenNameFormatted(const std::wstring& formatted, HRESULT result)
{
    // Only a format of this account's own name is taken; any other still gets the result event.
    if (SUCCEEDED(result) && SameScreenName(formatted, identity_)) {
        identity_ = formatted;
        if (ComPtr<CAccUser> local = LocalUser())
            local->SetName(formatted);
        RaiseOwnPropertyChange(AccSessionProp::Identity);
    }
    Raise(AccEvent::PreferenceChange,
          {CVariant::Object(Dispatch()), CVariant::Text(Pref::ScreenNameFormat), CVariant::Int(result)});
}

void CAccSession::OnTyping(const std::wstring& from, long state)
{
    ComPtr<CAccImSession> imSession = ImSessionWith(from, false, nullptr);
    // Typing from someone with no open conversation is ignored.
    if (!imSession)
        return;
    Raise(AccEvent::TypingChange, {CVariant::Object(Dispatch()), CVariant::Object(imSession.Get()),
                                   CVariant::Object(imSession->Remote()), CVariant::Int(state)});
}

void CAccSession::OnSendResult(uint32_t token, HRESULT result)
{
    auto it = pendingSends_.find(token);
    if (it == pendingSends_.end())
        return;
    // Copied out and erased before the event, so each token reports once.
    PendingSend send = it->second;
    pendingSends_.erase(it);
    Raise(AccEvent::SendResult, {CVariant::Object(Dispatch()), CVariant::Object(send.imSession.Get()),
                                 CVariant::Object(send.recipient.Get()), CVariant::Object(send.im.Get()),
                                 CVariant::Int(result)});
}

void CAccSession::OnUserText(uint32_t token, const std::wstring&, UserText, const std::wstring& html, HRESULT result)
{
    auto it = pendingUserTexts_.find(token);
    if (it == pendingUserTexts_.end())
        return;
    PendingUserText request = it->second;
    pendingUserTexts_.erase(it);
    CVariant value;
    // On success the text is kept on the user as well as passed in the event; on failure the
    // event's value is empty.
    if (SUCCEEDED(result)) {
        ComPtr<CAccIm> text = CAccIm::Make(html, L"text/html");
        request.user->SetText(request.property, text);
        value = CVariant::Object(text.Get());
    }
    Raise(AccEvent::UserRequestDone, {CVariant::Object(Dispatch()), CVariant::Object(request.user.Get()),
                                      CVariant::Int(request.property), CVariant::Int(request.requestId),
                                      CVariant::Int(result), value});
}

} // namespace AIMCC
