#include "app/InvoiceFileBuilder.h"

#include "app/CellPlace.h"
#include "app/ErrorMessages.h"
#include "app/InvoiceXml.h"
#include "app/LineArithmetic.h"
#include "app/NumberTexts.h"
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

class Builder {
public:
    Builder(const TLineTable& lines, bool taxInclusive) : lines_(lines), taxInclusive_(taxInclusive) {}

    TInvoiceFileText Build(const TInvoiceFields& fields, const std::vector<TInvoicePart>& parts) {
        xml_.Open("Kp");
        xml_.AddTextChild("Version", "2.0");
        xml_.Open("Fpxx");
        xml_.AddTextChild("Zsl", std::to_string(parts.size()));
        xml_.Open("Fpsj");
        for (const TInvoicePart& part : parts)
            if (part.End > part.First) lineCount_ += static_cast<size_t>(part.End - part.First);
        for (size_t n = 0; n < parts.size() && refusal_.empty(); ++n) Invoice(n + 1, fields, parts[n]);
        if (!refusal_.empty()) return {{}, refusal_};
        xml_.Close();   // Fpsj
        xml_.Close();   // Fpxx
        xml_.Close();   // Kp
        return {xml_.TakeBytes(), {}};
    }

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

    void Invoice(size_t number, const TInvoiceFields& fields, const TInvoicePart& part) {
        xml_.Open("Fp");
        xml_.AddTextChild("Djh", std::to_string(number));
        Field("Gfmc", fields.Gfmc, "购货单位名称");
        Field("Gfsh", fields.Gfsh, "纳税人识别号");
        Field("Gfyhzh", fields.Gfyhzh, "开户行及账号");
        Field("Gfdzdh", fields.Gfdzdh, "地址、电话");
        xml_.AddTextChild("Bz", "");
        Field("Fhr", fields.Fhr, "复核人");
        Field("Skr", fields.Skr, "收款人");
        Field("Spbmbbh", fields.Spbmbbh, "商品编码版本");
        xml_.AddTextChild("Hsbz", "0");
        xml_.Open("Spxx");
        for (int i = part.First; refusal_.empty() && i < part.End; ++i) {
            std::string scratch;
            if (IsBlankText(TextOf(lines_.Value(i, liName), scratch))) break;   // the list ends here
            Line(i, i - part.First + 1);
        }
        xml_.Close();   // Spxx
        xml_.Close();   // Fp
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
    static constexpr size_t kLinesForeseeing = 1000;

    TInvoiceXmlWriter xml_;
    std::string refusal_;
    size_t lineCount_ = 0;      // of every part
    size_t linesWritten_ = 0;
};

} // namespace

TInvoiceFileText BuildInvoiceFile(const TLineTable& lines, bool taxInclusive, const TInvoiceFields& fields,
                                  const std::vector<TInvoicePart>& parts) {
    return Builder(lines, taxInclusive).Build(fields, parts);
}

} // namespace tessaly
