/*
 * Encodes and decodes the BUDDY food group bodies. The rights reply is a set of numbered u16
 * limits, arrival and departure are each one user-info block, and the add and delete lists are
 * string08 names running to the end of the body.
 */
#include "aimcc/oscar/Buddy.h"

namespace oscar::buddy {

namespace {

// RightsReply's fields in the order of their TLVs.
constexpr uint16_t RightsReply::*const kLimits[] = {&RightsReply::maxBuddies, &RightsReply::maxWatchers,
                                                    &RightsReply::maxIcqBroadcast,
                                                    &RightsReply::maxTemporaryBuddies};

Bytes EncodeUser(const UserInfo& user)
{
    ByteWriter w;
    WriteUserInfo(w, user);
    return w.Take();
}

// A block that parses but has no screen name is refused.
bool DecodeUser(const Bytes& body, UserInfo& user)
{
    ByteReader r(body);
    user = ReadUserInfo(r);
    return r.Ok() && !user.screenName.empty();
}

} // namespace

Bytes Encode(const RightsReply& m) { return EncodeNumberedU16s(m, kLimits); }
bool Decode(const Bytes& body, RightsReply& m) { return DecodeNumberedU16s(body, m, kLimits); }
Bytes Encode(const Arrived& m) { return EncodeUser(m.user); }
bool Decode(const Bytes& body, Arrived& m) { return DecodeUser(body, m.user); }
Bytes Encode(const Departed& m) { return EncodeUser(m.user); }
bool Decode(const Bytes& body, Departed& m) { return DecodeUser(body, m.user); }

Bytes Encode(const NameList& m)
{
    ByteWriter w;
    for (const std::string& name : m.names)
        w.String08(name);
    return w.Take();
}

// Reads names until the body ends. An empty body decodes to an empty list.
bool Decode(const Bytes& body, NameList& m)
{
    ByteReader r(body);
    m.names.clear();
    while (r.Ok() && !r.AtEnd()) {
        std::string name = r.String08();
        // A failed reader also returns an empty string, so this check catches a count that runs
        // past the end as well as a zero-length name.
        if (name.empty())
            return false;
        m.names.push_back(std::move(name));
    }
    return r.Ok();
}

} // namespace oscar::buddy
