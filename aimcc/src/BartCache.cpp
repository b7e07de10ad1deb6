/*
 * Stores expression items as files in one folder, each named by the upper-case hex of its hash,
 * and reads them back only when the bytes still hash to that name. PathOf is the only way from a
 * hash to a file name, and it yields nothing for an empty or oversized hash or an unset folder, so
 * Read and Write then fail. CheckBartData validates fetched bytes against their reference. Write
 * stages into a ".part" file and renames it, so a reader sees either the old file or the whole new
 * one.
 */
#include "aimcc/src/BartCache.h"

#include "aimcc/include/AccCore.h"

#include "aimcc/oscar/Bart.h"

#include <shlobj.h>

namespace AIMCC {

namespace {

// Hashes the network uses are MD5 (16 bytes); anything far longer is not a
// hash of ours and would only make long file names.
const size_t kMaxHashBytes = 32;
// Icons from other programs may be bigger than the 64 pixels ours may be,
// but a header claiming more than this is a picture nobody should decode:
// it would only cost the memory of its claimed size.
const uint32_t kMaxReceivedIconSide = 512;

// Closes the handle on every return path, including the early failures. Copying is deleted so that
// one handle is never closed twice.
struct ScopedFile {
    explicit ScopedFile(HANDLE h) : handle(h) {}
    ~ScopedFile()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    HANDLE handle;
};

} // namespace

// Each byte becomes two digits, high nibble first: {0x0A, 0xFF} gives "0AFF".
std::wstring HexOf(const std::vector<uint8_t>& hash)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (uint8_t b : hash) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// Either case is accepted, so "0aFF" gives {0x0A, 0xFF}. Empty text succeeds with an empty hash.
bool ParseHexId(std::wstring_view text, std::vector<uint8_t>& hash)
{
    hash.clear();
    if (text.size() % 2)
        return false;
    auto digit = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        if (c >= L'a' && c <= L'f')
            return c - L'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]), low = digit(text[i + 1]);
        // A bad pair clears what was already parsed, so a failure never leaves a partial hash.
        if (high < 0 || low < 0) {
            hash.clear();
            return false;
        }
        hash.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

bool IsCustomBart(const BartRef& ref)
{
    return !ref.hash.empty() && ref.hash != oscar::bart::kClearIconHash;
}

HRESULT CheckBartData(const BartRef& ref, const std::vector<uint8_t>& data)
{
    // The cheap checks on emptiness and size run before hashing. Bytes whose hash differs from the
    // reference are refused.
    if (data.empty() || data.size() > oscar::bart::kMaxDataSize || oscar::bart::HashOf(data) != ref.hash)
        return ACC_E_PROTOCOL_ERROR;
    oscar::bart::IconFacts facts;
    // Only buddy icons must parse as a picture; a 600x40 icon fails on its width.
    if (ref.type == AccBartType::BuddyIcon
        && (!oscar::bart::ReadIconFacts(data, facts) || facts.width > kMaxReceivedIconSide
            || facts.height > kMaxReceivedIconSide))
        return ACC_E_PROTOCOL_ERROR;
    return S_OK;
}

std::wstring CBartCache::PathOf(const std::vector<uint8_t>& hash) const
{
    // A 16-byte MD5 gives a 32-character name. A hash longer than 32 bytes is refused.
    if (hash.empty() || hash.size() > kMaxHashBytes || folder_.empty())
        return {};
    std::wstring path = folder_;
    // A separator is added only when the folder lacks one, so either slash style at the end is
    // kept as it is.
    if (path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return path + HexOf(hash);
}

bool CBartCache::Read(const std::vector<uint8_t>& hash, std::vector<uint8_t>& data) const
{
    data.clear();
    std::wstring path = PathOf(hash);
    if (path.empty())
        return false;
    ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // Missing files, empty files and files over kMaxDataSize are refused before any buffer is
    // allocated for them.
    if (file.handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.handle, &size) || size.QuadPart <= 0
        || size.QuadPart > static_cast<LONGLONG>(oscar::bart::kMaxDataSize))
        return false;
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // The whole file must arrive in one ReadFile call. A short read or a hash that no longer
    // matches the name reads as a miss.
    if (!ReadFile(file.handle, data.data(), static_cast<DWORD>(data.size()), &read, nullptr) || read != data.size()
        || oscar::bart::HashOf(data) != hash) {
        data.clear();
        return false;
    }
    return true;
}

bool CBartCache::Write(const std::vector<uint8_t>& hash, const std::vector<uint8_t>& data) const
{
    std::wstring path = PathOf(hash);
    if (path.empty() || data.empty())
        return false;
    // The result is not checked; a folder that cannot be made shows up as a CreateFileW failure
    // below.
    SHCreateDirectoryExW(nullptr, folder_.c_str(), nullptr);
    std::wstring temporary = path + L".part";
    {
        // CREATE_ALWAYS overwrites a ".part" file left by an earlier failed write.
        ScopedFile file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (file.handle == INVALID_HANDLE_VALUE
            || !WriteFile(file.handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)
            || written != data.size()) {
            DeleteFileW(temporary.c_str());
            return false;
        }
    }
    // The inner scope has already closed the handle, which was opened without sharing, so the
    // rename can proceed. MOVEFILE_REPLACE_EXISTING replaces a stale copy under the same name.
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

std::wstring CBartCache::DefaultFolder()
{
    wchar_t base[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE makes the application data folder if it is missing. A failure gives an
    // empty folder, and PathOf then refuses every hash.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base)))
        return {};
    return std::wstring(base) + L"\\Velmora\\Expressions";
}

} // namespace AIMCC
