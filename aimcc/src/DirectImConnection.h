// CDirectImConnection: the frames of a direct IM (aimcc/oscar/Odc.h) over a
// connected peer socket. It writes the frames it is given in order and
// reads whole frames from the other end; a frame that does not decode, or
// names another rendezvous or another sender, ends the connection, since
// nothing after it could be trusted to start where it seems to.
//
// Everything runs on the session's thread; the socket is selected onto its
// event window. The owner must not destroy the object inside a handler.
#pragma once

#include "aimcc/src/EventWindow.h"

#include "aimcc/oscar/Odc.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AIMCC {

class CDirectImConnection {
public:
    struct Handlers {
        std::function<void(const oscar::odc::Header&, oscar::odc::Message)> message;
        std::function<void(uint16_t typingFlags)> typing;
        // Closed by the other end, broken, or a bad frame; nothing follows.
        std::function<void(HRESULT)> ended;
    };

    // `remote` is the screen name the frames must come from (normalised).
    CDirectImConnection(std::shared_ptr<CEventWindow> loop, uint64_t cookie, std::string remote, Handlers handlers);
    ~CDirectImConnection();
    CDirectImConnection(const CDirectImConnection&) = delete;
    CDirectImConnection& operator=(const CDirectImConnection&) = delete;

    void Start(SocketHandle socket, std::vector<uint8_t> leftover);
    // False once the connection has ended.
    bool Send(const oscar::Bytes& frame);
    // Ends it from this side; the ended handler is not called.
    void Close();

    bool Open() const { return socket_ != INVALID_SOCKET && !ended_; }
    // Part of a frame still to write, or part of one read.
    bool Sending() const { return outputPos_ < output_.size(); }
    bool Receiving() const { return !input_.empty(); }

private:
    void OnSocket(WORD event, WORD error);
    void ReadAll();
    void Process();
    void Flush();
    void End(HRESULT result);

    std::shared_ptr<CEventWindow> loop_;
    uint64_t cookie_;
    std::string remote_;
    Handlers handlers_;
    SocketHandle socket_ = INVALID_SOCKET;
    bool ended_ = false;
    std::vector<uint8_t> input_;
    std::vector<uint8_t> output_;
    size_t outputPos_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace AIMCC
