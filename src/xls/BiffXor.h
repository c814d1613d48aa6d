#pragma once
// XOR obfuscation (method 1) of BIFF5 and BIFF8 workbooks: the FILEPASS record holds a 16-bit
// key and a 16-bit password verifier, both derived from the password; the record data after it
// is XOR-ed with a 16-byte array made from the password and the key, and rotated.
// Internal to the BIFF reader.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaly {

using TXorArray = std::array<uint8_t, 16>;

// The password as the method takes it: at most 15 characters, each the low byte of its UTF-16
// code unit, or the high byte where the low one is zero.
struct TXorPassword {
    uint8_t Bytes[15] = {};
    size_t Length = 0;
    explicit TXorPassword(std::u16string_view password);
};

uint16_t XorKey(const TXorPassword& password);
uint16_t XorVerifier(const TXorPassword& password);
TXorArray MakeXorArray(const TXorPassword& password, uint16_t key);

// The array for the password when the FILEPASS key and verifier accept it, else nothing.
std::optional<TXorArray> VerifyXorPassword(uint16_t key, uint16_t verifier, std::u16string_view password);

// Undoes the obfuscation of `count` bytes; `index` is the array index of the first of them.
inline void XorDeobfuscate(const TXorArray& array, uint8_t* data, size_t count, uint64_t index) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t value = static_cast<uint8_t>(data[i] ^ array[(index + i) & 15]);
        data[i] = static_cast<uint8_t>((value << 3) | (value >> 5));   // rotated right by 5 bits
    }
}

} // namespace tessaly
