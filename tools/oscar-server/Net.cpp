/*
 * Wraps POSIX sockets and Winsock behind one set of free functions, with the platform calls chosen
 * at compile time through the PollFd, PollCall, WouldBlock, SetNonBlocking, kSendFlags and SockLen
 * definitions in the anonymous namespace. Listen and Accept hand out non-blocking TCP sockets for
 * a poll loop, while Connect hands out a blocking one for SendAll and WaitReadable. WakeSocket,
 * Poke and Drain form a loopback UDP channel that lets another thread interrupt Poll. Send and
 * Recv turn a failed call into kWouldBlock or kError, so callers never read errno or
 * WSAGetLastError themselves.
 */
#include "tools/oscar-server/Net.h"

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstring>
#include <mutex>

namespace oscar::net {

namespace {

#ifdef _WIN32
using PollFd = WSAPOLLFD;
int PollCall(PollFd* fds, size_t count, int timeoutMs) { return WSAPoll(fds, static_cast<ULONG>(count), timeoutMs); }
bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
// A nonzero value with FIONBIO turns non-blocking mode on.
bool SetNonBlocking(Socket s)
{
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
constexpr int kSendFlags = 0;
using SockLen = int;
#else
using PollFd = pollfd;
int PollCall(PollFd* fds, size_t count, int timeoutMs) { return poll(fds, count, timeoutMs); }
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
// The current flags are read first so that adding O_NONBLOCK keeps the others; a failure of either
// fcntl call gives false.
bool SetNonBlocking(Socket s)
{
    int flags = fcntl(s, F_GETFL, 0);
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
// A peer that has gone must not kill the process with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
using SockLen = socklen_t;
#endif

bool MakeAddress(const std::string& host, uint16_t port, sockaddr_in& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    std::string numeric = host == "localhost" ? "127.0.0.1" : host;
    return inet_pton(AF_INET, numeric.c_str(), &addr.sin_addr) == 1;
}

void NoDelay(Socket s)
{
    // Small frames, request and reply: waiting to coalesce them only adds latency.
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

} // namespace

uint32_t Ipv4(const std::string& host)
{
    sockaddr_in addr;
    if (!MakeAddress(host, 0, addr))
        return 0;
    return ntohl(addr.sin_addr.s_addr);
}

// std::call_once runs WSAStartup (version 2.2) once even when first calls race. The result is
// kept, so a failure stays a failure on every later call.
bool Startup()
{
#ifdef _WIN32
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        WSADATA data;
        ok = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return ok;
#else
    return true;
#endif
}

Socket Listen(const std::string& host, uint16_t port, uint16_t* boundPort, std::string* error)
{
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + " " + host + ":" + std::to_string(port);
        return kInvalidSocket;
    };
    sockaddr_in addr;
    if (!Startup() || !MakeAddress(host, port, addr))
        return fail("bad address");
    Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kInvalidSocket)
        return fail("no socket for");
#ifndef _WIN32
    // Lets a restarted server take its port back at once. (On Windows the
    // same option would let two servers share a port, so it stays off there.)
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Close(s);
        return fail("cannot bind");
    }
    // A backlog of 16 is used. Because the listener is non-blocking, Accept returns kInvalidSocket
    // instead of waiting once the queue is empty, and AcceptFrom's loop depends on that to stop.
    if (listen(s, 16) != 0 || !SetNonBlocking(s)) {
        Close(s);
        return fail("cannot listen on");
    }
    // getsockname gives the port the system picked when port 0 was requested.
    if (boundPort) {
        sockaddr_in bound;
        SockLen length = sizeof bound;
        getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
        *boundPort = ntohs(bound.sin_port);
    }
    return s;
}

// The socket stays blocking, which is the mode SendAll and WaitReadable expect.
Socket Connect(const std::string& host, uint16_t port)
{
    sockaddr_in addr;
    if (!Startup() || !MakeAddress(host, port, addr))
        return kInvalidSocket;
    Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kInvalidSocket)
        return kInvalidSocket;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        Close(s);
        return kInvalidSocket;
    }
    NoDelay(s);
    return s;
}

Socket Accept(Socket listener)
{
    Socket s = accept(listener, nullptr, nullptr);
    if (s == kInvalidSocket)
        return kInvalidSocket;
    // Sockets accepted from a non-blocking listener do not inherit the mode everywhere.
    if (!SetNonBlocking(s)) {
        Close(s);
        return kInvalidSocket;
    }
    NoDelay(s);
    return s;
}

// Port 0 lets the system choose a port. Unlike Listen, boundPort is written without a null check,
// so it must point somewhere.
Socket WakeSocket(uint16_t* boundPort)
{
    sockaddr_in addr;
    if (!Startup() || !MakeAddress("127.0.0.1", 0, addr))
        return kInvalidSocket;
    Socket s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == kInvalidSocket)
        return kInvalidSocket;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !SetNonBlocking(s)) {
        Close(s);
        return kInvalidSocket;
    }
    sockaddr_in bound;
    SockLen length = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    *boundPort = ntohs(bound.sin_port);
    return s;
}

// One datagram goes to the wake socket's own loopback port. Its content is never read; its arrival
// is what makes Poll report the wake socket readable.
void Poke(Socket wake, uint16_t port)
{
    sockaddr_in addr;
    MakeAddress("127.0.0.1", port, addr);
    char byte = 1;
    sendto(wake, &byte, 1, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

// The socket is non-blocking, so the loop ends when recv reports nothing left. Emptying every
// queued poke stops the next Poll from returning at once.
void Drain(Socket wake)
{
    char buffer[64];
    while (recv(wake, buffer, sizeof buffer, 0) > 0) {
    }
}

// Each call moves at most 65536 bytes so the length fits the int the socket call takes. The result
// may be shorter than size, and callers loop for the rest.
long Send(Socket s, const uint8_t* data, size_t size)
{
    int chunk = size > 0x10000 ? 0x10000 : static_cast<int>(size);
    long n = send(s, reinterpret_cast<const char*>(data), chunk, kSendFlags);
    if (n < 0)
        return WouldBlock() ? kWouldBlock : kError;
    return n;
}

long Recv(Socket s, uint8_t* data, size_t size)
{
    int chunk = size > 0x10000 ? 0x10000 : static_cast<int>(size);
    long n = recv(s, reinterpret_cast<char*>(data), chunk, 0);
    if (n < 0)
        return WouldBlock() ? kWouldBlock : kError;
    return n;
}

// Any result that is not positive ends the loop with false, kWouldBlock included, so this function
// is for blocking sockets only.
bool SendAll(Socket s, const uint8_t* data, size_t size)
{
    while (size > 0) {
        long n = Send(s, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Passing kInvalidSocket is ignored, which lets cleanup paths close sockets that were never
// opened.
void Close(Socket s)
{
    if (s == kInvalidSocket)
        return;
#ifdef _WIN32
    closesocket(s);
#else
    close(s);
#endif
}

// The single entry keeps wantRead at its default of true and wantWrite false.
int WaitReadable(Socket s, int timeoutMs)
{
    std::vector<PollEntry> entries(1);
    entries[0].socket = s;
    if (!Poll(entries, timeoutMs))
        return -1;
    return entries[0].readable ? 1 : 0;
}

bool Poll(std::vector<PollEntry>& entries, int timeoutMs)
{
    std::vector<PollFd> fds(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        fds[i].fd = entries[i].socket;
        fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
        fds[i].revents = 0;
    }
    // A timeout of -1 waits with no limit.
    int n = PollCall(fds.data(), fds.size(), timeoutMs);
    if (n < 0) {
#ifndef _WIN32
        // A signal that interrupts poll counts as success with nothing ready, so the caller just
        // goes round its loop again.
        if (errno == EINTR) {
            for (PollEntry& e : entries)
                e.readable = e.writable = false;
            return true;
        }
#endif
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        // A closed or failed peer shows as readable: the read then reports it.
        entries[i].readable = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        entries[i].writable = (fds[i].revents & POLLOUT) != 0;
    }
    return true;
}

} // namespace oscar::net
