#include "xlsx/XLSStoreSink.h"

#include <climits>
#include <cmath>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Utf.h"
#include "workbook/WbManager.h"
#include "xlsx/XmlValues.h"

namespace tessaly {

namespace {

uint16_t CheckedStyle(int64_t style) {
    if (style < 0 || style > 0xFFFF) throw EListError(style);
    return static_cast<uint16_t>(style);
}

// A text value (v) of a cell, its _xHHHH_ escapes decoded.
std::u16string XStringOf(const std::string& v) {
    std::u16string text = Utf8ToUtf16(v);
    DecodeXStringEscapes(text);
    return text;
}

} // namespace

void TXLSStoreSink::BeginSheet(TXLSCellStore& cells) {
    sharedFormulas_.clear();
    areas_.Clear();
    cells_ = &cells;
}

void TXLSStoreSink::EndSheet() { cells_ = nullptr; }

// Rich texts: a run with rPr starts a font run of that font; the text before the first such run
// (a t before the runs, or a first run without rPr) keeps the cell's font. A run font that the
// style table does not hold yet is added to it.
void TXLSStoreSink::SharedString(const TXLSXText& item) {
    TWbDataSST& sst = manager_.SST();
    if (item.RunCount == 0) {
        sst.AppendString(item.Text);
        return;
    }
    TWbDataStyleSheet& styles = manager_.StyleSheet();
    text_ = item.Text;
    std::vector<TWbFontRun> runs;
    runs.reserve(item.RunCount);
    for (size_t i = 0; i < item.RunCount; ++i) {
        const TXLSXRun& run = item.Runs[i];
        if (run.HasRPr || !text_.empty()) {
            const int32_t font = run.HasRPr ? FontFor(run.Font) : 0;
            styles.AddFontUse(font);
            runs.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(font)});
        }
        text_ += run.Text;
    }
    sst.AppendRichString(text_, runs);
}

// The style table's font equal to `font` (the first one, as the table's own lookup finds it), or a
// new entry. The fonts are indexed by a hash of their description, so that a workbook with many
// fonts and many rich strings is not read in quadratic time.
int32_t TXLSStoreSink::FontFor(const TWbFont& font) {
    TWbDataStyleSheet& styles = manager_.StyleSheet();
    auto key = [](const TWbFont& f) {
        uint64_t h = std::hash<double>()(f.Size);
        auto mix = [&](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
        for (char16_t c : f.Name) {
            // Letters that the table compares without regard to case hash alike.
            if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0xFF21 && c <= 0xFF3A))
                c = static_cast<char16_t>(c + 0x20);
            mix(c);
        }
        mix(f.Charset | (f.Family << 8) | (f.Underline << 16) | (f.VertAlign << 24) | (uint64_t{f.Scheme} << 32));
        mix(f.Bold | (f.Italic << 1) | (f.Strike << 2) | (f.Condense << 3) | (f.Extend << 4) | (f.Outline << 5) |
            (f.Shadow << 6));
        mix(f.Color);
        return h;
    };
    for (; fontsIndexed_ < styles.FontCount(); ++fontsIndexed_)
        fontIndex_.emplace(key(styles.FontAt(fontsIndexed_)), fontsIndexed_);
    const uint64_t k = key(font);
    int32_t found = -1;
    const auto [first, last] = fontIndex_.equal_range(k);
    for (auto it = first; it != last; ++it)
        if ((found < 0 || it->second < found) && styles.FontAt(it->second).SameAs(font)) found = it->second;
    if (found >= 0) return found;
    found = styles.AddFont(font);
    fontIndex_.emplace(k, found);
    fontsIndexed_ = found + 1;
    return found;
}

void TXLSStoreSink::Row(const TXLSXRow& row) {
    if (row.Index > kMaxRow) throw Exception(Format("Invalid row number \"%d\"", row.Index + 1));
    TXLSRowRecord record;
    record.Style = CheckedStyle(row.Style);
    record.Options = row.Options;
    record.OutlineLevel = row.OutlineLevel;
    record.Height = -1;
    if (row.Height != 0) {
        const double twips = std::round(row.Height * 20);
        if (twips >= 0 && twips <= 32767) record.Height = static_cast<int16_t>(twips);
    }
    cells_->StoreRowRecord(row.Index, record);
}

void TXLSStoreSink::Cell(const TXLSXCell& cell) {
    const int32_t col = cell.Col, r = cell.Row;
    const uint16_t style = CheckedStyle(cell.Style);
    if (cell.HasF) {
        StoreFormulaCell(cell, style);
        return;
    }
    if (!areas_.Empty()) {
        if (const TXLSFormulaAreas::Area* area = areas_.Find(col, r)) {
            StoreAreaMember(*area, cell, style);
            return;
        }
    }
    const std::string& v = cell.V;
    TXLSCellStore& cells = *cells_;
    if (!cell.HasValue) {
        if (cell.Type == ctInlineString) {
            cells.StoreText(col, r, cell.HasIs ? std::u16string_view(cell.IsText) : std::u16string_view(), style);
        } else {
            cells.StoreBlank(col, r, style);
        }
        return;
    }
    switch (cell.Type) {
    case ctNumber:
        cells.StoreNumber(col, r, cell.NumberValid ? cell.Number : 0, style);
        break;
    case ctSharedString:
        cells.StoreSharedString(col, r, static_cast<uint32_t>(cell.Index), style);
        break;
    case ctBoolean:
        cells.StoreBoolean(col, r, ParseXmlBool(v, false), style);
        break;
    case ctError:
        cells.StoreError(col, r, ErrorCodeOf(std::string_view(v)), style);
        break;
    case ctString:
        // A text without a formula: spilled dynamic-array results, and several generators.
        text_.clear();
        AppendUtf8ToUtf16(v, text_);
        DecodeXStringEscapes(text_);
        cells.StoreText(col, r, text_, style);
        break;
    case ctDate: {
        double serial;
        if (ParseIsoDateSerial(v, manager_.Workbook().Date1904, serial)) {
            cells.StoreNumber(col, r, serial, style);
        } else {
            text_.clear();
            AppendUtf8ToUtf16(v, text_);
            cells.StoreText(col, r, text_, style);
        }
        break;
    }
    case ctInlineString:
        if (cell.HasIs) {
            cells.StoreText(col, r, cell.IsText, style);
        } else {
            text_.clear();
            AppendUtf8ToUtf16(v, text_);
            DecodeXStringEscapes(text_);
            cells.StoreText(col, r, text_, style);
        }
        break;
    }
}

// The cached result of a formula cell, by the cell's type.
void TXLSStoreSink::SetCachedResult(const TXLSXCell& cell) {
    TXLSFormulaHelper& h = cells_->FormulaHelper();
    const std::string& v = cell.V;
    if (!cell.HasValue && !(cell.Type == ctInlineString && cell.HasIs)) {
        // A formula that was never calculated (generators often write none): its result is
        // unknown, which an empty text says; a number 0 would pass for a real value.
        h.SetTextResult(std::u16string());
        return;
    }
    switch (cell.Type) {
    case ctBoolean:
        h.SetBooleanResult(ParseXmlBool(v, false));
        break;
    case ctNumber:
        h.SetNumberResult(cell.NumberValid ? cell.Number : 0);
        break;
    case ctError:
        h.SetErrorResult(ErrorCodeOf(std::string_view(v)));
        break;
    case ctString:
        h.SetTextResult(XStringOf(v));
        break;
    case ctSharedString:
        // Gnumeric writes every text result as a shared string.
        h.SetTextResult(manager_.SST().StringAt(static_cast<int32_t>(cell.Index)));
        break;
    case ctInlineString:
        h.SetTextResult(cell.HasIs ? cell.IsText : XStringOf(v));
        break;
    case ctDate: {
        double serial;
        if (ParseIsoDateSerial(v, manager_.Workbook().Date1904, serial)) h.SetNumberResult(serial);
        else h.SetTextResult(Utf8ToUtf16(v));
        break;
    }
    }
}

void TXLSStoreSink::StoreFormulaCell(const TXLSXCell& cell, uint16_t style) {
    const int32_t col = cell.Col, row = cell.Row;
    TXLSFormulaHelper& h = cells_->FormulaHelper();
    const TXLSXFormula& f = cell.F;
    h.Clear();
    h.Col = col;
    h.Row = row;
    h.Style = style;
    uint8_t options = static_cast<uint8_t>((f.Bx ? 2 : 0) | (f.Ca ? 4 : 0));
    auto registerArea = [&](const TXLSCellArea& area, bool array) { areas_.Add({area, array, {col, row}}); };
    switch (f.Type) {
    case ftNormal:
        h.FormulaType = 0;
        h.SetFormulaText(Utf8ToUtf16(f.Text));
        break;
    case ftArray: {
        h.FormulaType = 1;
        TXLSCellArea area;
        if (ParseCellArea(f.Ref, area)) {
            h.HasRange = true;
            h.Range = area;
            registerArea(area, true);
        }
        if (f.Aca) options |= 1;
        h.SetFormulaText(Utf8ToUtf16(f.Text));
        break;
    }
    case ftDataTable: {
        h.FormulaType = 2;
        h.HasTable = true;
        h.TableFlags = static_cast<uint8_t>((f.Dt2D ? 4 : 0) | (f.Dtr ? 8 : 0) | (f.Del1 ? 1 : 0) | (f.Del2 ? 2 : 0));
        if (!f.R1.empty()) {
            ParseCellRef(f.R1, h.Input1.Col, h.Input1.Row);
            ParseCellRef(f.R2, h.Input2.Col, h.Input2.Row);
        }
        TXLSCellArea area;
        if (ParseCellArea(f.Ref, area)) registerArea(area, false);
        break;
    }
    case ftShared:
        h.FormulaType = 0;
        if (f.HasText && !f.Text.empty()) {
            SharedFormula& shared = sharedFormulas_[f.Si];
            shared.Master = {col, row};
            if (!ParseCellArea(f.Ref, shared.Area)) shared.Area = {col, row, col, row};
            shared.Text = Utf8ToUtf16(f.Text);
            h.SetFormulaText(shared.Text);
        } else {
            // A dependent cell takes the master's formula; one outside the block gets none.
            const auto it = sharedFormulas_.find(f.Si);
            if (it != sharedFormulas_.end() && it->second.Area.Contains(col, row)) h.SetFormulaText(it->second.Text);
        }
        break;
    }
    h.Options = options;
    SetCachedResult(cell);
    cells_->StoreFormula();
}

void TXLSStoreSink::StoreAreaMember(const TXLSFormulaAreas::Area& area, const TXLSXCell& cell, uint16_t style) {
    TXLSFormulaHelper& h = cells_->FormulaHelper();
    h.Clear();
    h.Col = cell.Col;
    h.Row = cell.Row;
    h.Style = style;
    h.FormulaType = area.Array ? 3 : 5;
    h.Master = area.Master;
    SetCachedResult(cell);
    cells_->StoreFormula();
}

} // namespace tessaly
