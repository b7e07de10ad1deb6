/*
 * Encodes and decodes the file-transfer header and computes the running CRC-32 file checksum.
 * Encode writes the fields in wire order with the name cut to fit. Decode accepts a buffer only
 * when HeaderSize says it is exactly one whole header, then checks that counts, sizes and the name
 * agree. Checksum shares one lookup table, built on first use.
 */
#include "aimcc/oscar/Oft.h"

#include <array>

namespace oscar::oft {

namespace {

constexpr uint8_t kMagic[4] = {'O', 'F', 'T', '2'};

const std::array<uint32_t, 256>& CrcTable()
{
    // A function-local static: the table is built once, on the first call, and C++ makes that
    // first build thread-safe.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One step per bit of the index, in the reflected (low bit first) form.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

bool KnownType(uint16_t t)
{
    switch (t) {
    case type::kPrompt: case type::kAck: case type::kResume: case type::kResumeAck:
    case type::kDone: case type::kSkip: case type::kCancel:
        return true;
    default:
        return false;
    }
}

} // namespace

Bytes Encode(const Header& h)
{
    ByteWriter w;
    for (uint8_t b : kMagic)
        w.U8(b);
    // The cut counts bytes, so both length fields stay within their u16 range and the header
    // within kMaxHeaderSize.
    std::string name = h.name.size() > kMaxNameSize ? h.name.substr(0, kMaxNameSize) : h.name;
    // The header length counts the name: a 7-byte name "a/b.txt" gives kFixedSize + 7 = 58 + 7 =
    // 65.
    w.U16(static_cast<uint16_t>(kFixedSize + name.size()));
    w.U16(h.type);
    w.U64(h.cookie);
    w.U16(h.fileCount);
    w.U16(h.filesLeft);
    w.U64(h.totalBytes);
    w.U64(h.fileBytes);
    w.U32(h.modifiedTime);
    w.U32(h.checksum);
    w.U64(h.receivedBytes);
    w.U32(h.receivedChecksum);
    w.U16(h.flags);
    w.U16(static_cast<uint16_t>(name.size()));
    w.Append(name);
    return w.Take();
}

long HeaderSize(const uint8_t* data, size_t size)
{
    return MagicHeaderSize(data, size, kMagic, kFixedSize, kMaxHeaderSize);
}

bool Decode(const uint8_t* data, size_t size, Header& h)
{
    h = Header{};
    // Requiring the size to equal the header size rejects partial buffers and trailing bytes as
    // well as a wrong magic or an out-of-range length.
    if (HeaderSize(data, size) != static_cast<long>(size))
        return false;
    ByteReader r(data, size);
    // Magic and header length were already checked by HeaderSize.
    r.Skip(6);
    h.type = r.U16();
    h.cookie = r.U64();
    h.fileCount = r.U16();
    h.filesLeft = r.U16();
    h.totalBytes = r.U64();
    h.fileBytes = r.U64();
    h.modifiedTime = r.U32();
    h.checksum = r.U32();
    h.receivedBytes = r.U64();
    h.receivedChecksum = r.U32();
    h.flags = r.U16();
    // The final Done check is what ties the name length read here to the header length.
    h.name = r.TakeString(r.U16());
    if (!r.Done() || !KnownType(h.type))
        return false;
    // A transfer has at least one file, and the files left (this one included) lie in 1 ..
    // fileCount.
    if (h.fileCount == 0 || h.filesLeft == 0 || h.filesLeft > h.fileCount)
        return false;
    if (h.fileBytes > h.totalBytes)
        return false;
    // The received-bytes bound is enforced only for the resume pair; other types may carry any
    // value there.
    if ((h.type == type::kResume || h.type == type::kResumeAck) && h.receivedBytes > h.fileBytes)
        return false;
    return h.name.find('\0') == std::string::npos;
}

void Checksum::Add(const uint8_t* data, size_t size)
{
    const auto& table = CrcTable();
    uint32_t c = state_;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    state_ = c;
}

uint32_t ChecksumOf(const uint8_t* data, size_t size)
{
    Checksum sum;
    sum.Add(data, size);
    return sum.Value();
}

} // namespace oscar::oft
