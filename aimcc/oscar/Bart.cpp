/*
 * Encodes and decodes the BART wire formats. WriteId and ReadId handle the ID layout (u16 type, u8
 * flags, string08 hash), which every message codec and the ID-list helpers reuse. Inline status
 * items pack their text into the hash field, and HashOf names data by its MD5. ReadIconFacts reads
 * a picture's format and size from its header, and CheckOwnIcon turns that into a BART result
 * code.
 */
#include "aimcc/oscar/Bart.h"

#include "aimcc/oscar/Md5.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace oscar::bart {

// The length byte is clamped so it always matches the bytes written. A hash over 255 bytes is cut
// at 255 and the writer is marked failed, so the message is not silently shortened.
void WriteId(ByteWriter& w, const Id& id)
{
    w.U16(id.type);
    w.U8(id.flags);
    w.U8(static_cast<uint8_t>(std::min<size_t>(id.hash.size(), 0xFF)));
    if (id.hash.size() > 0xFF) {
        w.Append(id.hash.data(), 0xFF);
        w.Fail();
        return;
    }
    w.Append(id.hash);
}

Id ReadId(ByteReader& r)
{
    Id id;
    id.type = r.U16();
    id.flags = r.U8();
    id.hash = r.Take(r.U8());
    return id;
}

Bytes EncodeIds(const std::vector<Id>& ids)
{
    ByteWriter w;
    for (const Id& id : ids)
        WriteId(w, id);
    return w.Take();
}

// Reads IDs until the bytes run out or one is truncated. A truncated ID discards the partial list,
// so callers never see half a list; empty input gives an empty list and true.
bool DecodeIds(const Bytes& bytes, std::vector<Id>& ids)
{
    ids.clear();
    ByteReader r(bytes);
    while (r.Ok() && !r.AtEnd())
        ids.push_back(ReadId(r));
    if (!r.Ok()) {
        ids.clear();
        return false;
    }
    return true;
}

const Id* FindId(const std::vector<Id>& ids, uint16_t itemType)
{
    for (const Id& id : ids)
        if (id.type == itemType)
            return &id;
    return nullptr;
}

// Example: a 251-byte text becomes 2 + 251 + 2 = 255 bytes (the text's u16 length, the text, then
// an empty string16). That is exactly what the hash's u8 length holds, so a 252-byte text is
// refused.
bool EncodeInline(const std::string& utf8, Id& id, uint16_t itemType)
{
    if (utf8.size() > kMaxInlineText)
        return false;
    ByteWriter w;
    w.String16(utf8);
    w.String16("");
    id.type = itemType;
    id.flags = flag::kData;
    id.hash = w.Take();
    return true;
}

std::optional<std::string> DecodeInline(const Id& id)
{
    if (!(id.flags & flag::kData))
        return std::nullopt;
    // Some senders leave out the encoding; whatever follows the text is
    // theirs to add and not needed to read it.
    ByteReader r(id.hash);
    std::string text = r.String16();
    if (!r.Ok())
        return std::nullopt;
    return text;
}

// Unlike WriteId, a hash over 255 bytes is silently cut to 255 here and the writer is not failed.
Bytes EncodeItemInfo(uint8_t flags, const Bytes& hash)
{
    ByteWriter w;
    w.U8(flags);
    w.U8(static_cast<uint8_t>(std::min<size_t>(hash.size(), 0xFF)));
    w.Append(hash.data(), std::min<size_t>(hash.size(), 0xFF));
    return w.Take();
}

bool DecodeItemInfo(const Bytes& bytes, uint8_t& flags, Bytes& hash)
{
    ByteReader r(bytes);
    flags = r.U8();
    hash = r.Take(r.U8());
    return r.Ok();
}

Bytes Encode(const UploadRequest& m)
{
    ByteWriter w;
    w.U16(m.type);
    w.Block16(m.data);
    return w.Take();
}

bool Decode(const Bytes& body, UploadRequest& m)
{
    ByteReader r(body);
    m.type = r.U16();
    m.data = r.Take(r.U16());
    return r.Done();
}

Bytes Encode(const UploadReply& m)
{
    ByteWriter w;
    w.U8(m.code);
    WriteId(w, m.id);
    return w.Take();
}

bool Decode(const Bytes& body, UploadReply& m)
{
    ByteReader r(body);
    m.code = r.U8();
    m.id = ReadId(r);
    return r.Ok();
}

Bytes Encode(const DownloadRequest& m)
{
    ByteWriter w;
    w.String08(m.screenName);
    w.U8(m.command);
    WriteId(w, m.id);
    return w.Take();
}

bool Decode(const Bytes& body, DownloadRequest& m)
{
    ByteReader r(body);
    m.screenName = r.String08();
    m.command = r.U8();
    m.id = ReadId(r);
    // An empty screen name is rejected even when the bytes parse.
    return r.Ok() && !m.screenName.empty();
}

Bytes Encode(const DownloadReply& m)
{
    ByteWriter w;
    w.String08(m.screenName);
    WriteId(w, m.id);
    w.Block16(m.data);
    return w.Take();
}

bool Decode(const Bytes& body, DownloadReply& m)
{
    ByteReader r(body);
    m.screenName = r.String08();
    m.id = ReadId(r);
    m.data = r.Take(r.U16());
    return r.Ok();
}

Bytes Encode(const OwnItemReply& m)
{
    ByteWriter w;
    WriteId(w, m.id);
    return w.Take();
}

bool Decode(const Bytes& body, OwnItemReply& m)
{
    ByteReader r(body);
    m.id = ReadId(r);
    return r.Ok();
}

Bytes HashOf(const Bytes& data)
{
    Md5 md5;
    md5.Update(data.data(), data.size());
    Md5Digest digest = md5.Final();
    return Bytes(digest.begin(), digest.end());
}

namespace {

// Little-endian reads with no bounds check, so callers test the size first.
uint16_t Le16(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t Le32(const Bytes& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8)
        | (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool StartsWith(const Bytes& b, std::initializer_list<uint8_t> prefix)
{
    if (b.size() < prefix.size())
        return false;
    size_t i = 0;
    for (uint8_t p : prefix)
        if (b[i++] != p)
            return false;
    return true;
}

// The frame size from the first start-of-frame marker; the markers before
// it are skipped by their lengths.
bool JpegSize(const Bytes& b, IconFacts& facts)
{
    ByteReader r(b);
    r.Skip(2);
    // Each pass expects 0xFF and then a marker code, skipping extra 0xFF fill bytes. SOI,
    // RST0–RST7 and TEM have no length field, so the loop goes straight on to the next marker.
    while (r.Ok()) {
        if (r.U8() != 0xFF)
            return false;
        uint8_t marker = r.U8();
        while (marker == 0xFF && r.Ok())
            marker = r.U8();
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;
        uint16_t length = r.U16();
        if (!r.Ok() || length < 2)
            return false;
        // Frame markers are C0–CF except C4, C8 and CC. Their segment holds the precision, then
        // the height before the width.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            r.U8();                      // sample precision
            facts.height = r.U16();
            facts.width = r.U16();
            return r.Ok();
        }
        // The length counts its own two bytes, which were already read. Running past the end fails
        // the reader, and the loop then returns false.
        r.Skip(length - 2u);
    }
    return false;
}

} // namespace

bool ReadIconFacts(const Bytes& data, IconFacts& facts)
{
    facts = IconFacts{};
    // In a GIF, the width and height are u16 little-endian values at bytes 6 and 8, so ten bytes
    // are needed.
    if (StartsWith(data, {'G', 'I', 'F', '8'}) && data.size() >= 10) {
        facts.format = IconFormat::Gif;
        facts.width = Le16(data, 6);
        facts.height = Le16(data, 8);
    } else if (StartsWith(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) && data.size() >= 24) {
        // In a PNG, the 8-byte signature is followed by the first chunk's length and type, which
        // must be IHDR. The width and height follow at bytes 16 and 20, hence the 24-byte minimum.
        ByteReader r(data);
        r.Skip(12);
        if (r.TakeString(4) != "IHDR")
            return false;
        facts.format = IconFormat::Png;
        facts.width = r.U32();
        facts.height = r.U32();
    } else if (StartsWith(data, {'B', 'M'}) && data.size() >= 26) {
        facts.format = IconFormat::Bmp;
        // A header size of 12 at byte 14 means the core header, with u16 sizes at bytes 18 and 20.
        // Larger headers have signed 32-bit sizes at bytes 18 and 22.
        if (Le32(data, 14) == 12) {
            facts.width = Le16(data, 18);
            facts.height = Le16(data, 20);
        } else {
            // A bottom-up bitmap has a positive height, a top-down one a negative.
            int32_t width = static_cast<int32_t>(Le32(data, 18));
            int32_t height = static_cast<int32_t>(Le32(data, 22));
            facts.width = width < 0 ? 0 : static_cast<uint32_t>(width);
            // A negative width, or an INT32_MIN height whose abs would overflow, becomes 0 and
            // fails the final check.
            facts.height = height == INT32_MIN ? 0 : static_cast<uint32_t>(std::abs(height));
        }
    } else if (StartsWith(data, {0xFF, 0xD8})) {
        facts.format = IconFormat::Jpeg;
        if (!JpegSize(data, facts))
            return false;
    } else {
        return false;
    }
    return facts.width > 0 && facts.height > 0;
}

// The checks run in order: bytes, then format, then the minimum side, then the maximum. For
// example, 7169 bytes gives kTooBig without any parsing, and a 10×80 icon gives kTooSmall.
uint8_t CheckOwnIcon(const Bytes& data)
{
    if (data.size() > kMaxIconBytes)
        return code::kTooBig;
    IconFacts facts;
    if (!ReadIconFacts(data, facts))
        return code::kInvalid;
    if (facts.width < kMinIconSide || facts.height < kMinIconSide)
        return code::kTooSmall;
    if (facts.width > kMaxIconSide || facts.height > kMaxIconSide)
        return code::kTooBig;
    return code::kSuccess;
}

} // namespace oscar::bart
