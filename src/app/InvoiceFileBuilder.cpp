#include "app/InvoiceFileBuilder.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "app/CellPlace.h"
#include "app/ErrorMessages.h"
#include "app/InvoiceXml.h"
#include "app/LineArithmetic.h"
#include "app/NumberTexts.h"
#include "app/ParallelPieces.h"
#include "core/NumberText.h"
#include "core/Utf.h"

namespace tessaly {

namespace {

constexpr size_t kTaxCodeLength = 19;

// The classification code: trimmed, then padded with "0" or cut to 19 characters.
std::string TaxCodeText(const TLineValue& value) {
    const std::string text = TrimText(value.ToText());
    std::string result;   // counted in characters (an invalid sequence is one U+FFFD)
    size_t characters = 0;
    for (size_t i = 0; i < text.size() && characters < kTaxCodeLength; ++characters) {
        const size_t start = i;
        const char32_t c = NextUtf8Character(text, i);
        if (c == 0xFFFD) AppendUtf8(c, result);
        else result.append(text, start, i - start);
    }
    result.append(kTaxCodeLength - characters, '0');
    return result;
}

// The value's text form without a copy where it is text; `scratch` holds it otherwise.
std::string_view TextOf(const TLineValue& value, std::string& scratch) {
    if (value.Kind() == TLineValueKind::Text) return value.AsTextValue();
    scratch = value.ToText();
    return scratch;
}

std::string ControlCharacterInField(const char* field) {
    return std::string("【") + field + "】中含有XML文件不能保存的控制字符，请删除后再生成开票文件！";
}

std::string ControlCharacterInLine(int line, const std::string& column) {
    return "开票清单的第 " + std::to_string(line) + " 行【" + column +
           "】中含有XML文件不能保存的控制字符，请在Excel表中修改后再导入！";
}

// Where a value that is not a number lies: its line by 序号, its column by caption, and the cell
// of the workbook it came from.
std::string NotANumberPlace(const TLineTable& lines, int record, int item, const std::string& value) {
    return "序号 " + std::to_string(LineNumberOf(lines, record)) + "【" + lines.Caption(item) + "】的值" +
           QuotedCellContent(value) + "不是数字（Excel 单元格 " + LineCellAddress(lines, record, item) +
           "），开票文件没有生成。";
}

// Where a piece of the file starts or ends: before line `Record` of invoice `Part`, which is
// before the invoice itself when that is its first line. {parts.size(), 0} is the file's end.
struct Place {
    size_t Part = 0;
    int Record = 0;
};

// Writes one piece of the file: the invoices and lines from one place to another. The first
// piece begins the file, the last one ends it; a piece in between starts inside the elements
// the pieces before it opened.
class Builder {
public:
    Builder(const TLineTable& lines, bool taxInclusive, const TInvoiceFields& fields,
            const std::vector<TInvoicePart>& parts, const std::vector<int>& ends)
        : lines_(lines), taxInclusive_(taxInclusive), fields_(fields), parts_(parts), ends_(ends) {}

    // Writes the piece [from, to) holding `lineCount` lines; a line or field XML cannot carry
    // stops it (Refusal() says why).
    void Write(Place from, Place to, bool first, bool last, size_t lineCount) {
        lineCount_ = lineCount;
        if (first) {
            xml_.Open("Kp");
            xml_.AddTextChild("Version", "2.0");
            xml_.Open("Fpxx");
            xml_.AddTextChild("Zsl", std::to_string(parts_.size()));
            xml_.Open("Fpsj");
        } else {
            const bool insideInvoice = from.Record != parts_[from.Part].First;
            xml_.Continue(insideInvoice ? std::initializer_list<std::string_view>{"Kp", "Fpxx", "Fpsj", "Fp", "Spxx"}
                                        : std::initializer_list<std::string_view>{"Kp", "Fpxx", "Fpsj"});
        }
        for (size_t n = from.Part; n < parts_.size() && refusal_.empty(); ++n) {
            const TInvoicePart& part = parts_[n];
            const int begin = n == from.Part ? from.Record : part.First;
            if (n == to.Part && to.Record == part.First) break;   // the next piece starts with it
            const int end = n == to.Part ? to.Record : ends_[n];
            if (begin == part.First) InvoiceStart(n + 1);
            for (int i = begin; refusal_.empty() && i < end; ++i) Line(i, i - part.First + 1);
            if (end < ends_[n]) break;   // the next piece goes on with this invoice
            xml_.Close();   // Spxx
            xml_.Close();   // Fp
        }
        if (last && refusal_.empty()) {
            xml_.Close();   // Fpsj
            xml_.Close();   // Fpxx
            xml_.Close();   // Kp
        }
    }
    const std::string& Refusal() const { return refusal_; }
    std::string TakeBytes() { return xml_.TakeBytes(); }

private:
    // A field the user typed: refused with a message when XML cannot carry it.
    void Field(const char* element, const std::string& text, const char* label) {
        if (refusal_.empty() && !xml_.AddTextChild(element, text)) refusal_ = ControlCharacterInField(label);
    }
    // A line's cell: refused with a message naming the line and the column.
    void Cell(int record, const char* element, std::string_view value, int item) {
        if (refusal_.empty() && !xml_.AddTextChild(element, value))
            refusal_ = ControlCharacterInLine(record + 1, lines_.Caption(item));
    }
    // A number column read back as a number; text that is not one stops the export.
    long double Number(int record, int item) const {
        // Integers and currency read back from their texts are these values exactly: the
        // division is correctly rounded as the reading of "12.35" is.
        const TLineValue& cell = lines_.Value(record, item);
        if (cell.Kind() == TLineValueKind::Integer) return static_cast<long double>(cell.AsInteger());
        if (cell.Kind() == TLineValueKind::Currency) return static_cast<long double>(cell.AsCurrency().Scaled) / 10000;
        std::string scratch;
        const std::string_view value = TextOf(lines_.Value(record, item), scratch);
        try {
            return StrToFloat(value);
        } catch (const EConvertError& error) {
            throw EPlacedError(error, TErrorKind::NotANumber,
                               NotANumberPlace(lines_, record, item, std::string(value)));
        }
    }

    // An invoice up to its first goods line: the fields every invoice carries.
    void InvoiceStart(size_t number) {
        xml_.Open("Fp");
        xml_.AddTextChild("Djh", std::to_string(number));
        Field("Gfmc", fields_.Gfmc, "购货单位名称");
        Field("Gfsh", fields_.Gfsh, "纳税人识别号");
        Field("Gfyhzh", fields_.Gfyhzh, "开户行及账号");
        Field("Gfdzdh", fields_.Gfdzdh, "地址、电话");
        xml_.AddTextChild("Bz", "");
        Field("Fhr", fields_.Fhr, "复核人");
        Field("Skr", fields_.Skr, "收款人");
        Field("Spbmbbh", fields_.Spbmbbh, "商品编码版本");
        xml_.AddTextChild("Hsbz", "0");
        xml_.Open("Spxx");
    }

    void Line(int i, int xh) {
        // After the first lines the file's size is foreseeable: room for it with a margin.
        if (++linesWritten_ == kLinesForeseeing && lineCount_ > 2 * kLinesForeseeing)
            xml_.Reserve(xml_.Size() / kLinesForeseeing * lineCount_ / 100 * 115);
        std::string scratch;
        const auto text = [&](int item) { return TextOf(lines_.Value(i, item), scratch); };
        xml_.Open("Sph");
        xml_.AddTextChild("Xh", std::to_string(xh));
        Cell(i, "Spmc", text(liName), liName);
        Cell(i, "Ggxh", text(liModel), liModel);
        Cell(i, "Jldw", text(liUnit), liUnit);
        if (!refusal_.empty()) return;

        const long double rate = Number(i, liRate);
        if (IsPresentValue(lines_.Value(i, liQuantity)) && IsPresentValue(lines_.Value(i, liPrice))) {
            const long double price = ExportValueWithoutTax(Number(i, liPrice), rate, taxInclusive_);
            Cell(i, "Sl", text(liQuantity), liQuantity);
            xml_.AddTextChild("Dj", FormatGeneral(price, 18));
        } else {
            xml_.AddTextChild("Sl", "");
            xml_.AddTextChild("Dj", "");
        }
        const long double amount = ExportValueWithoutTax(Number(i, liAmount), rate, taxInclusive_);
        xml_.AddTextChild("Je", FormatGeneral(amount, 18));
        Cell(i, "Slv", text(liRate), liRate);
        if (!refusal_.empty()) return;

        if (lines_.Value(i, liTaxCode).IsEmpty()) {
            refusal_ = "开票清单的第 " + std::to_string(i + 1) + " 行未填写【税收分类编码】，请在Excel表中填好后再导入！";
            return;
        }
        Cell(i, "Spbm", TaxCodeText(lines_.Value(i, liTaxCode)), liTaxCode);
        Cell(i, "Qyspbm", text(liOwnCode), liOwnCode);
        xml_.AddTextChild("Syyhzcbz", "0");
        xml_.AddTextChild("Kce", "0");
        xml_.AddTextChild("Lslbz", "");
        xml_.AddTextChild("Yhzcsm", "");
        xml_.Close();   // Sph
    }

    const TLineTable& lines_;
    const bool taxInclusive_;
    const TInvoiceFields& fields_;
    const std::vector<TInvoicePart>& parts_;
    const std::vector<int>& ends_;
    static constexpr size_t kLinesForeseeing = 1000;

    TInvoiceXmlWriter xml_;
    std::string refusal_;
    size_t lineCount_ = 0;      // of the piece
    size_t linesWritten_ = 0;
};

// Where each invoice's lines end: at its end, or before its first line without goods name (the
// list ends there).
std::vector<int> LineEnds(const TLineTable& lines, const std::vector<TInvoicePart>& parts) {
    std::vector<int> ends;
    ends.reserve(parts.size());
    std::string scratch;
    for (const TInvoicePart& part : parts) {
        int end = part.First;
        while (end < part.End && !IsBlankText(TextOf(lines.Value(end, liName), scratch))) ++end;
        ends.push_back(std::max(end, part.First));
    }
    return ends;
}

// Below this many lines a piece of the file is not worth a thread.
constexpr size_t kLinesPerPiece = 4096;

} // namespace

TInvoiceFileText BuildInvoiceFile(const TLineTable& lines, bool taxInclusive, const TInvoiceFields& fields,
                                  const std::vector<TInvoicePart>& parts, size_t pieceCount,
                                  const TInvoiceFileSink& sink) {
    const std::vector<int> ends = LineEnds(lines, parts);
    size_t lineCount = 0;   // of every invoice
    for (size_t n = 0; n < parts.size(); ++n) lineCount += static_cast<size_t>(ends[n] - parts[n].First);
    // A few pieces per thread, so that the first ones can be handed on while the others are made.
    const size_t threads = PieceCount(lineCount, kLinesPerPiece);
    if (pieceCount == 0)
        pieceCount = threads == 1 ? 1 : std::clamp<size_t>(lineCount / kLinesPerPiece, threads, 4 * threads);
    pieceCount = std::clamp<size_t>(pieceCount, 1, std::max<size_t>(lineCount, 1));

    // The pieces start at evenly spread lines, the first one at the file's start.
    std::vector<Place> starts{{0, parts.empty() ? 0 : parts[0].First}};
    std::vector<size_t> lineCounts;
    size_t seen = 0;   // lines of the invoices before invoice n
    size_t n = 0;
    for (size_t k = 1; k <= pieceCount; ++k) {
        const size_t from = lineCount * (k - 1) / pieceCount;
        const size_t to = lineCount * k / pieceCount;
        lineCounts.push_back(to - from);
        if (k == pieceCount) break;
        for (; seen + static_cast<size_t>(ends[n] - parts[n].First) <= to; ++n)
            seen += static_cast<size_t>(ends[n] - parts[n].First);
        starts.push_back({n, parts[n].First + static_cast<int>(to - seen)});
    }
    starts.push_back({parts.size(), 0});

    struct Piece {
        std::string Bytes;
        std::string Refusal;
        std::exception_ptr Error;
        std::atomic<bool> Made{false};
    };
    std::vector<Piece> pieces(pieceCount);
    const auto make = [&](size_t k) {
        try {
            Builder builder(lines, taxInclusive, fields, parts, ends);
            builder.Write(starts[k], starts[k + 1], k == 0, k + 1 == pieceCount, lineCounts[k]);
            pieces[k].Refusal = builder.Refusal();
            if (pieces[k].Refusal.empty()) pieces[k].Bytes = builder.TakeBytes();
        } catch (...) {
            pieces[k].Error = std::current_exception();
        }
        pieces[k].Made.store(true, std::memory_order_release);
    };
    // The calling thread hands the pieces made so far on in order, up to the first problem.
    size_t handed = 0;
    bool stopped = !sink;
    const auto hand = [&] {
        for (; !stopped && handed < pieceCount && pieces[handed].Made.load(std::memory_order_acquire); ++handed) {
            Piece& piece = pieces[handed];
            if (piece.Error || !piece.Refusal.empty()) {
                stopped = true;
                break;
            }
            sink(piece.Bytes);
            piece.Bytes = std::string();
        }
    };
    std::atomic<size_t> next{0};
    RunPieces(std::min(threads, pieceCount), [&](size_t thread) {
        for (size_t k; (k = next.fetch_add(1)) < pieceCount;) {
            make(k);
            if (thread == 0) hand();
        }
    });
    hand();

    // The first problem in the file's order decides, as if it had been written in one piece.
    TInvoiceFileText file;
    for (Piece& piece : pieces) {
        if (piece.Error) std::rethrow_exception(piece.Error);
        if (!piece.Refusal.empty()) return {{}, std::move(piece.Refusal)};
        if (!sink) file.Pieces.push_back(std::move(piece.Bytes));
    }
    return file;
}

} // namespace tessaly
