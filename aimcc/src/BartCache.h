// The expression items' bytes on disk, one file per item named by the hex of
// its hash and nothing else: a hash comes from the network, and hex digits
// are the only part of it that may become a file name. Files are checked
// against their name when read (the MD5 of the bytes must be the hash), so a
// file cut short or changed by hand reads as missing and is fetched again.
// The folder is the preference "aimcc.folders.bartCache", by default
// "Velmora\Expressions" under the user's application data: beside the
// client's settings when they live there. A portable installation keeps its
// data beside the program, which only the client knows: it names the folder
// through the preference.
#pragma once

#include "aimcc/src/Transport.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace AIMCC {

// Upper-case hex of a hash: an item's id text.
std::wstring HexOf(const std::vector<uint8_t>& hash);
// The bytes of an id text; false for anything but pairs of hex digits.
bool ParseHexId(std::wstring_view text, std::vector<uint8_t>& hash);
// A custom item: a hash that is not the network's "no icon" item.
bool IsCustomBart(const BartRef& ref);
// Bytes fetched for an item must be what its hash names, and an icon must be
// a picture of a known format and a sane size: S_OK or ACC_E_PROTOCOL_ERROR.
HRESULT CheckBartData(const BartRef& ref, const std::vector<uint8_t>& data);

class CBartCache {
public:
    void SetFolder(std::wstring folder) { folder_ = std::move(folder); }
    const std::wstring& Folder() const { return folder_; }
    // Empty when the hash cannot name a file (empty or too long).
    std::wstring PathOf(const std::vector<uint8_t>& hash) const;
    bool Read(const std::vector<uint8_t>& hash, std::vector<uint8_t>& data) const;
    // Writes beside the final name and then moves the file into place, so a
    // reader never sees half a file.
    bool Write(const std::vector<uint8_t>& hash, const std::vector<uint8_t>& data) const;

    static std::wstring DefaultFolder();

private:
    std::wstring folder_;
};

} // namespace AIMCC
