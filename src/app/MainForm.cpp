/*
 * Sets up the main window's start-up, shut-down and invoice-limit logic. The constructor fills in
 * the three file dialogs and the updater and derives the settings file from the executable's path.
 * FormCreate then resets the buyer fields, probes the invoicing software, sets the caption and
 * status panels, and reads the remembered folders and choices before running the update check.
 * FormDestroy writes those choices back. Run wraps each handler so that a std::exception ends it
 * with the error display.
 */
#include "app/MainForm.h"

#include "app/ErrorMessages.h"
#include "app/IniFile.h"
#include "app/NumberTexts.h"
#include "core/Version.h"
#include "platform/DesktopFolder.h"
#include "platform/FileVersion.h"
#include "platform/Paths.h"

namespace tessaly {

namespace {

// What the update check tells about this version.
std::string UpgradeMessage() { return std::string("版本") + kVersionText + "：\r\n\r\n● 增强了对开票软件的适用能力。"; }
// "FPSetup" key of the check box "超限额自动拆分" (自动拆分): 1 on, 0 or missing off.
constexpr const char* kSplitKey = "ZDCF";

// The folder part of a remembered path when that folder still exists, else the desktop.
std::string StartFolder(const std::string& rememberedPath) {
    // The folder is checked so that a dialog does not start in a folder that no longer exists.
    const std::string folder = platform::ExtractFilePath(rememberedPath);
    return platform::DirectoryExists(folder) ? folder : TmainForm::GetDesktopFolder();
}

} // namespace

TmainForm::TmainForm(TMainFormUi& ui, std::string executableFile, TXLSReaders readers)
    : XLS(std::move(readers)), ui_(ui), executableFile_(std::move(executableFile)) {
    // With no executable path, SettingsFile stays empty, and FormCreate and FormDestroy skip the
    // ini file altogether.
    SettingsFile = executableFile_.empty() ? std::string() : platform::ChangeFileExt(executableFile_, ".ini");

    dlgOpen.Name = "dlgOpen";
    dlgOpen.Kind = TFileDialogKind::Open;
    dlgOpen.Filter = "开票清单(Excel表格)|*.xlsx;*.xls|All files (*.*)|*.*";
    dlgOpen.HideReadOnly = true;

    dlgSave.Name = "dlgSave";
    dlgSave.Kind = TFileDialogKind::Save;
    dlgSave.DefaultExt = "*.xml";
    dlgSave.Filter = "XML发票文件(*.xml)|*.xml";
    dlgSave.OverwritePrompt = true;

    SaveMBDialog.Name = "SaveMBDialog";
    SaveMBDialog.Kind = TFileDialogKind::Save;
    SaveMBDialog.DefaultExt = "*.xls;*.xlsx";
    SaveMBDialog.Filter = "Excel文件(*.xls;*.xlsx)|*.xls;*.xlsx";
    SaveMBDialog.OverwritePrompt = true;

    Upgrader1.UpgradeMethod = umUseExternalSetup;
    Upgrader1.VersionControl = byNumber;
    Upgrader1.VersionNumber = kVersionText;
    Upgrader1.VersionDate = "10/31/2017";
    Upgrader1.UpgradeMsg = UpgradeMessage();
}

TmainForm::~TmainForm() = default;

std::string TmainForm::Combo_KPXEText() const {
    // The bounds check keeps -1 (no selection) and any out-of-range index from indexing
    // kKpxeItems; both give "".
    return Combo_KPXE >= 0 && Combo_KPXE < static_cast<int>(kKpxeItems.size())
               ? kKpxeItems[static_cast<size_t>(Combo_KPXE)] : "";
}

void TmainForm::FormCreate() {
    Edit_GFMC.clear();
    Edit_GFSH.clear();
    Edit_GFDZDH.clear();
    Edit_YHZH.clear();
    Edit_FHR.clear();
    Edit_SKR.clear();
    TaxInclusive = true;
    ProbeInvoicingSoftware();

    const std::string version = GetFileVersionText(executableFile_);
    Caption = kCaptionPrefix + version;
    StatusPanels = {kThanksPanelText, kContactPanelText, ""};

    if (!SettingsFile.empty()) {
        const TIniFile ini(SettingsFile);
        OpenFolder = StartFolder(ini.ReadString("Files", "Read", ""));
        SaveFolder = StartFolder(ini.ReadString("Files", "Write", ""));
        const int index = ini.ReadInteger("FPSetup", "KPXE", kDefaultKpxeIndex);
        // A stored index outside the five items becomes -1 (no selection), not the default; for
        // example, 7 gives -1.
        Combo_KPXE = index >= 0 && index < static_cast<int>(kKpxeItems.size()) ? index : -1;
        Edit_FHR = ini.ReadString("FPSetup", "FHR", "");
        Edit_SKR = ini.ReadString("FPSetup", "SHR", "");
        CheckBox_ZDCF = ini.ReadInteger("FPSetup", kSplitKey, 0) != 0;
    } else {
        // Without settings, both dialogs start on the desktop and the limit is item 2 (" 十万").
        OpenFolder = SaveFolder = GetDesktopFolder();
        Combo_KPXE = kDefaultKpxeIndex;
    }

    // The update check never holds up or fails the start-up.
    try {
        // The executable's version stamp replaces the kVersionText set in the constructor, so the
        // check compares the file's own version.
        Upgrader1.VersionNumber = version;
        Upgrader1.CheckUpdate();
    } catch (...) {
    }
}

void TmainForm::FormDestroy() {
    if (SettingsFile.empty()) return;
    TIniFile ini(SettingsFile);
    // A blank field is not written, so it does not overwrite the stored Read path with nothing.
    if (!IsBlankText(edReadFilename)) ini.WriteString("Files", "Read", edReadFilename);
    // The last file written: the field, or the file of this run that an import took from it.
    if (!IsBlankText(Edit_XMLFilename)) ini.WriteString("Files", "Write", Edit_XMLFilename);
    else if (!LastWrittenXml.empty()) ini.WriteString("Files", "Write", LastWrittenXml);
    // -1 is stored as it is, and the range check in FormCreate turns it back into no selection.
    ini.WriteInteger("FPSetup", "KPXE", Combo_KPXE);
    ini.WriteString("FPSetup", "FHR", Edit_FHR);
    ini.WriteString("FPSetup", "SHR", Edit_SKR);
    ini.WriteInteger("FPSetup", kSplitKey, CheckBox_ZDCF ? 1 : 0);
    ini.UpdateFile();
}

void TmainForm::btn_exitClick() { ui_.Close(); }

void TmainForm::Run(void (TmainForm::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& error) {
        // Only std::exception is caught here; anything else leaves Run to its caller.
        ui_.ShowException(ErrorDisplayText(error));
    }
}

std::string TmainForm::GetDesktopFolder() { return platform::DesktopFolder(); }

std::string TmainForm::GetFileVersionText(const std::string& file) {
    return platform::GetFileVersionText(file);
}

long double TmainForm::InvoiceLimit() const {
    static constexpr long double kLimits[] = {1000, 10000, 100000, 1000000, 10000000};
    // The limits follow the order of kKpxeItems, so index 1 (" 一万") gives 10000.
    return Combo_KPXE >= 0 && Combo_KPXE < 5 ? kLimits[Combo_KPXE] : 0;
}

bool TmainForm::OverInvoiceLimit(const std::string& totalWithoutTax) const {
    // The comparison is strict: "10000.00" with index 1 is not over. Text that does not read as a
    // number is never over.
    long double total = 0;
    // The total is compared as shown, to the cent: sums of amounts in base 2 can lie a hair
    // above a limit they equal.
    return Combo_KPXE >= 0 && Combo_KPXE < static_cast<int>(kKpxeItems.size()) &&
           TryStrToFloat(totalWithoutTax, total) && total > InvoiceLimit();
}

std::string TmainForm::LimitWarningText() const {
    return "请注意，这张发票的金额合计数超过了设置的发票开票限额【" + TrimText(Combo_KPXEText()) + "】!";
}

std::string TmainForm::LimitNoteText() const {
    // With the split off, the note is the bare warning.
    if (!CheckBox_ZDCF) return LimitWarningText();
    return LimitWarningText() + "\r\n" + "已选择“超限额自动拆分”，生成开票文件时会拆分成几张发票。";
}

void TmainForm::Combo_KPXEChange() {
    // The field already holds the new choice, so the check uses the new limit against the last
    // import's total without tax.
    if (OverInvoiceLimit(Edit_JeBhsHJ)) ui_.MessageDlg(LimitNoteText(), TMsgDlgType::Warning, TMsgDlgButtons::OK);
}

void TmainForm::ShowTaxInclusiveCaptions() {
    // Only the price and amount columns depend on TaxInclusive, so they are retitled each time it
    // changes.
    Lines.SetCaption(liPrice, TaxInclusive ? "单价(含税)" : "单价(不含税)");
    Lines.SetCaption(liAmount, TaxInclusive ? "金额(含税)" : "金额(不含税)");
}

} // namespace tessaly
