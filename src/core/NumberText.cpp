#include "core/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace tessaly {

namespace {

using u128 = unsigned __int128;

static_assert(std::numeric_limits<long double>::digits == 64, "the x87 extended format is expected");

constexpr uint64_t kTenTo17 = 100000000000000000ull;
constexpr uint64_t kTenTo18 = 1000000000000000000ull;

// Powers of ten up to 10^18, exact in a long double.
long double PowerOfTen(int n) {
    static constexpr long double kPowers[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L,
                                              1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L};
    return kPowers[n];
}

int BitLength(u128 v) {
    const auto high = static_cast<uint64_t>(v >> 64);
    if (high) return 128 - __builtin_clzll(high);
    const auto low = static_cast<uint64_t>(v);
    return low ? 64 - __builtin_clzll(low) : 0;
}

constexpr std::array<uint64_t, 28> MakePowersOfFive() {
    std::array<uint64_t, 28> powers{};
    uint64_t p = 1;
    for (auto& power : powers) {
        power = p;
        p *= 5;
    }
    return powers;
}
constexpr std::array<uint64_t, 28> kPowersOfFive = MakePowersOfFive();   // 5^27 < 2^63

// A positive finite extended value as significand x 2^exponent (the significand's leading bit
// is explicit in the x87 format).
void Decompose(long double value, uint64_t& significand, int& exponent) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof bytes);
    std::memcpy(&significand, bytes, 8);
    const int biased = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
    exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
}

// floor(m x 2^e x 10^q), whether the dropped fraction is below, at or above one half (-1, 0,
// 1) and whether it is zero; false when the exact arithmetic would not fit into 128 bits.
bool ScaledInteger(uint64_t m, int e, int q, uint64_t& integer, int& half, bool& exact) {
    if (q > 27 || q < -27) return false;
    u128 numerator = m;
    u128 denominator = 1;
    if (q >= 0) numerator *= kPowersOfFive[q];   // 10^q = 5^q x 2^q
    else denominator = kPowersOfFive[-q];
    const int shift = e + q;
    if (q >= 0 && shift < 0) {
        // The common case, a value with a fraction: the denominator is a power of two, and
        // the division a shift.
        const int bits = -shift;
        if (bits >= 128) return false;
        const u128 whole = numerator >> bits;
        if (whole >= (static_cast<u128>(kTenTo18) * 10)) return false;
        const u128 remainder = numerator - (whole << bits);
        const u128 halfway = static_cast<u128>(1) << (bits - 1);
        integer = static_cast<uint64_t>(whole);
        half = remainder < halfway ? -1 : remainder == halfway ? 0 : 1;
        exact = remainder == 0;
        return true;
    }
    if (shift >= 0) {
        if (BitLength(numerator) + shift > 127) return false;
        numerator <<= shift;
    } else {
        if (BitLength(denominator) - shift > 127) return false;
        denominator <<= -shift;
    }
    const u128 whole = numerator / denominator;
    if (whole >= (static_cast<u128>(kTenTo18) * 10)) return false;
    const u128 remainder = numerator - whole * denominator;
    const u128 rest = denominator - remainder;
    integer = static_cast<uint64_t>(whole);
    half = remainder < rest ? -1 : remainder == rest ? 0 : 1;
    exact = remainder == 0;
    return true;
}

// The magnitude's 18 significant digits, correctly rounded (ties to even), and its decimal
// exponent: magnitude ~ 0.d1d2...d18 x 10^exponent. Exact integer arithmetic; false where the
// magnitude is too large or too small for 128 bits.
bool SignificantDigits(long double magnitude, char digits[18], int& exponent) {
    uint64_t m = 0;
    int e = 0;
    Decompose(magnitude, m, e);
    if (m == 0) return false;
    const int p = 63 - __builtin_clzll(m) + e;   // 2^p <= magnitude < 2^(p+1)
    // floor(p x log10(2)) for the exponents of the format; 10^E0 <= magnitude < 10^(E0+2).
    const int e0 = static_cast<int>((static_cast<int64_t>(p) * 78913) >> 18);
    int decimalExponent = e0 + 1;
    uint64_t n = 0;
    int half = 0;
    bool exact = false;
    if (!ScaledInteger(m, e, 18 - decimalExponent, n, half, exact)) return false;
    if (n >= kTenTo18) {   // 19 digits: one more goes into the fraction
        const int last = static_cast<int>(n % 10);
        n /= 10;
        ++decimalExponent;
        half = last < 5 ? -1 : last > 5 ? 1 : exact ? 0 : 1;
    }
    if (n < kTenTo17 || n >= kTenTo18) return false;   // the estimate was off: not expected
    if (half > 0 || (half == 0 && (n & 1))) ++n;
    if (n == kTenTo18) {
        n = kTenTo17;
        ++decimalExponent;
    }
    std::to_chars(digits, digits + 18, n);   // exactly 18 digits
    exponent = decimalExponent;
    return true;
}

// The same by way of the C library, for magnitudes outside the exact arithmetic's range.
void SignificantDigitsByLibrary(long double magnitude, char digits[18], int& exponent) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Le", magnitude);
    digits[0] = buffer[0];
    for (int i = 0; i < 17; ++i) digits[i + 1] = buffer[2 + i];
    exponent = std::atoi(buffer + 20) + 1;
}

// The text of 0.d1..d(count) x 10^exponent (count digits, the last one not 0 unless it is the
// only one), plain or scientific as the precision says.
std::string Layout(bool negative, const char* digits, int count, int exponent, int precision) {
    // At most a sign, "0.", three zeros and 18 digits, or a sign, 18 digits, '.', "E-" and five
    // exponent digits: laid out in place, one string made at the end.
    char text[40];
    char* p = text;
    if (negative) *p++ = '-';
    if (exponent >= -3 && exponent <= precision) {
        if (exponent <= 0) {
            *p++ = '0';
            *p++ = '.';
            for (int i = 0; i < -exponent; ++i) *p++ = '0';
            p = std::copy(digits, digits + count, p);
        } else {
            for (int i = 0; i < exponent; ++i) *p++ = i < count ? digits[i] : '0';
            if (count > exponent) {
                *p++ = '.';
                p = std::copy(digits + exponent, digits + count, p);
            }
        }
    } else {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            p = std::copy(digits + 1, digits + count, p);
        }
        *p++ = 'E';
        p = std::to_chars(p, text + sizeof text, exponent - 1).ptr;
    }
    return std::string(text, p);
}

} // namespace

std::string FormatGeneral(long double value, int precision) {
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";

    const bool negative = value < 0;
    const long double magnitude = negative ? -value : value;

    // Integers that fit in the precision print exactly and plainly.
    if (magnitude < PowerOfTen(precision) && magnitude == std::floor(magnitude)) {
        char buffer[24];
        char* end = buffer;
        if (negative) *end++ = '-';
        end = std::to_chars(end, buffer + sizeof buffer, static_cast<uint64_t>(magnitude)).ptr;
        return std::string(buffer, end);
    }

    // 18 significant digits, correctly rounded (ties to even).
    char digits[19];
    int exponent = 0;   // value = 0.d1d2... x 10^exponent
    if (!SignificantDigits(magnitude, digits, exponent)) SignificantDigitsByLibrary(magnitude, digits, exponent);

    int count = 18;
    if (precision < 18) {
        count = precision;
        if (digits[precision] >= '5') {
            int i = precision - 1;
            while (i >= 0 && digits[i] == '9') digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                digits[0] = '1';
                for (int k = 1; k < precision; ++k) digits[k] = '0';
                ++exponent;
            }
        }
    }
    while (count > 1 && digits[count - 1] == '0') --count;

    return Layout(negative, digits, count, exponent, precision);
}

std::string FormatGeneral(double value, int precision) {
    // Only normal doubles carry 53 significant bits.
    if (std::isnormal(value) && precision >= 1 && precision <= 15) {
        char text[32];   // the shortest digits, "d.ddde+XX"
        const auto result = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
        char digits[17];
        int count = 0;
        const char* p = text;
        for (; p < result.ptr && *p != 'e'; ++p)
            if (*p != '.') digits[count++] = *p;
        int exponent = 0;   // value = d.ddd x 10^exponent
        if (p < result.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, exponent);
        if (count <= precision) return Layout(value < 0, digits, count, exponent + 1, precision);
    }
    return FormatGeneral(static_cast<long double>(value), precision);
}

} // namespace tessaly
