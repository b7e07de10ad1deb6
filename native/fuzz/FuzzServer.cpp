// Fuzz target for the server logic: a user is signed on through the real
// login and BOS start (so the fuzzer needs no cookie), another one is online
// to be talked to, and the input is then fed to the signed-on connection as
// if it came from its socket, in two pieces, and then to the icon connection
// she opened through the service redirect. The same bytes then go to an
// ADMIN connection, a chat navigation connection and the connection of a
// chat room she entered, each opened through a service request; to the control channel
// as lines, and to a new connection at its very start, to exercise the login
// stage.
#include "tools/oscar-server/ControlCommands.h"
#include "tools/oscar-server/ServerCore.h"

#include <cstdlib>

using namespace oscar;
using namespace oscar::server;

namespace {

const char kAccounts[] =
    "account Alice\npassword alicepw\ngroup Buddies\nbuddy Bob\nbuddy Carol\n"
    "account Bob\npassword bobpw\ngroup Buddies\nbuddy Alice\n"
    "account Carol\npassword carolpw\n";

Bytes Frame(FlapSequence& sequence, uint8_t channel, const Bytes& payload)
{
    FlapFrame frame;
    frame.channel = channel;
    frame.sequence = sequence.Next();
    frame.payload = payload;
    Bytes out;
    EncodeFlap(frame, out);
    return out;
}

template <class M>
Bytes SnacFrame(FlapSequence& sequence, const M& message)
{
    return Frame(sequence, flap::kData, EncodeSnac(MakeSnac(message, 1)));
}

// The SNACs the server sent on `conn`, in order.
std::vector<Snac> Output(ServerCore& core, ConnId conn)
{
    FlapReader reader;
    reader.Append(core.TakeOutput(conn));
    std::vector<Snac> snacs;
    FlapFrame frame;
    while (reader.Next(frame) == FlapParse::Frame) {
        Snac snac;
        if (frame.channel == flap::kData && DecodeSnac(frame.payload, snac))
            snacs.push_back(snac);
    }
    return snacs;
}

void Feed(ServerCore& core, ConnId conn, const Bytes& bytes)
{
    core.Receive(conn, bytes.data(), bytes.size());
}

// Logs Alice in and brings her BOS connection to "client online".
ConnId SignOnAlice(ServerCore& core)
{
    FlapSequence seq;
    ConnId login = core.Open();
    Feed(core, login, Frame(seq, flap::kSignon, Encode(SignonFrame{})));
    Feed(core, login, SnacFrame(seq, bucp::ChallengeRequest{"Alice"}));
    bucp::ChallengeResponse challenge;
    for (const Snac& s : Output(core, login))
        if (s.Is(bucp::kChallengeResponse))
            Decode(s.body, challenge);
    bucp::LoginRequest request;
    request.screenName = "Alice";
    request.passwordHash = bucp::StrongPasswordHash(challenge.key, "alicepw");
    Feed(core, login, SnacFrame(seq, request));
    bucp::LoginResponse response;
    for (const Snac& s : Output(core, login))
        if (s.Is(bucp::kLoginResponse))
            Decode(s.body, response);
    core.Closed(login);
    if (!response.Succeeded())
        std::abort();

    ConnId bos = core.Open();
    SignonFrame signon;
    signon.tlvs.Add(signon::kTagCookie, response.cookie);
    Feed(core, bos, Frame(seq, flap::kSignon, Encode(signon)));
    Feed(core, bos, Frame(seq, flap::kData, EncodeSnac(MakeEmptySnac(oservice::kClientOnline, 2))));
    core.TakeOutput(bos);
    if (core.ShouldClose(bos))
        std::abort();
    return bos;
}

// Asks Alice's BOS connection for a service (01,04 with `tlvs`) and opens
// the connection it redirects to.
ConnId OpenService(ServerCore& core, ConnId bos, uint16_t foodGroup, TlvList tlvs = {})
{
    FlapSequence seq;
    Feed(core, bos, SnacFrame(seq, oservice::ServiceRequest{foodGroup, std::move(tlvs)}));
    oservice::ServiceResponse redirect;
    for (const Snac& s : Output(core, bos))
        if (s.Is(oservice::kServiceResponse))
            oservice::Decode(s.body, redirect);
    if (redirect.cookie.empty())
        std::abort();
    ConnId conn = core.Open();
    SignonFrame signon;
    signon.tlvs.Add(signon::kTagCookie, redirect.cookie);
    Feed(core, conn, Frame(seq, flap::kSignon, Encode(signon)));
    core.TakeOutput(conn);
    if (core.ShouldClose(conn))
        std::abort();
    return conn;
}

// Makes the room "Den" on the chat navigation connection and enters it.
ConnId OpenRoom(ServerCore& core, ConnId bos, ConnId nav)
{
    FlapSequence seq;
    chat::NavCreateRoom create;
    create.room.ref = chat::RoomRef{chat::kPrivateExchange, chat::kCreateCookie, 0};
    create.room.properties.AddString(chat::roomtag::kName, "Den");
    Feed(core, nav, SnacFrame(seq, create));
    std::optional<chat::RoomInfo> room;
    for (const Snac& s : Output(core, nav)) {
        chat::NavInfoReply reply;
        if (s.Is(chat::kNavInfoReply) && chat::Decode(s.body, reply))
            room = reply.Room();
    }
    if (!room)
        std::abort();
    TlvList tlvs;
    tlvs.Add(0x0001, chat::EncodeRoomRef(room->ref));
    ConnId conn = OpenService(core, bos, foodgroup::kChat, tlvs);
    Feed(core, conn, Frame(seq, flap::kData, EncodeSnac(MakeEmptySnac(oservice::kClientOnline, 2))));
    core.TakeOutput(conn);
    return conn;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<Account> accounts = [] {
        std::vector<Account> parsed;
        std::string error;
        if (!ParseAccounts(kAccounts, parsed, &error))
            std::abort();
        return parsed;
    }();
    ServerCore core(accounts);
    core.SetDemo(size % 2 == 0);
    ServerCore::Clock::time_point now{};
    core.SetClock([&now] { return now; });
    std::string error;
    core.SignOn("Bob", &error);
    ConnId alice = SignOnAlice(core);
    ConnId bart = OpenService(core, alice, foodgroup::kBart);
    // Opened while the BOS connection is still clean.
    ConnId admin = OpenService(core, alice, foodgroup::kAdmin);
    ConnId nav = OpenService(core, alice, foodgroup::kChatNav);
    ConnId room = OpenRoom(core, alice, nav);

    // The fuzz bytes follow a valid sign-on, as anything a client sends later would.
    size_t split = size ? data[0] % (size + 1) : 0;
    core.Receive(alice, data, split);
    core.TakeOutput(alice);
    core.Receive(alice, data + split, size - split);
    core.TakeOutput(alice);
    // Whatever the demo buddies planned in answer is due an hour later.
    now += std::chrono::hours(1);
    core.RunDue();
    core.TakeOutput(alice);
    core.TakeInbox("Bob");
    core.ExportAccounts();

    // The same bytes on the icon connection, which outlives the BOS one.
    core.Receive(bart, data, size);
    core.TakeOutput(bart);
    core.Receive(admin, data, size);
    core.TakeOutput(admin);
    core.Receive(nav, data, size);
    core.TakeOutput(nav);
    core.Receive(room, data, size);
    core.TakeOutput(room);
    core.Closed(nav);
    core.TakeOutput(alice);
    core.Closed(admin);
    core.Closed(alice);
    core.Closed(room);
    core.Receive(bart, data, size);
    core.TakeOutput(bart);
    core.Closed(bart);

    // The same bytes as lines of the control channel.
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (int lines = 0; lines < 16 && start < text.size(); ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        RunControlCommand(core, text.substr(start, end - start));
        start = end + 1;
    }

    ConnId fresh = core.Open();
    core.Receive(fresh, data, size);
    core.TakeOutput(fresh);
    core.Closed(fresh);
    return 0;
}
