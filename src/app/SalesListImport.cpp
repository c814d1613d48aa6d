// Btn_importClick: reads the first sheet of a sales-list workbook into the line table, with the
// three totals, a summary message and a warning when the invoice limit is exceeded.
#include <cmath>

#include "app/CellPlace.h"
#include "app/ErrorMessages.h"
#include "app/LineArithmetic.h"
#include "app/MainForm.h"
#include "app/NumberTexts.h"
#include "core/Utf.h"
#include "platform/Paths.h"

namespace tessaly {

namespace {

constexpr const char* kPasswordPrompt = "此工作簿受密码保护，请输入打开密码：";
constexpr const char* kPasswordWrongPrompt = "密码不正确\r\n此工作簿受密码保护，请输入打开密码：";

constexpr int32_t kAmountColumn = 5;   // F
constexpr int32_t kRateColumn = 6;     // G

// Resumes the view's updates however the import ends.
class UpdateSuspension {
public:
    explicit UpdateSuspension(TLineTable& table) : table_(table) { table_.BeginUpdate(); }
    ~UpdateSuspension() { Resume(); }
    UpdateSuspension(const UpdateSuspension&) = delete;
    UpdateSuspension& operator=(const UpdateSuspension&) = delete;
    void Resume() {
        if (active_) table_.EndUpdate();
        active_ = false;
    }

private:
    TLineTable& table_;
    bool active_ = true;
};

// The message about a cell that could not be taken: the counted row and column as the first
// line, then the cell as Excel names it, with its content: "（Excel 单元格 G3：“13%”）".
std::string CellMessage(const TXLSWorksheet& sheet, int32_t row, int32_t col, const char* kind) {
    std::string message = "第" + std::to_string(row) + "行第" + std::to_string(col) + "列" +
                          "数据格式错误，请参照模板填写开票清单表格。" + kind;
    message += "\r\n（Excel 单元格 " + ExcelCellAddress(col, row);
    try {
        message += "：" + QuotedCellContent(Utf16ToUtf8(sheet.CellText(col, row)));
    } catch (const std::exception&) {
        // the address alone
    }
    return message + "）";
}

std::string LineCountText(int lines) { return "共 " + std::to_string(lines) + " 行"; }

// A cell's text, trimmed, in buffers the whole import reuses.
class CellTextReader {
public:
    std::string_view Read(const TXLSWorksheet& sheet, int32_t col, int32_t row) {
        utf8_.clear();
        sheet.AppendCellTextUtf8(col, row, utf8_);
        return TrimmedText(utf8_);
    }

private:
    std::string utf8_;
};

// Takes the cell (col, row) into the record as the cell's kind says; the amount or the rate of
// the line when it is column F or G. False when taking or storing failed (`kind` names how).
bool TakeCell(const TXLSWorksheet& sheet, int32_t col, int32_t row, TLineTable& lines, int record,
              long double& amount, long double& rate, const char*& kind, CellTextReader& reader) {
    const int item = col + 1;
    const bool numeric = col == kAmountColumn || col == kRateColumn;
    kind = "（String）";
    try {
        switch (sheet.CellKind(col, row)) {
            case xckString: {
                const std::string_view text = reader.Read(sheet, col, row);
                if (!numeric) {
                    lines.SetValue(record, item, TLineValue::Text(text));
                    return true;
                }
                double value = static_cast<double>(StrToFloat(text));
                if (col == kAmountColumn) value = RoundToDecimals(value, 2);
                lines.SetValue(record, item, TLineValue::Float(value));
                (col == kAmountColumn ? amount : rate) = value;
                return true;
            }
            case xckNumber:
            case xckNumberFormula: {
                if (numeric) kind = "（Float）";
                double value = sheet.CellNumber(col, row);
                if (col == kAmountColumn) value = RoundToDecimals(value, 2);
                lines.SetValue(record, item, TLineValue::Float(value));
                if (numeric) (col == kAmountColumn ? amount : rate) = value;
                return true;
            }
            case xckStringFormula:
                // Stored as text; it counts neither as the amount nor as the rate.
                lines.SetValue(record, item, TLineValue::Text(reader.Read(sheet, col, row)));
                return true;
            default:
                return true;   // blanks, booleans, errors: nothing is stored
        }
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

void TmainForm::Btn_importClick() {
    // 1-2: the workbook
    if (platform::FileExists(edReadFilename)) {
        dlgOpen.InitialDir = platform::ExtractFilePath(edReadFilename);
        dlgOpen.FileName = platform::ExtractFileName(edReadFilename);
    } else {
        dlgOpen.InitialDir = OpenFolder;
        dlgOpen.FileName.clear();
    }
    if (!ui_.Execute(dlgOpen)) return;
    edReadFilename = dlgOpen.FileName;

    // 3: whether the amounts include tax
    TaxInclusive = ui_.MessageDlg(kTaxQuestion, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) == TModalResult::Yes;
    ShowTaxInclusiveCaptions();

    // 4-5
    Edit_XMLFilename.clear();
    Edit_JeHJ.clear();
    Edit_JeBhsHJ.clear();
    Edit_SeHJ.clear();
    StatusPanels[2].clear();
    LineCount = 0;
    Lines.SetRecordCount(0);
    UpdateSuspension suspended(Lines);

    // 6-7: a workbook that cannot be read ends the import here. A reader's failure that names
    // no kind of its own means the workbook is damaged; so does a workbook without a sheet.
    // An encrypted workbook that the default passwords do not open asks for its password until
    // it opens or the clerk cancels, which ends the import with the table empty.
    XLS.SetFilename(edReadFilename);
    TXLSWorksheet* first = nullptr;
    std::string password = WorkbookPassword;
    for (;;) {
        try {
            XLS.SetPassword(Utf8ToUtf16(password));
            XLS.LoadWorkbook();
            XLS.SetPassword({});
            first = &XLS.SheetAt(0);
            break;
        } catch (const std::exception& error) {
            XLS.SetPassword({});
            const TErrorKind kind = ErrorKindOf(error);
            const bool passwordError = kind == TErrorKind::PasswordNeeded || kind == TErrorKind::PasswordWrong;
            const char* prompt = kind == TErrorKind::PasswordWrong ? kPasswordWrongPrompt : kPasswordPrompt;
            const TPasswordAnswer answer = passwordError ? ui_.AskPassword(prompt, password) : TPasswordAnswer::NoUser;
            if (answer == TPasswordAnswer::Cancelled) return;
            if (answer == TPasswordAnswer::NoUser)
                throw EPlacedError(error, kind == TErrorKind::Unknown ? TErrorKind::DamagedWorkbook : kind,
                                   "文件：" + edReadFilename);
        }
    }
    TXLSWorksheet& sheet = *first;
    Lines.SetRecordCount(0);
    TInvoiceTotals totals;

    // 8: only the heading row, or nothing at all
    sheet.RecalcUsedArea();
    const int32_t firstRow = sheet.FirstUsedRow();
    const int32_t lastRow = sheet.LastUsedRow();
    if (lastRow <= firstRow) {
        StatusPanels[2] = LineCountText(0);
        return;
    }
    int lineCount = 0;
    CellTextReader reader;

    // 9-10: sheet row r is record r - 1. The records are made as the walk reaches them rather
    // than all at once: the list usually ends long before the last formatted row, and the end
    // state is the same.
    for (int32_t r = firstRow + 1; r <= lastRow; ++r) {
        if (Lines.RecordCount() < r) Lines.SetRecordCount(r);
        const int record = r - 1;
        long double amount = 0;
        long double rate = 0;
        Lines.SetValue(record, liNumber, TLineValue::Integer(r));
        for (int32_t c = sheet.FirstUsedCol(); c <= sheet.LastUsedCol(); ++c) {
            const char* kind = nullptr;
            if (!TakeCell(sheet, c, r, Lines, record, amount, rate, kind, reader)) ui_.ShowMessage(CellMessage(sheet, r, c, kind));
        }
        const TLineValue& name = Lines.Value(record, liName);
        if (name.Kind() == TLineValueKind::Text ? IsBlankText(name.AsTextValue()) : IsBlankText(name.ToText())) {
            Lines.SetRecordCount(r - 1);
            break;
        }
        totals.AddLine(amount, rate, TaxInclusive);
        ++lineCount;
    }

    // 11
    suspended.Resume();
    Lines.ApplyBestFit();

    // 12-14
    const std::string withTax = FormatTwoDecimals(totals.WithTax);
    const std::string withoutTax = FormatTwoDecimals(totals.WithoutTax);
    const std::string tax = FormatTwoDecimals(totals.Tax);
    ui_.MessageDlg("本开票清单合计数\r\n\r\n" + std::string("　含税金额合计：") + withTax + "\r\n" + "不含税金额合计：" +
                       withoutTax + "\r\n" + "　　　税额合计：" + tax,
                   TMsgDlgType::Information, TMsgDlgButtons::OK);
    // No limit selected: nothing to warn about.
    if (OverInvoiceLimit(withoutTax)) ui_.MessageDlg(LimitNoteText(), TMsgDlgType::Warning, TMsgDlgButtons::OK);
    Edit_JeHJ = withTax;
    Edit_JeBhsHJ = withoutTax;
    Edit_SeHJ = tax;
    StatusPanels[2] = LineCountText(lineCount);
    LineCount = lineCount;
}

} // namespace tessaly
