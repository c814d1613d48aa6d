#pragma once
// The main window's dialogs and messages on Windows: the common file dialogs
// (GetOpenFileNameW, GetSaveFileNameW), message boxes (MessageBoxW; Windows supplies the
// Chinese button texts) and the password dialog.

#include <windows.h>

#include <functional>
#include <string>

#include "app/MainFormUi.h"

namespace tessaly::win32 {

class Win32FormUi : public TMainFormUi {
public:
    // `beforeShow` runs before a dialog or message appears (the window shows the form's fields).
    Win32FormUi(HWND owner, std::function<void()> beforeShow);

    bool Execute(TFileDialog& dialog) override;
    TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    void ShowMessage(const std::string& text) override;
    TPasswordAnswer AskPassword(const std::string& prompt, std::string& password) override;
    void ShowException(const std::string& text) override;
    void Close() override;

    void SetOwner(HWND owner) { owner_ = owner; }

private:
    int Box(const std::string& text, UINT flags);

    HWND owner_;
    std::function<void()> beforeShow_;
};

// The dialog's "description|patterns|..." filter as the common dialogs take it: pairs of
// NUL-terminated texts, ending with an empty one.
std::wstring DialogFilter(const std::string& filter);
// The default extension without "*." and without further patterns: "*.xls;*.xlsx" gives "xls".
std::wstring DialogDefaultExtension(const std::string& defaultExt);

} // namespace tessaly::win32
