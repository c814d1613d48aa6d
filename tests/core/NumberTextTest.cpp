#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core/NumberText.h"

using tessaly::FormatGeneral;

TEST(FormatGeneral, FifteenDigitExamples) {
    struct Case {
        long double value;
        const char* text;
    };
    const Case cases[] = {
        {2, "2"},
        {0.13, "0.13"},
        {12.5, "12.5"},
        {0.0001234, "0.0001234"},
        {0.00001234, "1.234E-5"},
        {1010101020000000000.0L, "1.01010102E18"},
        {0, "0"},
        {-0.0, "0"},
        {-3.5, "-3.5"},
        {1234.5, "1234.5"},
        {0.1, "0.1"},
        {1e20, "1E20"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {0.3, "0.3"},
        {0.1 + 0.2, "0.3"},          // the base-2 error disappears at 15 digits
        {2.675, "2.675"},
        {123456789012345678.0L, "1.23456789012346E17"},
        {9.9999999999999999e22L, "1E23"},  // rounding carries into a new digit
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral(c.value, 15), c.text) << static_cast<double>(c.value);
}

TEST(FormatGeneral, EighteenDigits) {
    EXPECT_EQ(FormatGeneral(100.0L / 1.13L, 18), "88.4955752212389381");
    EXPECT_EQ(FormatGeneral(56.5L / 1.13L, 18), "50");
    EXPECT_EQ(FormatGeneral(113.0L / 1.13L, 18), "100");
    // In doubles the quotient is not 50: this is why the export works in extended precision.
    EXPECT_EQ(FormatGeneral(static_cast<long double>(56.5 / 1.13), 18), "50.0000000000000071");
    // Exact ties at the 19th digit of a value with a fraction round to the even neighbour.
    EXPECT_EQ(FormatGeneral(1000000000000000001.0L / 2, 18), "500000000000000000");
    EXPECT_EQ(FormatGeneral(1000000000000000003.0L / 2, 18), "500000000000000002");
    EXPECT_EQ(FormatGeneral(1000000000000000005.0L / 4, 18), "250000000000000001");
}

TEST(FormatGeneral, SpecialValues) {
    EXPECT_EQ(FormatGeneral(NAN, 15), "NAN");
    EXPECT_EQ(FormatGeneral(INFINITY, 15), "INF");
    EXPECT_EQ(FormatGeneral(-INFINITY, 15), "-INF");
}

namespace {

// The general number text as the C library makes it: the 18 digits of printf("%.17Le"), then
// the same rounding and layout as FormatGeneral. The comparison below holds the exact integer
// conversion to it.
std::string LibraryFormatGeneral(long double value, int precision) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    const long double magnitude = negative ? -value : value;
    long double limit = 1;
    for (int i = 0; i < precision; ++i) limit *= 10;
    char buffer[64];
    if (magnitude < limit && magnitude == std::floor(magnitude)) {
        std::snprintf(buffer, sizeof buffer, "%s%.0Lf", negative ? "-" : "", magnitude);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.17Le", magnitude);
    char digits[19];
    digits[0] = buffer[0];
    for (int i = 0; i < 17; ++i) digits[i + 1] = buffer[2 + i];
    int exponent = std::atoi(buffer + 20) + 1;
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
    std::string text;
    if (negative) text.push_back('-');
    if (exponent >= -3 && exponent <= precision) {
        if (exponent <= 0) {
            text += "0.";
            text.append(static_cast<size_t>(-exponent), '0');
            text.append(digits, static_cast<size_t>(count));
        } else {
            for (int i = 0; i < exponent; ++i) text.push_back(i < count ? digits[i] : '0');
            if (count > exponent) {
                text.push_back('.');
                text.append(digits + exponent, static_cast<size_t>(count - exponent));
            }
        }
    } else {
        text.push_back(digits[0]);
        if (count > 1) {
            text.push_back('.');
            text.append(digits + 1, static_cast<size_t>(count - 1));
        }
        text.push_back('E');
        text += std::to_string(exponent - 1);
    }
    return text;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomValues = 50000;   // the sanitizers make each printf many times slower
#else
constexpr int kRandomValues = 1000000;
#endif

} // namespace

// Random values of every kind the export meets, and beyond: the exact conversion of the 64-bit
// significand agrees with the C library's correctly rounded digits at 15 and 18 digits.
// A double's text from its shortest digits is the text of the same value in extended precision,
// at every precision, for doubles of every kind: short decimals, divisions, any bit pattern.
TEST(FormatGeneral, DoublesAsTheirExtendedValue) {
    std::mt19937_64 random(20261213);
    for (int n = 0; n < kRandomValues / 4; ++n) {
        double value;
        switch (n % 3) {
            case 0:
                value = static_cast<double>(static_cast<int64_t>(random() % 100000000)) / std::pow(10.0, random() % 9);
                break;
            case 1: value = static_cast<double>(random() % 10000000) / 100 / 1.13; break;
            default: {
                const uint64_t bits = random();
                std::memcpy(&value, &bits, sizeof value);
                break;
            }
        }
        if (random() & 1) value = -value;
        for (const int precision : {1, 2, 6, 14, 15, 18}) {
            const std::string expected = FormatGeneral(static_cast<long double>(value), precision);
            ASSERT_EQ(FormatGeneral(value, precision), expected) << value << " at " << precision;
        }
    }
    EXPECT_EQ(FormatGeneral(0.1, 15), "0.1");
    EXPECT_EQ(FormatGeneral(-0.0, 15), "0");
    EXPECT_EQ(FormatGeneral(1e15, 15), "1E15");
    EXPECT_EQ(FormatGeneral(123456789012345.0, 15), "123456789012345");
}

TEST(FormatGeneral, AgreesWithTheCLibraryOnRandomValues) {
    std::mt19937_64 random(20261213);
    int failures = 0;
    for (int n = 0; n < kRandomValues && failures < 10; ++n) {
        long double value = 0;
        switch (n % 6) {
            case 0: {   // any significand, binary exponents around the invoice's magnitudes
                const uint64_t m = random() | (uint64_t{1} << 63);
                value = std::ldexp(static_cast<long double>(m), static_cast<int>(random() % 220) - 200);
                break;
            }
            case 1: {   // any significand and exponent of the format, subnormals included
                const uint64_t m = random();
                value = std::ldexp(static_cast<long double>(m), static_cast<int>(random() % 32800) - 16445);
                break;
            }
            case 2: {   // amounts with two decimals divided by 1 + rate, as the export does
                static constexpr long double kRates[] = {1.13L, 1.09L, 1.06L, 1.03L, 1.01L, 1.0L};
                value = static_cast<long double>(static_cast<int64_t>(random() % 10000000000)) / 100 /
                        kRates[random() % 6];
                break;
            }
            case 3: {   // integers above 10^18: the 19th digit is often a tie at 18 digits
                value = static_cast<long double>(random() | (uint64_t{1} << 63)) * ((random() & 1) ? 1 : 10);
                break;
            }
            case 4: {   // values near a power of ten, where the decimal exponent changes
                const int k = static_cast<int>(random() % 60) - 20;
                value = std::pow(10.0L, static_cast<long double>(k)) *
                        (1 + static_cast<long double>(static_cast<int64_t>(random() % 2001) - 1000) * 1e-18L);
                break;
            }
            default: {   // short decimals as a clerk types them
                value = static_cast<long double>(static_cast<int64_t>(random() % 100000000)) /
                        std::pow(10.0L, static_cast<long double>(random() % 9));
                break;
            }
        }
        if (random() & 1) value = -value;
        if (!std::isfinite(value)) continue;
        for (const int precision : {15, 18}) {
            const std::string expected = LibraryFormatGeneral(value, precision);
            const std::string actual = FormatGeneral(value, precision);
            if (actual != expected) {
                ADD_FAILURE() << "precision " << precision << ": " << actual << " instead of " << expected;
                ++failures;
            }
        }
    }
}
