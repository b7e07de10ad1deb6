// The rendezvous proxy over loopback: two clients joined by port and
// cookie, bytes carried both ways untouched (a lot of them, so the proxy's
// holding back of a fast writer is exercised), an end on one side closing
// the other, and the requests it must refuse.
#include "tools/oscar-server/RendezvousProxy.h"

#include <gtest/gtest.h>

#include <thread>

using namespace oscar;
using namespace oscar::server;

namespace {

constexpr uint64_t kCookie = 0x1122334455667788ull;

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(proxy_.Start("127.0.0.1", 0, 0x7F000001, &error)) << error;
    }

    net::Socket Connect() { return net::Connect("127.0.0.1", proxy_.Port()); }

    static void SendPacket(net::Socket s, const proxy::Packet& p)
    {
        Bytes bytes = proxy::Encode(p);
        ASSERT_TRUE(net::SendAll(s, bytes.data(), bytes.size()));
    }

    // Reads exactly `count` bytes from a blocking socket (empty on an end).
    static Bytes ReadExactly(net::Socket s, size_t count)
    {
        Bytes out(count);
        size_t have = 0;
        while (have < count) {
            if (net::WaitReadable(s, 10000) != 1)
                return {};
            long n = net::Recv(s, out.data() + have, count - have);
            if (n == net::kWouldBlock)
                continue;
            if (n <= 0)
                return {};
            have += static_cast<size_t>(n);
        }
        return out;
    }

    static proxy::Packet ReadPacket(net::Socket s)
    {
        proxy::Packet p;
        Bytes head = ReadExactly(s, 2);
        if (head.size() != 2)
            return p;
        Bytes rest = ReadExactly(s, static_cast<size_t>(head[0] << 8 | head[1]));
        head.insert(head.end(), rest.begin(), rest.end());
        EXPECT_TRUE(proxy::Decode(head.data(), head.size(), p));
        return p;
    }

    static bool ClosedByPeer(net::Socket s)
    {
        uint8_t byte;
        for (;;) {
            if (net::WaitReadable(s, 10000) != 1)
                return false;
            long n = net::Recv(s, &byte, 1);
            if (n == net::kWouldBlock)
                continue;
            return n <= 0;
        }
    }

    // Sender and receiver joined through the proxy; returns them.
    std::pair<net::Socket, net::Socket> Join()
    {
        net::Socket sender = Connect();
        proxy::Packet send;
        send.command = proxy::command::kInitSend;
        send.screenName = "alice";
        send.cookie = kCookie;
        SendPacket(sender, send);
        proxy::Packet ack = ReadPacket(sender);
        EXPECT_EQ(ack.command, proxy::command::kAck);
        EXPECT_EQ(ack.ip, 0x7F000001u);

        net::Socket receiver = Connect();
        proxy::Packet receive;
        receive.command = proxy::command::kInitReceive;
        receive.screenName = "bob";
        receive.port = ack.port;
        receive.cookie = kCookie;
        SendPacket(receiver, receive);
        EXPECT_EQ(ReadPacket(receiver).command, proxy::command::kReady);
        EXPECT_EQ(ReadPacket(sender).command, proxy::command::kReady);
        return {sender, receiver};
    }

    RendezvousProxy proxy_;
};

} // namespace

TEST_F(ProxyTest, JoinsTwoClientsAndCarriesBytesBothWays)
{
    auto [sender, receiver] = Join();
    EXPECT_EQ(proxy_.JoinedCount(), 1u);

    // 8 MB one way while the reader starts late: the proxy must hold the
    // writer back rather than lose or reorder anything.
    Bytes big(8 << 20);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 131 + (i >> 12));
    std::thread writer([&, s = sender] { EXPECT_TRUE(net::SendAll(s, big.data(), big.size())); });
    Bytes got = ReadExactly(receiver, big.size());
    writer.join();
    EXPECT_TRUE(got == big);

    const uint8_t reply[] = {1, 2, 3};
    ASSERT_TRUE(net::SendAll(receiver, reply, sizeof reply));
    EXPECT_EQ(ReadExactly(sender, 3), Bytes(reply, reply + 3));

    // One side ends: the other hears the end.
    net::Close(sender);
    EXPECT_TRUE(ClosedByPeer(receiver));
    net::Close(receiver);
}

TEST_F(ProxyTest, RefusesUnknownSessionsAndBadFirstPackets)
{
    struct Case {
        const char* what;
        Bytes first;
        uint16_t code;
    };
    proxy::Packet receive;
    receive.command = proxy::command::kInitReceive;
    receive.screenName = "bob";
    receive.port = 1;
    receive.cookie = kCookie;
    proxy::Packet ready;
    ready.command = proxy::command::kReady;
    const Case cases[] = {
        {"nobody announced that session", proxy::Encode(receive), proxy::error::kUnknownSession},
        {"a packet only the proxy sends", proxy::Encode(ready), proxy::error::kBadRequest},
        {"not a proxy packet at all", Bytes{'G', 'E', 'T', ' ', '/', ' '}, proxy::error::kBadRequest},
    };
    for (const Case& c : cases) {
        net::Socket s = Connect();
        ASSERT_TRUE(net::SendAll(s, c.first.data(), c.first.size()));
        proxy::Packet answer = ReadPacket(s);
        EXPECT_EQ(answer.command, proxy::command::kError) << c.what;
        EXPECT_EQ(answer.errorCode, c.code) << c.what;
        EXPECT_TRUE(ClosedByPeer(s)) << c.what;
        net::Close(s);
    }

    // The right port with the wrong cookie is no match either.
    net::Socket sender = Connect();
    proxy::Packet send;
    send.command = proxy::command::kInitSend;
    send.screenName = "alice";
    send.cookie = kCookie;
    SendPacket(sender, send);
    proxy::Packet ack = ReadPacket(sender);
    net::Socket wrong = Connect();
    receive.port = ack.port;
    receive.cookie = kCookie + 1;
    SendPacket(wrong, receive);
    EXPECT_EQ(ReadPacket(wrong).errorCode, proxy::error::kUnknownSession);
    EXPECT_EQ(proxy_.JoinedCount(), 0u);
    net::Close(wrong);
    net::Close(sender);
}
