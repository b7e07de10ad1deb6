// Rendezvous: the channel-2 ICBM in which two clients agree on a peer
// connection (file transfer, direct IM). The value of ICBM TLV 0x0005 is a
// type, the ICBM's cookie again, the capability of the service and a TLV
// block; the server relays it between the two clients untouched (apart from
// the address it may note that it saw).
//
// Decoding is strict, because both ends act on what it yields (they open
// sockets on the address it names): every TLV must have the length of its
// type, the inner cookie must match the outer one, a proposal needs its
// sequence number and a cancel its reason, and the XOR checks, when present,
// must agree with the address and port they protect.
#pragma once

#include "aimcc/oscar/Tlv.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace oscar::rdv {

using Capability = std::array<uint8_t, 16>;

// 09461343-4C7F-11D1-8222-444553540000: send files.
constexpr Capability kSendFileCapability = {0x09, 0x46, 0x13, 0x43, 0x4C, 0x7F, 0x11, 0xD1,
                                            0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};
// 09461345-4C7F-11D1-8222-444553540000: direct IM.
constexpr Capability kDirectImCapability = {0x09, 0x46, 0x13, 0x45, 0x4C, 0x7F, 0x11, 0xD1,
                                            0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

namespace type {
constexpr uint16_t kPropose = 0;
constexpr uint16_t kCancel = 1;
constexpr uint16_t kAccept = 2;
} // namespace type

namespace tag {
constexpr uint16_t kChannel = 0x0001;
constexpr uint16_t kRendezvousIp = 0x0002;
constexpr uint16_t kProposerIp = 0x0003;
constexpr uint16_t kVerifiedIp = 0x0004;       // added by the server only
constexpr uint16_t kPort = 0x0005;
constexpr uint16_t kSequence = 0x000A;
constexpr uint16_t kCancelReason = 0x000B;
constexpr uint16_t kInviteText = 0x000C;
constexpr uint16_t kUseProxy = 0x0010;
constexpr uint16_t kIpCheck = 0x0016;          // rendezvous IP XOR 0xFFFFFFFF
constexpr uint16_t kPortCheck = 0x0017;        // port XOR 0xFFFF
constexpr uint16_t kServiceData = 0x2711;
} // namespace tag

namespace reason {
constexpr uint16_t kUnspecified = 0;
constexpr uint16_t kDeclined = 1;
constexpr uint16_t kTimeout = 2;
constexpr uint16_t kAcceptedElsewhere = 3;
} // namespace reason

struct Rendezvous {
    uint16_t type = type::kPropose;
    uint64_t cookie = 0;
    Capability capability{};
    // Proposals.
    uint16_t sequence = 1;                   // 1 first, +1 for each counter-proposal
    std::optional<uint32_t> rendezvousIp;    // where to connect (the proxy's, with useProxy)
    std::optional<uint32_t> proposerIp;
    std::optional<uint32_t> verifiedIp;      // as the server saw the proposer
    std::optional<uint16_t> port;
    bool useProxy = false;
    std::string inviteText;
    Bytes serviceData;                       // TLV 0x2711, per capability
    // Cancels.
    uint16_t cancelReason = reason::kUnspecified;

    // The address a receiver should try: the one the server saw, then the
    // rendezvous IP, then the proposer's own; none without a port.
    std::optional<uint32_t> ConnectIp() const;
};

// The value of ICBM TLV 0x0005. Proposals with an address carry the XOR
// checks; the verified IP is never written (only a server adds it).
Bytes Encode(const Rendezvous& m);
// `outerCookie` is the ICBM's own cookie, which the block must repeat.
bool Decode(const Bytes& data, uint64_t outerCookie, Rendezvous& m);

// The service data of a send-file proposal:
//   u16 kind (1 one file, 2 several files or a folder)
//   u16 number of files
//   u32 total bytes (clamped; the exact sizes travel in the transfer itself)
//   the name (UTF-8), NUL-terminated: the file's name, or the folder's
struct SendFileInfo {
    static constexpr uint16_t kOneFile = 1;
    static constexpr uint16_t kSeveral = 2;
    uint16_t kind = kOneFile;
    uint16_t fileCount = 1;
    uint32_t totalBytes = 0;
    std::string name;
};
Bytes Encode(const SendFileInfo& info);
bool Decode(const Bytes& data, SendFileInfo& info);

} // namespace oscar::rdv
