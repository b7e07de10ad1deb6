// ADMIN (food group 0x0007): account settings the owner may change, of which
// we use the screen name's format (case and spaces). Servers offer it on a
// connection of its own, reached through a service request (01,04) from the
// BOS connection.
//
// 07,04 asks for a change: TLVs back to back (0x0001 = the name as it should
// be written). 07,05 answers: a u16 permission word, then a counted TLV block
// holding either the name as now written (0x0001) or an error code (0x0008)
// with an optional address explaining it (0x0004).
#pragma once

#include "aimcc/oscar/Snac.h"

#include <optional>
#include <string>

namespace oscar::admin {

constexpr SnacId kError{foodgroup::kAdmin, 0x0001};
constexpr SnacId kInfoQuery{foodgroup::kAdmin, 0x0002};
constexpr SnacId kInfoReply{foodgroup::kAdmin, 0x0003};
constexpr SnacId kInfoChangeRequest{foodgroup::kAdmin, 0x0004};
constexpr SnacId kInfoChangeReply{foodgroup::kAdmin, 0x0005};

namespace tag {
constexpr uint16_t kScreenName = 0x0001;
constexpr uint16_t kPassword = 0x0002;
constexpr uint16_t kErrorUrl = 0x0004;
constexpr uint16_t kErrorCode = 0x0008;
constexpr uint16_t kEmail = 0x0011;
} // namespace tag

// The permission word of 07,03 / 07,05.
namespace permission {
constexpr uint16_t kReadOnly = 0x0001;
constexpr uint16_t kReadWrite = 0x0003;
} // namespace permission

// Error codes in TLV 0x0008 for a screen name format.
namespace error {
constexpr uint16_t kNameDiffers = 0x0001;       // more than case and spaces changed
constexpr uint16_t kNameEndsInSpace = 0x0006;
constexpr uint16_t kNameTooLong = 0x000B;
} // namespace error

struct InfoChangeRequest {
    static constexpr SnacId kId = kInfoChangeRequest;
    TlvList tlvs;

    static InfoChangeRequest ScreenNameFormat(std::string_view formatted);
    std::optional<std::string> ScreenName() const { return tlvs.String(tag::kScreenName); }
};

struct InfoChangeReply {
    static constexpr SnacId kId = kInfoChangeReply;
    uint16_t permissions = permission::kReadWrite;
    TlvList tlvs;

    std::optional<std::string> ScreenName() const { return tlvs.String(tag::kScreenName); }
    std::optional<uint16_t> ErrorCode() const { return tlvs.U16(tag::kErrorCode); }
};

Bytes Encode(const InfoChangeRequest& m);
bool Decode(const Bytes& body, InfoChangeRequest& m);
Bytes Encode(const InfoChangeReply& m);
bool Decode(const Bytes& body, InfoChangeReply& m);   // the TLV count must hold

} // namespace oscar::admin
