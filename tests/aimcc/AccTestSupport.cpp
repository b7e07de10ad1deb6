/*
 * Test doubles for driving an AIMCC session without a network. CEventRecorder connects to a
 * session's DAccEvents connection point and keeps every dispatched event, with its arguments in
 * declared order, so tests can filter them or pump the message loop until one arrives. CMapHook is
 * an in-memory preferences hook that keeps lists as numbered entries. CScriptedTransport is built
 * through CFakeNetwork::Factory: it logs each call into the network's `calls`, reads its scripted
 * answers from the network's fields, and posts the matching reports through the session's event
 * loop, dropping them once the transport is destroyed.
 */
#include "tests/aimcc/AccTestSupport.h"

#include "aimcc/src/EventWindow.h"
#include "aimcc/src/Session.h"

#include <olectl.h>
#include <algorithm>
#include <shlwapi.h>

namespace acctest {

using namespace AIMCC;



// ---------------------------------------------------------------------------
// RecordedEvent
// ---------------------------------------------------------------------------

long RecordedEvent::Long(size_t i) const
{
    // Out of range gives 0.
    long value = 0;
    if (i < args.size())
        VariantToLong(args[i].Get(), value);
    return value;
}

std::wstring RecordedEvent::Text(size_t i) const
{
    std::wstring value;
    if (i < args.size())
        VariantToText(args[i].Get(), value);
    return value;
}

IDispatch* RecordedEvent::Object(size_t i) const
{
    // Null for an index out of range or for an argument that is not VT_DISPATCH. No reference is
    // added, so the pointer is valid only while the recorded event is kept.
    if (i >= args.size() || args[i].Type() != VT_DISPATCH)
        return nullptr;
    return args[i].Get().pdispVal;
}

CVariant RecordedEvent::Property(size_t i, long property) const
{
    CVariant value;
    ComPtr<IAccObject> object;
    // An empty CVariant comes back when the argument is not an object or does not answer
    // IAccObject.
    if (Object(i) && SUCCEEDED(Object(i)->QueryInterface(IID_PPV_ARGS(&object))))
        object->get_Property(property, value.Out());
    return value;
}

// ---------------------------------------------------------------------------
// CEventRecorder
// ---------------------------------------------------------------------------

ComPtr<CEventRecorder> CEventRecorder::Make()
{
    // The raw pointer is stored without AddRef, so the ComPtr takes over whatever count the
    // constructor set.
    ComPtr<CEventRecorder> sink;
    *sink.ReleaseAndGetAddressOf() = new CEventRecorder();
    return sink;
}

HRESULT STDMETHODCALLTYPE CEventRecorder::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    // The event interface is answered with the same IDispatch pointer, so the connection point's
    // Advise can query for DAccEvents and call Invoke.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID_DAccEvents)) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CEventRecorder::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG STDMETHODCALLTYPE CEventRecorder::Release()
{
    LONG refs = InterlockedDecrement(&refs_);
    // The object deletes itself when the last reference goes; the returned count is read from a
    // local, not from the freed object.
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

// No type information is offered, and GetIDsOfNames is not implemented, so callers must invoke by
// DISPID, as a connection point does.
HRESULT STDMETHODCALLTYPE CEventRecorder::GetTypeInfoCount(UINT* count)
{
    *count = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEventRecorder::GetTypeInfo(UINT, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CEventRecorder::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CEventRecorder::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                                 EXCEPINFO*, UINT*)
{
    // The thread is recorded so tests can check which thread events were raised on.
    RecordedEvent event;
    event.id = id;
    event.threadId = GetCurrentThreadId();
    // COM's order is reversed: the first argument of the table is last.
    for (UINT i = params->cArgs; i > 0; --i)
        event.args.emplace_back(params->rgvarg[i - 1]);
    // Arguments are stored in declared order. A call with (a, b, c) arrives as rgvarg {c, b, a},
    // and the loop from cArgs = 3 down takes rgvarg[2] = a first. Every call returns S_OK, and any
    // result slot is left untouched.
    events_.push_back(std::move(event));
    return S_OK;
}

// The source must be a connection-point container with a DAccEvents point. `point_` and `cookie_`
// are kept for Disconnect. Each failure returns its HRESULT, so no events will be recorded.
HRESULT CEventRecorder::Connect(IUnknown* source)
{
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = source->QueryInterface(IID_PPV_ARGS(&container));
    if (FAILED(hr))
        return hr;
    hr = container->FindConnectionPoint(DIID_DAccEvents, &point_);
    if (FAILED(hr))
        return hr;
    return point_->Advise(static_cast<IDispatch*>(this), &cookie_);
}

void CEventRecorder::Disconnect()
{
    // After the reset, a second call finds `point_` empty and does nothing.
    if (point_)
        point_->Unadvise(cookie_);
    point_.Reset();
}

// Returns copies, in arrival order, of events with this DISPID.
std::vector<RecordedEvent> CEventRecorder::Of(DISPID id) const
{
    std::vector<RecordedEvent> found;
    for (const RecordedEvent& event : events_) {
        if (event.id == id)
            found.push_back(event);
    }
    return found;
}

std::optional<RecordedEvent> CEventRecorder::WaitFor(DISPID id,
                                                     const std::function<bool(const RecordedEvent&)>& match,
                                                     DWORD timeoutMs)
{
    // The search scans every recorded event, including ones that arrived before the call, and
    // stops at the first one that matches the id and, when given, the predicate.
    std::optional<RecordedEvent> found;
    auto look = [&] {
        for (const RecordedEvent& event : events_) {
            if (event.id == id && (!match || match(event))) {
                found = event;
                return true;
            }
        }
        return false;
    };
    // `found` is set only when `look` succeeds, so an empty result means no match was seen before
    // PumpUntil gave up.
    PumpUntil(look, timeoutMs);
    return found;
}

std::vector<long> CEventRecorder::States() const
{
    // Collects the second argument of each StateChange event, in order, so a test can compare the
    // whole sequence of states at once.
    std::vector<long> states;
    for (const RecordedEvent& event : events_) {
        if (event.id == AccEvent::StateChange)
            states.push_back(event.Long(1));
    }
    return states;
}

// ---------------------------------------------------------------------------
// CMapHook
// ---------------------------------------------------------------------------

ComPtr<CMapHook> CMapHook::Make()
{
    ComPtr<CMapHook> hook;
    *hook.ReleaseAndGetAddressOf() = new CMapHook();
    return hook;
}

HRESULT STDMETHODCALLTYPE CMapHook::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAccPreferencesHook2)) {
        *object = static_cast<IAccPreferencesHook2*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CMapHook::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG STDMETHODCALLTYPE CMapHook::Release()
{
    LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0)
        delete this;
    return static_cast<ULONG>(refs);
}

// Lists are kept as the client's store keeps them: one entry per element,
// named "<list>.0", "<list>.1", ..., and read back as an array.
std::vector<std::wstring> CMapHook::ListOf(const std::wstring& name) const
{
    // Reading stops at the first missing index: entries ".0", ".1" and ".3" give two items.
    std::vector<std::wstring> items;
    for (size_t i = 0;; ++i) {
        auto it = values.find(name + L"." + std::to_wstring(i));
        if (it == values.end())
            return items;
        items.push_back(it->second);
    }
}

void CMapHook::EraseList(const std::wstring& name)
{
    // Every key starting with name + "." is removed. That includes deeper names: erasing "a.b"
    // also removes "a.b.c".
    const std::wstring prefix = name + L".";
    for (auto it = values.begin(); it != values.end();)
        it = it->first.compare(0, prefix.size(), prefix) == 0 ? values.erase(it) : std::next(it);
}

HRESULT STDMETHODCALLTYPE CMapHook::ReadPreference(BSTR name, VARIANT* value)
{
    // The out value is initialised first, so it is empty on every failure path.
    VariantInit(value);
    std::wstring key(BstrView(name));
    // Counts each read by name, whether or not the value is set.
    ++reads[key];
    std::vector<std::wstring> list = ListOf(key);
    // A list under the name is returned before any single value of that name.
    if (!list.empty())
        return CVariant::TextArray(list).CopyTo(value);
    auto it = values.find(key);
    // An empty stored text counts as not set.
    if (it == values.end() || it->second.empty())
        return ACC_E_PREFERENCE_NOT_SET;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(it->second.c_str());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMapHook::ReadPreferenceDefault(BSTR, VARIANT* value)
{
    VariantInit(value);
    return ACC_E_PREFERENCE_NOT_SET;
}

HRESULT STDMETHODCALLTYPE CMapHook::WritePreference(BSTR name, VARIANT value)
{
    std::wstring key(BstrView(name));
    std::wstring text;
    // Anything convertible to text replaces a stored list with a single value.
    if (VariantToText(value, text)) {
        EraseList(key);
        values[key] = text;
        return S_OK;
    }
    // Arrays of texts, and of bytes as numbers, become elements.
    std::vector<std::wstring> list;
    // If the value is not a list of texts, only an array of VT_UI1 is accepted, with each byte
    // stored as its decimal text: {7, 255} becomes ".0" = "7" and ".1" = "255". Anything else
    // fails with E_FAIL and nothing is changed.
    if (!VariantToTextList(value, list)) {
        std::vector<uint8_t> bytes;
        if (!(value.vt & VT_ARRAY) || (value.vt & VT_TYPEMASK) != VT_UI1 || !VariantToBytes(value, bytes))
            return E_FAIL;
        for (uint8_t b : bytes)
            list.push_back(std::to_wstring(b));
    }
    // The single value and any old list are both removed before the new elements are written, so a
    // shorter list leaves no stale entries.
    values.erase(key);
    EraseList(key);
    for (size_t i = 0; i < list.size(); ++i)
        values[key + L"." + std::to_wstring(i)] = list[i];
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMapHook::ErasePreference(BSTR name)
{
    std::wstring key(BstrView(name));
    bool hadList = !ListOf(key).empty();
    EraseList(key);
    // S_OK if either a single value or a list was removed. E_FAIL only when nothing existed under
    // the name.
    return values.erase(key) || hadList ? S_OK : E_FAIL;
}

// Listing children is not supported and always fails with an empty result.
HRESULT STDMETHODCALLTYPE CMapHook::ListPreferenceChildren(BSTR, VARIANT* children)
{
    VariantInit(children);
    return E_FAIL;
}

HRESULT STDMETHODCALLTYPE CMapHook::ReadProtectedPreference(BSTR name, VARIANT* value)
{
    // Protected preferences share the plain map and get no protection, so a test can read them
    // back through either interface.
    return ReadPreference(name, value);
}

HRESULT STDMETHODCALLTYPE CMapHook::WriteProtectedPreference(BSTR name, VARIANT value)
{
    return WritePreference(name, value);
}

HRESULT STDMETHODCALLTYPE CMapHook::EraseProtectedPreference(BSTR name)
{
    return ErasePreference(name);
}

// ---------------------------------------------------------------------------
// The scripted transport
// ---------------------------------------------------------------------------

class CScriptedTransport : public ITransport {
public:
    // Registers itself as the network's live transport and hands it the session's event sink and
    // loop. A transport made later by a reconnection takes these over.
    CScriptedTransport(CFakeNetwork& network, std::shared_ptr<CEventWindow> loop, ITransportEvents& events)
        : network_(network), loop_(std::move(loop)), events_(events), life_(std::make_shared<bool>(true))
    {
        // The network keeps a pointer to the session's event sink so it can report to the session
        // directly.
        network_.events_ = &events_;
        network_.loop_ = loop_;
        network_.alive_ = true;
        network_.live_ = this;
    }
    // Sets the shared flag to false, which stops any report still queued. It clears the network's
    // live state only if this is still the live transport.
    ~CScriptedTransport() override
    {
        *life_ = false;
        // A transport retired after its successor started (a reconnection)
        // must not mark the successor gone.
        if (network_.live_ == this) {
            network_.alive_ = false;
            network_.live_ = nullptr;
        }
    }

    // A failing refuseSignOn is returned at once and no states are queued. A wrong password queues
    // Challenge, Authorizing, then Offline with `signOnFailure`. A good one continues through
    // Redirecting, ConnectingService and ServiceSetup, delivers the buddy list, then reaches
    // Online.
    HRESULT SignOn(const SignOnSettings& settings) override
    {
        Record(L"SignOn", {settings.screenName, settings.host, std::to_wstring(settings.port)});
        network_.lastSignOn = settings;
        ++network_.signOns;
        // Every sign-on, even a refused one, is first logged, stored in `lastSignOn` and counted.
        if (FAILED(network_.refuseSignOn))
            return network_.refuseSignOn;
        bool good = settings.password == network_.goodPassword;
        Later([this] { events_.OnState(AccState::Challenge, S_OK); });
        Later([this] { events_.OnState(AccState::Authorizing, S_OK); });
        // These lambdas read `network_` fields only when they run, so changing `signOnFailure` or
        // `buddyList` before the loop is pumped still affects this sign-on.
        if (!good) {
            Later([this] { events_.OnState(AccState::Offline, network_.signOnFailure); });
            return S_OK;
        }
        Later([this] { events_.OnState(AccState::Redirecting, S_OK); });
        Later([this] { events_.OnState(AccState::ConnectingService, S_OK); });
        Later([this] { events_.OnState(AccState::ServiceSetup, S_OK); });
        Later([this] { events_.OnBuddyList(network_.buddyList); });
        Later([this] { events_.OnState(AccState::Online, S_OK); });
        return S_OK;
    }
    void SignOff() override { Record(L"SignOff", {}); }
    HRESULT SendIm(uint32_t token, const std::wstring& to, const std::wstring& html, long flags) override
    {
        Record(L"SendIm", {to, html, std::to_wstring(flags)});
        // Unlike the sign-on reports, the result is captured now, so changing `sendResult`
        // afterwards does not alter this report.
        HRESULT result = network_.sendResult;
        Later([this, token, result] { events_.OnSendResult(token, result); });
        return S_OK;
    }
    HRESULT SendTyping(const std::wstring& to, long state) override
    {
        Record(L"SendTyping", {to, std::to_wstring(state)});
        return S_OK;
    }
    HRESULT RequestUserText(uint32_t token, const std::wstring& screenName, UserText kind) override
    {
        Record(L"RequestUserText", {screenName, std::to_wstring(static_cast<long>(kind))});
        // Copied because the report runs after the caller's reference may be gone.
        std::wstring name = screenName;
        Later([this, token, name, kind] {
            events_.OnUserText(token, name, kind, L"<b>text of " + name + L"</b>", S_OK);
        });
        return S_OK;
    }
    HRESULT SetAwayMessage(const std::wstring& html) override { return Simple(L"SetAwayMessage", html); }
    HRESULT SetProfile(const std::wstring& html) override { return Simple(L"SetProfile", html); }
    HRESULT SetInvisible(bool invisible) override { return Simple(L"SetInvisible", invisible ? L"1" : L"0"); }
    HRESULT SetIdle(long seconds) override { return Simple(L"SetIdle", std::to_wstring(seconds)); }
    HRESULT SetStatusText(const std::wstring& text, const std::wstring& link) override
    {
        Record(L"SetStatusText", {text, link});
        return S_OK;
    }
    HRESULT SetBuddyIcon(const std::vector<uint8_t>& data) override
    {
        return Simple(L"SetBuddyIcon", std::to_wstring(data.size()));
    }
    HRESULT RequestBartData(uint32_t token, const std::wstring& screenName, const BartRef& item) override
    {
        Record(L"RequestBartData", {screenName, std::to_wstring(item.type)});
        // The data is copied when the request is made. An empty copy reports E_FAIL.
        std::vector<uint8_t> data = network_.bartData;
        Later([this, token, data] { events_.OnBartData(token, data.empty() ? E_FAIL : S_OK, data); });
        return S_OK;
    }

    HRESULT AddGroup(const std::wstring& name, long position) override
    {
        Record(L"AddGroup", {name, std::to_wstring(position)});
        // Every list edit reports with the value `editResult` had when the call was made.
        HRESULT result = network_.editResult;
        Later([this, name, position, result] { events_.OnGroupAdded(name, position, result); });
        return S_OK;
    }
    HRESULT RemoveGroup(const std::wstring& name) override
    {
        Record(L"RemoveGroup", {name});
        HRESULT result = network_.editResult;
        Later([this, name, result] { events_.OnGroupRemoved(name, result); });
        return S_OK;
    }
    HRESULT MoveGroup(const std::wstring& name, long position) override
    {
        Record(L"MoveGroup", {name, std::to_wstring(position)});
        HRESULT result = network_.editResult;
        Later([this, name, position, result] { events_.OnGroupMoved(name, position, result); });
        return S_OK;
    }
    HRESULT RenameGroup(const std::wstring& oldName, const std::wstring& newName) override
    {
        Record(L"RenameGroup", {oldName, newName});
        HRESULT result = network_.editResult;
        Later([this, oldName, newName, result] { events_.OnGroupRenamed(oldName, newName, result); });
        return S_OK;
    }
    HRESULT AddBuddy(const std::wstring& group, const std::wstring& screenName, long position) override
    {
        Record(L"AddBuddy", {group, screenName, std::to_wstring(position)});
        HRESULT result = network_.editResult;
        Later([this, group, screenName, position, result] {
            events_.OnBuddyAdded(group, BuddyEntry{screenName, L"", L""}, position, result);
        });
        return S_OK;
    }
    HRESULT RemoveBuddy(const std::wstring& group, const std::wstring& screenName) override
    {
        Record(L"RemoveBuddy", {group, screenName});
        HRESULT result = network_.editResult;
        Later([this, group, screenName, result] { events_.OnBuddyRemoved(group, screenName, result); });
        return S_OK;
    }
    HRESULT MoveBuddy(const std::wstring& fromGroup, const std::wstring& screenName, const std::wstring& toGroup,
                      long position) override
    {
        Record(L"MoveBuddy", {fromGroup, screenName, toGroup, std::to_wstring(position)});
        HRESULT result = network_.editResult;
        Later([this, fromGroup, screenName, toGroup, position, result] {
            events_.OnBuddyMoved(fromGroup, screenName, toGroup, position, result);
        });
        return S_OK;
    }
    HRESULT SetPrivacy(const PrivacySettings& privacy) override
    {
        // The privacy lists are logged as comma-joined names.
        Record(L"SetPrivacy", {std::to_wstring(privacy.mode), Joined(privacy.permitted), Joined(privacy.denied)});
        HRESULT result = network_.editResult;
        Later([this, result] { events_.OnPrivacySaved(result); });
        return S_OK;
    }
    HRESULT SetBuddyDetails(const std::wstring& screenName, const std::wstring& alias,
                            const std::wstring& note) override
    {
        Record(L"SetBuddyDetails", {screenName, alias, note});
        HRESULT result = network_.editResult;
        Later([this, screenName, result] { events_.OnBuddyDetailsSaved(screenName, result); });
        return S_OK;
    }
    HRESULT RetrieveOfflineIms() override
    {
        Record(L"RetrieveOfflineIms", {});
        std::vector<IncomingIm> stored;
        // The swap empties `storedIms`, so a second retrieval delivers nothing. Each IM is
        // reported before the done report.
        stored.swap(network_.storedIms);
        Later([this, stored] {
            for (const IncomingIm& im : stored)
                events_.OnImReceived(im);
            events_.OnOfflineImsDone(S_OK);
        });
        return S_OK;
    }
    HRESULT FormatScreenName(const std::wstring& formatted) override
    {
        Record(L"FormatScreenName", {formatted});
        HRESULT result = network_.editResult;
        // On failure the reported name is empty.
        Later([this, formatted, result] { events_.OnScreenNameFormatted(SUCCEEDED(result) ? formatted : L"", result); });
        return S_OK;
    }

private:
    void Record(const wchar_t* what, std::vector<std::wstring> args)
    {
        network_.calls.push_back(TransportCall{what, std::move(args)});
    }
    // {"a", "b"} gives "a,b"; an empty list gives "".
    static std::wstring Joined(const std::vector<std::wstring>& names)
    {
        std::wstring out;
        for (const std::wstring& name : names)
            out += (out.empty() ? L"" : L",") + name;
        return out;
    }
    HRESULT Simple(const wchar_t* what, const std::wstring& arg)
    {
        Record(what, {arg});
        return S_OK;
    }
    // Reports go through the loop, as a real transport's would, and stop
    // once this transport is gone.
    void Later(std::function<void()> report)
    {
        // The posted task holds only a weak reference. It fails to lock once the transport's flag
        // is destroyed, and the flag is already false from the start of the destructor.
        std::weak_ptr<bool> life = life_;
        loop_->Post([life, report = std::move(report)] {
            auto alive = life.lock();
            if (alive && *alive)
                report();
        });
    }

    CFakeNetwork& network_;
    std::shared_ptr<CEventWindow> loop_;
    ITransportEvents& events_;
    // The flag the posted reports check. It becomes false in the destructor.
    std::shared_ptr<bool> life_;
};

CFakeNetwork::CFakeNetwork() = default;

// The factory captures this network, so the network must outlive every session created from it.
TransportFactory CFakeNetwork::Factory()
{
    return [this](const std::shared_ptr<CEventWindow>& loop, ITransportEvents& events) -> std::unique_ptr<ITransport> {
        return std::make_unique<CScriptedTransport>(*this, loop, events);
    };
}

// Returns copies, in call order, of calls with this name.
std::vector<TransportCall> CFakeNetwork::CallsOf(const std::wstring& what) const
{
    std::vector<TransportCall> found;
    for (const TransportCall& call : calls) {
        if (call.what == what)
            found.push_back(call);
    }
    return found;
}

// The session is created with this network's factory, so every transport it starts is scripted by
// `network`.
HRESULT CreateScriptedSession(CFakeNetwork& network, IAccSession** session)
{
    return CAccSession::Create(network.Factory(), IID_IAccSession, reinterpret_cast<void**>(session));
}

// Empty when the property cannot be read.
std::wstring PropertyText(IAccObject* object, long property)
{
    CVariant value;
    std::wstring text;
    if (SUCCEEDED(object->get_Property(property, value.Out())))
        VariantToText(value.Get(), text);
    return text;
}

long PropertyLong(IAccObject* object, long property)
{
    CVariant value;
    // -12345 is returned when get_Property fails, so a test can tell a failed read from a real 0.
    long number = -12345;
    if (SUCCEEDED(object->get_Property(property, value.Out())))
        VariantToLong(value.Get(), number);
    return number;
}

bool PropertyBool(IAccObject* object, long property)
{
    CVariant value;
    // False when the property cannot be read.
    bool flag = false;
    if (SUCCEEDED(object->get_Property(property, value.Out())))
        VariantToBool(value.Get(), flag);
    return flag;
}

} // namespace acctest
