/*
 * Reads and writes one INI file through the Windows private-profile functions, and adds typed
 * values on top of plain strings: booleans, integers in four radixes, and bytes as hex text. Every
 * typed getter goes through GetString or ReadShort, and every typed writer ends in WriteString,
 * which refuses names the file cannot hold and folds line breaks out of values. Lists of sections,
 * and of one section's lines, come from ReadList, which grows its buffer until the system stops
 * reporting truncation; SplitList and CopyList turn that result into vectors or caller buffers.
 * The path is the only state: an empty path makes reads return defaults and writes fail.
 */
#include "base/Ini.h"

#include "base/StringConv.h"

#include <cwchar>
#include <cwctype>

namespace {

// kGrowStep is both the first buffer size and the increment for GetString and ReadList;
// kShortValue bounds ReadShort, so a boolean or number value longer than 64 characters is read cut
// to its first 64.
constexpr DWORD kGrowStep = 512;
constexpr DWORD kShortValue = 64;
// Passed as the default by KeyExists: an absent key reads back as this exact text, which tells
// absence apart from an empty value.
constexpr wchar_t kMissingMarker[] = L"{A0899F0E-4797-4b87-83E0-8D310A8D9713}";

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

bool HasLineBreak(const wchar_t* text)
{
    return std::wcspbrk(text, L"\r\n") != nullptr;
}

// A line break in either name, a ']' in a section or an '=' in a key could not be stored as one
// name on one line, so such names are refused; a null key checks the section alone.
bool IsStorableName(const wchar_t* section, const wchar_t* key)
{
    if (HasLineBreak(section) || std::wcschr(section, L']'))
        return false;
    return !key || (!HasLineBreak(key) && !std::wcschr(key, L'='));
}

std::wstring FoldLineBreaks(const wchar_t* value)
{
    std::wstring folded;
    for (const wchar_t* p = value; *p; ++p) {
        // A CR LF pair becomes one space, and a lone CR or LF becomes one space each: "a\r\nb"
        // gives "a b", while "a\n\nb" gives "a  b".
        if (*p == L'\r' && p[1] == L'\n')
            ++p;
        folded += (*p == L'\r' || *p == L'\n') ? L' ' : *p;
    }
    return folded;
}

int EffectiveRadix(int radix)
{
    // Any other radix, including 0 (which wcstoul would treat as auto-detect), is treated as 10.
    return (radix == 2 || radix == 8 || radix == 16) ? radix : 10;
}

std::wstring BinaryDigits(UINT value)
{
    std::wstring digits;
    // Digits are built from the least significant bit by inserting at the front; the do-while
    // yields "0" for zero, and 5 gives "101".
    do {
        digits.insert(digits.begin(), (value & 1) ? L'1' : L'0');
        value >>= 1;
    } while (value);
    return digits;
}

} // namespace

void CIni::SetPath(const wchar_t* path)
{
    path_ = path ? path : L"";
}

std::wstring CIni::GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def) const
{
    if (!section || !key || path_.empty())
        return def ? def : L"";
    // The system reports a full buffer by returning its size minus one, so
    // grow until the value fits.
    std::wstring value(kGrowStep, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(value.size());
        const DWORD length = GetPrivateProfileStringW(section, key, def ? def : L"", value.data(), size,
                                                      path_.c_str());
        // Example: in a 512-character buffer a 511-character value returns 511, which is size - 1
        // and looks truncated, so it is read again with 1024; only lengths up to size - 2 are
        // accepted.
        if (length + 1 < size) {
            value.resize(length);
            return value;
        }
        value.resize(size + kGrowStep);
    }
}

DWORD CIni::GetStringBuf(const wchar_t* section, const wchar_t* key, wchar_t* buffer, DWORD capacity,
                         const wchar_t* def) const
{
    const std::wstring value = GetString(section, key, def);
    const DWORD length = static_cast<DWORD>(value.size());
    if (!buffer)
        return length;
    // The terminator goes at buffer[copied], one past `capacity` when the value is cut, which is
    // why the caller's buffer needs capacity + 1 characters.
    const DWORD copied = length < capacity ? length : capacity;
    wmemcpy(buffer, value.data(), copied);
    buffer[copied] = L'\0';
    return copied;
}

bool CIni::WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) const
{
    if (!section || !key || path_.empty() || !IsStorableName(section, key))
        return false;
    // A null value is written as empty text, not as a deletion; deleting is left to DeleteKey.
    const std::wstring text = FoldLineBreaks(value ? value : L"");
    return WritePrivateProfileStringW(section, key, text.c_str(), path_.c_str()) != FALSE;
}

bool CIni::KeyExists(const wchar_t* section, const wchar_t* key) const
{
    // A present key returns its stored value; an absent key returns the marker itself.
    return GetString(section, key, kMissingMarker) != kMissingMarker;
}

bool CIni::DeleteKey(const wchar_t* section, const wchar_t* key) const
{
    if (!section || !key || path_.empty())
        return false;
    // A null value removes the key; in DeleteSection, a null key removes the whole section.
    return WritePrivateProfileStringW(section, key, nullptr, path_.c_str()) != FALSE;
}

bool CIni::DeleteSection(const wchar_t* section) const
{
    if (!section || path_.empty())
        return false;
    return WritePrivateProfileStringW(section, nullptr, nullptr, path_.c_str()) != FALSE;
}

std::wstring CIni::ReadShort(const wchar_t* section, const wchar_t* key) const
{
    if (!section || !key || path_.empty())
        return {};
    wchar_t text[kShortValue + 1] = {};
    // The result is ignored: the zero-filled buffer stays empty when nothing is stored, and
    // ReadShort then returns "".
    GetPrivateProfileStringW(section, key, L"", text, ARRAYSIZE(text), path_.c_str());
    return text;
}

bool CIni::GetBool(const wchar_t* section, const wchar_t* key, bool def) const
{
    const std::wstring text = ReadShort(section, key);
    if (text.empty())
        return def;
    if (_wcsicmp(text.c_str(), L"true") == 0 || _wcsicmp(text.c_str(), L"yes") == 0)
        return true;
    // Texts such as "no" or "false" reach wcstol, which reads no digits and gives 0, so they read
    // as false; "2" reads as true.
    return std::wcstol(text.c_str(), nullptr, 10) != 0;
}

bool CIni::WriteBool(const wchar_t* section, const wchar_t* key, bool value) const
{
    return WriteString(section, key, value ? L"1" : L"0");
}

bool CIni::ToggleBool(const wchar_t* section, const wchar_t* key) const
{
    return WriteBool(section, key, !GetBool(section, key, false));
}

UINT CIni::GetUInt(const wchar_t* section, const wchar_t* key, UINT def, int radix) const
{
    const std::wstring text = ReadShort(section, key);
    if (text.empty())
        return def;
    return static_cast<UINT>(std::wcstoul(text.c_str(), nullptr, EffectiveRadix(radix)));
}

int CIni::GetInt(const wchar_t* section, const wchar_t* key, int def, int radix) const
{
    // wcstoul negates a leading minus, so "-5" becomes 0xFFFFFFFB and the cast back gives -5;
    // `def` passes through the same pair of casts unchanged.
    return static_cast<int>(GetUInt(section, key, static_cast<UINT>(def), radix));
}

bool CIni::WriteInt(const wchar_t* section, const wchar_t* key, int value, int radix) const
{
    // Non-decimal radixes write the two's-complement bits: -1 in radix 16 is written as
    // "FFFFFFFF", which GetInt with radix 16 reads back as -1.
    if (EffectiveRadix(radix) != 10)
        return WriteUInt(section, key, static_cast<UINT>(value), radix);
    return WriteString(section, key, std::to_wstring(value).c_str());
}

bool CIni::WriteUInt(const wchar_t* section, const wchar_t* key, UINT value, int radix) const
{
    // Forty characters hold any 32-bit value in octal or hex; binary text is built separately by
    // BinaryDigits.
    wchar_t text[40] = {};
    switch (EffectiveRadix(radix)) {
    case 2:
        return WriteString(section, key, BinaryDigits(value).c_str());
    case 8:
        swprintf(text, ARRAYSIZE(text), L"%o", value);
        break;
    case 16:
        swprintf(text, ARRAYSIZE(text), L"%X", value);
        break;
    default:
        swprintf(text, ARRAYSIZE(text), L"%u", value);
        break;
    }
    return WriteString(section, key, text);
}

DWORD CIni::GetBinary(const wchar_t* section, const wchar_t* key, void* buffer, DWORD size, DWORD offset) const
{
    const std::wstring text = GetString(section, key);
    // Every character must be a hex digit or the whole value reads as empty; a trailing odd digit
    // is dropped by the halving, so "0A1" holds one byte.
    for (wchar_t c : text) {
        if (HexDigitValue(c) < 0)
            return 0;
    }
    const DWORD available = static_cast<DWORD>(text.size() / 2);
    // An offset at or past the end gives 0 even when only the size is asked for.
    if (offset >= available)
        return 0;
    if (!buffer)
        return available - offset;
    const DWORD count = (available - offset) < size ? (available - offset) : size;
    BYTE* out = static_cast<BYTE*>(buffer);
    for (DWORD i = 0; i < count; ++i) {
        // Byte i after `offset` comes from characters 2 * (offset + i) and the one after, high
        // nibble first.
        const size_t at = 2 * (static_cast<size_t>(offset) + i);
        out[i] = static_cast<BYTE>(HexDigitValue(text[at]) << 4 | HexDigitValue(text[at + 1]));
    }
    return count;
}

std::vector<BYTE> CIni::GetBinary(const wchar_t* section, const wchar_t* key) const
{
    // The first call sizes the vector and the second fills it; the resize keeps only what the
    // second call converted, so a value that shrank between the two reads does not leave stale
    // bytes.
    std::vector<BYTE> bytes(GetBinary(section, key, nullptr, 0));
    if (!bytes.empty())
        bytes.resize(GetBinary(section, key, bytes.data(), static_cast<DWORD>(bytes.size())));
    return bytes;
}

bool CIni::WriteBinary(const wchar_t* section, const wchar_t* key, const void* bytes, DWORD size) const
{
    if (!bytes)
        return false;
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    const BYTE* in = static_cast<const BYTE*>(bytes);
    std::wstring text;
    text.reserve(2 * static_cast<size_t>(size));
    for (DWORD i = 0; i < size; ++i) {
        // High nibble first in uppercase, the form GetBinary reads back: byte 0x3C becomes "3C".
        text += kDigits[in[i] >> 4];
        text += kDigits[in[i] & 0x0F];
    }
    return WriteString(section, key, text.c_str());
}

std::wstring CIni::ReadList(const wchar_t* section, DWORD* fittedSize) const
{
    // With no path the list is empty and `fittedSize` is left as the caller set it.
    if (path_.empty())
        return {};
    // Both list functions report a list that did not fit by returning the
    // buffer size minus two.
    std::wstring list(kGrowStep, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(list.size());
        const DWORD length = section ? GetPrivateProfileSectionW(section, list.data(), size, path_.c_str())
                                     : GetPrivateProfileSectionNamesW(list.data(), size, path_.c_str());
        // A list is accepted only when at least three characters are spare; the buffer size that
        // held it is what is reported back.
        if (length + 2 < size) {
            if (fittedSize)
                *fittedSize = size;
            list.resize(length);
            return list;
        }
        list.resize(size + kGrowStep);
    }
}

namespace {

// Splits a zero-separated list into its entries.
std::vector<std::wstring> SplitList(const std::wstring& list)
{
    std::vector<std::wstring> entries;
    for (size_t start = 0; start < list.size();) {
        const size_t end = list.find(L'\0', start);
        const size_t stop = end == std::wstring::npos ? list.size() : end;
        // Empty entries between consecutive zeros are skipped, and a final part with no zero after
        // it is still taken.
        if (stop > start)
            entries.emplace_back(list, start, stop - start);
        start = stop + 1;
    }
    return entries;
}

// Copies a zero-separated list into a caller's buffer, cutting what does not
// fit and always leaving it double-zero-terminated.
void CopyList(const std::vector<std::wstring>& entries, wchar_t* buffer, DWORD capacity)
{
    // A buffer of fewer than two characters cannot hold a double-zero list; a single character
    // just gets one zero.
    if (!buffer || capacity < 2) {
        if (buffer && capacity == 1)
            buffer[0] = L'\0';
        return;
    }
    DWORD at = 0;
    for (const std::wstring& entry : entries) {
        // Each entry is cut so room remains for its own zero and the final one. Example: capacity
        // 6 with "abc" and "de" copies "abc", then stops because at is 4, giving "abc\0\0".
        if (at + 2 >= capacity)
            break;
        const DWORD room = capacity - at - 2;
        const DWORD length = entry.size() < room ? static_cast<DWORD>(entry.size()) : room;
        wmemcpy(buffer + at, entry.data(), length);
        at += length;
        buffer[at++] = L'\0';
    }
    buffer[at] = L'\0';
    // An empty list still needs its second zero.
    if (at == 0 && capacity > 1)
        buffer[1] = L'\0';
}

} // namespace

DWORD CIni::GetSectionNames(wchar_t* buffer, DWORD capacity) const
{
    if (!buffer) {
        // ReadList overwrites `fitted` with the size at which the list fitted; with no path it
        // leaves kGrowStep in place, and that value is returned.
        DWORD fitted = kGrowStep;
        ReadList(nullptr, &fitted);
        return fitted;
    }
    if (path_.empty())
        return 0;
    return GetPrivateProfileSectionNamesW(buffer, capacity, path_.c_str());
}

DWORD CIni::GetSection(const wchar_t* section, wchar_t* buffer, DWORD capacity) const
{
    if (!section)
        return 0;
    if (!buffer) {
        DWORD fitted = kGrowStep;
        ReadList(section, &fitted);
        return fitted;
    }
    if (path_.empty())
        return 0;
    return GetPrivateProfileSectionW(section, buffer, capacity, path_.c_str());
}

std::vector<std::wstring> CIni::SectionNames() const
{
    return SplitList(ReadList(nullptr));
}

std::vector<std::wstring> CIni::KeyNames(const wchar_t* section) const
{
    std::vector<std::wstring> names;
    if (!section)
        return names;
    for (const std::wstring& line : SplitList(ReadList(section))) {
        const size_t equals = line.find(L'=');
        // Lines without '=' and lines that start with '=' name no key.
        if (equals == std::wstring::npos || equals == 0)
            continue;
        size_t first = 0;
        size_t last = equals;
        // Blanks around the name are trimmed, so "  Color = red" gives "Color".
        while (first < last && IsBlank(line[first]))
            ++first;
        while (last > first && IsBlank(line[last - 1]))
            --last;
        names.emplace_back(line, first, last - first);
    }
    return names;
}

DWORD CIni::GetKeyNames(const wchar_t* section, wchar_t* buffer, DWORD capacity) const
{
    const std::vector<std::wstring> names = KeyNames(section);
    // Each name counts with its zero, plus one final zero: "a" and "bc" need 6. This is returned
    // whether or not the buffer held everything.
    DWORD needed = 1;
    for (const std::wstring& name : names)
        needed += static_cast<DWORD>(name.size()) + 1;
    CopyList(names, buffer, capacity);
    return needed;
}

bool CIni::SectionExists(const wchar_t* section) const
{
    if (!section)
        return false;
    for (const std::wstring& name : SectionNames()) {
        // Matching ignores case, as the file's names do.
        if (_wcsicmp(name.c_str(), section) == 0)
            return true;
    }
    return false;
}

bool CIni::CopyKey(const wchar_t* fromSection, const wchar_t* fromKey, const wchar_t* toSection,
                   const wchar_t* toKey, bool noOverwrite) const
{
    if (!fromSection || !fromKey || !toSection || !toKey)
        return false;
    // Source and target count as the same key when they match regardless of case.
    if (_wcsicmp(fromSection, toSection) == 0 && _wcsicmp(fromKey, toKey) == 0)
        return false;
    if (!KeyExists(fromSection, fromKey))
        return false;
    if (noOverwrite && KeyExists(toSection, toKey))
        return false;
    // The source is read again in full, so values of any length are copied whole.
    return WriteString(toSection, toKey, GetString(fromSection, fromKey).c_str());
}
