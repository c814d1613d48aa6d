// Shows the main window with a sales list imported, for a picture of it in the documentation.
// Usage: tessaly-screenshot WORKBOOK SECONDS   (tools/windows-screenshot.sh takes the picture)
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <iostream>

#include "app/MainFormUi.h"
#include "core/WindowsApi.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "win32/MainWindow.h"

using namespace tessaly;

namespace {

// Chooses the given workbook, answers that its amounts include tax, and shows no message.
class ChosenWorkbook : public TMainFormUi {
public:
    explicit ChosenWorkbook(std::string workbook) : workbook_(std::move(workbook)) {}
    // Fills in the workbook instead of showing a dialog. Clicking the import button below then
    // reads the file named on the command line.
    bool Execute(TFileDialog& dialog) override {
        dialog.FileName = workbook_;
        return true;
    }
    // Answers Yes to any yes/no question and OK to everything else, so no box ever waits for
    // input.
    TModalResult MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons buttons) override {
        return buttons == TMsgDlgButtons::YesNo ? TModalResult::Yes : TModalResult::OK;
    }
    void ShowMessage(const std::string&) override {}
    // Any password question is answered as cancelled.
    TPasswordAnswer AskPassword(const std::string&, std::string&) override { return TPasswordAnswer::Cancelled; }
    void ShowException(const std::string& text) override { std::cerr << text << "\n"; }
    void Close() override {}

private:
    std::string workbook_;
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::CommandLineArguments(argc, argv);
    // Expects the program name plus two arguments. Any other count exits with 64.
    if (arguments.size() != 3) {
        std::cerr << "usage: tessaly-screenshot WORKBOOK SECONDS\n";
        return 64;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    win32::RegisterMainWindowClass();
    ChosenWorkbook ui(platform::ExpandFileName(arguments[1]));
    win32::MainWindow window(&ui, platform::ExecutableFile(), std::string());
    window.QuitOnDestroy = true;
    if (!window.Create(SW_SHOWNORMAL)) return 1;

    const struct {
        int id;
        const wchar_t* text;
    } typed[] = {
        {win32::idEditGfmc, L"杭州青禾贸易有限公司"},
        {win32::idEditGfsh, L"91330106MA2B3C4D5E"},
        {win32::idEditGfdzdh, L"杭州市西湖区文三路 100 号 0571-88886666"},
        {win32::idEditYhzh, L"中国工商银行杭州文三路支行 1202020109000012345"},
        {win32::idEditFhr, L"王芳"},
        {win32::idEditSkr, L"李强"},
    };
    // The buyer and settings fields are filled before the import is clicked. BM_CLICK is sent, not
    // posted, so the import has run by the time SendMessageW returns.
    for (const auto& t : typed) ::SetWindowTextW(::GetDlgItem(window.Handle(), t.id), t.text);
    ::SendMessageW(::GetDlgItem(window.Handle(), win32::idBtnImport), BM_CLICK, 0, 0);

    ::SetTimer(nullptr, 0, static_cast<UINT>(std::atoi(arguments[2].c_str()) * 1000), nullptr);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Only that window-less timer ends the loop. Timers that belong to a window are still
        // dispatched to it.
        if (message.message == WM_TIMER && !message.hwnd) break;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
