// Agile encryption (ECMA-376, EncryptionInfo version 4.4): an XML description names the
// cipher (AES, CBC), the hash (SHA-1 to SHA-512), salts and the spin count. The password's
// hash, spun that many times, gives three keys: two check the verifier, the third opens the
// package's own key. The package is encrypted in 4096-byte segments, each with an IV made
// from the salt and the segment's number; an HMAC over the whole stream guards the data.
#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Format.h"
#include "xls/OfficeCrypto.h"
#include "xls/PackageEncryption.h"

namespace tessaly {

namespace {

using namespace officecrypto;

// The 32-bit value the info must start with, in front of its XML text; any other first value, or
// info shorter than four bytes, is treated as info without XML.
constexpr uint32_t kReserved = 0x40;
// Spin runs one hash per count, so this bound caps the work that a single TryPassword call can
// cost, whatever the description asks for.
constexpr uint64_t kMaxSpinCount = 10000000;
// The plaintext is split into segments of this size; each segment is decrypted with its own IV,
// derived from the data salt and the segment's number.
constexpr size_t kSegment = 4096;
constexpr size_t kMaxValue = 1024;   // any salt, key or hash in the description is far shorter

// These five blocks are each hashed together with either the spun password (BlockKey) or the key
// data's salt (CheckIntegrity), so every encrypted value in the description gets its own key or
// IV.
constexpr uint8_t kBlockVerifierInput[8] = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr uint8_t kBlockVerifierValue[8] = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr uint8_t kBlockKeyValue[8] = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
constexpr uint8_t kBlockHmacKey[8] = {0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
constexpr uint8_t kBlockHmacValue[8] = {0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};

// One element of the description: its local name and attributes, as written.
struct TElement {
    // Both the name and the attribute views point into the XML text, which is itself a view of the
    // info bytes, so an element is usable only while those bytes live.
    std::string_view Name;
    std::vector<std::pair<std::string_view, std::string_view>> Attributes;
    // A linear search that returns the first attribute with this local name, or null; a repeated
    // attribute after the first is never returned.
    const std::string_view* Find(std::string_view name) const {
        for (const auto& [key, value] : Attributes)
            if (key == name) return &value;
        return nullptr;
    }
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The start tags of the XML text (declarations, comments and end tags passed over). The
// description holds no entities in the values read here (base64, numbers, names).
std::vector<TElement> StartTags(std::string_view xml) {
    std::vector<TElement> elements;
    size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        ++at;
        // Only the '<' is passed for end tags, '<?' and '<!' constructs, so the scan goes on
        // inside them and may pick up a later '<'. A '<' at the very end of the text is dropped.
        if (at >= xml.size() || xml[at] == '/' || xml[at] == '?' || xml[at] == '!') continue;
        TElement element;
        size_t end = at;
        while (end < xml.size() && !IsSpace(xml[end]) && xml[end] != '>' && xml[end] != '/') ++end;
        // The name runs up to whitespace, '>' or '/', so "<keyData/>" yields "keyData".
        element.Name = xml.substr(at, end - at);
        // The namespace prefix is dropped, so "p:encryptedKey" is found as "encryptedKey";
        // attribute names get the same treatment below.
        if (const size_t colon = element.Name.find(':'); colon != std::string_view::npos) element.Name.remove_prefix(colon + 1);
        at = end;
        for (;;) {
            while (at < xml.size() && IsSpace(xml[at])) ++at;
            if (at >= xml.size() || xml[at] == '>' || xml[at] == '/') break;
            const size_t equals = xml.find('=', at);
            // A malformed attribute (no '=', an unquoted value, an unclosed quote) ends this
            // element's attribute list; the element is still kept with the attributes read so far.
            if (equals == std::string_view::npos || equals + 1 >= xml.size()) break;
            std::string_view name = xml.substr(at, equals - at);
            while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
            size_t quote = equals + 1;
            while (quote < xml.size() && IsSpace(xml[quote])) ++quote;
            if (quote >= xml.size() || (xml[quote] != '"' && xml[quote] != '\'')) break;
            // The value ends at the next quote of the same kind, so in name='a"b' the value is
            // a"b.
            const size_t close = xml.find(xml[quote], quote + 1);
            if (close == std::string_view::npos) break;
            if (const size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
            element.Attributes.emplace_back(name, xml.substr(quote + 1, close - quote - 1));
            at = close + 1;
        }
        elements.push_back(std::move(element));
    }
    return elements;
}

// Each base64 character adds 6 bits to `bits`; once 8 or more are pending, the top pending 8 are
// emitted. For "QQ==": 'Q' gives 16 (6 bits), the second 'Q' makes 12 bits, so 1040 >> 4 = 65 is
// emitted with 4 bits left, and the '=' characters are skipped.
std::vector<uint8_t> Base64(std::string_view text, const char* what) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=' || IsSpace(c)) continue;
        else ThrowDamagedEncryption(Format("%s is not base64", what));
        // Bits shifted out of the 32-bit accumulator are ones already emitted; at most 13 pending
        // bits are ever needed.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
        // Checked for each character, so an oversized attribute throws as soon as its output
        // passes kMaxValue rather than after it has been decoded in full.
        if (out.size() > kMaxValue) ThrowDamagedEncryption(Format("%s is too long", what));
    }
    if (out.empty()) ThrowDamagedEncryption(Format("%s is empty", what));
    return out;
}

// Only plain decimal digits are accepted, at most 12 of them; 999999999999 is far below 2^64, so
// the sum cannot overflow. Signs, spaces and an empty value throw.
uint64_t Number(const TElement& element, std::string_view name) {
    const std::string_view* text = element.Find(name);
    if (!text || text->empty() || text->size() > 12)
        ThrowDamagedEncryption(Format("%.*s has no %.*s", static_cast<int>(element.Name.size()), element.Name.data(),
                                      static_cast<int>(name.size()), name.data()));
    uint64_t value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') ThrowDamagedEncryption(Format("%.*s is not a number", static_cast<int>(name.size()), name.data()));
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::vector<uint8_t> Bytes(const TElement& element, std::string_view name) {
    const std::string_view* text = element.Find(name);
    // The name is copied into a std::string so that the message concatenation and Base64's
    // C-string parameter get a terminated string.
    const std::string what(name);
    if (!text) ThrowDamagedEncryption("no " + what);
    return Base64(*text, what.c_str());
}

// Truncated to `size`, or padded with 0x36 bytes up to it.
std::vector<uint8_t> Fit(std::vector<uint8_t> bytes, size_t size) {
    // Examples: a 16-byte salt as IV stays unchanged; a 20-byte SHA-1 digest fitted to an AES-128
    // key is cut to 16 bytes, and fitted to an AES-256 key it gets twelve 0x36 bytes appended.
    bytes.resize(size, 0x36);
    return bytes;
}

// The parameters shared by the key data and the password key encryptor.
struct TCipherParams {
    THash Hash = THash::Sha1;
    size_t HashSize = 20;
    size_t KeyBytes = 16;
    std::vector<uint8_t> Salt;

    // Any cipher other than AES-CBC, or a hash HashByName does not know, is reported as
    // unsupported. Sizes that contradict each other are reported as damaged.
    explicit TCipherParams(const TElement& e) {
        const std::string_view* cipher = e.Find("cipherAlgorithm");
        const std::string_view* chaining = e.Find("cipherChaining");
        const std::string_view* hash = e.Find("hashAlgorithm");
        if (!cipher || *cipher != "AES")
            ThrowUnsupportedEncryption("Agile encryption with the cipher " + std::string(cipher ? *cipher : "(none)"));
        if (!chaining || *chaining != "ChainingModeCBC")
            ThrowUnsupportedEncryption("Agile encryption with the chaining " + std::string(chaining ? *chaining : "(none)"));
        if (!hash || !HashByName(*hash, Hash))
            ThrowUnsupportedEncryption("Agile encryption with the hash " + std::string(hash ? *hash : "(none)"));
        HashSize = officecrypto::HashSize(Hash);
        const uint64_t keyBits = Number(e, "keyBits");
        if (keyBits != 128 && keyBits != 192 && keyBits != 256) ThrowUnsupportedEncryption(Format("Agile encryption with a %llu-bit key", static_cast<unsigned long long>(keyBits)));
        // For example, keyBits 256 gives a 32-byte key.
        KeyBytes = static_cast<size_t>(keyBits / 8);
        if (Number(e, "blockSize") != 16) ThrowDamagedEncryption("the AES block size is not 16");
        // The declared hashSize must equal the size of the named hash, for example 64 for SHA-512.
        if (Number(e, "hashSize") != HashSize) ThrowDamagedEncryption("the hash size does not fit the hash");
        Salt = Bytes(e, "saltValue");
        // Checked after decoding, so saltSize is compared with the real byte count of saltValue.
        if (Number(e, "saltSize") != Salt.size()) ThrowDamagedEncryption("the salt size does not fit the salt");
    }
};

// Decrypted by AES-CBC; `data` must be whole blocks.
std::vector<uint8_t> CbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::vector<uint8_t> data) {
    // For example, 32 bytes pass, while 20 bytes or an empty value throw.
    if (data.empty() || data.size() % 16 != 0) ThrowDamagedEncryption("an encrypted value is not whole AES blocks");
    // `data` is a by-value copy and is decrypted in place, so the encrypted members stay intact
    // for the next TryPassword.
    TAesDecryptor(key, true).Decrypt(data.data(), data.size(), iv);
    return data;
}

class TAgileEncryption final : public TPackageEncryption {
public:
    explicit TAgileEncryption(std::span<const uint8_t> info) {
        if (info.size() < 4 || LoadU32(info.data()) != kReserved) ThrowDamagedEncryption("the Agile encryption info has no XML");
        const std::string_view xml(reinterpret_cast<const char*>(info.data() + 4), info.size() - 4);
        const TElement *keyData = nullptr, *integrity = nullptr, *passwordKey = nullptr;
        const std::vector<TElement> elements = StartTags(xml);
        for (const TElement& e : elements) {
            // Only the first element of each kind is used. An encryptedKey element without a
            // spinCount attribute is passed over, so the password key is the first one that has
            // one.
            if (e.Name == "keyData" && !keyData) keyData = &e;
            else if (e.Name == "dataIntegrity" && !integrity) integrity = &e;
            else if (e.Name == "encryptedKey" && e.Find("spinCount") && !passwordKey) passwordKey = &e;
        }
        if (!keyData) ThrowDamagedEncryption("the Agile encryption info has no keyData");
        if (!passwordKey) ThrowUnsupportedEncryption("Agile encryption without a password key (a certificate?)");
        // data_ describes how the package itself is encrypted; key_ describes how the password
        // becomes keys. Both copy what they need, so nothing points into `elements` after the
        // constructor.
        data_ = std::make_unique<TCipherParams>(*keyData);
        key_ = std::make_unique<TCipherParams>(*passwordKey);
        spinCount_ = Number(*passwordKey, "spinCount");
        if (spinCount_ > kMaxSpinCount)
            ThrowDamagedEncryption(Format("a spin count of %llu (at most %llu)", static_cast<unsigned long long>(spinCount_),
                                          static_cast<unsigned long long>(kMaxSpinCount)));
        // These values stay encrypted here; each TryPassword decrypts fresh copies with keys from
        // that password.
        verifierInput_ = Bytes(*passwordKey, "encryptedVerifierHashInput");
        verifierValue_ = Bytes(*passwordKey, "encryptedVerifierHashValue");
        keyValue_ = Bytes(*passwordKey, "encryptedKeyValue");
        // dataIntegrity is optional at this point, but CheckIntegrity throws without it, so
        // DecryptPackage needs it.
        if (integrity) {
            hmacKey_ = Bytes(*integrity, "encryptedHmacKey");
            hmacValue_ = Bytes(*integrity, "encryptedHmacValue");
        }
    }

    std::string Name() const override {
        static const char* const kHashNames[] = {"SHA-1", "SHA-256", "SHA-384", "SHA-512"};
        // The key size is the package key's (data_), while the hash named is the password key's
        // (key_).
        return Format("Agile encryption, AES-%u, %s", static_cast<unsigned>(data_->KeyBytes * 8),
                      kHashNames[static_cast<int>(key_->Hash)]);
    }

    // The same spun hash yields three block keys, and all three decryptions use the password salt
    // fitted to 16 bytes as IV. A wrong password returns false at the verifier check; damage found
    // only after the verifier passes throws instead.
    bool TryPassword(std::u16string_view password) override {
        const std::vector<uint8_t> spun = Spin(password);
        const std::vector<uint8_t> iv = Fit(key_->Salt, 16);
        const auto input = CbcDecrypt(BlockKey(spun, kBlockVerifierInput), iv, verifierInput_);
        const auto value = CbcDecrypt(BlockKey(spun, kBlockVerifierValue), iv, verifierValue_);
        if (input.size() < key_->Salt.size() || value.size() < key_->HashSize) return false;
        // The verifier is correct when the hash of the first Salt.size() decrypted input bytes
        // equals the first HashSize bytes of the decrypted value; CBC padding past those lengths
        // is ignored.
        const auto hash = Digest(key_->Hash, {std::span<const uint8_t>(input.data(), key_->Salt.size())});
        if (!std::equal(hash.begin(), hash.end(), value.begin())) return false;
        auto secret = CbcDecrypt(BlockKey(spun, kBlockKeyValue), iv, keyValue_);
        if (secret.size() < data_->KeyBytes) ThrowDamagedEncryption("the encrypted key is too short");
        // The package key is cut to the key data's size, for example 32 bytes for AES-256, even
        // when the password key uses a different size.
        secret.resize(data_->KeyBytes);
        // secret_ is set only when a password succeeds, and DecryptPackage and CheckIntegrity both
        // decrypt with it, so a successful TryPassword must come first.
        secret_ = std::move(secret);
        return true;
    }

    // `package` must already have the plaintext's size; it decides how many segments are read. The
    // integrity check runs over the whole stream before any byte is decrypted.
    void DecryptPackage(std::span<const uint8_t> stream, std::vector<uint8_t>& package) override {
        CheckIntegrity(stream);
        // The first 8 bytes are left out of decryption, but the HMAC in CheckIntegrity covers them
        // as well.
        const std::span<const uint8_t> data = stream.subspan(8);
        TAesDecryptor aes(secret_, true);
        uint8_t segment[kSegment];
        uint8_t index[4];
        // Example: a 5000-byte package is read as segment 0, with 4096 bytes, and segment 1, with
        // 904 bytes rounded up to 912 ciphertext bytes, of which only 904 are copied out.
        for (size_t at = 0, number = 0; at < package.size(); at += kSegment, ++number) {
            const size_t wanted = std::min(kSegment, package.size() - at);
            const size_t blocks = (wanted + 15) / 16 * 16;
            // If `at` has already passed data.size(), the unsigned subtraction wraps, so only the
            // rounded-up block count is compared with what remains.
            if (blocks > data.size() - at) ThrowDamagedEncryption("EncryptedPackage ends inside its last block");
            StoreU32(index, static_cast<uint32_t>(number));
            // IV of segment n = hash of the data salt followed by n as four bytes, fitted to 16
            // bytes; one decryptor is reused with a new IV each time.
            const auto iv = Fit(Digest(data_->Hash, {std::span<const uint8_t>(data_->Salt), std::span<const uint8_t>(index)}), 16);
            // Working in a stack buffer leaves the input stream unwritten and keeps the rounded-up
            // tail out of `package`.
            std::memcpy(segment, data.data() + at, blocks);
            aes.Decrypt(segment, blocks, iv);
            std::memcpy(package.data() + at, segment, wanted);
        }
    }

private:
    // H(salt, password), then spinCount times H(counter, previous).
    std::vector<uint8_t> Spin(std::u16string_view password) const {
        THasher hasher(key_->Hash);
        hasher.Write(key_->Salt);
        hasher.Write(PasswordBytes(password));
        // The buffer holds a 4-byte counter followed by the current hash; each round writes the
        // counter and hashes the whole buffer. With a spin count of 0, the result is just H(salt,
        // password).
        std::vector<uint8_t> buffer(4 + key_->HashSize);
        std::memcpy(buffer.data() + 4, hasher.Final().data(), key_->HashSize);
        for (uint64_t i = 0; i < spinCount_; ++i) {
            StoreU32(buffer.data(), static_cast<uint32_t>(i));
            hasher.Reset();
            hasher.Write(buffer);
            std::memcpy(buffer.data() + 4, hasher.Final().data(), key_->HashSize);
        }
        return {buffer.begin() + 4, buffer.end()};
    }

    std::vector<uint8_t> BlockKey(const std::vector<uint8_t>& spun, const uint8_t (&block)[8]) const {
        // For example, a 64-byte SHA-512 result is cut to 16 bytes for AES-128, while a 20-byte
        // SHA-1 result is padded to 32 for AES-256.
        return Fit(Digest(key_->Hash, {std::span<const uint8_t>(spun), std::span<const uint8_t>(block)}), key_->KeyBytes);
    }

    // The HMAC over the whole EncryptedPackage stream, with the key and value the description
    // holds encrypted under the package key.
    void CheckIntegrity(std::span<const uint8_t> stream) const {
        if (hmacKey_.empty()) ThrowDamagedEncryption("the Agile encryption info has no dataIntegrity");
        // These IVs use the key data's hash and salt (data_), not the password key's, and are
        // fitted to the 16-byte AES block.
        auto ivFor = [this](const uint8_t (&block)[8]) {
            return Fit(Digest(data_->Hash, {std::span<const uint8_t>(data_->Salt), std::span<const uint8_t>(block)}), 16);
        };
        auto key = CbcDecrypt(secret_, ivFor(kBlockHmacKey), hmacKey_);
        auto expected = CbcDecrypt(secret_, ivFor(kBlockHmacValue), hmacValue_);
        // Both values are cut to the hash size after decryption, so the CBC padding of each
        // whole-block value does not take part in the comparison.
        if (key.size() < data_->HashSize || expected.size() < data_->HashSize) ThrowDamagedEncryption("the HMAC key or value is too short");
        key.resize(data_->HashSize);
        expected.resize(data_->HashSize);
        if (Hmac(data_->Hash, key, stream) != expected)
            ThrowDamagedEncryption("the data integrity check (HMAC) failed: the encrypted package was changed or damaged");
    }

    std::unique_ptr<TCipherParams> data_, key_;
    uint64_t spinCount_ = 0;
    std::vector<uint8_t> verifierInput_, verifierValue_, keyValue_, hmacKey_, hmacValue_;
    std::vector<uint8_t> secret_;
};

} // namespace

std::unique_ptr<TPackageEncryption> MakeAgileEncryption(std::span<const uint8_t> info) {
    return std::make_unique<TAgileEncryption>(info);
}

} // namespace tessaly
