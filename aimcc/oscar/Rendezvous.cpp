/*
 * Encodes and strictly decodes the rendezvous block and the send-file service data. Encode always
 * writes the type, cookie and capability first. It adds TLVs for proposals (address, port and
 * their XOR checks, proxy flag, text, service data) and for cancels (the reason). Decode reads the
 * whole block first. It then checks the type, the cookie, the length of each known TLV and the
 * rules for each type before the result counts as valid.
 */
#include "aimcc/oscar/Rendezvous.h"

namespace oscar::rdv {

namespace {

// A TLV of a fixed width: absent is fine, any other length is not.
bool ReadFixed(const TlvList& tlvs, uint16_t tag, size_t width, std::optional<uint32_t>& out)
{
    const Tlv* t = tlvs.Find(tag);
    if (!t)
        return true;
    if (t->value.size() != width)
        return false;
    ByteReader r(t->value);
    // Only widths 2 and 4 are passed; any width other than 2 reads a u32.
    out = width == 2 ? r.U16() : r.U32();
    return true;
}

bool ReadEmptyFlag(const TlvList& tlvs, uint16_t tag, bool& out)
{
    // Presence alone sets the flag; a present TLV that carries a value fails the decode.
    const Tlv* t = tlvs.Find(tag);
    out = t != nullptr;
    return !t || t->value.empty();
}

} // namespace

std::optional<uint32_t> Rendezvous::ConnectIp() const
{
    if (!port)
        return std::nullopt;
    // A proxy proposal is reached only at the proxy's address, so the other addresses are skipped.
    if (useProxy)
        return rendezvousIp;
    if (verifiedIp)
        return verifiedIp;
    if (rendezvousIp)
        return rendezvousIp;
    return proposerIp;
}

Bytes Encode(const Rendezvous& m)
{
    TlvList tlvs;
    if (m.type == type::kPropose) {
        tlvs.AddU16(tag::kSequence, m.sequence);
        if (m.rendezvousIp) {
            tlvs.AddU32(tag::kRendezvousIp, *m.rendezvousIp);
            // The check is the rendezvous IP with every bit flipped, e.g. 0x0A000001 gives
            // 0xF5FFFFFE. Decode rejects a proposal whose check disagrees.
            tlvs.AddU32(tag::kIpCheck, *m.rendezvousIp ^ 0xFFFFFFFFu);
        }
        if (m.proposerIp)
            tlvs.AddU32(tag::kProposerIp, *m.proposerIp);
        if (m.port) {
            tlvs.AddU16(tag::kPort, *m.port);
            tlvs.AddU16(tag::kPortCheck, static_cast<uint16_t>(*m.port ^ 0xFFFF));
        }
        if (m.useProxy)
            tlvs.AddEmpty(tag::kUseProxy);
        if (!m.inviteText.empty())
            tlvs.AddString(tag::kInviteText, m.inviteText);
        if (!m.serviceData.empty())
            tlvs.Add(tag::kServiceData, m.serviceData);
    } else if (m.type == type::kCancel) {
        tlvs.AddU16(tag::kCancelReason, m.cancelReason);
    }
    // An accept writes no TLVs, only this header.
    ByteWriter w;
    w.U16(m.type);
    w.U64(m.cookie);
    w.Append(m.capability.data(), m.capability.size());
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool Decode(const Bytes& data, uint64_t outerCookie, Rendezvous& m)
{
    // Reset first so that fields absent from this block keep their defaults rather than values
    // from an earlier message.
    m = Rendezvous{};
    ByteReader r(data);
    m.type = r.U16();
    m.cookie = r.U64();
    Bytes capability = r.Take(m.capability.size());
    TlvList tlvs = ReadTlvRest(r);
    // The reads are checked once, here. A block that repeats a cookie different from the ICBM's is
    // rejected.
    if (!r.Ok() || m.cookie != outerCookie)
        return false;
    if (m.type != type::kPropose && m.type != type::kCancel && m.type != type::kAccept)
        return false;
    std::copy(capability.begin(), capability.end(), m.capability.begin());

    std::optional<uint32_t> sequence, reason, port, portCheck, ipCheck;
    // Every known TLV is length-checked whatever the type, so even a cancel with a three-byte port
    // fails.
    if (!ReadFixed(tlvs, tag::kSequence, 2, sequence) || !ReadFixed(tlvs, tag::kCancelReason, 2, reason) ||
        !ReadFixed(tlvs, tag::kPort, 2, port) || !ReadFixed(tlvs, tag::kPortCheck, 2, portCheck) ||
        !ReadFixed(tlvs, tag::kRendezvousIp, 4, m.rendezvousIp) ||
        !ReadFixed(tlvs, tag::kProposerIp, 4, m.proposerIp) || !ReadFixed(tlvs, tag::kVerifiedIp, 4, m.verifiedIp) ||
        !ReadFixed(tlvs, tag::kIpCheck, 4, ipCheck) || !ReadEmptyFlag(tlvs, tag::kUseProxy, m.useProxy))
        return false;
    if (port)
        m.port = static_cast<uint16_t>(*port);

    if (m.type == type::kPropose) {
        // A proposal needs its sequence number, and 0 is not a valid one.
        if (!sequence || *sequence == 0)
            return false;
        m.sequence = static_cast<uint16_t>(*sequence);
        // A check without what it checks, or one that disagrees, means the
        // address was changed on the way: nothing to connect to.
        if (ipCheck && (!m.rendezvousIp || (*m.rendezvousIp ^ 0xFFFFFFFFu) != *ipCheck))
            return false;
        if (portCheck && (!m.port || (*m.port ^ 0xFFFFu) != *portCheck))
            return false;
        // The proxy is reached at the rendezvous IP and port.
        if (m.useProxy && (!m.rendezvousIp || !m.port))
            return false;
        if (auto text = tlvs.String(tag::kInviteText))
            m.inviteText = *text;
        if (const Tlv* t = tlvs.Find(tag::kServiceData))
            m.serviceData = t->value;
    } else if (m.type == type::kCancel) {
        // A cancel needs its reason; an accept needs nothing beyond the header.
        if (!reason)
            return false;
        m.cancelReason = static_cast<uint16_t>(*reason);
    }
    return true;
}

Bytes Encode(const SendFileInfo& info)
{
    ByteWriter w;
    w.U16(info.kind);
    w.U16(info.fileCount);
    w.U32(info.totalBytes);
    w.Append(info.name);
    // The name is followed by a single zero byte, which Decode requires as the last byte.
    w.U8(0);
    return w.Take();
}

bool Decode(const Bytes& data, SendFileInfo& info)
{
    info = SendFileInfo{};
    ByteReader r(data);
    info.kind = r.U16();
    info.fileCount = r.U16();
    info.totalBytes = r.U32();
    Bytes rest = r.Rest();
    // Example: "a.txt" followed by one zero passes; a name with no terminator fails, and so does
    // one with a zero inside.
    if (!r.Ok() || rest.empty() || rest.back() != 0)
        return false;
    rest.pop_back();
    for (uint8_t b : rest)
        if (b == 0)
            return false;
    if (info.kind != SendFileInfo::kOneFile && info.kind != SendFileInfo::kSeveral)
        return false;
    // A one-file offer must say exactly one file; a several-files offer allows any nonzero count.
    if (info.fileCount == 0 || (info.kind == SendFileInfo::kOneFile && info.fileCount != 1))
        return false;
    info.name.assign(rest.begin(), rest.end());
    return !info.name.empty();
}

} // namespace oscar::rdv
