// Btn_OutputClick: writes the line table and the invoice fields of the main window as an XML
// invoice file, the import file of the invoicing software: one invoice, or with the split several
// that each stay within the invoice limit. The list is checked first.
#include "app/CellPlace.h"
#include "app/ErrorMessages.h"
#include "app/InvoiceFileBuilder.h"
#include "app/ListChecks.h"
#include "app/MainForm.h"
#include "app/NumberTexts.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace tessaly {

namespace {

constexpr size_t kInvoicesListed = 20;

// The records [First, End) of an invoice by 序号: "序号 1～12", "序号 5".
std::string LineRangeText(const TLineTable& lines, const TInvoicePart& part) {
    const int last = part.End - 1;
    if (last < part.First) return "没有商品行";
    const std::string first = "序号 " + std::to_string(LineNumberOf(lines, part.First));
    return last == part.First ? first : first + "～" + std::to_string(LineNumberOf(lines, last));
}

} // namespace

std::string TmainForm::LimitQuestionText(bool overLimit, const std::vector<std::string>& problems) const {
    std::string text;
    if (overLimit) text = LimitWarningText() + "\r\n";
    if (!problems.empty())
        text += "生成开票文件前的检查发现 " + std::to_string(problems.size()) + " 个问题，开票软件可能不接受：\r\n" +
                ListProblemsText(problems) + "\r\n";
    return text + "仍要生成开票文件吗？";
}

void TmainForm::Btn_OutputClick() {
    LastExportWritten = false;
    WrittenInvoices.clear();
    ListProblems.clear();
    if (Lines.RecordCount() == 0) {
        ui_.MessageDlg("请先导入按照模板格式填写的销货清单（Excel表格）！", TMsgDlgType::Error, TMsgDlgButtons::OK);
        return;
    }

    // With the split, a list over the limit is cut into invoices instead of being asked about; a
    // line that alone is over the limit cannot be cut. A list within the limit stays one invoice
    // (a line over the limit may be brought back by the discount line after it).
    const bool split = CheckBox_ZDCF && OverInvoiceLimit(Edit_JeBhsHJ);
    TInvoicePlan plan = PlanInvoices(Lines, TaxInclusive, split ? InvoiceLimit() : 0);
    if (plan.OverLimitRecord >= 0) {
        ui_.MessageDlg(OverLimitLineText(plan.OverLimitRecord, plan.OverLimitAmount), TMsgDlgType::Error,
                       TMsgDlgButtons::OK);
        return;
    }

    // The limit and the checks are asked about where the clerk can still act: before the file is
    // made, in one question.
    ListProblems = CheckInvoiceList(Lines, Edit_GFSH);
    const bool overLimit = !split && OverInvoiceLimit(Edit_JeBhsHJ);
    if ((overLimit || !ListProblems.empty()) &&
        ui_.MessageDlg(LimitQuestionText(overLimit, ListProblems), TMsgDlgType::Warning, TMsgDlgButtons::YesNo) !=
            TModalResult::Yes)
        return;

    const std::string lastFolder = platform::ExtractFilePath(Edit_XMLFilename);
    dlgSave.InitialDir = platform::DirectoryExists(lastFolder) ? lastFolder : SaveFolder;
    dlgSave.FileName = platform::ChangeFileExt(platform::ExtractFileName(edReadFilename), ".xml");
    if (!ui_.Execute(dlgSave)) return;
    // Edit_XMLFilename (and with it the remembered "Write" path) takes the target only once the
    // file is written: a failed export leaves it on the last file that exists.
    const std::string target = dlgSave.FileName;

    const TInvoiceFields fields{Edit_GFMC, Edit_GFSH, Edit_YHZH, Edit_GFDZDH, Edit_FHR, Edit_SKR, Edit_SPBMBBH};
    // Written whole or not at all, as it is made: a refused file or a failed save leaves an
    // existing file as it was. A refusal found after a failed write is still what is reported.
    platform::TAtomicFileWriter writer(target);
    const TInvoiceFileText file = BuildInvoiceFile(Lines, TaxInclusive, fields, plan.Parts, 0,
                                                   [&](std::string_view bytes) { writer.Write(bytes); });
    if (!file.Refusal.empty()) {   // nothing is written
        ui_.ShowMessage(file.Refusal);
        return;
    }
    try {
        writer.Commit();
    } catch (const std::exception& error) {
        throw EPlacedError(error, ErrorKindOf(error), "没有生成开票文件：" + target);
    }
    Edit_XMLFilename = LastWrittenXml = target;
    LastExportWritten = true;
    WrittenInvoices = std::move(plan.Parts);
    std::string message = target + "\r\n" + "文件导出成功！" + "\r\n" + "请在开票软件中导入该.xml文件并开具发票。";
    if (WrittenInvoices.size() > 1) message += "\r\n\r\n" + InvoiceListText();
    ui_.MessageDlg(message, TMsgDlgType::Information, TMsgDlgButtons::OK);
}

std::string TmainForm::OverLimitLineText(int record, long double amountWithoutTax) const {
    return "序号 " + std::to_string(LineNumberOf(Lines, record)) + "【" + Lines.Value(record, liName).ToText() +
           "】的不含税金额 " + FormatTwoDecimals(amountWithoutTax) + " 超过了设置的开票限额【" +
           TrimText(Combo_KPXEText()) + "】（" + FormatTwoDecimals(InvoiceLimit()) + "）（Excel 单元格 " +
           LineCellAddress(Lines, record, liAmount) + "）。\r\n" +
           "一行商品不能拆开到几张发票中：请在Excel表中把这一行分成几行（例如分开数量）后重新导入，"
           "或选择更高的开票限额。开票文件没有生成。";
}

std::string TmainForm::InvoiceListText() const {
    std::string text = "清单的不含税金额合计超过了开票限额【" + TrimText(Combo_KPXEText()) + "】，已拆分为 " +
                       std::to_string(WrittenInvoices.size()) + " 张发票：";
    for (size_t n = 0; n < WrittenInvoices.size() && n < kInvoicesListed; ++n) {
        const TInvoicePart& part = WrittenInvoices[n];
        text += "\r\n第 " + std::to_string(n + 1) + " 张：" + LineRangeText(Lines, part) + "，含税金额 " +
                FormatTwoDecimals(part.Totals.WithTax) + "，不含税金额 " + FormatTwoDecimals(part.Totals.WithoutTax) +
                "，税额 " + FormatTwoDecimals(part.Totals.Tax);
    }
    if (WrittenInvoices.size() > kInvoicesListed)
        text += "\r\n……其余 " + std::to_string(WrittenInvoices.size() - kInvoicesListed) + " 张没有列出。";
    return text;
}

} // namespace tessaly
