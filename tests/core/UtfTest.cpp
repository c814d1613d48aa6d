#include <gtest/gtest.h>

#include "core/Utf.h"

using namespace tessaly;

TEST(Utf, RoundTripsChineseAndAstral) {
    const std::string text = "销货清单 ABC \xF0\x9F\x98\x80";
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"销货清单 ABC \U0001F600");
    EXPECT_EQ(Utf16ToUtf8(wide), text);
    // One, two, three and four bytes, at the edges of each length and around the surrogates.
    const std::u16string edges = u"\u007F\u0080\u07FF\u0800\uD7FF\uE000\uFFFD\uFFFF\U00010000\U0010FFFF";
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(edges)), edges);
    std::string appended = "x";
    AppendUtf16ToUtf8(edges, appended);
    std::string expected = "x";
    expected += Utf16ToUtf8(edges);
    EXPECT_EQ(appended, expected);
}

TEST(Utf, InvalidInputBecomesReplacementCharacters) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("a\xE4\xB8"), u"a\uFFFD");          // truncated sequence
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));
    EXPECT_TRUE(IsValidUtf8("中文"));
    // Lone surrogates anywhere, a high one before a character that is no low one.
    const std::u16string lone[] = {{0xDC00}, {u'a', 0xDBFF}, {0xD800, u'b'}, {0xDFFF, 0xD800}, {0xD83D, 0xD83D, 0xDE00}};
    const char* replaced[] = {"\xEF\xBF\xBD", "a\xEF\xBF\xBD", "\xEF\xBF\xBD" "b", "\xEF\xBF\xBD\xEF\xBF\xBD",
                              "\xEF\xBF\xBD\xF0\x9F\x98\x80"};
    for (size_t i = 0; i < std::size(lone); ++i) EXPECT_EQ(Utf16ToUtf8(lone[i]), replaced[i]) << i;
}

// Code units held as bytes (little-endian pairs at any alignment, or 8-bit units) convert as the
// same units in a UTF-16 text do.
TEST(Utf, UnitsHeldAsBytesConvertAsUtf16Does) {
    const std::u16string texts[] = {u"", u"ABC", u"销货清单 \U0001F600", {0xD800, u'x', 0xDC00}, u"\u00E9\u00FF\u0080"};
    for (const std::u16string& text : texts) {
        std::string bytes(1, '\0');   // one byte first: the pairs start at an odd address
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        std::string converted = "x";
        AppendUtf16BytesToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()) + 1, text.size(), converted);
        std::string expected = "x";
        AppendUtf16ToUtf8(text, expected);
        EXPECT_EQ(converted, expected);
    }
    const uint8_t latin1[] = {'c', 0xE9, 'u', 0x80, 0xFF};
    std::string converted;
    AppendLatin1ToUtf8(latin1, std::size(latin1), converted);
    EXPECT_EQ(converted, Utf16ToUtf8(u"c\u00E9u\u0080\u00FF"));
}

// Walking a text character by character sees what Utf8ToUtf16 makes of it.
TEST(Utf, NextCharacterWalksAsTheConversionDoes) {
    const std::string texts[] = {"a\xFF" "b", "a\xE4\xB8", "\xED\xA0\x80", "中文😀", "\xC0\x80x", "\xF4\x90\x80\x80"};
    for (const std::string& text : texts) {
        std::string walked;
        for (size_t i = 0; i < text.size();) tessaly::AppendUtf8(tessaly::NextUtf8Character(text, i), walked);
        EXPECT_EQ(walked, Utf16ToUtf8(Utf8ToUtf16(text))) << text;
    }
}
