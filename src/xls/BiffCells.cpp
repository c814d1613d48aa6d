// Cell records of a worksheet substream: numbers, text, booleans, errors, blanks, formulas
// with their cached results, row records and the declared dimension. Formulas are not
// evaluated: a formula cell keeps its token bytes and the result the file cached for it.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "xls/BiffReaderImpl.h"
#include "xls/BiffRecords.h"

namespace tessaly {

using namespace biff;

namespace {

// An RK value packs a number into 32 bits. Bit 1 set means a signed 30-bit integer in the upper
// bits; otherwise the upper 30 bits are the top of an IEEE double whose other bits are zero. Bit 0
// set divides by 100. Examples: 0x0E gives 3, 0x0F gives 0.03, 0x3FF00000 gives 1.0 and 0x3FF00001
// gives 0.01.
double DecodeRK(uint32_t rk) {
    double value;
    if (rk & 2) {
        // The cast to int32_t before the shift keeps the sign, so 0xFFFFFFFE gives -1.
        value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// BIFF error bytes to the store's error codes; 0 for a byte that is no error.
uint8_t MapBiffError(uint8_t value) {
    switch (value) {
        case 0x00: return 1;
        case 0x07: return 2;
        case 0x0F: return 3;
        case 0x17: return 4;
        case 0x1D: return 5;
        case 0x24: return 6;
        case 0x2A: return 7;
        // An unknown byte maps to 0, so such a cell is still stored, with error code 0.
        default: return 0;
    }
}

std::string CellReference(int32_t col, int32_t row) {
    std::string letters;
    // Column letters are bijective base 26. Example: col 27 gives n = 28, then 'B' with n = 1,
    // then 'A'; with row 0, the result is "AB1".
    for (int32_t n = col + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(row + 1);
}

// A cached result of special kind: byte 0 below 4 and the two top bytes 0xFF.
bool IsSpecialResult(const uint8_t* result) { return result[0] < 4 && result[6] == 0xFF && result[7] == 0xFF; }

} // namespace

// Cells from BIFF3 on start with row (0), column (2) and XF index (4), with the value from byte 6.
// The store takes column before row, hence the swapped loads. Record ids not listed here are
// ignored.
void TBiffReader::DispatchCell(const TRecord& r) {
    const uint8_t* d = r.Data;
    switch (r.Id) {
        case kNumber:
            RequireLength(r.Length, 14);
            cells_->StoreNumber(LoadU16(d + 2), LoadU16(d), LoadF64(d + 6), Style(LoadU16(d + 4)));
            return;
        case kRk:
        case kRk3:
            RequireLength(r.Length, 10);
            cells_->StoreNumber(LoadU16(d + 2), LoadU16(d), DecodeRK(LoadU32(d + 6)), Style(LoadU16(d + 4)));
            return;
        case kMulRk: ReadMulRk(r); return;
        case kLabelSst: {   // the most frequent cell record, read here
            RequireLength(r.Length, 10);
            const uint32_t index = LoadU32(d + 6);
            // Indexes are checked against the number of strings read so far, so a LABELSST before
            // or beyond the string table throws instead of storing a dangling index.
            if (index >= sstStrings_) ThrowSharedStringIndex(index);
            cells_->StoreSharedString(LoadU16(d + 2), LoadU16(d), index, Style(LoadU16(d + 4)));
            return;
        }
        case kBlank:
            RequireLength(r.Length, 6);
            cells_->StoreBlank(LoadU16(d + 2), LoadU16(d), Style(LoadU16(d + 4)));
            return;
        case kMulBlank: ReadMulBlank(r); return;
        case kBoolErr:
            RequireLength(r.Length, 8);
            // 6 is the value offset of this layout; ReadBoolErr reads a 16-bit column for it.
            ReadBoolErr(r, 6, Style(LoadU16(d + 4)));
            return;
        case kLabel: ReadLabel(r, false); return;
        case kRString: ReadLabel(r, true); return;
        case kRow: ReadRow(r); return;
        case kDimensions:
        case kDimensions2: ReadDimensions(r); return;
        case kFormula:
            if (version_ <= xvExcel40)
                ReadFormulaOld(r);
            else
                ReadFormula(r);
            return;
        case kFormula3:
        case kFormula4: ReadFormulaOld(r); return;
        // BIFF2 cells: row, column, three attribute bytes, then the value; no XF index.
        case kBlank2:
            RequireLength(r.Length, 7);
            cells_->StoreBlank(d[2], LoadU16(d), 0);
            return;
        case kInteger2:
            RequireLength(r.Length, 9);
            // The BIFF2 integer is an unsigned 16-bit value stored as a number, so 0xFFFF becomes
            // 65535.
            cells_->StoreNumber(d[2], LoadU16(d), LoadU16(d + 7), 0);
            return;
        case kNumber2:
            RequireLength(r.Length, 15);
            cells_->StoreNumber(d[2], LoadU16(d), LoadF64(d + 7), 0);
            return;
        case kLabel2: {
            RequireLength(r.Length, 8);
            const size_t count = d[7];
            // The 8-bit count at byte 7 is checked against the record length before Text8 reads
            // the characters.
            if (8 + count > r.Length) throw Exception("Text runs past the end of its record");
            cells_->StoreText(d[2], LoadU16(d), Text8(d + 8, count), 0);
            return;
        }
        case kBoolErr2:
            RequireLength(r.Length, 9);
            ReadBoolErr(r, 7, 0);
            return;
        default:
            return;
    }
}

void TBiffReader::ReadMulRk(const TRecord& r) {
    RequireLength(r.Length, 6);
    const uint8_t* d = r.Data;
    const int32_t row = LoadU16(d);
    const int32_t first = LoadU16(d + 2);
    // After row and first column come 6-byte pairs of XF index and RK, and then a 2-byte last
    // column that this division leaves out. Example: length 24 gives (24 - 6) / 6 = 3 cells at
    // columns first to first + 2.
    const size_t n = (r.Length - 6u) / 6;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* cell = d + 4 + 6 * i;
        cells_->StoreNumber(first + static_cast<int32_t>(i), row, DecodeRK(LoadU32(cell + 2)), Style(LoadU16(cell)));
    }
}

void TBiffReader::ReadMulBlank(const TRecord& r) {
    RequireLength(r.Length, 6);
    const uint8_t* d = r.Data;
    const int32_t row = LoadU16(d);
    const int32_t first = LoadU16(d + 2);
    // Each blank cell is only a 2-byte XF index; for example, length 12 gives 3 blanks.
    const size_t n = (r.Length - 6u) / 2;
    for (size_t i = 0; i < n; ++i) cells_->StoreBlank(first + static_cast<int32_t>(i), row, Style(LoadU16(d + 4 + 2 * i)));
}

void TBiffReader::ReadBoolErr(const TRecord& r, size_t valueAt, uint16_t style) {
    const uint8_t* d = r.Data;
    // The value offset tells the layouts apart: 7 is the BIFF2 record with an 8-bit column, 6 the
    // later record with a 16-bit column.
    const int32_t col = valueAt == 7 ? d[2] : LoadU16(d + 2);
    const uint8_t value = d[valueAt];
    // The byte after the value chooses the kind: 0 is a boolean (any nonzero value is true),
    // anything else an error code mapped by MapBiffError.
    if (d[valueAt + 1] == 0)
        cells_->StoreBoolean(col, LoadU16(d), value != 0, style);
    else
        cells_->StoreError(col, LoadU16(d), MapBiffError(value), style);
}

void TBiffReader::ThrowSharedStringIndex(uint32_t index) const {
    throw Exception(Format("Shared string index %u out of range (%lld strings read)", index,
                           static_cast<long long>(sstStrings_)));
}

void TBiffReader::ReadLabel(const TRecord& r, bool rich) {
    (void)rich;   // the formatting runs of a rich string cell are left aside
    RequireLength(r.Length, 8);
    const uint8_t* d = r.Data;
    const size_t count = LoadU16(d + 6);
    size_t at = 8;
    bool wide = false;
    // In BIFF8, bit 0 of the option byte after the count chooses 16-bit characters. Example: a
    // count of 5 in wide characters needs 9 + 10 = 19 record bytes.
    if (version_ == xvExcel97) {
        RequireLength(r.Length, 9);
        wide = (d[8] & 1) != 0;
        at = 9;
    } else if (version_ == xvExcel50 && r.Length > 8 && (d[8] == 0 || d[8] == 1)) {
        // A byte 0 or 1 here is taken for an option byte in front of the characters.
        wide = d[8] == 1;
        at = 9;
    }
    // The bound is checked before any character is read, for both widths.
    if (at + count * (wide ? 2 : 1) > r.Length) throw Exception("Text runs past the end of its record");
    std::u16string text;
    if (wide) {
        text.resize(count);
        for (size_t i = 0; i < count; ++i) text[i] = LoadU16(d + at + 2 * i);
    } else {
        text = Text8(d + at, count);
    }
    cells_->StoreText(LoadU16(d + 2), LoadU16(d), text, Style(LoadU16(d + 4)));
}

void TBiffReader::ReadRow(const TRecord& r) {
    RequireLength(r.Length, 16);
    const uint8_t* d = r.Data;
    const uint16_t options = LoadU16(d + 12);
    TXLSRowRecord record;
    // Bit 0x80 of the options gives the row its own style, from the low 12 bits of the word at
    // byte 14; otherwise the row style is 0.
    record.Style = (options & 0x80) ? Style(LoadU16(d + 14) & 0x0FFF) : 0;
    record.Height = LoadI16(d + 6);
    record.OutlineLevel = options & 7;
    // The record's flag bits are remapped to the store's: 0x10 to 4, 0x20 to 1, 0x40 to 2.
    // Example: options 0x30 gives 4 | 1 = 5.
    record.Options = static_cast<uint8_t>(((options & 0x10) ? 4 : 0) | ((options & 0x20) ? 1 : 0) | ((options & 0x40) ? 2 : 0));
    cells_->StoreRowRecord(LoadU16(d), record);
}

void TBiffReader::ReadDimensions(const TRecord& r) {
    const uint8_t* d = r.Data;
    // The record holds the row and column after the last used ones; a hostile file may put the
    // smallest 32-bit number there, so the last index is taken in 64 bits and clamped.
    auto last = [](int64_t after) { return static_cast<int32_t>(std::clamp<int64_t>(after - 1, INT32_MIN, INT32_MAX)); };
    // BIFF8 keeps 32-bit rows and 16-bit columns; BIFF5 uses only the first DIMENSIONS id with
    // 16-bit fields. Any other version or id leaves the used area as it was. Example: a stored
    // "after" row of 10 gives a last row of 9.
    if (version_ == xvExcel97) {
        RequireLength(r.Length, 12);
        cells_->SetUsedArea(LoadI32(d), last(LoadI32(d + 4)), LoadU16(d + 8), last(LoadU16(d + 10)));
    } else if (version_ == xvExcel50 && r.Id == kDimensions) {
        RequireLength(r.Length, 8);
        cells_->SetUsedArea(LoadU16(d), last(LoadU16(d + 2)), LoadU16(d + 4), last(LoadU16(d + 6)));
    }
}

bool TBiffReader::ReadStringResult(std::u16string& text) {
    // The following record is only peeked at, so when it is not a STRING record nothing is
    // consumed and the caller goes on with it.
    const uint16_t next = stream_.PeekRecordId();
    if (next != kString && next != kString2) return false;
    uint16_t id = 0, length = 0;
    stream_.NextRecord(id, length);
    const uint8_t* d = stream_.ViewData(length);
    if (id == kString2) {
        // BIFF2: an 8-bit count and 8-bit characters.
        RequireLength(length, 1);
        if (1u + d[0] > length) throw Exception("Text runs past the end of its record");
        text = Text8(d + 1, d[0]);
        return true;
    }
    RequireLength(length, 2);
    const size_t count = LoadU16(d);
    if (version_ != xvExcel97) {
        if (2 + count > length) throw Exception("Text runs past the end of its record");
        text = Text8(d + 2, count);
        return true;
    }
    RequireLength(length, 3);
    // A long text runs on in CONTINUE records, each starting with the width of its characters.
    text.clear();
    bool wide = (d[2] & 1) != 0;
    size_t at = 3;
    // The count covers the whole text across records, while `avail` and `at` cover only the
    // current record; each pass takes as many characters as both allow. A count of 0 returns on
    // the first pass.
    size_t avail = length;
    for (;;) {
        // An odd byte left at the end of a wide stretch is not read, since the division rounds
        // down.
        const size_t n = std::min(count - text.size(), (avail - at) / (wide ? 2 : 1));
        for (size_t i = 0; i < n; ++i) text.push_back(wide ? static_cast<char16_t>(LoadU16(d + at + 2 * i)) : d[at + i]);
        if (text.size() == count) return true;
        if (stream_.PeekRecordId() != kContinue) throw Exception("Text runs past the end of its record");
        stream_.NextRecord(id, length);
        d = stream_.ViewData(length);
        // An empty CONTINUE carries no width byte and no characters, so it is passed over.
        if (length == 0) continue;
        wide = (d[0] & 1) != 0;
        at = 1;
        avail = length;
    }
}

void TBiffReader::StageBody(const uint8_t* tokens, size_t tokenLength, const uint8_t* extra, size_t extraLength) {
    // body_ is reused for each formula. Without extra data, the body is 0xFF followed by the
    // tokens; with extra data, it is 0xFE, the extra length low byte first, the tokens and then
    // the extra bytes.
    body_.clear();
    if (extraLength == 0) {
        body_.push_back(0xFF);
    } else {
        body_.push_back(0xFE);
        body_.push_back(static_cast<uint8_t>(extraLength));
        body_.push_back(static_cast<uint8_t>(extraLength >> 8));
    }
    body_.insert(body_.end(), tokens, tokens + tokenLength);
    if (extraLength) body_.insert(body_.end(), extra, extra + extraLength);
    cells_->FormulaHelper().SetCompiled(body_);
}

// Sets the result of a formula whose cached value is of a special kind and stores it; a text
// result without its STRING record stores nothing.
void TBiffReader::StoreSpecialResult(const uint8_t* result, bool sharedMayFollow) {
    TXLSFormulaHelper& helper = cells_->FormulaHelper();
    // Byte 0 of the result chooses the kind: 0 is text from a following STRING record, 1 a boolean
    // in byte 2, 2 an error in byte 2, and 3 (the only other value IsSpecialResult lets through)
    // empty text.
    switch (result[0]) {
        case 0: {
            // Only for the current-generation path: a SHRFMLA where the STRING record should be
            // throws instead of being treated as text.
            if (sharedMayFollow) {
                const uint16_t next = stream_.PeekRecordId();
                if (next == kShrFmla || next == kShrFmlaOld) throw Exception("Unxepected SHRFMLA");
            }
            std::u16string text;
            if (!ReadStringResult(text)) {
                // The helper is cleared, so the prepared cell, including its staged body, is
                // dropped.
                helper.Clear();
                return;
            }
            helper.SetTextResult(text);
            break;
        }
        case 1: helper.SetBooleanResult(result[2] != 0); break;
        case 2: helper.SetErrorResult(MapBiffError(result[2])); break;
        default: helper.SetTextResult(u""); break;
    }
    cells_->StoreFormula();
}

void TBiffReader::ReadFormula(const TRecord& r) {
    RequireLength(r.Length, 22);
    // Peeking at and reading SHRFMLA, ARRAY or STRING records may replace the view, so all later
    // reads go through this copy.
    formula_.assign(r.Data, r.Data + r.Length);   // following records may replace the view
    const uint8_t* d = formula_.data();
    const int32_t row = LoadU16(d);
    const int32_t col = LoadU16(d + 2);
    const uint16_t style = Style(LoadU16(d + 4));
    const uint8_t* result = d + 6;
    // Layout: row, column, XF, an 8-byte cached result at byte 6, options at 14, token length at
    // 20 and tokens from 22; whatever follows the tokens is extra data.
    const uint16_t options = LoadU16(d + 14);
    size_t tokenLength = LoadU16(d + 20);
    if (22 + tokenLength > r.Length) throw Exception("Formula tokens run past the end of its record");
    const uint8_t* tokens = d + 22;
    const uint8_t* extra = tokens + tokenLength;
    size_t extraLength = r.Length - 22 - tokenLength;
    TXLSFormulaHelper& helper = cells_->FormulaHelper();

    // A first token byte 0x01 is what the code treats as pointing elsewhere. Options bit 0x08 then
    // chooses the shared-formula branch, and otherwise the array branch is tried.
    const bool pointsElsewhere = tokenLength >= 1 && tokens[0] == 0x01;
    if (pointsElsewhere && (options & 0x08)) {
        // A cell of a shared formula: the SHRFMLA record follows the first cell of its range.
        const uint16_t next = stream_.PeekRecordId();
        if (next == kShrFmla || next == kShrFmlaOld) {
            uint16_t id = 0, length = 0;
            stream_.NextRecord(id, length);
            const uint8_t* s = stream_.ViewData(length);
            RequireLength(length, 10);
            const size_t sharedLength = LoadU16(s + 8);
            if (10 + sharedLength > length) throw Exception("Formula tokens run past the end of its record");
            TSharedFormula shared;
            // SHRFMLA stores first row, last row, first column and last column at bytes 0, 2, 4
            // and 5. The tokens follow the 16-bit length at byte 8.
            shared.Range = TXLSCellArea{s[4], LoadU16(s), s[5], LoadU16(s + 2)};
            shared.Tokens.assign(s + 10, s + 10 + sharedLength);
            sharedFormulas_.push_back(std::move(shared));
        }
        // The base cell: row, then column (16-bit in BIFF8, 8-bit before).
        const size_t needed = version_ == xvExcel97 ? 5 : 4;
        if (tokenLength < needed) throw Exception("Formula tokens run past the end of its record");
        const int32_t baseRow = LoadU16(tokens + 1);
        const int32_t baseCol = version_ == xvExcel97 ? LoadU16(tokens + 3) : tokens[3];
        const TSharedFormula* found = nullptr;
        // The first stored shared formula whose range holds the base cell wins; sharedFormulas_
        // only grows while the sheet is read.
        for (const auto& shared : sharedFormulas_) {
            if (shared.Range.Contains(baseCol, baseRow)) {
                found = &shared;
                break;
            }
        }
        if (!found)
            throw Exception(Format("Fixup error in shared formula at C=%d,R=%d (%s)", col, row,
                                   CellReference(col, row).c_str()));
        // The shared tokens stand for this cell unrelocated: values come from the cached result.
        tokens = found->Tokens.data();
        tokenLength = found->Tokens.size();
        // The extra data of this cell is dropped along with its tokens; the cell then goes on to
        // the result handling at the end of this method.
        extra = nullptr;
        extraLength = 0;
    } else if (pointsElsewhere) {
        // A cell of an array formula: the ARRAY record follows the first cell of its range.
        bool member = false;
        if (stream_.PeekRecordId() == kArray) {
            uint16_t id = 0, length = 0;
            stream_.NextRecord(id, length);
            const uint8_t* a = stream_.ViewData(length);
            RequireLength(length, 14);
            const size_t arrayLength = LoadU16(a + 12);
            if (14 + arrayLength > length) throw Exception("Formula tokens run past the end of its record");
            arrayAnchor_.Valid = true;
            // Only the anchor cell, the one followed by ARRAY, carries the tokens and gets
            // FormulaType 1 with its range. Later cells inside the range get FormulaType 4 and
            // point to the range's first cell as Master, with no body staged.
            arrayAnchor_.Range = TXLSCellArea{a[4], LoadU16(a), a[5], LoadU16(a + 2)};
            arrayAnchor_.Options = LoadU16(a + 6);
            arrayAnchor_.Tokens.assign(a + 14, a + 14 + arrayLength);
            arrayAnchor_.Extra.assign(a + 14 + arrayLength, a + length);
            helper.Clear();
            helper.Col = col;
            helper.Row = row;
            helper.Style = style;
            helper.HasRange = true;
            helper.Range = arrayAnchor_.Range;
            helper.FormulaType = 1;
            StageBody(arrayAnchor_.Tokens.data(), arrayAnchor_.Tokens.size(), arrayAnchor_.Extra.data(),
                      arrayAnchor_.Extra.size());
            // Bit 0 of the ARRAY options is carried over into the helper's options.
            if (arrayAnchor_.Options & 1) helper.Options |= 1;
            member = true;
        } else if (arrayAnchor_.Valid && arrayAnchor_.Range.Contains(col, row)) {
            helper.Clear();
            helper.Col = col;
            helper.Row = row;
            helper.Style = style;
            helper.FormulaType = 4;
            helper.Master = TXLSCellPos{arrayAnchor_.Range.FirstCol, arrayAnchor_.Range.FirstRow};
            member = true;
        } else {
            // A pointing cell outside the remembered range invalidates it, and is stored below as
            // an ordinary formula with its own tokens.
            arrayAnchor_.Valid = false;
        }
        if (member) {
            std::u16string text;
            // For array cells, a following STRING record is taken as the result before the cached
            // bytes are looked at.
            if (ReadStringResult(text)) {
                helper.SetTextResult(text);
            } else if (IsSpecialResult(result)) {
                switch (result[0]) {
                    case 1: helper.SetBooleanResult(result[2] != 0); break;
                    case 2: helper.SetErrorResult(MapBiffError(result[2])); break;
                    default: helper.SetTextResult(u""); break;   // text without its STRING: empty
                }
            } else {
                helper.SetNumberResult(LoadF64(result));
            }
            cells_->StoreFormula();
            return;
        }
    }

    if (IsSpecialResult(result)) {
        helper.Clear();
        helper.Col = col;
        helper.Row = row;
        helper.Style = style;
        StageBody(tokens, tokenLength, extra, extraLength);
        StoreSpecialResult(result, true);
        return;
    }
    // Without tokens there is no formula to keep, so the record adds nothing to the store.
    if (tokenLength == 0) return;   // a number result without a formula is not stored
    helper.Clear();
    helper.Col = col;
    helper.Row = row;
    helper.Style = style;
    StageBody(tokens, tokenLength, extra, extraLength);
    helper.SetNumberResult(LoadF64(result));
    cells_->StoreFormula();
}

// FORMULA of the generations before BIFF5: BIFF3/4 as row, column, XF, result (8), options (2),
// token length (2), tokens; BIFF2 as row, column, three attribute bytes, result (8), options (1),
// token length (1), tokens. Their text results follow in a STRING record.
void TBiffReader::ReadFormulaOld(const TRecord& r) {
    const bool biff2 = r.Id == kFormula;
    // BIFF2 has an 8-bit column, no XF, its result at byte 7 and an 8-bit token length at byte 16,
    // so its tokens start at 17. BIFF3/4 has a 16-bit length at 16 and tokens from 18.
    const size_t tokensAt = biff2 ? 17 : 18;
    RequireLength(r.Length, tokensAt);
    formula_.assign(r.Data, r.Data + r.Length);
    const uint8_t* d = formula_.data();
    const int32_t row = LoadU16(d);
    const int32_t col = biff2 ? d[2] : LoadU16(d + 2);
    const uint16_t style = biff2 ? 0 : Style(LoadU16(d + 4));
    const uint8_t* result = d + (biff2 ? 7 : 6);
    const size_t tokenLength = biff2 ? d[16] : LoadU16(d + 16);
    if (tokensAt + tokenLength > r.Length) throw Exception("Formula tokens run past the end of its record");
    TXLSFormulaHelper& helper = cells_->FormulaHelper();
    helper.Clear();
    helper.Col = col;
    helper.Row = row;
    helper.Style = style;
    // Everything after the tokens is staged as extra data. Unlike ReadFormula, a zero token length
    // is still stored.
    StageBody(d + tokensAt, tokenLength, d + tokensAt + tokenLength, r.Length - tokensAt - tokenLength);
    if (IsSpecialResult(result)) {
        // false: these generations are not checked for a SHRFMLA record in place of the STRING
        // record.
        StoreSpecialResult(result, false);
        return;
    }
    helper.SetNumberResult(LoadF64(result));
    cells_->StoreFormula();
}

// Reads a stream that has cells but no workbook globals into one sheet named "Sheet1". Formatting
// records are read in passing and any other record is skipped by its length, until an EOF record
// or the end of the stream.
void TBiffReader::ReadBareWorksheet() {
    TWbDataWorksheet& sheet = workbook_.Worksheets().AddWorksheetData(1);
    sheet.Name = u"Sheet1";
    cells_ = &sheet.Cells();
    uint16_t id = 0, length = 0;
    while (stream_.NextRecord(id, length)) {
        if (id == kEof) break;
        if (IsCellRecord(id, kInBareFile)) {
            DispatchCell(View(id, length));
            continue;
        }
        switch (id) {
            case kCodePage: ReadCodePage(View(id, length)); break;
            case kDateMode: ReadDateMode(View(id, length)); break;
            case kFont: ReadFont(View(id, length), TFontLayout::Biff2); break;
            case kFont34: ReadFont(View(id, length), TFontLayout::Biff34); break;
            case kFormat: case kFormat23: ReadFormat(View(id, length)); break;
            case kXf2: case kXf3: case kXf4: ReadXf(View(id, length)); break;
            default: Skip(length); break;
        }
    }
}

} // namespace tessaly
