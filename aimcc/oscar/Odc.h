// The direct-IM protocol spoken on a peer connection once the rendezvous
// has joined two clients: a stream of frames, each a header and a payload.
// A message frame carries the message's HTML and, after it, the files and
// pictures embedded in the message as numbered items; a typing frame
// carries only the typing state.
//
// Header layout (big-endian), written down here because it is this
// program's own: no description of the original network's header could be
// checked, so the header keeps the original's known ideas (a magic word, a
// header length, a type, the rendezvous cookie, flags for typing and
// automatic replies, a payload length, the sender's name) in a layout of
// our own.
//
//   4   magic "ODC2"
//   u16 header length, the name included (kFixedSize .. kMaxHeaderSize)
//   u16 type (type:: below)
//   u64 cookie of the rendezvous
//   u16 flags (flag:: below)
//   u32 payload length (0 for a typing frame; at most kMaxPayload)
//   u32 text length: the bytes of HTML at the start of the payload
//   u8  name length (1 .. kMaxNameSize), then the sender's screen name
//
// Payload of a message frame: the HTML (UTF-8, `text length` bytes); then,
// when the message carries items, exactly one binary section and nothing
// after it:
//
//   <BINARY><DATA ID="1" SIZE="5">hello</DATA><DATA ID="2" SIZE="…">…</DATA></BINARY>
//
// ID is the item's number as the message names it (decimal, unique in the
// message), SIZE the count of raw bytes that follow the tag's ">" (decimal,
// no sign). The sizes, not the content, delimit the items, so an item's
// bytes may hold anything, tags included.
#pragma once

#include "aimcc/oscar/ByteStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oscar::odc {

constexpr size_t kFixedSize = 4 + 2 + 2 + 8 + 2 + 4 + 4 + 1;
constexpr size_t kMaxNameSize = 97;
constexpr size_t kMaxHeaderSize = kFixedSize + kMaxNameSize;
// A frame is held whole before it is read: this bounds what a peer can make
// the receiver keep.
constexpr uint32_t kMaxPayload = 32u << 20;
constexpr size_t kMaxItems = 64;
constexpr size_t kMaxItemIdSize = 9;

namespace type {
constexpr uint16_t kMessage = 0x0001;
constexpr uint16_t kTyping = 0x0002;
} // namespace type

namespace flag {
constexpr uint16_t kAutoResponse = 0x0001;   // message frames
constexpr uint16_t kTyping = 0x0002;         // typing frames: at most one of these two
constexpr uint16_t kTextEntered = 0x0004;
constexpr uint16_t kKnown = kAutoResponse | kTyping | kTextEntered;
} // namespace flag

struct Header {
    uint16_t type = type::kMessage;
    uint64_t cookie = 0;
    uint16_t flags = 0;
    uint32_t payloadLength = 0;
    uint32_t textLength = 0;
    std::string sender;
};

struct Item {
    std::string id;
    Bytes data;
};

struct Message {
    std::string html;
    std::vector<Item> items;
};

// How many bytes the header at the start of `data` takes: 0 when more bytes
// are needed to know, -1 when this is no header.
long HeaderSize(const uint8_t* data, size_t size);
// One whole header, exactly `size` bytes; every field checked.
bool DecodeHeader(const uint8_t* data, size_t size, Header& h);
// The payload of a message frame whose header said `textLength`.
bool DecodeMessage(const uint8_t* payload, size_t size, uint32_t textLength, Message& m);

// Whole frames. False (and nothing written) when the frame cannot be
// written as given: a name out of range, bad item ids, a payload too large.
bool EncodeMessage(uint64_t cookie, const std::string& sender, uint16_t flags, const Message& m, Bytes& out);
bool EncodeTyping(uint64_t cookie, const std::string& sender, uint16_t typingFlags, Bytes& out);

// An id the binary section can carry: 1 .. kMaxItemIdSize decimal digits.
bool ValidItemId(const std::string& id);

} // namespace oscar::odc
