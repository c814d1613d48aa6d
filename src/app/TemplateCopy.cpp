// The template copy (Btn_Dir) and the help (btn_help): both open a file that lies beside the
// executable, the template after copying it where the user wants it. When the desktop cannot
// open the file, the user is told where it is and may open its folder instead.
#include "app/MainForm.h"
#include "platform/FileCopy.h"
#include "platform/Paths.h"
#include "platform/ShellOpen.h"

namespace tessaly {

namespace {

constexpr const char* kExcelVersionQuestion = "请问这电脑上安装的Excel的版本是2007或更新的版本吗?";
constexpr const char* kTemplateXlsx = "开票清单模板.xlsx";   // Excel 2007 and later
constexpr const char* kTemplateXls = "开票清单模板.xls";     // older Excel
// Compiled HTML help exists only on Windows; the help is a plain HTML document everywhere.
constexpr const char* kHelpFile = "Quorra操作说明.html";

} // namespace

void TmainForm::Btn_DirClick() {
    const bool newExcel = ui_.MessageDlg(kExcelVersionQuestion, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) ==
                          TModalResult::Yes;
    const std::string templateName = newExcel ? kTemplateXlsx : kTemplateXls;

    SaveMBDialog.FileName = templateName;
    if (SaveMBDialog.InitialDir.empty()) SaveMBDialog.InitialDir = GetDesktopFolder();
    if (!ui_.Execute(SaveMBDialog)) return;   // the dialog has asked before replacing a file
    const std::string target = SaveMBDialog.FileName;
    SaveMBDialog.InitialDir = platform::ExtractFilePath(target);

    // A copy that failed opens nothing: what lies at the target is not the template.
    const std::string source = platform::ExtractFilePath(executableFile_) + templateName;
    if (!platform::CopyFileReplacing(source, target)) {
        ui_.MessageDlg(platform::FileExists(source)
                           ? "模板没有复制成功，无法保存到：\r\n" + target + "\r\n请换一个文件夹（例如桌面）或文件名再试。"
                           : "找不到模板文件：\r\n" + source + "\r\n请重新安装本软件。",
                       TMsgDlgType::Error, TMsgDlgButtons::OK);
        return;
    }
    OpenOrOfferFolder(target, "模板已复制到：\r\n" + target +
                                  "\r\n但无法打开它：这台电脑上没有能打开Excel工作簿的程序（例如Excel或WPS表格）。");
}

void TmainForm::btn_helpClick() {
    const std::string help = platform::ExtractFilePath(executableFile_) + kHelpFile;
    if (!platform::FileExists(help)) {
        ui_.MessageDlg("找不到操作说明文件：\r\n" + help + "\r\n请重新安装本软件。", TMsgDlgType::Error,
                       TMsgDlgButtons::OK);
        return;
    }
    OpenOrOfferFolder(help, "无法打开操作说明：\r\n" + help + "\r\n这台电脑上没有能打开网页文件的程序（浏览器）。");
}

void TmainForm::OpenOrOfferFolder(const std::string& path, const std::string& failure) {
    if (platform::ShellOpen(path)) return;
    if (ui_.MessageDlg(failure + "\r\n\r\n要打开它所在的文件夹吗？", TMsgDlgType::Warning, TMsgDlgButtons::YesNo) !=
        TModalResult::Yes)
        return;
    const std::string folder = platform::ExtractFilePath(path);
    if (!platform::ShellOpen(folder))
        ui_.MessageDlg("也无法打开这个文件夹，请在文件管理器中找到它：\r\n" + folder, TMsgDlgType::Warning,
                       TMsgDlgButtons::OK);
}

} // namespace tessaly
