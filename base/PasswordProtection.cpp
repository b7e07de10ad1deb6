/*
 * Encrypts stored secrets with RC4, using a key that CryptoAPI derives from the MD5 hash of a
 * built-in pass phrase, and hashes text with MD5 through the same provider. CryptContext owns the
 * provider, hash and key for one operation and releases them in reverse order. Each call of
 * ProtectBytes and Md5 builds its own context. ProtectBytes runs the cipher over a copy, so the
 * caller's bytes change only on success. SealSecret appends four digest bytes of the plain text,
 * encrypts, and puts a marker in front; OpenSecret checks the marker and the digest, or else falls
 * back to the unmarked older form.
 */
#include "base/PasswordProtection.h"

#include "base/LangStrings.h"

#include <wincrypt.h>

#include <cstring>

namespace {

constexpr wchar_t kPassPhrase[] = L"vL!m0rA;q7#Kz";
// The key comes from the phrase's UTF-16 bytes without the terminator, 13 × 2 = 26 bytes. Changing
// the phrase in any way makes every secret stored so far fail to open.
static_assert(ARRAYSIZE(kPassPhrase) - 1 == 13, "the pass phrase is 13 characters");

// Process copies each chunk through a stack buffer that is 8 bytes larger than the chunk, and that
// larger size is what CryptEncrypt is told the buffer holds.
constexpr DWORD kChunk = 1000;
// OpenSecret compares these four bytes first to tell the sealed form from the older bare
// ciphertext.
constexpr BYTE kSealMarker[4] = {'V', 'L', 'M', '1'};
// This many leading digest bytes follow the text inside the ciphertext as its check.
constexpr size_t kCheckBytes = 4;

class CryptContext {
public:
    CryptContext()
    {
        // A verify-only context needs no key container. If acquiring it fails, provider_ stays 0
        // and Hash returns false, so the failure surfaces at first use rather than here.
        CryptAcquireContextW(&provider_, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    }
    ~CryptContext()
    {
        if (key_)
            CryptDestroyKey(key_);
        if (hash_)
            CryptDestroyHash(hash_);
        if (provider_)
            CryptReleaseContext(provider_, 0);
    }
    CryptContext(const CryptContext&) = delete;
    CryptContext& operator=(const CryptContext&) = delete;

    bool Hash(const void* bytes, DWORD size)
    {
        // Creates hash_ and feeds the bytes into it; Digest and DeriveRc4Key then read that same
        // hash object.
        return provider_ && CryptCreateHash(provider_, CALG_MD5, 0, 0, &hash_) &&
               CryptHashData(hash_, static_cast<const BYTE*>(bytes), size, 0);
    }
    bool Digest(BYTE (&digest)[16])
    {
        DWORD size = sizeof(digest);
        // An MD5 value is 16 bytes, so any other reported size counts as failure.
        return hash_ && CryptGetHashParam(hash_, HP_HASHVAL, digest, &size, 0) && size == sizeof(digest);
    }
    bool DeriveRc4Key()
    {
        return Hash(kPassPhrase, static_cast<DWORD>((ARRAYSIZE(kPassPhrase) - 1) * sizeof(wchar_t))) &&
               CryptDeriveKey(provider_, CALG_RC4, hash_, 0, &key_);
    }

    // Runs the stream cipher over the bytes in chunks, in place.
    bool Process(BYTE* bytes, size_t size, bool encrypt)
    {
        size_t done = 0;
        do {
            // Example: 2500 bytes go through as chunks of 1000, 1000 and 500, and only the last
            // one is flagged final.
            const DWORD chunk = static_cast<DWORD>(size - done < kChunk ? size - done : kChunk);
            const BOOL final = done + chunk == size;
            BYTE buffer[kChunk + 8];
            memcpy(buffer, bytes + done, chunk);
            DWORD length = chunk;
            const BOOL ok = encrypt ? CryptEncrypt(key_, 0, final, 0, buffer, &length, sizeof(buffer))
                                    : CryptDecrypt(key_, 0, final, 0, buffer, &length);
            // A stream cipher gives back exactly as many bytes as it took.
            if (!ok || length != chunk)
                return false;
            memcpy(bytes + done, buffer, chunk);
            done += chunk;
        } while (done < size);
        return true;
    }

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
    HCRYPTKEY key_ = 0;
};

// False after the error box when the cipher cannot be set up.
bool ProtectBytes(std::vector<BYTE>& bytes, bool encrypt)
{
    CryptContext context;
    if (!context.DeriveRc4Key()) {
        // Text id 0 shows the system's text for the last error, which the failed CryptoAPI call
        // has set.
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    // The key is still derived for empty input, so a provider failure is reported even then.
    // Process is skipped because its loop would run once with a zero-length chunk.
    if (bytes.empty())
        return true;
    // Working on a copy leaves bytes untouched when Process fails part way; the swap then commits
    // the result in one step.
    std::vector<BYTE> work = bytes;
    if (!context.Process(work.data(), work.size(), encrypt))
        return false;
    bytes.swap(work);
    return true;
}

std::vector<BYTE> TextBytes(const std::wstring& text)
{
    const BYTE* begin = reinterpret_cast<const BYTE*>(text.data());
    // This is the byte view of the UTF-16 code units, two bytes each, with no terminator: "ab"
    // gives 4 bytes.
    return std::vector<BYTE>(begin, begin + text.size() * sizeof(wchar_t));
}

std::wstring BytesText(const BYTE* bytes, size_t size)
{
    // An odd trailing byte is dropped by the division; OpenSecret checks for an even size before
    // it gets here.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes), size / sizeof(wchar_t));
}

bool Md5(const std::vector<BYTE>& bytes, BYTE (&digest)[16])
{
    CryptContext context;
    return context.Hash(bytes.data(), static_cast<DWORD>(bytes.size())) && context.Digest(digest);
}

// What a password typed by a person can hold: no control characters.
bool LooksLikeText(const std::wstring& text)
{
    for (wchar_t c : text) {
        // A space (0x20) passes. Any code unit below it, DEL, U+FFFE or U+FFFF rejects the whole
        // text.
        if (c < 0x20 || c == 0x7F || c == 0xFFFF || c == 0xFFFE)
            return false;
    }
    return true;
}

} // namespace

bool ProtectText(std::wstring& text, bool encrypt)
{
    std::vector<BYTE> bytes = TextBytes(text);
    if (!ProtectBytes(bytes, encrypt))
        return false;
    text = BytesText(bytes.data(), bytes.size());
    return true;
}

bool HashTextHex(const std::wstring& text, std::wstring& hex)
{
    BYTE digest[16];
    if (!Md5(TextBytes(text), digest))
        return false;
    static const wchar_t kDigits[] = L"0123456789abcdef";
    hex.clear();
    for (BYTE b : digest) {
        // The high nibble comes first: byte 0x3A gives "3a".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    // This cuts 32 hex digits to 31, dropping the low nibble of the last digest byte.
    hex.resize(31);
    return true;
}

std::vector<BYTE> SealSecret(const std::wstring& plain)
{
    std::vector<BYTE> payload = TextBytes(plain);
    BYTE digest[16];
    // An empty vector means failure. An empty plain text still seals to the marker plus 4
    // encrypted check bytes, so a successful result is never empty.
    if (!Md5(payload, digest))
        return {};
    // The layout before encryption is the text bytes, then 4 check bytes. A 5-character text gives
    // 10 + 4 = 14 bytes, and 18 once the marker is added.
    payload.insert(payload.end(), digest, digest + kCheckBytes);
    if (!ProtectBytes(payload, true))
        return {};
    std::vector<BYTE> sealed(kSealMarker, kSealMarker + sizeof(kSealMarker));
    sealed.insert(sealed.end(), payload.begin(), payload.end());
    return sealed;
}

bool OpenSecret(const std::vector<BYTE>& stored, std::wstring& plain)
{
    // The smallest sealed value is 8 bytes, which is what an empty secret gives.
    if (stored.size() >= sizeof(kSealMarker) + kCheckBytes &&
        memcmp(stored.data(), kSealMarker, sizeof(kSealMarker)) == 0) {
        std::vector<BYTE> payload(stored.begin() + sizeof(kSealMarker), stored.end());
        // The text part must be whole UTF-16 units. The size check above guarantees at least
        // kCheckBytes here, so the subtraction cannot wrap.
        if ((payload.size() - kCheckBytes) % sizeof(wchar_t) != 0 || !ProtectBytes(payload, false))
            return false;
        const std::vector<BYTE> text(payload.begin(), payload.end() - kCheckBytes);
        BYTE digest[16];
        // Compares the first four digest bytes of the decrypted text with the four decrypted check
        // bytes stored after it; a different key or altered bytes fail here.
        if (!Md5(text, digest) || memcmp(digest, payload.data() + text.size(), kCheckBytes) != 0)
            return false;
        plain = BytesText(text.data(), text.size());
        return true;
    }
    // The older form: the bare encrypted text. It carries no check, so only
    // a result that reads as a typed password is taken.
    if (stored.empty() || stored.size() % sizeof(wchar_t) != 0)
        return false;
    // The stored bytes are const, so the cipher runs on a copy.
    std::vector<BYTE> bytes = stored;
    if (!ProtectBytes(bytes, false))
        return false;
    std::wstring text = BytesText(bytes.data(), bytes.size());
    if (!LooksLikeText(text))
        return false;
    plain = text;
    return true;
}
