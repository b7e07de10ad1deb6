/*
 * Encodes and decodes peer-proxy packets. Each packet is a header (length, version, command, six
 * zero bytes) followed by a body whose fields depend on the command. PacketSize frames a byte
 * stream from the first four bytes. Decode accepts only one exact, whole packet with a known
 * command.
 */
#include "aimcc/oscar/PeerProxy.h"

namespace oscar::proxy {

Bytes Encode(const Packet& p)
{
    ByteWriter body;
    switch (p.command) {
    case command::kInitSend:
        body.String08(p.screenName);
        body.U64(p.cookie);
        body.Append(p.capability.data(), p.capability.size());
        break;
    case command::kAck:
        body.U16(p.port);
        body.U32(p.ip);
        break;
    case command::kInitReceive:
        body.String08(p.screenName);
        body.U16(p.port);
        body.U64(p.cookie);
        body.Append(p.capability.data(), p.capability.size());
        break;
    case command::kError:
        body.U16(p.errorCode);
        break;
    default:
        break;
    }
    ByteWriter w;
    // The length field leaves out its own two bytes, and PacketSize adds them back. A kAck body of
    // 6 bytes gives a field of kHeadSize + 4.
    w.U16(static_cast<uint16_t>(kHeadSize - 2 + body.Size()));
    w.U16(kVersion);
    w.U16(p.command);
    w.U32(0);
    w.U16(0);
    w.Append(body.Data());
    return w.Take();
}

long PacketSize(const uint8_t* data, size_t size)
{
    // Four bytes hold the length and the version, which are all that is needed to size the packet.
    if (size < 4)
        return 0;
    size_t length = (static_cast<size_t>(data[0]) << 8 | data[1]) + 2;
    uint16_t version = static_cast<uint16_t>(data[2] << 8 | data[3]);
    if (version != kVersion || length < kHeadSize || length > kMaxPacketSize)
        return -1;
    return static_cast<long>(length);
}

bool Decode(const uint8_t* data, size_t size, Packet& p)
{
    p = Packet{};
    if (PacketSize(data, size) != static_cast<long>(size))
        return false;
    ByteReader r(data, size);
    r.Skip(4);
    p.command = r.U16();
    // The six header bytes written as zero are skipped here without being checked.
    r.Skip(6);
    Bytes capability;
    switch (p.command) {
    case command::kInitSend:
        p.screenName = r.String08();
        p.cookie = r.U64();
        // Read into a temporary and copied into the fixed array only once the whole packet has
        // passed Done.
        capability = r.Take(p.capability.size());
        break;
    case command::kAck:
        p.port = r.U16();
        p.ip = r.U32();
        break;
    case command::kInitReceive:
        p.screenName = r.String08();
        p.port = r.U16();
        p.cookie = r.U64();
        capability = r.Take(p.capability.size());
        break;
    case command::kError:
        p.errorCode = r.U16();
        break;
    // No body; Done then rejects any byte after the header.
    case command::kReady:
        break;
    default:
        return false;
    }
    if (!r.Done())
        return false;
    if (!capability.empty())
        std::copy(capability.begin(), capability.end(), p.capability.begin());
    // Both init commands need a non-empty screen name.
    if ((p.command == command::kInitSend || p.command == command::kInitReceive) && p.screenName.empty())
        return false;
    return true;
}

} // namespace oscar::proxy
