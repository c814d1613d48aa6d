#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/DecimalParse.h"

#if defined(__GLIBC__)
#include <locale.h>
#endif

using namespace tessaly;

namespace {

// The 80 bits of an x87 long double: sign and exponent, then the 64-bit significand.
std::string Bits(long double value) {
    uint64_t significand = 0;
    uint16_t exponent = 0;
    std::memcpy(&significand, &value, 8);
    std::memcpy(&exponent, reinterpret_cast<const char*>(&value) + 8, 2);
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016llx", exponent, static_cast<unsigned long long>(significand));
    return text;
}

std::string Bits(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

std::string LongDoubleBits(const std::string& text) {
    long double value = 0;
    EXPECT_TRUE(ParseDecimal(text, value)) << text;
    return Bits(value);
}

std::string DoubleBits(const std::string& text) {
    double value = 0;
    EXPECT_TRUE(ParseDecimal(text, value)) << text;
    return Bits(value);
}

} // namespace

TEST(DecimalParse, RoundsCorrectlyToTheNearestLongDouble) {
    // Bits as the x87 format has them; the same on every system and compiler.
    const struct {
        const char* text;
        const char* bits;
    } cases[] = {
        {"0", "0000:0000000000000000"},
        {"-0", "8000:0000000000000000"},
        {"0.1", "3ffb:cccccccccccccccd"},
        {"0.13", "3ffc:851eb851eb851eb8"},
        {"88.4955752212389380531", "4005:b0fdbc090fdbc091"},
        {"12.5", "4002:c800000000000000"},
        {"1e-5", "3fee:a7c5ac471b478423"},
        {"18446744073709551615", "403e:ffffffffffffffff"},        // 2^64 - 1: exact
        {"18446744073709551616.5", "403f:8000000000000000"},
        {"18446744073709551617", "403f:8000000000000000"},        // a tie: to even
        {"18446744073709551619", "403f:8000000000000002"},
        {"1.18973149535723176502e4932", "7ffe:ffffffffffffffff"},  // the largest
        {"1.18973149535723176509e4932", "7fff:8000000000000000"},  // infinity
        {"3.64519953188247460253e-4951", "0000:0000000000000001"}, // the smallest subnormal
        {"1.8225997659412373e-4951", "0000:0000000000000000"},     // just below half of it
        {"1e-99999", "0000:0000000000000000"},
        {"1e99999", "7fff:8000000000000000"},
        {"00000.000012345000e+3", "3ff8:ca42aed1394317ad"},
        {".5", "3ffe:8000000000000000"},
        {"5.", "4001:a000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(LongDoubleBits(c.text), c.bits) << c.text;
}

TEST(DecimalParse, RoundsCorrectlyToTheNearestDouble) {
    const struct {
        const char* text;
        const char* bits;
    } cases[] = {
        {"0.1", "3fb999999999999a"},
        {"2.675", "4005666666666666"},
        {"9007199254740993", "4340000000000000"},                  // a tie: to even
        {"9007199254740995", "4340000000000002"},
        {"1.7976931348623157e308", "7fefffffffffffff"},
        {"1.7976931348623159e308", "7ff0000000000000"},
        {"4.9406564584124654e-324", "0000000000000001"},
        {"2.4703282292062327e-324", "0000000000000000"},          // below half the smallest
        {"2.4703282292062328e-324", "0000000000000001"},
        // A subnormal three quarters of the way between two neighbours, written out in full.
        {"2.2250738585072007655081754157742238435082248951856163742285741489812489028318150700098990"
         "712515711889392718876860453362594465648544062964505351244404529733226622829800546546726037"
         "186595533279762646501052357148741233100801795582372128456509644590492237381074990567540444"
         "467511932652305680332950959517424626166682818550569396227830204303639486063463156265468194"
         "539453714910240019522148907213807128482407681874473366950762271979049184642835382485917032"
         "576392087917572618808374836863657211136892526444425098574850512538281709481025109100091503"
         "923480313577554894939287286300863118142757879907453753625260586201802707333619616003413780"
         "758372652897597635029799814140264036252977960291986415739811104091096819798710156859887150"
         "94654056929346364057664686697535216808319091796875e-308",
         "000fffffffffffff"},
    };
    for (const auto& c : cases) EXPECT_EQ(DoubleBits(c.text), c.bits) << c.text;
}

TEST(DecimalParse, AcceptsOnlyPlainDecimalTexts) {
    long double value = 42;
    for (const char* bad : {"", "-", ".", "e5", "1e", "1e+", "1.2.3", " 1", "1 ", "1,5", "0x10", "inf", "nan", "1e5x", "--1"})
        EXPECT_FALSE(ParseDecimal(bad, value)) << bad;
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ParseDecimal("+1E+2", value));
    EXPECT_EQ(value, 100);
    EXPECT_TRUE(ParseDecimal(std::string(20000, '9'), value));   // far more digits than needed
    EXPECT_TRUE(std::isinf(value));
    EXPECT_TRUE(ParseDecimal("0." + std::string(20000, '0') + "1e20010", value));
    EXPECT_EQ(value, 1000000000);
}

TEST(DecimalParse, LongDoubleArithmeticCarriesSixtyFourBits) {
    // The invoice's 18-digit texts need the full x87 precision: a runtime that set the FPU to
    // 53 bits would round this sum to 1.
    volatile long double one = 1;
    volatile long double tiny = std::ldexp(1.0L, -63);
    EXPECT_NE(one + tiny, one);
}

#if defined(__GLIBC__)
namespace {

// Random decimal texts of up to `maxDigits` digits, some with a point, some with an exponent in
// [exponentFrom, exponentFrom + exponentSpan), and (with `fullIntegers`) now and then all 64 bits
// of an integer; each must read exactly as glibc reads it in the C locale, as long double and as
// double.
void CompareWithTheCLibrary(uint64_t seed, int texts, int maxDigits, int exponentFrom, int exponentSpan,
                            bool fullIntegers) {
    const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    std::mt19937_64 random(seed);
    for (int i = 0; i < texts; ++i) {
        std::string text;
        const int digits = 1 + static_cast<int>(random() % static_cast<uint64_t>(maxDigits));
        for (int k = 0; k < digits; ++k) text.push_back(static_cast<char>('0' + random() % 10));
        if (fullIntegers && random() % 4 == 0) text = std::to_string(random() >> (random() % 64));
        if (random() % 2) text.insert(random() % (text.size() + 1), 1, '.');
        if (random() % 2) {
            text.push_back('e');
            text += std::to_string(static_cast<int>(random() % static_cast<uint64_t>(exponentSpan)) + exponentFrom);
        }
        long double ours = 0;
        double oursDouble = 0;
        ASSERT_TRUE(ParseDecimal(text, ours));
        ASSERT_TRUE(ParseDecimal(text, oursDouble));
        ASSERT_EQ(Bits(ours), Bits(strtold_l(text.c_str(), nullptr, c))) << text;
        ASSERT_EQ(Bits(oursDouble), Bits(strtod_l(text.c_str(), nullptr, c))) << text;
    }
    freelocale(c);
}

} // namespace

// Texts of up to 30 digits with exponents up to ±300.
TEST(DecimalParse, AgreesWithTheCLibraryOnRandomTexts) { CompareWithTheCLibrary(20240613, 50000, 30, -300, 600, false); }

// Short texts (up to 19 digits, small exponents) take the 128-bit integer road: they must read
// exactly as the C library reads them, ties and values next to a power of two included.
TEST(DecimalParse, ShortTextsAgreeWithTheCLibrary) { CompareWithTheCLibrary(20261213, 300000, 19, -35, 60, true); }
#endif
