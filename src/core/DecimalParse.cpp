#include "core/DecimalParse.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tessaly {

namespace {

// An unsigned integer of any size, least significant 32-bit limb first, no leading zero limbs.
class TBigInt {
public:
    explicit TBigInt(uint32_t value = 0) {
        if (value) limbs_.push_back(value);
    }

    void MultiplyAdd(uint32_t factor, uint32_t addend) {
        uint64_t carry = addend;
        for (uint32_t& limb : limbs_) {
            const uint64_t product = static_cast<uint64_t>(limb) * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry) limbs_.push_back(static_cast<uint32_t>(carry));
    }

    void MultiplyByPowerOfTen(int exponent) {
        for (; exponent >= 9; exponent -= 9) MultiplyAdd(1000000000u, 0);
        static constexpr uint32_t kSmall[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (exponent > 0) MultiplyAdd(kSmall[exponent], 0);
    }

    void ShiftLeft(size_t bits) {
        if (limbs_.empty() || bits == 0) return;
        const size_t whole = bits / 32;
        const unsigned part = static_cast<unsigned>(bits % 32);
        if (part) {
            uint32_t carry = 0;
            for (uint32_t& limb : limbs_) {
                const uint32_t next = limb >> (32 - part);
                limb = (limb << part) | carry;
                carry = next;
            }
            if (carry) limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), whole, 0);
    }

    size_t BitLength() const {
        if (limbs_.empty()) return 0;
        return 32 * (limbs_.size() - 1) + (32 - static_cast<size_t>(__builtin_clz(limbs_.back())));
    }

    bool IsZero() const { return limbs_.empty(); }

    // -1, 0 or 1 as *this is less than, equal to or greater than other << shift.
    int CompareShifted(const TBigInt& other, size_t shift) const {
        const size_t otherBits = other.BitLength() == 0 ? 0 : other.BitLength() + shift;
        if (BitLength() != otherBits) return BitLength() < otherBits ? -1 : 1;
        for (size_t i = limbs_.size(); i-- > 0;) {
            const uint32_t theirs = other.ShiftedLimb(i, shift);
            if (limbs_[i] != theirs) return limbs_[i] < theirs ? -1 : 1;
        }
        return 0;
    }

    // *this -= other << shift; the caller makes sure the result is not negative.
    void SubtractShifted(const TBigInt& other, size_t shift) {
        int64_t borrow = 0;
        for (size_t i = 0; i < limbs_.size(); ++i) {
            int64_t difference = static_cast<int64_t>(limbs_[i]) - other.ShiftedLimb(i, shift) - borrow;
            borrow = difference < 0;
            if (borrow) difference += int64_t{1} << 32;
            limbs_[i] = static_cast<uint32_t>(difference);
        }
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }

private:
    // Limb i of this number shifted left by `shift` bits.
    uint32_t ShiftedLimb(size_t i, size_t shift) const {
        const size_t whole = shift / 32;
        const unsigned part = static_cast<unsigned>(shift % 32);
        if (i < whole) return 0;
        const size_t at = i - whole;
        const uint32_t low = at < limbs_.size() ? limbs_[at] : 0;
        if (part == 0) return low;
        const uint32_t below = at >= 1 && at - 1 < limbs_.size() ? limbs_[at - 1] : 0;
        return (low << part) | (below >> (32 - part));
    }

    std::vector<uint32_t> limbs_;
};

// The format of a binary floating-point type: significand bits (the leading one included) and
// the exponent range of normal numbers (value = 1.f x 2^e, minExponent <= e <= maxExponent).
struct TBinaryFormat {
    int bits;
    int minExponent;
    int maxExponent;
};

// A decimal text split up: value = digits x 10^exponent, digits without leading zeros.
struct TDecimal {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
    bool truncated = false;   // nonzero digits were dropped after the last one kept
};

// More significant digits than this never change the rounding of a long double (its halfway
// points have at most 11563); the rest only tells whether anything nonzero follows.
constexpr size_t kMaxDigits = 12000;
// An exponent beyond this makes any value overflow or underflow; larger ones are clamped.
constexpr int64_t kExponentClamp = 100000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Split(std::string_view text, TDecimal& d) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
    size_t mantissaDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        if (!IsDigit(c)) break;
        ++mantissaDigits;
        if (d.digits.empty() && c == '0') {   // a leading zero
            if (point) --d.exponent;
            continue;
        }
        if (d.digits.size() < kMaxDigits) {
            d.digits.push_back(c);
            if (point) --d.exponent;
        } else {
            if (c != '0') d.truncated = true;
            if (!point) ++d.exponent;
        }
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        if (i == text.size()) return false;
        int64_t exponent = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            if (exponent < kExponentClamp) exponent = exponent * 10 + (text[i] - '0');
        d.exponent += negativeExponent ? -exponent : exponent;
    }
    if (i != text.size()) return false;
    while (!d.truncated && !d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    return true;
}

// The magnitude rounded to the format: value = significand x 2^binaryExponent; a zero
// significand is zero, `infinite` an overflow.
struct TRounded {
    uint64_t significand = 0;
    int64_t binaryExponent = 0;
    bool infinite = false;
};

int BitLength128(unsigned __int128 v) {
    const auto high = static_cast<uint64_t>(v >> 64);
    if (high) return 128 - __builtin_clzll(high);
    const auto low = static_cast<uint64_t>(v);
    return low ? 64 - __builtin_clzll(low) : 0;
}

// Rounds quotient x 2^binaryExponent (plus a fraction below one unit of the quotient when
// `sticky`) to the format's significand, to nearest, ties to even. The quotient has more bits
// than the significand.
TRounded RoundQuotient(unsigned __int128 quotient, bool sticky, int64_t binaryExponent, const TBinaryFormat& format) {
    const int drop = BitLength128(quotient) - format.bits;
    const auto one = static_cast<unsigned __int128>(1);
    const bool roundBit = (quotient >> (drop - 1)) & 1;
    if ((quotient & ((one << (drop - 1)) - 1)) != 0) sticky = true;
    unsigned __int128 significand = quotient >> drop;
    if (roundBit && (sticky || (significand & 1))) ++significand;
    binaryExponent += drop;
    if (significand >> format.bits) {
        significand >>= 1;
        ++binaryExponent;
    }
    return {static_cast<uint64_t>(significand), binaryExponent, false};
}

// Texts of at most 19 digits with a small exponent (every amount, price and rate a sales list
// holds) in 128-bit integer arithmetic: digits x 10^exponent is exact for exponents up to 19,
// and digits / 10^k = digits / (5^k x 2^k) with 5^k below 2^63 for k up to 27. Every value
// there lies far inside the normal range of both formats. False for any other text.
bool RoundShort(const TDecimal& d, const TBinaryFormat& format, TRounded& rounded) {
    if (d.truncated || d.digits.size() > 19 || d.exponent < -27 || d.exponent > 19) return false;
    uint64_t digits = 0;
    for (const char c : d.digits) digits = digits * 10 + static_cast<uint64_t>(c - '0');
    using u128 = unsigned __int128;
    if (d.exponent >= 0) {
        u128 value = digits;
        for (int64_t i = 0; i < d.exponent; ++i) value *= 10;
        if (BitLength128(value) <= format.bits) {
            rounded = {static_cast<uint64_t>(value), 0, false};
            return true;
        }
        rounded = RoundQuotient(value, false, 0, format);
        return true;
    }
    u128 five = 1;
    for (int64_t i = 0; i < -d.exponent; ++i) five *= 5;
    // digits x 2^shift, at 127 bits, over 5^k leaves a quotient of at least 64 bits; where
    // that is short of the significand, a rounding bit and a sticky bit, 32 more bits follow.
    const int shift = 127 - BitLength128(digits);
    const u128 numerator = static_cast<u128>(digits) << shift;
    u128 quotient = numerator / five;
    u128 remainder = numerator - quotient * five;
    int64_t binaryExponent = d.exponent - shift;
    if (BitLength128(quotient) < format.bits + 2) {
        const u128 extended = remainder << 32;
        const u128 more = extended / five;
        remainder = extended - more * five;
        quotient = (quotient << 32) | more;
        binaryExponent -= 32;
    }
    rounded = RoundQuotient(quotient, remainder != 0, binaryExponent, format);
    return true;
}

TRounded Round(const TDecimal& d, const TBinaryFormat& format) {
    if (d.digits.empty()) return {};
    if (TRounded rounded; RoundShort(d, format, rounded)) return rounded;
    // Orders of magnitude far outside the format need no arithmetic: 10^(magnitude-1) <= value
    // < 10^magnitude, and log10(2) is 0.30103.
    const int64_t magnitude = static_cast<int64_t>(d.digits.size()) + d.exponent;
    if (magnitude > (format.maxExponent + 1) * 30103L / 100000 + 2) return {0, 0, true};
    if (magnitude < (format.minExponent - format.bits) * 30103L / 100000 - 2) return {};

    TBigInt numerator;
    for (size_t at = 0; at < d.digits.size(); at += 9) {
        const size_t count = std::min<size_t>(9, d.digits.size() - at);
        uint32_t chunk = 0;
        uint32_t scale = 1;
        for (size_t k = 0; k < count; ++k) {
            chunk = chunk * 10 + static_cast<uint32_t>(d.digits[at + k] - '0');
            scale *= 10;
        }
        numerator.MultiplyAdd(scale, chunk);
    }
    int64_t exponent = d.exponent;
    if (d.truncated) {   // stands for the nonzero digits dropped after the last one kept
        numerator.MultiplyAdd(10, 1);
        --exponent;
    }
    TBigInt denominator(1);
    if (exponent >= 0) numerator.MultiplyByPowerOfTen(static_cast<int>(exponent));
    else denominator.MultiplyByPowerOfTen(static_cast<int>(-exponent));

    // quotient = floor(numerator x 2^shift / denominator) with exactly `wanted` bits: the
    // significand, a rounding bit and one more; a nonzero remainder is the sticky bit.
    const int wanted = format.bits + 2;
    int64_t shift = wanted - (static_cast<int64_t>(numerator.BitLength()) - static_cast<int64_t>(denominator.BitLength()));
    if (shift > 0) numerator.ShiftLeft(static_cast<size_t>(shift));
    else denominator.ShiftLeft(static_cast<size_t>(-shift));
    // The quotient now has wanted or wanted + 1 bits; halve it in the second case.
    if (numerator.CompareShifted(denominator, static_cast<size_t>(wanted)) >= 0) {
        denominator.ShiftLeft(1);
        --shift;
    }
    unsigned __int128 quotient = 0;
    for (int bit = wanted; bit-- > 0;) {
        const bool one = numerator.CompareShifted(denominator, static_cast<size_t>(bit)) >= 0;
        if (one) numerator.SubtractShifted(denominator, static_cast<size_t>(bit));
        quotient = (quotient << 1) | (one ? 1u : 0u);
    }
    bool sticky = !numerator.IsZero();

    // value = quotient x 2^-shift; below the normal range fewer significand bits remain.
    const int64_t leading = wanted - 1 - shift;   // the exponent of the leading bit
    if (leading > format.maxExponent) return {0, 0, true};
    int64_t drop = wanted - format.bits;
    if (leading < format.minExponent) drop += format.minExponent - leading;
    if (drop > wanted) return {};   // below half of the smallest number
    const bool roundBit = (quotient >> (drop - 1)) & 1;
    if (drop >= 2 && (quotient & ((static_cast<unsigned __int128>(1) << (drop - 1)) - 1)) != 0) sticky = true;
    unsigned __int128 significand = drop >= wanted ? 0 : quotient >> drop;
    if (roundBit && (sticky || (significand & 1))) ++significand;   // to nearest, ties to even
    int64_t binaryExponent = drop - shift;
    if (significand >> format.bits) {   // rounding carried into a new leading bit
        significand >>= 1;
        ++binaryExponent;
    }
    if (significand >> (format.bits - 1) && binaryExponent + format.bits - 1 > format.maxExponent)
        return {0, 0, true};
    return {static_cast<uint64_t>(significand), binaryExponent, false};
}

// significand x 2^binaryExponent as a normal number of the format, its bits put together
// directly; false outside the normal range (then ldexp does it).
bool Compose(uint64_t significand, int64_t binaryExponent, long double& value) {
    const int lead = __builtin_clzll(significand);   // the x87 format keeps the leading bit
    const int64_t biased = binaryExponent - lead + 63 + 16383;
    if (biased < 1 || biased > 32766) return false;
    unsigned char bytes[sizeof(long double)] = {};
    const uint64_t bits = significand << lead;
    std::memcpy(bytes, &bits, 8);
    bytes[8] = static_cast<unsigned char>(biased);
    bytes[9] = static_cast<unsigned char>(biased >> 8);
    std::memcpy(&value, bytes, sizeof value);
    return true;
}

bool Compose(uint64_t significand, int64_t binaryExponent, double& value) {
    const int lead = __builtin_clzll(significand) - 11;   // the leading bit stands at bit 52
    const int64_t biased = binaryExponent - lead + 52 + 1023;
    if (lead < 0 || biased < 1 || biased > 2046) return false;
    const uint64_t bits = (static_cast<uint64_t>(biased) << 52) | ((significand << lead) & ((uint64_t{1} << 52) - 1));
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

template <class T>
bool Parse(std::string_view text, T& value, const TBinaryFormat& format) {
    TDecimal d;
    if (!Split(text, d)) return false;
    const TRounded r = Round(d, format);
    T magnitude;
    if (r.infinite) magnitude = std::numeric_limits<T>::infinity();
    else if (r.significand == 0) magnitude = 0;
    else if (!Compose(r.significand, r.binaryExponent, magnitude))
        magnitude = std::ldexp(static_cast<T>(r.significand), static_cast<int>(r.binaryExponent));
    value = d.negative ? -magnitude : magnitude;
    return true;
}

} // namespace

bool ParseDecimal(std::string_view text, long double& value) {
    static_assert(std::numeric_limits<long double>::digits == 64, "the x87 extended format is expected");
    return Parse(text, value, {64, -16382, 16383});
}

bool ParseDecimal(std::string_view text, double& value) {
    return Parse(text, value, {53, -1022, 1023});
}

} // namespace tessaly
