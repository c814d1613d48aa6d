/*
 * Builds the invoice tool's window from Qt widgets placed on a client area inside a scroll area,
 * and binds each line edit to a std::string member of TmainForm through a member pointer. Data
 * flows both ways: typing writes into the form field at once, while RefreshFromForm copies the
 * bound fields, check box, combo selection, caption and status texts back after every handler
 * RunHandler runs. LayOut places widgets by looking up the object names that LayOutMainForm
 * returns, so those names and the ones set here must match. The window size comes from
 * FitMainWindow, first with an assumed frame and, once shown, with the measured one.
 */
#include "gui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include "gui/LineTableModel.h"
#include "gui/QtFormUi.h"

namespace tessaly::gui {

namespace {

// Width for a grid column whose entry in kLineColumns has a width of zero or less.
constexpr int kDefaultColumnWidth = 64;

// The frame a window manager adds, until the window's own is known: title bar and borders.
constexpr QMargins kTypicalFrame(4, 30, 4, 4);


// A status panel that shortens a long text in the middle, as paths are shortened.
class PathEllipsisLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The whole text is kept so it can be elided again at any later width, and it serves as the
    // tool tip; text() itself returns only the shortened form.
    void SetFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        Elide();
    }

protected:
    // The width available to the text is the contents rect, so the text is elided again after
    // every size change, once the base handler has run.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    // The width is clamped at zero so a label narrower than its own frame never passes a negative
    // width.
    void Elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, qMax(0, contentsRect().width()))); }
    QString full_;
};

// The caption is read as UTF-8 and the name as Latin-1; that object name is what LayOut later
// searches for.
QPushButton* AddButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QGroupBox* AddGroup(QWidget* parent, const char* name, const char* caption) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

// TRect gives left, top, width and height, which is the same order QRect's constructor takes.
QRect ToQt(const TRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }

} // namespace

// The form must exist before any control is built, because AddEdit and the grid's model bind to
// its members.
MainWindow::MainWindow(TMainFormUi* ui, const std::string& executableFile, const std::string& settingsFile,
                       TXLSReaders readers, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mainForm"));
    setWindowTitle(QStringLiteral("Tessaly"));
    // With no ui given, the window owns a QtFormUi whose beforeShow refreshes the controls, so
    // every dialog appears over the form's current values.
    if (!ui) {
        ownUi_ = std::make_unique<QtFormUi>(this, [this] { RefreshFromForm(); });
        ui = ownUi_.get();
    }
    form_ = std::make_unique<TmainForm>(*ui, executableFile, std::move(readers));
    form_->SettingsFile = settingsFile;

    // Everything lies on a client area inside a scroll area, which scrolls only when the window
    // is smaller than the smallest layout.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ClientScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("ClientArea"));
    BuildTopStrip();
    BuildInvoiceGroup();
    scroll_->setWidget(client_);
    RefreshFromForm();   // the design texts, until start-up replaces them

    // FormCreate runs through RunHandler so whatever it sets on the form shows in the controls
    // right away.
    RunHandler(&TmainForm::FormCreate);
    // Without a primary screen the window keeps Qt's default size and is laid out only at its
    // first resize event.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) FitInto(screen->availableGeometry(), kTypicalFrame);
}

MainWindow::~MainWindow() {
    // The model watches the form's line table: it goes before the form does.
    grid_->setModel(nullptr);
    // Members such as form_ are destroyed before the QWidget base deletes child widgets, so the
    // model, a child of the grid, must be deleted explicitly here or it would outlive the line
    // table it watches.
    delete model_;
}

void MainWindow::BuildTopStrip() {
    auto* strip = AddGroup(client_, "GroupBox1", "");
    auto* import = AddButton(strip, "Btn_import", "导入销货清单");
    import->setToolTip(QStringLiteral("导入根据销货清单的Excel模板录入的销货清单文件。"));
    // The read-only path edits show names the handlers set; the user cannot type into them.
    auto* readName = AddEdit(strip, "edReadFilename", &TmainForm::edReadFilename);
    readName->setReadOnly(true);
    auto* output = AddButton(strip, "Btn_Output", "生成开票文件");
    output->setToolTip(QStringLiteral("生成可在开票系统中导入的销货清单开票文件（XML格式）。"));
    auto* xmlName = AddEdit(strip, "Edit_XMLFilename", &TmainForm::Edit_XMLFilename);
    xmlName->setReadOnly(true);
    auto* copy = AddButton(strip, "Btn_Dir", "复制模板");
    auto* help = AddButton(strip, "btn_help", "操作说明");
    auto* exit = AddButton(strip, "Btn_exit", "退出");

    // Each button goes through RunHandler, so the fields a handler changes appear once it returns.
    connect(import, &QPushButton::clicked, this, [this] { RunHandler(&TmainForm::Btn_importClick); });
    connect(output, &QPushButton::clicked, this, [this] { RunHandler(&TmainForm::Btn_OutputClick); });
    connect(copy, &QPushButton::clicked, this, [this] { RunHandler(&TmainForm::Btn_DirClick); });
    connect(help, &QPushButton::clicked, this, [this] { RunHandler(&TmainForm::btn_helpClick); });
    connect(exit, &QPushButton::clicked, this, [this] { RunHandler(&TmainForm::btn_exitClick); });
}

void MainWindow::BuildInvoiceGroup() {
    auto* invoice = AddGroup(client_, "GroupBox2", "发 票 信 息");
    invoice->setAlignment(Qt::AlignHCenter);

    auto* panel = new QFrame(invoice);
    panel->setObjectName(QStringLiteral("GroupBox3"));

    auto* buyer = AddGroup(panel, "GroupBox6", "购货单位");
    auto* settings = AddGroup(panel, "GroupBox5", "开票设置");
    // Each row gives a field's group, label name and caption, edit name, bound form member and
    // typing limit.
    const struct {
        QWidget* group;
        const char* label;
        const char* caption;
        const char* name;
        std::string TmainForm::*field;
        int maxLength;
    } typedFields[] = {
        {buyer, "Label_GFMC", "名        称：", "Edit_GFMC", &TmainForm::Edit_GFMC, 100},
        {buyer, "Label_GFSH", "纳税人识别号：", "Edit_GFSH", &TmainForm::Edit_GFSH, 25},
        {buyer, "Label_GFDZDH", "地 址、电 话：", "Edit_GFDZDH", &TmainForm::Edit_GFDZDH, 100},
        {buyer, "Label_YHZH", "开户行及账号：", "Edit_YHZH", &TmainForm::Edit_YHZH, 100},
        {settings, "Label_FHR", "复核人：", "Edit_FHR", &TmainForm::Edit_FHR, 8},
        {settings, "Label_SKR", "收款人：", "Edit_SKR", &TmainForm::Edit_SKR, 8},
    };
    // AddEdit registers every edit in edits_, so RefreshFromForm covers these fields with no
    // further code.
    for (const auto& f : typedFields) {
        AddLabel(f.group, f.label, f.caption);
        AddEdit(f.group, f.name, f.field)->setMaxLength(f.maxLength);
    }
    AddLabel(settings, "Label_KPXE", "不含税开票限额：");
    combo_ = new QComboBox(settings);
    combo_->setObjectName(QStringLiteral("Combo_KPXE"));
    combo_->setEditable(false);
    // The position of each item in kKpxeItems is the index stored in form_->Combo_KPXE.
    for (const char* item : kKpxeItems) combo_->addItem(QString::fromUtf8(item));
    // Showing the form's selection changes nothing; the user's choice re-checks the totals.
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // RefreshFromForm's setCurrentIndex also emits this signal; because the form already holds
        // that index, the check stops the refresh from running the handler.
        if (index == form_->Combo_KPXE) return;
        form_->Combo_KPXE = index;
        RunHandler(&TmainForm::Combo_KPXEChange);
    });
    AddLabel(settings, "Label_SPBMBBH", "商品编码版本：");
    auto* codeVersion = AddEdit(settings, "Edit_SPBMBBH", &TmainForm::Edit_SPBMBBH);
    codeVersion->setMaxLength(20);
    codeVersion->setAlignment(Qt::AlignHCenter);
    split_ = new QCheckBox(QStringLiteral("超限额自动拆分"), settings);
    split_->setObjectName(QStringLiteral("CheckBox_ZDCF"));
    split_->setToolTip(QStringLiteral("不含税金额合计超过开票限额时，生成开票文件时把清单拆分成几张发票，每张都不超过限额。"));
    // The check box writes the form directly and runs no handler; a toggle raised by
    // RefreshFromForm writes the same value back.
    connect(split_, &QCheckBox::toggled, this, [this](bool checked) { form_->CheckBox_ZDCF = checked; });

    auto* totals = AddGroup(panel, "GroupBox4", "发票金额、税额");
    const struct {
        const char* label;
        const char* caption;
        const char* name;
        std::string TmainForm::*field;
    } totalFields[] = {
        {"Label_JeHJ", "含税金额：", "Edit_JeHJ", &TmainForm::Edit_JeHJ},
        {"Label_JeBhsHJ", "不含税金额：", "Edit_JeBhsHJ", &TmainForm::Edit_JeBhsHJ},
        {"Label_SeHJ", "税额：", "Edit_SeHJ", &TmainForm::Edit_SeHJ},
    };
    // The totals are read-only and right-aligned like numbers; only the program sets them.
    for (const auto& t : totalFields) {
        AddLabel(totals, t.label, t.caption);
        QLineEdit* edit = AddEdit(totals, t.name, t.field);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The input limit of 8 means nothing in a field nobody types into, and Qt would cut a
        // total such as 100000.00 that the program sets: it is kept only as a property.
        edit->setProperty("designMaxLength", 8);
    }

    grid_ = new QTableView(invoice);
    grid_->setObjectName(QStringLiteral("Grid1"));
    // The model is parented to the grid and refers to form_->Lines; it is not a copy.
    model_ = new LineTableModel(form_->Lines, grid_);
    model_->setObjectName(QStringLiteral("GridView1"));
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Enabling sorting makes the view call the model's sort, and sortByColumn starts the grid
    // sorted ascending by the first column.
    grid_->setSortingEnabled(true);
    grid_->sortByColumn(0, Qt::AscendingOrder);
    grid_->horizontalHeader()->setSectionsMovable(false);
    grid_->verticalHeader()->setVisible(false);
    grid_->verticalHeader()->setDefaultSectionSize(18);
    // Widths come from the table of columns, so a column listed with width 0 gets 64 pixels.
    for (int i = 0; i < kLineColumnCount; ++i) {
        const int width = kLineColumns[static_cast<size_t>(i)].Width;
        grid_->setColumnWidth(i, width > 0 ? width : kDefaultColumnWidth);
    }
    connect(model_, &LineTableModel::bestFitRequested, grid_, &QTableView::resizeColumnsToContents);

    auto* status = new QStatusBar(invoice);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // Panel 0 is fixed at 350 pixels, panel 1 is a fixed 120-pixel centred path label, and panel 2
    // has stretch 1 and takes the rest; RefreshFromForm casts panel 1 on the strength of this
    // order.
    for (int i = 0; i < 3; ++i) {
        QLabel* label = i == 1 ? new PathEllipsisLabel(status) : new QLabel(status);
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (i == 0) label->setFixedWidth(350);
        if (i == 1) {
            label->setFixedWidth(120);
            label->setAlignment(Qt::AlignCenter);
        }
        status->addWidget(label, i == 2 ? 1 : 0);
        panels_[i] = label;
    }
}

// textEdited fires only when the user types, never on setText, so RefreshFromForm does not write
// back into the form; the lambda captures the member pointer by value.
QLineEdit* MainWindow::AddEdit(QWidget* parent, const char* name, std::string TmainForm::*field) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { (*form_).*field = text.toStdString(); });
    edits_.push_back({edit, field});
    return edit;
}

void MainWindow::AddLabel(QWidget* parent, const char* name, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// The client size from LaidOutSize may exceed the window; the scroll area then scrolls. A control
// name with no matching child is skipped, and findChild searches through all nested levels.
void MainWindow::LayOut(QSize window) {
    scroll_->setGeometry(QRect(QPoint(0, 0), window));
    const TSize client = LaidOutSize({window.width(), window.height()});
    client_->resize(client.Width, client.Height);
    for (const TControlBounds& control : LayOutMainForm(client))
        if (auto* widget = client_->findChild<QWidget*>(QString::fromLatin1(control.Name)))
            widget->setGeometry(ToQt(control.Bounds));
}

// Each control is set only when it differs from the form, so an edit that already shows the right
// text is not reset and no change signals fire needlessly.
void MainWindow::RefreshFromForm() {
    setWindowTitle(QString::fromStdString(form_->Caption));
    for (const FieldEdit& e : edits_) {
        const QString text = QString::fromStdString((*form_).*(e.field));
        if (e.edit->text() != text) e.edit->setText(text);
    }
    if (split_->isChecked() != form_->CheckBox_ZDCF) split_->setChecked(form_->CheckBox_ZDCF);
    if (combo_->currentIndex() != form_->Combo_KPXE) {
        const int index = form_->Combo_KPXE;
        // An index outside the combo's items shows no selection (-1).
        combo_->setCurrentIndex(index >= 0 && index < combo_->count() ? index : -1);
    }
    for (int i = 0; i < 3; ++i) {
        const QString text = QString::fromStdString(form_->StatusPanels[static_cast<size_t>(i)]);
        if (i == 1) static_cast<PathEllipsisLabel*>(panels_[i])->SetFullText(text);
        else panels_[i]->setText(text);
    }
}

// Every user action and FormCreate funnel through here, so the controls always reflect the form
// after a handler.
void MainWindow::RunHandler(void (TmainForm::*handler)()) {
    form_->Run(handler);
    RefreshFromForm();
}

// destroyed_ makes FormDestroy run only once, even if close is requested again, for example
// through QtFormUi::Close; the event is always accepted.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (!destroyed_) {
        destroyed_ = true;
        form_->Run(&TmainForm::FormDestroy);
    }
    event->accept();
}

// A resizable fit also lifts the maximum size, which clears a fixed size left by an earlier fit;
// fitFrame_ records the frame this fit assumed, for the check in showEvent.
void MainWindow::FitInto(const QRect& available, const QMargins& frame) {
    const TWindowFit fit = FitMainWindow({available.x(), available.y(), available.width(), available.height()},
                                         {frame.left(), frame.top(), frame.right(), frame.bottom()});
    const QSize client(fit.Client.Width, fit.Client.Height);
    if (fit.Resizable) {
        setMinimumSize(fit.MinimumClient.Width, fit.MinimumClient.Height);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(client);
    } else {
        setFixedSize(client);
    }
    LayOut(client);   // a hidden window gets its resize event only when shown
    move(fit.Frame.Left, fit.Frame.Top);   // a window's position is its frame's
    fitFrame_ = frame;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut(size());
}

// refitted_ limits the frame check to the first show.
void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (refitted_) return;
    refitted_ = true;
    // The window manager's frame is known only once the window is on the screen; where it is
    // larger than assumed and the window no longer fits, the window is fitted again.
    QTimer::singleShot(250, this, [this] {
        const QScreen* screen = this->screen();
        if (!screen || !isVisible()) return;
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        // The frame margins are the gaps between the outer and inner rectangles; for an outer rect
        // at (0,0)-(1023,767) and an inner one at (4,30)-(1019,763) they are 4, 30, 4, 4, the
        // assumed frame.
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        // The window is refitted only when the measured frame differs from the one assumed and the
        // framed window overruns the work area.
        if (frame != fitFrame_ && !screen->availableGeometry().contains(outer)) FitInto(screen->availableGeometry(), frame);
    });
}

} // namespace tessaly::gui
