// The import of a sales list in the Qt window (offscreen) against the same import without a
// window, as tessaly-cli does it: each is run several times, alternately, and the medians and
// their ratio printed. The window's share is the grid model's reset, the column fit and the
// painting of the rows in view; the model reads the line table in place.
//   QT_QPA_PLATFORM=offscreen bench_window_import WORKBOOK [RUNS]
#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ScriptedUi.h"
#include "app/MainForm.h"
#include "gui/Application.h"
#include "gui/MainWindow.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_import WORKBOOK [RUNS]\n");
        return 64;
    }
    const std::string workbook = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QApplication app(argc, argv);
    tessaly::gui::SetUpApplication();
    const std::string settings = (std::filesystem::temp_directory_path() / "tessaly-bench-window.ini").string();

    tessaly::test::ScriptedUi windowUi;
    tessaly::gui::MainWindow window(&windowUi, argv[0], settings);
    window.show();
    QApplication::processEvents();
    auto* button = window.findChild<QPushButton*>(QStringLiteral("Btn_import"));
    if (!button) return 2;

    std::vector<double> plain, windowed;
    int lines = 0;
    for (int run = 0; run < runs; ++run) {
        {
            tessaly::test::ScriptedUi ui;
            tessaly::TmainForm form(ui, argv[0]);
            ui.files.push_back(workbook);
            const auto start = std::chrono::steady_clock::now();
            form.Run(&tessaly::TmainForm::Btn_importClick);
            plain.push_back(Seconds(start));
            lines = form.LineCount;
        }
        windowUi.files.push_back(workbook);
        const auto start = std::chrono::steady_clock::now();
        button->click();
        QApplication::processEvents();   // the grid shows the new rows
        window.repaint();
        windowed.push_back(Seconds(start));
    }
    std::filesystem::remove(settings);
    const double a = Median(plain), b = Median(windowed);
    std::printf("lines %d; import without a window %.3f s, in the window %.3f s (medians of %d): ratio %.2f\n", lines,
                a, b, runs, b / a);
    return 0;
}
