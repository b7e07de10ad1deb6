// Chat rooms end to end: sessions made by ordinal 111 of acccore.dll enter a
// room of the local server running in this process, see each other come and
// go, talk, invite a third account that accepts (or declines), and take no
// harm from malformed invitations a raw client sends them.
#include <winsock2.h>

#include "aimcc/include/AccHelpers.h"
#include "aimcc/oscar/Oscar.h"
#include "native/tests/TestClient.h"
#include "tests/aimcc/AccTestSupport.h"
#include "tests/aimcc/DllAccount.h"
#include "tests/common/TestSupport.h"

#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace AIMCC;
using namespace acctest;

namespace {

// Accounts are given in the server's text format, one key per line and a blank line after each
// account. Alice and Bob list each other in the group Buddies; Carol and Mallory have no buddies.
const char kAccounts[] = "account Alice Demo\npassword welcome1\ngroup Buddies\nbuddy Bob Demo\n\n"
                         "account Bob Demo\npassword welcome2\ngroup Buddies\nbuddy Alice Demo\n\n"
                         "account Carol Smith\npassword welcome3\n\n"
                         "account Mallory\npassword welcome4\n";

// This is the capability the session must report for chat. The first test compares it without
// regard to case.
const wchar_t kChatCapability[] = L"{748F2420-6287-11D1-8222-444553540000}";

// Returns the user's Name as text, or an empty string when the object is null, is not an IAccUser,
// or gives no name. A predicate comparing names then simply fails instead of crashing.
std::wstring NameOf(IDispatch* user)
{
    CVariant name;
    ComPtr<IAccUser> u;
    if (!user || FAILED(user->QueryInterface(IID_PPV_ARGS(&u))) || FAILED(u->get_Property(AccUserProp::Name, name.Out())))
        return L"";
    std::wstring text;
    VariantToText(name.Get(), text);
    return text;
}

// Asks the message for its text as text/plain and copies it. The BSTR is then freed, and a null
// one becomes an empty string.
std::wstring TextOf(IDispatch* message)
{
    ComPtr<IAccIm> im;
    if (!message || FAILED(message->QueryInterface(IID_PPV_ARGS(&im))))
        return L"";
    BSTR text = nullptr;
    im->GetConvertedText(CBstr(L"text/plain"), &text);
    std::wstring out = text ? text : L"";
    SysFreeString(text);
    return out;
}

// A property that cannot be read gives empty text, so the EXPECT_EQ that uses it fails cleanly.
std::wstring TextProperty(IAccObject* object, long id)
{
    CVariant value;
    std::wstring text;
    if (SUCCEEDED(object->get_Property(id, value.Out())))
        VariantToText(value.Get(), text);
    return text;
}

// The elements of an array property (VT_ARRAY | VT_VARIANT), in order:
// users by their names, texts as they are.
std::vector<std::wstring> ArrayProperty(IAccObject* object, long id)
{
    CVariant value;
    std::vector<std::wstring> items;
    // Any value other than a VT_VARIANT array yields an empty list.
    if (FAILED(object->get_Property(id, value.Out())) || value.Get().vt != (VT_ARRAY | VT_VARIANT))
        return items;
    SAFEARRAY* array = value.Get().parray;
    // high starts one below low, so the loop runs zero times if the bound calls leave the values
    // untouched.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        VARIANT element;
        VariantInit(&element);
        // SafeArrayGetElement hands back a copy, which is why every element is cleared after use.
        // Elements that are neither VT_DISPATCH nor VT_BSTR are skipped, so the list can be
        // shorter than the array.
        SafeArrayGetElement(array, &i, &element);
        if (element.vt == VT_DISPATCH)
            items.push_back(NameOf(element.pdispVal));
        else if (element.vt == VT_BSTR)
            items.push_back(element.bstrVal ? element.bstrVal : L"");
        VariantClear(&element);
    }
    return items;
}

std::vector<std::wstring> Members(IAccImSession* room)
{
    return ArrayProperty(room, AccImSessionProp::Members);
}

// Identity is compared through IUnknown, as COM requires, because an event's IDispatch and the
// caller's interface pointer can differ in value for the same object.
bool Is(const RecordedEvent& e, size_t i, IUnknown* object)
{
    ComPtr<IUnknown> a, b;
    if (!e.Object(i) || !object)
        return false;
    e.Object(i)->QueryInterface(IID_PPV_ARGS(&a));
    object->QueryInterface(IID_PPV_ARGS(&b));
    return a.Get() == b.Get();
}

class OscarChatTest : public ::testing::Test {
protected:
    // The order matters. The server starts first so its login port is known, then the DLL is
    // loaded, and only then are the three sessions created pointing at that port.
    void SetUp() override
    {
        std::vector<oscar::server::Account> accounts;
        std::string error;
        ASSERT_TRUE(oscar::server::ParseAccounts(kAccounts, accounts, &error)) << error;
        oscar::server::OscarServer::Options options;
        server_ = std::make_unique<oscar::server::OscarServer>(accounts, options);
        ASSERT_TRUE(server_->Start(&error)) << error;
        ASSERT_HRESULT_SUCCEEDED(library_.Load((ExeFolder() + L"acccore.dll").c_str()));
        ASSERT_HRESULT_SUCCEEDED(alice_.Create(L"Alice Demo", server_->LoginPort()));
        ASSERT_HRESULT_SUCCEEDED(bob_.Create(L"Bob Demo", server_->LoginPort()));
        ASSERT_HRESULT_SUCCEEDED(carol_.Create(L"Carol Smith", server_->LoginPort()));
    }
    // Sessions are closed before the server stops. PumpPending runs what their sign-offs left
    // pending on this thread.
    void TearDown() override
    {
        alice_.Close();
        bob_.Close();
        carol_.Close();
        PumpPending();
        if (server_)
            server_->Stop();
    }

    // Signs on and waits until the server has the account on line ("client
    // online" is the last thing sent before 500; the server takes it in its own time).
    void SignOn(DllAccount& account, const wchar_t* password, const char* name)
    {
        // SignOn returns the final state. Offline, or a negative code for a failed call, a timeout
        // or a missing buddy list, stops the test here.
        ASSERT_EQ(account.SignOn(password), AccState::Online);
        ASSERT_TRUE(PumpUntil([&] { return server_->IsOnline(name); }));
    }

    // Opens a room and waits until the account is in it.
    static ComPtr<IAccImSession> Open(DllAccount& account, const wchar_t* name)
    {
        ComPtr<IAccImSession> room;
        // The second argument is the exchange. This server has exchange 4 but not 5, as the
        // refused "Lobby" below shows, and it keys rooms as "4-0-" plus the name.
        HRESULT hr = account.session->CreateChatRoom(CBstr(name), 4, 0, &room);
        EXPECT_HRESULT_SUCCEEDED(hr);
        if (FAILED(hr))
            return nullptr;
        IAccImSession* raw = room.Get();
        // Only this room's Ready event counts, matched by identity, because other sessions' state
        // events pass through the same sink.
        auto ready = account.sink->WaitFor(AccEvent::SecondarySessionState, [raw](const RecordedEvent& e) {
            return Is(e, 1, raw) && e.Long(2) == AccSecondaryState::Ready;
        });
        EXPECT_TRUE(ready) << "not let in";
        return ready ? room : nullptr;
    }

    // Waits for the given event (joined or left) about this room whose second object is the named
    // user.
    static bool WaitMember(DllAccount& account, DISPID event, IAccImSession* room, const wchar_t* name)
    {
        return account.sink
            ->WaitFor(event, [&](const RecordedEvent& e) { return Is(e, 1, room) && NameOf(e.Object(2)) == name; })
            .has_value();
    }

    static void Say(IAccImSession* room, const wchar_t* text)
    {
        ComPtr<IAccIm> message;
        ASSERT_HRESULT_SUCCEEDED(room->CreateIm(CBstr(text), CBstr(L"text/plain"), &message));
        ASSERT_HRESULT_SUCCEEDED(room->SendIm(message.Get()));
    }

    static bool WaitHeard(DllAccount& account, IAccImSession* room, const wchar_t* from, const wchar_t* text)
    {
        return account.sink
            ->WaitFor(AccEvent::MessageReceived,
                      [&](const RecordedEvent& e) {
                          // Room, sender and plain text must all match; a message from anyone
                          // else, or in another room, is passed over.
                          return Is(e, 1, room) && NameOf(e.Object(2)) == from && TextOf(e.Object(3)) == text;
                      })
            .has_value();
    }

    // The chat session offered by an invitation (events 500, then 501 with state 50).
    static ComPtr<IAccImSession> Offered(DllAccount& account)
    {
        // Takes the first offered session in the sink, whatever its kind. Each test expects only
        // one offer pending at that point.
        auto offered = account.sink->WaitFor(AccEvent::SecondarySessionState, [](const RecordedEvent& e) {
            return e.Long(2) == AccSecondaryState::Offered;
        });
        ComPtr<IAccImSession> room;
        if (offered)
            offered->Object(1)->QueryInterface(IID_PPV_ARGS(&room));
        return room;
    }

    // Members are destroyed in reverse order, so the accounts release their sessions before
    // server_ and library_ go, and the DLL stays loaded while its objects live.
    CAccLibrary library_;
    std::unique_ptr<oscar::server::OscarServer> server_;
    DllAccount alice_;
    DllAccount bob_;
    DllAccount carol_;
};

TEST_F(OscarChatTest, TwoMembersTalkSeeEachOtherComeAndGoAndAnInvitedThirdJoins)
{
    SignOn(alice_, L"welcome1", "Alice Demo");
    SignOn(bob_, L"welcome2", "Bob Demo");
    SignOn(carol_, L"welcome3", "Carol Smith");

    ComPtr<IAccImSession> aliceRoom = Open(alice_, L"Tea Room");
    ASSERT_TRUE(aliceRoom);
    EXPECT_EQ(L"Tea Room", TextProperty(aliceRoom.Get(), AccImSessionProp::RoomName));
    EXPECT_EQ(AccImMode::Chat, PropertyLong(aliceRoom.Get(), AccImSessionProp::Mode));
    // Alice is told of her own arrival, as every member is.
    ASSERT_TRUE(WaitMember(alice_, AccEvent::ChatMemberJoined, aliceRoom.Get(), L"Alice Demo"));

    // Bob names the room in another case and comes into the same one.
    ComPtr<IAccImSession> bobRoom = Open(bob_, L"tea room");
    ASSERT_TRUE(bobRoom);
    ASSERT_TRUE(WaitMember(bob_, AccEvent::ChatMemberJoined, bobRoom.Get(), L"Bob Demo"));
    // Members is compared as an ordered list, so the room must report Alice, who entered first,
    // before Bob.
    EXPECT_EQ((std::vector<std::wstring>{L"Alice Demo", L"Bob Demo"}), Members(bobRoom.Get()));
    ASSERT_TRUE(WaitMember(alice_, AccEvent::ChatMemberJoined, aliceRoom.Get(), L"Bob Demo"));
    EXPECT_EQ((std::vector<std::wstring>{L"Alice Demo", L"Bob Demo"}), Members(aliceRoom.Get()));

    // The é and the CJK character check that non-ASCII text survives the trip through the server.
    Say(aliceRoom.Get(), L"Hello room \u00e9\u4e2d");
    EXPECT_TRUE(alice_.sink->WaitFor(AccEvent::MessageSent, [&](const RecordedEvent& e) {
        return Is(e, 1, aliceRoom.Get()) && TextOf(e.Object(3)) == L"Hello room \u00e9\u4e2d";
    }));
    EXPECT_TRUE(WaitHeard(bob_, bobRoom.Get(), L"Alice Demo", L"Hello room \u00e9\u4e2d"));
    Say(bobRoom.Get(), L"Hi Alice");
    EXPECT_TRUE(WaitHeard(alice_, aliceRoom.Get(), L"Bob Demo", L"Hi Alice"));

    // Alice invites Carol, who is offered the room and accepts.
    long request = 0;
    // The request number identifies this invitation, and InviteResult carries it back as its
    // second value.
    ASSERT_HRESULT_SUCCEEDED(aliceRoom->Invite(CBstr(L"Carol Smith"), CBstr(L"Join us"), &request));
    EXPECT_NE(0, request);
    ComPtr<IAccImSession> carolRoom = Offered(carol_);
    ASSERT_TRUE(carolRoom);
    EXPECT_TRUE(carol_.sink->WaitFor(AccEvent::SecondarySessionOffered, [&](const RecordedEvent& e) {
        return Is(e, 1, carolRoom.Get()) && e.Long(2) == AccSecondaryType::Im;
    }));
    EXPECT_EQ(AccImMode::Chat, PropertyLong(carolRoom.Get(), AccImSessionProp::Mode));
    EXPECT_EQ(AccImMode::Chat, PropertyLong(carolRoom.Get(), AccImSessionProp::OfferedMode));
    EXPECT_EQ(L"Tea Room", TextProperty(carolRoom.Get(), AccImSessionProp::RoomName));
    EXPECT_EQ(L"Join us", TextProperty(carolRoom.Get(), AccImSessionProp::InviteText));
    EXPECT_EQ(L"Alice Demo", TextProperty(carolRoom.Get(), AccImSessionProp::RemoteName));
    // Accepting moves Carol's offered session to Ready and makes her a member that the other two
    // see join.
    ASSERT_HRESULT_SUCCEEDED(carolRoom->Accept());
    IAccImSession* carolRaw = carolRoom.Get();
    ASSERT_TRUE(carol_.sink->WaitFor(AccEvent::SecondarySessionState, [carolRaw](const RecordedEvent& e) {
        return Is(e, 1, carolRaw) && e.Long(2) == AccSecondaryState::Ready;
    }));
    ASSERT_TRUE(WaitMember(alice_, AccEvent::ChatMemberJoined, aliceRoom.Get(), L"Carol Smith"));
    ASSERT_TRUE(WaitMember(bob_, AccEvent::ChatMemberJoined, bobRoom.Get(), L"Carol Smith"));
    // The answer gives the room, the request number, the invitee's name and S_OK for an
    // acceptance.
    auto answer = alice_.sink->WaitFor(AccEvent::InviteResult);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(Is(*answer, 1, aliceRoom.Get()));
    EXPECT_EQ(request, answer->Long(2));
    EXPECT_EQ(L"Carol Smith", answer->Text(3));
    EXPECT_EQ(S_OK, answer->Long(4));
    ASSERT_TRUE(WaitMember(carol_, AccEvent::ChatMemberJoined, carolRoom.Get(), L"Carol Smith"));
    EXPECT_EQ((std::vector<std::wstring>{L"Alice Demo", L"Bob Demo", L"Carol Smith"}), Members(carolRoom.Get()));
    Say(carolRoom.Get(), L"Thanks");
    EXPECT_TRUE(WaitHeard(alice_, aliceRoom.Get(), L"Carol Smith", L"Thanks"));

    // Bob leaves the room; Carol signs off altogether.
    ASSERT_HRESULT_SUCCEEDED(bobRoom->Close());
    EXPECT_TRUE(bob_.sink->WaitFor(AccEvent::SecondarySessionState, [&](const RecordedEvent& e) {
        return Is(e, 1, bobRoom.Get()) && e.Long(2) == AccSecondaryState::Closed;
    }));
    EXPECT_TRUE(WaitMember(alice_, AccEvent::ChatMemberLeft, aliceRoom.Get(), L"Bob Demo"));
    EXPECT_TRUE(WaitMember(carol_, AccEvent::ChatMemberLeft, carolRoom.Get(), L"Bob Demo"));
    carol_.Close();
    EXPECT_TRUE(WaitMember(alice_, AccEvent::ChatMemberLeft, aliceRoom.Get(), L"Carol Smith"));
    EXPECT_EQ(std::vector<std::wstring>{L"Alice Demo"}, Members(aliceRoom.Get()));
    // On the server's side, only Alice is left in the room keyed "4-0-Tea Room".
    EXPECT_EQ(std::vector<std::string>{"Alice Demo"}, server_->ChatMembers("4-0-Tea Room"));

    // Each account offers chat, and sees a peer that does.
    VARIANT_BOOL chat = VARIANT_FALSE;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->HasCapability(CBstr(kChatCapability), &chat));
    EXPECT_EQ(VARIANT_TRUE, chat);
    // File sharing is a later stage.
    ASSERT_HRESULT_SUCCEEDED(alice_.session->HasCapability(CBstr(L"{09461348-4C7F-11D1-8222-444553540000}"), &chat));
    EXPECT_EQ(VARIANT_FALSE, chat);
    // Bob's capabilities as Alice's session sees them. CompareStringOrdinal with TRUE ignores
    // case, so any spelling of the chat capability counts.
    std::vector<std::wstring> caps = ArrayProperty(alice_.User(L"Bob Demo").Get(), AccUserProp::Capabilities);
    EXPECT_TRUE(std::any_of(caps.begin(), caps.end(), [](const std::wstring& cap) {
        return CompareStringOrdinal(cap.c_str(), -1, kChatCapability, -1, TRUE) == CSTR_EQUAL;
    })) << caps.size();
}

TEST_F(OscarChatTest, ADeclinedOrUndeliverableInvitationIsAnsweredAndARoomCanBeRefused)
{
    SignOn(alice_, L"welcome1", "Alice Demo");
    SignOn(bob_, L"welcome2", "Bob Demo");
    ComPtr<IAccImSession> room = Open(alice_, L"Quiet Room");
    ASSERT_TRUE(room);

    long request = 0;
    ASSERT_HRESULT_SUCCEEDED(room->Invite(CBstr(L"Bob Demo"), CBstr(L"Come?"), &request));
    ComPtr<IAccImSession> offered = Offered(bob_);
    ASSERT_TRUE(offered);
    // Declining closes Bob's offered session, and Alice gets an answer carrying ACC_E_DECLINED.
    ASSERT_HRESULT_SUCCEEDED(offered->Reject(ACC_E_DECLINED));
    EXPECT_TRUE(bob_.sink->WaitFor(AccEvent::SecondarySessionState, [&](const RecordedEvent& e) {
        return Is(e, 1, offered.Get()) && e.Long(2) == AccSecondaryState::Closed;
    }));
    // Matching on the request number keeps an earlier InviteResult from being taken for this one.
    auto answer = alice_.sink->WaitFor(AccEvent::InviteResult, [&](const RecordedEvent& e) { return e.Long(2) == request; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(ACC_E_DECLINED, answer->Long(4));
    EXPECT_EQ(L"Bob Demo", answer->Text(3));

    // Carol is not signed on: the server refuses, and the answer says so.
    long toCarol = 0;
    ASSERT_HRESULT_SUCCEEDED(room->Invite(CBstr(L"Carol Smith"), CBstr(L"Come?"), &toCarol));
    answer = alice_.sink->WaitFor(AccEvent::InviteResult, [&](const RecordedEvent& e) { return e.Long(2) == toCarol; });
    ASSERT_TRUE(answer);
    // Only failure is required here, not a particular code.
    EXPECT_TRUE(FAILED(answer->Long(4)));

    // Refused at once: no name, a name too long, an invitation with no name.
    ComPtr<IAccImSession> none;
    // A name of spaces counts as no name, and 129 characters is over the limit. Both calls fail at
    // once, without a round trip.
    EXPECT_EQ(E_INVALIDARG, alice_.session->CreateChatRoom(CBstr(L"  "), 4, 0, &none));
    EXPECT_EQ(E_INVALIDARG, alice_.session->CreateChatRoom(CBstr(std::wstring(129, L'x').c_str()), 4, 0, &none));
    // After these refusals, none is still null.
    EXPECT_FALSE(none);
    long unused = 0;
    EXPECT_EQ(E_INVALIDARG, room->Invite(CBstr(L" "), CBstr(L"x"), &unused));
    // A room of an exchange the server does not have cannot be had.
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateChatRoom(CBstr(L"Lobby"), 5, 0, &none));
    IAccImSession* raw = none.Get();
    auto refused = alice_.sink->WaitFor(AccEvent::SecondarySessionState, [raw](const RecordedEvent& e) {
        return Is(e, 1, raw) && e.Long(2) == AccSecondaryState::Closed;
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(ACC_E_ROOM_UNAVAILABLE, refused->Long(3));

    // Signing off closes the room the account was in.
    alice_.session->SignOff();
    EXPECT_TRUE(alice_.sink->WaitFor(AccEvent::SecondarySessionState, [&](const RecordedEvent& e) {
        return Is(e, 1, room.Get()) && e.Long(2) == AccSecondaryState::Closed;
    }));
    // The server hears of it when the connection closes.
    EXPECT_TRUE(PumpUntil([&] { return server_->ChatMembers("4-0-Quiet Room").empty(); }));
}

TEST_F(OscarChatTest, MalformedInvitationsAreDroppedAndAGoodOneStillArrives)
{
    SignOn(alice_, L"welcome1", "Alice Demo");
    // A raw client logs in and signs on to BOS with the login response, so it can send hand-built
    // ICBMs that the DLL would never produce.
    TestClient login;
    oscar::bucp::LoginResponse response = login.Login(server_->LoginPort(), "Mallory", "welcome4");
    ASSERT_TRUE(response.Succeeded());
    TestClient mallory;
    ASSERT_TRUE(mallory.SignOnBos(response));

    namespace chat = oscar::chat;
    namespace im = oscar::icbm;
    chat::ChatInvitation good;
    good.cookie = 77;
    good.text = "Join";
    good.room = {4, "4-0-Den", 0};
    // Each bad block is made from the good encoded one, so it differs only in the fault named
    // beside it.
    const oscar::Bytes block = chat::EncodeChatInvitation(good);
    oscar::Bytes shortRoom = block;
    shortRoom[shortRoom.size() - 10] = 0x40;      // the room's cookie claims more bytes than there are
    oscar::Bytes noRoom(block.begin(), block.end() - 12);
    const struct {
        uint64_t icbmCookie;
        oscar::Bytes block;
    } bad[] = {
        {77, oscar::Bytes(block.begin(), block.begin() + 20)},   // cut inside the capability
        {78, block},                                              // cookie differs from the ICBM's
        {77, shortRoom},
        {77, noRoom},
        {77, {}},
    };
    // Every block goes to Alice as rendezvous data on the rendezvous channel. The ICBM cookie is
    // set separately so it can disagree with the block's own.
    auto send = [&](uint64_t cookie, const oscar::Bytes& data) {
        im::ChannelMsgToHost message;
        message.cookie = cookie;
        message.channel = im::channel::kRendezvous;
        message.recipient = "Alice Demo";
        message.tlvs.Add(im::tag::kRendezvousData, data);
        mallory.Send(message);
    };
    for (const auto& c : bad)
        send(c.icbmCookie, c.block);
    // The good invitation is sent last. Its arrival shows that the bad ones before it did not stop
    // Alice's processing.
    send(77, block);

    ComPtr<IAccImSession> offered = Offered(alice_);
    ASSERT_TRUE(offered);
    EXPECT_EQ(L"Den", TextProperty(offered.Get(), AccImSessionProp::RoomName));
    EXPECT_EQ(L"Mallory", TextProperty(offered.Get(), AccImSessionProp::RemoteName));
    // Pending work is run first, so any session offered from a bad block would be counted.
    PumpPending();
    EXPECT_EQ(1u, alice_.sink->Count(AccEvent::SecondarySessionOffered));
    // Alice is still online, so none of the malformed invitations ended her session.
    EXPECT_EQ(AccState::Online, PropertyLong(alice_.session.Get(), AccSessionProp::State));
}

} // namespace
