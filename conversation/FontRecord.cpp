/*
 * Turns a FontRecord (bold, italic, underline, size, three colours, face name) into a fixed-size
 * byte block and back, and stores that block in the ini under "Settings.MSG", key "Font". Flags
 * take bytes 0 to 2. Size and colours are little-endian 32-bit values at offsets 4, 8, 12 and 16.
 * The face follows from offset 20 as 16-bit code units, low byte first, and the rest of the block
 * is zero. Reading prefers the account's own section and falls back to the common one.
 */
#include "conversation/FontRecord.h"

#include "aim/AccountSettings.h"
#include "base/Ini.h"

#include <algorithm>

namespace {

constexpr wchar_t kSettingsGroup[] = L"Settings.MSG";
constexpr wchar_t kFontKey[] = L"Font";

constexpr size_t kSizeOffset = 4;
constexpr size_t kTextColorOffset = 8;
constexpr size_t kTextBackgroundOffset = 12;
constexpr size_t kPageColorOffset = 16;
constexpr size_t kFaceOffset = 20;

// Little-endian: the value 0x00FF8040 at offset 8 is written as bytes 40 80 FF 00 at offsets 8 to
// 11. The caller guarantees offset + 4 is within the vector.
void PutUInt32(std::vector<BYTE>& bytes, size_t offset, DWORD value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD GetUInt32(const std::vector<BYTE>& bytes, size_t offset)
{
    DWORD value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<DWORD>(bytes[offset + i]) << (8 * i);
    return value;
}

} // namespace

bool FontRecord::operator==(const FontRecord& other) const
{
    return bold == other.bold && italic == other.italic && underline == other.underline && size == other.size &&
           textColor == other.textColor && textBackground == other.textBackground &&
           pageColor == other.pageColor && face == other.face;
}

// Font sizes are kept in 1..7: 0 becomes 1 and 9 becomes 7.
int ClampFontSize(int size)
{
    return std::clamp(size, 1, 7);
}

std::vector<BYTE> SerializeFontRecord(const FontRecord& record)
{
    // The block is zero-filled first, so padding bytes and the face slots after the name are 0.
    std::vector<BYTE> bytes(FontRecord::kBytes, 0);
    bytes[0] = record.bold ? 1 : 0;
    bytes[1] = record.italic ? 1 : 0;
    bytes[2] = record.underline ? 1 : 0;
    PutUInt32(bytes, kSizeOffset, static_cast<DWORD>(ClampFontSize(record.size)));
    PutUInt32(bytes, kTextColorOffset, record.textColor);
    PutUInt32(bytes, kTextBackgroundOffset, record.textBackground);
    PutUInt32(bytes, kPageColorOffset, record.pageColor);
    // A face longer than kMaxFace units is cut at kMaxFace; shorter ones are copied whole.
    const size_t units = std::min(record.face.size(), FontRecord::kMaxFace);
    for (size_t i = 0; i < units; ++i) {
        const wchar_t unit = record.face[i];
        bytes[kFaceOffset + 2 * i] = static_cast<BYTE>(unit & 0xFF);
        bytes[kFaceOffset + 2 * i + 1] = static_cast<BYTE>(unit >> 8);
    }
    return bytes;
}

// Rejects a block whose length is not exactly kBytes, and a face that has no zero unit within its
// kFaceUnits slots. A zero in the first slot gives an empty face. The stored size is clamped, so a
// value of 0 reads back as 1.
std::optional<FontRecord> ParseFontRecord(const std::vector<BYTE>& bytes)
{
    if (bytes.size() != FontRecord::kBytes)
        return std::nullopt;
    std::wstring face;
    bool terminated = false;
    for (size_t i = 0; i < FontRecord::kFaceUnits; ++i) {
        const wchar_t unit =
            static_cast<wchar_t>(bytes[kFaceOffset + 2 * i] | (bytes[kFaceOffset + 2 * i + 1] << 8));
        if (unit == L'\0') {
            terminated = true;
            break;
        }
        face.push_back(unit);
    }
    if (!terminated)
        return std::nullopt;
    FontRecord record;
    record.bold = bytes[0] != 0;
    record.italic = bytes[1] != 0;
    record.underline = bytes[2] != 0;
    record.size = ClampFontSize(static_cast<int>(GetUInt32(bytes, kSizeOffset)));
    record.textColor = GetUInt32(bytes, kTextColorOffset);
    record.textBackground = GetUInt32(bytes, kTextBackgroundOffset);
    record.pageColor = GetUInt32(bytes, kPageColorOffset);
    record.face = face;
    return record;
}

// An empty screen name skips the account section and reads only the common one. Both reads go
// through ParseFontRecord, so a missing or malformed value counts as absent.
std::optional<FontRecord> ReadFontRecord(const CIni& ini, const std::wstring& screenName)
{
    // A user's own record that is damaged does not hide the common one.
    if (!screenName.empty()) {
        const std::wstring section = AccountSection(kSettingsGroup, screenName);
        if (auto record = ParseFontRecord(ini.GetBinary(section.c_str(), kFontKey)))
            return record;
    }
    return ParseFontRecord(ini.GetBinary(kSettingsGroup, kFontKey));
}

// Always writes to the section that AccountSection gives for `screenName` and never to the common
// section; the result is the ini's own write result.
bool WriteFontRecord(const CIni& ini, const std::wstring& screenName, const FontRecord& record)
{
    const std::wstring section = AccountSection(kSettingsGroup, screenName);
    const std::vector<BYTE> bytes = SerializeFontRecord(record);
    return ini.WriteBinary(section.c_str(), kFontKey, bytes.data(), static_cast<DWORD>(bytes.size()));
}
