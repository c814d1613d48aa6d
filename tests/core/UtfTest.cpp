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
