/*
 * Builds and checks ODC2 direct-connection frames. Each frame is a header (magic, total header
 * length, type, cookie, flags, payload and text lengths, sender name) followed by a payload.
 * HeaderSize finds a header's length in a stream, DecodeHeader validates one whole header, and for
 * message frames DecodeMessage splits the payload into HTML text plus an optional <BINARY> section
 * of numbered <DATA> items. EncodeMessage and EncodeTyping build frames under the same rules
 * DecodeHeader enforces.
 */
#include "aimcc/oscar/Odc.h"

#include <cstring>
#include <set>
#include <string_view>

namespace oscar::odc {

namespace {

constexpr uint8_t kMagic[4] = {'O', 'D', 'C', '2'};
constexpr std::string_view kBinaryOpen = "<BINARY>";
constexpr std::string_view kBinaryClose = "</BINARY>";
constexpr std::string_view kDataOpen = "<DATA ID=\"";
constexpr std::string_view kSizeAttribute = "\" SIZE=\"";
constexpr std::string_view kDataTagEnd = "\">";
constexpr std::string_view kDataClose = "</DATA>";

bool IsDigits(std::string_view text, size_t maxSize)
{
    if (text.empty() || text.size() > maxSize)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Reads `what` at `pos` of the payload and moves past it.
bool Expect(const uint8_t* data, size_t size, size_t& pos, std::string_view what)
{
    // `pos` never exceeds `size` here, so size - pos cannot wrap. On a mismatch `pos` stays where
    // it was.
    if (size - pos < what.size() || std::memcmp(data + pos, what.data(), what.size()) != 0)
        return false;
    pos += what.size();
    return true;
}

// Decimal digits up to the next '"', at most `maxDigits` of them.
bool ReadDigits(const uint8_t* data, size_t size, size_t& pos, size_t maxDigits, std::string& out)
{
    out.clear();
    // Stops at the closing quote without consuming it. The next Expect reads that quote as the
    // first character of kSizeAttribute or kDataTagEnd.
    while (pos < size && data[pos] != '"') {
        if (out.size() >= maxDigits || data[pos] < '0' || data[pos] > '9')
            return false;
        out += static_cast<char>(data[pos++]);
    }
    return !out.empty();
}

void WriteHeader(ByteWriter& w, const Header& h)
{
    for (uint8_t b : kMagic)
        w.U8(b);
    // The length field counts the whole header including the sender, which is what HeaderSize and
    // DecodeHeader measure a header by.
    w.U16(static_cast<uint16_t>(kFixedSize + h.sender.size()));
    w.U16(h.type);
    w.U64(h.cookie);
    w.U16(h.flags);
    w.U32(h.payloadLength);
    w.U32(h.textLength);
    w.U8(static_cast<uint8_t>(h.sender.size()));
    w.Append(h.sender);
}

bool ValidSender(const std::string& sender)
{
    return !sender.empty() && sender.size() <= kMaxNameSize && sender.find('\0') == std::string::npos;
}

} // namespace

bool ValidItemId(const std::string& id)
{
    return IsDigits(id, kMaxItemIdSize);
}

long HeaderSize(const uint8_t* data, size_t size)
{
    return MagicHeaderSize(data, size, kMagic, kFixedSize + 1, kMaxHeaderSize);
}

bool DecodeHeader(const uint8_t* data, size_t size, Header& h)
{
    // Takes exactly one header: the size HeaderSize finds must equal `size`. Skip(6) then passes
    // the four magic bytes and the u16 length.
    h = Header{};
    if (HeaderSize(data, size) != static_cast<long>(size))
        return false;
    ByteReader r(data, size);
    r.Skip(6);
    h.type = r.U16();
    h.cookie = r.U64();
    h.flags = r.U16();
    h.payloadLength = r.U32();
    h.textLength = r.U32();
    h.sender = r.String08();
    // Rejects trailing bytes after the name, an empty or NUL-bearing sender, unknown flag bits, an
    // oversized payload, and text longer than the payload.
    if (!r.Done() || !ValidSender(h.sender) || (h.flags & ~flag::kKnown) != 0)
        return false;
    if (h.payloadLength > kMaxPayload || h.textLength > h.payloadLength)
        return false;
    // A message may not carry typing flags. A typing frame carries no payload and no auto-response
    // flag, and never has both typing bits set.
    switch (h.type) {
    case type::kMessage:
        return (h.flags & (flag::kTyping | flag::kTextEntered)) == 0;
    case type::kTyping:
        return h.payloadLength == 0 && (h.flags & flag::kAutoResponse) == 0
            && (h.flags & (flag::kTyping | flag::kTextEntered)) != (flag::kTyping | flag::kTextEntered);
    default:
        return false;
    }
}

bool DecodeMessage(const uint8_t* payload, size_t size, uint32_t textLength, Message& m)
{
    m = Message{};
    // The first textLength bytes are the HTML; if nothing follows them, the message has no binary
    // section.
    if (textLength > size)
        return false;
    m.html.assign(reinterpret_cast<const char*>(payload), textLength);
    if (m.html.find('\0') != std::string::npos)
        return false;
    size_t pos = textLength;
    if (pos == size)
        return true;
    if (!Expect(payload, size, pos, kBinaryOpen))
        return false;
    std::set<std::string> seen;
    while (!Expect(payload, size, pos, kBinaryClose)) {
        if (m.items.size() >= kMaxItems || !Expect(payload, size, pos, kDataOpen))
            return false;
        Item item;
        std::string sizeText;
        // An item reads as <DATA ID="7" SIZE="3">abc</DATA>, which gives id 7 and three raw bytes.
        // SIZE is digits only and at most ten of them, so stoull neither throws nor overflows.
        if (!ReadDigits(payload, size, pos, kMaxItemIdSize, item.id) || !Expect(payload, size, pos, kSizeAttribute)
            || !ReadDigits(payload, size, pos, 10, sizeText) || !Expect(payload, size, pos, kDataTagEnd))
            return false;
        // A repeated id fails the whole message.
        if (!seen.insert(item.id).second)
            return false;
        unsigned long long bytes = std::stoull(sizeText);
        // Comparing against the bytes left keeps a large SIZE from reading past the end of the
        // payload.
        if (bytes > size - pos)
            return false;
        item.data.assign(payload + pos, payload + pos + bytes);
        pos += static_cast<size_t>(bytes);
        if (!Expect(payload, size, pos, kDataClose))
            return false;
        m.items.push_back(std::move(item));
    }
    // Nothing may follow the section, and an empty one is not written.
    return pos == size && !m.items.empty();
}

bool EncodeMessage(uint64_t cookie, const std::string& sender, uint16_t flags, const Message& m, Bytes& out)
{
    // `out` is cleared first, so every failure leaves it empty. A message may set only the
    // auto-response flag.
    out.clear();
    if (!ValidSender(sender) || (flags & ~flag::kAutoResponse) != 0 || m.items.size() > kMaxItems
        || m.html.find('\0') != std::string::npos)
        return false;
    ByteWriter body;
    body.Append(m.html);
    if (!m.items.empty()) {
        std::set<std::string> seen;
        body.Append(kBinaryOpen);
        for (const Item& item : m.items) {
            // Ids are checked while the body is written; a bad or repeated one aborts with `out`
            // still empty.
            if (!ValidItemId(item.id) || !seen.insert(item.id).second)
                return false;
            body.Append(kDataOpen);
            body.Append(item.id);
            body.Append(kSizeAttribute);
            body.Append(std::to_string(item.data.size()));
            body.Append(kDataTagEnd);
            body.Append(item.data);
            body.Append(kDataClose);
        }
        body.Append(kBinaryClose);
    }
    Bytes payload = body.Take();
    if (payload.size() > kMaxPayload)
        return false;
    Header h;
    h.type = type::kMessage;
    h.cookie = cookie;
    h.flags = flags;
    h.payloadLength = static_cast<uint32_t>(payload.size());
    h.textLength = static_cast<uint32_t>(m.html.size());
    h.sender = sender;
    ByteWriter w;
    WriteHeader(w, h);
    w.Append(payload);
    out = w.Take();
    return true;
}

bool EncodeTyping(uint64_t cookie, const std::string& sender, uint16_t typingFlags, Bytes& out)
{
    out.clear();
    // Applies the same typing rules as DecodeHeader: only the two typing bits may be set, never
    // both at once, and nothing is appended after the header.
    if (!ValidSender(sender) || (typingFlags & ~(flag::kTyping | flag::kTextEntered)) != 0
        || typingFlags == (flag::kTyping | flag::kTextEntered))
        return false;
    Header h;
    h.type = type::kTyping;
    h.cookie = cookie;
    h.flags = typingFlags;
    h.sender = sender;
    ByteWriter w;
    WriteHeader(w, h);
    out = w.Take();
    return true;
}

} // namespace oscar::odc
