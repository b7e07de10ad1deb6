// A session over a scripted network, for what it keeps in step with the
// server besides the buddy list: the privacy preferences and the server's
// permit/deny settings (both ways), the blocked flag of users, the permission
// to start a conversation, stored messages, and the screen name's format.
#include "tests/aimcc/AccTestSupport.h"

#include <gtest/gtest.h>

using namespace AIMCC;
using namespace acctest;

namespace {

// Fixture with one scripted server, Bob as the only buddy; Carol, Dave, Mallory and Stranger are
// therefore non-buddies throughout.
class SessionPrivacyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        network_.buddyList.groups = {{L"Buddies", {{L"Bob", L"", L""}}}};
        ASSERT_HRESULT_SUCCEEDED(CreateScriptedSession(network_, &session_));
        // The recorder is connected before any other call, so every event the session raises from
        // here on can be waited for.
        ASSERT_HRESULT_SUCCEEDED(sink_->Connect(session_.Get()));
        // The preference hook goes in before the preferences are fetched; tests write
        // hook_->values directly to seed what the session reads at sign-on.
        ASSERT_HRESULT_SUCCEEDED(session_->put_PrefsHook(hook_.Get()));
        ASSERT_HRESULT_SUCCEEDED(session_->put_Identity(CBstr(L"Alice")));
        ASSERT_HRESULT_SUCCEEDED(session_->get_Prefs(&prefs_));
    }
    // The sink is disconnected first so teardown events are not recorded; once the session is
    // released, PumpPending runs whatever work is still queued.
    void TearDown() override
    {
        sink_->Disconnect();
        session_.Reset();
        PumpPending();
    }
    void SignOnAndWait()
    {
        // The privacy checks below run right after this, so by BuddyListReady the settings have
        // already been matched with the server.
        ASSERT_HRESULT_SUCCEEDED(session_->SignOn(CBstr(L"secret")));
        ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyListReady));
    }
    // The privacy the transport was last asked to store: mode, permitted, denied.
    std::vector<std::wstring> LastUpload() const
    {
        // Yields an empty vector when nothing was uploaded, so indexing the result (as in the test
        // on lists by position) needs an earlier upload.
        auto calls = network_.CallsOf(L"SetPrivacy");
        return calls.empty() ? std::vector<std::wstring>{} : calls.back().args;
    }
    ComPtr<IAccUser> User(const wchar_t* name)
    {
        ComPtr<IAccUser> user;
        // Users outside the buddy list, such as Carol, come back from GetUser too, which lets
        // their Blocked flag be read.
        session_->GetUser(CBstr(name), &user);
        return user;
    }
    void Incoming(const wchar_t* from, const wchar_t* text)
    {
        IncomingIm im;
        im.from = from;
        im.html = text;
        // Delivered through the network's event sink, as if the server had sent it.
        network_.Events()->OnImReceived(im);
    }

    CFakeNetwork network_;
    ComPtr<IAccSession> session_;
    ComPtr<IAccPreferences> prefs_;
    ComPtr<CEventRecorder> sink_ = CEventRecorder::Make();
    ComPtr<CMapHook> hook_ = CMapHook::Make();
};

// The server's DenySome arrives as mode "4", replacing the local "1"; its lists become the two
// list preferences.
TEST_F(SessionPrivacyTest, TheServersSettingsBecomeThePreferencesAtSignOn)
{
    // A local value the server's settings must overwrite.
    hook_->values[L"aimcc.privacy.mode"] = L"1";
    network_.buddyList.privacyStored = true;
    network_.buddyList.privacy = {AccPrivacyMode::DenySome, {L"carol"}, {L"dave", L"eve"}};
    SignOnAndWait();
    EXPECT_EQ(hook_->values[L"aimcc.privacy.mode"], L"4");
    EXPECT_EQ(hook_->ListOf(L"aimcc.privacy.permittedUsers"), std::vector<std::wstring>{L"carol"});
    EXPECT_EQ(hook_->ListOf(L"aimcc.privacy.deniedUsers"), (std::vector<std::wstring>{L"dave", L"eve"}));
    // The stored name is "dave", so the match is case-insensitive; Carol is on the permit list but
    // DenySome ignores that list.
    EXPECT_TRUE(PropertyBool(User(L"Dave").Get(), AccUserProp::Blocked));
    EXPECT_FALSE(PropertyBool(User(L"Carol").Get(), AccUserProp::Blocked));
    // Nothing goes back up: the server has them already.
    EXPECT_TRUE(network_.CallsOf(L"SetPrivacy").empty());
}

// The server has nothing stored (privacyStored stays false), so the local mode "3" with Bob
// permitted is uploaded, and Carol is blocked because mode 3 admits only the listed names.
TEST_F(SessionPrivacyTest, SettingsMadeHereGoUpWhenTheServerKeptNone)
{
    hook_->values[L"aimcc.privacy.mode"] = L"3";
    // A list element is kept under its list key plus an index.
    hook_->values[L"aimcc.privacy.permittedUsers.0"] = L"Bob";
    SignOnAndWait();
    // An empty list goes up as an empty string.
    EXPECT_EQ(LastUpload(), (std::vector<std::wstring>{L"3", L"Bob", L""}));
    EXPECT_TRUE(PropertyBool(User(L"Carol").Get(), AccUserProp::Blocked));
    EXPECT_FALSE(PropertyBool(User(L"Bob").Get(), AccUserProp::Blocked));
}

// No local settings and no server settings means there is nothing to send.
TEST_F(SessionPrivacyTest, DefaultSettingsAndNoneOnTheServerUploadNothing)
{
    SignOnAndWait();
    EXPECT_TRUE(network_.CallsOf(L"SetPrivacy").empty());
}

// Blocking and unblocking one user edits the list that the current mode
// reads; the flag follows and the server gets the result.
TEST_F(SessionPrivacyTest, BlockingEditsTheListTheModeReads)
{
    // Example rows: in mode 1, blocking switches to 4 and adds Carol to the denied list; in mode
    // 3, blocking removes her from the permitted list; in mode 2, unblocking switches to 3 with
    // Carol permitted; in mode 5 she is no buddy, so nothing changes.
    struct Case {
        const wchar_t* mode;
        const wchar_t* permitted;     // stored before, comma-free single names
        const wchar_t* denied;
        bool block;
        std::vector<std::wstring> upload;   // mode, permitted, denied
        bool blockedAfter;
    } cases[] = {
        {L"1", L"", L"", true, {L"4", L"", L"Carol"}, true},
        {L"4", L"", L"Carol", false, {L"4", L"", L""}, false},
        {L"3", L"Carol", L"", true, {L"3", L"", L""}, true},
        {L"3", L"", L"", false, {L"3", L"Carol", L""}, false},
        {L"2", L"", L"", false, {L"3", L"Carol", L""}, false},
        {L"5", L"", L"", true, {L"5", L"", L""}, true},    // not a buddy: blocked already
    };
    SignOnAndWait();
    // Every case uses one signed-on session, and each case sets mode and both lists first, so no
    // earlier case leaks into it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.mode) + (c.block ? L" block" : L" unblock"));
        ASSERT_HRESULT_SUCCEEDED(prefs_->SetValue(CBstr(L"aimcc.privacy.mode"), CVariant::Text(c.mode).Get()));
        ASSERT_HRESULT_SUCCEEDED(prefs_->SetValue(
            CBstr(L"aimcc.privacy.permittedUsers"),
            CVariant::TextArray(*c.permitted ? std::vector<std::wstring>{c.permitted} : std::vector<std::wstring>{}).Get()));
        ASSERT_HRESULT_SUCCEEDED(prefs_->SetValue(
            CBstr(L"aimcc.privacy.deniedUsers"),
            CVariant::TextArray(*c.denied ? std::vector<std::wstring>{c.denied} : std::vector<std::wstring>{}).Get()));
        ComPtr<IAccUser> carol = User(L"Carol");
        ASSERT_HRESULT_SUCCEEDED(carol->put_Property(AccUserProp::Blocked, CVariant::Bool(c.block).Get()));
        // Only the last upload is compared, so it must hold the state after the change, whichever
        // call sent it.
        EXPECT_EQ(LastUpload(), c.upload);
        EXPECT_EQ(PropertyBool(carol.Get(), AccUserProp::Blocked), c.blockedAfter);
    }
    // The account itself is never blocked.
    EXPECT_EQ(User(L"Alice")->put_Property(AccUserProp::Blocked, CVariant::Bool(true).Get()), E_INVALIDARG);
}

// Writing an indexed key adds one name, and that alone triggers an upload.
TEST_F(SessionPrivacyTest, ANameAddedToAListByItsPositionGoesToTheServer)
{
    SignOnAndWait();
    ASSERT_HRESULT_SUCCEEDED(prefs_->SetValue(CBstr(L"aimcc.privacy.mode"), CVariant::Text(L"4").Get()));
    ASSERT_HRESULT_SUCCEEDED(prefs_->SetValue(CBstr(L"aimcc.privacy.deniedUsers.0"), CVariant::Text(L"Mallory").Get()));
    EXPECT_EQ(LastUpload(), (std::vector<std::wstring>{L"4", L"", L"Mallory"}));
    ComPtr<IAccUser> mallory = User(L"Mallory");
    EXPECT_TRUE(PropertyBool(mallory.Get(), AccUserProp::Blocked));
    // A stored mode no one knows reads as "permit all"; the flag follows and is announced.
    sink_->Clear();
    // Mode 9 is outside the known modes and is uploaded as "1".
    ASSERT_HRESULT_SUCCEEDED(prefs_->SetValue(CBstr(L"aimcc.privacy.mode"), CVariant::Text(L"9").Get()));
    EXPECT_EQ(LastUpload()[0], L"1");
    EXPECT_FALSE(PropertyBool(mallory.Get(), AccUserProp::Blocked));
    auto announced = sink_->WaitFor(AccEvent::BuddyChange, [&](const RecordedEvent& e) {
        // Argument 3 is the property id and argument 2 the user object; both must match.
        return e.Long(3) == AccUserProp::Blocked && e.Object(2) == static_cast<IDispatch*>(mallory.Get());
    });
    ASSERT_TRUE(announced);
    EXPECT_TRUE(announced->Property(1, AccUserProp::Blocked).Get().boolVal == VARIANT_TRUE);
}

// Strangers fall under the "2" setting, which refuses them, and buddies under "1", which asks
// first.
TEST_F(SessionPrivacyTest, ThePermissionDecidesHowANewConversationStarts)
{
    hook_->values[L"aimcc.im.standard.permissions.nonBuddies"] = L"2";
    hook_->values[L"aimcc.im.standard.permissions.buddies"] = L"1";
    SignOnAndWait();
    sink_->Clear();
    // Refused: a stranger's message is dropped without a trace.
    Incoming(L"Stranger", L"buy now");
    // Asked: a buddy's conversation is offered, its messages held.
    Incoming(L"Bob", L"first");
    // Both of Bob's messages go into a single offered conversation, so only one offer is expected.
    Incoming(L"Bob", L"second");
    auto offered = sink_->WaitFor(AccEvent::SecondarySessionState);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->Long(2), AccSecondaryState::Offered);
    // Queued events are delivered before anything is counted; no MessageReceived shows that the
    // messages are held.
    PumpPending();
    EXPECT_EQ(sink_->Count(AccEvent::SecondarySessionOffered), 1u);
    EXPECT_EQ(sink_->Count(AccEvent::MessageReceived), 0u);

    // Rejecting closes it; the held messages are gone with it.
    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(offered->Object(1)->QueryInterface(IID_PPV_ARGS(&im)));
    // Rejecting gives the reason code and moves the session to Closed.
    ASSERT_HRESULT_SUCCEEDED(im->Reject(ACC_E_DECLINED));
    auto closed = sink_->WaitFor(AccEvent::SecondarySessionState, [](const RecordedEvent& e) {
        return e.Long(2) == AccSecondaryState::Closed;
    });
    ASSERT_TRUE(closed);
    PumpPending();
    EXPECT_EQ(sink_->Count(AccEvent::MessageReceived), 0u);

    // A conversation the client opened itself takes messages at once.
    ComPtr<IAccImSession> opened;
    ASSERT_HRESULT_SUCCEEDED(session_->CreateImSession(CBstr(L"Bob"), AccImMode::Im, &opened));
    // A session the client opened needs no accepting, so Accept reports S_FALSE.
    EXPECT_EQ(opened->Accept(), S_FALSE);
    Incoming(L"Bob", L"third");
    auto received = sink_->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    // The message is routed to the session already open for Bob.
    EXPECT_EQ(received->Object(1), static_cast<IDispatch*>(opened.Get()));
}

TEST_F(SessionPrivacyTest, StoredMessagesComeMarkedOfflineAndTheRequestEnds)
{
    IncomingIm stored;
    stored.from = L"Bob";
    stored.html = L"while you were out";
    stored.offline = true;
    // Handed back by the scripted server when stored messages are requested.
    network_.storedIms = {stored};
    CVariant holder;
    // The storage object comes as a dispatch pointer inside a VARIANT.
    ASSERT_HRESULT_SUCCEEDED(session_->get_Property(AccSessionProp::ImStorage, holder.Out()));
    ComPtr<IAccImStorage> storage;
    ASSERT_HRESULT_SUCCEEDED(holder.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&storage)));

    // Signed off, the request ends at once with the reason.
    long request = 0;
    // While signed off, the request is still given an id, then forgotten with ACC_E_NOT_CONNECTED.
    ASSERT_HRESULT_SUCCEEDED(storage->RetrieveStored(CVariant().Get(), &request));
    auto early = sink_->WaitFor(AccEvent::RequestForget);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->Long(1), request);
    EXPECT_EQ(early->Long(2), ACC_E_NOT_CONNECTED);

    SignOnAndWait();
    ASSERT_HRESULT_SUCCEEDED(storage->RetrieveStored(CVariant().Get(), &request));
    // The earlier request's RequestForget is still recorded, so the match is on the new id.
    auto done = sink_->WaitFor(AccEvent::RequestForget, [&](const RecordedEvent& e) { return e.Long(1) == request; });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Long(2), S_OK);
    auto received = sink_->Of(AccEvent::MessageReceived);
    ASSERT_EQ(received.size(), 1u);
    CVariant flags = received[0].Property(3, AccImProp::Flags);
    long bits = 0;
    VariantToLong(flags.Get(), bits);
    // Other flag bits may be set; only the Offline bit is tested.
    EXPECT_EQ(bits & AccImFlags::Offline, AccImFlags::Offline);
}

TEST_F(SessionPrivacyTest, AScreenNameFormatTheServerRefusesLeavesTheIdentity)
{
    SignOnAndWait();
    // The scripted server now refuses the edit.
    network_.editResult = E_INVALIDARG;
    // The call itself succeeds; the refusal arrives later as a PreferenceChange carrying the
    // error.
    ASSERT_EQ(prefs_->SetValue(CBstr(L"aimcc.general.screenNameFormat"), CVariant::Text(L"A L I C E").Get()), S_OK);
    auto refused = sink_->WaitFor(AccEvent::PreferenceChange, [](const RecordedEvent& e) {
        return e.Text(1) == L"aimcc.general.screenNameFormat" && e.Long(2) == E_INVALIDARG;
    });
    ASSERT_TRUE(refused);
    BSTR identity = nullptr;
    ASSERT_HRESULT_SUCCEEDED(session_->get_Identity(&identity));
    // The refused format leaves the identity as it was.
    EXPECT_STREQ(identity, L"Alice");
    SysFreeString(identity);
    // Signed off nothing can be asked.
    session_->SignOff();
    // Signed off, the request fails at once instead of through an event.
    EXPECT_EQ(prefs_->SetValue(CBstr(L"aimcc.general.screenNameFormat"), CVariant::Text(L"ALICE").Get()),
              ACC_E_NOT_CONNECTED);
}

} // namespace
