#pragma once
// The main window "tessaly": the controls of the invoice tool laid out as designed, mirroring
// the fields of TmainForm, whose handlers the buttons run. Where the designed size does not fit
// the screen, the window opens smaller and resizable, and the layout gives way in the path and
// buyer fields and the grid (app/MainFormLayout.h).

#include <memory>
#include <string>

#include <QMargins>
#include <QWidget>

#include "app/MainForm.h"
#include "app/MainFormLayout.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTableView;

namespace tessaly::gui {

class LineTableModel;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // `ui` shows the dialogs and messages (null: Qt's own dialogs); `executableFile` gives the
    // version in the caption; `settingsFile` is read now and written when the window closes;
    // `readers` read the workbooks of the import.
    MainWindow(TMainFormUi* ui, const std::string& executableFile, const std::string& settingsFile,
               TXLSReaders readers = TXLSReaders::Default(), QWidget* parent = nullptr);
    ~MainWindow() override;

    TmainForm& Form() { return *form_; }
    // Shows the form's field texts, selection, caption and status texts in the controls.
    void RefreshFromForm();
    // Sizes and places the window in `available` (a screen's work area) with `frame` around it
    // (FitMainWindow); the constructor fits it to the primary screen.
    void FitInto(const QRect& available, const QMargins& frame);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildTopStrip();
    void BuildInvoiceGroup();
    QLineEdit* AddEdit(QWidget* parent, const char* name, std::string TmainForm::*field);
    void AddLabel(QWidget* parent, const char* name, const char* caption);
    // Lays the controls out for a window of `window`: on a client area of that size, or of the
    // smallest layout, which then scrolls.
    void LayOut(QSize window);
    void RunHandler(void (TmainForm::*handler)());

    std::unique_ptr<TMainFormUi> ownUi_;
    QScrollArea* scroll_ = nullptr;
    QWidget* client_ = nullptr;
    QMargins fitFrame_;
    bool refitted_ = false;
    std::unique_ptr<TmainForm> form_;
    struct FieldEdit {
        QLineEdit* edit;
        std::string TmainForm::*field;
    };
    std::vector<FieldEdit> edits_;
    QComboBox* combo_ = nullptr;
    QCheckBox* split_ = nullptr;   // CheckBox_ZDCF
    QTableView* grid_ = nullptr;
    LineTableModel* model_ = nullptr;
    QLabel* panels_[3] = {};
    bool destroyed_ = false;
};


} // namespace tessaly::gui
