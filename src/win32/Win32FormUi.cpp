/*
 * Implements the form's UI calls with Win32 dialogs owned by one window handle. Each call that
 * shows something first runs beforeShow_. It then opens a common file dialog, a task-modal message
 * box through Box, or the password dialog. Close only posts WM_CLOSE to the owner. Execute
 * translates a TFileDialog into OPENFILENAMEW, converting its pipe-separated filter and its
 * extension list with the two helpers, and copies the chosen name and filter index back.
 */
#include "win32/Win32FormUi.h"

#include <commdlg.h>

#include <vector>

#include "core/WindowsApi.h"
#include "platform/Paths.h"
#include "win32/PasswordDialog.h"

namespace tessaly::win32 {

// For example, "Excel|*.xls|All|*.*" becomes "Excel\0*.xls\0All\0*.*\0\0". The first pushed NUL
// ends the last text, and the second is the empty entry that ends the list.
std::wstring DialogFilter(const std::string& filter) {
    std::wstring result = Widen(filter);
    for (wchar_t& c : result)
        if (c == L'|') c = L'\0';
    result.push_back(L'\0');
    result.push_back(L'\0');
    return result;
}

// Only the text before the first ';' counts, and a leading "*." or "." is stripped. So ".txt"
// gives "txt", and an empty input gives an empty text, which Execute passes as null.
std::wstring DialogDefaultExtension(const std::string& defaultExt) {
    std::string first = defaultExt.substr(0, defaultExt.find(';'));
    if (first.rfind("*.", 0) == 0) first.erase(0, 2);
    else if (first.rfind(".", 0) == 0) first.erase(0, 1);
    return Widen(first);
}

Win32FormUi::Win32FormUi(HWND owner, std::function<void()> beforeShow)
    : owner_(owner), beforeShow_(std::move(beforeShow)) {}

bool Win32FormUi::Execute(TFileDialog& dialog) {
    if (beforeShow_) beforeShow_();
    // The proposed name splits into folder and name; a name alone starts in InitialDir.
    std::string folder = dialog.InitialDir;
    std::string name = dialog.FileName;
    if (!platform::ExtractFilePath(name).empty()) {
        folder = platform::ExtractFilePath(name);
        name = platform::ExtractFileName(name);
    }
    // 32768 wide characters leave room for long paths. The proposed name is cut to size-1 units,
    // so the buffer always ends in a NUL.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring proposed = Widen(name);
    proposed.copy(file.data(), std::min(proposed.size(), file.size() - 1));
    const std::wstring filter = DialogFilter(dialog.Filter);
    const std::wstring initialDir = Widen(folder);
    const std::wstring extension = DialogDefaultExtension(dialog.DefaultExt);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner_;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(dialog.FilterIndex);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    // An empty folder or extension is passed as null, so the dialog falls back to its own default.
    ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // OFN_NOCHANGEDIR keeps the process's current directory as it was before the dialog.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (dialog.HideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
    if (dialog.EnableSizing) ofn.Flags |= OFN_ENABLESIZING;
    const bool save = dialog.Kind == TFileDialogKind::Save;
    if (save && dialog.OverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
    // Opening always requires an existing file. Saving asks before overwriting only when
    // OverwritePrompt is set.
    if (!save) ofn.Flags |= OFN_FILEMUSTEXIST;
    const BOOL chosen = save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
    // Cancel or a dialog error returns here and leaves FileName and FilterIndex as they were.
    if (!chosen) return false;
    dialog.FileName = Narrow(file.data());
    dialog.FilterIndex = static_cast<int>(ofn.nFilterIndex);
    return true;
}

int Win32FormUi::Box(const std::string& text, UINT flags) {
    if (beforeShow_) beforeShow_();
    // MB_TASKMODAL disables the thread's top-level windows even when owner_ is null.
    return ::MessageBoxW(owner_, Widen(text).c_str(), L"Tessaly", flags | MB_TASKMODAL);
}

TModalResult Win32FormUi::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    UINT icon = MB_ICONINFORMATION;
    switch (type) {
        case TMsgDlgType::Warning: icon = MB_ICONWARNING; break;
        case TMsgDlgType::Error: icon = MB_ICONERROR; break;
        case TMsgDlgType::Information: icon = MB_ICONINFORMATION; break;
        case TMsgDlgType::Confirmation: icon = MB_ICONQUESTION; break;
    }
    const bool yesNo = buttons == TMsgDlgButtons::YesNo;
    const int answer = Box(text, icon | (yesNo ? MB_YESNO : MB_OK));
    // With only an OK button, the answer is not examined.
    if (!yesNo) return TModalResult::OK;
    return answer == IDYES ? TModalResult::Yes : TModalResult::No;
}

void Win32FormUi::ShowMessage(const std::string& text) { Box(text, MB_OK); }

TPasswordAnswer Win32FormUi::AskPassword(const std::string& prompt, std::string& password) {
    if (beforeShow_) beforeShow_();
    return AskPasswordDialog(owner_, prompt, password) ? TPasswordAnswer::Entered : TPasswordAnswer::Cancelled;
}

void Win32FormUi::ShowException(const std::string& text) { Box(text, MB_OK | MB_ICONERROR); }

void Win32FormUi::Close() {
    // The message is posted, not sent, so Close returns before the window handles WM_CLOSE. With
    // no owner, it does nothing.
    if (owner_) ::PostMessageW(owner_, WM_CLOSE, 0, 0);
}

} // namespace tessaly::win32
