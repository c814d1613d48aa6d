/*
 * Provides the error texts of cells, a case-insensitive comparison of names, and the copying of
 * TXLSTextView texts into UTF-16 or UTF-8 strings.
 */
#include "workbook/Types.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "core/Utf.h"

namespace tessaly {

// Wide views hold UTF-16 code units in memory order.
static_assert(std::endian::native == std::endian::little);

namespace {

// The nine classic texts, then the errors that newer spreadsheet programs write.
constexpr std::array<std::u16string_view, 17> kErrorTexts = {
    u"_ERROR_ERROR_", u"#NULL!", u"#DIV/0!", u"#VALUE!", u"#REF!", u"#NAME?", u"#NUM!", u"#N/A",
    u"#GETTING_DATA", u"#SPILL!", u"#CALC!", u"#FIELD!", u"#UNKNOWN!", u"#BUSY!", u"#BLOCKED!",
    u"#CONNECT!", u"#PYTHON!",
};

} // namespace

int ErrorTextCount() { return static_cast<int>(kErrorTexts.size()); }

std::u16string_view ErrorText(uint8_t code) {
    // A code past the table falls back to entry 0 instead of failing.
    return code < kErrorTexts.size() ? kErrorTexts[code] : kErrorTexts[0];
}

void TXLSTextView::AppendTo(std::u16string& out) const {
    const size_t start = out.size();
    out.resize(start + Length);
    char16_t* to = out.data() + start;
    if (Wide) {
        // memcpy copies byte-wise, so Bytes needs no char16_t alignment. The length check keeps a
        // null Bytes out of memcpy.
        if (Length) std::memcpy(to, Bytes, size_t{Length} * 2);
        return;
    }
    // Each 8-bit unit widens to the UTF-16 unit of the same value, as in Latin-1.
    for (uint32_t i = 0; i < Length; ++i) to[i] = Bytes[i];
}

void TXLSTextView::AppendUtf8To(std::string& out) const {
    if (Wide) AppendUtf16BytesToUtf8(Bytes, Length, out);
    else AppendLatin1ToUtf8(Bytes, Length, out);
}

uint8_t ErrorCodeOf(std::u16string_view text) {
    // The search starts at 1, so "_ERROR_ERROR_" is not recognised and reads as 0, like any
    // unknown text.
    for (size_t i = 1; i < kErrorTexts.size(); ++i)
        if (kErrorTexts[i] == text) return static_cast<uint8_t>(i);
    return 0;
}

uint8_t ErrorCodeOf(std::string_view text) {
    // No table entry is longer than 16 characters, so longer input cannot match.
    if (text.size() > 16) return 0;
    std::u16string wide(text.begin(), text.end());
    // Any byte from 0x80 up rejects the text, since every entry is ASCII.
    for (char16_t c : wide)
        if (c >= 0x80) return 0;
    return ErrorCodeOf(std::u16string_view(wide));
}

namespace {

char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
    // Maps the Latin-1 capitals 0xC0..0xDE, skipping the multiplication sign 0xD7. For example,
    // 0xC9 becomes 0xE9.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
    // Maps the full-width A..Z to the full-width a..z, 0x20 higher.
    if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 0x20);
    return c;
}

} // namespace

bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

} // namespace tessaly
