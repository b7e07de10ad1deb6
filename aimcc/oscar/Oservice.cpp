/*
 * Turns OSERVICE SNAC bodies into structs and back. Each Encode writes the fields in wire order
 * through a ByteWriter. Each Decode reads with a ByteReader, clears or resets the lists and
 * optionals it fills, and returns false when the body is short, malformed or has bytes left over.
 * Every count taken from the wire is checked against the bytes remaining before any loop, so a
 * large count cannot make a decoder allocate far beyond the body. Redirect-like replies are
 * rejected unless they carry both a non-empty host TLV and a cookie TLV.
 */
#include "aimcc/oscar/Oservice.h"

namespace oscar::oservice {

namespace {

// Lists of fixed-size records that fill the body: the size must divide evenly.
bool FitsRecords(const ByteReader& r, size_t recordSize)
{
    // Ok is tested first so a reader that already failed is never taken as fitting. A 10-byte body
    // with 4-byte records fails, because 10 % 4 = 2.
    return r.Ok() && r.Remaining() % recordSize == 0;
}

// Where a redirect (01,05) or a migration (01,12) sends the client.
constexpr uint16_t kTagReconnectHost = 0x0005;
constexpr uint16_t kTagReconnectCookie = 0x0006;

// Id plus seven u32 levels: 2 + 7 × 4 = 30. The extended form adds a u32 and a u8 for 35.
constexpr size_t kRateClassSize = 30;
constexpr size_t kRateClassExtendedSize = 35;

void WriteRateClass(ByteWriter& w, const RateClass& c, bool extended)
{
    w.U16(c.id);
    w.U32(c.windowSize);
    w.U32(c.clearLevel);
    w.U32(c.alertLevel);
    w.U32(c.limitLevel);
    w.U32(c.disconnectLevel);
    w.U32(c.currentLevel);
    w.U32(c.maxLevel);
    if (extended) {
        w.U32(c.lastTime);
        w.U8(c.droppingSnacs);
    }
}

RateClass ReadRateClass(ByteReader& r, bool extended)
{
    RateClass c;
    c.id = r.U16();
    c.windowSize = r.U32();
    c.clearLevel = r.U32();
    c.alertLevel = r.U32();
    c.limitLevel = r.U32();
    c.disconnectLevel = r.U32();
    c.currentLevel = r.U32();
    c.maxLevel = r.U32();
    if (extended) {
        c.lastTime = r.U32();
        c.droppingSnacs = r.U8();
    }
    return c;
}

bool DecodeRates(const Bytes& body, bool extended, RateParamsReply& m)
{
    ByteReader r(body);
    uint16_t classCount = r.U16();
    size_t classSize = extended ? kRateClassExtendedSize : kRateClassSize;
    // The division keeps a large class count from overflowing the check. With 40 bytes left after
    // the count, basic records allow at most 40 / 30 = 1 class.
    if (!r.Ok() || classCount > r.Remaining() / classSize)
        return false;
    // The output is changed even if this pass later fails; the second pass in Decode clears it
    // again.
    m.extended = extended;
    m.classes.clear();
    m.groups.clear();
    for (uint16_t i = 0; i < classCount; ++i)
        m.classes.push_back(ReadRateClass(r, extended));
    // Group entries are expected in class order, one per class; their class ids are not compared
    // with the classes.
    for (uint16_t i = 0; i < classCount && r.Ok(); ++i) {
        RateGroup g;
        g.classId = r.U16();
        uint16_t pairCount = r.U16();
        // Each member is a food group and subgroup, 4 bytes.
        if (!r.Ok() || pairCount > r.Remaining() / 4)
            return false;
        for (uint16_t j = 0; j < pairCount; ++j) {
            uint16_t group = r.U16();
            uint16_t subgroup = r.U16();
            g.members.push_back(SnacId{group, subgroup});
        }
        m.groups.push_back(std::move(g));
    }
    // Done needs the whole body used, which is what tells the two forms apart: the wrong record
    // size leaves bytes over or runs short.
    return r.Done();
}

} // namespace

Bytes Encode(const HostOnline& m)
{
    return EncodeU16s(m.foodGroups);
}

bool Decode(const Bytes& body, HostOnline& m)
{
    return DecodeU16s(body, m.foodGroups);
}

Bytes Encode(const Versions& m)
{
    ByteWriter w;
    for (const FoodGroupVersion& v : m.versions) {
        w.U16(v.foodGroup);
        w.U16(v.version);
    }
    return w.Take();
}

bool Decode(const Bytes& body, Versions& m)
{
    ByteReader r(body);
    if (!FitsRecords(r, 4))
        return false;
    m.versions.clear();
    while (!r.AtEnd()) {
        FoodGroupVersion v;
        v.foodGroup = r.U16();
        v.version = r.U16();
        m.versions.push_back(v);
    }
    return r.Ok();
}

Bytes Encode(const Motd& m)
{
    ByteWriter w;
    w.U16(m.type);
    WriteTlvRest(w, m.tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, Motd& m)
{
    ByteReader r(body);
    m.type = r.U16();
    m.tlvs = ReadTlvRest(r);
    return r.Ok();
}

Bytes Encode(const RateParamsReply& m)
{
    ByteWriter w;
    // The class count leads, and group lists follow the classes, as DecodeRates expects.
    w.U16(static_cast<uint16_t>(m.classes.size()));
    for (const RateClass& c : m.classes)
        WriteRateClass(w, c, m.extended);
    // The wire has exactly one member list per class, in the order of the
    // classes; a class without a group in `groups` gets an empty list.
    for (const RateClass& c : m.classes) {
        const RateGroup* group = nullptr;
        // With several groups for one class id, the last one in `groups` is the one written.
        for (const RateGroup& g : m.groups)
            if (g.classId == c.id)
                group = &g;
        w.U16(c.id);
        w.U16(group ? static_cast<uint16_t>(group->members.size()) : 0);
        if (group) {
            for (SnacId id : group->members) {
                w.U16(id.group);
                w.U16(id.subgroup);
            }
        }
    }
    return w.Take();
}

bool Decode(const Bytes& body, RateParamsReply& m)
{
    // The extended form is tried first and wins when both fit. One class with no members is 36
    // bytes in basic form (2 + 30 + 4); the extended pass fails because 34 / 35 = 0, so the basic
    // pass decodes it.
    return DecodeRates(body, true, m) || DecodeRates(body, false, m);
}

Bytes Encode(const RateParamsSubscribe& m)
{
    return EncodeU16s(m.classIds);
}

bool Decode(const Bytes& body, RateParamsSubscribe& m)
{
    return DecodeU16s(body, m.classIds);
}

Bytes Encode(const RateParamChange& m)
{
    ByteWriter w;
    w.U16(m.code);
    WriteRateClass(w, m.rateClass, m.extended);
    return w.Take();
}

bool Decode(const Bytes& body, RateParamChange& m)
{
    ByteReader r(body);
    m.code = r.U16();
    // After the code, the body must be exactly one class record, and its length alone picks basic
    // or extended.
    if (r.Remaining() != kRateClassSize && r.Remaining() != kRateClassExtendedSize)
        return false;
    m.extended = r.Remaining() == kRateClassExtendedSize;
    m.rateClass = ReadRateClass(r, m.extended);
    return r.Done();
}

Bytes Encode(const FoodGroupList& m)
{
    ByteWriter w;
    for (uint16_t group : m.foodGroups)
        w.U16(group);
    return w.Take();
}

bool Decode(const Bytes& body, FoodGroupList& m)
{
    ByteReader r(body);
    if (!FitsRecords(r, 2))
        return false;
    m.foodGroups.clear();
    while (r.Remaining())
        m.foodGroups.push_back(r.U16());
    return r.Done();
}

Bytes Encode(const MigrateGroups& m)
{
    ByteWriter w;
    // Unlike FoodGroupList, this message writes an explicit count, because TLVs follow the groups.
    w.U16(static_cast<uint16_t>(m.foodGroups.size()));
    for (uint16_t group : m.foodGroups)
        w.U16(group);
    TlvList tlvs;
    tlvs.AddString(kTagReconnectHost, m.address);
    tlvs.Add(kTagReconnectCookie, m.cookie);
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, MigrateGroups& m)
{
    ByteReader r(body);
    uint16_t count = r.U16();
    // The count is bounded by the bytes left (2 each) before any group is read.
    if (!r.Ok() || count > r.Remaining() / 2)
        return false;
    m.foodGroups.clear();
    for (uint16_t i = 0; i < count; ++i)
        m.foodGroups.push_back(r.U16());
    TlvList tlvs = ReadTlvRest(r);
    auto address = tlvs.String(kTagReconnectHost);
    const Tlv* cookie = tlvs.Find(kTagReconnectCookie);
    // The cookie TLV must be present but may be empty; the address must be non-empty.
    if (!r.Ok() || !address || address->empty() || !cookie)
        return false;
    m.address = *address;
    m.cookie = cookie->value;
    return true;
}

Bytes Encode(const ClientOnline& m)
{
    ByteWriter w;
    for (const ClientOnlineEntry& e : m.entries) {
        w.U16(e.foodGroup);
        w.U16(e.version);
        w.U16(e.toolId);
        w.U16(e.toolVersion);
    }
    return w.Take();
}

bool Decode(const Bytes& body, ClientOnline& m)
{
    ByteReader r(body);
    if (!FitsRecords(r, 8))
        return false;
    m.entries.clear();
    while (!r.AtEnd()) {
        ClientOnlineEntry e;
        e.foodGroup = r.U16();
        e.version = r.U16();
        e.toolId = r.U16();
        e.toolVersion = r.U16();
        m.entries.push_back(e);
    }
    return r.Ok();
}

Bytes Encode(const UserInfoUpdate& m)
{
    return EncodeRecords(m.users, WriteUserInfo);
}

bool Decode(const Bytes& body, UserInfoUpdate& m)
{
    return DecodeRecords(body, m.users, ReadUserInfo);
}

Bytes Encode(const EvilNotification& m)
{
    ByteWriter w;
    w.U16(m.newLevel);
    // Without a warner the body is only the new level, which Decode reads as an anonymous warning.
    if (m.warner)
        WriteUserInfo(w, *m.warner);
    return w.Take();
}

bool Decode(const Bytes& body, EvilNotification& m)
{
    ByteReader r(body);
    m.newLevel = r.U16();
    m.warner.reset();
    // Any bytes after the level are read as the warner's user info block.
    if (r.Ok() && !r.AtEnd())
        m.warner = ReadUserInfo(r);
    return r.Ok();
}

Bytes Encode(const IdleNotification& m)
{
    ByteWriter w;
    w.U32(m.idleSeconds);
    return w.Take();
}

bool Decode(const Bytes& body, IdleNotification& m)
{
    ByteReader r(body);
    m.idleSeconds = r.U32();
    return r.Ok();
}

Bytes Encode(const SetUserInfoFields& m)
{
    TlvList tlvs;
    if (m.status)
        tlvs.AddU32(userinfo::kTagStatus, *m.status);
    // The status TLV, when set, comes first; the other fields follow unchanged and in their
    // original order.
    tlvs.items.insert(tlvs.items.end(), m.other.items.begin(), m.other.items.end());
    ByteWriter w;
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, SetUserInfoFields& m)
{
    ByteReader r(body);
    TlvList tlvs = ReadTlvRest(r);
    if (!r.Ok())
        return false;
    m.status.reset();
    // A status TLV that is present but not a valid u32 rejects the whole body rather than being
    // dropped.
    if (tlvs.Has(userinfo::kTagStatus)) {
        m.status = tlvs.U32(userinfo::kTagStatus);
        if (!m.status)
            return false;
    }
    // Removing it keeps status out of `other`, so re-encoding writes it only once.
    tlvs.Remove(userinfo::kTagStatus);
    m.other = std::move(tlvs);
    return true;
}

Bytes Encode(const ServiceRequest& m)
{
    ByteWriter w;
    w.U16(m.foodGroup);
    WriteTlvRest(w, m.tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, ServiceRequest& m)
{
    ByteReader r(body);
    m.foodGroup = r.U16();
    m.tlvs = ReadTlvRest(r);
    return r.Ok();
}

Bytes Encode(const ServiceResponse& m)
{
    TlvList tlvs;
    tlvs.AddU16(0x000D, m.foodGroup);
    tlvs.AddString(kTagReconnectHost, m.address);
    tlvs.Add(kTagReconnectCookie, m.cookie);
    ByteWriter w;
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, ServiceResponse& m)
{
    ByteReader r(body);
    TlvList tlvs = ReadTlvRest(r);
    auto address = tlvs.String(kTagReconnectHost);
    const Tlv* cookie = tlvs.Find(kTagReconnectCookie);
    if (!r.Ok() || !address || address->empty() || !cookie)
        return false;
    // A missing food-group TLV yields 0 rather than a failure.
    m.foodGroup = tlvs.U16(0x000D).value_or(0);
    m.address = *address;
    m.cookie = cookie->value;
    return true;
}

} // namespace oscar::oservice
