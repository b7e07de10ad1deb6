/*
 * Converts capability UUIDs between text and 16-byte arrays, packs lists of them back to back, and
 * reads the user class and capabilities out of a user-info block's TLVs. ReadUserInfo and
 * WriteUserInfo mirror each other: a String08 screen name, a u16 warning level, then a counted TLV
 * block.
 */
#include "aimcc/oscar/UserInfo.h"

namespace oscar {

// Digits are taken in pairs, high nibble first, and dashes anywhere are skipped, so "0946" gives
// the bytes 0x09 and 0x46.
bool ParseCapability(std::string_view text, Capability& out)
{
    size_t n = 0;
    int high = -1;
    for (char c : text) {
        if (c == '-')
            continue;
        int v = HexDigit(c);
        // A digit after the 16th byte is complete is rejected here, before anything is stored past
        // the end.
        if (v < 0 || n == out.size())
            return false;
        if (high < 0) {
            high = v;
        } else {
            out[n++] = static_cast<uint8_t>(high << 4 | v);
            high = -1;
        }
    }
    // Text that stops short of 16 bytes or leaves an odd digit over fails, and `out` may then be
    // partly written.
    return n == out.size() && high < 0;
}

std::string FormatCapability(const Capability& cap)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < cap.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 digit groups that ParseCapability
        // accepts back.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[cap[i] >> 4];
        out += digits[cap[i] & 0xF];
    }
    return out;
}

bool DecodeCapabilities(const Bytes& bytes, std::vector<Capability>& out)
{
    out.clear();
    // `out` is cleared first, so a size that is not a multiple of 16 leaves it empty.
    if (bytes.size() % 16 != 0)
        return false;
    for (size_t i = 0; i < bytes.size(); i += 16) {
        Capability cap;
        for (size_t j = 0; j < 16; ++j)
            cap[j] = bytes[i + j];
        out.push_back(cap);
    }
    return true;
}

Bytes EncodeCapabilities(const std::vector<Capability>& caps)
{
    Bytes out;
    for (const Capability& cap : caps)
        out.insert(out.end(), cap.begin(), cap.end());
    return out;
}

uint32_t UserInfo::Flags() const
{
    uint32_t flags = 0;
    if (const Tlv* t = tlvs.Find(userinfo::kTagFlags)) {
        // Always a u16 from servers seen so far; a single byte is taken as the value.
        for (size_t i = 0; i < t->value.size() && i < 2; ++i)
            flags = flags << 8 | t->value[i];
    }
    if (const Tlv* t = tlvs.Find(userinfo::kTagFlags2)) {
        uint32_t upper = 0;
        for (size_t i = 0; i < t->value.size() && i < 4; ++i)
            upper = upper << 8 | t->value[i];
        // {0x00, 0x01} in TLV 0x001F adds 0x00010000; bits shifted past 32 are lost.
        flags |= upper << 16;
    }
    return flags;
}

std::vector<Capability> UserInfo::Capabilities() const
{
    std::vector<Capability> caps;
    if (const Tlv* t = tlvs.Find(userinfo::kTagCapabilities))
        DecodeCapabilities(t->value, caps);
    return caps;
}

void WriteUserInfo(ByteWriter& w, const UserInfo& info)
{
    w.String08(info.screenName);
    w.U16(info.warningLevel);
    WriteTlvCounted(w, info.tlvs);
}

UserInfo ReadUserInfo(ByteReader& r)
{
    UserInfo info;
    info.screenName = r.String08();
    info.warningLevel = r.U16();
    info.tlvs = ReadTlvCounted(r);
    return info;
}

} // namespace oscar
