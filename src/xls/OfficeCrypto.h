#pragma once
// The cryptographic primitives of encrypted Office Open XML packages, over libgcrypt: the hash
// functions the encryption info may name, AES decryption in ECB and CBC mode, and HMAC.
// Internal to the BIFF reader.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessaly::officecrypto {

enum class THash { Sha1, Sha256, Sha384, Sha512 };

// The hash named in the encryption info ("SHA1", "SHA512", ...); false for any other.
bool HashByName(std::string_view name, THash& hash);
size_t HashSize(THash hash);

// A running hash; Reset starts it again without a new context (the key derivation's loop).
class THasher {
public:
    explicit THasher(THash hash);
    ~THasher();
    THasher(const THasher&) = delete;
    THasher& operator=(const THasher&) = delete;
    void Reset();
    void Write(std::span<const uint8_t> bytes);
    // The digest; the hasher must be Reset before it is written again.
    std::span<const uint8_t> Final();

private:
    void* context_ = nullptr;
    int algorithm_ = 0;
    size_t size_ = 0;
};

// The hash of the concatenated pieces.
std::vector<uint8_t> Digest(THash hash, std::initializer_list<std::span<const uint8_t>> pieces);

// HMAC of `data` with `key`.
std::vector<uint8_t> Hmac(THash hash, std::span<const uint8_t> key, std::span<const uint8_t> data);

// AES with a 16-, 24- or 32-byte key; `data` is a whole number of 16-byte blocks, decrypted in
// place. ECB, or CBC from `iv` (16 bytes).
class TAesDecryptor {
public:
    TAesDecryptor(std::span<const uint8_t> key, bool cbc);
    ~TAesDecryptor();
    TAesDecryptor(const TAesDecryptor&) = delete;
    TAesDecryptor& operator=(const TAesDecryptor&) = delete;
    void Decrypt(uint8_t* data, size_t size, std::span<const uint8_t> iv = {});

private:
    void* handle_ = nullptr;
    bool cbc_;
};

} // namespace tessaly::officecrypto
