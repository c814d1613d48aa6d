/*
 * Checks how errors become the text shown to the clerk. Each error kind has its own first
 * sentence, followed by advice, an empty line and the technical text, and an optional place line
 * sits between the sentence and the advice. File errors take their kind from the system error
 * number, and exceptions from outside the program are judged by their class. The helpers that name
 * Excel columns and cells, and that quote cell content for messages, are checked here too,
 * including where long content is cut.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <new>

#include "app/CellPlace.h"
#include "app/ErrorMessages.h"
#include "app/NumberTexts.h"

using namespace tessaly;

namespace {

// The first line of the display: what happened.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

} // namespace

// Every case wraps the same technical text in an Exception of one kind, so only the first line
// tells the kinds apart.
TEST(ErrorMessages, EveryKindHasItsOwnSentenceAndTheTechnicalTextBeneath) {
    struct Case {
        TErrorKind kind;
        const char* whatHappened;
    };
    const Case cases[] = {
        {TErrorKind::FileNotFound, "找不到这个文件或它所在的文件夹。"},
        {TErrorKind::AccessDenied, "没有权限读写这个文件或它所在的文件夹。"},
        {TErrorKind::FileLocked, "这个文件正被其他程序使用。"},
        {TErrorKind::DiskFull, "磁盘空间不足，文件无法保存。"},
        {TErrorKind::NotAWorkbook, "这个文件不是Excel工作簿。"},
        {TErrorKind::DamagedWorkbook, "这个Excel工作簿已损坏，无法读取。"},
        {TErrorKind::EncryptedWorkbook, "这个Excel工作簿用本软件不支持的方式加密，无法读取。"},
        {TErrorKind::PasswordNeeded, "这个Excel工作簿受密码保护，需要输入打开密码才能读取。"},
        {TErrorKind::PasswordWrong, "打开这个Excel工作簿的密码不正确。"},
        {TErrorKind::NotANumber, "清单中有一个应当是数字的值不是数字。"},
        {TErrorKind::OutOfMemory, "内存不足，操作没有完成。"},
        {TErrorKind::Unknown, "操作没有完成，出现了意外的错误。"},
    };
    for (const Case& c : cases) {
        const std::string text = ErrorDisplayText(Exception("technical text", c.kind));
        EXPECT_EQ(FirstLine(text), c.whatHappened);
        // what happened, what to do, an empty line, the technical text
        const size_t todo = text.find("\r\n") + 2;
        const size_t blank = text.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos);
        EXPECT_GT(blank, todo) << c.whatHappened;
        // The tail is fixed: two CRLFs, the label and the technical text unchanged, with nothing
        // trimmed or added.
        EXPECT_EQ(text.substr(blank), "\r\n\r\n技术信息：technical text");
    }
    // Errors that are not ours: by their class, or the general sentence.
    EXPECT_EQ(FirstLine(ErrorDisplayText(std::bad_alloc())), "内存不足，操作没有完成。");
    EXPECT_EQ(FirstLine(ErrorDisplayText(std::runtime_error("x"))), "操作没有完成，出现了意外的错误。");
    // An EConvertError carries no kind of its own, yet ErrorKindOf still classes it as NotANumber.
    EXPECT_EQ(ErrorKindOf(EConvertError("'' is not a valid floating point value")), TErrorKind::NotANumber);
}

TEST(ErrorMessages, ThePlaceStandsBetweenWhatHappenedAndWhatToDo) {
    // ENOENT gives FileNotFound. The place line is passed on its own as the third argument, and
    // the technical text is the EFOpenError's what(), which joins the wording, the quoted path and
    // the system's text for the error.
    const EFOpenError cause("/home/clerk/清单.xlsx", ENOENT);
    const std::string text = ErrorDisplayText(EPlacedError(cause, cause.Kind(), "文件：/home/clerk/清单.xlsx"));
    EXPECT_EQ(text, "找不到这个文件或它所在的文件夹。\r\n"
                    "文件：/home/clerk/清单.xlsx\r\n"
                    "文件可能已被移动、改名或删除，请重新选择。\r\n\r\n"
                    "技术信息：Cannot open file \"/home/clerk/清单.xlsx\". No such file or directory");
}

TEST(ErrorMessages, FileErrorsByTheirSystemError) {
    const std::pair<int, TErrorKind> cases[] = {
        {ENOENT, TErrorKind::FileNotFound}, {ENOTDIR, TErrorKind::FileNotFound}, {EACCES, TErrorKind::AccessDenied},
        {EPERM, TErrorKind::AccessDenied},  {EROFS, TErrorKind::AccessDenied},   {EBUSY, TErrorKind::FileLocked},
        {ENOSPC, TErrorKind::DiskFull},     {EFBIG, TErrorKind::DiskFull},       {EIO, TErrorKind::Unknown},
#ifdef ETXTBSY
        {ETXTBSY, TErrorKind::FileLocked},
#endif
#ifdef EDQUOT   // not on Windows
        {EDQUOT, TErrorKind::DiskFull},
#endif
    };
    // EIO has no kind of its own here and comes out as Unknown. The error number is streamed so
    // that a failure names it.
    for (const auto& [error, kind] : cases) EXPECT_EQ(FileErrorKind(error), kind) << error;
    EXPECT_EQ(EFCreateError("/x.xml", ENOSPC).Kind(), TErrorKind::DiskFull);
    EXPECT_EQ(std::string(EFCreateError("/x.xml", ENOSPC).what()), "Cannot create file \"/x.xml\". No space left on device");
}

TEST(CellPlace, AddressesAndQuotedContent) {
    const std::pair<int, const char*> columns[] = {{0, "A"}, {6, "G"}, {25, "Z"}, {26, "AA"}, {51, "AZ"},
                                                   {52, "BA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    // Column numbers start at zero and count like letters with no zero digit: 25 is Z, 26 is AA,
    // 701 is ZZ, 702 is AAA, and 16383 is XFD.
    for (const auto& [col, name] : columns) EXPECT_EQ(ExcelColumnName(col), name) << col;
    // Column comes first and both start at zero, so (6, 2) is column G, row 3.
    EXPECT_EQ(ExcelCellAddress(6, 2), "G3");
    EXPECT_EQ(ExcelCellAddress(0, 1048575), "A1048576");

    EXPECT_EQ(QuotedCellContent("13%"), "“13%”");
    EXPECT_EQ(QuotedCellContent(""), "“”");
    // Each control character becomes one space: the CR and LF give two spaces and the tab gives
    // one.
    EXPECT_EQ(QuotedCellContent("a\r\nb\tc"), "“a  b c”");
    const std::string forty(40, 'x');
    EXPECT_EQ(QuotedCellContent(forty), "“" + forty + "”");
    // Forty characters pass unchanged. A 41st cuts the text back to 40 and puts an ellipsis inside
    // the quotes.
    EXPECT_EQ(QuotedCellContent(forty + "y"), "“" + forty + "…”");
    std::string emoji;
    for (int i = 0; i < 41; ++i) emoji += "😀";   // a surrogate pair counts as one character
    std::string kept;
    for (int i = 0; i < 40; ++i) kept += "😀";
    // The cut counts characters, not bytes: each emoji takes four UTF-8 bytes, yet 40 whole emoji
    // are kept.
    EXPECT_EQ(QuotedCellContent(emoji), "“" + kept + "…”");
}
