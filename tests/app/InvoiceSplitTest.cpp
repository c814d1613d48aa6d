#include <gtest/gtest.h>

#include <filesystem>

#include "InvoiceFile.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "WorkbookScript.h"
#include "app/InvoiceSplit.h"
#include "app/MainForm.h"

using namespace tessaly;
using test::CellValue;
using test::WorkbookScript;

namespace {

// Tax-inclusive lines whose amounts without tax are whole: with the limit 一千 (1000) the first
// three fill invoice 1 exactly to the limit, the discount stays with the printer in invoice 2,
// and the toner would take invoice 2 over.
WorkbookScript ThreeInvoices() {
    WorkbookScript s;
    s.Headings()
        .Row(1, {"办公椅", "HY-802", "把", 2, 226, 452, 0.13, "1050201010000000000"})          // 400.00 + 52.00
        .Row(2, {"A4复印纸", "70g", "包", 10, 33.9, 339, 0.13, "1070101020000000000"})         // 300.00 + 39.00
        .Row(3, {"技术服务费", CellValue(), "次", 1, 318, 318, 0.06, "3040201000000000000"})    // 300.00 + 18.00
        .Row(4, {"激光打印机", "LBP2900", "台", 1, 1017, 1017, 0.13, "1090511030000000000"})   // 900.00 + 117.00
        .Row(5, {"折扣", CellValue(), CellValue(), CellValue(), CellValue(), -113, 0.13,
                 "1090511030000000000"})                                                       // -100.00 - 13.00
        .Row(6, {"硒鼓", "CRG-303", "个", 3, 84.75, 254.25, 0.13, "1090511990000000000"})      // 225.00 + 29.25
        .Row(7, {"运费", CellValue(), "次", 1, 109, 109, 0.09, "3040408000000000000"});        // 100.00 + 9.00
    return s;
}

// A tax-exclusive list of the given amounts, each line its own goods.
WorkbookScript Amounts(const std::vector<double>& amounts) {
    WorkbookScript s;
    s.Headings();
    for (size_t i = 0; i < amounts.size(); ++i)
        s.Row(static_cast<int>(i) + 1, {"商品", CellValue(), CellValue(), CellValue(), CellValue(), amounts[i], 0.13,
                                        "1050201010000000000"});
    return s;
}

class InvoiceSplitTest : public ::testing::Test {
protected:
    // Imports `sheet` (tax-inclusive or not) with the limit index and the split chosen.
    TmainForm& Import(const WorkbookScript& sheet, int limitIndex, bool split, bool inclusive = true) {
        form_ = std::make_unique<TmainForm>(ui_, "", sheet.Readers());
        form_->FormCreate();
        form_->Combo_KPXE = limitIndex;
        form_->CheckBox_ZDCF = split;
        form_->Edit_GFMC = "杭州青禾贸易有限公司";
        form_->Edit_GFSH = "91330106MA2B3C4D5D";
        form_->Edit_FHR = "王芳";
        form_->Edit_SKR = "李强";
        test::WriteText(workbook_, "PK\x03\x04 in memory");
        ui_.files.push_back(workbook_);
        ui_.answers.push_back(inclusive ? TModalResult::Yes : TModalResult::No);
        form_->Run(&TmainForm::Btn_importClick);
        ui_.messages.clear();
        return *form_;
    }

    void Export() {
        ui_.files.push_back(target_);
        form_->Run(&TmainForm::Btn_OutputClick);
    }

    test::InvoiceFile Written() const {
        const auto bytes = test::ReadBytes(target_);
        return test::ParseInvoiceFile(std::string(bytes.begin(), bytes.end()));
    }

    test::TempDir dir_;
    test::ScriptedUi ui_;
    std::unique_ptr<TmainForm> form_;
    std::string workbook_ = dir_.File("销货清单.xlsx");
    std::string target_ = dir_.File("销货清单.xml");
};

} // namespace

TEST_F(InvoiceSplitTest, AListOverTheLimitBecomesThreeInvoices) {
    Import(ThreeInvoices(), 0, true);
    Export();
    ASSERT_EQ(ui_.Texts(), std::vector<std::string>{
        target_ + "\r\n文件导出成功！\r\n请在开票软件中导入该.xml文件并开具发票。\r\n\r\n"
        "清单的不含税金额合计超过了开票限额【一千】，已拆分为 3 张发票：\r\n"
        "第 1 张：序号 1～3，含税金额 1109.00，不含税金额 1000.00，税额 109.00\r\n"
        "第 2 张：序号 4～5，含税金额 904.00，不含税金额 800.00，税额 104.00\r\n"
        "第 3 张：序号 6～7，含税金额 363.25，不含税金额 325.00，税额 38.25"});
    EXPECT_EQ(ui_.messages[0].type, TMsgDlgType::Information);

    const test::InvoiceFile file = Written();
    ASSERT_TRUE(file.wellFormed);
    EXPECT_EQ(file.zsl, "3");
    ASSERT_EQ(file.invoices.size(), 3u);
    const std::vector<std::vector<std::string>> names = {{"办公椅", "A4复印纸", "技术服务费"}, {"激光打印机", "折扣"},
                                                         {"硒鼓", "运费"}};
    const std::vector<std::string> amounts = {"400", "300", "300", "900", "-100", "225", "100"};
    size_t line = 0;
    for (size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const test::Invoice& invoice = file.invoices[n];
        // Each invoice is complete and carries the same fields.
        EXPECT_EQ(invoice.fpOrder, (std::vector<std::string>{"Djh", "Gfmc", "Gfsh", "Gfyhzh", "Gfdzdh", "Bz", "Fhr",
                                                             "Skr", "Spbmbbh", "Hsbz", "Spxx"}));
        EXPECT_EQ(invoice.fp, (std::map<std::string, std::string>{
                                  {"Djh", std::to_string(n + 1)}, {"Gfmc", "杭州青禾贸易有限公司"},
                                  {"Gfsh", "91330106MA2B3C4D5D"}, {"Gfyhzh", ""}, {"Gfdzdh", ""}, {"Bz", ""},
                                  {"Fhr", "王芳"}, {"Skr", "李强"}, {"Spbmbbh", "13"}, {"Hsbz", "0"}}));
        // Every line once, in sheet order, numbered from 1 in each invoice.
        ASSERT_EQ(invoice.lines.size(), names[n].size());
        for (size_t k = 0; k < invoice.lines.size(); ++k, ++line) {
            EXPECT_EQ(invoice.Line(k, "Xh"), std::to_string(k + 1));
            EXPECT_EQ(invoice.Line(k, "Spmc"), names[n][k]);
            EXPECT_EQ(invoice.Line(k, "Je"), amounts[line]);
            EXPECT_EQ(invoice.lines[k].size(), 14u);
        }
    }
    EXPECT_EQ(line, 7u);
    // The import's totals are the whole list's, as before.
    EXPECT_EQ(form_->Edit_JeBhsHJ, "2125.00");
}

TEST_F(InvoiceSplitTest, AnInvoiceAtTheLimitStaysWholeAndOneCentMoreStartsTheNext) {
    struct Case {
        const char* what;
        std::vector<double> amounts;
        bool inclusive;
        std::vector<std::string> invoiceLines;   // 序号 ranges of the invoices
    };
    const Case cases[] = {
        {"exactly the limit", {600, 400}, false, {"序号 1～2"}},
        {"one cent over", {600, 400.01}, false, {"序号 1", "序号 2"}},
        // 0.10 + 0.20 + 999.70 lies a hair above 1000 in base 2; to the cent it is the limit.
        {"the limit to the cent", {0.1, 0.2, 999.7, 0.01}, false, {"序号 1～3", "序号 4"}},
        // Tax-inclusive: 565.00 and 565.01 are 500.00 and 500.01 without tax.
        {"inclusive at the limit", {565, 565}, true, {"序号 1～2"}},
        {"inclusive one cent over", {565, 565.01}, true, {"序号 1", "序号 2"}},
        {"a line alone at the limit", {1000, 1000}, false, {"序号 1", "序号 2"}},
        // A list within the limit is one invoice, even with a line over it that a discount brings back.
        {"a discount keeps the list within the limit", {1200, -300}, false, {"序号 1～2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.messages.clear();
        Import(Amounts(c.amounts), 0, true, c.inclusive);
        Export();
        ASSERT_TRUE(form_->LastExportWritten) << testing::PrintToString(ui_.Texts());
        ASSERT_EQ(form_->WrittenInvoices.size(), c.invoiceLines.size());
        EXPECT_EQ(Written().zsl, std::to_string(c.invoiceLines.size()));
        const std::string& message = ui_.messages.back().text;
        for (size_t n = 0; n < c.invoiceLines.size() && n < 2 && c.invoiceLines.size() > 1; ++n)
            EXPECT_NE(message.find("第 " + std::to_string(n + 1) + " 张：" + c.invoiceLines[n] + "，"), std::string::npos)
                << message;
        if (c.invoiceLines.size() == 1) {   // one invoice: the message as without the split
            EXPECT_EQ(message, target_ + "\r\n文件导出成功！\r\n请在开票软件中导入该.xml文件并开具发票。");
        }
    }
    EXPECT_FALSE(AboveLimitToTheCent(1000.004L, 1000));
    EXPECT_TRUE(AboveLimitToTheCent(1000.005L, 1000));
}

TEST_F(InvoiceSplitTest, ALineAloneOverTheLimitIsRefused) {
    WorkbookScript sheet = ThreeInvoices();
    sheet.Row(8, {"服务器", "R740", "台", 1, 1131.13, 1131.13, 0.13, "1090511030000000000"});   // 1001.00 without tax
    Import(sheet, 0, true);
    std::filesystem::remove(test::FsPath(target_));
    Export();
    EXPECT_EQ(ui_.Texts(), std::vector<std::string>{
        "序号 8【服务器】的不含税金额 1001.00 超过了设置的开票限额【一千】（1000.00）（Excel 单元格 F9）。\r\n"
        "一行商品不能拆开到几张发票中：请在Excel表中把这一行分成几行（例如分开数量）后重新导入，"
        "或选择更高的开票限额。开票文件没有生成。"});
    EXPECT_EQ(ui_.messages[0].type, TMsgDlgType::Error);
    EXPECT_TRUE(ui_.dialogs.size() == 1);   // the import's only: no save dialog
    EXPECT_FALSE(form_->LastExportWritten);
    EXPECT_FALSE(std::filesystem::exists(test::FsPath(target_)));
}

TEST_F(InvoiceSplitTest, WithoutALimitOrWithoutTheSplitThereIsOneInvoice) {
    // No limit selected: nothing to split, nothing to ask.
    Import(ThreeInvoices(), -1, true);
    Export();
    EXPECT_EQ(ui_.Texts(), std::vector<std::string>{target_ + "\r\n文件导出成功！\r\n请在开票软件中导入该.xml文件并开具发票。"});
    EXPECT_EQ(Written().zsl, "1");
    EXPECT_EQ(Written().lines.size(), 7u);

    // The split off: the limit is asked about, as always, and the file holds one invoice.
    ui_.messages.clear();
    Import(ThreeInvoices(), 0, false);
    Export();
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[0].text, "请注意，这张发票的金额合计数超过了设置的发票开票限额【一千】!\r\n仍要生成开票文件吗？");
    EXPECT_EQ(Written().invoices.size(), 1u);
    EXPECT_EQ(Written().lines.size(), 7u);
}

TEST_F(InvoiceSplitTest, TheImportSaysTheListWillBeSplit) {
    form_ = std::make_unique<TmainForm>(ui_, "", ThreeInvoices().Readers());
    form_->FormCreate();
    form_->Combo_KPXE = 0;
    form_->CheckBox_ZDCF = true;
    test::WriteText(workbook_, "PK\x03\x04 in memory");
    ui_.files.push_back(workbook_);
    form_->Run(&TmainForm::Btn_importClick);
    ASSERT_EQ(ui_.messages.size(), 3u);   // the tax question, the totals, the limit
    EXPECT_EQ(ui_.messages[2].text, "请注意，这张发票的金额合计数超过了设置的发票开票限额【一千】!\r\n"
                                    "已选择“超限额自动拆分”，生成开票文件时会拆分成几张发票。");
}

TEST(InvoicePlan, LinesThatAreNoNumbersStopTheCutting) {
    // The export refuses such a line; the plan keeps it and the lines after it in one invoice.
    TLineTable lines;
    lines.SetRecordCount(4);
    for (int i = 0; i < 4; ++i) {
        lines.SetValue(i, liName, TLineValue::Text("x"));
        lines.SetValue(i, liAmount, TLineValue::Float(800));
        lines.SetValue(i, liRate, TLineValue::Text(i == 2 ? "13%" : "0.13"));
    }
    const TInvoicePlan plan = PlanInvoices(lines, false, 1000);
    ASSERT_EQ(plan.Parts.size(), 2u);
    EXPECT_EQ(plan.Parts[0].End, 1);
    EXPECT_EQ(plan.Parts[1].First, 1);
    EXPECT_EQ(plan.Parts[1].End, 4);
}
