// What the peer-connection wire tests share: the local server in this
// process with its rendezvous proxy, Alice and Bob (buddies of each other)
// signed on through acccore.dll and pointed at the proxy, and Mallory, whom
// a test plays through the server; a way to force how the two ends join;
// and a loopback listener for a peer the test itself plays.
#pragma once

#include <winsock2.h>

#include "tests/aimcc/AccTestSupport.h"
#include "tests/aimcc/DllAccount.h"
#include "tests/common/TestSupport.h"

#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace acctest {

enum class Path { Direct = 1, Reverse = 2, Proxy = 3 };

inline std::string PathName(const ::testing::TestParamInfo<Path>& info)
{
    return info.param == Path::Direct ? "Direct" : info.param == Path::Reverse ? "Reverse" : "Proxy";
}

class PeerWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const char kAccounts[] = "account Alice Demo\npassword welcome1\ngroup Buddies\nbuddy Bob Demo\n\n"
                                        "account Bob Demo\npassword welcome2\ngroup Buddies\nbuddy Alice Demo\n\n"
                                        "account Mallory\npassword welcome3\n";
        std::vector<oscar::server::Account> accounts;
        std::string error;
        ASSERT_TRUE(oscar::server::ParseAccounts(kAccounts, accounts, &error)) << error;
        oscar::server::OscarServer::Options options;
        options.proxyPort = 0;
        server_ = std::make_unique<oscar::server::OscarServer>(accounts, options);
        ASSERT_TRUE(server_->Start(&error)) << error;
        ASSERT_HRESULT_SUCCEEDED(library_.Load((ExeFolder() + L"acccore.dll").c_str()));
        ASSERT_HRESULT_SUCCEEDED(alice_.Create(L"Alice Demo", server_->LoginPort()));
        ASSERT_HRESULT_SUCCEEDED(bob_.Create(L"Bob Demo", server_->LoginPort()));
        for (DllAccount* account : {&alice_, &bob_}) {
            account->hook->values[L"aimcc.connect.peer.proxy.address"] = L"127.0.0.1";
            account->hook->values[L"aimcc.connect.peer.proxy.port"] = std::to_wstring(server_->ProxyPort());
            account->hook->values[L"aimcc.connect.peer.stepTimeout"] = L"5000";
        }
        ASSERT_EQ(alice_.SignOn(L"welcome1"), AIMCC::AccState::Online);
        ASSERT_EQ(bob_.SignOn(L"welcome2"), AIMCC::AccState::Online);
        // Bob is on line for the server (and so for Alice) a moment after his own end says so.
        ASSERT_TRUE(PumpUntil([&] {
            return PropertyLong(alice_.User(L"Bob Demo").Get(), AIMCC::AccUserProp::Presence)
                == AIMCC::AccPresence::Available;
        }));
    }
    void TearDown() override
    {
        alice_.Close();
        bob_.Close();
        PumpPending();
        if (server_)
            server_->Stop();
    }

    // The way the test wants the two ends joined: Alice refuses
    // connections for the reverse path, both do for the proxy.
    void ForcePath(Path path)
    {
        alice_.hook->values[L"aimcc.connect.peer.acceptIncoming"] = path == Path::Direct ? L"-1" : L"0";
        bob_.hook->values[L"aimcc.connect.peer.acceptIncoming"] = path == Path::Proxy ? L"0" : L"-1";
    }

    AIMCC::CAccLibrary library_;
    std::unique_ptr<oscar::server::OscarServer> server_;
    DllAccount alice_;
    DllAccount bob_;
};

// A listening socket on loopback for a peer the test plays.
class CLoopbackListener {
public:
    CLoopbackListener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof addr;
        if (bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(socket_, 1) == 0 &&
            getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~CLoopbackListener()
    {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
    }
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    uint16_t Port() const { return port_; }
    // The first connection, taken while the message loop runs (the
    // accounts connect from it); INVALID_SOCKET when none came in time.
    SOCKET AcceptWhilePumping()
    {
        SOCKET peer = INVALID_SOCKET;
        PumpUntil([&] {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(socket_, &set);
            timeval none{0, 0};
            if (select(0, &set, nullptr, nullptr, &none) == 1)
                peer = accept(socket_, nullptr, nullptr);
            return peer != INVALID_SOCKET;
        });
        return peer;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
    uint16_t port_ = 0;
};

} // namespace acctest
