/*
 * Reads and writes the SNAC header with its optional extra block, and the body of the error
 * message that every food group shares. MakeErrorSnac builds a complete error reply from a code
 * and an optional subcode.
 */
#include "aimcc/oscar/Snac.h"

namespace oscar {

bool DecodeSnac(const Bytes& payload, Snac& snac)
{
    ByteReader r(payload);
    snac.group = r.U16();
    snac.subgroup = r.U16();
    snac.flags = r.U16();
    snac.requestId = r.U32();
    // Cleared so that a reused Snac carries no stale block when the flag is off.
    snac.extra.clear();
    // The block is read only when the header itself was whole, and its u16 size must fit in what
    // remains.
    if (r.Ok() && (snac.flags & snacflag::kExtraBlock)) {
        uint16_t size = r.U16();
        snac.extra = r.Take(size);
    }
    // Whatever follows the header and block is the body, possibly empty.
    snac.body = r.Rest();
    return r.Ok();
}

Bytes EncodeSnac(const Snac& snac)
{
    ByteWriter w;
    w.U16(snac.group);
    w.U16(snac.subgroup);
    w.U16(snac.flags);
    w.U32(snac.requestId);
    if (snac.flags & snacflag::kExtraBlock)
        w.Block16(snac.extra);
    w.Append(snac.body);
    return w.Take();
}

Bytes Encode(const SnacError& error)
{
    ByteWriter w;
    w.U16(error.code);
    WriteTlvRest(w, error.tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, SnacError& error)
{
    ByteReader r(body);
    error.code = r.U16();
    error.tlvs = ReadTlvRest(r);
    return r.Ok();
}

Snac MakeErrorSnac(uint16_t group, uint32_t requestId, uint16_t code, uint16_t subcode)
{
    SnacError error;
    error.code = code;
    // A zero subcode is left out rather than written as a TLV.
    if (subcode)
        error.tlvs.AddU16(snacerror::kTagSubcode, subcode);
    Snac snac = MakeEmptySnac(SnacId{group, kSubgroupError}, requestId);
    snac.body = Encode(error);
    return snac;
}

} // namespace oscar
