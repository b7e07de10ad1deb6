// Picture files for the tests of buddy icons: small real GIFs, files that
// only carry a picture header of a given size (the checks read no more than
// that), and bytes as the layer keeps an icon: in hexadecimal.
#pragma once

#include "aim/AccValues.h"
#include "dialogs/OwnBuddyIcon.h"
#include "tests/common/TestSupport.h"

#include <windows.h>

#include <string>

// Writes a `side` x `side` GIF of one colour. The picture data is written
// the simplest way a GIF allows: every pixel its own code, with a clear code
// after each two, so the codes stay three bits wide.
inline bool WriteGif(const std::wstring& path, int side, COLORREF colour)
{
    std::string data = "GIF89a";
    auto word = [&](int value) {
        data += static_cast<char>(value & 0xFF);
        data += static_cast<char>((value >> 8) & 0xFF);
    };
    word(side);
    word(side);
    data += static_cast<char>(0x80); // a global table of two colours
    data += '\0';
    data += '\0';
    data += static_cast<char>(GetRValue(colour));
    data += static_cast<char>(GetGValue(colour));
    data += static_cast<char>(GetBValue(colour));
    data += std::string(3, '\0');
    data += ',';
    word(0);
    word(0);
    word(side);
    word(side);
    data += '\0';
    data += static_cast<char>(2); // smallest code size

    constexpr int kClear = 4;
    constexpr int kEnd = 5;
    std::string codes;
    unsigned bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= static_cast<unsigned>(code) << count;
        count += 3;
        while (count >= 8) {
            codes += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    const int pixels = side * side;
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0)
            put(kClear);
        put(0);
    }
    put(kEnd);
    if (count > 0)
        codes += static_cast<char>(bits & 0xFF);
    for (size_t at = 0; at < codes.size(); at += 255) {
        const std::string block = codes.substr(at, 255);
        data += static_cast<char>(block.size());
        data += block;
    }
    data += '\0';
    data += ';';
    return WriteFileBytes(path, data);
}

// A file that starts like a GIF of `width` x `height` and is `bytes` long.
inline void WriteGifHeader(const std::wstring& path, int width, int height, size_t bytes)
{
    std::string data = "GIF89a";
    data += static_cast<char>(width & 0xFF);
    data += static_cast<char>(width >> 8);
    data += static_cast<char>(height & 0xFF);
    data += static_cast<char>(height >> 8);
    data.resize(bytes < data.size() + 4 ? data.size() + 4 : bytes, '\0');
    WriteFileBytes(path, data);
}

// The bytes in upper-case hexadecimal, two digits each.
inline std::wstring HexText(const std::string& bytes)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring hex;
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// The account's own icon as the layer keeps it, in upper-case hexadecimal.
inline std::wstring OwnIconHex(AIMCC::IAccSession* session)
{
    std::wstring hex = PreferenceText(session, kOwnBuddyIconPreference);
    CharUpperBuffW(hex.data(), static_cast<DWORD>(hex.size()));
    return hex;
}
