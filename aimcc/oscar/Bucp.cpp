/*
 * Builds and parses the bodies of the login-connection messages, and computes the two password
 * hashes a login request can carry. Each message has an Encode that lays its fields out as TLVs,
 * or as one length-prefixed string for the challenge response. Its Decode reads them back, refuses
 * a body that lacks the required fields and fills optional ones with defaults. The client hashes
 * the server's key and its password with StrongPasswordHash before encoding the login request.
 * SplitHostPort splits an address of the "host" or "host:port" form that the login response
 * carries.
 */
#include "aimcc/oscar/Bucp.h"

#include <algorithm>

namespace oscar::bucp {

namespace {

// Part of the login hash on both sides; fixed by the protocol.
const char kHashConstant[] = "AOL Instant Messenger (SM)";

// Accepts only 1 to 5 plain decimal digits (no sign, no spaces) whose value is in 1..65535. "5190"
// gives 5190, while "", "0", "65536" and "+80" give nullopt. Five digits are at most 99999, so v
// cannot overflow uint32_t.
std::optional<uint16_t> NumberFromString(std::string_view text)
{
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + uint32_t(c - '0');
    }
    // Zero is refused along with values past 0xFFFF, so "00000" fails too.
    if (v == 0 || v > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(v);
}

} // namespace

// The password is hashed on its own first. Then the key, that 16-byte digest and the constant go
// into a second MD5 in this order, and both sides must use the same order to get equal digests.
Md5Digest StrongPasswordHash(std::string_view key, std::string_view password)
{
    Md5Digest inner = Md5::Of(password);
    Md5 md5;
    md5.Update(key);
    md5.Update(inner.data(), inner.size());
    md5.Update(kHashConstant);
    return md5.Final();
}

// Same as the strong hash, but with the raw password bytes where the strong hash has their MD5.
Md5Digest WeakPasswordHash(std::string_view key, std::string_view password)
{
    Md5 md5;
    md5.Update(key);
    md5.Update(password);
    md5.Update(kHashConstant);
    return md5.Final();
}

Bytes Encode(const ChallengeRequest& m)
{
    ByteWriter w;
    TlvList tlvs;
    tlvs.AddString(tag::kScreenName, m.screenName);
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, ChallengeRequest& m)
{
    ByteReader r(body);
    TlvList tlvs = ReadTlvRest(r);
    auto name = tlvs.String(tag::kScreenName);
    // Ok() is checked after the lookup because a truncated TLV list fails the reader. An absent or
    // empty name is refused as well.
    if (!r.Ok() || !name || name->empty())
        return false;
    m.screenName = *name;
    return true;
}

Bytes Encode(const ChallengeResponse& m)
{
    ByteWriter w;
    w.String16(m.key);
    return w.Take();
}

// The key is a u16-length string. A prefix longer than the body fails the reader, while bytes
// after the key are ignored.
bool Decode(const Bytes& body, ChallengeResponse& m)
{
    ByteReader r(body);
    m.key = r.String16();
    return r.Ok();
}

Bytes Encode(const LoginRequest& m)
{
    TlvList tlvs;
    tlvs.AddString(tag::kScreenName, m.screenName);
    // Only the client name is optional here. The version fields, distribution, language, country
    // and multiConn are always written, even when zero or empty.
    if (!m.clientName.empty())
        tlvs.AddString(tag::kClientName, m.clientName);
    // The digest goes out as its raw bytes.
    tlvs.Add(tag::kPasswordHash, Bytes(m.passwordHash.begin(), m.passwordHash.end()));
    tlvs.AddU16(tag::kClientId, m.clientId);
    tlvs.AddU16(tag::kMajorVersion, m.majorVersion);
    tlvs.AddU16(tag::kMinorVersion, m.minorVersion);
    tlvs.AddU16(tag::kPointVersion, m.pointVersion);
    tlvs.AddU16(tag::kBuildNumber, m.buildNumber);
    tlvs.AddU32(tag::kDistribution, m.distribution);
    tlvs.AddString(tag::kLanguage, m.language);
    tlvs.AddString(tag::kCountry, m.country);
    tlvs.AddU8(tag::kMultiConn, m.multiConn);
    ByteWriter w;
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, LoginRequest& m)
{
    ByteReader r(body);
    TlvList tlvs = ReadTlvRest(r);
    auto name = tlvs.String(tag::kScreenName);
    const Tlv* hash = tlvs.Find(tag::kPasswordHash);
    // The hash TLV must be exactly the digest's size, since it is copied into the fixed array
    // below. m is reset only after these checks pass, so a failed decode leaves the caller's
    // struct untouched.
    if (!r.Ok() || !name || name->empty() || !hash || hash->value.size() != m.passwordHash.size())
        return false;
    m = LoginRequest{};
    m.screenName = *name;
    std::copy(hash->value.begin(), hash->value.end(), m.passwordHash.begin());
    // A missing optional TLV gives zero or empty here, not the struct defaults "en", "us" and
    // kSingle, because m was reset before these reads.
    m.clientName = tlvs.String(tag::kClientName).value_or("");
    m.clientId = tlvs.U16(tag::kClientId).value_or(0);
    m.majorVersion = tlvs.U16(tag::kMajorVersion).value_or(0);
    m.minorVersion = tlvs.U16(tag::kMinorVersion).value_or(0);
    m.pointVersion = tlvs.U16(tag::kPointVersion).value_or(0);
    m.buildNumber = tlvs.U16(tag::kBuildNumber).value_or(0);
    m.distribution = tlvs.U32(tag::kDistribution).value_or(0);
    m.language = tlvs.String(tag::kLanguage).value_or("");
    m.country = tlvs.String(tag::kCountry).value_or("");
    // Without the TLV the client is an old one that knows nothing of sessions.
    m.multiConn = tlvs.U8(tag::kMultiConn).value_or(multiconn::kOldClient);
    return true;
}

Bytes Encode(const LoginResponse& m)
{
    TlvList tlvs;
    // errorCode alone picks the layout. Zero writes a success reply with SSL state 0 even when the
    // address or cookie is empty, and any other value writes only the error fields.
    if (m.errorCode == 0) {
        tlvs.AddString(tag::kScreenName, m.screenName);
        tlvs.AddString(tag::kBosAddress, m.bosAddress);
        tlvs.Add(tag::kCookie, m.cookie);
        tlvs.AddU8(tag::kSslState, 0);
    } else {
        if (!m.screenName.empty())
            tlvs.AddString(tag::kScreenName, m.screenName);
        tlvs.AddU16(tag::kErrorCode, m.errorCode);
        if (!m.errorUrl.empty())
            tlvs.AddString(tag::kErrorUrl, m.errorUrl);
    }
    ByteWriter w;
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, LoginResponse& m)
{
    ByteReader r(body);
    TlvList tlvs = ReadTlvRest(r);
    if (!r.Ok())
        return false;
    // m is cleared before the checks below. A decode that fails for lack of an address or cookie
    // therefore leaves m empty apart from the name and URL.
    m = LoginResponse{};
    m.screenName = tlvs.String(tag::kScreenName).value_or("");
    m.errorUrl = tlvs.String(tag::kErrorUrl).value_or("");
    // An error TLV wins over any address or cookie. A code that is nullopt or 0 becomes
    // kOtherError, because errorCode 0 reads as success in Succeeded().
    if (tlvs.Has(tag::kErrorCode)) {
        auto code = tlvs.U8OrU16(tag::kErrorCode);
        // An error TLV of the wrong size is still an error, just an unknown one.
        m.errorCode = code && *code ? *code : loginerror::kOtherError;
        return true;
    }
    auto address = tlvs.String(tag::kBosAddress);
    const Tlv* cookie = tlvs.Find(tag::kCookie);
    // A success reply must carry both a non-empty address and a non-empty cookie.
    if (!address || address->empty() || !cookie || cookie->value.empty())
        return false;
    m.bosAddress = *address;
    m.cookie = cookie->value;
    return true;
}

// Splits at the last colon, so "host:5191" gives "host" and 5191, and "host" alone gives
// kDefaultPort (5190). "host:" and a bad port fail. host and port are written only when the result
// is true.
bool SplitHostPort(std::string_view address, std::string& host, uint16_t& port)
{
    size_t colon = address.rfind(':');
    std::string_view hostPart = address;
    uint16_t portValue = kDefaultPort;
    if (colon != std::string_view::npos) {
        auto parsed = NumberFromString(address.substr(colon + 1));
        if (!parsed)
            return false;
        portValue = *parsed;
        hostPart = address.substr(0, colon);
    }
    // ":5190" fails here, since its host part is empty.
    if (hostPart.empty())
        return false;
    host.assign(hostPart);
    port = portValue;
    return true;
}

} // namespace oscar::bucp
