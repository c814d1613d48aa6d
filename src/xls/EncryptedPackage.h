#pragma once
// Office Open XML workbooks saved with a password (ECMA-376 document encryption): a compound
// file holding the stream EncryptionInfo (how the key is made from the password, and how to
// check it) and EncryptedPackage (the size of the package, then the AES-encrypted .xlsx). Two
// forms are read: Standard encryption (AES-128 to 256 in ECB mode, a SHA-1 key derivation of
// 50 000 rounds) and Agile encryption (AES in CBC mode over 4096-byte segments, SHA-1 to
// SHA-512 and the file's spin count, the data checked with an HMAC). The package is decrypted
// into memory only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// Whether `file` is a compound file holding an EncryptedPackage stream.
bool HoldsEncryptedPackage(std::span<const uint8_t> file);

struct TDecryptedPackage {
    std::vector<uint8_t> Bytes;    // the .xlsx package
    std::u16string UsedPassword;   // the default password when it opened the file
};

// Decrypts the package of `file` with `password`, or with the default password
// "VelvetSweatshop" when `password` is empty. Failures are exceptions whose kind says what
// happened: PasswordNeeded, PasswordWrong, EncryptedWorkbook (a form this reader cannot
// decrypt) or DamagedWorkbook (sizes that do not fit, a failed integrity check).
TDecryptedPackage DecryptPackage(std::span<const uint8_t> file, std::u16string_view password);

} // namespace tessaly
