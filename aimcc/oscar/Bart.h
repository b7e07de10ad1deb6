// BART (food group 0x10): expression items — buddy icons, sounds, wallpapers,
// and the status text and its link. An item is named by a BART ID (type,
// flags, hash). Items whose value is short travel inline: the "hash" of a
// status text or link carries the text itself (flag kData). Everything else
// is data kept by the server under the MD5 of its bytes: the owner announces
// the hash (a feedbag item of class 0x14, or TLV 0x001D of 01,1E), the server
// answers 01,21 with flag kUnknown when it lacks the bytes, the owner uploads
// them (10,02 / 10,03), and others fetch them by name and hash (10,04 / 10,05)
// on the connection the server redirects them to.
#pragma once

#include "aimcc/oscar/Snac.h"

#include <optional>
#include <string>
#include <vector>

namespace oscar::bart {

constexpr SnacId kError{foodgroup::kBart, 0x0001};
constexpr SnacId kUploadRequest{foodgroup::kBart, 0x0002};
constexpr SnacId kUploadReply{foodgroup::kBart, 0x0003};
constexpr SnacId kDownloadRequest{foodgroup::kBart, 0x0004};
constexpr SnacId kDownloadReply{foodgroup::kBart, 0x0005};
// Sent on OSERVICE: what the server holds for one's own icon.
constexpr SnacId kOwnItemReply{foodgroup::kOservice, 0x0021};

namespace type {
constexpr uint16_t kSmallIcon = 0x0000;
constexpr uint16_t kBuddyIcon = 0x0001;
constexpr uint16_t kStatusText = 0x0002;
constexpr uint16_t kArriveSound = 0x0003;
constexpr uint16_t kStatusLink = 0x0009;
constexpr uint16_t kDepartSound = 0x0060;
constexpr uint16_t kImChrome = 0x0081;
constexpr uint16_t kImSound = 0x0083;
constexpr uint16_t kFlashWallpaper = 0x0088;
constexpr uint16_t kImmersiveWallpaper = 0x0089;
constexpr uint16_t kSmileySet = 0x0400;
} // namespace type

namespace flag {
constexpr uint8_t kKnown = 0x00;
constexpr uint8_t kCustom = 0x01;
constexpr uint8_t kUrl = 0x02;
constexpr uint8_t kData = 0x04;       // the hash field holds the value itself
constexpr uint8_t kUnknown = 0x40;    // the server lacks the data: upload it
constexpr uint8_t kRedirect = 0x80;
constexpr uint8_t kBanned = 0xC0;
} // namespace flag

// Result codes of 10,03 and 10,05's neighbours.
namespace code {
constexpr uint8_t kSuccess = 0;
constexpr uint8_t kInvalid = 1;
constexpr uint8_t kNoCustom = 2;
constexpr uint8_t kTooSmall = 3;
constexpr uint8_t kTooBig = 4;
constexpr uint8_t kInvalidType = 5;
constexpr uint8_t kBanned = 6;
constexpr uint8_t kNotFound = 7;
} // namespace code

// The "no icon" item: downloading it gives a blank picture.
inline const Bytes kClearIconHash = {0x02, 0x01, 0xD2, 0x04, 0x72};

// The name of the buddy-list item (class 0x14) that holds one's buddy icon:
// the item type as decimal text.
inline constexpr char kIconItemName[] = "1";

// The 10,04 command byte every known client sends.
constexpr uint8_t kDownloadCommand = 0x01;

// Data bigger than a u16 length can carry cannot be uploaded at all.
constexpr size_t kMaxDataSize = 0xFFFF;

struct Id {
    uint16_t type = 0;
    uint8_t flags = 0;
    Bytes hash;                          // at most 255 bytes

    bool operator==(const Id& o) const { return type == o.type && flags == o.flags && hash == o.hash; }
    bool operator!=(const Id& o) const { return !(*this == o); }
};

void WriteId(ByteWriter& w, const Id& id);
Id ReadId(ByteReader& r);

// TLV 0x001D of user info and of 01,1E: IDs back to back. Fails on a
// truncated ID; an empty value is an empty list.
Bytes EncodeIds(const std::vector<Id>& ids);
bool DecodeIds(const Bytes& bytes, std::vector<Id>& ids);
// The first ID of a type in a list, if any.
const Id* FindId(const std::vector<Id>& ids, uint16_t type);

// The inline value of a status text or link: a string16 of UTF-8 text and an
// empty string16 for the encoding (UTF-8 is assumed when it is empty). Texts
// longer than the hash field can hold make EncodeInline fail.
bool EncodeInline(const std::string& utf8, Id& id, uint16_t itemType);
// The text of an inline item; none when the item is not inline or its value
// is malformed.
std::optional<std::string> DecodeInline(const Id& id);
// The longest inline text in bytes.
constexpr size_t kMaxInlineText = 255 - 4;

// Feedbag attribute 0x00D5 of a class-0x14 item: u8 flags, then the hash as a string08.
Bytes EncodeItemInfo(uint8_t flags, const Bytes& hash);
bool DecodeItemInfo(const Bytes& bytes, uint8_t& flags, Bytes& hash);

// 10,02: the owner's data for one type.
struct UploadRequest {
    static constexpr SnacId kId = kUploadRequest;
    uint16_t type = 0;
    Bytes data;                          // u16 length
};

// 10,03: the result and the ID the server now holds (MD5 of the upload).
struct UploadReply {
    static constexpr SnacId kId = kUploadReply;
    uint8_t code = code::kSuccess;
    Id id;
};

// 10,04: one user's item by its ID.
struct DownloadRequest {
    static constexpr SnacId kId = kDownloadRequest;
    std::string screenName;
    uint8_t command = kDownloadCommand;
    Id id;
};

// 10,05: the item's data; empty when the server does not have it.
struct DownloadReply {
    static constexpr SnacId kId = kDownloadReply;
    std::string screenName;
    Id id;
    Bytes data;                          // u16 length
};

// 01,21: the server's view of one's own item.
struct OwnItemReply {
    static constexpr SnacId kId = kOwnItemReply;
    Id id;
};

Bytes Encode(const UploadRequest& m);
bool Decode(const Bytes& body, UploadRequest& m);
Bytes Encode(const UploadReply& m);
bool Decode(const Bytes& body, UploadReply& m);
Bytes Encode(const DownloadRequest& m);
bool Decode(const Bytes& body, DownloadRequest& m);
Bytes Encode(const DownloadReply& m);
bool Decode(const Bytes& body, DownloadReply& m);
Bytes Encode(const OwnItemReply& m);
bool Decode(const Bytes& body, OwnItemReply& m);

// The MD5 of some data as a hash field.
Bytes HashOf(const Bytes& data);

// What a buddy-icon file must be before it is uploaded or shown: a GIF, JPEG,
// PNG or BMP whose header gives its size. The limits are the network's for
// icons: at most kMaxIconBytes, 15 to 64 pixels each way for one's own icon.
enum class IconFormat { Unknown, Gif, Jpeg, Png, Bmp };
struct IconFacts {
    IconFormat format = IconFormat::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
};
constexpr size_t kMaxIconBytes = 7168;
constexpr uint32_t kMinIconSide = 15;
constexpr uint32_t kMaxIconSide = 64;
// False when the bytes are not a picture of a known format with a readable size.
bool ReadIconFacts(const Bytes& data, IconFacts& facts);
// The upload check: the BART result code (kSuccess, kTooBig, kTooSmall, kInvalid).
uint8_t CheckOwnIcon(const Bytes& data);

} // namespace oscar::bart
