// The file-transfer protocol spoken on a peer connection once the rendezvous
// has joined the two clients. Each file is announced by the sender with a
// header, answered by the receiver (take it from the start, or resume after
// the bytes it already has), then its bytes follow raw, and the receiver
// confirms the end with a last header.
//
// Header layout (big-endian), written down here because it is this
// program's own: no description of the original network's header could be
// checked, so the header keeps the original's known ideas (a magic word, a
// length, a type, the rendezvous cookie, file counts, sizes, a checksum, a
// received-bytes field for resuming, a name) in a layout of our own.
//
//   4   magic "OFT2"
//   u16 header length, the name included (kFixedSize .. kMaxHeaderSize)
//   u16 type (type:: below)
//   u64 cookie of the rendezvous
//   u16 files in the transfer, u16 files left (this one included)
//   u64 bytes of the whole transfer
//   u64 bytes of this file
//   u32 modification time (seconds since 1970, UTC)
//   u32 checksum of the whole file (Checksum below)
//   u64 bytes the receiver already has (resume), or has received (done)
//   u32 checksum of those bytes
//   u16 flags (flag:: below)
//   u16 name length, then the name: UTF-8, the path inside the transfer
//       with "/" between folder levels
#pragma once

#include "aimcc/oscar/ByteStream.h"

#include <cstdint>
#include <string>

namespace oscar::oft {

constexpr size_t kFixedSize = 4 + 2 + 2 + 8 + 2 + 2 + 8 + 8 + 4 + 4 + 8 + 4 + 2 + 2;
constexpr size_t kMaxNameSize = 1024;
constexpr size_t kMaxHeaderSize = kFixedSize + kMaxNameSize;

namespace type {
constexpr uint16_t kPrompt = 0x0101;        // sender: here comes a file
constexpr uint16_t kAck = 0x0202;           // receiver: send it from the start
constexpr uint16_t kResume = 0x0205;        // receiver: I have the first N bytes
constexpr uint16_t kResumeAck = 0x0207;     // sender: sending from N (or from 0 when the checksums differ)
constexpr uint16_t kDone = 0x0204;          // receiver: all bytes arrived
constexpr uint16_t kSkip = 0x0206;          // receiver: not this one (kept the file it has)
constexpr uint16_t kCancel = 0x0208;        // either side: the transfer ends here
} // namespace type

namespace flag {
constexpr uint16_t kChecksumBad = 0x0001;   // done, but the bytes did not match
} // namespace flag

struct Header {
    uint16_t type = type::kPrompt;
    uint64_t cookie = 0;
    uint16_t fileCount = 1;
    uint16_t filesLeft = 1;
    uint64_t totalBytes = 0;
    uint64_t fileBytes = 0;
    uint32_t modifiedTime = 0;
    uint32_t checksum = 0;
    uint64_t receivedBytes = 0;
    uint32_t receivedChecksum = 0;
    uint16_t flags = 0;
    std::string name;
};

Bytes Encode(const Header& h);
// How many bytes the header at the start of `data` takes: 0 when more bytes
// are needed to know, -1 when this is no header.
long HeaderSize(const uint8_t* data, size_t size);
// One whole header, exactly `size` bytes.
bool Decode(const uint8_t* data, size_t size, Header& h);

// The file checksum: CRC-32 (the polynomial 0xEDB88320, reflected, start and
// end XOR 0xFFFFFFFF) over the file's bytes. It can be carried on piece by
// piece, which lets a resume compare the bytes a receiver already has.
class Checksum {
public:
    void Add(const uint8_t* data, size_t size);
    uint32_t Value() const { return ~state_; }

private:
    uint32_t state_ = 0xFFFFFFFFu;
};
uint32_t ChecksumOf(const uint8_t* data, size_t size);

} // namespace oscar::oft
