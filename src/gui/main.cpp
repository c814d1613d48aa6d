// tessaly: the invoice tool's window.
#include <QApplication>

#include "gui/Application.h"
#include "gui/MainWindow.h"
#include "platform/Paths.h"

// The second path handed to the window is derived from the executable's path by ChangeFileExt with
// ".ini"; when the executable's path is empty, an empty string is passed instead of deriving one.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    tessaly::gui::SetUpApplication();

    const std::string executable = tessaly::platform::ExecutableFile();
    tessaly::gui::MainWindow window(nullptr, executable,
                                    executable.empty() ? std::string() : tessaly::platform::ChangeFileExt(executable, ".ini"));
    window.show();
    return application.exec();
}
