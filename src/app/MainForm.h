#pragma once
// The main window's logic without any user interface: the text of every field, the limit
// choice, the line table, the start-up and shut-down sequences and the button handlers. A user
// interface (TMainFormUi) shows the dialogs and messages; the Qt window mirrors the fields into
// its controls, tessaly-cli fills them from its options.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/InvoiceSplit.h"
#include "app/LineTable.h"
#include "app/MainFormUi.h"
#include "app/Upgrader.h"
#include "document/XLSDocument.h"

namespace tessaly {

// The items of Combo_KPXE, the invoice limit without tax; the first ends with a blank.
constexpr std::array<const char*, 5> kKpxeItems = {" 一千 ", " 一万", " 十万", " 百万", " 千万"};
constexpr int kDefaultKpxeIndex = 2;

constexpr const char* kApplicationTitle = "Tessaly";
constexpr const char* kCaptionPrefix = "Tessaly（金税盘版） V";
constexpr const char* kThanksPanelText = "感谢支持！如有任何改进软件的需求或建议请联系我们。";
constexpr const char* kContactPanelText = "Tessaly 开发组";

// The import's question whether the amounts include tax (Yes: they do).
constexpr const char* kTaxQuestion =
    "开票清单Excel表格中的金额可以是【含税价】或【不含税价】，\r\n\r\n请问这开票清单中的金额是【含税价】吗？";

class TmainForm {
public:
    // `executableFile` is the running program (its version stamp gives the caption; the settings
    // file lies beside it). `readers` read the workbooks of the import (tests replace them).
    TmainForm(TMainFormUi& ui, std::string executableFile, TXLSReaders readers = TXLSReaders::Default());
    ~TmainForm();
    TmainForm(const TmainForm&) = delete;
    TmainForm& operator=(const TmainForm&) = delete;

    // --- Fields (UTF-8 text of each control) ---
    std::string Caption = kApplicationTitle;
    std::string edReadFilename;     // full path of the workbook last chosen for import
    std::string Edit_XMLFilename;   // full path of the XML file last chosen for export
    std::string Edit_GFMC = "购方名称";      // buyer name
    std::string Edit_GFSH = "购方税号";      // buyer taxpayer number
    std::string Edit_GFDZDH = "购方地址电话"; // buyer address and telephone
    std::string Edit_YHZH = "开户行及账号";   // buyer bank and account
    std::string Edit_FHR = "复核人";         // reviewer
    std::string Edit_SKR = "收款人";         // payee
    std::string Edit_SPBMBBH = "13";        // product-code version
    int Combo_KPXE = kDefaultKpxeIndex;     // selected item of the limit list; -1 for none
    bool CheckBox_ZDCF = false;             // "超限额自动拆分": cut a list over the limit into invoices
    std::string Edit_JeHJ;          // total with tax
    std::string Edit_JeBhsHJ;       // total without tax
    std::string Edit_SeHJ;          // tax total
    // Thanks, the maker's contact line, and the number of lines of the last import ("共 N 行").
    std::array<std::string, 3> StatusPanels;

    // The text the limit list shows: its selected item, empty when none.
    std::string Combo_KPXEText() const;

    // --- State that is not a control ---
    std::string OpenFolder;         // where the open dialog starts without a usable edReadFilename
    std::string SaveFolder;         // where the export's save dialog starts otherwise
    bool TaxInclusive = true;       // whether the imported amounts include tax
    TLineTable Lines;               // the grid's record store
    TFileDialog dlgOpen;
    TFileDialog dlgSave;
    TFileDialog SaveMBDialog;
    TUpgrader Upgrader1;
    TXLSDocument XLS;               // the workbook of the last import
    // The password the next import tries first (tessaly-cli --password); never written to the
    // settings or any message.
    std::string WorkbookPassword;

    // The settings file: the executable's path with ".ini"; empty means no settings are read or
    // written (tessaly-cli).
    std::string SettingsFile;
    const std::string& ExecutableFile() const { return executableFile_; }

    // Whether the last Btn_OutputClick wrote the invoice file. Edit_XMLFilename names only
    // files that were written.
    bool LastExportWritten = false;
    // The last invoice file written in this run (empty: none). The import clears
    // Edit_XMLFilename; the settings still remember this file.
    std::string LastWrittenXml;
    // The invoices of the file the last Btn_OutputClick wrote (empty when it wrote none).
    std::vector<TInvoicePart> WrittenInvoices;
    // What the last Btn_OutputClick's checks found in the buyer's number and the list.
    std::vector<std::string> ListProblems;
    // The goods lines of the last import.
    int LineCount = 0;

    // --- Handlers ---
    void FormCreate();
    void FormDestroy();
    void btn_exitClick();
    void Btn_importClick();
    void Btn_OutputClick();
    void Btn_DirClick();
    void btn_helpClick();
    // The user chose another item of Combo_KPXE (already in the field): the totals of an import
    // are checked against the new limit.
    void Combo_KPXEChange();

    // Runs a handler the way the application runs event handlers: an error the handler does not
    // catch ends it and goes to the default error display.
    void Run(void (TmainForm::*handler)());

    // Fills Edit_SPBMBBH from the installed invoicing software's configuration (start-up).
    void ProbeInvoicingSoftware();
    // Names the seller's data in the invoicing software's installation; empty: no probe.
    std::string SellerKey = BuiltInSellerKey();
    static std::string BuiltInSellerKey();   // the key the build was configured with

    // The current user's desktop folder; empty when there is none.
    static std::string GetDesktopFolder();
    // "major.minor.release.build" of an executable; "" without a version, "-1" on a read error.
    static std::string GetFileVersionText(const std::string& file);

    // The invoice limit without tax for the selection of Combo_KPXE (0 without a selection).
    long double InvoiceLimit() const;
    // Whether a total without tax, as its two-decimal text shows it, lies above the selected
    // limit; never without a selection or a total.
    bool OverInvoiceLimit(const std::string& totalWithoutTax) const;
    // "请注意，这张发票的金额合计数超过了设置的发票开票限额【一万】!"
    std::string LimitWarningText() const;
    // The warning after an import or a new limit: with the split on, it says the export will cut.
    std::string LimitNoteText() const;
    // The export's one question whether to go on: over the limit, and the checks' problems.
    std::string LimitQuestionText(bool overLimit, const std::vector<std::string>& problems) const;
    // The refusal of a line that alone is over the limit.
    std::string OverLimitLineText(int record, long double amountWithoutTax) const;
    // The invoices of WrittenInvoices, for the success message.
    std::string InvoiceListText() const;
    // Retitles the price and amount columns after TaxInclusive.
    void ShowTaxInclusiveCaptions();

    TMainFormUi& Ui() { return ui_; }

private:
    // Asks the desktop to open a file; when it cannot, says so (`failure` names the file and what
    // went wrong) and offers to open the file's folder.
    void OpenOrOfferFolder(const std::string& path, const std::string& failure);

    TMainFormUi& ui_;
    std::string executableFile_;
};

} // namespace tessaly
