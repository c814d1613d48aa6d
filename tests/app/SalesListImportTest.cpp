/*
 * Drives the form's sales-list import through a scripted dialog layer and scripted workbook
 * readers. It then checks the records in the line table, the messages after the tax question, the
 * total fields, limit warnings, error texts for unreadable files, the password loop, the open
 * dialog's proposal and an export against a golden file. The ImportTest fixture builds a fresh
 * form for each import and queues what the import consumes, in order: the file the open dialog
 * returns and the answer to the tax question. Every import that gets a file asks the tax question
 * first, even when reading then fails, so Shown strips it before comparing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "InvoiceFile.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "WorkbookScript.h"
#include "app/MainForm.h"

using namespace tessaly;
using test::CellValue;
using test::WorkbookScript;

namespace {

// Asked at the start of each import that has a file: the failure and password tests still find it
// as message 0, and its answer sets TaxInclusive and the price and amount captions.
const char* kQuestion = "开票清单Excel表格中的金额可以是【含税价】或【不含税价】，\r\n\r\n请问这开票清单中的金额是【含税价】吗？";
// Only the start of the warning; the tests append the limit's name and the closing bracket with
// the exclamation mark.
const char* kLimitWarning = "请注意，这张发票的金额合计数超过了设置的发票开票限额【";

// The last message of a successful import; callers pass each total already formatted with two
// decimals, in the order with tax, without tax, tax.
std::string Summary(const char* withTax, const char* withoutTax, const char* tax) {
    return std::string("本开票清单合计数\r\n\r\n　含税金额合计：") + withTax + "\r\n不含税金额合计：" + withoutTax +
           "\r\n　　　税额合计：" + tax;
}

// The message about a cell: the counted row and column, then the cell as Excel names it.
std::string CellError(int row, int col, const char* kind, const char* address, const char* content) {
    // Row and column are the sheet's zero-based indices, so CellError(1, 6, ..., "G2") is the
    // first row below the headings in column G; kind follows the format error text.
    return "第" + std::to_string(row) + "行第" + std::to_string(col) + "列数据格式错误，请参照模板填写开票清单表格。" + kind +
           "\r\n（Excel 单元格 " + address + "：“" + content + "”）";
}

// A form whose import reads the scripted workbook; the open dialog picks `Workbook()`.
class ImportTest : public ::testing::Test {
protected:
    // Puts a file on disk at the path the dialog returns; the cells read come from the script
    // given to Import, as the checks on ThreeLines show, not from this placeholder.
    void SetUp() override { test::WriteText(Workbook(), "PK\x03\x04 in memory"); }

    // Also the name the open dialog proposes on the next import, as DialogProposalAndCancel
    // checks.
    std::string Workbook() const { return dir_.File("销货清单.xlsx"); }

    // Each call replaces form_ and so destroys the previous form, while ui_ is shared, so messages
    // pile up across imports unless a test clears them. The returned reference lives until the
    // next call.
    TmainForm& Import(const WorkbookScript& script, TModalResult answer = TModalResult::Yes, int limitIndex = 2) {
        form_ = std::make_unique<TmainForm>(ui_, "", script.Readers());
        form_->FormCreate();
        // Set after FormCreate, so the import sees this index; -1 means no limit is selected, as
        // LimitWarningOnlyAboveTheLimit shows.
        form_->Combo_KPXE = limitIndex;
        ui_.files.push_back(Workbook());
        ui_.answers.push_back(answer);
        form_->Run(&TmainForm::Btn_importClick);
        return *form_;
    }

    // The messages after the tax question.
    std::vector<std::string> Shown() const {
        // A missing tax question counts as a failure; whatever else was shown is still returned.
        std::vector<std::string> texts = ui_.Texts();
        EXPECT_FALSE(texts.empty());
        if (!texts.empty()) {
            EXPECT_EQ(texts.front(), kQuestion);
            texts.erase(texts.begin());
        }
        return texts;
    }

    // Record and item index into the line table; a value that stores nothing reads back as empty
    // text.
    std::string Cell(int record, int item) const { return form_->Lines.Value(record, item).ToText(); }

    test::TempDir dir_;
    test::ScriptedUi ui_;
    // Declared after ui_ so it is destroyed first: the form is built on ui_ and uses it in every
    // Run.
    std::unique_ptr<TmainForm> form_;
};

// Values fill the columns from A onward. The tests read F as the amount, G as the rate, H as the
// tax code and J as the flag read into liPolicyUsed, which only row 1 sets; row 3 leaves B empty.
// With tax included, 113 at 13% splits into 100.00 and 13.00.
WorkbookScript ThreeLines() {
    WorkbookScript s;
    s.Headings()
        .Row(1, {"办公椅", "HY-802", "把", 2, 56.5, 113, 0.13, "1050201010000000000", "YZ-01", "否"})
        .Row(2, {"A4复印纸", "70g", "包", 10, 23.5, 235, 0.13, "1070101020000000000"})
        .Row(3, {"技术服务费", CellValue(), "次", 1, 800, 800, 0.06, "3040201000000000000"});
    return s;
}

} // namespace

TEST_F(ImportTest, ReadsTheLinesAndReportsTheTotals) {
    TmainForm& form = Import(ThreeLines());
    ASSERT_EQ(form.Lines.RecordCount(), 3);
    EXPECT_EQ(Cell(0, liNumber), "1");
    EXPECT_EQ(Cell(2, liNumber), "3");
    EXPECT_EQ(Cell(0, liName), "办公椅");
    EXPECT_EQ(Cell(0, liQuantity), "2");
    // The price keeps the text of the number read, 56.5, not a two-decimal form.
    EXPECT_EQ(Cell(0, liPrice), "56.5");
    // The amount is stored as a currency with four implied decimals, so 113 is 1130000.
    EXPECT_EQ(form.Lines.Value(0, liAmount), TLineValue::Currency(TCurrency{1130000}));
    EXPECT_EQ(Cell(0, liRate), "0.13");
    EXPECT_EQ(Cell(0, liPolicyUsed), "否");
    EXPECT_TRUE(form.Lines.Value(2, liModel).IsEmpty());
    // Taxes 13.00 + 27.04 + 45.28; without tax 100.00 + 207.96 + 754.72.
    EXPECT_EQ(Shown(), (std::vector<std::string>{Summary("1148.00", "1062.68", "85.32")}));
    // The summary is an information message; a limit warning would follow it as a warning.
    EXPECT_EQ(ui_.messages.back().type, TMsgDlgType::Information);
    EXPECT_EQ(form.Edit_JeHJ, "1148.00");
    EXPECT_EQ(form.Edit_JeBhsHJ, "1062.68");
    EXPECT_EQ(form.Edit_SeHJ, "85.32");
    EXPECT_EQ(form.edReadFilename, Workbook());
    // Answer Yes: TaxInclusive and the price caption say the amounts include tax.
    EXPECT_TRUE(form.TaxInclusive);
    EXPECT_EQ(form.Lines.Caption(liPrice), "单价(含税)");
    // Exactly one dialog, the open dialog: the import shows no other.
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_EQ(ui_.dialogs[0].Name, "dlgOpen");
}

TEST_F(ImportTest, TaxExclusiveAnswer) {
    // Answer No: the sheet's amounts are without tax, so 113, 235 and 800 add to 1148.00 without
    // tax, and the taxes of 93.24 on top give 1241.24 with tax.
    TmainForm& form = Import(ThreeLines(), TModalResult::No);
    EXPECT_FALSE(form.TaxInclusive);
    EXPECT_EQ(form.Lines.Caption(liPrice), "单价(不含税)");
    EXPECT_EQ(form.Lines.Caption(liAmount), "金额(不含税)");
    // Taxes 14.69 + 30.55 + 48.00.
    EXPECT_EQ(Shown(), (std::vector<std::string>{Summary("1241.24", "1148.00", "93.24")}));
}

TEST_F(ImportTest, EdgeCasesOfTheSalesList) {
    // One sheet per case; each loop turn imports it into a fresh form with answer Yes and limit
    // index 2.
    struct Case {
        const char* what;
        WorkbookScript sheet;
        int records;
        std::vector<std::string> messages;   // after the question, before the summary
        std::vector<std::pair<std::pair<int, int>, const char*>> cells;   // (record, item) -> text
        const char* withoutTax;              // nullptr: no summary, total fields empty
    };
    // One data row: name, empty model, unit, quantity 1, price 10, then the amount in F, the rate
    // in G and tax code 1.
    const auto line = [](int row, CellValue amount, CellValue rate) {
        return WorkbookScript().Headings().Row(row, {"商品", "", "个", 1, 10, amount, rate, "1"});
    };
    std::vector<Case> cases;
    // Headings alone or nothing at all: no records, no summary, and the total fields stay empty.
    cases.push_back({"heading only", WorkbookScript().Headings(), 0, {}, {}, nullptr});
    cases.push_back({"empty sheet", WorkbookScript(), 0, {}, {}, nullptr});
    // Row 4 is missing, so row 5 is never read and the totals stay those of ThreeLines.
    cases.push_back({"blank row ends the list",
                     WorkbookScript(ThreeLines()).Row(5, {"below the gap", "", "", 1, 1, 1, 0.13}),
                     3, {}, {{{2, liName}, "技术服务费"}}, "1062.68"});
    // Row 2 gets only a cell in column J and no name, which ends the list after row 1: row 3 is
    // not read, and the total is row 1's 10 at rate 0.
    WorkbookScript gap = WorkbookScript().Headings().Row(1, {"a", "", "", 1, 10, 10, 0}).Row(3, {"c", "", "", 1, 5, 5, 0});
    gap.Add(9, 2, WorkbookScript::Text, "row 2 has no name");
    cases.push_back({"row without a name", gap, 1, {}, {}, "10.00"});
    // The rate must be a number; the text 13% is reported and the rate left empty, so the whole
    // 100 counts as the amount without tax.
    cases.push_back({"rate as 13%", line(1, 100, "13%"), 1, {CellError(1, 6, "（String）", "G2", "13%")}, {{{0, liRate}, ""}}, "100.00"});
    // 12.345 is rounded to 12.35, and with tax included 12.35 / 1.13 = 10.929 gives 10.93.
    cases.push_back({"amount rounded", line(1, 12.345, 0.13), 1, {}, {{{0, liAmount}, "12.35"}, {{0, liRate}, "0.13"}},
                     "10.93"});
    // Text with spaces around a number is read as that number and rounded the same way.
    cases.push_back({"amount as text", line(1, " 12.345 ", " 0.13"), 1, {}, {{{0, liAmount}, "12.35"}}, "10.93"});
    // Grouping commas and currency signs are not parsed: the amount stays empty and the totals are
    // 0.00.
    cases.push_back({"thousands separator", line(1, "1,234.50", 0.13), 1, {CellError(1, 5, "（String）", "F2", "1,234.50")},
                     {{{0, liAmount}, ""}}, "0.00"});
    cases.push_back({"currency sign", line(1, "¥12", 0.13), 1, {CellError(1, 5, "（String）", "F2", "¥12")}, {}, "0.00"});
    // Replaces the last cell, the text tax code in H, with a number; it reads back in exponent
    // form, and 100 / 1.13 = 88.495 gives 88.50.
    WorkbookScript numericCode = line(1, 100, 0.13);
    numericCode.cells.erase(numericCode.cells.end() - 1);
    numericCode.Add(7, 1, WorkbookScript::Number, {}, 1010101020000000000.0);
    cases.push_back({"numeric classification code", numericCode, 1, {}, {{{0, liTaxCode}, "1.01010102E18"}}, "88.50"});
    // F is blank in the rows themselves and formulas supply the amounts: the text " 100 " reads as
    // 100, while "abc" is reported at F3 and leaves record 1 without an amount.
    WorkbookScript formulaAmount = line(1, CellValue(), 0.13);
    formulaAmount.Add(5, 1, WorkbookScript::FormulaText, " 100 ");
    formulaAmount.Row(2, {"第二行", "", "", 1, 1, CellValue(), 0.13});
    formulaAmount.Add(5, 2, WorkbookScript::FormulaText, "abc");
    cases.push_back({"text formula in F", formulaAmount, 2, {CellError(2, 5, "（String）", "F3", "abc")},
                     {{{0, liAmount}, "100"}, {{1, liAmount}, ""}}, "0.00"});
    // A number formula's result is rounded to cents, 113.004 to 113, and 113 / 1.13 gives 100.00.
    WorkbookScript numberFormula = line(1, CellValue(), 0.13);
    numberFormula.Add(5, 1, WorkbookScript::FormulaNumber, {}, 113.004);
    cases.push_back({"number formula in F", numberFormula, 1, {}, {{{0, liAmount}, "113"}}, "100.00"});
    // Text, numbers and formulas in columns N to Q each get a cell error shown as a string; the
    // boolean, error and blank cells in R to T add none, and the row still totals 88.50.
    WorkbookScript rightOfM = line(1, 100, 0.13);
    rightOfM.Add(13, 1, WorkbookScript::Text, "x")
        .Add(14, 1, WorkbookScript::Number, {}, 1)
        .Add(15, 1, WorkbookScript::FormulaNumber, {}, 2)
        .Add(16, 1, WorkbookScript::FormulaText, "t")
        .Add(17, 1, WorkbookScript::Boolean, {}, 1)
        .Add(18, 1, WorkbookScript::Error)
        .Add(19, 1, WorkbookScript::Blank);
    cases.push_back({"cells right of M", rightOfM, 1,
                     {CellError(1, 13, "（String）", "N2", "x"), CellError(1, 14, "（String）", "O2", "1"),
                      CellError(1, 15, "（String）", "P2", "2"), CellError(1, 16, "（String）", "Q2", "t")},
                     {}, "88.50"});
    // Column M is read into liDeduction: text there is reported and stores nothing, while the
    // number 3 on the second row is kept. The total 89.50 is row 1's 88.50 plus row 2's 1 at rate
    // 0.
    WorkbookScript deduction = line(1, 100, 0.13);
    deduction.Add(12, 1, WorkbookScript::Text, "not a number").Add(12, 2, WorkbookScript::Number, {}, 3);
    deduction.Row(2, {"第二行", "", "", 1, 1, 1, 0});
    cases.push_back({"deduction column", deduction, 2, {CellError(1, 12, "（String）", "M2", "not a number")},
                     {{{0, liDeduction}, ""}, {{1, liDeduction}, "3"}}, "89.50"});
    // Booleans, errors and blanks in B, C, J and G store nothing and raise no message; row 2's
    // rate is the boolean, so its 1 counts untaxed: 88.50 + 1.00 = 89.50.
    WorkbookScript otherKinds = line(1, 100, 0.13);
    otherKinds.Add(1, 1, WorkbookScript::Boolean, {}, 1).Add(2, 1, WorkbookScript::Error).Add(9, 1, WorkbookScript::Blank);
    otherKinds.Add(6, 2, WorkbookScript::Boolean, {}, 1).Row(2, {"b", "", "", 1, 1, 1});
    cases.push_back({"booleans, errors, blanks store nothing", otherKinds, 2, {},
                     {{{0, liModel}, ""}, {{0, liUnit}, ""}, {{1, liRate}, ""}}, "89.50"});
    // An Excel error written as text is a string like any other and is reported.
    cases.push_back({"rate as error text", line(1, 100, "#N/A"), 1, {CellError(1, 6, "（String）", "G2", "#N/A")}, {}, "100.00"});
    // Headings are in row 2 and data in row 3: rows 1 and 2 still become records with no name and
    // no number, row 3 becomes record 2 numbered 3, and 10 / 1.13 gives 8.85.
    WorkbookScript below = WorkbookScript().Headings(2).Row(3, {"低处", "", "", 1, 10, 10, 0.13, "1"});
    cases.push_back({"used area below row 0", below, 3, {}, {{{0, liName}, ""}, {{1, liNumber}, ""}, {{2, liNumber}, "3"}},
                     "8.85"});
    // The used area starts at column B, so column A, where the name is read, is empty on row 1: no
    // records, but still a summary of 0.00.
    WorkbookScript shifted = WorkbookScript().Row(0, {"商品名称", "规格型号"}, 1).Row(1, {"右移", "x"}, 1);
    cases.push_back({"used area right of column A", shifted, 0, {}, {}, "0.00"});   // B is no name

    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, since ui_ outlives each form.
        ui_.messages.clear();
        TmainForm& form = Import(c.sheet);
        EXPECT_EQ(form.Lines.RecordCount(), c.records);
        std::vector<std::string> shown = Shown();
        // When a summary is expected it is the last message. Its without-tax figure is matched
        // together with the following line break, so a shorter number cannot match as a prefix; it
        // is then removed, and the cell errors left must match exactly.
        if (c.withoutTax) {
            ASSERT_FALSE(shown.empty());
            EXPECT_NE(shown.back().find(std::string("不含税金额合计：") + c.withoutTax + "\r\n"), std::string::npos)
                << shown.back();
            shown.pop_back();
        }
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(form.Edit_JeBhsHJ, c.withoutTax ? c.withoutTax : "");
        for (const auto& [at, text] : c.cells) EXPECT_EQ(Cell(at.first, at.second), text) << at.first << "," << at.second;
    }
}

TEST_F(ImportTest, LimitWarningOnlyAboveTheLimit) {
    struct Case {
        int limitIndex;
        double amount;
        bool warned;
    };
    // The answer is No, so each amount is the total without tax; 1000 would be 1130.00 with tax.
    // The first case's silence shows the limit is compared with the without-tax total, and only a
    // total strictly above it warns.
    const Case cases[] = {
        {0, 1000, false},      // equal: no warning
        {0, 1000.01, true},    // one cent over
        {1, 10000.01, true},
        {4, 10000000, false},
        {-1, 100000000, false},   // no limit selected: nothing to warn about
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        ui_.messages.clear();
        Import(WorkbookScript().Headings().Row(1, {"商品", "", "", 1, c.amount, c.amount, 0.13, "1"}), TModalResult::No,
               c.limitIndex);
        const std::vector<std::string> shown = Shown();
        // The summary, plus the warning when the limit is passed.
        ASSERT_EQ(shown.size(), c.warned ? 2u : 1u);
        if (c.warned) {
            // Only indices 0 and 1 warn here, so the limit's name is one of those two.
            EXPECT_EQ(shown[1], kLimitWarning + std::string(c.limitIndex == 0 ? "一千" : "一万") + "】!");
            EXPECT_EQ(ui_.messages.back().type, TMsgDlgType::Warning);
        }
    }
}

TEST_F(ImportTest, ALimitChosenAfterTheImportIsCheckedAtOnce) {
    TmainForm& form = Import(WorkbookScript().Headings().Row(1, {"商品", "", "", 1, 15098, 15098, 0.13, "1"}),
                             TModalResult::No, 2);
    EXPECT_EQ(Shown().size(), 1u);   // the summary: 15098.00 lies below 十万
    // The third status panel counts the imported lines.
    EXPECT_EQ(form.StatusPanels[2], "共 1 行");
    ui_.messages.clear();
    form.Combo_KPXE = 1;
    // Changing the limit checks the imported total again at once: 15098.00 is above the limit of
    // index 1.
    form.Run(&TmainForm::Combo_KPXEChange);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, std::string(kLimitWarning) + "一万】!");
    EXPECT_EQ(ui_.messages[0].type, TMsgDlgType::Warning);
    for (const int within : {2, 4, -1}) {   // back under the limit, or no limit at all: silence
        form.Combo_KPXE = within;
        form.Run(&TmainForm::Combo_KPXEChange);
    }
    EXPECT_EQ(ui_.messages.size(), 1u);

    // Nothing imported yet: nothing to check.
    TmainForm fresh(ui_, "");
    // A form with the default readers and nothing imported: choosing index 0 shows nothing, so the
    // count stays at 1.
    fresh.FormCreate();
    fresh.Combo_KPXE = 0;
    fresh.Run(&TmainForm::Combo_KPXEChange);
    EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(ImportTest, TotalEqualToTheLimitAsShownGivesNoWarning) {
    // 99999.99 + 0.01 lies a hair above 100000 in base 2; the total shown is 100000.00.
    Import(WorkbookScript()
               .Headings()
               .Row(1, {"a", "", "", 1, 99999.99, 99999.99, 0, "1"})
               .Row(2, {"b", "", "", 1, 0.01, 0.01, 0, "1"}),
           TModalResult::No, 2);
    // Only the summary at index 2: the limit is compared with the total as rounded to cents, which
    // equals the limit.
    EXPECT_EQ(Shown(), (std::vector<std::string>{Summary("100000.00", "100000.00", "0.00")}));
}

TEST_F(ImportTest, UnreadableWorkbookEndsTheImportThroughTheErrorDisplay) {
    // A first import fills the table and the totals; the failed one leaves them empty.
    Import(ThreeLines());
    EXPECT_EQ(form_->StatusPanels[2], "共 3 行");
    WorkbookScript broken;
    broken.failure = "File is not a valid ZIP file";
    ui_.messages.clear();
    // Answer No, so after the failure TaxInclusive is false and the amount caption reads without
    // tax: the answer takes effect even though the workbook is never read.
    TmainForm& form = Import(broken, TModalResult::No);
    // The tax question, then one error; no summary.
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].kind, test::ShownMessage::Error);
    // A reader's failure without a kind of its own: a damaged workbook.
    EXPECT_EQ(ui_.messages[1].text, "这个Excel工作簿已损坏，无法读取。\r\n"
                                    "文件：" + Workbook() + "\r\n"
                                    "请在Excel或WPS表格中打开它，另存为新的工作簿后再导入；如果打不开，请使用备份或重新填写。\r\n\r\n"
                                    "技术信息：File is not a valid ZIP file");
    EXPECT_EQ(form.Lines.RecordCount(), 0);
    // The table is not left in its updating state after the failure.
    EXPECT_FALSE(form.Lines.Updating());
    EXPECT_EQ(form.Edit_JeHJ, "");
    EXPECT_EQ(form.StatusPanels[2], "");
    // The chosen file name stays, while the totals and the line count from the first import are
    // cleared.
    EXPECT_EQ(form.edReadFilename, Workbook());
    EXPECT_FALSE(form.TaxInclusive);
    EXPECT_EQ(form.Lines.Caption(liAmount), "金额(不含税)");
}

TEST_F(ImportTest, EachFailureAClerkCanMeetIsExplained) {
    namespace fs = std::filesystem;
    const std::string textFile = dir_.File("改了扩展名的文本.xlsx");
    test::WriteText(textFile, "商品名称,数量,单价\n办公椅,2,56.5\n");
    const std::string emptyXls = dir_.File("空.xls");
    test::WriteText(emptyXls, "");
    // A real template cut in half: its central directory is gone.
    const std::string truncated = dir_.File("截断.xlsx");
    const auto whole = test::ReadBytes(std::string(TESSALY_SOURCE_DIR) + "/templates/开票清单模板.xlsx");
    // The first half of the template's bytes.
    test::WriteText(truncated, std::string(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));

    struct Case {
        const char* what;
        std::string file;
        WorkbookScript readers;   // a failing script, or the real readers when empty
        const char* whatHappened;
        const char* technical;    // the start of the technical text
    };
    // Scripted failures that carry a kind, each choosing its own what-happened text; cases with an
    // empty script use the real readers on the files above.
    WorkbookScript locked;
    locked.failure = "Cannot open file \"x\". Text file busy";
    locked.failureKind = TErrorKind::FileLocked;
    WorkbookScript denied;
    denied.failure = "Cannot open file \"x\". Permission denied";
    denied.failureKind = TErrorKind::AccessDenied;
    WorkbookScript encrypted;
    encrypted.failure = "E1002: Unknown type of encryption (XOR obfuscation, not supported)";
    encrypted.failureKind = TErrorKind::EncryptedWorkbook;
    const Case cases[] = {
        {"renamed text file", textFile, {}, "这个文件不是Excel工作簿。", "The file is not an Excel workbook"},
        {"empty .xls", emptyXls, {}, "这个文件不是Excel工作簿。", "The file is not an Excel workbook"},
        {"truncated .xlsx", truncated, {}, "这个Excel工作簿已损坏，无法读取。", ""},
        {"missing file", dir_.File("不存在.xlsx"), {}, "找不到这个文件或它所在的文件夹。", "Cannot open file"},
        {"locked", Workbook(), locked, "这个文件正被其他程序使用。", "Cannot open file"},
        {"no permission", Workbook(), denied, "没有权限读写这个文件或它所在的文件夹。", "Cannot open file"},
        {"encrypted", Workbook(), encrypted, "这个Excel工作簿用本软件不支持的方式加密，无法读取。", "E1002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.messages.clear();
        // An empty failure text selects the real readers.
        TmainForm form(ui_, "", c.readers.failure.empty() ? TXLSReaders::Default() : c.readers.Readers());
        form.FormCreate();
        ui_.files.push_back(c.file);
        form.Run(&TmainForm::Btn_importClick);
        ASSERT_EQ(ui_.messages.size(), 2u);
        const std::string& text = ui_.messages[1].text;
        EXPECT_EQ(ui_.messages[1].kind, test::ShownMessage::Error);
        // rfind at position 0 tests that the text starts with the what-happened line and the file
        // line.
        EXPECT_EQ(text.rfind(std::string(c.whatHappened) + "\r\n文件：" + c.file + "\r\n", 0), 0u) << text;
        const size_t technical = text.find("\r\n\r\n技术信息：");
        ASSERT_NE(technical, std::string::npos) << text;
        // Skipping the four bytes of the two line breaks, the technical part must start with the
        // case's prefix; the truncated case's empty prefix is checked only by the next line, which
        // requires some text after the label.
        EXPECT_EQ(text.substr(technical + 4).rfind(std::string("技术信息：") + c.technical, 0), 0u) << text;
        EXPECT_GT(text.size(), technical + std::string("\r\n\r\n技术信息：").size()) << text;
    }
}

// An encrypted workbook asks for its password until it opens or the clerk cancels; a wrong one
// is said so in the next question. Cancel ends the import with the table empty and no message.
TEST_F(ImportTest, AsksForThePasswordOfAnEncryptedWorkbook) {
    const std::string prompt = "此工作簿受密码保护，请输入打开密码：";
    const std::string wrongPrompt = "密码不正确\r\n" + prompt;
    struct Case {
        const char* what;
        std::vector<std::string> typed;   // the passwords typed; then Cancel
        std::vector<std::string> prompts;
        int records;
    };
    // In the second case the empty entry gets the plain prompt back, not the wrong-password one:
    // only the wrong password actually typed is called wrong.
    const Case cases[] = {
        {"right password", {"秘密 pw"}, {prompt}, 3},
        {"wrong, then right", {"guess", "", "秘密 pw"}, {prompt, wrongPrompt, prompt}, 3},
        {"cancel", {}, {prompt}, 0},
        {"wrong, then cancel", {"guess"}, {prompt, wrongPrompt}, 0},
    };
    WorkbookScript script = ThreeLines();
    script.password = "秘密 pw";
    const std::string xls = dir_.File("加密清单.xls");
    test::WriteText(xls, "encrypted");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh UI and form per case, so prompts and messages start empty.
        ui_ = test::ScriptedUi();
        form_ = std::make_unique<TmainForm>(ui_, "", script.Readers());
        form_->FormCreate();
        ui_.files.push_back(xls);
        for (const std::string& typed : c.typed) ui_.passwords.push_back(typed);
        form_->Run(&TmainForm::Btn_importClick);
        EXPECT_EQ(ui_.passwordPrompts, c.prompts);
        EXPECT_EQ(form_->Lines.RecordCount(), c.records);
        // After Cancel, only the tax question was shown, with no error and empty totals.
        if (c.records == 0) {
            EXPECT_EQ(ui_.Texts(), std::vector<std::string>{kQuestion});   // no error after Cancel
            EXPECT_EQ(form_->Edit_JeHJ, "");
        } else {
            EXPECT_EQ(Cell(2, liName), "技术服务费");
        }
        // No message shown contains the password's text.
        for (const auto& message : ui_.messages) EXPECT_EQ(message.text.find("秘密"), std::string::npos);
    }
    // A preset password (the command line's) is tried first and asks nothing when it opens.
    ui_ = test::ScriptedUi();
    form_ = std::make_unique<TmainForm>(ui_, "", script.Readers());
    form_->FormCreate();
    form_->WorkbookPassword = "秘密 pw";
    ui_.files.push_back(xls);
    form_->Run(&TmainForm::Btn_importClick);
    EXPECT_TRUE(ui_.passwordPrompts.empty());
    EXPECT_EQ(form_->Lines.RecordCount(), 3);
}

// The real readers on an encrypted workbook: a wrong password is said to be wrong, the right
// one imports its lines.
TEST_F(ImportTest, AnEncryptedWorkbookOpensAfterAWrongPassword) {
    form_ = std::make_unique<TmainForm>(ui_, "", TXLSReaders::Default());
    form_->FormCreate();
    ui_.files.push_back(std::string(TESSALY_SOURCE_DIR) + "/tests/fixtures/encrypted/agile-sha1.xlsx");
    // The first password differs from the right one only in case and is rejected, so one
    // wrong-password prompt follows.
    ui_.passwords = {"Sha1 pw", "sha1 pw"};
    form_->Run(&TmainForm::Btn_importClick);
    EXPECT_EQ(ui_.passwordPrompts, (std::vector<std::string>{"此工作簿受密码保护，请输入打开密码：",
                                                             "密码不正确\r\n此工作簿受密码保护，请输入打开密码："}));
    EXPECT_EQ(form_->Lines.RecordCount(), 2);
    EXPECT_EQ(Cell(0, liName), "办公椅");
}

TEST_F(ImportTest, DialogProposalAndCancel) {
    form_ = std::make_unique<TmainForm>(ui_, "", ThreeLines().Readers());
    form_->FormCreate();
    form_->OpenFolder = "/remembered/";
    form_->Edit_XMLFilename = "/old/清单.xml";
    // An empty name is a cancelled dialog: no tax question is asked and the XML file name is
    // untouched.
    ui_.files.push_back("");   // cancelled: nothing changes
    form_->Run(&TmainForm::Btn_importClick);
    // The first proposal uses the remembered folder and no file name.
    EXPECT_EQ(ui_.dialogs.back().InitialDir, "/remembered/");
    EXPECT_EQ(ui_.dialogs.back().FileName, "");
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(form_->Edit_XMLFilename, "/old/清单.xml");

    ui_.files.push_back(Workbook());
    form_->Run(&TmainForm::Btn_importClick);
    // A successful import clears the XML file name.
    EXPECT_EQ(form_->Edit_XMLFilename, "");
    ui_.files.push_back("");
    form_->Run(&TmainForm::Btn_importClick);   // the next one proposes the last workbook
    // The next dialog proposes the last workbook's folder, with its bare name.
    EXPECT_EQ(ui_.dialogs.back().InitialDir, dir_.File(""));
    EXPECT_EQ(ui_.dialogs.back().FileName, "销货清单.xlsx");
    EXPECT_EQ(ui_.dialogs.back().Filter, "开票清单(Excel表格)|*.xlsx;*.xls|All files (*.*)|*.*");
}

TEST_F(ImportTest, ImportThenExportMatchesTheGoldenFile) {
    TmainForm& form = Import(ThreeLines());
    form.Edit_GFMC = "杭州青禾贸易有限公司";
    form.Edit_GFSH = "91330106MA2B3C4D5E";
    form.Edit_FHR = "王芳";
    const std::string target = dir_.File("销货清单.xml");
    ui_.files.push_back(target);
    form.Run(&TmainForm::Btn_OutputClick);
    // The export dialog proposes the workbook's name with .xml.
    EXPECT_EQ(ui_.dialogs.back().FileName, "销货清单.xml");
    EXPECT_TRUE(form.LastExportWritten);
    const auto written = test::ReadBytes(target);
    const auto golden = test::ReadBytes(std::string(TESSALY_SOURCE_DIR) + "/tests/app/golden/import-export.xml");
    EXPECT_EQ(std::string(written.begin(), written.end()), std::string(golden.begin(), golden.end()));
    const test::InvoiceFile file = test::ParseInvoiceFile(std::string(written.begin(), written.end()));
    ASSERT_EQ(file.lines.size(), 3u);
    EXPECT_EQ(file.Line(0, "Dj"), "50");
    EXPECT_EQ(file.Line(0, "Je"), "100");
    EXPECT_EQ(file.Line(2, "Je"), "754.716981132075472");
}
