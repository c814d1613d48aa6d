// Standard encryption (ECMA-376 with the CryptoAPI header): AES in ECB mode; the key is
// SHA-1(salt, password) hashed 50 000 times more with a counter, then with block 0, widened by
// the CryptoAPI key derivation; the verifier is checked by its SHA-1.
#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Format.h"
#include "xls/OfficeCrypto.h"
#include "xls/PackageEncryption.h"

namespace tessaly {

namespace {

using namespace officecrypto;

constexpr uint32_t kAlgAes128 = 0x660E;
constexpr uint32_t kAlgAes192 = 0x660F;
constexpr uint32_t kAlgAes256 = 0x6610;
constexpr uint32_t kAlgSha1 = 0x8004;
constexpr uint32_t kFlagAes = 0x20;
constexpr int kSpinCount = 50000;

class TStandardEncryption final : public TPackageEncryption {
public:
    explicit TStandardEncryption(std::span<const uint8_t> info) {
        // Flags, the header's size, the header, then the verifier.
        if (info.size() < 8) ThrowDamagedEncryption("EncryptionInfo is cut short");
        const uint32_t headerSize = LoadU32(info.data() + 4);
        if (headerSize < 32 || headerSize > info.size() - 8) ThrowDamagedEncryption("the encryption header has an impossible size");
        const uint8_t* header = info.data() + 8;
        const uint32_t flags = LoadU32(header);
        uint32_t algorithm = LoadU32(header + 8);
        const uint32_t hash = LoadU32(header + 12);
        uint32_t keyBits = LoadU32(header + 16);
        if (algorithm == 0 && (flags & kFlagAes)) algorithm = kAlgAes128;
        const uint32_t algorithmBits = algorithm == kAlgAes128 ? 128 : algorithm == kAlgAes192 ? 192 : algorithm == kAlgAes256 ? 256 : 0;
        if (algorithmBits == 0) ThrowUnsupportedEncryption(Format("Standard encryption with algorithm 0x%X", algorithm));
        if (hash != kAlgSha1 && hash != 0) ThrowUnsupportedEncryption(Format("Standard encryption with hash 0x%X", hash));
        if (keyBits == 0) keyBits = algorithmBits;
        if (keyBits != algorithmBits) ThrowDamagedEncryption(Format("a %u-bit key for a %u-bit algorithm", keyBits, algorithmBits));
        keyBytes_ = keyBits / 8;

        // The verifier: salt size (16), salt, encrypted verifier, verifier hash size (20), and
        // the encrypted hash, padded to two AES blocks.
        const std::span<const uint8_t> verifier = info.subspan(8 + headerSize);
        if (verifier.size() < 4 + 16 + 16 + 4 + 32) ThrowDamagedEncryption("the encryption verifier is cut short");
        if (LoadU32(verifier.data()) != 16) ThrowDamagedEncryption("the salt is not 16 bytes");
        if (LoadU32(verifier.data() + 36) != 20) ThrowDamagedEncryption("the verifier hash is not 20 bytes");
        std::memcpy(salt_, verifier.data() + 4, 16);
        std::memcpy(encryptedVerifier_, verifier.data() + 20, 16);
        std::memcpy(encryptedVerifierHash_, verifier.data() + 40, 32);
    }

    std::string Name() const override { return Format("Standard encryption, AES-%u", static_cast<unsigned>(keyBytes_ * 8)); }

    bool TryPassword(std::u16string_view password) override {
        const std::vector<uint8_t> key = DeriveKey(password);
        TAesDecryptor aes(key, false);
        uint8_t verifier[16], hash[32];
        std::memcpy(verifier, encryptedVerifier_, sizeof verifier);
        std::memcpy(hash, encryptedVerifierHash_, sizeof hash);
        aes.Decrypt(verifier, sizeof verifier);
        aes.Decrypt(hash, sizeof hash);
        const auto check = Digest(THash::Sha1, {std::span<const uint8_t>(verifier)});
        if (!std::equal(check.begin(), check.end(), hash)) return false;
        key_ = key;
        return true;
    }

    void DecryptPackage(std::span<const uint8_t> stream, std::vector<uint8_t>& package) override {
        // Whole 16-byte blocks cover the package; the last one's padding is dropped.
        const size_t blocks = (package.size() + 15) / 16 * 16;
        if (blocks > stream.size() - 8) ThrowDamagedEncryption("EncryptedPackage ends inside its last block");
        std::vector<uint8_t> data(stream.begin() + 8, stream.begin() + 8 + static_cast<std::ptrdiff_t>(blocks));
        TAesDecryptor(key_, false).Decrypt(data.data(), data.size());
        std::memcpy(package.data(), data.data(), package.size());
    }

private:
    std::vector<uint8_t> DeriveKey(std::u16string_view password) const {
        const std::vector<uint8_t> bytes = PasswordBytes(password);
        THasher sha1(THash::Sha1);
        sha1.Write(std::span<const uint8_t>(salt_));
        sha1.Write(bytes);
        uint8_t buffer[4 + 20];
        std::memcpy(buffer + 4, sha1.Final().data(), 20);
        for (int i = 0; i < kSpinCount; ++i) {
            StoreU32(buffer, static_cast<uint32_t>(i));
            sha1.Reset();
            sha1.Write(buffer);
            std::memcpy(buffer + 4, sha1.Final().data(), 20);
        }
        uint8_t final[20 + 4];
        std::memcpy(final, buffer + 4, 20);
        StoreU32(final + 20, 0);
        const auto hfinal = Digest(THash::Sha1, {std::span<const uint8_t>(final)});
        // The CryptoAPI key derivation: SHA-1 of 64 bytes of 0x36, then of 0x5C, each XOR-ed
        // with the hash; the two digests joined give up to 40 bytes of key.
        uint8_t inner[64], outer[64];
        std::memset(inner, 0x36, sizeof inner);
        std::memset(outer, 0x5C, sizeof outer);
        for (size_t i = 0; i < hfinal.size(); ++i) {
            inner[i] ^= hfinal[i];
            outer[i] ^= hfinal[i];
        }
        std::vector<uint8_t> key = Digest(THash::Sha1, {std::span<const uint8_t>(inner)});
        const auto second = Digest(THash::Sha1, {std::span<const uint8_t>(outer)});
        key.insert(key.end(), second.begin(), second.end());
        key.resize(keyBytes_);
        return key;
    }

    size_t keyBytes_ = 16;
    uint8_t salt_[16];
    uint8_t encryptedVerifier_[16];
    uint8_t encryptedVerifierHash_[32];
    std::vector<uint8_t> key_;
};

} // namespace

std::unique_ptr<TPackageEncryption> MakeStandardEncryption(std::span<const uint8_t> info) {
    return std::make_unique<TStandardEncryption>(info);
}

} // namespace tessaly
