/*
 * Wraps libgcrypt for package decryption: SHA-1 to SHA-512 hashing, HMAC and AES decryption. Every
 * function here that opens a libgcrypt handle first runs Initialize, the library's one-time setup.
 * THasher and TAesDecryptor each hold their handle as a void pointer and close it in their
 * destructor. Check turns libgcrypt error codes into exceptions.
 */
#include "xls/OfficeCrypto.h"

#include <gcrypt.h>

#include <mutex>

#include "core/Exception.h"

namespace tessaly::officecrypto {

namespace {

// libgcrypt wants its version checked once before any other call; no secure memory is asked
// for (the keys live as long as one read).
void Initialize() {
    // call_once runs the setup only once, even across threads. If the version check throws, the
    // flag stays unset, so the next call tries the setup again.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_check_version(GCRYPT_VERSION)) throw Exception("The cryptographic library is too old");
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

// Maps the enumeration to libgcrypt's identifiers. The SHA-1 fallback after the switch is reached
// only by values outside the enumeration.
int Algorithm(THash hash) {
    switch (hash) {
        case THash::Sha1: return GCRY_MD_SHA1;
        case THash::Sha256: return GCRY_MD_SHA256;
        case THash::Sha384: return GCRY_MD_SHA384;
        case THash::Sha512: return GCRY_MD_SHA512;
    }
    return GCRY_MD_SHA1;
}

// Zero means success. Any other code throws, naming the step and giving the library's message.
void Check(gcry_error_t error, const char* what) {
    if (error) throw Exception(std::string("Decryption failed: ") + what + ": " + gcry_strerror(error));
}

} // namespace

bool HashByName(std::string_view name, THash& hash) {
    struct Named {
        std::string_view name;
        THash hash;
    };
    static const Named kNames[] = {{"SHA1", THash::Sha1}, {"SHA-1", THash::Sha1}, {"SHA256", THash::Sha256},
                                   {"SHA384", THash::Sha384}, {"SHA512", THash::Sha512}};
    for (const Named& n : kNames) {
        if (n.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = (name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]) == n.name[i];
        if (same) {
            hash = n.hash;
            return true;
        }
    }
    return false;
}

size_t HashSize(THash hash) {
    switch (hash) {
        case THash::Sha1: return 20;
        case THash::Sha256: return 32;
        case THash::Sha384: return 48;
        case THash::Sha512: return 64;
    }
    return 20;
}

// Initialize runs before gcry_md_open, and context_ is set only once the open has succeeded.
THasher::THasher(THash hash) : algorithm_(Algorithm(hash)), size_(HashSize(hash)) {
    Initialize();
    gcry_md_hd_t handle = nullptr;
    Check(gcry_md_open(&handle, algorithm_, 0), "hash");
    context_ = handle;
}

THasher::~THasher() { gcry_md_close(static_cast<gcry_md_hd_t>(context_)); }

void THasher::Reset() { gcry_md_reset(static_cast<gcry_md_hd_t>(context_)); }

void THasher::Write(std::span<const uint8_t> bytes) {
    gcry_md_write(static_cast<gcry_md_hd_t>(context_), bytes.data(), bytes.size());
}

std::span<const uint8_t> THasher::Final() {
    // gcry_md_read finalizes the hash and points into the handle's own buffer. The span is
    // therefore valid only while this hasher lives and until the next Reset.
    const auto* digest = gcry_md_read(static_cast<gcry_md_hd_t>(context_), algorithm_);
    return {digest, size_};
}

std::vector<uint8_t> Digest(THash hash, std::initializer_list<std::span<const uint8_t>> pieces) {
    THasher hasher(hash);
    for (const auto& piece : pieces) hasher.Write(piece);
    const auto digest = hasher.Final();
    // The digest is copied into the vector before the hasher is destroyed on return.
    return {digest.begin(), digest.end()};
}

std::vector<uint8_t> Hmac(THash hash, std::span<const uint8_t> key, std::span<const uint8_t> data) {
    Initialize();
    gcry_md_hd_t handle = nullptr;
    const int algorithm = Algorithm(hash);
    // Uses a separate handle opened with the HMAC flag, since the key must be set on such a
    // handle. The catch closes it if setting the key throws, and the normal path closes it after
    // the digest has been copied.
    Check(gcry_md_open(&handle, algorithm, GCRY_MD_FLAG_HMAC), "HMAC");
    std::vector<uint8_t> result;
    try {
        Check(gcry_md_setkey(handle, key.data(), key.size()), "HMAC key");
        gcry_md_write(handle, data.data(), data.size());
        const auto* digest = gcry_md_read(handle, algorithm);
        result.assign(digest, digest + HashSize(hash));
    } catch (...) {
        gcry_md_close(handle);
        throw;
    }
    gcry_md_close(handle);
    return result;
}

TAesDecryptor::TAesDecryptor(std::span<const uint8_t> key, bool cbc) : cbc_(cbc) {
    Initialize();
    // The algorithm is chosen by key length: 16 bytes give AES-128, 24 give AES-192, and any other
    // length gives AES-256. The next line then refuses any length other than 16, 24 or 32 before a
    // handle is opened.
    const int algorithm = key.size() == 16 ? GCRY_CIPHER_AES128 : key.size() == 24 ? GCRY_CIPHER_AES192 : GCRY_CIPHER_AES256;
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) throw Exception("Decryption failed: AES key size");
    gcry_cipher_hd_t handle = nullptr;
    Check(gcry_cipher_open(&handle, algorithm, cbc ? GCRY_CIPHER_MODE_CBC : GCRY_CIPHER_MODE_ECB, 0), "AES");
    handle_ = handle;
    Check(gcry_cipher_setkey(handle, key.data(), key.size()), "AES key");
}

TAesDecryptor::~TAesDecryptor() { gcry_cipher_close(static_cast<gcry_cipher_hd_t>(handle_)); }

void TAesDecryptor::Decrypt(uint8_t* data, size_t size, std::span<const uint8_t> iv) {
    auto* handle = static_cast<gcry_cipher_hd_t>(handle_);
    // In CBC mode the IV is set again on every call, so each call decrypts from its own IV. In ECB
    // mode iv is ignored, and a zero size skips the library call.
    if (cbc_) Check(gcry_cipher_setiv(handle, iv.data(), iv.size()), "AES IV");
    if (size > 0) Check(gcry_cipher_decrypt(handle, data, size, nullptr, 0), "AES");
}

} // namespace tessaly::officecrypto
