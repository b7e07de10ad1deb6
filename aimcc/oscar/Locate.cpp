/*
 * Encodes and decodes LOCATE SNAC bodies. RightsReply goes through the shared numbered-u16 helpers
 * with kLimits. SetInfo and UserInfoReply share one TLV writer and one reader for the optional
 * profile, away and capability fields, and UserInfoReply puts the user-info block ahead of those
 * TLVs.
 */
#include "aimcc/oscar/Locate.h"

namespace oscar::locate {

namespace {

// RightsReply's fields in the order of their TLVs.
constexpr uint16_t RightsReply::*const kLimits[] = {&RightsReply::maxProfileLength,
                                                    &RightsReply::maxCapabilities,
                                                    &RightsReply::maxFindByEmailList,
                                                    &RightsReply::maxCertificateLength,
                                                    &RightsReply::maxShortCapabilities};

// Only fields that hold a value become TLVs, in tag order 1 to 5. A string that is set but empty
// is still written.
void WriteFields(ByteWriter& w, const InfoFields& f)
{
    TlvList tlvs;
    if (f.profileMime)
        tlvs.AddString(tag::kProfileMime, *f.profileMime);
    if (f.profile)
        tlvs.AddString(tag::kProfile, *f.profile);
    if (f.awayMime)
        tlvs.AddString(tag::kAwayMime, *f.awayMime);
    if (f.awayMessage)
        tlvs.AddString(tag::kAwayMessage, *f.awayMessage);
    if (f.capabilities)
        tlvs.Add(tag::kCapabilities, EncodeCapabilities(*f.capabilities));
    WriteTlvRest(w, tlvs);
}

// The capabilities are reset first, so a body without that TLV leaves them unset rather than
// keeping an old list. A capability TLV that DecodeCapabilities rejects fails the whole decode.
bool ReadFields(ByteReader& r, InfoFields& f)
{
    TlvList tlvs = ReadTlvRest(r);
    if (!r.Ok())
        return false;
    f.profileMime = tlvs.String(tag::kProfileMime);
    f.profile = tlvs.String(tag::kProfile);
    f.awayMime = tlvs.String(tag::kAwayMime);
    f.awayMessage = tlvs.String(tag::kAwayMessage);
    f.capabilities.reset();
    if (const Tlv* caps = tlvs.Find(tag::kCapabilities)) {
        std::vector<Capability> list;
        if (!DecodeCapabilities(caps->value, list))
            return false;
        f.capabilities = std::move(list);
    }
    return true;
}

} // namespace

Bytes Encode(const RightsReply& m) { return EncodeNumberedU16s(m, kLimits); }
bool Decode(const Bytes& body, RightsReply& m) { return DecodeNumberedU16s(body, m, kLimits); }

Bytes Encode(const SetInfo& m)
{
    ByteWriter w;
    WriteFields(w, m);
    return w.Take();
}

bool Decode(const Bytes& body, SetInfo& m)
{
    ByteReader r(body);
    return ReadFields(r, m);
}

Bytes Encode(const UserInfoQuery& m)
{
    ByteWriter w;
    w.U16(m.type);
    w.String08(m.screenName);
    return w.Take();
}

bool Decode(const Bytes& body, UserInfoQuery& m)
{
    ByteReader r(body);
    m.type = r.U16();
    m.screenName = r.String08();
    return r.Ok() && !m.screenName.empty();
}

Bytes Encode(const UserInfoQuery2& m)
{
    ByteWriter w;
    w.U32(m.flags);
    w.String08(m.screenName);
    return w.Take();
}

bool Decode(const Bytes& body, UserInfoQuery2& m)
{
    ByteReader r(body);
    m.flags = r.U32();
    m.screenName = r.String08();
    return r.Ok() && !m.screenName.empty();
}

Bytes Encode(const UserInfoReply& m)
{
    ByteWriter w;
    WriteUserInfo(w, m.user);
    WriteFields(w, m);
    return w.Take();
}

bool Decode(const Bytes& body, UserInfoReply& m)
{
    ByteReader r(body);
    m.user = ReadUserInfo(r);
    // The field TLVs are read only when the user-info block parsed.
    return r.Ok() && ReadFields(r, m);
}

} // namespace oscar::locate
