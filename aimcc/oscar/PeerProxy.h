// The rendezvous proxy: a server both clients connect out to when neither
// can reach the other, which then joins their two connections. The command
// types are the network's (error, init-send, ack, init-receive, ready); the
// packet layout around them is this program's own, since none could be
// checked:
//
//   u16 length of what follows
//   u16 version 0x044A
//   u16 command
//   u32 0, u16 0 (reserved)
//   body:
//     init-send:    string08 screen name, u64 cookie, 16 bytes capability
//     ack:          u16 port, u32 IP: what the other client must name
//     init-receive: string08 screen name, u16 port, u64 cookie, 16 bytes capability
//     ready:        (empty)
//     error:        u16 code
//
// After "ready" the connection carries the peers' own protocol, untouched.
// The init-receive must be the receiving client's very first packet.
#pragma once

#include "aimcc/oscar/ByteStream.h"

#include <array>
#include <cstdint>
#include <string>

namespace oscar::proxy {

constexpr uint16_t kVersion = 0x044A;
constexpr size_t kHeadSize = 2 + 2 + 2 + 4 + 2;
constexpr size_t kMaxPacketSize = 512;

namespace command {
constexpr uint16_t kError = 0x0001;
constexpr uint16_t kInitSend = 0x0002;
constexpr uint16_t kAck = 0x0003;
constexpr uint16_t kInitReceive = 0x0004;
constexpr uint16_t kReady = 0x0005;
} // namespace command

namespace error {
constexpr uint16_t kBadRequest = 0x000D;
constexpr uint16_t kUnknownSession = 0x000E;
constexpr uint16_t kTimeout = 0x001A;
} // namespace error

struct Packet {
    uint16_t command = command::kReady;
    std::string screenName;                  // init-send, init-receive
    uint64_t cookie = 0;                     // init-send, init-receive
    std::array<uint8_t, 16> capability{};    // init-send, init-receive
    uint16_t port = 0;                       // ack, init-receive
    uint32_t ip = 0;                         // ack
    uint16_t errorCode = 0;                  // error
};

Bytes Encode(const Packet& p);
// How many bytes the packet at the start of `data` takes: 0 when more bytes
// are needed, -1 when it cannot be a packet.
long PacketSize(const uint8_t* data, size_t size);
// One whole packet, exactly `size` bytes.
bool Decode(const uint8_t* data, size_t size, Packet& p);

} // namespace oscar::proxy
