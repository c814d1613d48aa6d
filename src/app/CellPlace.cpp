/*
 * Builds Excel-style column letters and cell addresses from 0-based numbers, quotes cell text for
 * messages, and maps a line-table record back to its workbook cell through the record's 序号 value.
 */
#include "app/CellPlace.h"

#include "app/LineTable.h"
#include "core/Utf.h"

namespace tessaly {

namespace {

constexpr size_t kMaxQuotedCharacters = 40;

} // namespace

std::string ExcelColumnName(int32_t col) {
    std::string letters;
    // Bijective base 26: n is the 1-based column and each step takes the last letter from (n - 1)
    // % 26, so col 26 gives n = 27, then 'A', then n = 1 and 'A' again, "AA"; int64_t keeps col +
    // 1 from overflowing.
    for (int64_t n = static_cast<int64_t>(col) + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

std::string ExcelCellAddress(int32_t col, int32_t row) {
    return ExcelColumnName(col) + std::to_string(static_cast<int64_t>(row) + 1);
}

std::string QuotedCellContent(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    std::u16string shown;
    size_t characters = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        // The ellipsis is added only when text remains after 40 characters; a text of exactly 40
        // ends without it.
        if (characters == kMaxQuotedCharacters) {
            shown += u'…';
            break;
        }
        const char16_t c = wide[i];
        shown.push_back(c == u'\r' || c == u'\n' || c == u'\t' ? u' ' : c);
        // A surrogate pair is one character.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) shown.push_back(wide[++i]);
        ++characters;
    }
    return "“" + Utf16ToUtf8(shown) + "”";
}

int64_t LineNumberOf(const TLineTable& lines, int record) {
    const TLineValue& number = lines.Value(record, liNumber);
    return number.Kind() == TLineValueKind::Integer ? number.AsInteger() : record + 1;
}

std::string LineCellAddress(const TLineTable& lines, int record, int item) {
    // The 序号 is passed as the 0-based row, so the address shows 序号 + 1: item 7 with 序号 3 gives
    // "G4".
    return ExcelCellAddress(item - 1, static_cast<int32_t>(LineNumberOf(lines, record)));
}

} // namespace tessaly
