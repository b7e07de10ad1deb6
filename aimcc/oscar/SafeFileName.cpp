/*
 * Turns one path level, or a whole relative path, into names fit to create. SafeComponent walks
 * the input one UTF-8 code point at a time. It replaces malformed sequences and reserved
 * characters with "_", drops control and invisible formatting characters, and stops before the
 * byte limit. It then trims dots and spaces and guards device names. SafeRelativePath splits at
 * either slash, cleans each level and drops levels that come back empty.
 */
#include "aimcc/oscar/SafeFileName.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace oscar {

namespace {

// The next code point, or -1 for a malformed sequence (one byte consumed).
long NextCodePoint(std::string_view s, size_t& i)
{
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b = byte(i);
    // Length from the lead byte: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
    // continuation byte or 0xF8 and above gives 0.
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) {
        ++i;
        return -1;
    }
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    uint32_t cp = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and surrogate halves
    // are also malformed. Only one byte is consumed, so each bad byte becomes its own "_".
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += length;
    return static_cast<long>(cp);
}

bool IsDropped(uint32_t cp)
{
    // C0 controls, DEL and C1 controls.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return true;
    // Direction marks, embeddings, overrides and isolates; the zero-width
    // characters that hide in names; the byte-order mark.
    if (cp == 0x061C || cp == 0x200B || cp == 0x200C || cp == 0x200D || cp == 0x200E || cp == 0x200F ||
        (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF)
        return true;
    return false;
}

bool IsReplaced(uint32_t cp)
{
    switch (cp) {
    // Characters Windows reserves, plus both separators, so a component never carries a separator
    // even when SafeComponent is called directly.
    case '<': case '>': case ':': case '"': case '|': case '?': case '*': case '/': case '\\':
        return true;
    default:
        return false;
    }
}

bool IsDeviceName(std::string_view name)
{
    // The device is the part before the first dot, without trailing spaces.
    std::string stem(name.substr(0, name.find('.')));
    // Example: "com1 .log" gives the stem "COM1", a device.
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : kFixed)
        if (stem == device)
            return true;
    if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0))
        return stem[3] >= '0' && stem[3] <= '9';
    // COM and LPT with a superscript digit (¹ ² ³) are devices too.
    if (stem.size() == 5 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0))
        return static_cast<uint8_t>(stem[3]) == 0xC2 &&
               (static_cast<uint8_t>(stem[4]) == 0xB9 || static_cast<uint8_t>(stem[4]) == 0xB2 ||
                static_cast<uint8_t>(stem[4]) == 0xB3);
    return false;
}

} // namespace

std::string SafeComponent(std::string_view utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        size_t start = i;
        long cp = NextCodePoint(utf8, i);
        if (cp < 0 || IsReplaced(static_cast<uint32_t>(cp))) {
            out += '_';
            continue;
        }
        if (IsDropped(static_cast<uint32_t>(cp)))
            continue;
        // The limit is checked per whole code point, so a multi-byte character is never cut in
        // half.
        if (out.size() + (i - start) > kMaxComponentBytes)
            break;
        out.append(utf8.substr(start, i - start));
    }
    // Windows ignores trailing dots and spaces. Stripping them here makes "a." and "a" the same
    // name and turns "." and ".." into empty.
    while (!out.empty() && (out.back() == '.' || out.back() == ' '))
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    if (out.empty() || out == "." || out == "..")
        return {};
    // "CON.txt" becomes "_CON.txt"; that extra byte may push the name past the limit, hence the
    // cut.
    if (IsDeviceName(out)) {
        out.insert(out.begin(), '_');
        if (out.size() > kMaxComponentBytes)
            out.resize(kMaxComponentBytes);
    }
    return out;
}

std::vector<std::string> SafeRelativePath(std::string_view utf8)
{
    std::vector<std::string> levels;
    size_t start = 0;
    // The loop runs up to and including size, so the piece after the last separator is still
    // visited, and so is an empty input. Empty pieces come back empty and are dropped: "a//b\..\c"
    // yields a, b, c.
    while (start <= utf8.size()) {
        size_t end = utf8.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = utf8.size();
        std::string level = SafeComponent(utf8.substr(start, end - start));
        if (!level.empty())
            levels.push_back(std::move(level));
        start = end + 1;
    }
    // Too deep: keep the last levels, so the file's own name survives.
    if (levels.size() > kMaxPathLevels)
        levels.erase(levels.begin(), levels.end() - kMaxPathLevels);
    if (levels.empty())
        levels.emplace_back(kFallbackName);
    return levels;
}

} // namespace oscar
