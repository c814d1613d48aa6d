/*
 * Tests the main form's start-up, shut-down and a few handlers against a settings file in a
 * temporary folder. FormCreate reads the settings and the executable's version stamp into the
 * fields. FormDestroy writes the choices back, keeping unknown sections, comments and unchanged
 * paths in place. The fixture gives each test a Desktop folder, which ScriptedDesktop reports as
 * the desktop and which serves as the fallback folder. Other tests cover error display through
 * Run, the limit list, remembered paths after export, and the file dialogs' set-up.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ScriptedDesktop.h"
#include "SystemText.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "WorkbookScript.h"
#include "app/MainForm.h"
#include "platform/Paths.h"

using namespace tessaly;

namespace {

// A home folder with a desktop, and a settings file beside a pretend executable.
class MainFormTest : public ::testing::Test {
protected:
    // The Desktop folder must exist; a test that removes it gets empty default folders instead.
    void SetUp() override {
        std::filesystem::create_directory(test::FsPath(desktop_));
        settings_ = dir_.File("tessaly.ini");
    }

    // A form of the running test program (which carries the version stamp).
    std::unique_ptr<TmainForm> NewForm() {
        // The running test program carries a version stamp; SettingsFile is then pointed into the
        // temporary folder.
        auto form = std::make_unique<TmainForm>(ui_, platform::ExecutableFile());
        form->SettingsFile = settings_;
        return form;
    }
    std::string SettingsText() {
        // Raw bytes, so line endings and encoding are compared exactly.
        const auto bytes = test::ReadBytes(settings_);
        return std::string(bytes.begin(), bytes.end());
    }

    test::TempDir dir_;
    test::ScriptedUi ui_;
    std::string desktop_ = dir_.File("Desktop");
    // Declared after desktop_, so desktop_ is already initialised when this handler is built from
    // it.
    test::ScriptedDesktop desktopHandler_{desktop_};
    std::string settings_;
};

} // namespace

TEST_F(MainFormTest, FirstRunWithoutSettings) {
    auto form = NewForm();
    // Before FormCreate the field still holds its design text.
    EXPECT_EQ(form->Edit_GFMC, "购方名称");   // the design text, until start-up clears it
    form->FormCreate();
    EXPECT_EQ(form->Caption, "Tessaly（金税盘版） V1.1.9.0");
    EXPECT_EQ(form->Combo_KPXE, 2);
    // The list text carries a leading space.
    EXPECT_EQ(form->Combo_KPXEText(), " 十万");
    for (const std::string* field : {&form->Edit_GFMC, &form->Edit_GFSH, &form->Edit_GFDZDH, &form->Edit_YHZH,
                                     &form->Edit_FHR, &form->Edit_SKR, &form->edReadFilename, &form->Edit_XMLFilename})
        EXPECT_EQ(*field, "");
    EXPECT_EQ(form->Edit_SPBMBBH, "13");
    EXPECT_EQ(form->OpenFolder, desktop_);
    EXPECT_EQ(form->SaveFolder, desktop_);
    EXPECT_TRUE(form->TaxInclusive);
    EXPECT_EQ(form->StatusPanels[0], "感谢支持！如有任何改进软件的需求或建议请联系我们。");
    EXPECT_FALSE(form->StatusPanels[1].empty());
    EXPECT_EQ(form->StatusPanels[2], "");
    EXPECT_EQ(form->Upgrader1.VersionNumber, "1.1.9.0");
    EXPECT_EQ(form->Upgrader1.UpgradeMsg, "版本1.1.9.0：\r\n\r\n● 增强了对开票软件的适用能力。");
    EXPECT_EQ(form->Upgrader1.UpgradeMethod, umUseExternalSetup);
    EXPECT_EQ(form->Upgrader1.VersionControl, byNumber);
    EXPECT_TRUE(form->Upgrader1.InfoFileURL.empty());   // no address: the check does nothing
    EXPECT_TRUE(ui_.messages.empty());

    // Only FPSetup is written when the path fields are blank, with KPXE=2, empty FHR and SHR, and
    // ZDCF=0.
    form->FormDestroy();   // creates the file; blank paths are not written
    EXPECT_EQ(SettingsText(), "[FPSetup]\nKPXE=2\nFHR=\nSHR=\nZDCF=0\n");
}

TEST_F(MainFormTest, SettingsCarryTheChoicesToTheNextRun) {
    const std::string lists = dir_.File("lists");
    std::filesystem::create_directory(test::FsPath(lists));
    test::WriteText(settings_, test::SystemText(
                    "[Files]\n"
                    "Read=" + lists + "/清单.xlsx\n"
                    "Write=" + dir_.File("gone") + "/清单.xml\n"
                    "[FPSetup]\n"
                    "KPXE=4\n"
                    "FHR=张三\n"
                    "SHR=李四\n"
                    "; kept\n"
                    "[Foreign]\n"
                    "x=1\n"));
    auto form = NewForm();
    form->FormCreate();
    // The open folder comes from the remembered read path, with a trailing slash.
    EXPECT_EQ(form->OpenFolder, lists + "/");
    EXPECT_EQ(form->SaveFolder, desktop_);   // the remembered folder no longer exists
    EXPECT_EQ(form->Combo_KPXE, 4);
    EXPECT_EQ(form->Edit_FHR, "张三");
    EXPECT_EQ(form->Edit_SKR, "李四");
    EXPECT_EQ(form->edReadFilename, "");   // the paths are remembered, not shown

    // Nothing imported or exported: the old paths stay, the rest is always rewritten.
    form->Edit_FHR = "";
    form->Combo_KPXE = 0;
    // A blank write path does not replace the remembered one. FHR is emptied, ZDCF is added at the
    // end of FPSetup before the comment, and the foreign section stays.
    form->Edit_XMLFilename = "   ";
    form->FormDestroy();
    EXPECT_EQ(SettingsText(), test::SystemText(
              "[Files]\n"
              "Read=" + lists + "/清单.xlsx\n"
              "Write=" + dir_.File("gone") + "/清单.xml\n"
              "[FPSetup]\n"
              "KPXE=0\n"
              "FHR=\n"
              "SHR=李四\n"
              "ZDCF=0\n"
              "; kept\n"
              "[Foreign]\n"
              "x=1\n"));

    auto next = NewForm();
    next->FormCreate();
    // Neither value is checked on writing: the leading space and the index -1 are saved as they
    // stand.
    next->edReadFilename = " /a/b.xlsx";
    next->Combo_KPXE = -1;
    next->FormDestroy();
    EXPECT_NE(SettingsText().find("Read= /a/b.xlsx\n"), std::string::npos);   // untrimmed
    EXPECT_NE(SettingsText().find("KPXE=-1\n"), std::string::npos);
}

TEST_F(MainFormTest, TheSplitCheckBoxIsRemembered) {
    // Off without the key (settings of an older version) or with anything but a number other
    // than 0; the choice is written back under FPSetup.
    const std::pair<const char*, bool> cases[] = {
        {"[FPSetup]\nKPXE=1\n", false}, {"[FPSetup]\nZDCF=1\n", true}, {"[FPSetup]\nZDCF=0\n", false},
        {"[FPSetup]\nZDCF=yes\n", false}, {"[Files]\nZDCF=1\n", false},
    };
    for (const auto& [text, on] : cases) {
        SCOPED_TRACE(text);
        test::WriteText(settings_, text);
        auto form = NewForm();
        form->FormCreate();
        EXPECT_EQ(form->CheckBox_ZDCF, on);
    }
    auto form = NewForm();
    form->FormCreate();
    form->CheckBox_ZDCF = true;
    form->FormDestroy();
    // The [Files] section read in is kept, and FPSetup is appended after it.
    EXPECT_EQ(SettingsText(), "[Files]\nZDCF=1\n[FPSetup]\nKPXE=2\nFHR=\nSHR=\nZDCF=1\n");
    auto next = NewForm();
    next->FormCreate();
    EXPECT_TRUE(next->CheckBox_ZDCF);
    next->CheckBox_ZDCF = false;
    next->FormDestroy();
    EXPECT_EQ(SettingsText(), "[Files]\nZDCF=1\n[FPSetup]\nKPXE=2\nFHR=\nSHR=\nZDCF=0\n");
}

TEST_F(MainFormTest, LimitIndexOutsideTheListSelectsNothing) {
    // Index 7 lies outside the five entries, so it becomes -1, with empty text and a limit of 0.
    // Indices 0 to 4 give 1000 up to 10000000.
    test::WriteText(settings_, "[FPSetup]\nKPXE=7\n");
    auto form = NewForm();
    form->FormCreate();
    EXPECT_EQ(form->Combo_KPXE, -1);
    EXPECT_EQ(form->Combo_KPXEText(), "");
    EXPECT_EQ(form->InvoiceLimit(), 0);
    const long double limits[] = {1000, 10000, 100000, 1000000, 10000000};
    for (int i = 0; i < 5; ++i) {
        form->Combo_KPXE = i;
        EXPECT_EQ(form->InvoiceLimit(), limits[i]);
    }
}

TEST_F(MainFormTest, NoDesktopAndNoVersion) {
    std::filesystem::remove(test::FsPath(desktop_));
    const std::string program = dir_.File("tessaly");
    test::WriteText(program, "#!/bin/sh\n");   // no version stamp
    // Built directly from the program path, the settings file becomes that path plus ".ini".
    // Without a stamp the caption ends in "V", and without a desktop both folders are empty.
    TmainForm form(ui_, program);
    EXPECT_EQ(form.SettingsFile, program + ".ini");
    form.FormCreate();
    EXPECT_EQ(form.Caption, "Tessaly（金税盘版） V");
    EXPECT_EQ(form.Upgrader1.VersionNumber, "");
    EXPECT_EQ(form.OpenFolder, "");
    EXPECT_EQ(form.SaveFolder, "");
}

TEST_F(MainFormTest, TheWriteSettingKeepsTheLastFileWritten) {
    test::WorkbookScript sheet;
    sheet.Headings().Row(1, {"办公椅", "", "把", 1, 100, 100, 0.13, "1050201010000000000"});
    // The scripted workbook readers supply the single row, whatever the file holds.
    TmainForm form(ui_, platform::ExecutableFile(), sheet.Readers());
    form.SettingsFile = settings_;
    form.FormCreate();
    const std::string workbook = dir_.File("清单.xlsx");
    test::WriteText(workbook, "PK\x03\x04 in memory");
    const std::string written = dir_.File("清单.xml");
    // The queued files answer the open dialog first and the save dialog second.
    ui_.files = {workbook, written};
    form.Run(&TmainForm::Btn_importClick);
    form.Run(&TmainForm::Btn_OutputClick);
    ASSERT_TRUE(form.LastExportWritten);
    EXPECT_EQ(form.Edit_XMLFilename, written);

    // The next import clears the field; an export that fails then writes nothing and shows no path.
    ui_.files = {workbook, dir_.File("不存在/清单.xml")};
    form.Run(&TmainForm::Btn_importClick);
    EXPECT_EQ(form.Edit_XMLFilename, "");
    form.Run(&TmainForm::Btn_OutputClick);
    EXPECT_FALSE(form.LastExportWritten);
    EXPECT_EQ(form.Edit_XMLFilename, "");
    form.FormDestroy();
    // The remembered write path is the last file actually written, not the failed one.
    EXPECT_NE(SettingsText().find(test::SystemText("Write=" + written + "\n")), std::string::npos) << SettingsText();
}

TEST_F(MainFormTest, ExitClosesAndUncaughtErrorsGoToTheDefaultDisplay) {
    auto form = NewForm();
    form->Run(&TmainForm::btn_exitClick);
    EXPECT_EQ(ui_.closes, 1);

    // Run catches this exception and shows it as an error: the general sentence first, then the
    // exception text.
    struct Failing : TmainForm {
        using TmainForm::TmainForm;
        void Fail() { throw std::runtime_error("Cannot open file \"x\". No such file or directory"); }
    };
    Failing failing(ui_, "");
    // Run takes a TmainForm member pointer, so the derived member is cast to the base type.
    failing.Run(static_cast<void (TmainForm::*)()>(&Failing::Fail));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].kind, test::ShownMessage::Error);
    // An error of no known kind gets the general sentence; its own text stays beneath.
    EXPECT_EQ(ui_.messages[0].text,
              "操作没有完成，出现了意外的错误。\r\n"
              "请再试一次；如果问题仍然存在，请把这条消息（包括下面的技术信息）发给技术支持人员。\r\n\r\n"
              "技术信息：Cannot open file \"x\". No such file or directory");
}

TEST_F(MainFormTest, DialogsAsDesigned) {
    auto form = NewForm();
    EXPECT_EQ(form->dlgOpen.Filter, "开票清单(Excel表格)|*.xlsx;*.xls|All files (*.*)|*.*");
    EXPECT_EQ(form->dlgOpen.FilterIndex, 1);
    EXPECT_EQ(form->dlgOpen.Kind, TFileDialogKind::Open);
    EXPECT_EQ(form->dlgSave.Filter, "XML发票文件(*.xml)|*.xml");
    EXPECT_EQ(form->dlgSave.DefaultExt, "*.xml");
    EXPECT_TRUE(form->dlgSave.OverwritePrompt);
    EXPECT_EQ(form->SaveMBDialog.Filter, "Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx");
    EXPECT_EQ(form->SaveMBDialog.DefaultExt, "*.xls;*.xlsx");
    EXPECT_TRUE(form->SaveMBDialog.OverwritePrompt);
    // All three dialogs share these two options.
    for (const TFileDialog* d : {&form->dlgOpen, &form->dlgSave, &form->SaveMBDialog}) {
        EXPECT_TRUE(d->HideReadOnly);
        EXPECT_TRUE(d->EnableSizing);
    }
}
