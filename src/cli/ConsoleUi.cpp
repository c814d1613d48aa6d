/*
 * Answers the main form's dialogs from values fixed at construction instead of asking anyone, and
 * writes every message to one of two streams. A file dialog is given a path at once, and a
 * question is answered at once. Messages go through Print to the output stream with a "---"
 * separator. Exceptions go to the error stream without one.
 */
#include "cli/ConsoleUi.h"

#include "app/MainForm.h"

namespace tessaly::cli {

TConsoleUi::TConsoleUi(std::ostream& out, std::ostream& err, std::string workbook, std::string target,
                       bool taxInclusive)
    : out_(out), err_(err), workbook_(std::move(workbook)), target_(std::move(target)), taxInclusive_(taxInclusive) {}

// An Open dialog gets the workbook and any other kind gets the target, and the dialog always
// reports success, so the caller goes on as if a file had been picked.
bool TConsoleUi::Execute(TFileDialog& dialog) {
    dialog.FileName = dialog.Kind == TFileDialogKind::Open ? workbook_ : target_;
    return true;
}

// The message is printed before it is answered, and the dialog type is ignored. Only a bare OK box
// gets OK; the tax question is answered by taxInclusive_, and any other question gets Yes.
TModalResult TConsoleUi::MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
    Print(text);
    if (buttons == TMsgDlgButtons::OK) return TModalResult::OK;
    if (text == kTaxQuestion) return taxInclusive_ ? TModalResult::Yes : TModalResult::No;
    return TModalResult::Yes;
}

void TConsoleUi::ShowMessage(const std::string& text) { Print(text); }

void TConsoleUi::ShowException(const std::string& text) {
    err_ << ConsoleLines(text) << "\n";
    err_.flush();
}

void TConsoleUi::Print(const std::string& text) {
    out_ << ConsoleLines(text) << "\n---\n";
    out_.flush();
}

// Only a '\r' that directly precedes '\n' is dropped, so "a\r\nb\rc" becomes "a\nb\rc".
std::string TConsoleUi::ConsoleLines(const std::string& text) {
    std::string lines;
    lines.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        lines.push_back(text[i]);
    }
    return lines;
}

} // namespace tessaly::cli
