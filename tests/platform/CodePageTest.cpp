/*
 * Checks decoding from several code pages into UTF-16, GBK encoding with refusal of characters it
 * cannot hold, and that the one-pass UTF-8 text encoder gives exactly what encoding one character
 * at a time gives, including the fallback for refused characters.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/Utf.h"
#include "platform/CodePage.h"

using namespace tessaly::platform;

TEST(CodePage, DecodesTheCodePagesOldWorkbooksUse) {
    EXPECT_EQ(DecodeCodePage(936, "\xD6\xD0\xCE\xC4" "A"), u"中文A");
    EXPECT_EQ(DecodeCodePage(1252, "\x80\x81\xE9"), u"\u20AC\u0081\u00E9");
    EXPECT_EQ(DecodeCodePage(1251, "\xC0"), u"\u0410");
    EXPECT_EQ(DecodeCodePage(10029, "\x80"), u"\u00C4");       // Mac Central European
    EXPECT_EQ(DecodeCodePage(1200, "\xE9"), u"\u00E9");         // one code unit per byte
    EXPECT_EQ(DecodeCodePage(4242, "\x80"), u"\u20AC");         // unknown: read as Windows-1252
    EXPECT_FALSE(IsCodePageSupported(4242));
    EXPECT_EQ(DecodeCodePage(936, "\xD6"), u"\uFFFD");          // truncated double-byte character
}

TEST(CodePage, EncodesGbkAndRefusesWhatItCannotHold) {
    std::string out;
    EXPECT_TRUE(EncodeCodePage(kCodePageGbk, u"销货A", out));
    EXPECT_EQ(out, "\xCF\xFA\xBB\xF5" "A");
    out.clear();
    // A character the page cannot hold returns false and appends nothing.
    EXPECT_FALSE(EncodeCharacter(kCodePageGbk, U'\U0001F600', out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(EncodeCharacter(kCodePageGbk, U'\u20A9', out));  // won sign
}

namespace {

// Fallback that writes a refused code point in decimal inside brackets, so refusals stay visible
// in the comparison.
void Bracketed(char32_t c, std::string& out) {
    out.push_back('[');
    out += std::to_string(static_cast<unsigned long>(c));
    out.push_back(']');
}

// The text character by character, as EncodeUtf8Text promises to encode it.
std::string OneByOne(unsigned codePage, std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        // NextUtf8Character moves i past the character it reads.
        const char32_t c = tessaly::NextUtf8Character(utf8, i);
        if (!EncodeCharacter(codePage, c, out)) Bracketed(c, out);
    }
    return out;
}

} // namespace

TEST(CodePage, EncodesUtf8TextInOnePassAsCharacterByCharacter) {
    // The last text runs past 65536 bytes and ends in invalid and truncated bytes.
    const std::string texts[] = {
        "",
        "plain ASCII <Kp>\r\n",
        "销货清单 A4 70g 500张/包",
        "₩ won, 😀 emoji, € euro",                  // two GBK cannot hold, one it can
        "中\xFF文\xE4\xB8",                          // invalid and truncated sequences
        "\xEF\xBF\xBD already a replacement",
        std::string(70000, 'x').append("办公椅").append(3, '\xC0').append(40000, '\xE4'),
    };
    // 4242 is a page the library does not know.
    for (const unsigned codePage : {kCodePageGbk, 1252u, kCodePageUtf8, 4242u}) {
        for (const std::string& text : texts) {
            // The prefix checks that encoding appends to out rather than replacing it.
            std::string out = "kept ";
            EncodeUtf8Text(codePage, text, out, Bracketed);
            std::string expected = "kept ";
            expected += OneByOne(codePage, text);
            EXPECT_EQ(out, expected) << codePage << ": " << text.substr(0, 40);
        }
    }
}
