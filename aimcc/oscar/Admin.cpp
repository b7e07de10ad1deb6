/*
 * Encodes and decodes the ADMIN info-change messages. A request is just TLVs running to the end of
 * the body, while a reply is a u16 permission word followed by a counted TLV block;
 * ScreenNameFormat builds a request holding only the formatted name.
 */
#include "aimcc/oscar/Admin.h"

namespace oscar::admin {

InfoChangeRequest InfoChangeRequest::ScreenNameFormat(std::string_view formatted)
{
    InfoChangeRequest request;
    request.tlvs.AddString(tag::kScreenName, formatted);
    return request;
}

Bytes Encode(const InfoChangeRequest& m)
{
    ByteWriter w;
    WriteTlvRest(w, m.tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, InfoChangeRequest& m)
{
    ByteReader r(body);
    m.tlvs = ReadTlvRest(r);
    return r.Ok();
}

Bytes Encode(const InfoChangeReply& m)
{
    ByteWriter w;
    w.U16(m.permissions);
    WriteTlvCounted(w, m.tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, InfoChangeReply& m)
{
    ByteReader r(body);
    m.permissions = r.U16();
    m.tlvs = ReadTlvCounted(r);
    return r.Ok();
}

} // namespace oscar::admin
