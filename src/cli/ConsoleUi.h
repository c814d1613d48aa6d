#pragma once
// The main window's dialogs and messages without a user: the dialogs choose the files given on
// the command line, the tax question gets the answer given there and every other question Yes
// (the command goes on), and every message is written to a stream (UTF-8, "\r\n" as "\n"),
// each followed by a line "---". Errors go to the error stream, without the "---".

#include <ostream>
#include <string>

#include "app/MainFormUi.h"

namespace tessaly::cli {

class TConsoleUi : public TMainFormUi {
public:
    TConsoleUi(std::ostream& out, std::ostream& err, std::string workbook, std::string target, bool taxInclusive);

    bool Execute(TFileDialog& dialog) override;
    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    void ShowMessage(const std::string& text) override;
    // Nobody to ask: the password comes with --password, and a workbook it does not open fails.
    TPasswordAnswer AskPassword(const std::string&, std::string&) override { return TPasswordAnswer::NoUser; }
    void ShowException(const std::string& text) override;
    void Close() override {}

    void Print(const std::string& text);

    // The text with "\r\n" line breaks as "\n".
    static std::string ConsoleLines(const std::string& text);

private:
    std::ostream& out_;
    std::ostream& err_;
    std::string workbook_;
    std::string target_;
    bool taxInclusive_;
};

} // namespace tessaly::cli
