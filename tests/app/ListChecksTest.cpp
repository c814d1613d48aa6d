/*
 * Tests the checks an invoice list gets before export: single-field rules for the buyer's taxpayer
 * number, the tax classification code and the rate; the whole-list check that prefixes each line
 * problem with its sequence number and cells; the text that lists problems inside a question; and
 * the export that asks about the limit and the problems in one dialog. Rule tables go through
 * ExpectRule. List tests fill a TLineTable record by record. The export test drives TmainForm
 * through a ScriptedUi, whose queued answers and file names reply to the dialogs in order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedUi.h"
#include "TempDir.h"
#include "app/ListChecks.h"
#include "app/MainForm.h"

using namespace tessaly;

namespace {

// "" for a value the rule accepts, otherwise the start of its complaint.
struct RuleCase {
    // Handed to the rule as it stands, so surrounding blanks and full-width characters reach the
    // rule unchanged.
    const char* value;
    // Matched only as a prefix of the rule's message, so a case can give a whole message or just
    // its opening words.
    const char* complaint;
};

// Runs the rule on each value. An empty complaint demands exactly "". Otherwise rfind(prefix, 0)
// == 0 is a starts-with test, which passes for any message that begins with the complaint.
void ExpectRule(std::string (*rule)(std::string_view), const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        // Puts the value into any failure report, so a broken case in a long table can be found.
        SCOPED_TRACE(c.value);
        const std::string problem = rule(c.value);
        // Only the first character is tested, so "" in a case means the value must be accepted.
        if (*c.complaint == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.rfind(c.complaint, 0), 0u) << problem;
        }
    }
}

} // namespace

// Lengths 15, 17, 18 and 20 pass and 16 does not; an empty number passes. An 18-character code
// must also match its check character. Lower case, a trailing space and full-width digits draw the
// complaint about foreign characters, not one about length.
TEST(ListChecks, BuyerTaxpayerNumber) {
    ExpectRule(TaxpayerNumberProblem, {
        {"", ""},                                            // an individual buyer
        {"91330106MA2B3C4D5D", ""},                          // unified social credit codes
        {"91350100M000100Y43", ""},
        {"91110000600037341L", ""},
        {"9111000060003734", "购货单位的纳税人识别号“9111000060003734”是 16 位，应是15、17、18或20位。"},
        {"330106123456789", ""},                             // 15: the old tax registration number
        {"33010619800101123", ""},                           // 17
        {"33010619800101123X01", ""},                        // 20: identity card number and two more
        {"91330106MA2B3C4D5E", "购货单位的纳税人识别号“91330106MA2B3C4D5E”是18位的统一社会信用代码，但校验码"},
        {"91110000600037341I", "购货单位的纳税人识别号“91110000600037341I”是18位"},   // I is no code character
        {"91330106ma2b3c4d5d", "购货单位的纳税人识别号“91330106ma2b3c4d5d”中有数字和大写字母以外的字符"},
        {"91330106MA2B3C4D5D ", "购货单位的纳税人识别号“91330106MA2B3C4D5D ”中有数字和大写字母以外的字符"},
        {"９１３３０１０６MA2B3C4D5D", "购货单位的纳税人识别号“９１３３０１０６MA2B3C4D5D”中有"},
    });
    // A valid code fails once its last character is changed, and a 17-character prefix of it is
    // not a code at all.
    EXPECT_TRUE(IsUnifiedSocialCreditCode("91350100M000100Y43"));
    EXPECT_FALSE(IsUnifiedSocialCreditCode("91350100M000100Y44"));
    EXPECT_FALSE(IsUnifiedSocialCreditCode("91350100M000100Y4"));
}

// Codes are trimmed before checking. Both 19-digit codes and the 9-digit and 1-digit short forms
// pass, but 10 and 18 digits are refused. An over-long code is reported with the note that only 19
// digits are written, and a blank code with the note that it becomes 19 zeros. A code in
// scientific notation gets an extra explanation beyond the plain non-digit complaint.
TEST(ListChecks, TaxClassificationCode) {
    ExpectRule(TaxCodeProblem, {
        {"1050201010000000000", ""},
        {" 1050201010000000000 ", ""},                       // trimmed as the export trims it
        {"105020101000000000", "税收分类编码“105020101000000000”只有 18 位，应是19位。"},
        {"101010102", ""},                                   // five levels: the padding completes it
        {"1", ""},
        {"1010101020", "税收分类编码“1010101020”只有 10 位，应是19位。"},
        {"101010102000000000012", "税收分类编码“101010102000000000012”有 21 位，开票文件中只写前19位。"},
        {"   ", "税收分类编码是空白的，开票文件中会写成19个0。"},
        {"1.01010102E18", "税收分类编码“1.01010102E18”中有数字以外的字符：Excel 把按数字输入的编码变成了科学记数法"},
        {"10502010100000000O0", "税收分类编码“10502010100000000O0”中有数字以外的字符。"},
    });
}

// The rate must equal one of seven values as a number, so "0.130" and " 0.13" pass. "13" gets the
// extra hint to write it as a decimal. Text that is not a number, such as "13%", gets "" from this
// rule.
TEST(ListChecks, Rate) {
    ExpectRule(RateProblem, {
        {"0.13", ""}, {"0.09", ""}, {"0.06", ""}, {"0.05", ""}, {"0.03", ""}, {"0.01", ""}, {"0", ""},
        {"0.130", ""},    // the number counts, not how it is written
        {" 0.13", ""},
        {"0.12", "税率“0.12”不是现行的增值税税率（0、0.01、0.03、0.05、0.06、0.09、0.13）。"},
        {"0.17", "税率“0.17”不是现行的增值税税率"},
        {"13", "税率“13”不是现行的增值税税率（0、0.01、0.03、0.05、0.06、0.09、0.13）。税率要写成小数，例如13%写成0.13。"},
        {"13%", ""},      // not a number: the export refuses it with its own message
        {"-0.13", "税率“-0.13”不是现行的增值税税率"},
    });
}

// Expects the buyer-number problem first, then line problems in record order. Each line problem
// names its sequence number and the cells involved; the row is record + 2, so record 3 (sequence
// 4) is row 5. The columns are quantity D, price E, amount F, rate G and code H.
TEST(ListChecks, EveryProblemOfTheListNamesItsLineAndCell) {
    TLineTable lines;
    // An empty quantity or price string leaves that cell unset rather than storing empty text.
    const auto line = [&](int record, int64_t number, const char* quantity, const char* price, double amount,
                          const char* rate, const char* code) {
        lines.SetValue(record, liNumber, TLineValue::Integer(number));
        lines.SetValue(record, liName, TLineValue::Text("商品"));
        if (*quantity) lines.SetValue(record, liQuantity, TLineValue::Text(quantity));
        if (*price) lines.SetValue(record, liPrice, TLineValue::Text(price));
        lines.SetValue(record, liAmount, TLineValue::Float(amount));
        lines.SetValue(record, liRate, TLineValue::Text(rate));
        lines.SetValue(record, liTaxCode, TLineValue::Text(code));
    };
    lines.SetRecordCount(7);
    line(0, 1, "2", "56.5", 113, "0.13", "1050201010000000000");       // fine
    // 3 × 33.33 = 99.99 equals the amount, so no complaint.
    line(1, 2, "3", "33.33", 99.99, "0.13", "1050201010000000000");    // fine: 99.99 exactly
    // 1.5 × 33.33 = 49.995 against 50 differs by 0.005, inside the 0.01 tolerance.
    line(2, 3, "1.5", "33.33", 50, "0.13", "1050201010000000000");     // 49.995: within a cent
    // 2 × 56.5 = 113.00 against 113.02 differs by 0.02, and the rate and the 18-digit code add two
    // more problems.
    line(3, 4, "2", "56.5", 113.02, "0.12", "105020101000000000");     // three problems
    line(4, 5, "", "", 0, "0.13", "1050201010000000000");              // amount 0
    // "2箱" and "13%" are not numbers, so this check stays silent on them.
    line(5, 6, "2箱", "50", 113, "13%", "1050201010000000000");        // left to the export
    line(6, 7, "", "", 10, "0.13", "1050201010000000000");
    // A blank name ends the list, so this record's rate of 0.5 produces no problem.
    lines.SetValue(6, liName, TLineValue::Text(" "));                  // the list ends here
    lines.SetValue(6, liRate, TLineValue::Text("0.5"));

    EXPECT_EQ(CheckInvoiceList(lines, "91330106MA2B3C4D5E"), (std::vector<std::string>{
        "购货单位的纳税人识别号“91330106MA2B3C4D5E”是18位的统一社会信用代码，但校验码（最后一位）不符，"
        "可能有输错的字符，请与购货单位核对。",
        "序号 4（Excel 单元格 D5、E5、F5）：数量×单价（2×56.5=113.00）与金额113.02相差超过0.01。",
        "序号 4（Excel 单元格 G5）：税率“0.12”不是现行的增值税税率（0、0.01、0.03、0.05、0.06、0.09、0.13）。",
        "序号 4（Excel 单元格 H5）：税收分类编码“105020101000000000”只有 18 位，应是19位。",
        "序号 5（Excel 单元格 F6）：金额为0。",
    }));
    // An empty table with an empty buyer number gives no problems at all.
    EXPECT_TRUE(CheckInvoiceList(TLineTable(), "").empty());
}

// A long list is checked in pieces side by side: the problems still come in the lines' order.
TEST(ListChecks, ALongListGivesItsProblemsInTheLinesOrder) {
    // Zero amounts fall at the first record, at neighbouring records in the middle and at the last
    // record, so the order of results across pieces is tested.
    TLineTable lines;
    const int count = 40000;
    lines.SetRecordCount(count);
    const std::vector<int> zero = {3, 9999, 10000, 20001, 39999};
    for (int record = 0; record < count; ++record) {
        lines.SetValue(record, liNumber, TLineValue::Integer(record + 1));
        lines.SetValue(record, liName, TLineValue::Text("商品"));
        const bool isZero = std::find(zero.begin(), zero.end(), record) != zero.end();
        lines.SetValue(record, liAmount, TLineValue::Float(isZero ? 0 : 10));
    }
    std::vector<std::string> expected;
    // Record r is reported as sequence r + 1 in spreadsheet row r + 2, column F.
    for (const int record : zero)
        expected.push_back("序号 " + std::to_string(record + 1) + "（Excel 单元格 F" + std::to_string(record + 2) +
                           "）：金额为0。");
    EXPECT_EQ(CheckInvoiceList(lines, ""), expected);
}

// The text joins items with CRLF and has no trailing break. After 20 items it adds one line
// counting the rest: 23 − 20 = 3.
TEST(ListChecks, TheQuestionListsTwentyProblemsAndCountsTheRest) {
    std::vector<std::string> problems;
    for (int i = 1; i <= 23; ++i) problems.push_back("问题 " + std::to_string(i));
    const std::string text = ListProblemsText(problems);
    EXPECT_EQ(text.rfind("问题 1\r\n问题 2\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\n问题 20\r\n……另有 3 个问题没有列出。"), std::string::npos) << text;
    EXPECT_EQ(text.find("问题 21"), std::string::npos);
    EXPECT_EQ(ListProblemsText({"a", "b"}), "a\r\nb");
}

// The limit index 1 and a total of 15098 exceed the limit, and the 0.12 rate adds one problem.
// Both go into a single Yes/No question.
TEST(ListChecks, TheExportAsksOnceAboutTheLimitAndTheProblems) {
    test::TempDir dir;
    test::ScriptedUi ui;
    TmainForm form(ui, "");
    form.FormCreate();
    form.edReadFilename = dir.File("清单.xlsx");
    form.Combo_KPXE = 1;   // 一万
    form.Edit_JeBhsHJ = "15098.00";
    form.Lines.SetRecordCount(1);
    form.Lines.SetValue(0, liNumber, TLineValue::Integer(1));
    form.Lines.SetValue(0, liName, TLineValue::Text("办公椅"));
    form.Lines.SetValue(0, liAmount, TLineValue::Float(15098));
    form.Lines.SetValue(0, liRate, TLineValue::Float(0.12));
    form.Lines.SetValue(0, liTaxCode, TLineValue::Text("1050201010000000000"));
    const std::string question =
        "请注意，这张发票的金额合计数超过了设置的发票开票限额【一万】!\r\n"
        "生成开票文件前的检查发现 1 个问题，开票软件可能不接受：\r\n"
        "序号 1（Excel 单元格 G2）：税率“0.12”不是现行的增值税税率（0、0.01、0.03、0.05、0.06、0.09、0.13）。\r\n"
        "仍要生成开票文件吗？";

    // Answering No opens no save dialog, but the found problems stay in ListProblems.
    ui.answers = {TModalResult::No};   // nothing written
    form.Run(&TmainForm::Btn_OutputClick);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{question});
    EXPECT_EQ(ui.messages[0].buttons, TMsgDlgButtons::YesNo);
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_EQ(form.ListProblems.size(), 1u);

    // With a save file queued, the same question comes first and a second message follows the
    // write.
    ui.messages.clear();
    ui.files.push_back(dir.File("清单.xml"));   // yes: written as it is
    form.Run(&TmainForm::Btn_OutputClick);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, question);
    EXPECT_TRUE(form.LastExportWritten);
}
