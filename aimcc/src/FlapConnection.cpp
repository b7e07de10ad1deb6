/*
 * Keeps one FLAP connection on a non-blocking TCP socket driven by the event loop. Connect
 * resolves the host: a numeric IPv4 address is handled in a posted task, and a name is resolved by
 * a worker thread that posts back. ConnectTo then opens the socket and registers it with the loop.
 * OnSocket sends each socket event to ReadAll, which feeds reader_ and passes each whole frame to
 * handlers_.frame, or to Flush, which writes the outgoing_ queue that Send fills. End closes and
 * reports through handlers_.ended once; Close ends quietly. Posted tasks check the shared alive_
 * flag so they do nothing after destruction.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "aimcc/src/FlapConnection.h"

#include "aimcc/include/AccCore.h"

#include <algorithm>
#include <thread>

namespace AIMCC {

namespace {

// A random start for the outgoing sequence numbers, as servers expect.
uint16_t FirstSequence()
{
    // The tick count is multiplied in wrapping 32-bit arithmetic and shifted down by 17, which
    // keeps the top 15 bits, so the first number is below 32768.
    return static_cast<uint16_t>((GetTickCount() * 2654435761u) >> 17);
}

} // namespace

CFlapConnection::CFlapConnection(std::shared_ptr<CEventWindow> loop)
    : loop_(std::move(loop)), sequence_(FirstSequence())
{
}

// The flag is cleared first so pending posted tasks, including a resolver's answer, find it false
// and do nothing. Closing here does not call the ended handler.
CFlapConnection::~CFlapConnection()
{
    *alive_ = false;
    CloseSocket();
}

// This always returns S_OK; the outcome, success or failure, arrives later through the handlers
// from the event loop.
HRESULT CFlapConnection::Connect(const std::string& host, uint16_t port, Handlers handlers)
{
    handlers_ = std::move(handlers);
    in_addr numeric = {};
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        // Still reported from the loop, never from inside this call.
        unsigned long address = numeric.s_addr;
        std::weak_ptr<bool> alive = alive_;
        loop_->Post([this, alive, address, port] {
            auto live = alive.lock();
            // ended_ is checked as well, so a Close between Connect and the task stops the
            // attempt.
            if (live && *live && !ended_)
                ConnectTo(address, port);
        });
        return S_OK;
    }
    // getaddrinfo blocks; a worker does it and posts the answer back.
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<CTaskPoster> poster = loop_->Poster();
    // The worker copies the host and uses this only inside the task it posts back, after the alive
    // check on the loop's thread. Only IPv4 is asked for, and the first answer is used.
    std::thread([this, alive, poster, host, port] {
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // INADDR_NONE marks a failed lookup and turns into host not found.
        unsigned long address = INADDR_NONE;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
            address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
            freeaddrinfo(found);
        }
        poster->Post([this, alive, address, port] {
            auto live = alive.lock();
            if (!live || !*live || ended_)
                return;
            if (address == INADDR_NONE)
                End(ACC_E_HOST_NOT_FOUND);
            else
                ConnectTo(address, port);
        });
    }).detach();
    return S_OK;
}

void CFlapConnection::ConnectTo(unsigned long address, uint16_t port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        End(ACC_E_CONNECT_FAILED);
        return;
    }
    socket_ = s;
    // WSAAsyncSelect makes the socket non-blocking.
    int error = loop_->SelectSocket(s, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE,
                                    [this](WORD event, WORD code) { OnSocket(event, code); });
    if (error) {
        End(ACC_E_CONNECT_FAILED);
        return;
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    // For a non-blocking socket WSAEWOULDBLOCK is the normal answer; the real outcome comes as
    // FD_CONNECT.
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == SOCKET_ERROR
        && WSAGetLastError() != WSAEWOULDBLOCK)
        End(ACC_E_CONNECT_FAILED);
}

void CFlapConnection::OnSocket(WORD event, WORD error)
{
    if (ended_)
        return;
    switch (event) {
    case FD_CONNECT:
        if (error) {
            End(ACC_E_CONNECT_FAILED);
            return;
        }
        // connected_ is set before the handler runs, so frames it sends are flushed at once, and
        // the Flush after it writes anything queued before the connection opened.
        connected_ = true;
        if (handlers_.connected)
            handlers_.connected();
        if (!ended_)
            Flush();
        break;
    case FD_READ:
        ReadAll();
        break;
    case FD_WRITE:
        Flush();
        break;
    case FD_CLOSE:
        // Whatever the server said last is still worth reading.
        ReadAll();
        if (!ended_)
            End(ACC_E_CONNECTION_LOST);
        break;
    default:
        break;
    }
}

void CFlapConnection::ReadAll()
{
    uint8_t buffer[8192];
    for (;;) {
        if (ended_)
            return;
        int got = recv(socket_, reinterpret_cast<char*>(buffer), sizeof(buffer), 0);
        // A zero read means the peer closed; the loop stops and the FD_CLOSE event ends the
        // connection.
        if (got == 0)
            break;
        if (got == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK)
                break;
            End(ACC_E_CONNECTION_LOST);
            return;
        }
        reader_.Append(buffer, static_cast<size_t>(got));
        oscar::FlapFrame frame;
        for (;;) {
            // Every complete frame in the buffer is delivered before the next recv, and ended_ is
            // checked after each handler because the handler may close the connection.
            oscar::FlapParse parse = reader_.Next(frame);
            if (parse == oscar::FlapParse::NeedMore)
                break;
            if (parse == oscar::FlapParse::Malformed) {
                End(ACC_E_PROTOCOL_ERROR);
                return;
            }
            if (handlers_.frame)
                handlers_.frame(frame);
            if (ended_)
                return;
        }
    }
}

void CFlapConnection::Send(uint8_t channel, const oscar::Bytes& payload)
{
    if (ended_)
        return;
    oscar::FlapFrame frame;
    frame.channel = channel;
    // The sequence number is taken before encoding, so a frame that fails to encode still uses up
    // its number.
    frame.sequence = sequence_.Next();
    frame.payload = payload;
    if (!oscar::EncodeFlap(frame, outgoing_))
        return;
    // Before the connection opens, frames wait in outgoing_ and FD_CONNECT writes them.
    if (connected_)
        Flush();
}

void CFlapConnection::Flush()
{
    while (!outgoing_.empty() && socket_ != kNoSocket) {
        // Writes go in pieces of at most 64 KiB, and only the bytes the socket took are removed,
        // so a partial send leaves the rest queued in order.
        int sent = send(socket_, reinterpret_cast<const char*>(outgoing_.data()),
                        static_cast<int>(std::min<size_t>(outgoing_.size(), 0x10000)), 0);
        if (sent == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                End(ACC_E_CONNECTION_LOST);
            // FD_WRITE says when the socket takes more.
            return;
        }
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + sent);
    }
}

void CFlapConnection::End(HRESULT result)
{
    if (ended_)
        return;
    // The socket is closed before the handler runs, so the handler sees the connection already
    // down, and a second End does nothing.
    ended_ = true;
    CloseSocket();
    if (handlers_.ended)
        handlers_.ended(result);
}

void CFlapConnection::Close()
{
    if (ended_)
        return;
    ended_ = true;
    // Close tries once to write queued frames; bytes the socket does not take at once are dropped,
    // and the ended handler is not called.
    if (connected_)
        Flush();
    CloseSocket();
}

void CFlapConnection::CloseSocket()
{
    if (socket_ == kNoSocket)
        return;
    // The loop forgets the handle before it is closed, so no later event for it reaches OnSocket.
    loop_->ForgetSocket(socket_);
    closesocket(socket_);
    socket_ = kNoSocket;
}

uint32_t CFlapConnection::LocalIpv4() const
{
    if (socket_ == kNoSocket || !connected_)
        return 0;
    sockaddr_in local{};
    int size = sizeof local;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET)
        return 0;
    // The address is returned in host byte order; 0 means no connected IPv4 socket or a failed
    // lookup.
    return ntohl(local.sin_addr.s_addr);
}

} // namespace AIMCC
