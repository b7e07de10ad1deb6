// The connection objects as the AIM layer's events reach them: the argument
// rule of the event sink, advising a session, the request map, the routing
// of buddy-list events to the pane, the notification icon and the notices a
// session state leaves. The main window is a small stand-in here that
// records what it is told; the sign-on flow tests drive the real one.
#include "aim/AccEventSink.h"
#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "aim/BuddyListEvents.h"
#include "aim/ConnectionObserver.h"
#include "aim/MainPanes.h"
#include "aim/NotificationIcon.h"
#include "aim/RequestMap.h"
#include "aim/SessionRules.h"
#include "aim/SignOnPane.h"
#include "aim/SoundManager.h"
#include "aim/UserPrefs.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "tests/aim/FakeSoundPlayer.h"
#include "tests/common/FakeAccObject.h"
#include "tests/common/TestSupport.h"
#include "ui/SubclsWnd.h"
#include "ui/WindowKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Only vt and lVal are set, because nothing else of a VT_I4 value is read.
VARIANT Long(long value)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The HRESULT's bits travel as a long, so 0x80040213 arrives as a negative number.
VARIANT Result(unsigned long value)
{
    return Long(static_cast<long>(value));
}

// A VT_EMPTY argument, used for the slots the handlers under test do not read.
VARIANT None()
{
    VARIANT v;
    VariantInit(&v);
    return v;
}

// Raises an event the way the layer does: the arguments in COM's reversed
// order, so keeping only `count` of them leaves out the first ones.
void Raise(IDispatch* sink, DISPID id, std::vector<VARIANT> args, UINT count = UINT_MAX)
{
    // DISPPARAMS lists arguments last first. With args {a, b, c} and count 2, the reversed array
    // is {c, b, a} and only {c, b} are passed, so the handler gets b and c but not a.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params = {args.data(), nullptr, std::min<UINT>(count, static_cast<UINT>(args.size())), 0};
    // Invoke must return S_OK even for short, unknown or failing events; the tests judge what
    // happened from the recorded calls, not from this result.
    EXPECT_EQ(S_OK, sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr)) << id;
}

// A sink that writes down the numbers its handlers receive.
class CRecordingSink : public AIMCC::CAccEventSink {
public:
    // The new object's initial reference is written straight into the ComPtr, which then owns it
    // without an extra AddRef.
    static ComPtr<CRecordingSink> Make()
    {
        ComPtr<CRecordingSink> sink;
        *sink.GetAddressOf() = new CRecordingSink();
        return sink;
    }

    struct Call {
        DISPID id;
        std::vector<long> values;
    };
    std::vector<Call> calls;
    bool throwFromHandler = false;

protected:
    void OnStateChange(AIMCC::IAccSession*, long state, HRESULT result) override
    {
        if (throwFromHandler)
            throw std::runtime_error("handler failed");
        // Each handler records the event id it belongs to and the numbers it received, in argument
        // order.
        calls.push_back({100, {state, result}});
    }
    void OnBuddyMoved(AIMCC::IAccSession*, AIMCC::IAccGroup*, long from, AIMCC::IAccGroup*, long to,
                      AIMCC::IAccUser*, HRESULT result) override
    {
        calls.push_back({206, {from, to, result}});
    }
    void OnServerUrlReady(long requestId, HRESULT result, const std::wstring& url, AIMCC::IAccSession*,
                          const std::wstring&, const VARIANT&) override
    {
        calls.push_back({108, {requestId, result, static_cast<long>(url.size())}});
    }
    void OnEvent210(AIMCC::IAccSession*) override { calls.push_back({210, {}}); }
    void OnRequestForget(AIMCC::IAccSession*, long requestId, HRESULT result) override
    {
        calls.push_back({1101, {requestId, result}});
    }
};

TEST(AccEventSinkTest, DeliversOnlyEventsWithAllTheirArguments)
{
    // The one BSTR sits in a VARIANT that is copied by value into the table and into each Raise,
    // so it is freed only once, after the loop.
    BSTR url = SysAllocString(L"http://a.example/");
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = url;
    struct Case {
        DISPID id;
        std::vector<VARIANT> args;
        std::vector<long> values;
    } cases[] = {
        {100, {None(), Long(500), Result(0x80040213)}, {500, static_cast<long>(0x80040213)}},
        {206, {None(), None(), Long(2), None(), Long(4), None(), Long(0)}, {2, 4, 0}},
        {108, {Long(9), Long(0), text, None(), None(), Long(0)}, {9, 0, 17}},
        {210, {None()}, {}},
        {1101, {None(), Long(12), Long(0)}, {12, 0}},
    };
    for (const Case& c : cases) {
        ComPtr<CRecordingSink> sink = CRecordingSink::Make();
        // Each event is first raised without its first argument and must reach no handler; raised
        // in full, it must produce exactly one call with the listed numbers.
        Raise(sink.Get(), c.id, c.args, static_cast<UINT>(c.args.size() - 1));
        EXPECT_TRUE(sink->calls.empty()) << c.id << ": one argument short";
        Raise(sink.Get(), c.id, c.args);
        ASSERT_EQ(1u, sink->calls.size()) << c.id;
        EXPECT_EQ(c.id, sink->calls[0].id);
        EXPECT_EQ(c.values, sink->calls[0].values) << c.id;
    }
    SysFreeString(url);

    ComPtr<CRecordingSink> sink = CRecordingSink::Make();
    // An id that no handler takes is dropped without any call.
    Raise(sink.Get(), 4242, {None(), None(), None()});
    EXPECT_TRUE(sink->calls.empty()) << "unknown ids are ignored";
    sink->throwFromHandler = true;
    // The handler throws before recording anything, yet Raise still sees S_OK, so the exception
    // does not escape Invoke.
    Raise(sink.Get(), 100, {None(), Long(0), Long(0)});
    EXPECT_TRUE(sink->calls.empty());
}

// The main window as far as the connections see it.
class CFakeMainPanes : public IMainPanes {
public:
    // The panes' window is a message-only window created in SetUp; notices are kept as text, and
    // ClearNotices is only counted.
    HWND window = nullptr;
    IBuddyListEvents* list = nullptr;
    std::vector<std::wstring> notices;
    int cleared = 0;

    HWND PanesWindow() const override { return window; }
    CMainSignOnPane* SignOnPane() override { return nullptr; }
    CMainSignOnStatePane* SignOnProgressPane() override { return nullptr; }
    CPaneWnd* BuddyListPane() override { return nullptr; }
    IBuddyListEvents* BuddyList() override { return list; }
    void AddNotice(HICON, const std::wstring& text) override { notices.push_back(text); }
    void ClearNotices() override { ++cleared; }
};

class CRecordingBuddyList : public IBuddyListEvents {
public:
    std::vector<std::string> calls;
    CAIMConnection* connection = nullptr;

    void AddIdentity(CAIMConnection* c) override { Note("AddIdentity", c); }
    void RemoveIdentity(CAIMConnection* c) override { Note("RemoveIdentity", c); }
    void Reset() override { Note("Reset", nullptr); }
    void RebuildIdentity(CAIMConnection* c) override { Note("RebuildIdentity", c); }
    void OnGroupRemoved(CAIMConnection* c, AIMCC::IAccGroup*) override { Note("GroupRemoved", c); }
    void OnBuddyAdded(CAIMConnection* c, AIMCC::IAccGroup*, AIMCC::IAccUser*) override { Note("BuddyAdded", c); }
    void OnBuddyRemoved(CAIMConnection* c, AIMCC::IAccGroup*, AIMCC::IAccUser*) override
    {
        Note("BuddyRemoved", c);
    }
    void OnBuddyMoved(CAIMConnection* c, AIMCC::IAccGroup*, AIMCC::IAccGroup*, AIMCC::IAccUser*) override
    {
        Note("BuddyMoved", c);
    }
    void OnGroupChanged(CAIMConnection* c, AIMCC::IAccGroup*, long) override { Note("GroupChanged", c); }
    void OnBuddyChanged(CAIMConnection* c, AIMCC::IAccUser* buddy, long property) override
    {
        Note("BuddyChanged", c);
        changedBuddy = buddy;
        changedProperty = property;
    }
    AIMCC::IAccUser* changedBuddy = nullptr;
    long changedProperty = 0;
    void Redraw() override { Note("Redraw", nullptr); }

private:
    // Keeps the call's name and its connection, overwriting the connection of the previous call.
    void Note(const char* what, CAIMConnection* c)
    {
        calls.push_back(what);
        connection = c;
    }
};

class ConnectionEventTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // State left by earlier tests is cleared first, and the settings file is moved into a
        // fresh temporary folder.
        ReleaseAllSessions();
        SetSignOnStartedByUser(false);
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        // The language module is loaded as data only, from the program's folder, so strings such
        // as the error notices can be loaded from it.
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang);
        SetLangModule(lang.get());
        panes.window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_TRUE(panes.window);
        panes.list = &list;
        SetMainPanes(&panes);
        // Both connections go into the global list, primary first. In the tests below, only
        // primary's state moves the notification icon.
        primary = CAIMConnection::Create();
        other = CAIMConnection::Create();
        ASSERT_TRUE(primary && other);
        Connections().push_back(primary);
        Connections().push_back(other);
    }
    void TearDown() override
    {
        // Messages left by releasing the sessions are pumped while the panes and their window
        // still exist; only after that are the panes unset and the window destroyed.
        ReleaseAllSessions();
        PumpPending();
        SetMainPanes(nullptr);
        DestroyWindow(panes.window);
        Settings().SetPath(nullptr);
        SetLangModule(nullptr);
    }

    TempFolder folder;
    ScopedModule lang;
    CFakeMainPanes panes;
    CRecordingBuddyList list;
    ComPtr<CAIMConnection> primary;
    ComPtr<CAIMConnection> other;
};

TEST_F(ConnectionEventTest, BuddyListEventsReachThePaneUnlessTheServerRefused)
{
    // A result these cases treat as a refusal from the server; an event carrying it must not reach
    // the pane.
    const unsigned long refused = 0x80040283;
    struct Case {
        DISPID id;
        std::vector<VARIANT> args;
        const char* call; // null: the pane hears nothing
    } cases[] = {
        {201, {None(), None(), Long(0), Long(0)}, "RebuildIdentity"},
        {201, {None(), None(), Long(0), Result(refused)}, nullptr},
        {202, {None(), None(), Long(0)}, "GroupRemoved"},
        {203, {None(), None(), None(), Long(1), Long(0)}, "RebuildIdentity"},
        {204, {None(), None(), None(), Long(0), Long(0)}, "BuddyAdded"},
        {204, {None(), None(), None(), Long(0), Result(refused)}, nullptr},
        {205, {None(), None(), None(), Long(0)}, "BuddyRemoved"},
        {206, {None(), None(), Long(0), None(), Long(1), None(), Long(0)}, "BuddyMoved"},
        {206, {None(), None(), Long(0), None(), Long(1), None(), Result(refused)}, nullptr},
        {208, {None(), None(), Long(2)}, "GroupChanged"},
        {208, {None(), None(), Long(0)}, "GroupChanged"},
        {208, {None(), None(), Long(1)}, nullptr},
        {209, {None(), None(), None(), Long(3), Long(0)}, "BuddyChanged"},
        {209, {None(), None(), None(), Long(3), Result(refused)}, nullptr},
    };
    // Events are raised on other, so the pane has to name that connection and not primary. Event
    // 208 reaches the pane for 2 and 0 but not for 1.
    for (const Case& c : cases) {
        list.calls.clear();
        list.connection = nullptr;
        Raise(other.Get(), c.id, c.args);
        if (!c.call) {
            EXPECT_TRUE(list.calls.empty()) << c.id;
            continue;
        }
        ASSERT_EQ(1u, list.calls.size()) << c.id;
        EXPECT_EQ(c.call, list.calls[0]) << c.id;
        EXPECT_EQ(other.Get(), list.connection) << c.id;
    }
}

// An observer that writes down what it heard, in order.
class CRecordingObserver : public IConnectionObserver {
public:
    void OnBuddyChanged(CAIMConnection* c, AIMCC::IAccUser*, AIMCC::IAccUser*, long property) override
    {
        heard.push_back("buddy " + std::to_string(property));
        connection = c;
    }
    void OnPreferenceChanged(CAIMConnection* c, const std::wstring& name) override
    {
        heard.push_back("preference " + std::string(name.begin(), name.end()));
        connection = c;
    }
    std::vector<std::string> heard;
    CAIMConnection* connection = nullptr;
};

TEST_F(ConnectionEventTest, EverySubscribedObserverHearsBuddyAndPreferenceChangesOnce)
{
    CRecordingObserver first;
    CRecordingObserver second;
    SubscribeToConnections(&first);
    SubscribeToConnections(&second);
    // Subscribing the same observer twice must not make it hear each event twice.
    SubscribeToConnections(&first); // a second subscription changes nothing

    ScopedBstr name(L"aimcc.folders.logs");
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = name.get();
    Raise(other.Get(), AIMCC::AccEvent::BuddyChange, {None(), None(), None(), Long(3), Long(0)});
    Raise(primary.Get(), AIMCC::AccEvent::PreferenceChange, {None(), text, Long(0)});
    // A change the server refused is news to nobody.
    Raise(other.Get(), AIMCC::AccEvent::BuddyChange, {None(), None(), None(), Long(4), Result(0x80040283)});
    Raise(other.Get(), AIMCC::AccEvent::PreferenceChange, {None(), text, Result(0x80004005)});

    const std::vector<std::string> expected = {"buddy 3", "preference aimcc.folders.logs"};
    EXPECT_EQ(expected, first.heard);
    EXPECT_EQ(expected, second.heard);
    // The last event either observer heard came from primary, so second's recorded connection is
    // primary.
    EXPECT_EQ(primary.Get(), second.connection);

    // After unsubscribing, first keeps its two entries while second goes on to hear the third
    // change.
    UnsubscribeFromConnections(&first);
    Raise(other.Get(), AIMCC::AccEvent::BuddyChange, {None(), None(), None(), Long(5), Long(0)});
    EXPECT_EQ(2u, first.heard.size()) << "unsubscribed";
    ASSERT_EQ(3u, second.heard.size());
    EXPECT_EQ("buddy 5", second.heard.back());
    UnsubscribeFromConnections(&second);
}

TEST_F(ConnectionEventTest, TheBuddyListIsAddedOnceWhenReadyAndRemovedWhenTheAccountGoes)
{
    // Event 207 with 4 tells the pane nothing and leaves the list not ready. With 5 the list
    // becomes ready, and repeating 5 must not add the identity again.
    Raise(other.Get(), 207, {None(), None(), Long(4)});
    EXPECT_TRUE(list.calls.empty());
    EXPECT_FALSE(other->IsBuddyListReady());

    Raise(other.Get(), 207, {None(), None(), Long(5)});
    Raise(other.Get(), 207, {None(), None(), Long(5)});
    EXPECT_EQ(std::vector<std::string>{"AddIdentity"}, list.calls);
    EXPECT_EQ(other.Get(), list.connection);
    EXPECT_TRUE(other->IsBuddyListReady());

    // Signing off takes the account's rows away and waits for a new list.
    list.calls.clear();
    // A state event with state 0 removes the account's rows and clears readiness, so the next 207
    // with 5 adds them again.
    Raise(other.Get(), 100, {None(), Long(0), Long(0)});
    EXPECT_EQ(std::vector<std::string>{"RemoveIdentity"}, list.calls);
    EXPECT_FALSE(other->IsBuddyListReady());
    list.calls.clear();
    Raise(other.Get(), 207, {None(), None(), Long(5)});
    EXPECT_EQ(std::vector<std::string>{"AddIdentity"}, list.calls);
}

// A window of ours with a kind, without a visible top-level window.
class CKindWindow : public CSubclsWnd {
public:
    bool Create(int kind)
    {
        // A message-only window attached under the given kind, so it counts as a window of that
        // kind without anything being shown.
        HWND hwnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        return hwnd && Attach(hwnd, kind);
    }
};

TEST(RequestMapTest, ResolvesOnlyALiveWindowOfTheRecordedKind)
{
    enum Change { Kept, Destroyed, OtherKind, NoObject };
    struct Case {
        Change change;
        bool resolves;
        bool hadWindow;
    } cases[] = {
        {Kept, true, true},
        {Destroyed, false, true},
        {OtherKind, false, true},
        {NoObject, false, false},
    };
    for (const Case& c : cases) {
        CKindWindow window;
        ASSERT_TRUE(window.Create(kKindBuddyInfo));
        HWND hwnd = window.Hwnd();
        CRequestMap map;
        // Detached before Record, the window has no object, so the map records that no window was
        // there.
        if (c.change == NoObject)
            window.Detach();
        // After recording, each case may change the window: destroy it, or attach it again under
        // another kind.
        map.Record(41, hwnd);
        if (c.change == Destroyed)
            DestroyWindow(hwnd);
        if (c.change == OtherKind) {
            window.Detach();
            ASSERT_TRUE(window.Attach(hwnd, kKindBuddyListPane));
        }
        // Take reports known for any recorded id, but returns the window only if it is still alive
        // and still of the recorded kind.
        const CRequestMap::Entry entry = map.Take(41);
        EXPECT_TRUE(entry.known) << c.change;
        EXPECT_EQ(c.hadWindow, entry.hadWindow) << c.change;
        EXPECT_EQ(c.resolves ? hwnd : nullptr, entry.window) << c.change;
        EXPECT_FALSE(map.Holds(41)) << "the answer forgets the request";
        // The first Take removed the entry, so a second Take finds nothing.
        EXPECT_FALSE(map.Take(41).known);
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    }
}

// A user that is in no group; asking it for a group fails.
class CFakeUser : public CFakeAccObject<AIMCC::IAccUser> {
public:
    HRESULT STDMETHODCALLTYPE get_GroupCount(long* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGroup(long, AIMCC::IAccGroup**) override { return E_INVALIDARG; }
};

// An item that loads at once and has no children.
class CFakeBartItem : public CFakeAccObject<AIMCC::IAccBartItem> {
public:
    HRESULT STDMETHODCALLTYPE Load() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ChildCount(long* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChild(long, AIMCC::IAccBartItem**) override { return E_INVALIDARG; }
};

// Passes an object without AddRef. Raise never clears its arguments, so the reference count stays
// balanced.
VARIANT Object(IDispatch* object)
{
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

TEST_F(ConnectionEventTest, AnExpressionItemTheListAskedForDrawsItsOwnersRowsAgain)
{
    CKindWindow pane;
    ASSERT_TRUE(pane.Create(kKindBuddyListPane));
    ComPtr<CFakeUser> bob;
    *bob.ReleaseAndGetAddressOf() = new CFakeUser;
    ComPtr<CFakeBartItem> icon;
    *icon.ReleaseAndGetAddressOf() = new CFakeBartItem;
    // The item is typed as a buddy icon, so a successful answer for it is reported as a change of
    // the buddy's icon property.
    icon->Set(AIMCC::AccBartProp::Type, AIMCC::AccBartType::BuddyIcon);
    const long iconProperty = AIMCC::AccUserProp::BuddyIcon;
    // Event 120's owner is a user, or the session for the account's own items.
    struct Case {
        const char* what;
        IDispatch* owner;
        unsigned long result;
        const char* call;
    } cases[] = {
        {"a buddy's icon arrived (fetched or found on disk)", bob.Get(), 0, "BuddyChanged"},
        {"it could not be fetched", bob.Get(), 0x80040215, "Redraw"},
        {"the account's own item", nullptr, 0, "Redraw"},
    };
    // Each case records a fresh request id (21, 22, 23) for the pane, so every answer belongs to a
    // request the map holds.
    long requestId = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.calls.clear();
        list.changedBuddy = nullptr;
        primary->Requests().Record(++requestId, pane.Hwnd());
        Raise(primary.Get(), 120,
              {None(), Object(icon.Get()), Long(AIMCC::AccBartProp::Data), Long(requestId), Result(c.result),
               c.owner ? Object(c.owner) : None()});
        // Only a successful answer owned by a user names the buddy; a failure, or an item owned by
        // the session, just redraws the list.
        EXPECT_EQ(std::vector<std::string>{c.call}, list.calls);
        // Every answer removes its request, whatever its result.
        EXPECT_FALSE(primary->Requests().Holds(requestId));
        if (std::string(c.call) == "BuddyChanged") {
            EXPECT_EQ(static_cast<AIMCC::IAccUser*>(bob.Get()), list.changedBuddy);
            EXPECT_EQ(iconProperty, list.changedProperty);
            EXPECT_EQ(primary.Get(), list.connection);
        }
    }
    // An answer nobody recorded is not the list's.
    list.calls.clear();
    // Id 99 was never recorded, so even a good answer for the buddy reaches no one.
    Raise(primary.Get(), 120, {None(), Object(icon.Get()), Long(AIMCC::AccBartProp::Data), Long(99), Long(0),
                               Object(bob.Get())});
    EXPECT_TRUE(list.calls.empty());
}

// A sound item whose bytes are still on the network until a test puts
// them in; asking for them answers request 77.
class CFetchedSound : public CFakeBartItem {
public:
    // Records which property was asked for and answers with the fixed id 77, which the test later
    // raises the completion for.
    HRESULT STDMETHODCALLTYPE RequestProperty(long property, long* requestId) override
    {
        requested.push_back(property);
        *requestId = 77;
        return S_OK;
    }
    void Arrive(std::string_view bytes)
    {
        ScopedVariant data;
        data.get()->vt = VT_ARRAY | VT_UI1;
        // The bytes are copied into a VT_UI1 SAFEARRAY, then stored as the data, which is marked
        // as no longer pending.
        data.get()->parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
        memcpy(data.get()->parray->pvData, bytes.data(), bytes.size());
        Set(AIMCC::AccBartProp::Data, data.value());
        SetPending(AIMCC::AccBartProp::Data, false);
    }
    std::vector<long> requested;
};

TEST_F(ConnectionEventTest, ABuddysOwnSignOnSoundPlaysOnceItsBytesArriveButNotForTheWholeListAtSignOn)
{
    // Turns on the sound setting this test expects for a buddy signing on.
    Settings().WriteString(L"Settings.SOUNDS", L"BLSignIn", L"1");
    CFakeSoundPlayer player;
    CSoundManager sounds(Settings(), player);
    ASSERT_TRUE(sounds.Create());
    SubscribeToConnections(&sounds);
    ComPtr<CFetchedSound> sound;
    *sound.ReleaseAndGetAddressOf() = new CFetchedSound;
    // The item's Id names the file the sound is written to; its data stays pending until Arrive is
    // called.
    sound->Set(AIMCC::AccBartProp::Id, L"0a1b");
    sound->SetPending(AIMCC::AccBartProp::Data);
    ComPtr<CFakeUser> before, now;
    *before.ReleaseAndGetAddressOf() = new CFakeUser;
    *now.ReleaseAndGetAddressOf() = new CFakeUser;
    now->Set(AIMCC::AccUserProp::Name, L"Bob");
    now->Set(AIMCC::AccUserProp::Presence, AIMCC::AccPresence::Available);
    now->SetObject(AIMCC::AccUserProp::ArriveSound, sound.Get());
    // Raises a presence change on primary, from the given earlier presence to Available.
    auto presenceChange = [&](long was) {
        before->Set(AIMCC::AccUserProp::Presence, was);
        Raise(primary.Get(), AIMCC::AccEvent::BuddyChange,
              {None(), Object(before.Get()), Object(now.Get()), Long(AIMCC::AccUserProp::Presence), Long(0)});
    };

    presenceChange(AIMCC::AccPresence::Unknown);
    EXPECT_TRUE(sound->requested.empty()) << "a buddy that comes with the list at sign-on rings nothing";
    // Coming from Offline, the sound's data is requested and the request is kept under 77, but
    // nothing plays until the bytes arrive.
    presenceChange(AIMCC::AccPresence::Offline);
    ASSERT_EQ(std::vector<long>{AIMCC::AccBartProp::Data}, sound->requested);
    EXPECT_TRUE(primary->Requests().Holds(77));
    EXPECT_TRUE(player.played.empty());

    // The length 16 is given explicitly so the embedded zero bytes stay in the string.
    sound->Arrive(std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    Raise(primary.Get(), AIMCC::AccEvent::BartItemRequestDone,
          {None(), Object(sound.Get()), Long(AIMCC::AccBartProp::Data), Long(77), Long(0), Object(now.Get())});
    ASSERT_EQ(1u, player.played.size());
    // The file is named after the item's Id plus .wav, inside the manager's temporary folder.
    EXPECT_EQ(sounds.TempFolder() + L"0a1b.wav", player.played[0].path);
    EXPECT_TRUE(player.played[0].wave);

    // The manager is unsubscribed before Destroy, so no later event reaches it once it has been
    // destroyed.
    UnsubscribeFromConnections(&sounds);
    sounds.Destroy();
}

TEST_F(ConnectionEventTest, AnAnswerForAClosedWindowIsDropped)
{
    CKindWindow pane;
    ASSERT_TRUE(pane.Create(kKindBuddyListPane));
    const auto answer = [&](long requestId) {
        Raise(primary.Get(), 121,
              {None(), None(), Long(AIMCC::AccUserProp::BuddyIcon), Long(requestId), Long(0), None()});
    };

    // While the pane is alive, an answer to its request redraws the list and removes the request.
    primary->Requests().Record(7, pane.Hwnd());
    answer(7);
    EXPECT_EQ(std::vector<std::string>{"Redraw"}, list.calls);
    EXPECT_FALSE(primary->Requests().Holds(7));

    list.calls.clear();
    primary->Requests().Record(8, pane.Hwnd());
    // Once the pane is destroyed, the answer for 8 is dropped but its request is still removed; id
    // 9 was never recorded and is ignored too.
    DestroyWindow(pane.Hwnd());
    answer(8);
    answer(9); // never asked
    EXPECT_TRUE(list.calls.empty());
    EXPECT_FALSE(primary->Requests().Holds(8));
}

TEST_F(ConnectionEventTest, SessionStatesLeaveNoticesAndTheIcon)
{
    // The identity is set so that notices can name the account.
    ASSERT_TRUE(primary->SetIdentity(L"Alice Demo"));
    struct Step {
        long state;
        unsigned long result;
        UINT noticeId; // 0: no notice
        int icon;
    } steps[] = {
        {100, 0, 0, 0},
        // A lost connection is progress, not an error.
        {100, 0x8004023F, 0, 0},
        {500, 0, 0, 136},
        {0, 0x80040213, 26, 137},
        {0, 0x80040241, 20, 137},
        {0, 0x80040299, 282, 137},
    };
    for (const Step& step : steps) {
        panes.notices.clear();
        // The icon is reset to 0 before each step, so the check sees only what this state set; a 0
        // afterwards means the step left the icon alone.
        ShowNotificationIcon(0);
        Raise(primary.Get(), 100, {None(), Long(step.state), Result(step.result)});
        if (step.noticeId) {
            ASSERT_EQ(1u, panes.notices.size()) << step.state << " " << std::hex << step.result;
            EXPECT_EQ(SessionErrorText(step.noticeId, static_cast<HRESULT>(step.result), L"Alice Demo"),
                      panes.notices[0]);
            wchar_t code[16];
            // The code is written as 8 uppercase hex digits, for example 80040213, and must appear
            // in the notice.
            swprintf(code, ARRAYSIZE(code), L"%08X", static_cast<unsigned>(step.result));
            EXPECT_NE(std::wstring::npos, panes.notices[0].find(code)) << "the notice names the result code";
        } else {
            EXPECT_TRUE(panes.notices.empty()) << step.state << " " << std::hex << step.result;
        }
        EXPECT_EQ(step.icon, NotificationIconId()) << step.state;
    }
    // String 26 names the account.
    EXPECT_NE(std::wstring::npos, SessionErrorText(26, 0, L"Alice Demo").find(L"Alice Demo"));

    // Another account's state leaves the icon alone.
    ShowNotificationIcon(0);
    // Raised on other, which moves no icon, so it stays at 0.
    Raise(other.Get(), 100, {None(), Long(500), Long(0)});
    EXPECT_EQ(0, NotificationIconId());
}

TEST_F(ConnectionEventTest, TheIconFollowsThePrimaryAccountsOwnStatus)
{
    ASSERT_TRUE(primary->CreateSession());
    AIMCC::IAccSession* session = primary->Session();
    VARIANT on;
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    VARIANT off = on;
    off.boolVal = VARIANT_FALSE;
    VARIANT away;
    away.vt = VT_BSTR;
    away.bstrVal = SysAllocString(L"Out for lunch");

    // The steps follow PresenceIconId's table: invisible alone gives 137, an away message gives
    // 138 whether invisible or not, and neither gives 136.
    ShowNotificationIcon(0);
    ASSERT_HRESULT_SUCCEEDED(session->put_Property(AIMCC::AccSessionProp::Invisible, on));
    // The icon follows the session's change events, so messages are pumped until it moves.
    EXPECT_TRUE(PumpUntil([] { return NotificationIconId() == 137; }));
    ASSERT_HRESULT_SUCCEEDED(session->put_Property(AIMCC::AccSessionProp::AwayMessage, away));
    EXPECT_TRUE(PumpUntil([] { return NotificationIconId() == 138; }));
    ASSERT_HRESULT_SUCCEEDED(session->put_Property(AIMCC::AccSessionProp::AwayMessage, None()));
    EXPECT_TRUE(PumpUntil([] { return NotificationIconId() == 137; }));
    ASSERT_HRESULT_SUCCEEDED(session->put_Property(AIMCC::AccSessionProp::Invisible, off));
    EXPECT_TRUE(PumpUntil([] { return NotificationIconId() == 136; }));
    VariantClear(&away);
    // The changes also made the buddy list redraw at least once.
    EXPECT_TRUE(std::find(list.calls.begin(), list.calls.end(), "Redraw") != list.calls.end());
}

TEST_F(ConnectionEventTest, ConnectsToASessionOnce)
{
    ASSERT_TRUE(primary->CreateSession());
    // This extra reference keeps the session alive after ReleaseSession, so IsConnected can still
    // be asked about it.
    ComPtr<AIMCC::IAccSession> held(primary->Session());
    AIMCC::IAccSession* session = held.Get();
    EXPECT_TRUE(primary->IsConnected(session));
    // Creating the session already connected the connection to it, so a second Connect is refused.
    EXPECT_EQ(E_UNEXPECTED, primary->Connect(session));

    ComPtr<CRecordingSink> sink = CRecordingSink::Make();
    // Disconnect answers 1 (S_FALSE) when there is nothing to undo, both before Connect and after
    // the first Disconnect.
    EXPECT_EQ(1, sink->Disconnect(session)) << "not connected yet";
    ASSERT_EQ(S_OK, sink->Connect(session));
    EXPECT_EQ(E_UNEXPECTED, sink->Connect(session));
    EXPECT_EQ(S_OK, sink->Disconnect(session));
    EXPECT_EQ(1, sink->Disconnect(session));

    primary->ReleaseSession();
    EXPECT_FALSE(primary->IsConnected(session));
}

// True for a VT_BOOL that is not false or for a non-null object; any other type, or a failed read,
// counts as unset.
bool PropertyIsSet(AIMCC::IAccSession* session, long property)
{
    VARIANT value;
    VariantInit(&value);
    bool set = false;
    if (SUCCEEDED(session->get_Property(property, &value))) {
        if (value.vt == VT_BOOL)
            set = value.boolVal != VARIANT_FALSE;
        else if (value.vt == VT_DISPATCH)
            set = value.pdispVal != nullptr;
    }
    VariantClear(&value);
    return set;
}

TEST_F(ConnectionEventTest, TheSignOnOptionAppliesOnlyToASignOnTheUserStarted)
{
    ASSERT_TRUE(primary->CreateSession());
    AIMCC::IAccSession* session = primary->Session();
    struct Step {
        bool byUser;
        int option;
        long state;
        bool invisible;
        bool away;
    } steps[] = {
        {false, 3, 100, false, false},
        {true, 3, 100, true, false},
        {true, 2, 500, true, true},
        {false, 1, 500, true, true},
        {true, 1, 500, false, false},
    };
    for (const Step& step : steps) {
        SetSignOnStartedByUser(step.byUser);
        SetSignOnOption(step.option);
        // The session's flags carry over from step to step, so a step the user did not start must
        // leave them as the previous step did.
        Raise(primary.Get(), 100, {None(), Long(step.state), Long(0)});
        // The step's index, used in failure messages.
        const int index = static_cast<int>(&step - steps);
        EXPECT_EQ(step.invisible, PropertyIsSet(session, AIMCC::AccSessionProp::Invisible)) << index;
        EXPECT_EQ(step.away, PropertyIsSet(session, AIMCC::AccSessionProp::AwayMessage)) << index;
    }
    // The globals are restored so later tests start with a sign-on the user did not start.
    SetSignOnStartedByUser(false);
    SetSignOnOption(1);
}

TEST_F(ConnectionEventTest, OfferedSessionObjectsWaitUntilTheyClose)
{
    // Any object of the layer stands in for an offered IM session here.
    ASSERT_TRUE(other->CreateSession());
    IDispatch* offered = other->Session();
    VARIANT object;
    object.vt = VT_DISPATCH;
    object.pdispVal = offered;

    // Event 500 with kind 2 keeps nothing, while with kind Im it keeps the object. Event 501 with
    // Ready leaves it pending, and with Closed removes it.
    Raise(primary.Get(), 500, {None(), object, Long(2)});
    EXPECT_EQ(0u, primary->PendingSessionCount()) << "kind 2 is not kept";
    Raise(primary.Get(), 500, {None(), object, Long(AIMCC::AccSecondaryType::Im)});
    EXPECT_EQ(1u, primary->PendingSessionCount());
    Raise(primary.Get(), 501, {None(), object, Long(AIMCC::AccSecondaryState::Ready), Long(0)});
    EXPECT_EQ(1u, primary->PendingSessionCount());
    Raise(primary.Get(), 501, {None(), object, Long(AIMCC::AccSecondaryState::Closed), Long(0)});
    EXPECT_EQ(0u, primary->PendingSessionCount());
}

TEST(AccObjectTest, AnswersItsInterfacesOnly)
{
    ComPtr<CAIMConnection> connection = CAIMConnection::Create();
    ComPtr<CUserPrefs> prefs = CUserPrefs::Create();
    ASSERT_TRUE(connection && prefs);
    struct Case {
        IUnknown* object;
        IID iid;
        bool answered;
    } cases[] = {
        {static_cast<IDispatch*>(connection.Get()), IID_IUnknown, true},
        {static_cast<IDispatch*>(connection.Get()), IID_IDispatch, true},
        {static_cast<IDispatch*>(connection.Get()), AIMCC::DIID_DAccEvents, true},
        {static_cast<IDispatch*>(connection.Get()), AIMCC::IID_IAccPreferencesHook, false},
        {prefs.Get(), IID_IUnknown, true},
        {prefs.Get(), AIMCC::IID_IAccPreferencesHook, true},
        {prefs.Get(), AIMCC::IID_IAccPreferencesHook2, true},
        {prefs.Get(), IID_IDispatch, false},
    };
    for (const Case& c : cases) {
        // Preset to a non-null value, so a refused QueryInterface must set it to null, as COM
        // requires.
        void* answer = reinterpret_cast<void*>(1);
        const HRESULT hr = c.object->QueryInterface(c.iid, &answer);
        EXPECT_EQ(c.answered ? S_OK : E_NOINTERFACE, hr) << (&c - cases);
        EXPECT_EQ(c.answered, answer != nullptr) << (&c - cases);
        if (answer && c.answered)
            static_cast<IUnknown*>(answer)->Release();
    }
    // Every answer counted one reference, and gave it back.
    IUnknown* raw = prefs.Get();
    raw->AddRef();
    // Release returns the count left; 1 means only the ComPtr's reference remains, so every
    // successful answer was released.
    EXPECT_EQ(1u, raw->Release());
}

TEST(PresenceIconTest, ForwardingThenAwayThenInvisible)
{
    struct Case {
        bool forwarding, away, invisible;
        int icon;
    } cases[] = {
        {false, false, false, 136}, {false, false, true, 137}, {false, true, false, 138},
        {false, true, true, 138},   {true, true, true, 139},   {true, false, false, 139},
    };
    // Forwarding decides first, then an away message, then invisibility.
    for (const Case& c : cases)
        EXPECT_EQ(c.icon, PresenceIconId(c.forwarding, c.away, c.invisible))
            << c.forwarding << c.away << c.invisible;
}

TEST(ServerAddressTest, OnlyWebPagesAreOpened)
{
    struct Case {
        const wchar_t* url;
        bool opened;
    } cases[] = {
        {L"http://aim.example/profile?id=1", true},
        {L"HTTPS://aim.example/", true},
        {L"https://", false},
        {L"http:///etc", false},
        {L"file:///C:/Windows/system32/calc.exe", false},
        {L"C:\\Windows\\system32\\calc.exe", false},
        {L"calc.exe", false},
        {L"javascript:alert(1)", false},
        {L"ms-settings:", false},
        {L"http://aim.example/\" --flag", false},
        {L"http://aim.example/\r\nx", false},
        {L"", false},
    };
    // Only an http or https address with a host is opened, whatever the case of the scheme; bare
    // paths, other schemes, quotes and line breaks are all refused.
    for (const Case& c : cases)
        EXPECT_EQ(c.opened, IsOpenableServerAddress(c.url)) << std::string(c.url, c.url + wcslen(c.url));
}

TEST(AdditionalAccountsTest, EachNonEmptyNameOnceAndNoneSignedOnAlready)
{
    struct Case {
        std::vector<std::wstring> listed;
        std::vector<std::wstring> signedOn;
        std::vector<std::wstring> expected;
    } cases[] = {
        // An empty entry first no longer shifts the ones after it.
        {{L"", L"Bob Demo"}, {L"Alice Demo"}, {L"Bob Demo"}},
        {{L"Bob Demo", L"  ", L"Carol"}, {L"Alice Demo"}, {L"Bob Demo", L"Carol"}},
        {{L"bobdemo", L"Bob Demo", L"BOB DEMO"}, {L"Alice Demo"}, {L"bobdemo"}},
        {{L"alicedemo", L"Bob Demo"}, {L"Alice Demo", L"Bob Demo"}, {}},
        {{}, {L"Alice Demo"}, {}},
    };
    // Blank names are skipped and names are compared ignoring case and spaces. The first spelling
    // is kept, and names already signed on are left out.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, AdditionalAccountsToSignOn(c.listed, c.signedOn)) << (&c - cases);
}

} // namespace
