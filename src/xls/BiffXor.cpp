#include "xls/BiffXor.h"

#include <iterator>

namespace tessaly {

namespace {

constexpr uint16_t kInitialCode[15] = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                       0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};
constexpr uint16_t kXorMatrix[105] = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF,
    0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40,
    0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A,
    0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0,
    0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10,
    0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC,
    0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};
constexpr uint8_t kPad[15] = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80, 0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

// XOR, then rotate right by one bit; for example a = 0x01 and b = 0x00 give 0x80.
uint8_t XorRor(uint8_t a, uint8_t b) {
    const uint8_t v = static_cast<uint8_t>(a ^ b);
    return static_cast<uint8_t>((v >> 1) | (v << 7));
}

} // namespace

TXorPassword::TXorPassword(std::u16string_view password) {
    for (char16_t c : password) {
        if (Length == sizeof Bytes) break;
        const uint8_t low = static_cast<uint8_t>(c & 0xFF);
        Bytes[Length++] = low != 0 ? low : static_cast<uint8_t>(c >> 8);
    }
}

uint16_t XorKey(const TXorPassword& password) {
    if (password.Length == 0) return 0;
    // The key starts from the table entry for the password's length. Each byte, taken from the
    // last one backwards, XORs in up to seven matrix entries, walking the matrix downwards. The
    // last byte therefore always uses elements 104 to 98, and the one before it uses 97 to 91. Bit
    // 6 of the shifted byte selects each entry, so bits 6 to 0 are tested and bit 7 never is.
    uint16_t key = kInitialCode[password.Length - 1];
    size_t element = std::size(kXorMatrix) - 1;
    for (size_t i = password.Length; i-- > 0;) {
        uint8_t c = password.Bytes[i];
        for (int bit = 0; bit < 7; ++bit, --element) {
            if (c & 0x40) key ^= kXorMatrix[element];
            c = static_cast<uint8_t>(c << 1);
        }
    }
    return key;
}

uint16_t XorVerifier(const TXorPassword& password) {
    uint16_t verifier = 0;
    auto mix = [&verifier](uint8_t byte) {
        // Rotates the low 15 bits left by one (bit 14 moves to bit 0), then XORs in the byte. For
        // the password "a" (0x61): 0x61, then 0xC3 after the length is mixed in, then 0xCE88 after
        // the final XOR.
        verifier = static_cast<uint16_t>((((verifier >> 14) & 1) | ((verifier << 1) & 0x7FFF)) ^ byte);
    };
    for (size_t i = password.Length; i-- > 0;) mix(password.Bytes[i]);
    mix(static_cast<uint8_t>(password.Length));
    return static_cast<uint16_t>(verifier ^ 0xCE4B);
}

TXorArray MakeXorArray(const TXorPassword& password, uint16_t key) {
    TXorArray array{};
    const uint8_t high = static_cast<uint8_t>(key >> 8), low = static_cast<uint8_t>(key);
    size_t index = password.Length;
    // With an odd length n, array[n] takes the first pad byte and array[n-1] the last password
    // byte, which leaves an even count for the loop. Throughout, odd indices use the high key byte
    // and even ones the low key byte.
    if (index % 2 == 1) {
        array[index] = XorRor(kPad[0], high);
        --index;
        array[index] = XorRor(password.Bytes[password.Length - 1], low);
    }
    while (index > 0) {
        --index;
        array[index] = XorRor(password.Bytes[index], high);
        --index;
        array[index] = XorRor(password.Bytes[index], low);
    }
    // The rest of the array from the pad bytes, two at a time from the end; with an even
    // password length the last pair takes the pad's first byte.
    int at = 15;
    // The pad fills from array[15] downwards until it meets the password part. For n = 3, pad runs
    // from 12 down to 1 and fills array[15] to array[4].
    int pad = 15 - static_cast<int>(password.Length);
    while (pad > 0) {
        array[at--] = XorRor(kPad[pad--], high);
        array[at--] = XorRor(kPad[pad--], low);
    }
    return array;
}

std::optional<TXorArray> VerifyXorPassword(uint16_t key, uint16_t verifier, std::u16string_view password) {
    const TXorPassword bytes(password);
    // An empty password is refused before any check is made.
    if (bytes.Length == 0 || XorKey(bytes) != key || XorVerifier(bytes) != verifier) return std::nullopt;
    return MakeXorArray(bytes, key);
}

} // namespace tessaly
