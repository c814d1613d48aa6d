/*
 * Runs the convert command. It parses the arguments into Options, then converts each workbook by
 * building a TmainForm around a TConvertUi and calling the form's import handler and then its
 * export handler. Each result is read back from the form's fields afterwards. With one workbook
 * and an output file, the command returns that workbook's status. Otherwise it collects the
 * workbooks, derives one target per workbook in the output folder, skips any workbook whose target
 * name repeats, prints a summary table and returns the worst status.
 */
#include "cli/ConvertCommand.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/ErrorMessages.h"
#include "app/MainForm.h"
#include "cli/ConsoleUi.h"
#include "cli/ConvertBatch.h"
#include "core/Utf.h"
#include "platform/Paths.h"

namespace tessaly::cli {

const char* const kConvertUsage =
    "usage: tessaly-cli convert WORKBOOK -o OUT.xml [options]\n"
    "       tessaly-cli convert WORKBOOK|FOLDER... -o DIR [options]\n"
    "  Imports the sales list WORKBOOK (.xlsx or .xls; first sheet, columns A to M) as the\n"
    "  window's import does and writes the XML invoice file OUT.xml as its export does.\n"
    "  Every message the window would show goes to standard output (UTF-8), in order, each\n"
    "  followed by a line \"---\"; a question about going on (the invoice limit, problems the\n"
    "  checks found) is answered yes. An error goes to standard error: what happened, what to\n"
    "  do, the technical text. The checks' problems are listed on standard error too.\n"
    "  Several workbooks or folders (every .xlsx and .xls directly inside), or an existing\n"
    "  folder as -o: one invoice file per workbook in DIR, named after the workbook; the\n"
    "  messages of each under a line \"==> WORKBOOK <==\", progress on standard error, a\n"
    "  summary table at the end. One workbook that fails does not stop the others.\n"
    "options:\n"
    "  -o, --output OUT.xml|DIR   the invoice file to write (replaced when it exists), or the\n"
    "                             existing folder for the invoice files\n"
    "  --split                    a list over the invoice limit becomes several invoices in the\n"
    "                             file, each within the limit (the window's 超限额自动拆分)\n"
    "  --strict                   answer no where the window asks whether to go on (problems\n"
    "                             found by the checks, the invoice limit): nothing is written\n"
    "  --password PW              the password of an encrypted workbook (used for each one; the\n"
    "                             default passwords are tried first); never stored or printed\n"
    "  --tax-exclusive            the amounts exclude tax (default: they include it)\n"
    "  --limit-index N            the invoice limit without tax: 0 一千, 1 一万, 2 十万 (default),\n"
    "                             3 百万, 4 千万\n"
    "  --buyer-name S             buyer name (Gfmc)\n"
    "  --buyer-tax-id S           buyer taxpayer number (Gfsh)\n"
    "  --buyer-address-phone S    buyer address and telephone (Gfdzdh)\n"
    "  --buyer-bank-account S     buyer bank and account (Gfyhzh)\n"
    "  --reviewer S               reviewer (Fhr)\n"
    "  --payee S                  payee (Skr)\n"
    "  --code-version S           product-code version (Spbmbbh, default 13)\n"
    "  --help                     this text\n"
    "exit status: 0 the invoice file was written; 1 the export refused or failed (nothing was\n"
    "  written); 2 the workbook could not be read (the reason on standard error);\n"
    "  64 usage error. Of several workbooks, the worst status of them.\n";

namespace {

// The statuses rise with how badly a workbook fared, so std::max over the results gives the worst.
// ConvertWorkbook never returns kUsage.
constexpr int kWritten = 0;
constexpr int kNotWritten = 1;
constexpr int kNotRead = 2;
constexpr int kUsage = 64;

struct Options {
    std::vector<std::string> inputs;   // workbooks and folders
    std::string output;
    bool taxExclusive = false;
    bool split = false;
    bool strict = false;
    std::string password;
    int limitIndex = kDefaultKpxeIndex;
    // Keyed by the option as spelled, so a repeated option keeps its last value.
    std::map<std::string, std::string> fields;   // option name -> text
    bool help = false;
};

const char* const kFieldOptions[] = {"--buyer-name", "--buyer-tax-id", "--buyer-address-phone", "--buyer-bank-account",
                                     "--reviewer",   "--payee",        "--code-version"};

// One workbook into one named file, or else many into a folder.
bool IsBatch(const Options& options) {
    return options.inputs.size() > 1 || platform::DirectoryExists(options.inputs[0]) ||
           platform::DirectoryExists(options.output);
}

// Parses argv[1..]; an empty result means success, otherwise it is the complaint.
std::string Parse(int argc, char** argv, Options& options) {
    bool outputSeen = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only long options are split at '='. So "--output=a.xml" carries its value, while
        // "-o=a.xml" falls through to the field branch and is refused as an unknown option.
        if (arg.rfind("--", 0) == 0) {
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg.resize(equals);
                hasValue = true;
            }
        }
        // A value given with '=' wins. Otherwise the next argument is consumed even when it starts
        // with "-", so "--payee --split" sets the payee to "--split".
        const auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!takeValue()) return arg + " needs a file name";
            options.output = value;
            outputSeen = true;
        } else if (arg == "--tax-exclusive" || arg == "--split" || arg == "--strict") {
            // A flag given with "=value" is refused rather than ignored.
            if (hasValue) return arg + " takes no value";
            (arg == "--split" ? options.split : arg == "--strict" ? options.strict : options.taxExclusive) = true;
        } else if (arg == "--password") {
            if (!takeValue()) return "--password needs a password";
            if (!IsValidUtf8(value)) return "--password is not UTF-8 text";
            options.password = value;
        } else if (arg == "--limit-index") {
            if (!takeValue()) return "--limit-index needs a number";
            // Only one digit from 0 to 4 is accepted, so "10" and "02" are both refused.
            if (value.size() != 1 || value[0] < '0' || value[0] > '4') return "--limit-index must be 0, 1, 2, 3 or 4";
            options.limitIndex = value[0] - '0';
        } else if (arg.rfind("-", 0) == 0 && arg != "-") {
            bool known = false;
            for (const char* name : kFieldOptions) known = known || arg == name;
            if (!known) return "unknown option " + arg;
            if (!takeValue()) return arg + " needs a text";
            if (!IsValidUtf8(value)) return arg + " is not UTF-8 text";
            options.fields[arg] = value;
        } else {
            options.inputs.push_back(arg);
        }
    }
    // Once --help has been seen, the later checks are skipped. An error found earlier in the loop
    // has already been returned, though.
    if (options.help) return {};
    if (options.inputs.empty()) return "no workbook given";
    if (!outputSeen || options.output.empty()) return "no output file given (-o OUT.xml)";
    // Batch mode writes one file per workbook into a folder, so -o has to name a folder that
    // already exists.
    if (IsBatch(options) && !platform::DirectoryExists(options.output))
        return "with several workbooks or a folder, -o names an existing folder: " + options.output;
    return {};
}

// The console's answers, where --strict says no to going on despite the limit or the checks'
// problems, which are also listed on standard error.
class TConvertUi : public TConsoleUi {
public:
    // The class keeps its own reference to the error stream, because the base class holds its copy
    // privately.
    TConvertUi(std::ostream& out, std::ostream& err, std::string workbook, std::string target, bool taxInclusive,
               bool strict)
        : TConsoleUi(out, err, std::move(workbook), std::move(target), taxInclusive), err_(err), strict_(strict) {}

    // Set by the caller after the form exists, because the form needs this UI to be built first.
    // While it is null, no problems are listed.
    const TmainForm* Form = nullptr;
    bool Refused = false;   // --strict said no

    // Only Yes/No questions other than the tax question are treated as questions about going on.
    // The base class prints the text and supplies the default answer, Yes. The current problem
    // list goes to standard error each time such a question is asked. Under --strict the answer
    // becomes No, and Refused records that it did.
    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override {
        const TModalResult answer = TConsoleUi::MessageDlg(text, type, buttons);
        if (buttons != TMsgDlgButtons::YesNo || text == kTaxQuestion) return answer;
        if (Form && !Form->ListProblems.empty()) {
            err_ << "开票前检查发现 " << Form->ListProblems.size() << " 个问题：\n";
            for (const std::string& problem : Form->ListProblems) err_ << "  " << problem << "\n";
        }
        if (!strict_) return answer;
        Refused = true;
        return TModalResult::No;
    }

private:
    std::ostream& err_;
    bool strict_;
};

// Imports one workbook and writes its invoice file `target` as the window's two buttons do.
TConvertResult ConvertWorkbook(const Options& options, const std::string& workbook, const std::string& target,
                               std::ostream& out, std::ostream& err, const TXLSReaders& readers) {
    // The full paths, as file dialogs return them.
    TConvertUi ui(out, err, platform::ExpandFileName(workbook), platform::ExpandFileName(target), !options.taxExclusive,
                  options.strict);
    // The UI is given the form's address right away, so MessageDlg can read ListProblems during
    // the export. The command-line values are assigned after FormCreate, so they take the place of
    // whatever it put in those fields.
    TmainForm form(ui, platform::ExecutableFile(), readers);
    ui.Form = &form;
    form.SettingsFile.clear();   // the command line says everything; nothing is remembered
    form.FormCreate();
    form.Combo_KPXE = options.limitIndex;
    form.CheckBox_ZDCF = options.split;
    form.WorkbookPassword = options.password;
    // Maps each text option to the form member it fills. An option that was not given leaves the
    // form's own value in place.
    const std::pair<const char*, std::string TmainForm::*> fields[] = {
        {"--buyer-name", &TmainForm::Edit_GFMC},   {"--buyer-tax-id", &TmainForm::Edit_GFSH},
        {"--buyer-address-phone", &TmainForm::Edit_GFDZDH}, {"--buyer-bank-account", &TmainForm::Edit_YHZH},
        {"--reviewer", &TmainForm::Edit_FHR},      {"--payee", &TmainForm::Edit_SKR},
        {"--code-version", &TmainForm::Edit_SPBMBBH},
    };
    for (const auto& [name, field] : fields) {
        const auto it = options.fields.find(name);
        if (it != options.fields.end()) form.*field = it->second;
    }

    TConvertResult result;
    result.Workbook = workbook;
    // Any std::exception from the import ends this workbook with status 2. Read stays false, so
    // the table shows "-" for its line count and totals.
    try {
        form.Btn_importClick();
    } catch (const std::exception& error) {
        ui.ShowException(ErrorDisplayText(error));
        result.Status = kNotRead;
        return result;
    }
    result.Read = true;
    // The export goes through form.Run rather than a try block here. Its outcome is read only from
    // LastExportWritten.
    form.Run(&TmainForm::Btn_OutputClick);
    if (ui.Refused) err << "按 --strict 的要求，没有生成开票文件。\n";
    result.Status = form.LastExportWritten ? kWritten : kNotWritten;
    // Only the file name is kept, since in batch mode the folder is the same for every workbook.
    result.Output = form.LastExportWritten ? platform::ExtractFileName(target) : "";
    result.Lines = form.LineCount;
    result.WithTax = form.Edit_JeHJ;
    result.WithoutTax = form.Edit_JeBhsHJ;
    result.Tax = form.Edit_SeHJ;
    result.Invoices = form.WrittenInvoices.size();
    result.Problems = form.ListProblems.size();
    return result;
}

} // namespace

// Returns 64 for a usage error, and otherwise a workbook's status or the worst of several.
int RunConvert(int argc, char** argv, std::ostream& out, std::ostream& err, const TXLSReaders& readers) {
    Options options;
    const std::string complaint = Parse(argc, argv, options);
    // Help is tested before the complaint, so "--help --bogus" still prints the usage and returns
    // 0.
    if (options.help) {
        out << kConvertUsage;
        return kWritten;
    }
    if (!complaint.empty()) {
        err << "tessaly-cli convert: " << complaint << "\n" << kConvertUsage;
        return kUsage;
    }
    // A single conversion prints no "==>" header and no summary table.
    if (!IsBatch(options)) return ConvertWorkbook(options, options.inputs[0], options.output, out, err, readers).Status;

    std::vector<std::string> emptyFolders;
    const std::vector<std::string> workbooks = CollectWorkbooks(options.inputs, emptyFolders);
    for (const std::string& folder : emptyFolders)
        err << "tessaly-cli convert: no workbook (.xlsx, .xls) in " << folder << "\n";
    // When no workbook was found in any input, the command fails as a usage error.
    if (workbooks.empty()) return kUsage;

    std::vector<TConvertResult> results;
    std::set<std::string> targets;
    int worst = kWritten;
    for (size_t k = 0; k < workbooks.size(); ++k) {
        const std::string& workbook = workbooks[k];
        // Progress goes to standard error and is shown only when there is more than one workbook.
        if (workbooks.size() > 1) err << "正在转换 " << k + 1 << "/" << workbooks.size() << "：" << workbook << std::endl;
        out << "==> " << workbook << " <==\n";
        // The target takes the workbook's name with the extension replaced, so "in\a.xlsx" is
        // written to the output folder as "a.xml".
        const std::string name = platform::ChangeFileExt(platform::ExtractFileName(workbook), ".xml");
        // Parse has already refused an empty output, so back() has a character to read.
        const bool delimited = options.output.back() == platform::kPathDelimiter;
        const std::string target = delimited ? options.output + name : options.output + platform::kPathDelimiter + name;
        TConvertResult result;
        // Names are compared exactly as spelled. The second workbook that would produce an already
        // used name is not converted and counts as status 1, which leaves the first one's file
        // untouched.
        if (!targets.insert(name).second) {
            // Two workbooks of one name: the second would replace the first one's invoice file.
            err << "没有生成开票文件：" << workbook << " 的开票文件与前面一个清单的同名（" << name
                << "），请把其中一个清单改名后再转换。\n";
            result.Workbook = workbook;
            result.Status = kNotWritten;
        } else {
            result = ConvertWorkbook(options, workbook, target, out, err, readers);
        }
        worst = std::max(worst, result.Status);
        results.push_back(std::move(result));
    }
    out << "\n" << SummaryTable(results);
    return worst;
}

} // namespace tessaly::cli
