/*
 * Turns an exception into the clerk's message. The exception's error kind picks a pair of
 * sentences from a fixed table. The place of an EPlacedError goes between the two sentences, and
 * the exception's own text follows after a blank line.
 */
#include "app/ErrorMessages.h"

namespace tessaly {

namespace {

// One row of the table: a kind and the two sentences shown for it, both static string literals.
struct TErrorSentences {
    TErrorKind Kind;
    const char* WhatHappened;
    const char* WhatToDo;
};

// Unknown is the last row: it answers for every kind without a row of its own.
constexpr TErrorSentences kSentences[] = {
    {TErrorKind::FileNotFound, "找不到这个文件或它所在的文件夹。",
     "文件可能已被移动、改名或删除，请重新选择。"},
    {TErrorKind::AccessDenied, "没有权限读写这个文件或它所在的文件夹。",
     "请换一个文件夹（例如桌面）再试，或请电脑管理员给您这个文件夹的权限。"},
    {TErrorKind::FileLocked, "这个文件正被其他程序使用。",
     "请先在那个程序（例如Excel、WPS表格或开票软件）中关闭它，然后再试。"},
    {TErrorKind::DiskFull, "磁盘空间不足，文件无法保存。",
     "请删除不需要的文件腾出空间，或保存到另一个磁盘，然后再试。"},
    {TErrorKind::NotAWorkbook, "这个文件不是Excel工作簿。",
     "请选择按照模板填写、用Excel或WPS表格保存的销货清单（.xlsx或.xls文件）。只改文件的扩展名，不能把其他文件变成Excel工作簿。"},
    {TErrorKind::DamagedWorkbook, "这个Excel工作簿已损坏，无法读取。",
     "请在Excel或WPS表格中打开它，另存为新的工作簿后再导入；如果打不开，请使用备份或重新填写。"},
    {TErrorKind::EncryptedWorkbook, "这个Excel工作簿用本软件不支持的方式加密，无法读取。",
     "请在Excel中用密码打开它，取消密码后保存（文件 → 另存为 → 工具 → 常规选项，清空“打开权限密码”和“修改权限密码”），然后再导入。"},
    {TErrorKind::PasswordNeeded, "这个Excel工作簿受密码保护，需要输入打开密码才能读取。",
     "请重新导入并输入工作簿的打开密码（命令行：--password 密码）；不知道密码时，请向制作这个工作簿的人询问。"},
    {TErrorKind::PasswordWrong, "打开这个Excel工作簿的密码不正确。",
     "请确认密码后重新输入（区分大小写，注意输入法和大写锁定）；不知道密码时，请向制作这个工作簿的人询问。"},
    {TErrorKind::NotANumber, "清单中有一个应当是数字的值不是数字。",
     "请在Excel表中把它改成数字（税率写成0.13这样的小数；金额和单价不带货币符号、千位分隔符或单位），保存后重新导入。"},
    {TErrorKind::OutOfMemory, "内存不足，操作没有完成。",
     "请关闭其他程序后再试；如果清单非常大，请把它分成几个较小的工作簿。"},
    {TErrorKind::Unknown, "操作没有完成，出现了意外的错误。",
     "请再试一次；如果问题仍然存在，请把这条消息（包括下面的技术信息）发给技术支持人员。"},
};

// A linear search over the twelve rows; the first row with a matching kind wins, so a second row
// for the same kind would never be used.
const TErrorSentences& SentencesFor(TErrorKind kind) {
    for (const TErrorSentences& row : kSentences)
        if (row.Kind == kind) return row;
    return kSentences[std::size(kSentences) - 1];
}

} // namespace

std::string ErrorDisplayText(const std::exception& error) {
    const TErrorSentences& sentences = SentencesFor(ErrorKindOf(error));
    std::string text = sentences.WhatHappened;
    // The place line is added only for an EPlacedError whose place is non-empty; otherwise the
    // what-to-do sentence directly follows the first.
    if (const auto* placed = dynamic_cast<const EPlacedError*>(&error); placed && !placed->Place().empty())
        text += "\r\n" + placed->Place();
    text += "\r\n";
    text += sentences.WhatToDo;
    text += "\r\n\r\n技术信息：";
    // For an EPlacedError this is the cause's text, which its constructor copied.
    text += error.what();
    return text;
}

} // namespace tessaly
