#pragma once
// The two forms of ECMA-376 document encryption behind one interface: each parses its part of
// the EncryptionInfo stream (every size and offset checked), tries a password, and decrypts the
// EncryptedPackage stream with the key the accepted password gave.
// Internal to the BIFF reader.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class TPackageEncryption {
public:
    virtual ~TPackageEncryption() = default;
    // "Standard encryption (AES-128, SHA-1)", "Agile encryption (AES-256, SHA512)", ...
    virtual std::string Name() const = 0;
    // Whether the password opens the file; on success the key is kept for DecryptPackage.
    virtual bool TryPassword(std::u16string_view password) = 0;
    // Decrypts the whole EncryptedPackage stream (its 8-byte size first) into `package`, whose
    // size is already the declared one. Throws a damaged-workbook error when the data fails
    // its check.
    virtual void DecryptPackage(std::span<const uint8_t> stream, std::vector<uint8_t>& package) = 0;
};

// `info` is the EncryptionInfo stream after its 4-byte version. A form that cannot be read
// throws an encrypted-workbook error, a damaged one a damaged-workbook error.
std::unique_ptr<TPackageEncryption> MakeStandardEncryption(std::span<const uint8_t> info);
std::unique_ptr<TPackageEncryption> MakeAgileEncryption(std::span<const uint8_t> info);

// The password as the key derivations hash it: UTF-16LE, at most 255 characters.
std::vector<uint8_t> PasswordBytes(std::u16string_view password);

// "Damaged encrypted workbook: <what>", kind DamagedWorkbook.
[[noreturn]] void ThrowDamagedEncryption(const std::string& what);
// "Unsupported encryption of the workbook: <what>", kind EncryptedWorkbook.
[[noreturn]] void ThrowUnsupportedEncryption(const std::string& what);

} // namespace tessaly
