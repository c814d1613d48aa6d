// tessaly.exe: the invoice tool's native Windows window.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "platform/Paths.h"
#include "win32/MainWindow.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    // The shell's "open" (template and help) may use COM on this thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    tessaly::win32::RegisterMainWindowClass();

    const std::string executable = tessaly::platform::ExecutableFile();
    tessaly::win32::MainWindow window(nullptr, executable,
                                      executable.empty() ? std::string()
                                                         : tessaly::platform::ChangeFileExt(executable, ".ini"));
    window.QuitOnDestroy = true;
    if (!window.Create(showCommand)) return 1;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab and the arrow keys move between the controls, as in a dialog.
        const HWND handle = window.Handle();
        if (handle && ::IsDialogMessageW(handle, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::CoUninitialize();
    return static_cast<int>(message.wParam);
}
