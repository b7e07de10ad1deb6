// The real thing end to end: sessions made by ordinal 111 of acccore.dll,
// talking OSCAR over loopback to the local server running in this process,
// and only the layer's COM interfaces in between. Every event must arrive on
// this thread through its message loop.
#include <winsock2.h>

#include "aimcc/include/AccHelpers.h"
#include "tests/aimcc/AccTestSupport.h"
#include "tests/aimcc/DllAccount.h"
#include "tests/common/TestSupport.h"

#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace AIMCC;
using namespace acctest;

namespace {

const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "profile <HTML><BODY>Hi, I am Alice.</BODY></HTML>\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "buddy Echo Bot\n"
    "group Co-Workers\n"
    "buddy Carol Smith\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "group Buddies\n"
    "buddy Alice Demo\n"
    "\n"
    "account Carol Smith\n"
    "password welcome3\n"
    "group Buddies\n"
    "buddy Alice Demo\n";

using Account = DllAccount;

bool SameName(const std::wstring& a, const wchar_t* b)
{
    CBstr left(a.c_str());
    return AccApi().StringCompare(left, b) == 0;
}

bool IsArrivalOf(const RecordedEvent& e, const wchar_t* name)
{
    long presence = 0;
    VariantToLong(e.Property(2, AccUserProp::Presence).Get(), presence);
    std::wstring who;
    VariantToText(e.Property(2, AccUserProp::Name).Get(), who);
    return e.Long(3) == AccUserProp::Presence && presence > 0 && who == name;
}

bool IsDepartureOf(const RecordedEvent& e, const wchar_t* name)
{
    long presence = -1;
    VariantToLong(e.Property(2, AccUserProp::Presence).Get(), presence);
    std::wstring who;
    VariantToText(e.Property(2, AccUserProp::Name).Get(), who);
    return e.Long(3) == AccUserProp::Presence && presence == AccPresence::Offline && SameName(who, name);
}

std::wstring MessageText(const RecordedEvent& e)
{
    ComPtr<IAccIm> im;
    if (!e.Object(3) || FAILED(e.Object(3)->QueryInterface(IID_PPV_ARGS(&im))))
        return L"";
    BSTR text = nullptr;
    im->GetConvertedText(CBstr(L"text/plain"), &text);
    std::wstring out = text ? text : L"";
    SysFreeString(text);
    return out;
}

class OscarSignOnTest : public ::testing::Test {
protected:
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
    }
    void TearDown() override
    {
        alice_.Close();
        bob_.Close();
        PumpPending();
        if (server_)
            server_->Stop();
    }
    void ExpectAllOnThisThread(const Account& account)
    {
        for (const RecordedEvent& event : account.sink->Events())
            EXPECT_EQ(event.threadId, GetCurrentThreadId()) << "event " << event.id;
    }

    CAccLibrary library_;
    std::unique_ptr<oscar::server::OscarServer> server_;
    Account alice_;
    Account bob_;
};

TEST_F(OscarSignOnTest, TwoAccountsSignOnSeeEachOtherAndTalkBothWays)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    const std::vector<long> states = {100, 150, 200, 300, 350, 400, 500};
    EXPECT_EQ(alice_.sink->States(), states);
    // "Client online" is the last thing sent before 500; the server takes it in its own time.
    EXPECT_TRUE(PumpUntil([&] { return server_->IsOnline("Alice Demo"); }));

    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    // Each hears of the other: Bob of Alice at his sign-on, Alice of Bob's arrival.
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Alice Demo"); }));
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Bob Demo"); }));
    EXPECT_EQ(PropertyLong(alice_.User(L"Bob Demo").Get(), AccUserProp::Presence), AccPresence::Available);

    // Alice writes; the server acknowledges; Bob receives.
    ComPtr<IAccImSession> aliceIm;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Bob Demo"), AccImMode::Im, &aliceIm));
    ComPtr<IAccIm> hello;
    ASSERT_HRESULT_SUCCEEDED(aliceIm->CreateIm(CBstr(L"Hello Bob, <3 from Alice"), CBstr(L"text/plain"), &hello));
    ASSERT_HRESULT_SUCCEEDED(aliceIm->SendIm(hello.Get()));
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::MessageSent));
    auto sent = alice_.sink->WaitFor(AccEvent::SendResult);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->Long(4), S_OK);
    auto received = bob_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(*received), L"Hello Bob, <3 from Alice");
    std::wstring from;
    VariantToText(received->Property(2, AccUserProp::Name).Get(), from);
    EXPECT_EQ(from, L"Alice Demo");
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::SecondarySessionOffered));

    // Bob answers on the session he was offered.
    ComPtr<IAccImSession> bobIm;
    ASSERT_HRESULT_SUCCEEDED(received->Object(1)->QueryInterface(IID_PPV_ARGS(&bobIm)));
    ComPtr<IAccIm> reply;
    ASSERT_HRESULT_SUCCEEDED(bobIm->CreateIm(CBstr(L"Hi Alice \u00e9\u4e2d"), CBstr(L"text/plain"), &reply));
    ASSERT_HRESULT_SUCCEEDED(bobIm->SendIm(reply.Get()));
    auto answer = alice_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(answer);
    EXPECT_EQ(MessageText(*answer), L"Hi Alice \u00e9\u4e2d");
    EXPECT_EQ(answer->Object(1), static_cast<IDispatch*>(aliceIm.Get()));

    // Typing notices both ways.
    ASSERT_HRESULT_SUCCEEDED(aliceIm->SetTypingState(AccTyping::Typing));
    auto typing = bob_.sink->WaitFor(AccEvent::TypingChange);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->Long(3), AccTyping::Typing);
    ASSERT_HRESULT_SUCCEEDED(bobIm->SetTypingState(AccTyping::TextEntered));
    typing = alice_.sink->WaitFor(AccEvent::TypingChange);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->Long(3), AccTyping::TextEntered);

    ExpectAllOnThisThread(alice_);
    ExpectAllOnThisThread(bob_);
}

TEST_F(OscarSignOnTest, TheBuddyListLoadsInTheServersOrder)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ComPtr<IAccBuddyList> list;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->get_BuddyList(&list));
    long count = 0;
    ASSERT_HRESULT_SUCCEEDED(list->get_GroupCount(&count));
    ASSERT_EQ(count, 3);
    const wchar_t* names[] = {L"Buddies", L"Co-Workers", L"Offline"};
    for (long i = 0; i < count; ++i) {
        ComPtr<IAccGroup> group;
        ASSERT_HRESULT_SUCCEEDED(list->GetGroupByIndex(i, &group));
        EXPECT_EQ(PropertyText(group.Get(), AccGroupProp::Name), names[i]);
    }
    // Nobody else is on: the offline group lists every buddy in list order.
    ComPtr<IAccGroup> offline;
    ASSERT_HRESULT_SUCCEEDED(list->GetGroupByIndex(2, &offline));
    long buddies = 0;
    ASSERT_HRESULT_SUCCEEDED(offline->get_BuddyCount(&buddies));
    ASSERT_EQ(buddies, 3);
    const wchar_t* order[] = {L"Bob Demo", L"Echo Bot", L"Carol Smith"};
    for (long i = 0; i < buddies; ++i) {
        ComPtr<IAccUser> user;
        ASSERT_HRESULT_SUCCEEDED(offline->GetBuddyByIndex(i, &user));
        EXPECT_EQ(PropertyText(user.Get(), AccUserProp::Name), order[i]);
    }
}

TEST_F(OscarSignOnTest, AWrongPasswordEndsInStateZeroAndTheRightOneWorksAfterwards)
{
    HRESULT result = S_OK;
    EXPECT_EQ(alice_.SignOn(L"not-it", &result), AccState::Offline);
    EXPECT_EQ(result, ACC_E_INVALID_LOGIN);
    const std::vector<long> failed = {100, 150, 200, 0};
    EXPECT_EQ(alice_.sink->States(), failed);

    // An unknown name is refused the same way.
    Account stranger;
    ASSERT_HRESULT_SUCCEEDED(stranger.Create(L"Nobody Here", server_->LoginPort()));
    EXPECT_EQ(stranger.SignOn(L"whatever", &result), AccState::Offline);
    EXPECT_EQ(result, ACC_E_INVALID_LOGIN);
    stranger.Close();

    EXPECT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
}

TEST_F(OscarSignOnTest, AnUnreachableServerEndsInStateZeroAndReconnectingWorks)
{
    // A port nobody listens on: bound, read, and closed again.
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(probe, INVALID_SOCKET);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    int size = sizeof(address);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
    closesocket(probe);
    alice_.hook->values[L"aimcc.connect.host.port"] = std::to_wstring(ntohs(address.sin_port));

    HRESULT result = S_OK;
    EXPECT_EQ(alice_.SignOn(L"welcome1", &result), AccState::Offline);
    EXPECT_EQ(result, ACC_E_CONNECT_FAILED);
    const std::vector<long> failed = {100, 0};
    EXPECT_EQ(alice_.sink->States(), failed);

    // The settings window points at the right port; the next sign-on reads it.
    alice_.hook->values[L"aimcc.connect.host.port"] = std::to_wstring(server_->LoginPort());
    EXPECT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
}

TEST_F(OscarSignOnTest, BuddyListEditsChangeTheServersCopy)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ComPtr<IAccBuddyList> list;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->get_BuddyList(&list));

    // A new group between the two.
    ComPtr<IAccGroup> friends;
    ASSERT_HRESULT_SUCCEEDED(list->InsertGroup(CBstr(L"Friends"), 1, &friends));
    auto groupAdded = alice_.sink->WaitFor(AccEvent::GroupAdded);
    ASSERT_TRUE(groupAdded);
    EXPECT_EQ(groupAdded->Long(4), S_OK);

    // A buddy added, one moved into the new group, one removed.
    ComPtr<IAccUser> dave;
    ASSERT_HRESULT_SUCCEEDED(alice_.Group(L"Buddies")->AddBuddy(CBstr(L"Dave New"), -1, &dave));
    auto added = alice_.sink->WaitFor(AccEvent::BuddyAdded);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->Long(4), S_OK);
    ASSERT_HRESULT_SUCCEEDED(alice_.Group(L"Co-Workers")->MoveBuddy(CBstr(L"Carol Smith"), friends.Get(), 0));
    auto moved = alice_.sink->WaitFor(AccEvent::BuddyMoved);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->Long(6), S_OK);
    ASSERT_HRESULT_SUCCEEDED(alice_.Group(L"Buddies")->RemoveBuddy(CBstr(L"Echo Bot")));
    auto removed = alice_.sink->WaitFor(AccEvent::BuddyRemoved);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->Long(3), S_OK);

    const std::vector<std::string> expected = {"Buddies", "  Bob Demo", "  Dave New", "Friends", "  Carol Smith",
                                               "Co-Workers"};
    EXPECT_EQ(server_->ListOf("Alice Demo"), expected);

    // The group goes too, and moving a group reorders the server's list.
    ASSERT_HRESULT_SUCCEEDED(list->MoveGroup(alice_.Group(L"Co-Workers").Get(), 0));
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::GroupChange));
    ASSERT_HRESULT_SUCCEEDED(list->RemoveGroup(friends.Get()));
    auto groupRemoved = alice_.sink->WaitFor(AccEvent::GroupRemoved);
    ASSERT_TRUE(groupRemoved);
    EXPECT_EQ(groupRemoved->Long(2), S_OK);
    const std::vector<std::string> after = {"Co-Workers", "Buddies", "  Bob Demo", "  Dave New"};
    EXPECT_EQ(server_->ListOf("Alice Demo"), after);

    // The next sign-on loads what the server now holds.
    alice_.session->SignOff();
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; }));
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    long count = 0;
    ASSERT_HRESULT_SUCCEEDED(list->get_GroupCount(&count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(PropertyText(alice_.Group(L"Co-Workers").Get(), AccGroupProp::Name), L"Co-Workers");
    ComPtr<IAccGroup> first;
    ASSERT_HRESULT_SUCCEEDED(list->GetGroupByIndex(0, &first));
    EXPECT_EQ(PropertyText(first.Get(), AccGroupProp::Name), L"Co-Workers");
}

TEST_F(OscarSignOnTest, AScriptedBuddyArrivesWritesGoesAwayAndLeaves)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_TRUE(server_->SignOn("Carol Smith"));
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Carol Smith"); }));

    ASSERT_TRUE(server_->SendIm("Carol Smith", "Alice Demo", "<b>ping</b>"));
    auto received = alice_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(*received), L"ping");

    ASSERT_TRUE(server_->SetAway("Carol Smith", "out for lunch"));
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) {
        long presence = 0;
        VariantToLong(e.Property(2, AccUserProp::Presence).Get(), presence);
        return presence == AccPresence::Away;
    }));
    // Her away message is fetched on request.
    ComPtr<IAccUser> carol = alice_.User(L"Carol Smith");
    CVariant away;
    EXPECT_EQ(carol->get_Property(AccUserProp::AwayMessage, away.Out()), ACC_E_PENDING);
    long request = 0;
    ASSERT_HRESULT_SUCCEEDED(carol->RequestProperty(AccUserProp::AwayMessage, &request));
    auto answer = alice_.sink->WaitFor(AccEvent::UserRequestDone);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Long(3), request);
    EXPECT_EQ(answer->Long(4), S_OK);
    ASSERT_HRESULT_SUCCEEDED(carol->get_Property(AccUserProp::AwayMessage, away.Out()));
    ComPtr<IAccIm> text;
    ASSERT_HRESULT_SUCCEEDED(away.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&text)));
    BSTR plain = nullptr;
    ASSERT_HRESULT_SUCCEEDED(text->GetConvertedText(CBstr(L"text/plain"), &plain));
    EXPECT_STREQ(plain, L"out for lunch");
    SysFreeString(plain);

    ASSERT_TRUE(server_->SignOff("Carol Smith"));
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) {
        long presence = -1;
        VariantToLong(e.Property(2, AccUserProp::Presence).Get(), presence);
        return e.Long(3) == AccUserProp::Presence && presence == AccPresence::Offline;
    }));
    ExpectAllOnThisThread(alice_);
}

void PutLong(IAccSession* session, long property, long number)
{
    ASSERT_HRESULT_SUCCEEDED(session->put_Property(property, CVariant::Int(number).Get()));
}

// A change of `name`'s property `property` as a buddy list hears it.
bool IsChangeOf(const RecordedEvent& e, const wchar_t* name, long property)
{
    std::wstring who;
    VariantToText(e.Property(2, AccUserProp::Name).Get(), who);
    return e.Long(3) == property && who == name;
}

TEST_F(OscarSignOnTest, ABuddySeesTheIdleTimeTheSessionReportsAndItsEnd)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Alice Demo"); }));
    ComPtr<IAccUser> alice = bob_.User(L"Alice Demo");
    ASSERT_TRUE(alice);

    // The server keeps whole minutes; Bob's layer counts on from there. No
    // idle time set still makes "idle now" idle.
    const struct {
        long seconds;
        long minutes;
    } cases[] = {{600, 10}, {5400, 90}, {90, 1}, {0, 0}};
    for (const auto& c : cases) {
        bob_.sink->Clear();
        PutLong(alice_.session.Get(), AccSessionProp::IdleTime, c.seconds);
        PutLong(alice_.session.Get(), AccSessionProp::IdleThreshold, 0);
        ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) {
            return IsChangeOf(e, L"Alice Demo", AccUserProp::IdleTime);
        })) << c.seconds;
        EXPECT_EQ(PropertyLong(alice.Get(), AccUserProp::Presence), AccPresence::Idle) << c.seconds;
        const long seen = PropertyLong(alice.Get(), AccUserProp::IdleTime);
        EXPECT_GE(seen, std::max(c.minutes * 60, 1L)) << c.seconds;
        EXPECT_LT(seen, c.minutes * 60 + 60) << c.seconds;

        // Back: no idle time, the usual threshold.
        bob_.sink->Clear();
        PutLong(alice_.session.Get(), AccSessionProp::IdleTime, 0);
        PutLong(alice_.session.Get(), AccSessionProp::IdleThreshold, 600);
        ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) {
            return IsChangeOf(e, L"Alice Demo", AccUserProp::IdleTime);
        })) << c.seconds;
        EXPECT_EQ(PropertyLong(alice.Get(), AccUserProp::Presence), AccPresence::Available) << c.seconds;
        EXPECT_EQ(PropertyLong(alice.Get(), AccUserProp::IdleTime), 0) << c.seconds;
    }
}

TEST_F(OscarSignOnTest, AnAccountSetIdleBeforeSigningOnArrivesIdle)
{
    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    PutLong(alice_.session.Get(), AccSessionProp::IdleTime, 1200);
    PutLong(alice_.session.Get(), AccSessionProp::IdleThreshold, 0);
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Alice Demo"); }));
    ComPtr<IAccUser> alice = bob_.User(L"Alice Demo");
    EXPECT_EQ(PropertyLong(alice.Get(), AccUserProp::Presence), AccPresence::Idle);
    const long seen = PropertyLong(alice.Get(), AccUserProp::IdleTime);
    EXPECT_GE(seen, 1200);
    EXPECT_LT(seen, 1260);
}

TEST_F(OscarSignOnTest, SendingToSomeoneOfflineReportsTheServersRefusal)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Carol Smith"), AccImMode::Im, &im));
    ComPtr<IAccIm> message;
    ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(L"are you there?"), CBstr(L"text/plain"), &message));
    ASSERT_HRESULT_SUCCEEDED(im->SendIm(message.Get()));
    auto result = alice_.sink->WaitFor(AccEvent::SendResult);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Long(4), ACC_E_RECIPIENT_UNAVAILABLE);
}

TEST_F(OscarSignOnTest, ASecondSignOnElsewhereEndsTheFirstWithItsResult)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    Account again;
    ASSERT_HRESULT_SUCCEEDED(again.Create(L"Alice Demo", server_->LoginPort()));
    EXPECT_EQ(again.SignOn(L"welcome1"), AccState::Online);
    auto ended = alice_.sink->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->Long(2), ACC_E_SIGNED_ON_ELSEWHERE);
    again.Close();
}


// ---- staying on line ----

// Both accounts on line as far as the server is concerned: it has taken
// "client online" from each, so messages between them are delivered.
void SignOnBoth(Account& alice, Account& bob, oscar::server::OscarServer& server)
{
    ASSERT_EQ(alice.SignOn(L"welcome1"), AccState::Online);
    ASSERT_EQ(bob.SignOn(L"welcome2"), AccState::Online);
    ASSERT_TRUE(PumpUntil([&] { return server.IsOnline("Alice Demo") && server.IsOnline("Bob Demo"); }));
}

TEST_F(OscarSignOnTest, ADroppedConnectionComesBackByItselfAndBuddiesSeeItArrive)
{
    alice_.hook->values[L"aimcc.connect.autoReconnect"] = L"-1";
    alice_.hook->values[L"aimcc.connect.autoReconnectDelay"] = L"20";
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Alice Demo"); }));
    alice_.sink->Clear();
    bob_.sink->Clear();

    // The server ends Alice's connection as a failing network would.
    ASSERT_TRUE(server_->Drop("Alice Demo"));
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsDepartureOf(e, L"Alice Demo"); }));
    // State 0 with the loss first, then a whole fresh sign-on.
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyListReady));
    const std::vector<long> states = {0, 100, 150, 200, 300, 350, 400, 500};
    EXPECT_EQ(alice_.sink->States(), states);
    EXPECT_EQ(alice_.sink->Of(AccEvent::StateChange).front().Long(2), ACC_E_CONNECTION_LOST);
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Alice Demo"); }));
    EXPECT_EQ(server_->CountsOf("Alice Demo").Snacs(oscar::oservice::kClientOnline), 2u);

    // And it is really back: a message goes through.
    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Bob Demo"), AccImMode::Im, &im));
    ComPtr<IAccIm> hello;
    ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(L"back again"), CBstr(L"text/plain"), &hello));
    ASSERT_HRESULT_SUCCEEDED(im->SendIm(hello.Get()));
    auto received = bob_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(*received), L"back again");
}

TEST_F(OscarSignOnTest, WithoutAutoReconnectALostConnectionStaysLost)
{
    alice_.hook->values[L"aimcc.connect.autoReconnect"] = L"0";
    alice_.hook->values[L"aimcc.connect.autoReconnectDelay"] = L"1";
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_TRUE(PumpUntil([&] { return server_->IsOnline("Alice Demo"); }));
    alice_.sink->Clear();
    ASSERT_TRUE(server_->Drop("Alice Demo"));
    auto lost = alice_.sink->WaitFor(AccEvent::StateChange);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->Long(1), AccState::Offline);
    EXPECT_EQ(lost->Long(2), ACC_E_CONNECTION_LOST);
    // Bob's whole sign-on takes far longer than the 1 ms an attempt would
    // wait; Alice's events still end at the loss.
    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    PumpPending();
    EXPECT_EQ(alice_.sink->States(), std::vector<long>{0});
    EXPECT_EQ(server_->CountsOf("Alice Demo").Snacs(oscar::oservice::kClientOnline), 1u);
}

TEST_F(OscarSignOnTest, TypingKeyByKeyPutsOnlyTheChangesOnTheWire)
{
    SignOnBoth(alice_, bob_, *server_);
    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Bob Demo"), AccImMode::Im, &im));
    // Bob has the conversation open, so he hears every typing change.
    ComPtr<IAccImSession> bobIm;
    ASSERT_HRESULT_SUCCEEDED(bob_.session->CreateImSession(CBstr(L"Alice Demo"), AccImMode::Im, &bobIm));

    // The conversation window reports the state at every keystroke of a
    // 200-character message, then clears it and sends.
    std::wstring text;
    for (int i = 0; i < 200; ++i) {
        text += static_cast<wchar_t>(L'a' + i % 26);
        ASSERT_HRESULT_SUCCEEDED(im->SetTypingState(AccTyping::Typing));
    }
    ASSERT_HRESULT_SUCCEEDED(im->SetTypingState(AccTyping::None));
    ComPtr<IAccIm> message;
    ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(text.c_str()), CBstr(L"text/plain"), &message));
    ASSERT_HRESULT_SUCCEEDED(im->SendIm(message.Get()));
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::MessageReceived));

    // Everything Alice sent before the message has been counted by now.
    EXPECT_LE(server_->CountsOf("Alice Demo").Snacs(oscar::icbm::kClientEvent), 3u);
    EXPECT_EQ(server_->CountsOf("Alice Demo").Snacs(oscar::icbm::kClientEvent), 2u);
    std::vector<long> seen;
    for (const RecordedEvent& e : bob_.sink->Of(AccEvent::TypingChange))
        seen.push_back(e.Long(3));
    EXPECT_EQ(seen, (std::vector<long>{AccTyping::Typing, AccTyping::None}));

    // A new burst of typing after the send is news again.
    ASSERT_HRESULT_SUCCEEDED(im->SetTypingState(AccTyping::Typing));
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::TypingChange, [](const RecordedEvent& e) { return e.Long(3) == AccTyping::Typing; }));
}

TEST_F(OscarSignOnTest, ABurstOfFiftyArrivesWholeAndInOrderUnderTheRateLimit)
{
    // Ten IMs a second: paced at a 100 ms average the class stays clear;
    // the server drops below 80 and disconnects below 50.
    ASSERT_EQ(server_->Control("rate 3 10 100 90 80 50 1000"), "ok\n");
    SignOnBoth(alice_, bob_, *server_);
    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Bob Demo"), AccImMode::Im, &im));
    alice_.sink->Clear();

    std::vector<std::wstring> sent;
    for (int i = 0; i < 50; ++i) {
        sent.push_back(L"burst " + std::to_wstring(i));
        ComPtr<IAccIm> message;
        ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(sent.back().c_str()), CBstr(L"text/plain"), &message));
        ASSERT_HRESULT_SUCCEEDED(im->SendIm(message.Get())) << i;
    }
    ASSERT_TRUE(PumpUntil([&] { return bob_.sink->Count(AccEvent::MessageReceived) == 50; }, 30000))
        << bob_.sink->Count(AccEvent::MessageReceived);
    std::vector<std::wstring> received;
    for (const RecordedEvent& e : bob_.sink->Of(AccEvent::MessageReceived))
        received.push_back(MessageText(e));
    EXPECT_EQ(received, sent);
    ASSERT_TRUE(PumpUntil([&] { return alice_.sink->Count(AccEvent::SendResult) == 50; }));
    for (const RecordedEvent& e : alice_.sink->Of(AccEvent::SendResult))
        EXPECT_EQ(e.Long(4), S_OK);
    const oscar::server::WireCounts counts = server_->CountsOf("Alice Demo");
    EXPECT_EQ(counts.dropped, 0u);
    EXPECT_EQ(counts.Snacs(oscar::icbm::kChannelMsgToHost), 50u);
    EXPECT_TRUE(server_->IsOnline("Alice Demo"));
    EXPECT_TRUE(alice_.sink->States().empty());
}

TEST_F(OscarSignOnTest, KeepAlivesGoOutAtTheConfiguredInterval)
{
    alice_.hook->values[L"aimcc.connect.keepAliveInterval"] = L"20";
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    EXPECT_TRUE(PumpUntil([&] { return server_->CountsOf("Alice Demo").keepAlives >= 3; }));
    // Without one configured, the default minute is far away.
    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    EXPECT_EQ(server_->CountsOf("Bob Demo").keepAlives, 0u);
}

TEST_F(OscarSignOnTest, AMigratedSessionStaysOnLineAndKeepsTalking)
{
    SignOnBoth(alice_, bob_, *server_);
    alice_.sink->Clear();
    bob_.sink->Clear();
    ASSERT_TRUE(server_->Migrate("Alice Demo"));
    // Once the moved session is on line again, the server counts a second
    // "client online" from it.
    ASSERT_TRUE(PumpUntil([&] { return server_->CountsOf("Alice Demo").Snacs(oscar::oservice::kClientOnline) == 2; }));
    EXPECT_EQ(server_->CountsOf("Alice Demo").Snacs(oscar::oservice::kPauseAck), 1u);

    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Bob Demo"), AccImMode::Im, &im));
    ComPtr<IAccIm> hello;
    ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(L"from the new host"), CBstr(L"text/plain"), &hello));
    ASSERT_HRESULT_SUCCEEDED(im->SendIm(hello.Get()));
    auto received = bob_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(*received), L"from the new host");
    ASSERT_TRUE(server_->SendIm("Bob Demo", "Alice Demo", "and back"));
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::MessageReceived));
    // Nobody saw Alice go, and her session never left state 500.
    EXPECT_TRUE(alice_.sink->States().empty());
    for (const RecordedEvent& e : bob_.sink->Of(AccEvent::BuddyChange))
        EXPECT_FALSE(IsDepartureOf(e, L"Alice Demo"));
}

TEST_F(OscarSignOnTest, TooManyWaitingMessagesAreRefusedAsRateLimited)
{
    // A class that lets one IM through a second: everything after the
    // first waits in the layer, up to its limit; the next send is refused
    // at once, so that the client can say so, and says why in its error info.
    ASSERT_EQ(server_->Control("rate 3 10 1000 900 800 500 1000"), "ok\n");
    SignOnBoth(alice_, bob_, *server_);
    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Bob Demo"), AccImMode::Im, &im));
    HRESULT refused = S_OK;
    int accepted = 0;
    std::vector<HRESULT> answers;
    while (accepted < 100) {
        ComPtr<IAccIm> message;
        ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(L"wait your turn"), CBstr(L"text/plain"), &message));
        refused = im->SendIm(message.Get());
        if (FAILED(refused))
            break;
        answers.push_back(refused);
        ++accepted;
    }
    EXPECT_EQ(refused, ACC_E_RATE_LIMITED);
    EXPECT_EQ(accepted, 64 + std::count(answers.begin(), answers.end(), S_OK));
    // From the first that waits on, each says it waits, so the client can
    // tell the user.
    const auto firstWaiting = std::find(answers.begin(), answers.end(), ACC_S_QUEUED);
    ASSERT_NE(firstWaiting, answers.end());
    EXPECT_TRUE(std::all_of(firstWaiting, answers.end(), [](HRESULT hr) { return hr == ACC_S_QUEUED; }));
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    ASSERT_HRESULT_SUCCEEDED(info->GetDescription(&description));
    EXPECT_NE(std::wstring(description).find(L"rate limit"), std::wstring::npos);
    SysFreeString(description);
    // Nothing went past the limit meanwhile.
    EXPECT_EQ(server_->CountsOf("Alice Demo").dropped, 0u);
}

TEST_F(OscarSignOnTest, MessagesCutOffByALostConnectionEachHearWhetherTheyLeft)
{
    // One IM in three seconds: the first goes, the second waits in the
    // layer long enough for the loss to reach it there.
    ASSERT_EQ(server_->Control("rate 3 10 3000 2700 2400 1500 3000"), "ok\n");
    SignOnBoth(alice_, bob_, *server_);
    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->CreateImSession(CBstr(L"Bob Demo"), AccImMode::Im, &im));
    // The server stops answering Alice: what she sends now is taken and
    // never confirmed.
    ASSERT_EQ(server_->Control("stall \"Alice Demo\""), "ok\n");
    alice_.sink->Clear();
    // The first goes at once or, this soon after signing on, a moment
    // later; the second waits behind it either way. A message that never
    // left hears ACC_E_NOT_CONNECTED; one that left, ACC_E_CONNECTION_LOST.
    // The second may have left too by the time the loss reaches the layer
    // (the socket's close is seen when the next read or write finds it).
    const struct {
        const wchar_t* text;
        bool waits;       // SendIm answers that it waits
        HRESULT result;   // of event 602 once the connection is gone
        HRESULT orElse;
    } sends[] = {
        {L"sent, never confirmed", false, ACC_E_CONNECTION_LOST, ACC_E_CONNECTION_LOST},
        {L"still waiting", true, ACC_E_NOT_CONNECTED, ACC_E_CONNECTION_LOST},
    };
    for (const auto& send : sends) {
        ComPtr<IAccIm> message;
        ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(send.text), CBstr(L"text/plain"), &message));
        const HRESULT answer = im->SendIm(message.Get());
        EXPECT_TRUE(answer == S_OK || answer == ACC_S_QUEUED) << send.text;
        if (send.waits) {
            EXPECT_EQ(answer, ACC_S_QUEUED) << send.text;
        }
    }
    // The first is on the server before the network fails under both.
    ASSERT_TRUE(PumpUntil([&] { return server_->CountsOf("Alice Demo").Snacs(oscar::icbm::kChannelMsgToHost) >= 1; }));
    ASSERT_TRUE(server_->Drop("Alice Demo"));
    ASSERT_TRUE(PumpUntil([&] { return alice_.sink->Count(AccEvent::SendResult) == 2; }))
        << alice_.sink->Count(AccEvent::SendResult);
    for (const auto& send : sends) {
        auto result = alice_.sink->WaitFor(AccEvent::SendResult,
                                           [&](const RecordedEvent& e) { return MessageText(e) == send.text; });
        ASSERT_TRUE(result) << send.text;
        const HRESULT got = result->Long(4);
        EXPECT_TRUE(got == send.result || got == send.orElse) << send.text << " " << std::hex << got;
    }
    // Each is answered before the session reports the loss.
    const std::vector<RecordedEvent> events = alice_.sink->Events();
    const auto lost = std::find_if(events.begin(), events.end(),
                                   [](const RecordedEvent& e) { return e.id == AccEvent::StateChange; });
    ASSERT_NE(lost, events.end());
    EXPECT_EQ(std::count_if(events.begin(), lost, [](const RecordedEvent& e) { return e.id == AccEvent::SendResult; }),
              2);
    EXPECT_EQ(bob_.sink->Count(AccEvent::MessageReceived), 0u);
}

// Sends a plain-text IM on a new or open session and waits for the server's answer.
HRESULT SendAndWait(Account& from, const wchar_t* to, const wchar_t* text, long flags = 0)
{
    ComPtr<IAccImSession> im;
    if (FAILED(from.session->CreateImSession(CBstr(to), AccImMode::Im, &im)))
        return E_UNEXPECTED;
    ComPtr<IAccIm> message;
    if (FAILED(im->CreateIm(CBstr(text), CBstr(L"text/plain"), &message)))
        return E_UNEXPECTED;
    message->put_Property(AccImProp::Flags, CVariant::Int(flags).Get());
    from.sink->Clear();
    if (FAILED(im->SendIm(message.Get())))
        return E_UNEXPECTED;
    auto result = from.sink->WaitFor(AccEvent::SendResult);
    return result ? static_cast<HRESULT>(result->Long(4)) : E_ABORT;
}

TEST_F(OscarSignOnTest, BlockingABuddyStopsHisMessagesAndPresenceBothWaysUntilUnblocked)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Bob Demo"); }));

    // Alice blocks Bob: under "permit all" that is "deny some", Bob denied.
    alice_.sink->Clear();
    bob_.sink->Clear();
    ComPtr<IAccUser> bob = alice_.User(L"Bob Demo");
    ASSERT_EQ(bob->put_Property(AccUserProp::Blocked, CVariant::Bool(true).Get()), S_OK);
    EXPECT_TRUE(PropertyBool(bob.Get(), AccUserProp::Blocked));
    EXPECT_EQ(alice_.hook->values[L"aimcc.privacy.mode"], L"4");
    EXPECT_EQ(alice_.hook->ListOf(L"aimcc.privacy.deniedUsers"), std::vector<std::wstring>{L"Bob Demo"});
    // Neither sees the other any more.
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsDepartureOf(e, L"Bob Demo"); }));
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsDepartureOf(e, L"Alice Demo"); }));
    EXPECT_EQ(PropertyLong(bob.Get(), AccUserProp::Presence), AccPresence::Offline);

    // Bob's IM does not reach her; hers to him is refused. Her refusal comes
    // after anything the server had sent her before, so nothing is in flight.
    EXPECT_EQ(SendAndWait(bob_, L"Alice Demo", L"can you hear me?"), ACC_E_RECIPIENT_UNAVAILABLE);
    // Her own settings keep him out: the server says so with its "in your
    // permit/deny list" error, which is hers to hear, not a refusal of his.
    EXPECT_EQ(SendAndWait(alice_, L"Bob Demo", L"no"), ACC_E_NOT_PERMITTED);
    EXPECT_EQ(alice_.sink->Count(AccEvent::MessageReceived), 0u);

    // A fresh sign-on of Alice reads the server's settings into her preferences.
    alice_.Close();
    Account again;
    ASSERT_HRESULT_SUCCEEDED(again.Create(L"Alice Demo", server_->LoginPort()));
    ASSERT_EQ(again.SignOn(L"welcome1"), AccState::Online);
    EXPECT_EQ(again.hook->values[L"aimcc.privacy.mode"], L"4");
    EXPECT_EQ(again.hook->ListOf(L"aimcc.privacy.deniedUsers"), std::vector<std::wstring>{L"Bob Demo"});
    ComPtr<IAccUser> blocked = again.User(L"Bob Demo");
    EXPECT_TRUE(PropertyBool(blocked.Get(), AccUserProp::Blocked));
    EXPECT_NE(PropertyLong(blocked.Get(), AccUserProp::Presence), AccPresence::Available);

    // Unblocking through the preferences, as the settings window does,
    // restores both presence and messages.
    bob_.sink->Clear();
    ComPtr<IAccPreferences> prefs;
    ASSERT_HRESULT_SUCCEEDED(again.session->get_Prefs(&prefs));
    ASSERT_HRESULT_SUCCEEDED(prefs->SetValue(CBstr(L"aimcc.privacy.deniedUsers"), CVariant::TextArray({}).Get()));
    ASSERT_TRUE(again.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Bob Demo"); }));
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Alice Demo"); }));
    EXPECT_FALSE(PropertyBool(blocked.Get(), AccUserProp::Blocked));
    EXPECT_EQ(SendAndWait(bob_, L"Alice Demo", L"there you are"), S_OK);
    auto received = again.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(*received), L"there you are");
    again.Close();
}

TEST_F(OscarSignOnTest, AnImToAnOfflineAccountArrivesMarkedOfflineWhenItSignsOn)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    // Without the "store" flag the server refuses; with it, it keeps the message.
    EXPECT_EQ(SendAndWait(alice_, L"Carol Smith", L"not kept"), ACC_E_RECIPIENT_UNAVAILABLE);
    EXPECT_EQ(SendAndWait(alice_, L"Carol Smith", L"call me when you're back", AccImFlags::Offline), S_OK);

    Account carol;
    ASSERT_HRESULT_SUCCEEDED(carol.Create(L"Carol Smith", server_->LoginPort()));
    ASSERT_EQ(carol.SignOn(L"welcome3"), AccState::Online);
    EXPECT_EQ(carol.sink->Count(AccEvent::MessageReceived), 0u);
    // What the client does once online: ask the storage for its messages.
    CVariant holder;
    ASSERT_HRESULT_SUCCEEDED(carol.session->get_Property(AccSessionProp::ImStorage, holder.Out()));
    ComPtr<IAccImStorage> storage;
    ASSERT_HRESULT_SUCCEEDED(holder.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&storage)));
    long request = 0;
    ASSERT_HRESULT_SUCCEEDED(storage->RetrieveStored(CVariant().Get(), &request));

    auto done = carol.sink->WaitFor(AccEvent::RequestForget, [&](const RecordedEvent& e) { return e.Long(1) == request; });
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Long(2), S_OK);
    auto messages = carol.sink->Of(AccEvent::MessageReceived);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(MessageText(messages[0]), L"call me when you're back");
    std::wstring from;
    VariantToText(messages[0].Property(2, AccUserProp::Name).Get(), from);
    EXPECT_EQ(from, L"Alice Demo");
    long flags = 0;
    VariantToLong(messages[0].Property(3, AccImProp::Flags).Get(), flags);
    EXPECT_EQ(flags & AccImFlags::Offline, AccImFlags::Offline);
    // Kept from earlier: Carol's away message does not answer it.
    EXPECT_EQ(carol.sink->Count(AccEvent::MessageSent), 0u);

    // Asking again finds the store empty.
    ASSERT_HRESULT_SUCCEEDED(storage->RetrieveStored(CVariant().Get(), &request));
    ASSERT_TRUE(carol.sink->WaitFor(AccEvent::RequestForget, [&](const RecordedEvent& e) { return e.Long(1) == request; }));
    EXPECT_EQ(carol.sink->Count(AccEvent::MessageReceived), 1u);
    carol.Close();
}

TEST_F(OscarSignOnTest, ABlockMadeByAnotherInstanceOfTheAccountIsTakenIn)
{
    SignOnBoth(alice_, bob_, *server_);
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) { return IsArrivalOf(e, L"Bob Demo"); }));
    alice_.sink->Clear();
    // Alice blocks Bob on another computer: her server's list changes and
    // the server tells this session.
    ASSERT_EQ(server_->Control("deny \"Alice Demo\" \"Bob Demo\""), "ok\n");
    ComPtr<IAccUser> bob = alice_.User(L"Bob Demo");
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) {
        return e.Long(3) == AccUserProp::Blocked;
    }));
    EXPECT_TRUE(PropertyBool(bob.Get(), AccUserProp::Blocked));
    EXPECT_EQ(alice_.hook->values[L"aimcc.privacy.mode"], L"4");
    EXPECT_EQ(alice_.hook->ListOf(L"aimcc.privacy.deniedUsers"), std::vector<std::wstring>{L"Bob Demo"});
    EXPECT_TRUE(alice_.sink->WaitFor(AccEvent::PreferenceChange, [](const RecordedEvent& e) {
        return e.Text(1) == L"aimcc.privacy.deniedUsers";
    }));
    // Nothing of it went back up: the server had it first.
    EXPECT_EQ(server_->CountsOf("Alice Demo").Snacs(oscar::feedbag::kInsertItems), 0u);
}

TEST_F(OscarSignOnTest, PrivacyChangedWhileSignedOffGoesUpAndAnUnchangedCopyTakesTheServers)
{
    auto serverDenies = [&] {
        std::vector<std::string> denied;
        for (const oscar::server::Account& account : server_->ExportAccounts())
            if (account.screenName == "Alice Demo")
                denied = account.deny;
        std::sort(denied.begin(), denied.end());
        return denied;
    };
    auto signOff = [&] {
        alice_.session->SignOff();
        ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; }));
        ASSERT_TRUE(PumpUntil([&] { return !server_->IsOnline("Alice Demo"); }));
    };
    // Alice blocks Carol on line: the server and this client agree on it.
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_EQ(alice_.User(L"Carol Smith")->put_Property(AccUserProp::Blocked, CVariant::Bool(true).Get()), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return serverDenies() == std::vector<std::string>{"Carol Smith"}; }));
    signOff();

    // Signed off, she changes her mind in the settings, which write the
    // store directly: Bob instead of Carol.
    alice_.hook->EraseList(L"aimcc.privacy.deniedUsers");
    alice_.hook->values[L"aimcc.privacy.deniedUsers.0"] = L"Bob Demo";
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    // Her latest choice stays, and the server has it now.
    EXPECT_EQ(alice_.hook->ListOf(L"aimcc.privacy.deniedUsers"), std::vector<std::wstring>{L"Bob Demo"});
    EXPECT_TRUE(PropertyBool(alice_.User(L"Bob Demo").Get(), AccUserProp::Blocked));
    EXPECT_FALSE(PropertyBool(alice_.User(L"Carol Smith").Get(), AccUserProp::Blocked));
    EXPECT_TRUE(PumpUntil([&] { return serverDenies() == std::vector<std::string>{"Bob Demo"}; }))
        << "the server keeps what went up";

    // Signed off again, the server's copy changes (Dave blocked on another
    // computer); nothing changed here, so the next sign-on takes the server's.
    signOff();
    ASSERT_EQ(server_->Control("deny \"Alice Demo\" \"Dave Jones\""), "ok\n");
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    const std::vector<std::wstring> both = {L"Bob Demo", L"Dave Jones"};
    std::vector<std::wstring> denied = alice_.hook->ListOf(L"aimcc.privacy.deniedUsers");
    std::sort(denied.begin(), denied.end());
    EXPECT_EQ(denied, both);
}

TEST_F(OscarSignOnTest, AnAliasAndNoteSurviveSigningOffAndOn)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ComPtr<IAccUser> bob = alice_.User(L"Bob Demo");
    alice_.sink->Clear();
    ASSERT_EQ(bob->put_Property(AccUserProp::Alias, CVariant::Text(L"Bobby \u00e9").Get()), S_OK);
    ASSERT_EQ(bob->put_Property(AccUserProp::Note, CVariant::Text(L"met at work\r\nlikes tea").Get()), S_OK);
    // Each is saved to the server's list item of the buddy.
    auto saved = [](const RecordedEvent& e) { return e.Long(3) == AccUserProp::Alias && e.Long(4) == S_OK; };
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::BuddyChange, saved));
    ASSERT_TRUE(PumpUntil([&] { return alice_.sink->Of(AccEvent::BuddyChange).size() >= 2; }));
    for (const RecordedEvent& e : alice_.sink->Of(AccEvent::BuddyChange))
        EXPECT_EQ(e.Long(4), S_OK);
    alice_.Close();

    // A new session object, so nothing can come from memory.
    Account again;
    ASSERT_HRESULT_SUCCEEDED(again.Create(L"Alice Demo", server_->LoginPort()));
    ASSERT_EQ(again.SignOn(L"welcome1"), AccState::Online);
    ComPtr<IAccUser> reloaded = again.User(L"Bob Demo");
    EXPECT_EQ(PropertyText(reloaded.Get(), AccUserProp::Alias), L"Bobby \u00e9");
    EXPECT_EQ(PropertyText(reloaded.Get(), AccUserProp::Note), L"met at work\r\nlikes tea");
    // Clearing them clears the server's copy too.
    ASSERT_EQ(reloaded->put_Property(AccUserProp::Alias, CVariant::Text(L"").Get()), S_OK);
    ASSERT_TRUE(again.sink->WaitFor(AccEvent::BuddyChange, saved));
    again.Close();
    Account third;
    ASSERT_HRESULT_SUCCEEDED(third.Create(L"Alice Demo", server_->LoginPort()));
    ASSERT_EQ(third.SignOn(L"welcome1"), AccState::Online);
    EXPECT_EQ(PropertyText(third.User(L"Bob Demo").Get(), AccUserProp::Alias), L"");
    EXPECT_EQ(PropertyText(third.User(L"Bob Demo").Get(), AccUserProp::Note), L"met at work\r\nlikes tea");
    third.Close();
}

TEST_F(OscarSignOnTest, TheScreenNameFormatChangesThroughTheServer)
{
    ASSERT_EQ(alice_.SignOn(L"welcome1"), AccState::Online);
    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    ComPtr<IAccPreferences> prefs;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->get_Prefs(&prefs));
    // Another name, or spaces around it, is refused before anything is sent.
    EXPECT_EQ(prefs->SetValue(CBstr(L"aimcc.general.screenNameFormat"), CVariant::Text(L"Alicia").Get()), E_INVALIDARG);
    EXPECT_EQ(prefs->SetValue(CBstr(L"aimcc.general.screenNameFormat"), CVariant::Text(L"Alice Demo ").Get()),
              E_INVALIDARG);

    alice_.sink->Clear();
    bob_.sink->Clear();
    ASSERT_EQ(prefs->SetValue(CBstr(L"aimcc.general.screenNameFormat"), CVariant::Text(L"ALICE demo").Get()), S_OK);
    // The server's answer renames the identity.
    ASSERT_TRUE(alice_.sink->WaitFor(AccEvent::SessionPropertyChange, [](const RecordedEvent& e) {
        return e.Long(1) == AccSessionProp::Identity;
    }));
    BSTR identity = nullptr;
    ASSERT_HRESULT_SUCCEEDED(alice_.session->get_Identity(&identity));
    EXPECT_STREQ(identity, L"ALICE demo");
    SysFreeString(identity);
    // Bob sees the new form.
    ASSERT_TRUE(bob_.sink->WaitFor(AccEvent::BuddyChange, [&](const RecordedEvent&) {
        return PropertyText(bob_.User(L"Alice Demo").Get(), AccUserProp::Name) == L"ALICE demo";
    }));

    // The server's own refusal (here: too long with the spaces) comes back
    // as the result of the preference, and the name stays.
    alice_.sink->Clear();
    ASSERT_EQ(prefs->SetValue(CBstr(L"aimcc.general.screenNameFormat"), CVariant::Text(L"A l i c e D e m o").Get()),
              S_OK);
    auto refused = alice_.sink->WaitFor(AccEvent::PreferenceChange, [](const RecordedEvent& e) {
        return e.Text(1) == L"aimcc.general.screenNameFormat" && e.Long(2) != S_OK;
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Long(2), E_INVALIDARG);
    ASSERT_HRESULT_SUCCEEDED(alice_.session->get_Identity(&identity));
    EXPECT_STREQ(identity, L"ALICE demo");
    SysFreeString(identity);
}

TEST_F(OscarSignOnTest, AnImFromANonBuddyIsOfferedFirstWhenThePermissionIsAsk)
{
    bob_.hook->values[L"aimcc.im.standard.permissions.nonBuddies"] = L"1";
    ASSERT_EQ(bob_.SignOn(L"welcome2"), AccState::Online);
    Account carol;
    ASSERT_HRESULT_SUCCEEDED(carol.Create(L"Carol Smith", server_->LoginPort()));
    ASSERT_EQ(carol.SignOn(L"welcome3"), AccState::Online);
    bob_.sink->Clear();
    EXPECT_EQ(SendAndWait(carol, L"Bob Demo", L"hello stranger"), S_OK);

    auto offered = bob_.sink->WaitFor(AccEvent::SecondarySessionState);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->Long(2), AccSecondaryState::Offered);
    ComPtr<IAccImSession> im;
    ASSERT_HRESULT_SUCCEEDED(offered->Object(1)->QueryInterface(IID_PPV_ARGS(&im)));
    EXPECT_EQ(PropertyLong(im.Get(), AccImSessionProp::State), AccSecondaryState::Offered);
    EXPECT_EQ(bob_.sink->Count(AccEvent::MessageReceived), 0u);

    ASSERT_EQ(im->Accept(), S_OK);
    auto ready = bob_.sink->WaitFor(AccEvent::SecondarySessionState, [](const RecordedEvent& e) {
        return e.Long(2) == AccSecondaryState::Ready;
    });
    ASSERT_TRUE(ready);
    auto received = bob_.sink->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    EXPECT_EQ(MessageText(*received), L"hello stranger");
    EXPECT_EQ(PropertyLong(im.Get(), AccImSessionProp::State), AccSecondaryState::Ready);
    carol.Close();
}

} // namespace
