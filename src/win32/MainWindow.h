#pragma once
// The native main window "tessaly.exe": the controls of the invoice tool laid out from one
// table (MainWindowLayout.h), mirroring the fields of TmainForm, whose handlers its buttons run.
// Sizes follow the monitor's resolution (96 dpi is 100 %).

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/MainFormLayout.h"
#include "win32/GridView.h"
#include "win32/MainWindowLayout.h"

namespace tessaly::win32 {

class MainWindow {
public:
    // `ui` shows the dialogs and messages (null: the Windows dialogs); `executableFile` gives the
    // version in the caption; `settingsFile` is read at start and written when the window closes;
    // `readers` read the workbooks of the import.
    MainWindow(TMainFormUi* ui, const std::string& executableFile, const std::string& settingsFile,
               TXLSReaders readers = TXLSReaders::Default());
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window, runs the start-up and shows it, fitted to its monitor's work area.
    bool Create(int showCommand);
    // Sizes and places the window in `workArea` (device pixels): the design size with a fixed
    // border where it fits, otherwise as large as fits and resizable down to the smallest size
    // in which every control keeps its place. Centred, or at `topLeft` kept inside the area.
    void FitInto(const RECT& workArea, const POINT* topLeft = nullptr);
    HWND Handle() const { return window_; }
    TmainForm& Form() { return *form_; }
    GridView& Grid() { return *grid_; }
    // Ends the message loop when the window is destroyed (the program's window does).
    bool QuitOnDestroy = false;

    // Shows the form's field texts, selection, caption and status texts in the controls.
    void RefreshFromForm();

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void PlaceControls();
    HFONT SetUpFont();   // returns the font it replaces
    void RunHandler(void (TmainForm::*handler)());
    void Command(int id, int code, HWND control);
    void DrawStatusPanel(const DRAWITEMSTRUCT& item);
    int Scale(int pixels) const { return ::MulDiv(pixels, dpi_, 96); }
    std::string* FieldOf(int id);

    std::unique_ptr<TMainFormUi> ownUi_;
    std::unique_ptr<TmainForm> form_;
    std::unique_ptr<GridView> grid_;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = 96;
    bool resizable_ = false;
    TSize minimumClient_ = kDesignClientSize;
    bool refreshing_ = false;
    bool destroyed_ = false;
    std::wstring statusMiddle_;
};

// Registers the window class; call once before the first window.
void RegisterMainWindowClass();

// The resolution of a window's monitor (96 on systems without per-monitor resolution).
int WindowDpi(HWND window);

} // namespace tessaly::win32
