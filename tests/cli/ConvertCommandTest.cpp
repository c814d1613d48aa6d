/*
 * Tests the convert command of tessaly-cli two ways: in process through cli::RunConvert, where the
 * ConvertTest fixture passes scripted workbook readers and captures standard output and error in
 * string streams, and as a separate program through RunProgram, which starts the built binary with
 * its output sent to files. The cases check the exit status (0 written, 1 refused or failed, 2
 * unreadable workbook, 64 usage error), the exact messages, the invoice XML read back with
 * test::ParseInvoiceFile, and that no file remains when nothing is exported. The batch run over
 * folders and the table from cli::SummaryTable are checked too.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "core/WindowsApi.h"
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "InvoiceFile.h"
#include "TempDir.h"
#include "WorkbookScript.h"
#include "cli/ConvertBatch.h"
#include "cli/ConvertCommand.h"
#include "platform/Paths.h"

using namespace tessaly;
using test::WorkbookScript;

namespace {

// In the runs shown, the output begins with this question about whether amounts include tax, and
// each message block ends with a "---" line.
const char* kQuestion = "开票清单Excel表格中的金额可以是【含税价】或【不含税价】，\n\n请问这开票清单中的金额是【含税价】吗？\n---\n";

// Columns follow the template headings: name, model, unit, quantity, price, amount, rate,
// classification code. Without --tax-exclusive the amounts 113 and 8000 count as tax-inclusive.
WorkbookScript SalesList() {
    WorkbookScript s;
    s.Headings()
        .Row(1, {"办公椅", "HY-802", "把", 2, 56.5, 113, 0.13, "1050201010000000000"})
        .Row(2, {"技术服务费", "", "次", 1, 8000, 8000, 0.06, "3040201000000000000"});
    return s;
}

// Runs of blanks as one blank.
std::string SingleBlanks(const std::string& text) {
    // A blank is kept only when the last kept character is not a blank, so "a   b" becomes "a b";
    // text without blanks comes back unchanged.
    std::string result;
    for (const char c : text)
        if (c != ' ' || result.empty() || result.back() != ' ') result.push_back(c);
    return result;
}

// What RunConvert returned and what it wrote to standard output and standard error.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs tessaly-cli itself with the given arguments (UTF-8), standard output and error going to
// files; returns its exit status.
int RunProgram(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
#ifdef _WIN32
    // TESSALY_BINARY_DIR is the build folder, so the test runs the binary built alongside it.
    const std::string program = std::string(TESSALY_BINARY_DIR) + "/bin/tessaly-cli.exe";
    // The first word stands for argv[0]; each argument is wrapped in double quotes so that
    // arguments with blanks stay one argument.
    std::wstring commandLine = L"tessaly-cli";
    for (const std::string& a : args) commandLine += L" \"" + Widen(a) + L"\"";
    // Inheritable handles, together with bInheritHandle TRUE in CreateProcessW, let the child
    // write into the two files opened here.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto create = [&](const std::string& file) {
        return ::CreateFileW(Widen(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = create(out);
    startup.hStdError = create(err);
    PROCESS_INFORMATION process{};
    // Stays -1 when the process cannot be started, which matches none of the statuses the tests
    // expect.
    DWORD status = static_cast<DWORD>(-1);
    // Waits at most 120000 ms; if the child is still running then, GetExitCodeProcess reports
    // STILL_ACTIVE instead of an exit code.
    if (::CreateProcessW(Widen(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                         nullptr, &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, 120000);
        ::GetExitCodeProcess(process.hProcess, &status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(startup.hStdOutput);
    ::CloseHandle(startup.hStdError);
    // The child's handles are closed on every path, so the files can be read and removed
    // afterwards.
    return static_cast<int>(status);
#else
    std::string command = std::string(TESSALY_BINARY_DIR) + "/bin/tessaly-cli";
    // Each argument is put in single quotes so the shell passes blanks and Chinese characters
    // through unchanged.
    for (const std::string& a : args) command += " '" + a + "'";
    const int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    // std::system returns a wait status; WEXITSTATUS extracts the exit code, and a program ended
    // by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::string ReadText(const std::string& file) {
    const auto bytes = test::ReadBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

class ConvertTest : public ::testing::Test {
protected:
    // A file at the workbook path; the scripted readers passed to Convert supply the cells, so
    // these bytes are not parsed as a workbook.
    void SetUp() override { test::WriteText(workbook_, "PK\x03\x04 in memory"); }

    // args is taken by value so "convert" can be put first, as argv would hold it after the
    // program name; the char pointers point into args, which lives until RunConvert returns, and
    // argc leaves out the final null.
    Result Convert(std::vector<std::string> args, const TXLSReaders& readers) {
        args.insert(args.begin(), "convert");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::ostringstream out;
        std::ostringstream err;
        const int status = cli::RunConvert(static_cast<int>(args.size()), argv.data(), out, err, readers);
        return {status, out.str(), err.str()};
    }

    test::TempDir dir_;
    // Chinese file names check that paths pass through the command as UTF-8.
    std::string workbook_ = dir_.File("销货清单.xlsx");
    std::string target_ = dir_.File("发票.xml");
};

} // namespace

TEST_F(ConvertTest, WritesTheInvoiceAndPrintsEveryMessage) {
    // --limit-index 0 chooses the limit shown as 一千; the buyer tax id uses the "--option=value"
    // form and the other options the separate form.
    const Result r = Convert({workbook_, "-o", target_, "--limit-index", "0", "--buyer-name", "杭州青禾贸易有限公司",
                              "--buyer-tax-id=91330106MA2B3C4D5D", "--buyer-address-phone", "杭州 0571-1",
                              "--buyer-bank-account", "工行 1202", "--reviewer", "王芳", "--payee", "李强",
                              "--code-version", "33.0"},
                             SalesList().Readers());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Totals traced: 113 + 8000 = 8113.00 with tax; 113/1.13 = 100 and 8000/1.06 = 7547.17,
    // together 7647.17 without tax; 8113.00 − 7647.17 = 465.83 tax. 8113 exceeds 一千, so the
    // warning appears on the check and again at export.
    EXPECT_EQ(r.out, std::string(kQuestion) +
                         "本开票清单合计数\n\n　含税金额合计：8113.00\n不含税金额合计：7647.17\n　　　税额合计：465.83\n---\n"
                         "请注意，这张发票的金额合计数超过了设置的发票开票限额【一千】!\n---\n"
                         // the export asks again and the command goes on
                         "请注意，这张发票的金额合计数超过了设置的发票开票限额【一千】!\n仍要生成开票文件吗？\n---\n" +
                         target_ + "\n文件导出成功！\n请在开票软件中导入该.xml文件并开具发票。\n---\n");
    const auto bytes = test::ReadBytes(target_);
    const test::InvoiceFile file = test::ParseInvoiceFile(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(file.wellFormed);
    EXPECT_EQ(file.fp.at("Gfmc"), "杭州青禾贸易有限公司");
    EXPECT_EQ(file.fp.at("Gfsh"), "91330106MA2B3C4D5D");
    EXPECT_EQ(file.fp.at("Gfdzdh"), "杭州 0571-1");
    EXPECT_EQ(file.fp.at("Gfyhzh"), "工行 1202");
    EXPECT_EQ(file.fp.at("Fhr"), "王芳");
    EXPECT_EQ(file.fp.at("Skr"), "李强");
    EXPECT_EQ(file.fp.at("Spbmbbh"), "33.0");
    ASSERT_EQ(file.lines.size(), 2u);
    // The file holds tax-exclusive values: unit price 56.5/1.13 = 50 and amount 113/1.13 = 100.
    EXPECT_EQ(file.Line(0, "Dj"), "50");
    EXPECT_EQ(file.Line(0, "Je"), "100");
}

TEST_F(ConvertTest, TaxExclusiveAndDefaults) {
    // Options may come before the workbook, and --output is the long form of -o.
    const Result r = Convert({"--tax-exclusive", workbook_, "--output", target_}, SalesList().Readers());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("请注意"), std::string::npos) << r.out;   // within the limit: no warning
    EXPECT_NE(r.out.find("不含税金额合计：8113.00\n"), std::string::npos) << r.out;
    const auto bytes = test::ReadBytes(target_);
    const test::InvoiceFile file = test::ParseInvoiceFile(std::string(bytes.begin(), bytes.end()));
    // With no buyer option the name is empty, and without --code-version the file carries 13.
    EXPECT_EQ(file.fp.at("Gfmc"), "");
    EXPECT_EQ(file.fp.at("Spbmbbh"), "13");
    EXPECT_EQ(file.Line(0, "Je"), "113");
}

TEST_F(ConvertTest, RefusedOrFailedExportWritesNothing) {
    struct Case {
        const char* what;
        WorkbookScript sheet;
        const char* message;
        const char* error;   // the start of standard error
    };
    WorkbookScript noCode = SalesList();
    noCode.cells.pop_back();   // the second line's classification code
    // A default CellValue leaves the rate cell empty, which the export reports as a value that is
    // not a number, at G2.
    WorkbookScript noRate = WorkbookScript().Headings().Row(1, {"商品", "", "", 1, 1, 1, test::CellValue(), "1"});
    const Case cases[] = {
        {"missing code", noCode, "开票清单的第 2 行未填写【税收分类编码】，请在Excel表中填好后再导入！\n---\n", ""},
        {"empty rate", noRate, "---\n",
         "清单中有一个应当是数字的值不是数字。\n序号 1【税率】的值“”不是数字（Excel 单元格 G2），开票文件没有生成。\n"},
        {"nothing imported", WorkbookScript().Headings(), "请先导入按照模板格式填写的销货清单（Excel表格）！\n---\n", ""},
    };
    // Only the end of standard output is compared, and standard error only by its start: rfind
    // from position 0 matches only a prefix, so an empty expected prefix always passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Convert({workbook_, "-o", target_}, c.sheet.Readers());
        EXPECT_EQ(r.status, 1);
        ASSERT_GE(r.out.size(), std::string(c.message).size());
        EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.message).size()), c.message);
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(test::FsPath(target_)));
    }
    // The file is written as it is made: nothing of it stays behind, not even a temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(target_).parent_path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    // A refusal is what the clerk hears even where the file could not have been written.
    const Result refused = Convert({workbook_, "-o", dir_.File("missing/发票.xml")}, noCode.Readers());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("开票清单的第 2 行未填写【税收分类编码】"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.err, "");
    // With a valid list the write itself fails, and standard error carries the path as
    // platform::ExpandFileName gives it plus the technical text.
    const Result r = Convert({workbook_, "-o", dir_.File("missing/发票.xml")}, SalesList().Readers());
    EXPECT_EQ(r.status, 1);
    const std::string missing = platform::ExpandFileName(dir_.File("missing/发票.xml"));
    EXPECT_EQ(r.err.rfind("找不到这个文件或它所在的文件夹。\n没有生成开票文件：" + missing + "\n", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("\n\n技术信息：Cannot create file"), std::string::npos);
}

TEST_F(ConvertTest, UnreadableWorkbookGoesToStandardError) {
    const std::string notAWorkbook = dir_.File("清单.xls");
    test::WriteText(notAWorkbook, "this is no workbook at all, only text that is long enough to look at");
    // TXLSReaders::Default reads the real bytes, so the text is refused as no workbook with status
    // 2 after the question has been printed.
    const Result r = Convert({notAWorkbook, "-o", target_}, TXLSReaders::Default());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kQuestion);
    EXPECT_EQ(r.err, "这个文件不是Excel工作簿。\n"
                     "文件：" + notAWorkbook + "\n"
                     "请选择按照模板填写、用Excel或WPS表格保存的销货清单（.xlsx或.xls文件）。只改文件的扩展名，"
                     "不能把其他文件变成Excel工作簿。\n\n"
                     "技术信息：The file is not an Excel workbook\n");
    EXPECT_FALSE(std::filesystem::exists(test::FsPath(target_)));

    WorkbookScript broken;
    // A set failure makes the scripted readers fail with that text, which comes back as the
    // technical information.
    broken.failure = "File is not a valid ZIP file";
    const std::string err = Convert({workbook_, "-o", target_}, broken.Readers()).err;
    EXPECT_EQ(err.rfind("这个Excel工作簿已损坏，无法读取。\n", 0), 0u) << err;
    EXPECT_NE(err.find("\n\n技术信息：File is not a valid ZIP file\n"), std::string::npos) << err;
}

// --password opens an encrypted workbook; without it, or with a wrong one, the workbook is not
// read and standard error says which. The password appears in no output.
TEST_F(ConvertTest, PasswordOpensAnEncryptedWorkbook) {
    WorkbookScript encrypted = SalesList();
    encrypted.password = "口令 pw";
    const std::string xls = dir_.File("加密清单.xls");
    // Placeholder bytes; the scripted readers decide whether the password opens the workbook.
    test::WriteText(xls, "encrypted");
    struct Case {
        std::vector<std::string> password;
        int status;
        const char* err;   // the start of standard error
    };
    const Case cases[] = {
        {{"--password", "口令 pw"}, 0, ""},
        {{"--password=口令 pw"}, 0, ""},
        {{}, 2, "这个Excel工作簿受密码保护，需要输入打开密码才能读取。\n文件："},
        {{"--password", "guess"}, 2, "打开这个Excel工作簿的密码不正确。\n文件："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.password));
        std::vector<std::string> args = {xls, "-o", target_};
        args.insert(args.end(), c.password.begin(), c.password.end());
        // Removing the previous case's file makes the existence check below depend on this case
        // alone.
        std::filesystem::remove(test::FsPath(target_));
        const Result r = Convert(args, encrypted.Readers());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(std::filesystem::exists(test::FsPath(target_)), c.status == 0);
        // Only the Chinese part of the password is searched for, in both streams together.
        EXPECT_EQ((r.out + r.err).find("口令"), std::string::npos);
    }
    // --password with no value after it is a usage error.
    EXPECT_EQ(Convert({xls, "-o", target_, "--password"}, encrypted.Readers()).status, 64);
}

TEST_F(ConvertTest, SplitCutsTheListAndStrictRefusesWhatTheWindowWouldAskAbout) {
    // Three lines of 4000.00 without tax: with the limit 一万, two invoices.
    WorkbookScript threeLines;
    threeLines.Headings();
    for (int r = 1; r <= 3; ++r) threeLines.Row(r, {"办公椅", "", "把", 10, 452, 4520, 0.13, "1050201010000000000"});
    Result r = Convert({workbook_, "-o", target_, "--limit-index", "1", "--split"}, threeLines.Readers());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("已拆分为 2 张发票：\n第 1 张：序号 1～2，含税金额 9040.00，不含税金额 8000.00，税额 1040.00\n"
                         "第 2 张：序号 3，含税金额 4520.00，不含税金额 4000.00，税额 520.00\n---\n"),
              std::string::npos)
        << r.out;
    auto bytes = test::ReadBytes(target_);
    const test::InvoiceFile file = test::ParseInvoiceFile(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(file.zsl, "2");
    ASSERT_EQ(file.invoices.size(), 2u);
    EXPECT_EQ(file.invoices[1].Line(0, "Xh"), "1");

    // Without --split the limit is asked about; --strict answers no.
    std::filesystem::remove(test::FsPath(target_));
    // The same list without --split: the limit would be asked about, and --strict refuses with
    // status 1 and a one-line error.
    r = Convert({workbook_, "-o", target_, "--limit-index", "1", "--strict"}, threeLines.Readers());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "按 --strict 的要求，没有生成开票文件。\n");
    EXPECT_FALSE(std::filesystem::exists(test::FsPath(target_)));

    // A problem the checks find: listed on standard error; --strict writes nothing.
    WorkbookScript wrongRate = SalesList();
    wrongRate.cells[wrongRate.cells.size() - 2].number = 0.12;   // the second line's rate
    const std::string listed = "开票前检查发现 1 个问题：\n"
                               "  序号 2（Excel 单元格 G3）：税率“0.12”不是现行的增值税税率（0、0.01、0.03、0.05、0.06、0.09、0.13）。\n";
    r = Convert({workbook_, "-o", target_, "--strict"}, wrongRate.Readers());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, listed + "按 --strict 的要求，没有生成开票文件。\n");
    EXPECT_FALSE(std::filesystem::exists(test::FsPath(target_)));
    // Without --strict the same problem is listed on standard error and again in the output, and
    // the file is still written with status 0.
    r = Convert({workbook_, "-o", target_}, wrongRate.Readers());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, listed);
    EXPECT_NE(r.out.find("生成开票文件前的检查发现 1 个问题，开票软件可能不接受：\n序号 2（Excel 单元格 G3）"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(test::FsPath(target_)));
}

TEST_F(ConvertTest, ManyWorkbooksOneDamaged) {
    // Real workbooks: the example sales list twice in a folder, a cut-off copy, Excel's lock file
    // and a text file beside them; a workbook named on its own whose name the folder's repeats.
    const std::string example = std::string(TESSALY_SOURCE_DIR) + "/examples/销货清单示例.xlsx";
    // The real example workbook, so TXLSReaders::Default reads actual files in this test.
    const auto bytes = test::ReadBytes(example);
    const std::string lists = dir_.File("三月");
    const std::string other = dir_.File("其他");
    const std::string out = dir_.File("发票");
    const auto in = [](const std::string& folder, const char* name) { return folder + platform::kPathDelimiter + name; };
    for (const auto& folder : {lists, other, out}) std::filesystem::create_directory(test::FsPath(folder));
    test::WriteBytes(in(lists, "甲公司.xlsx"), bytes);
    test::WriteBytes(in(lists, "乙公司.XLSX"), bytes);
    // The first 2000 bytes of a real workbook make the damaged copy.
    test::WriteBytes(in(lists, "丙公司.xlsx"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2000));
    // The lock file and the text file appear in no progress line, so the count of 4 covers only 丙,
    // 乙 and 甲 from the folder plus the .xls from 其他.
    test::WriteBytes(in(lists, "~$甲公司.xlsx"), {1, 2, 3});
    test::WriteText(in(lists, "说明.txt"), "not a workbook");
    test::WriteBytes(in(other, "甲公司.xls"), bytes);

    // The folder expands in place; 甲公司.xlsx, named again after it, is the same file and is not
    // counted twice, while the .xls in 其他 would also write 甲公司.xml and is refused.
    const Result r = Convert({lists, in(other, "甲公司.xls"), in(lists, "甲公司.xlsx"), "-o", out, "--limit-index", "1",
                              "--split"},
                             TXLSReaders::Default());
    EXPECT_EQ(r.status, 2);   // the worst of them
    // One file per workbook, named after it; the damaged one and the second 甲公司 have none.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(test::FsPath(out)))
        written.push_back(test::Utf8Path(entry.path().filename()));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"乙公司.xml", "甲公司.xml"}));
    const auto xml = test::ReadBytes(in(out, "乙公司.xml"));
    EXPECT_EQ(test::ParseInvoiceFile(std::string(xml.begin(), xml.end())).zsl, "2");

    // Folder entries by name; the workbook named twice is converted once.
    const std::string a = in(lists, "丙公司.xlsx");
    const std::string b = in(lists, "乙公司.XLSX");
    const std::string c = in(lists, "甲公司.xlsx");
    const std::string d = in(other, "甲公司.xls");
    // Progress goes to standard error, and the damaged 丙公司 comes first in name order.
    EXPECT_EQ(r.err.find("正在转换 1/4：" + a + "\n"), 0u) << r.err;
    for (const std::string& progress : {"正在转换 2/4：" + b + "\n", "正在转换 3/4：" + c + "\n", "正在转换 4/4：" + d + "\n",
                                        "这个Excel工作簿已损坏，无法读取。\n文件：" + a + "\n",
                                        "没有生成开票文件：" + d + " 的开票文件与前面一个清单的同名（甲公司.xml），"
                                        "请把其中一个清单改名后再转换。\n"})
        EXPECT_NE(r.err.find(progress), std::string::npos) << progress;
    for (const std::string& heading : {a, b, c, d}) EXPECT_NE(r.out.find("==> " + heading + " <==\n"), std::string::npos);

    // The table ends the output (its columns lined up: SummaryTableLinesUpChineseText).
    const size_t table = r.out.rfind("\n\n文件");
    ASSERT_NE(table, std::string::npos) << r.out;
    // SingleBlanks drops the padding so only the cell order is compared; 15098.00 − 13407.83 =
    // 1690.17 is the tax.
    EXPECT_EQ(SingleBlanks(r.out.substr(table + 2)), "文件 行数 含税金额 不含税金额 税额 结果\n" +
                                                         a + " - - - - 无法读取\n" +
                                                         b + " 7 15098.00 13407.83 1690.17 已生成 乙公司.xml（2 张发票）\n" +
                                                         c + " 7 15098.00 13407.83 1690.17 已生成 甲公司.xml（2 张发票）\n" +
                                                         d + " - - - - 没有生成\n"
                                                         "共 4 个清单：已生成 2 个，没有生成 1 个，无法读取 1 个。\n");
}

TEST(ConvertBatch, SummaryTableLinesUpChineseText) {
    std::vector<cli::TConvertResult> results(2);
    // The row shows the last two values as 2 invoices and 1 problem found; the false entry with
    // empty amounts prints dashes and 无法读取.
    results[0] = {"一月.xlsx", 0, "一月.xml", true, 7, "15098.00", "13407.83", "1690.17", 2, 1};
    results[1] = {"damaged-list.xlsx", 2, "", false, 0, "", "", "", 0, 0};
    // Columns are padded by display width, so 一月.xlsx, 9 columns wide, lines up with the 17-column
    // damaged-list.xlsx.
    EXPECT_EQ(cli::SummaryTable(results),
              "文件               行数  含税金额  不含税金额     税额  结果\n"
              "一月.xlsx             7  15098.00    13407.83  1690.17  已生成 一月.xml（2 张发票），检查发现 1 个问题\n"
              "damaged-list.xlsx     -         -           -        -  无法读取\n"
              "共 2 个清单：已生成 1 个，没有生成 0 个，无法读取 1 个。\n");
    // Full-width characters count two columns: 一月 is 4, .xlsx 5, the blank 1, ＡＢ 4, total 14.
    EXPECT_EQ(cli::DisplayWidth("一月.xlsx ＡＢ"), 14u);
}

TEST_F(ConvertTest, UsageErrors) {
    // Among the cases: --limit-index takes neither 5 nor -1, options without a value refuse =yes,
    // a buyer name that is not UTF-8 is refused, and with several workbooks -o must name an
    // existing folder.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {workbook_},
        {workbook_, "-o"},
        {workbook_, "-o", target_, "--limit-index", "5"},
        {workbook_, "-o", target_, "--limit-index", "-1"},
        {workbook_, "-o", target_, "--colour", "red"},
        {workbook_, "other.xlsx", "-o", target_},
        {workbook_, "-o", target_, "--tax-exclusive=yes"},
        {workbook_, "-o", target_, "--buyer-name", "\xff\xfe"},
        {workbook_, "-o", target_, "--split=yes"},
        {workbook_, workbook_, "-o", dir_.File("no such folder")},   // several: -o names a folder
        {workbook_, workbook_, "-o", workbook_},
        {dir_.File("empty"), "-o", dir_.Root()},            // a folder without workbooks
    };
    // The list only holds the path; the folder must exist before the runs so that the last case
    // fails for having no workbooks, not for a missing path.
    std::filesystem::create_directory(dir_.File("empty"));
    for (const auto& args : cases) {
        const Result r = Convert(args, SalesList().Readers());
        // Usage errors print nothing on standard output and start the error with the command name.
        EXPECT_EQ(r.status, 64) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tessaly-cli convert: ", 0), 0u) << r.err;
    }
    const Result help = Convert({"--help"}, SalesList().Readers());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--buyer-bank-account"), std::string::npos);
    // The help text lists the options and mentions status 64.
    EXPECT_NE(help.out.find("64"), std::string::npos);
}

// tessaly-cli itself on an encrypted workbook: dump and convert take --password; without it
// the workbook is not read and standard error says a password is needed.
TEST_F(ConvertTest, TheProgramOpensEncryptedWorkbooksWithAPassword) {
    // A real encrypted workbook in the source tree, read by the built program rather than by
    // scripted readers.
    const std::string fixture = std::string(TESSALY_SOURCE_DIR) + "/tests/fixtures/encrypted/agile-sha1.xlsx";
    // Files of their own for each run: Wine may still hold the last run's for a moment.
    const auto out = [this](int run) { return dir_.File("out" + std::to_string(run) + ".txt"); };
    const auto err = [this](int run) { return dir_.File("err" + std::to_string(run) + ".txt"); };
    // dump prints the workbook's cells as JSON-like text, so a cell's text shows the password
    // opened it.
    EXPECT_EQ(RunProgram({"dump", fixture, "--password", "sha1 pw"}, out(1), err(1)), 0) << ReadText(err(1));
    EXPECT_NE(ReadText(out(1)).find("\"text\":\"办公椅\""), std::string::npos) << ReadText(out(1));
    EXPECT_EQ(RunProgram({"dump", fixture}, out(2), err(2)), 2);
    EXPECT_NE(ReadText(err(2)).find("a password is needed"), std::string::npos) << ReadText(err(2));
    EXPECT_EQ(RunProgram({"convert", fixture, "-o", target_, "--password", "wrong"}, out(3), err(3)), 2);
    EXPECT_EQ(ReadText(err(3)).rfind("打开这个Excel工作簿的密码不正确。\n", 0), 0u) << ReadText(err(3));
    // The wrong password does not appear in standard error.
    EXPECT_EQ(ReadText(err(3)).find("wrong"), std::string::npos);   // the password is not repeated
}

TEST_F(ConvertTest, TheProgramReportsThroughItsExitStatus) {
    const std::string out = dir_.File("out.txt");
    const std::string err = dir_.File("err.txt");
    // A text file renamed to .xlsx: the sentence and the technical text on standard error.
    test::WriteText(dir_.File("text.xlsx"), "商品名称,数量\n办公椅,2\n");
    // The built program gives the same status 2 and message as the in-process run.
    EXPECT_EQ(RunProgram({"convert", dir_.File("text.xlsx"), "-o", target_}, out, err), 2);
    const std::string errText = ReadText(err);
    EXPECT_EQ(errText.rfind("这个文件不是Excel工作簿。\n", 0), 0u) << errText;
    EXPECT_NE(errText.find("\n\n技术信息：The file is not an Excel workbook\n"), std::string::npos) << errText;
    // No arguments at all is a usage error.
    EXPECT_EQ(RunProgram({}, out, err), 64);
    EXPECT_EQ(RunProgram({"convert", "--help"}, out, err), 0);
    // ReadText keeps the bytes as written, so a carriage return here would come from the program's
    // own output.
    EXPECT_EQ(ReadText(out).find('\r'), std::string::npos);   // line feeds only, on every system
}

// The bundled example, from a folder with a Chinese name into another: the same invoice file and
// the same messages, byte for byte, on every system.
TEST_F(ConvertTest, TheExampleConvertsToTheSameBytesEverywhere) {
    // Blanks in the folder names also test how the arguments are quoted.
    const std::string in = dir_.File("销货 清单");
    const std::string outFolder = dir_.File("开票 文件");
    std::filesystem::create_directory(test::FsPath(in));
    std::filesystem::create_directory(test::FsPath(outFolder));
    const auto example = test::ReadBytes(std::string(TESSALY_SOURCE_DIR) + "/examples/销货清单示例.xlsx");
    test::WriteBytes(in + "/销货清单示例.xlsx", example);
    const std::string xml = outFolder + "/发票.xml";
    const std::string out = dir_.File("out.txt");
    ASSERT_EQ(RunProgram({"convert", in + "/销货清单示例.xlsx", "-o", xml, "--buyer-name", "杭州青禾贸易有限公司"}, out,
                         dir_.File("err.txt")),
              0)
        << ReadText(dir_.File("err.txt"));
    const std::string golden = std::string(TESSALY_SOURCE_DIR) + "/tests/cli/golden/";
    // Compared byte for byte with the golden file stored in the source tree.
    EXPECT_EQ(ReadText(xml), ReadText(golden + "example.xml"));
    std::string messages = ReadText(golden + "example.out");   // names the file written as {XML}
    // The printed path depends on the temporary folder, so the placeholder takes the path
    // platform::ExpandFileName gives.
    messages.replace(messages.find("{XML}"), 5, platform::ExpandFileName(xml));
    EXPECT_EQ(ReadText(out), messages);
}
