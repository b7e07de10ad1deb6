/*
 * Carries direct-IM frames over a socket selected onto the session's event window. Incoming bytes
 * collect in input_, and Process takes off complete frames, checks their cookie and sender, and
 * passes each to a handler. Send queues bytes in output_, and Flush writes what the socket takes
 * now; the rest waits for FD_WRITE. End closes the socket and reports once. The shared alive_ flag
 * keeps queued callbacks from touching a destroyed object.
 */
#include <winsock2.h>

#include "aimcc/src/DirectImConnection.h"

#include "aimcc/include/AccCore.h"
#include "aimcc/src/ScreenNames.h"
#include "aimcc/src/Utf8.h"

#include <algorithm>

namespace AIMCC {

namespace {

constexpr size_t kChunk = 64 * 1024;

} // namespace

CDirectImConnection::CDirectImConnection(std::shared_ptr<CEventWindow> loop, uint64_t cookie, std::string remote,
                                         Handlers handlers)
    : loop_(std::move(loop)), cookie_(cookie), remote_(std::move(remote)), handlers_(std::move(handlers))
{
}

CDirectImConnection::~CDirectImConnection()
{
    *alive_ = false;
    Close();
}

void CDirectImConnection::Start(SocketHandle socket, std::vector<uint8_t> leftover)
{
    socket_ = socket;
    // Bytes already read while the connection was being set up are treated as received input.
    input_ = std::move(leftover);
    std::weak_ptr<bool> alive = alive_;
    loop_->SelectSocket(socket_, FD_READ | FD_WRITE | FD_CLOSE, [this, alive](WORD event, WORD error) {
        auto live = alive.lock();
        if (live && *live)
            OnSocket(event, error);
    });
    // Bytes that came with the set-up, or before the selection, are read now.
    loop_->Post([this, alive] {
        auto live = alive.lock();
        if (live && *live && !ended_) {
            Process();
            ReadAll();
        }
    });
}

bool CDirectImConnection::Send(const oscar::Bytes& frame)
{
    if (!Open())
        return false;
    // A fully written buffer is emptied before appending, so output_ holds only unsent bytes.
    if (outputPos_ >= output_.size()) {
        output_.clear();
        outputPos_ = 0;
    }
    output_.insert(output_.end(), frame.begin(), frame.end());
    Flush();
    // Flush may have ended the connection on a send error, so this reports that rather than just
    // the queueing.
    return !ended_;
}

void CDirectImConnection::Close()
{
    ended_ = true;
    if (socket_ == INVALID_SOCKET)
        return;
    loop_->ForgetSocket(socket_);
    shutdown(socket_, SD_BOTH);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

void CDirectImConnection::OnSocket(WORD event, WORD error)
{
    if (ended_)
        return;
    if (event == FD_CLOSE) {
        // Bytes still in the socket are read before ending, so frames sent just before the close
        // are still delivered.
        ReadAll();
        return End(ACC_E_CONNECTION_LOST);
    }
    if (error != 0)
        return End(ACC_E_CONNECTION_LOST);
    if (event == FD_READ)
        ReadAll();
    if (!ended_)
        Flush();
}

void CDirectImConnection::ReadAll()
{
    uint8_t buffer[kChunk];
    while (!ended_ && socket_ != INVALID_SOCKET) {
        int n = recv(socket_, reinterpret_cast<char*>(buffer), sizeof buffer, 0);
        if (n <= 0)
            break;
        input_.insert(input_.end(), buffer, buffer + n);
        Process();
    }
}

void CDirectImConnection::Process()
{
    std::weak_ptr<bool> alive = alive_;
    while (!ended_ && !input_.empty()) {
        // A negative header size means a malformed header, ending the connection. Zero or a short
        // buffer means more bytes are needed.
        long size = oscar::odc::HeaderSize(input_.data(), input_.size());
        if (size < 0)
            return End(ACC_E_PROTOCOL_ERROR);
        if (size == 0 || input_.size() < static_cast<size_t>(size))
            return;
        oscar::odc::Header h;
        if (!oscar::odc::DecodeHeader(input_.data(), static_cast<size_t>(size), h) || h.cookie != cookie_
            || Narrow(NormalizeScreenName(Wide(h.sender))) != remote_)
            return End(ACC_E_PROTOCOL_ERROR);
        // A frame is its header plus its payload. A 40-byte header with a 12-byte payload waits
        // until 52 bytes are buffered.
        const size_t whole = static_cast<size_t>(size) + h.payloadLength;
        if (input_.size() < whole)
            return;
        oscar::odc::Message message;
        if (h.type == oscar::odc::type::kMessage
            && !oscar::odc::DecodeMessage(input_.data() + size, h.payloadLength, h.textLength, message))
            return End(ACC_E_PROTOCOL_ERROR);
        // The frame is removed before the handler runs, so anything the handler does sees only the
        // bytes after it.
        input_.erase(input_.begin(), input_.begin() + static_cast<long>(whole));
        if (h.type == oscar::odc::type::kTyping) {
            if (handlers_.typing)
                handlers_.typing(h.flags);
        } else if (handlers_.message) {
            handlers_.message(h, std::move(message));
        }
        // A handler may have destroyed the object; the weak copy shows that, so members are not
        // touched after it.
        auto live = alive.lock();
        if (!live || !*live)
            return;
    }
}

void CDirectImConnection::Flush()
{
    while (!ended_ && socket_ != INVALID_SOCKET && outputPos_ < output_.size()) {
        // Writes go in pieces of at most 1 MiB. WSAEWOULDBLOCK leaves the rest for the next
        // FD_WRITE; any other error ends the connection.
        int n = send(socket_, reinterpret_cast<const char*>(output_.data() + outputPos_),
                     static_cast<int>(std::min<size_t>(output_.size() - outputPos_, 1u << 20)), 0);
        if (n < 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                End(ACC_E_CONNECTION_LOST);
            return;
        }
        outputPos_ += static_cast<size_t>(n);
    }
    if (outputPos_ >= output_.size()) {
        output_.clear();
        outputPos_ = 0;
    }
}

void CDirectImConnection::End(HRESULT result)
{
    // The ended handler fires at most once. Close sets ended_ first, so the handler sees a closed
    // connection.
    if (ended_)
        return;
    Close();
    if (handlers_.ended)
        handlers_.ended(result);
}

} // namespace AIMCC
