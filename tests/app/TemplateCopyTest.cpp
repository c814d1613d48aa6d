/*
 * Tests the button that copies a sales-list template. A confirmation about the installed Excel
 * version picks the .xlsx or .xls template, a save dialog names the target, the copy replaces any
 * file there, and the shell is asked to open it. The fixture swaps the shell-open handler for a
 * recorder in SetUp and restores it in TearDown; opens_ decides which paths open, and the desktop
 * is redirected to a temporary folder. Further tests cover a missing template, an unwritable
 * target, the offer to open the folder instead, the dialog's folder memory within one form, and
 * the help button.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "ScriptedDesktop.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "app/MainForm.h"
#include "platform/ShellOpen.h"

using namespace tessaly;
namespace fs = std::filesystem;

namespace {

// Yes picks the .xlsx template, No the .xls one.
constexpr const char* kQuestion = "请问这电脑上安装的Excel的版本是2007或更新的版本吗?";

// A program folder with both templates (told apart by their content), a desktop, and a shell
// that only records what it was asked to open.
class TemplateCopyTest : public ::testing::Test {
protected:
    // The program folder ends in a separator so file names append directly; the two templates hold
    // different text, so a copy shows which one it came from.
    void SetUp() override {
        fs::create_directories(test::FsPath(desktop_));
        program_ = dir_.File("program") + "/";
        fs::create_directories(test::FsPath(program_));
        test::WriteText(program_ + "开票清单模板.xlsx", "xlsx template");
        test::WriteText(program_ + "开票清单模板.xls", "xls template");
        // The recorder logs every path and succeeds when opens_ is empty or lists that path; the
        // previous handler is kept for TearDown.
        previousShell_ = platform::SetShellOpenHandler([this](const std::string& path) {
            opened_.push_back(path);
            return opens_.empty() || opens_.count(path) != 0;
        });
    }
    void TearDown() override {
        // Restored so that the recorder, which captures this fixture, is not called after the
        // fixture is gone.
        platform::SetShellOpenHandler(previousShell_);
    }

    // The executable path lies in the program folder, where the form finds templates and help;
    // each new form starts a new run with the desktop as its first folder.
    std::unique_ptr<TmainForm> NewForm() { return std::make_unique<TmainForm>(ui_, program_ + "tessaly"); }
    std::string Content(const std::string& file) {
        const auto bytes = test::ReadBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }

    test::TempDir dir_;
    test::ScriptedUi ui_;
    // Initialised from dir_, which is declared before it; desktopHandler_ in turn needs desktop_
    // to be declared first.
    std::string desktop_ = dir_.File("Desktop");
    test::ScriptedDesktop desktopHandler_{desktop_};
    std::string program_;
    std::vector<std::string> opened_;
    std::set<std::string> opens_;   // what the desktop can open; empty: everything
    platform::TShellOpenHandler previousShell_;
};

} // namespace

TEST_F(TemplateCopyTest, TheAnswerPicksTheTemplate) {
    struct Case {
        TModalResult answer;
        const char* proposed;
        const char* target;
        const char* content;
    };
    const Case cases[] = {
        {TModalResult::Yes, "开票清单模板.xlsx", "清单.xlsx", "xlsx template"},
        {TModalResult::No, "开票清单模板.xls", "清单.xls", "xls template"},
        // The name the user types decides nothing about the content.
        {TModalResult::No, "开票清单模板.xls", "旧版.xlsx", "xls template"},
    };
    for (const Case& c : cases) {
        // A fresh UI, log and form per case, so each copy is the first of its run.
        ui_ = test::ScriptedUi();
        opened_.clear();
        auto form = NewForm();
        const std::string target = desktop_ + "/" + c.target;
        ui_.answers = {c.answer};
        ui_.files = {target};
        form->Btn_DirClick();

        ASSERT_EQ(ui_.messages.size(), 1u) << c.target;
        EXPECT_EQ(ui_.messages[0].text, kQuestion);
        EXPECT_EQ(ui_.messages[0].type, TMsgDlgType::Confirmation);
        EXPECT_EQ(ui_.messages[0].buttons, TMsgDlgButtons::YesNo);
        ASSERT_EQ(ui_.dialogs.size(), 1u);
        EXPECT_EQ(ui_.dialogs[0].Name, "SaveMBDialog");
        EXPECT_EQ(ui_.dialogs[0].FileName, c.proposed);   // a name without a folder
        EXPECT_EQ(ui_.dialogs[0].InitialDir, desktop_);   // the first copy of the run
        // The content, not the typed extension, shows which template was copied.
        EXPECT_EQ(Content(target), c.content);
        EXPECT_EQ(opened_, std::vector<std::string>{target});
    }
}

TEST_F(TemplateCopyTest, TheNextCopyStartsWhereTheLastWent) {
    auto form = NewForm();
    const std::string lists = dir_.File("lists");
    fs::create_directory(test::FsPath(lists));
    // A file already at the target is replaced by the template.
    test::WriteText(lists + "/清单.xlsx", "filled in earlier, replaced");
    ui_.files = {lists + "/清单.xlsx", "", desktop_ + "/b.xls"};
    form->Btn_DirClick();
    EXPECT_EQ(Content(lists + "/清单.xlsx"), "xlsx template");

    form->Btn_DirClick();   // cancelled: nothing copied, nothing opened
    form->Btn_DirClick();
    ASSERT_EQ(ui_.dialogs.size(), 3u);
    // After a copy the dialog starts in that copy's folder, with a trailing separator; a cancelled
    // dialog keeps it.
    EXPECT_EQ(ui_.dialogs[1].InitialDir, lists + "/");
    EXPECT_EQ(ui_.dialogs[2].InitialDir, lists + "/");
    // After the third copy, the remembered folder is the desktop's.
    EXPECT_EQ(form->SaveMBDialog.InitialDir, desktop_ + "/");
    EXPECT_EQ(opened_, (std::vector<std::string>{lists + "/清单.xlsx", desktop_ + "/b.xls"}));

    ui_.files = {desktop_ + "/c.xlsx"};   // a new run starts on the desktop again
    NewForm()->Btn_DirClick();
    EXPECT_EQ(ui_.dialogs.back().InitialDir, desktop_);
}

TEST_F(TemplateCopyTest, AFailedCopyIsReportedAndOpensNothing) {
    // Without the .xlsx template the copy fails and nothing is written.
    fs::remove(test::FsPath(program_ + "开票清单模板.xlsx"));
    auto form = NewForm();
    const std::string target = desktop_ + "/清单.xlsx";
    ui_.files = {target};
    form->Btn_DirClick();
    EXPECT_FALSE(fs::exists(test::FsPath(target)));
    EXPECT_TRUE(opened_.empty());
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].text, "找不到模板文件：\r\n" + program_ + "开票清单模板.xlsx\r\n请重新安装本软件。");
    EXPECT_EQ(ui_.messages[1].type, TMsgDlgType::Error);

    // A target that cannot be written stays as it was.
    ui_ = test::ScriptedUi();
    // A folder that does not exist makes the target unwritable; the same form is reused, with No
    // choosing the .xls template.
    const std::string blocked = desktop_ + "/不存在的文件夹/清单.xls";
    ui_.answers = {TModalResult::No};
    ui_.files = {blocked};
    form->Btn_DirClick();
    EXPECT_FALSE(fs::exists(test::FsPath(blocked)));
    EXPECT_TRUE(opened_.empty());
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].text,
              "模板没有复制成功，无法保存到：\r\n" + blocked + "\r\n请换一个文件夹（例如桌面）或文件名再试。");
}

TEST_F(TemplateCopyTest, WhenTheDesktopCannotOpenTheCopyItsFolderIsOffered) {
    auto form = NewForm();
    const std::string target = desktop_ + "/清单.xlsx";
    // Only the desktop folder opens, so opening the copied workbook fails and its folder is
    // offered.
    opens_ = {desktop_ + "/"};   // folders open, workbooks do not
    ui_.answers = {TModalResult::Yes, TModalResult::Yes};
    ui_.files = {target};
    form->Btn_DirClick();
    EXPECT_EQ(Content(target), "xlsx template");
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].text, "模板已复制到：\r\n" + target +
                                        "\r\n但无法打开它：这台电脑上没有能打开Excel工作簿的程序（例如Excel或WPS表格）。"
                                        "\r\n\r\n要打开它所在的文件夹吗？");
    EXPECT_EQ(ui_.messages[1].type, TMsgDlgType::Warning);
    EXPECT_EQ(ui_.messages[1].buttons, TMsgDlgButtons::YesNo);
    // Yes to the offer opens the folder after the failed attempt on the workbook.
    EXPECT_EQ(opened_, (std::vector<std::string>{target, desktop_ + "/"}));

    // No: nothing more. A folder that cannot be opened either is named.
    opened_.clear();
    ui_ = test::ScriptedUi();
    ui_.answers = {TModalResult::Yes, TModalResult::No};
    ui_.files = {target};
    form->Btn_DirClick();
    EXPECT_EQ(opened_, std::vector<std::string>{target});
    // A set naming a path that is never asked for makes every open fail, so a third message names
    // the folder.
    opens_ = {"nothing opens"};
    ui_ = test::ScriptedUi();
    ui_.files = {target};
    form->Btn_DirClick();
    ASSERT_EQ(ui_.messages.size(), 3u);
    EXPECT_EQ(ui_.messages[2].text, "也无法打开这个文件夹，请在文件管理器中找到它：\r\n" + desktop_ + "/");
}

TEST_F(TemplateCopyTest, HelpOpensTheDocumentBesideTheProgram) {
    auto form = NewForm();
    const std::string help = program_ + "Quorra操作说明.html";
    // Before the help file exists: a message and nothing opened.
    form->Run(&TmainForm::btn_helpClick);   // not installed
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(ui_.Texts(), std::vector<std::string>{"找不到操作说明文件：\r\n" + help + "\r\n请重新安装本软件。"});

    test::WriteText(help, "<html></html>");
    ui_ = test::ScriptedUi();
    form->Run(&TmainForm::btn_helpClick);
    EXPECT_EQ(opened_, std::vector<std::string>{help});
    EXPECT_TRUE(ui_.messages.empty());

    // Only the program folder opens, so opening the help file fails and its folder is offered and
    // opened.
    opens_ = {program_};
    opened_.clear();
    form->Run(&TmainForm::btn_helpClick);
    EXPECT_EQ(ui_.Texts(), std::vector<std::string>{"无法打开操作说明：\r\n" + help +
                                                    "\r\n这台电脑上没有能打开网页文件的程序（浏览器）。\r\n\r\n要打开它所在的文件夹吗？"});
    EXPECT_EQ(opened_, (std::vector<std::string>{help, program_}));
}
