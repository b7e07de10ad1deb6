/*
 * Implements the bounds-checked big-endian reader and writer, plus small helpers for u16 lists,
 * hex text and peer-protocol header sizes. Every reader accessor goes through Need, which sets the
 * sticky failure flag and makes the accessor return zero or empty. The writer only appends to its
 * buffer, and it clears ok_ when a length prefix cannot count what follows.
 */
#include "aimcc/oscar/ByteStream.h"

namespace oscar {

bool ByteReader::Need(size_t count)
{
    // Comparing against size_ - pos_ rather than computing pos_ + count keeps a huge count from a
    // length prefix from wrapping. pos_ never passes size_, so the subtraction cannot underflow.
    if (failed_ || count > size_ - pos_) {
        failed_ = true;
        return false;
    }
    return true;
}

uint8_t ByteReader::U8()
{
    if (!Need(1))
        return 0;
    return data_[pos_++];
}

uint16_t ByteReader::U16()
{
    if (!Need(2))
        return 0;
    // High byte first, so bytes 01 02 give 0x0102.
    uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
}

uint32_t ByteReader::U32()
{
    if (!Need(4))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | data_[pos_ + i];
    pos_ += 4;
    return v;
}

uint64_t ByteReader::U64()
{
    if (!Need(8))
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | data_[pos_ + i];
    pos_ += 8;
    return v;
}

Bytes ByteReader::Take(size_t count)
{
    if (!Need(count))
        return {};
    Bytes out(data_ + pos_, data_ + pos_ + count);
    pos_ += count;
    return out;
}

std::string ByteReader::TakeString(size_t count)
{
    if (!Need(count))
        return {};
    std::string out(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return out;
}

std::string ByteReader::String08()
{
    // A failed U8 yields 0, and TakeString(0) still returns empty because Need refuses once the
    // flag is set.
    size_t count = U8();
    return TakeString(count);
}

std::string ByteReader::String16()
{
    size_t count = U16();
    return TakeString(count);
}

void ByteReader::Skip(size_t count)
{
    if (Need(count))
        pos_ += count;
}

Bytes ByteReader::Rest()
{
    return Take(Remaining());
}

// The sub-reader points into this reader's bytes, so the same lifetime rule holds. On failure, a
// default reader with no data and its flag set is returned.
ByteReader ByteReader::Sub(size_t count)
{
    if (!Need(count)) {
        ByteReader failed;
        failed.failed_ = true;
        return failed;
    }
    ByteReader sub(data_ + pos_, count);
    pos_ += count;
    return sub;
}

void ByteWriter::U16(uint16_t v)
{
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    bytes_.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::U32(uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<uint8_t>(v >> shift));
}

void ByteWriter::U64(uint64_t v)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<uint8_t>(v >> shift));
}

// A 300-byte string goes out as count 255 followed by its first 255 bytes, and Ok() turns false.
void ByteWriter::String08(std::string_view v)
{
    if (v.size() > 0xFF) {
        ok_ = false;
        v = v.substr(0, 0xFF);
    }
    U8(static_cast<uint8_t>(v.size()));
    Append(v);
}

void ByteWriter::String16(std::string_view v)
{
    if (v.size() > 0xFFFF) {
        ok_ = false;
        v = v.substr(0, 0xFFFF);
    }
    U16(static_cast<uint16_t>(v.size()));
    Append(v);
}

// The count and the appended bytes are both capped at 0xFFFF, so the prefix always matches what
// follows.
void ByteWriter::Block16(const Bytes& v)
{
    size_t count = v.size();
    if (count > 0xFFFF) {
        ok_ = false;
        count = 0xFFFF;
    }
    U16(static_cast<uint16_t>(count));
    Append(v.data(), count);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

Bytes EncodeU16s(const std::vector<uint16_t>& values)
{
    ByteWriter w;
    for (uint16_t v : values)
        w.U16(v);
    return w.Take();
}

bool DecodeU16s(const Bytes& bytes, std::vector<uint16_t>& values)
{
    ByteReader r(bytes);
    // An odd byte count is refused before any read, so every U16 in the loop has two bytes to
    // read.
    if (r.Remaining() % 2 != 0)
        return false;
    values.clear();
    while (!r.AtEnd())
        values.push_back(r.U16());
    return r.Ok();
}

bool ParseHex(std::string_view text, Bytes& out)
{
    out.clear();
    // high holds a pending first digit. Whitespace may even sit between the two digits of one
    // byte, and a digit left pending at the end means an odd count.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t')
            continue;
        int d = HexDigit(c);
        if (d < 0)
            return false;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    return high < 0;
}

std::string ToHex(const Bytes& bytes)
{
    // Uppercase pairs separated by single spaces, with no trailing space. An empty input gives "".
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

long MagicHeaderSize(const uint8_t* data, size_t size, const uint8_t (&magic)[4], size_t minSize, size_t maxSize)
{
    // Compares only as many magic bytes as have arrived. A short prefix that matches so far yields
    // 0 (wait for more), not -1.
    for (size_t i = 0; i < sizeof magic && i < size; ++i)
        if (data[i] != magic[i])
            return -1;
    // The length sits in bytes 4..5, so fewer than 6 bytes cannot give it yet.
    if (size < 6)
        return 0;
    // Big-endian, so bytes 00 4C give 76, which is returned only if it lies within
    // minSize..maxSize.
    size_t length = static_cast<size_t>(data[4]) << 8 | data[5];
    if (length < minSize || length > maxSize)
        return -1;
    return static_cast<long>(length);
}

} // namespace oscar
