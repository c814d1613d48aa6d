/*
 * Drives the main form's export button end to end through a scripted user interface. Lines go into
 * the form's line table, the save dialog takes its answers from a queue of file names, and every
 * shown message is recorded for comparison. The written XML is checked byte for byte against a
 * golden file and, through the strict reader, field by field: computed quantities, prices and
 * amounts, the padding of tax codes, the end of the list at the first blank name, and characters
 * GBK cannot hold. Refusals and failed saves must leave the earlier target file and the last
 * written file name untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "RefusedWrite.h"
#include "InvoiceFile.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "app/InvoiceXml.h"
#include "app/MainForm.h"

using namespace tessaly;

namespace {

// Short builders for cell values; TLineValue() stands for an empty cell.
TLineValue Txt(const char* text) { return TLineValue::Text(text); }
TLineValue Num(double value) { return TLineValue::Float(value); }

using Cells = std::map<int, TLineValue>;

// The default error display for a value that is not a number, at `place`.
std::string NotANumber(const std::string& place, const std::string& technical) {
    // The fixed advice between the place line and the technical text. Tests compare whole
    // messages, so this must match the program's wording exactly.
    return "清单中有一个应当是数字的值不是数字。\r\n" + place +
           "\r\n请在Excel表中把它改成数字（税率写成0.13这样的小数；金额和单价不带货币符号、千位分隔符或单位），"
           "保存后重新导入。\r\n\r\n技术信息：" + technical;
}

// A line as the import stores it: numbers into the number columns, texts elsewhere.
Cells Line(const char* name, TLineValue quantity, TLineValue price, double amount, TLineValue rate,
           TLineValue code = Txt("1050201010000000000")) {
    // The amount is always a number; the other values are given as the case needs them, so a case
    // can make one of them text or empty.
    return {{liName, Txt(name)}, {liQuantity, quantity}, {liPrice, price}, {liAmount, Num(amount)},
            {liRate, rate}, {liTaxCode, code}};
}

class InvoiceExportTest : public ::testing::Test {
protected:
    // FormCreate runs before the fields are set. The read file's name later gives the save dialog
    // its proposed name, as 622 shows.
    InvoiceExportTest() : form_(ui_, "") {
        form_.FormCreate();
        form_.edReadFilename = dir_.File("清单.xlsx");
        target_ = dir_.File("清单.xml");
    }

    void SetLines(const std::vector<Cells>& lines) {
        // The count is set before the values. Each record gets a number from 1 in liNumber, and
        // messages quote it as the 序号.
        form_.Lines.SetRecordCount(static_cast<int>(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            form_.Lines.SetValue(static_cast<int>(i), liNumber, TLineValue::Integer(static_cast<int64_t>(i + 1)));
            for (const auto& [item, value] : lines[i]) form_.Lines.SetValue(static_cast<int>(i), item, value);
        }
    }

    // Clicks the button, choosing the target in the save dialog.
    void Export() {
        // The queued name answers the next save dialog; an empty name cancels it.
        ui_.files.push_back(target_);
        form_.Run(&TmainForm::Btn_OutputClick);
    }

    std::string Written() {
        const auto bytes = test::ReadBytes(target_);
        return std::string(bytes.begin(), bytes.end());
    }

    test::InvoiceFile Parsed() { return test::ParseInvoiceFile(Written()); }

    // Success is exactly one information box naming the target, with LastExportWritten set.
    void ExpectSuccessOnly() {
        ASSERT_EQ(ui_.messages.size(), 1u) << (ui_.messages.empty() ? "" : ui_.messages[0].text);
        EXPECT_EQ(ui_.messages[0].kind, test::ShownMessage::Box);
        EXPECT_EQ(ui_.messages[0].type, TMsgDlgType::Information);
        EXPECT_EQ(ui_.messages[0].text, target_ + "\r\n文件导出成功！\r\n请在开票软件中导入该.xml文件并开具发票。");
        EXPECT_TRUE(form_.LastExportWritten);
    }

    test::TempDir dir_;
    test::ScriptedUi ui_;
    TmainForm form_;
    std::string target_;
};

} // namespace

// The buyer and the line of the golden file invoice-tax-exclusive.xml, with `taxId` as the buyer's
// taxpayer number.
void FillGoldenInvoice(TmainForm& form, const std::string& taxId) {
    // TaxInclusive false: prices and amounts are read as already without tax.
    form.TaxInclusive = false;
    form.Edit_GFMC = "杭州青禾贸易有限公司";
    form.Edit_GFSH = taxId;
    form.Edit_GFDZDH = "杭州市文三路100号 0571-88886666";
    form.Edit_YHZH = "工行文三路支行 1202020109000012345";
    form.Edit_FHR = "王芳";
    form.Edit_SKR = "李强";
}

TEST_F(InvoiceExportTest, TaxExclusiveLineMatchesTheGoldenFile) {
    // The golden file's buyer number fails its check character (D, not E): the checks ask first,
    // and the file is the same whether or not the clerk was asked.
    FillGoldenInvoice(form_, "91330106MA2B3C4D5E");
    // Quantity 2 at price 50 makes the amount 100, at rate 0.13.
    Cells line = Line("办公椅", Num(2), Num(50), 100, Num(0.13));
    line[liModel] = Txt("HY-802");
    line[liUnit] = Txt("把");
    line[liOwnCode] = Txt("YZ-01");
    line[liPolicyUsed] = Txt("否");            // shown in the grid, never written
    line[liDeduction] = Num(5);
    SetLines({line});
    Export();
    // The check's question comes first. The file is still written, so the scripted answer let the
    // export go on.
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[0].text, "生成开票文件前的检查发现 1 个问题，开票软件可能不接受：\r\n"
                                    "购货单位的纳税人识别号“91330106MA2B3C4D5E”是18位的统一社会信用代码，但校验码（最后一位）"
                                    "不符，可能有输错的字符，请与购货单位核对。\r\n仍要生成开票文件吗？");
    EXPECT_EQ(ui_.messages[0].buttons, TMsgDlgButtons::YesNo);
    ui_.messages.erase(ui_.messages.begin());
    ExpectSuccessOnly();
    // TESSALY_SOURCE_DIR finds the golden file in the source tree wherever the tests run.
    const auto golden = test::ReadBytes(std::string(TESSALY_SOURCE_DIR) + "/tests/app/golden/invoice-tax-exclusive.xml");
    EXPECT_EQ(Written(), std::string(golden.begin(), golden.end()));

    const test::InvoiceFile file = Parsed();
    ASSERT_TRUE(file.wellFormed);
    EXPECT_EQ(file.encoding, "GBK");
    EXPECT_EQ(file.fp.at("Gfmc"), "杭州青禾贸易有限公司");
    EXPECT_EQ(file.Line(0, "Spmc"), "办公椅");
    // The order of the elements under Fp is checked as well as their values.
    EXPECT_EQ(file.fpOrder, (std::vector<std::string>{"Djh", "Gfmc", "Gfsh", "Gfyhzh", "Gfdzdh", "Bz", "Fhr", "Skr",
                                                      "Spbmbbh", "Hsbz", "Spxx"}));
    // The Chinese texts are GBK bytes: 办公椅 is B0 EC B9 AB D2 CE.
    EXPECT_NE(Written().find("<Spmc>\xB0\xEC\xB9\xAB\xD2\xCE</Spmc>"), std::string::npos);
}

TEST_F(InvoiceExportTest, WithoutTheSplitAListWithoutProblemsGivesTheSameMessagesAndFile) {
    // The golden invoice with a valid buyer number, split off and on: without the split nothing
    // is asked and the file is the golden one; within the limit the split changes nothing.
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "no split");
        ui_.messages.clear();
        FillGoldenInvoice(form_, "91330106MA2B3C4D5D");
        // The same input with the split off and on.
        form_.CheckBox_ZDCF = split;
        Cells line = Line("办公椅", Num(2), Num(50), 100, Num(0.13));
        line[liModel] = Txt("HY-802");
        line[liUnit] = Txt("把");
        line[liOwnCode] = Txt("YZ-01");
        line[liPolicyUsed] = Txt("否");
        line[liDeduction] = Num(5);
        SetLines({line});
        Export();
        ExpectSuccessOnly();
        auto golden = test::ReadBytes(std::string(TESSALY_SOURCE_DIR) + "/tests/app/golden/invoice-tax-exclusive.xml");
        std::string expected(golden.begin(), golden.end());
        const size_t at = expected.find("91330106MA2B3C4D5E");
        ASSERT_NE(at, std::string::npos);
        // The expected file is the golden one with only the 18-character buyer number replaced.
        expected.replace(at, 18, "91330106MA2B3C4D5D");
        EXPECT_EQ(Written(), expected);
        // Both runs write exactly one invoice.
        EXPECT_EQ(form_.WrittenInvoices.size(), 1u);
    }
}

TEST_F(InvoiceExportTest, ValuesOfTheWorkedExamples) {
    struct Case {
        const char* what;
        bool inclusive;
        Cells line;
        const char* sl;
        const char* dj;
        const char* je;
        const char* spbm;
        bool asked = false;   // the checks find a problem and ask first
    };
    // Worked numbers: tax-inclusive price 56.5 / 1.13 = 50 and amount 113 / 1.13 = 100. 100 / 1.13
    // = 88.4955752212389381 is written unrounded, as both price and amount when the quantity is 1.
    // A missing quantity or price leaves both Sl and Dj empty but keeps Je. Short codes are padded
    // with zeros to 19 digits. A longer code is cut to 19 and asked about; blanks become 19 zeros.
    // A numeric code is written as its text 1.01010102E18, padded to 19 characters, and asked
    // about.
    const Case cases[] = {
        {"exclusive", false, Line("a", Num(2), Num(50), 100, Num(0.13)), "2", "50", "100", "1050201010000000000"},
        {"inclusive", true, Line("a", Num(2), Num(56.5), 113, Num(0.13)), "2", "50", "100", "1050201010000000000"},
        {"inclusive, not rounded", true, Line("a", Num(1), Num(100), 100, Num(0.13)), "1", "88.4955752212389381",
         "88.4955752212389381", "1050201010000000000"},
        {"no quantity", true, Line("a", TLineValue(), Num(56.5), 113, Num(0.13)), "", "", "100", "1050201010000000000"},
        {"quantity as empty text", false, Line("a", Txt(""), Num(50), 100, Num(0.13)), "", "", "100",
         "1050201010000000000"},
        {"no price", false, Line("a", Num(2), TLineValue(), 100, Num(0.13)), "", "", "100", "1050201010000000000"},
        {"short code", false, Line("a", Num(2), Num(50), 100, Num(0.13), Txt("101010102")), "2", "50", "100",
         "1010101020000000000"},
        {"long code", false, Line("a", Num(2), Num(50), 100, Num(0.13), Txt("101010102000000000012")), "2", "50",
         "100", "1010101020000000000", true},
        {"blank code", false, Line("a", Num(2), Num(50), 100, Num(0.13), Txt("   ")), "2", "50", "100",
         "0000000000000000000", true},
        {"numeric code", false, Line("a", Num(2), Num(50), 100, Num(0.13), Num(1010101020000000000.0)), "2", "50",
         "100", "1.01010102E18000000", true},
        {"zero rate", true, Line("a", Num(3), Num(1.5), 4.5, Num(0)), "3", "1.5", "4.5", "1050201010000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.messages.clear();
        form_.TaxInclusive = c.inclusive;
        SetLines({c.line});
        Export();
        if (c.asked) {
            ASSERT_EQ(ui_.messages.size(), 2u);
            EXPECT_EQ(ui_.messages[0].buttons, TMsgDlgButtons::YesNo);
            ui_.messages.erase(ui_.messages.begin());
        }
        ExpectSuccessOnly();
        const test::InvoiceFile file = Parsed();
        ASSERT_EQ(file.lines.size(), 1u);
        // Hsbz stays 0 even for tax-inclusive input, because inclusive values are divided down
        // before they are written.
        EXPECT_EQ(file.fp.at("Hsbz"), "0");
        EXPECT_EQ(file.Line(0, "Xh"), "1");
        EXPECT_EQ(file.Line(0, "Sl"), c.sl);
        EXPECT_EQ(file.Line(0, "Dj"), c.dj);
        EXPECT_EQ(file.Line(0, "Je"), c.je);
        // The rate goes out as the cell value's own text.
        EXPECT_EQ(file.Line(0, "Slv"), c.line.at(liRate).ToText());
        EXPECT_EQ(file.Line(0, "Spbm"), c.spbm);
    }
}

TEST_F(InvoiceExportTest, ListEndsAtTheFirstEmptyNameAndFieldsAreWrittenAsTyped) {
    // Surrounding blanks and the characters & < > must come back exactly as typed, so the writer
    // escapes them rather than trimming or dropping them.
    form_.Edit_GFMC = "  买方 A&B <公司>  ";
    form_.Edit_GFSH = "";
    form_.Edit_SPBMBBH = "";
    Cells second = Line("第二行", Num(1), Num(10), 10, Num(0.06));
    second[liModel] = Txt("tab\there\nline");
    second[liUnit] = Txt("😀 Ω é");
    // The third name is only blanks, so the list ends there. The fourth line, with no rate, is
    // never read; otherwise its empty rate would be refused.
    SetLines({Line("第一行", Num(1), Num(10), 10, Num(0.13)), second, Line("  ", Num(1), Num(1), 1, Num(0)),
              Line("after the end", Num(1), Num(1), 1, TLineValue())});
    Export();
    ExpectSuccessOnly();
    const test::InvoiceFile file = Parsed();
    ASSERT_TRUE(file.wellFormed);
    EXPECT_EQ(file.fp.at("Gfmc"), "  买方 A&B <公司>  ");
    EXPECT_EQ(file.fp.at("Gfsh"), "");
    EXPECT_EQ(file.fp.at("Spbmbbh"), "");
    ASSERT_EQ(file.lines.size(), 2u);
    EXPECT_EQ(file.Line(1, "Xh"), "2");
    EXPECT_EQ(file.Line(1, "Ggxh"), "tab\there\nline");
    EXPECT_EQ(file.Line(1, "Jldw"), "😀 Ω é");   // what GBK cannot hold travels as references
    // The emoji goes out as a numeric character reference.
    EXPECT_NE(Written().find("&#128512;"), std::string::npos);
    const std::string written = Written();
    // The two '?' are those of the XML declaration's "<?" and "?>".
    EXPECT_EQ(std::count(written.begin(), written.end(), '?'), 2);   // only the declaration's: no "?" stand-ins
    // After a successful write, the chosen target becomes Edit_XMLFilename.
    EXPECT_EQ(form_.Edit_XMLFilename, target_);
}

TEST_F(InvoiceExportTest, FirstRecordWithoutNameGivesAnEmptyList) {
    // The first record has no name at all, so nothing below it counts.
    SetLines({Cells{}, Line("below the gap", Num(1), Num(1), 1, Num(0.13))});
    Export();
    ExpectSuccessOnly();
    // An empty list still writes Spxx, opened and closed on one indented line.
    EXPECT_NE(Written().find("        <Spxx></Spxx>\r\n"), std::string::npos);
    const test::InvoiceFile file = Parsed();
    EXPECT_TRUE(file.wellFormed);
    EXPECT_TRUE(file.lines.empty());
}

TEST_F(InvoiceExportTest, FailuresWriteNothingAndLeaveTheTargetAlone) {
    const std::string before = "an older invoice";
    struct Case {
        const char* what;
        std::vector<Cells> lines;
        std::string buyer;
        test::ShownMessage::Kind kind;
        std::string message;
    };
    Cells controlInModel = Line("a", Num(1), Num(1), 1, Num(0.13));
    // \x01 is a control character that XML 1.0 cannot hold.
    controlInModel[liModel] = Txt("bad\x01text");
    // The place names the line's number and its Excel cell: number 2 sits in row 3, one below the
    // heading row. The rate is column G, the price E and the amount F.
    const Case cases[] = {
        {"missing code", {Line("a", Num(1), Num(1), 1, Num(0.13)), Line("b", Num(1), Num(1), 1, Num(0.13), TLineValue())},
         "", test::ShownMessage::Plain, "开票清单的第 2 行未填写【税收分类编码】，请在Excel表中填好后再导入！"},
        {"empty rate", {Line("a", Num(1), Num(1), 1, TLineValue())}, "", test::ShownMessage::Error,
         NotANumber("序号 1【税率】的值“”不是数字（Excel 单元格 G2），开票文件没有生成。",
                    "'' is not a valid floating point value")},
        {"rate as text", {Line("a", Num(1), Num(1), 1, Num(0.13)), Line("b", Num(1), Num(1), 1, Txt("13%"))}, "",
         test::ShownMessage::Error,
         NotANumber("序号 2【税率】的值“13%”不是数字（Excel 单元格 G3），开票文件没有生成。",
                    "'13%' is not a valid floating point value")},
        {"price as text", {Line("a", Num(1), Txt("1,000"), 1, Num(0.13))}, "", test::ShownMessage::Error,
         NotANumber("序号 1【单价(含税)】的值“1,000”不是数字（Excel 单元格 E2），开票文件没有生成。",
                    "'1,000' is not a valid floating point value")},
        {"empty amount", {Line("a", Num(1), Num(1), 1, Num(0.13))}, "", test::ShownMessage::Error,
         NotANumber("序号 1【金额(含税)】的值“”不是数字（Excel 单元格 F2），开票文件没有生成。",
                    "'' is not a valid floating point value")},
        {"control character in a line", {Line("a", Num(1), Num(1), 1, Num(0.13)), controlInModel}, "",
         test::ShownMessage::Plain,
         "开票清单的第 2 行【规格型号】中含有XML文件不能保存的控制字符，请在Excel表中修改后再导入！"},
        {"control character in the buyer", {Line("a", Num(1), Num(1), 1, Num(0.13))}, "买方\x1b",
         test::ShownMessage::Plain, "【购货单位名称】中含有XML文件不能保存的控制字符，请删除后再生成开票文件！"},
    };
    const std::string earlier = dir_.File("上次.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteText(target_, before);
        ui_.messages.clear();
        form_.Edit_XMLFilename = earlier;
        form_.Edit_GFMC = c.buyer;
        SetLines(c.lines);
        // Line always stores a numeric amount, so this case empties it after SetLines.
        if (c.what == std::string("empty amount")) form_.Lines.SetValue(0, liAmount, TLineValue());
        Export();
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].kind, c.kind);
        EXPECT_EQ(ui_.messages[0].text, c.message);
        EXPECT_FALSE(form_.LastExportWritten);
        // The refusal comes before the target is touched: its earlier content stays, and 538 shows
        // that no temporary file is left.
        EXPECT_EQ(Written(), before);
        EXPECT_EQ(form_.Edit_XMLFilename, earlier);   // still the last file that was written
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
    }
}

TEST_F(InvoiceExportTest, AFailedSaveLeavesTheOldFileAndShowsNoSuccess) {
    test::WriteText(target_, "an older invoice");
    SetLines({Line("a", Num(1), Num(1), 1, Num(0.13))});
    {
        test::RefusedWrite refused(target_, 200);
        ASSERT_TRUE(refused.Holds());
        Export();
    }
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].kind, test::ShownMessage::Error);
#ifdef _WIN32   // the invoice file open in another program
    // On Windows only the start of the message is compared.
    EXPECT_EQ(ui_.messages[0].text.rfind("这个文件正被其他程序使用。\r\n没有生成开票文件：" + target_ + "\r\n", 0), 0u);
#else           // a full disk
    EXPECT_EQ(ui_.messages[0].text, "磁盘空间不足，文件无法保存。\r\n"
                                    "没有生成开票文件：" + target_ + "\r\n"
                                    "请删除不需要的文件腾出空间，或保存到另一个磁盘，然后再试。\r\n\r\n"
                                    "技术信息：Cannot create file \"" + target_ + "\". File too large");
#endif
    EXPECT_EQ(Written(), "an older invoice");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
    // The failed save set no file name; the form started with an empty one.
    EXPECT_EQ(form_.Edit_XMLFilename, "");   // nothing was written in this run
    EXPECT_FALSE(form_.LastExportWritten);

    // A folder that does not exist.
    ui_.messages.clear();
    // The target's parent folder does not exist, so the message opens with the FileNotFound
    // sentence and then the place.
    ui_.files.push_back(dir_.File("不存在/清单.xml"));
    form_.Run(&TmainForm::Btn_OutputClick);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text.rfind("找不到这个文件或它所在的文件夹。\r\n没有生成开票文件：" + dir_.File("不存在/清单.xml"), 0),
              0u);
}

TEST_F(InvoiceExportTest, OverTheLimitTheClerkDecidesWhetherToGoOn) {
    // 15098 is above the limit of the entry chosen below.
    SetLines({Line("a", Num(1), Num(15098), 15098, Num(0.13))});
    form_.Edit_JeBhsHJ = "15098.00";   // the import's total without tax
    form_.Combo_KPXE = 1;              // 一万
    const std::string question = "请注意，这张发票的金额合计数超过了设置的发票开票限额【一万】!\r\n仍要生成开票文件吗？";

    // Answering No stops before the save dialog, so the queued name is left unused and is cleared
    // below.
    ui_.answers = {TModalResult::No};
    Export();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, question);
    EXPECT_EQ(ui_.messages[0].type, TMsgDlgType::Warning);
    EXPECT_EQ(ui_.messages[0].buttons, TMsgDlgButtons::YesNo);
    EXPECT_TRUE(ui_.dialogs.empty());   // no dialog, no file
    EXPECT_FALSE(std::filesystem::exists(test::FsPath(target_)));
    ui_.files.clear();

    ui_.messages.clear();
    // Yes lets the export go on: the question is followed by the success box.
    ui_.answers = {TModalResult::Yes};
    Export();
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[0].text, question);
    EXPECT_TRUE(form_.LastExportWritten);

    // Within the limit, or without one: no question.
    for (const int index : {2, -1}) {
        ui_.messages.clear();
        form_.Combo_KPXE = index;
        Export();
        ExpectSuccessOnly();
    }
}

TEST_F(InvoiceExportTest, DialogProposalAndNothingToExport) {
    // With no records, the dialog is never opened.
    Export();   // no lines: an error box and no dialog
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "请先导入按照模板格式填写的销货清单（Excel表格）！");
    EXPECT_EQ(ui_.messages[0].type, TMsgDlgType::Error);
    EXPECT_TRUE(ui_.dialogs.empty());

    ui_.files.clear();
    ui_.messages.clear();
    form_.SaveFolder = "/start/here";
    SetLines({Line("a", Num(1), Num(1), 1, Num(0.13))});
    // An empty name cancels: no message is shown and no file name is kept.
    ui_.files.push_back("");   // cancelled
    form_.Run(&TmainForm::Btn_OutputClick);
    ASSERT_EQ(ui_.dialogs.size(), 1u);
    EXPECT_EQ(ui_.dialogs[0].Name, "dlgSave");
    EXPECT_EQ(ui_.dialogs[0].InitialDir, "/start/here");
    // The proposed name is the read file's name with .xml.
    EXPECT_EQ(ui_.dialogs[0].FileName, "清单.xml");
    EXPECT_EQ(form_.Edit_XMLFilename, "");
    EXPECT_TRUE(ui_.messages.empty());

    // After a successful export, the next dialog starts in that export's folder rather than in
    // SaveFolder.
    Export();   // the next export starts in the folder of the last one
    ui_.files.push_back("");
    form_.Run(&TmainForm::Btn_OutputClick);
    EXPECT_EQ(ui_.dialogs.back().InitialDir, dir_.File(""));
}

TEST(InvoiceXml, IndentationAndRefusedCharacters) {
    TInvoiceXmlWriter xml;
    xml.Open("Kp");
    xml.Open("Empty");
    xml.Close();
    // A CR is allowed but written as &#13;, so a reader keeps it instead of normalising it to LF.
    EXPECT_TRUE(xml.AddTextChild("A", "x\ry"));
    // AddTextChild returns false and writes nothing for characters XML 1.0 excludes; neither B
    // appears in 641.
    EXPECT_FALSE(xml.AddTextChild("B", "\x0b"));
    EXPECT_FALSE(xml.AddTextChild("B", "\xEF\xBF\xBE"));   // U+FFFE
    xml.Close();
    // Indentation is two spaces per level with CRLF line ends; an empty element opens and closes
    // on one line.
    EXPECT_EQ(xml.Bytes(), "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<Kp>\r\n  <Empty></Empty>\r\n  <A>x&#13;y</A>\r\n</Kp>\r\n");
    EXPECT_TRUE(IsXmlText("\t\r\n 中文 😀"));
    // The length is given so the embedded NUL stays in the string; IsXmlText refuses it.
    EXPECT_FALSE(IsXmlText(std::string("a\0b", 3)));
}
