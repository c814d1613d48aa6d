/*
 * Drives the main window through a scripted user interface and checks its layout, widgets, grid
 * model and file flows against fixed geometry and texts. Each test gets a fresh window built by
 * NewWindow over its own temporary folder, so a close followed by another NewWindow reads back the
 * settings the first window wrote. Tests push file names and answers into ui_ before the click
 * that needs them, then compare the messages, dialogs and closes that ui_ recorded. Form() exposes
 * the window's form state; RefreshFromForm pushes changes made there back into the widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include "ScriptedUi.h"
#include "TempDir.h"
#include "WorkbookScript.h"
#include "gui/Application.h"
#include "gui/LineTableModel.h"
#include "gui/MainWindow.h"
#include "gui/QtFormUi.h"
#include "platform/Paths.h"

using namespace tessaly;

// fontconfig keeps its configuration for the life of the process and never frees it.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

// One QApplication serves every test, while each test owns its folder, scripted UI and window;
// members are destroyed in reverse order, so the window goes before the ui_ and dir_ it was built
// from.
class MainWindowTest : public ::testing::Test {
protected:
    // Runs once per suite; the instance check stops a second QApplication from being made, and
    // argc and argv are static because QApplication keeps references to them for its whole life.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "tests_gui";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);   // lives for the whole test program
            // Runs only together with the first QApplication, so the application-wide setup
            // happens once for the whole program.
            gui::SetUpApplication();
        }
    }
    // Every test starts with a window fitted to the large screen; a test that needs other readers
    // or a second run calls NewWindow again, which replaces and so destroys the previous window.
    void SetUp() override { NewWindow(); }

    // A window on a large screen, where it opens as designed (the offscreen screen is 800 × 600).
    void NewWindow(TXLSReaders readers = TXLSReaders::Default()) {
        // The settings file sits in the test's own temporary folder, so each window starts as a
        // first run unless an earlier window in the same test wrote that file.
        window_ = std::make_unique<gui::MainWindow>(&ui_, platform::ExecutableFile(), dir_.File("tessaly.ini"),
                                                    std::move(readers));
        // The margins are the frame around the client area (left, top, right, bottom); a 1920 ×
        // 1040 area holds the fixed design size, unlike the small screen in
        // AtHighScalingOnASmallScreenEveryButtonIsInside, where the window becomes resizable.
        window_->FitInto(QRect(0, 0, 1920, 1040), QMargins(8, 31, 8, 8));
    }

    // Looks up a widget by object name anywhere under the window; a missing one records a failure
    // naming it and returns null, so callers that go on to use the pointer assert it first.
    template <typename T>
    T* Find(const char* name) {
        T* widget = window_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    test::TempDir dir_;
    // Passed to the window by address; it records messages, dialogs and close requests, and hands
    // out the files and answers queued before each click.
    test::ScriptedUi ui_;
    std::unique_ptr<gui::MainWindow> window_;
};

} // namespace

// QFontInfo reports the family that was actually matched, which differs from the requested family
// when that one is not installed.
TEST_F(MainWindowTest, WindowAndFont) {
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tessaly（金税盘版） V1.1.9.0"));
    EXPECT_EQ(window_->size(), QSize(920, 663));
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());   // not resizable
    const QFont font = QApplication::font();
    EXPECT_EQ(font.family(), QStringLiteral("宋体"));
    EXPECT_EQ(font.pixelSize(), 12);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("WenQuanYi Micro Hei"));   // renders Chinese
}

TEST_F(MainWindowTest, ButtonsAndGroups) {
    struct Button {
        const char* name;
        const char* caption;
        QRect geometry;
        const char* hint;
    };
    // Geometry is relative to the parent, and every button must sit directly in GroupBox1.
    const Button buttons[] = {
        {"Btn_import", "导入销货清单", QRect(20, 22, 140, 25), "导入根据销货清单的Excel模板录入的销货清单文件。"},
        {"Btn_Output", "生成开票文件", QRect(20, 55, 140, 25), "生成可在开票系统中导入的销货清单开票文件（XML格式）。"},
        {"Btn_Dir", "复制模板", QRect(712, 22, 92, 25), ""},
        {"btn_help", "操作说明", QRect(712, 55, 92, 25), ""},
        {"Btn_exit", "退出", QRect(818, 55, 92, 25), ""},
    };
    for (const auto& b : buttons) {
        auto* button = Find<QPushButton>(b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(button->geometry(), b.geometry) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint));
        EXPECT_EQ(button->parentWidget()->objectName(), QStringLiteral("GroupBox1"));
    }
    // A width of 0 skips the width check for that group.
    const struct {
        const char* name;
        const char* caption;
        int width;
    } groups[] = {{"GroupBox1", "", 920}, {"GroupBox2", "发 票 信 息", 920}, {"GroupBox6", "购货单位", 501},
                  {"GroupBox5", "开票设置", 202}, {"GroupBox4", "发票金额、税额", 0}};
    for (const auto& g : groups) {
        auto* group = Find<QGroupBox>(g.name);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), QString::fromUtf8(g.caption));
        if (g.width) {
            EXPECT_EQ(group->width(), g.width) << g.name;
        }
    }
    EXPECT_EQ(Find<QGroupBox>("GroupBox2")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // GroupBox3 is looked up only as a QWidget, so it need not be a group box.
    EXPECT_EQ(Find<QWidget>("GroupBox3")->height(), 150);
    EXPECT_EQ(Find<QGroupBox>("GroupBox6")->height(), 146);
}

TEST_F(MainWindowTest, EditsWithTheirLimits) {
    struct Edit {
        const char* name;
        const char* parent;
        QRect geometry;
        int maxLength;   // 0: no limit
        bool readOnly;
        Qt::Alignment alignment;
        const char* label;
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // The label column holds the caption text expected somewhere in the same parent group; totals
    // are read-only and right-aligned.
    const Edit edits[] = {
        {"edReadFilename", "GroupBox1", QRect(171, 24, 531, 21), 0, true, left, nullptr},
        {"Edit_XMLFilename", "GroupBox1", QRect(171, 57, 531, 21), 0, true, left, nullptr},
        {"Edit_GFMC", "GroupBox6", QRect(101, 27, 386, 21), 100, false, left, "名        称："},
        {"Edit_GFSH", "GroupBox6", QRect(101, 51, 386, 21), 25, false, left, "纳税人识别号："},
        {"Edit_GFDZDH", "GroupBox6", QRect(101, 76, 386, 21), 100, false, left, "地 址、电 话："},
        {"Edit_YHZH", "GroupBox6", QRect(101, 101, 386, 21), 100, false, left, "开户行及账号："},
        {"Edit_FHR", "GroupBox5", QRect(108, 27, 73, 21), 8, false, left, "复核人："},
        {"Edit_SKR", "GroupBox5", QRect(108, 51, 73, 21), 8, false, left, "收款人："},
        {"Edit_SPBMBBH", "GroupBox5", QRect(108, 101, 41, 21), 20, false, Qt::AlignHCenter, "商品编码版本："},
        {"Edit_JeHJ", "GroupBox4", QRect(94, 27, 99, 21), 0, true, right, "含税金额："},
        {"Edit_JeBhsHJ", "GroupBox4", QRect(94, 51, 99, 21), 0, true, right, "不含税金额："},
        {"Edit_SeHJ", "GroupBox4", QRect(94, 76, 99, 21), 0, true, right, "税额："},
    };
    for (const auto& e : edits) {
        auto* edit = Find<QLineEdit>(e.name);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->parentWidget()->objectName(), QString::fromLatin1(e.parent)) << e.name;
        EXPECT_EQ(edit->geometry(), e.geometry) << e.name;
        // A zero in the table stands for QLineEdit's default maximum length of 32767.
        EXPECT_EQ(edit->maxLength(), e.maxLength ? e.maxLength : 32767) << e.name;
        EXPECT_EQ(edit->isReadOnly(), e.readOnly) << e.name;
        EXPECT_EQ(edit->alignment(), e.alignment) << e.name;
        // Only the product code version edit starts filled, with 13; every other edit starts
        // empty.
        EXPECT_EQ(edit->text(), e.name == std::string("Edit_SPBMBBH") ? QStringLiteral("13") : QString()) << e.name;
        if (e.label) {
            bool found = false;
            // Labels are matched by text among all labels under the edit's parent, so this proves
            // the label is in the same group but not where it sits.
            for (auto* label : edit->parentWidget()->findChildren<QLabel*>())
                found = found || label->text() == QString::fromUtf8(e.label);
            EXPECT_TRUE(found) << e.label;
        }
    }
    // The totals' design limit of 8 is kept as a property; Qt would cut a longer total.
    EXPECT_EQ(Find<QLineEdit>("Edit_JeHJ")->property("designMaxLength").toInt(), 8);
}

TEST_F(MainWindowTest, LimitListItemsAndSelection) {
    auto* combo = Find<QComboBox>("Combo_KPXE");
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->geometry().topLeft(), QPoint(108, 76));
    EXPECT_EQ(combo->width(), 73);
    const QStringList items = {QStringLiteral(" 一千 "), QStringLiteral(" 一万"), QStringLiteral(" 十万"),
                               QStringLiteral(" 百万"), QStringLiteral(" 千万")};
    ASSERT_EQ(combo->count(), items.size());
    for (int i = 0; i < combo->count(); ++i) EXPECT_EQ(combo->itemText(i), items[i]);
    // The default limit is index 2, the third item.
    EXPECT_EQ(combo->currentIndex(), 2);
    combo->setCurrentIndex(4);
    // The combo writes its index straight into the form.
    EXPECT_EQ(window_->Form().Combo_KPXE, 4);
    // With nothing imported there is no total, so changing the limit raises no message.
    EXPECT_TRUE(ui_.messages.empty());

    // After an import, a limit below its total warns at once.
    window_->Form().Edit_JeBhsHJ = "15098.00";
    // Index 1 is the second item; the single warning names that limit in brackets.
    combo->setCurrentIndex(1);
    EXPECT_EQ(window_->Form().Combo_KPXE, 1);
    EXPECT_EQ(ui_.Texts(), std::vector<std::string>{"请注意，这张发票的金额合计数超过了设置的发票开票限额【一万】!"});
    window_->RefreshFromForm();   // showing the form's own choice asks nothing
    // Still one message: the refresh sets the combo to the form's value without raising the
    // warning again.
    EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(MainWindowTest, GridColumnsAndViewSettings) {
    auto* grid = Find<QTableView>("Grid1");
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* model = grid->model();
    // The table lists the columns in display order, which differs from the number in each internal
    // name (Column11 is fifth).
    ASSERT_EQ(model->columnCount(), 14);
    const struct {
        const char* name;
        const char* caption;
        int width;
        Qt::Alignment header;
    } columns[] = {
        {"GridView1Column1", "序号", 52, Qt::AlignLeft},
        {"GridView1Column2", "商品名称", 64, Qt::AlignHCenter},
        {"GridView1Column3", "规格型号", 78, Qt::AlignLeft},
        {"GridView1Column4", "计量单位", 61, Qt::AlignHCenter},
        {"GridView1Column11", "数量", 64, Qt::AlignHCenter},
        {"GridView1Column10", "单价(含税)", 73, Qt::AlignHCenter},
        {"GridView1Column12", "金额(含税)", 69, Qt::AlignHCenter},
        {"GridView1Column13", "税率", 64, Qt::AlignHCenter},
        {"GridView1Column5", "税收分类编码", 85, Qt::AlignHCenter},
        {"GridView1Column6", "企业自编码", 80, Qt::AlignHCenter},
        {"GridView1Column7", "是否使用优惠政策", 106, Qt::AlignHCenter},
        {"GridView1Column8", "零税率标识", 64, Qt::AlignHCenter},
        {"GridView1Column9", "优惠政策说明", 64, Qt::AlignLeft},
        {"GridView1Column14", "差额税计算扣除额", 64, Qt::AlignLeft},
    };
    for (int i = 0; i < 14; ++i) {
        const auto& c = columns[i];
        EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(c.caption));
        // ColumnNameRole returns the column's internal name rather than its caption.
        EXPECT_EQ(model->headerData(i, Qt::Horizontal, gui::LineTableModel::ColumnNameRole).toString(),
                  QString::fromLatin1(c.name));
        EXPECT_EQ(grid->columnWidth(i), c.width) << c.name;
        const auto alignment = model->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
        // Only the horizontal part of the header alignment is compared; the vertical flags are
        // masked off.
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, c.header) << c.name;
    }
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(grid->horizontalHeader()->sectionsMovable());
    // The header starts sorted ascending on column 0, the 序号 column.
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    // Records show sorted by 序号 whatever their order; the amount shows two decimals.
    TLineTable& lines = window_->Form().Lines;
    lines.BeginUpdate();
    lines.SetRecordCount(3);
    // Records are numbered 10, 2, 1 in that order; shown ascending they read 1, 2, 10, so view row
    // 2 is record 0.
    const int numbers[] = {10, 2, 1};
    for (int i = 0; i < 3; ++i) {
        lines.SetValue(i, liNumber, TLineValue::Integer(numbers[i]));
        lines.SetValue(i, liName, TLineValue::Text("商品" + std::to_string(numbers[i])));
        lines.SetValue(i, liAmount, TLineValue::Float(numbers[i] * 1.5));
    }
    lines.EndUpdate();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("商品1"));
    EXPECT_EQ(model->index(2, 1).data().toString(), QStringLiteral("商品10"));
    // View row 2 is number 10, whose amount is 10 × 1.5 = 15, shown with two decimals as 15.00 and
    // right-aligned.
    EXPECT_EQ(model->index(2, 6).data().toString(), QStringLiteral("15.00"));
    EXPECT_EQ(model->index(2, 6).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    // The cell carries no editable flag, in line with NoEditTriggers above.
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

    // Switching the form to untaxed relabels the price and amount columns, 5 and 6.
    window_->Form().TaxInclusive = false;
    window_->Form().ShowTaxInclusiveCaptions();
    EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("单价(不含税)"));
    EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("金额(不含税)"));
}

// A click on a header sorts by that column (numbers as numbers, empty cells first, equal rows in
// record order); the selection stays on its record; a new import is shown in the chosen order.
TEST_F(MainWindowTest, GridSortsByAColumnAndKeepsTheSelection) {
    auto* grid = Find<QTableView>("Grid1");
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* model = grid->model();
    TLineTable& lines = window_->Form().Lines;
    // Replaces all records in one update; a null name leaves that record's name cell unset, which
    // shows as empty.
    const auto fill = [&lines](std::vector<std::pair<int, const char*>> records) {
        lines.BeginUpdate();
        lines.SetRecordCount(static_cast<int>(records.size()));
        for (size_t i = 0; i < records.size(); ++i) {
            const int row = static_cast<int>(i);
            lines.SetValue(row, liNumber, TLineValue::Integer(records[i].first));
            if (records[i].second) lines.SetValue(row, liName, TLineValue::Text(records[i].second));
        }
        lines.EndUpdate();
    };
    // Joins one column's shown texts from top to bottom with commas.
    const auto column = [model](int item) {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, item).data().toString();
        return texts.join(QLatin1Char(',')).toStdString();
    };
    // Ascending by number: 1 with no name, then both records numbered 2 (B before A, their record
    // order), then 10.
    fill({{10, "乙"}, {2, "B"}, {1, nullptr}, {2, "A"}});
    EXPECT_EQ(column(liNumber), "1,2,2,10");
    EXPECT_EQ(column(liName), ",B,A,乙");   // the two 序号 2 in record order

    // Selects 乙 in view row 3, which is record 0; after the descending sort that record is in row
    // 0 and the selection moves with it.
    grid->selectionModel()->select(model->index(3, liName), QItemSelectionModel::ClearAndSelect);
    grid->sortByColumn(liNumber, Qt::DescendingOrder);
    EXPECT_EQ(column(liNumber), "10,2,2,1");
    EXPECT_EQ(column(liName), "乙,B,A,");
    ASSERT_EQ(grid->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes()[0].data().toString(), QStringLiteral("乙"));

    // The empty name sorts first, then A and B, then 乙.
    grid->sortByColumn(liName, Qt::AscendingOrder);
    EXPECT_EQ(column(liName), ",A,B,乙");
    // A new fill keeps the sort on names, so the two records show as 丙, 甲 rather than in record
    // order.
    fill({{3, "丙"}, {1, "甲"}});
    EXPECT_EQ(column(liName), "丙,甲");   // UTF-8 order: 丙 U+4E19 before 甲 U+7532

    grid->sortByColumn(liNumber, Qt::AscendingOrder);
    // Re-sorting by number puts record 1 (甲, number 1) before record 0 (丙, number 3).
    EXPECT_EQ(column(liNumber), "1,3");
}

TEST_F(MainWindowTest, StatusBarPanels) {
    auto* status = Find<QStatusBar>("StatusBar1");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->height(), 20);
    auto* first = Find<QLabel>("StatusBar1Panel0");
    auto* second = Find<QLabel>("StatusBar1Panel1");
    auto* third = Find<QLabel>("StatusBar1Panel2");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->text(), QStringLiteral("感谢支持！如有任何改进软件的需求或建议请联系我们。"));
    EXPECT_EQ(first->width(), 350);
    EXPECT_EQ(second->width(), 120);
    EXPECT_EQ(second->alignment(), Qt::AlignCenter);
    // The middle panel's tooltip is the form's second status text.
    EXPECT_EQ(second->toolTip(), QString::fromStdString(window_->Form().StatusPanels[1]));
    // The third panel starts empty; after an import it shows the row count.
    EXPECT_EQ(third->text(), QString());
}

TEST_F(MainWindowTest, TypingReachesTheFormAndExitCloses) {
    auto* name = Find<QLineEdit>("Edit_GFMC");
    name->setFocus();
    // A committed input-method string enters the Chinese name in one event, as an input method
    // would.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("杭州青禾贸易有限公司"));
    QApplication::sendEvent(name, &typed);
    EXPECT_EQ(window_->Form().Edit_GFMC, "杭州青禾贸易有限公司");
    QTest::keyClicks(Find<QLineEdit>("Edit_FHR"), QStringLiteral("Wang Fang 123"));
    EXPECT_EQ(window_->Form().Edit_FHR, "Wang Fan");   // the input stops at 8 characters
    // Exit goes through the scripted UI, which counts one close request.
    QTest::mouseClick(Find<QPushButton>("Btn_exit"), Qt::LeftButton);
    EXPECT_EQ(ui_.closes, 1);
}

// Closing writes the [FPSetup] section: KPXE keeps the default index 2, FHR is empty and the text
// of Edit_SKR is saved under SHR.
TEST_F(MainWindowTest, SettingsAreWrittenWhenTheWindowCloses) {
    window_->Form().Edit_SKR = "李强";
    window_->close();
    const auto bytes = test::ReadBytes(dir_.File("tessaly.ini"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "[FPSetup]\nKPXE=2\nFHR=\nSHR=李强\nZDCF=0\n");
}

TEST_F(MainWindowTest, TheSplitCheckBoxFollowsTheFormAndIsRemembered) {
    auto* split = Find<QCheckBox>("CheckBox_ZDCF");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->text(), QStringLiteral("超限额自动拆分"));
    EXPECT_EQ(split->parentWidget()->objectName(), QStringLiteral("GroupBox5"));
    EXPECT_EQ(split->geometry(), QRect(12, 124, 180, 18));
    EXPECT_FALSE(split->isChecked());   // a first run: off
    // The click point lies inside the check box's 180 × 18 area, so the click toggles it.
    QTest::mouseClick(split, Qt::LeftButton, {}, QPoint(8, 9));
    EXPECT_TRUE(window_->Form().CheckBox_ZDCF);
    // Closing saves the choice to the settings file that the next window reads.
    window_->close();

    NewWindow();   // the next run reads the choice back
    split = Find<QCheckBox>("CheckBox_ZDCF");
    EXPECT_TRUE(split->isChecked());
    EXPECT_TRUE(window_->Form().CheckBox_ZDCF);
    window_->Form().CheckBox_ZDCF = false;
    // The refresh pushes the form's unchecked value back to the widget.
    window_->RefreshFromForm();
    EXPECT_FALSE(split->isChecked());
}

TEST_F(MainWindowTest, ExportButtonWritesTheInvoiceAndShowsThePath) {
    QTest::mouseClick(Find<QPushButton>("Btn_Output"), Qt::LeftButton);   // nothing imported yet
    ASSERT_EQ(ui_.Texts(), std::vector<std::string>{"请先导入按照模板格式填写的销货清单（Excel表格）！"});

    TmainForm& form = window_->Form();
    // The form is filled directly with one untaxed line of 2 × 50 = 100 at a rate of 0.13, without
    // an import.
    form.TaxInclusive = false;
    form.edReadFilename = dir_.File("清单.xlsx");
    form.Lines.SetRecordCount(1);
    form.Lines.SetValue(0, liNumber, TLineValue::Integer(1));
    form.Lines.SetValue(0, liName, TLineValue::Text("办公椅"));
    form.Lines.SetValue(0, liQuantity, TLineValue::Float(2));
    form.Lines.SetValue(0, liPrice, TLineValue::Float(50));
    form.Lines.SetValue(0, liAmount, TLineValue::Float(100));
    form.Lines.SetValue(0, liRate, TLineValue::Float(0.13));
    form.Lines.SetValue(0, liTaxCode, TLineValue::Text("1050201010000000000"));
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("杭州青禾贸易有限公司"));
    // The buyer name is typed rather than set, so it reaches the form through the edit.
    QApplication::sendEvent(Find<QLineEdit>("Edit_GFMC"), &typed);

    const std::string target = dir_.File("清单.xml");
    // The save dialog takes this queued path; the name it proposes comes from the workbook name
    // with .xml in place of .xlsx.
    ui_.files.push_back(target);
    QTest::mouseClick(Find<QPushButton>("Btn_Output"), Qt::LeftButton);
    EXPECT_EQ(ui_.dialogs.back().FileName, "清单.xml");
    // Two messages: the earlier nothing-imported warning and the success note that names the
    // written file.
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[1].text, target + "\r\n文件导出成功！\r\n请在开票软件中导入该.xml文件并开具发票。");
    EXPECT_EQ(Find<QLineEdit>("Edit_XMLFilename")->text(), QString::fromStdString(target));
    const auto bytes = test::ReadBytes(target);
    const std::string written(bytes.begin(), bytes.end());
    EXPECT_NE(written.find("<Gfmc>\xBA\xBC\xD6\xDD"), std::string::npos);   // 杭州 in GBK
    // The untaxed amount 100 is written without decimals.
    EXPECT_NE(written.find("<Je>100</Je>"), std::string::npos);
}

TEST_F(MainWindowTest, ImportButtonFillsTheGridAndTheTotals) {
    // The rows come from scripted readers handed to a new window, with row numbers 1 and 2 under
    // the headings.
    test::WorkbookScript sheet;
    sheet.Headings()
        .Row(1, {"办公椅", "HY-802", "把", 2, 56.5, 113, 0.13, "1050201010000000000"})
        .Row(2, {"技术服务费", "", "次", 1, 800, 800, 0.06, "3040201000000000000"});
    NewWindow(sheet.Readers());
    const std::string workbook = dir_.File("销货清单.xlsx");
    // The file on disk gives the open dialog a real path to return.
    test::WriteText(workbook, "PK\x03\x04 in memory");
    ui_.files.push_back(workbook);
    // The queued No answers the import's question, after which the amount column carries the
    // untaxed caption.
    ui_.answers.push_back(TModalResult::No);
    QTest::mouseClick(Find<QPushButton>("Btn_import"), Qt::LeftButton);

    auto* grid = Find<QTableView>("Grid1");
    QAbstractItemModel* model = grid->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("办公椅"));
    EXPECT_EQ(model->index(1, 6).data().toString(), QStringLiteral("800.00"));
    EXPECT_EQ(model->headerData(6, Qt::Horizontal).toString(), QStringLiteral("金额(不含税)"));
    // The name column widens to its content beyond the first column's design width.
    EXPECT_GT(grid->columnWidth(1), 52);   // fitted to the content
    EXPECT_EQ(Find<QLineEdit>("edReadFilename")->text(), QString::fromStdString(workbook));
    // Untaxed 113 + 800 = 913.00; tax 113 × 0.13 = 14.69 plus 800 × 0.06 = 48 gives 62.69; taxed
    // 913 + 62.69 = 975.69.
    EXPECT_EQ(Find<QLineEdit>("Edit_JeBhsHJ")->text(), QStringLiteral("913.00"));
    EXPECT_EQ(Find<QLineEdit>("Edit_JeHJ")->text(), QStringLiteral("975.69"));
    EXPECT_EQ(Find<QLineEdit>("Edit_SeHJ")->text(), QStringLiteral("62.69"));
    EXPECT_EQ(Find<QLabel>("StatusBar1Panel2")->text(), QStringLiteral("共 2 行"));

    ui_.files.push_back(dir_.File("销货清单.xml"));
    // Exporting after the import proposes the workbook's name with .xml and records that the file
    // was written.
    QTest::mouseClick(Find<QPushButton>("Btn_Output"), Qt::LeftButton);
    EXPECT_TRUE(window_->Form().LastExportWritten);
    EXPECT_EQ(ui_.dialogs.back().FileName, "销货清单.xml");
}

TEST_F(MainWindowTest, QtSpeaksChineseAndAppendsNothingToTitles) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tessaly"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    // Strips a translated mnemonic suffix such as (&Y) so only the Chinese caption is compared.
    const auto shown = [&](QMessageBox::StandardButton which) { return box.button(which)->text().remove(QRegularExpression("\\(&.\\)")); };
    EXPECT_EQ(shown(QMessageBox::Yes), QStringLiteral("是"));
    EXPECT_EQ(shown(QMessageBox::No), QStringLiteral("否"));
    EXPECT_EQ(shown(QMessageBox::Ok), QStringLiteral("确定"));
    EXPECT_EQ(shown(QMessageBox::Cancel), QStringLiteral("取消"));
    EXPECT_EQ(QFileDialog::tr("Look in:"), QStringLiteral("查找范围："));   // the file dialogs too

    // Qt's platform windows append the application display name, when one is set, to every
    // title. None is set: the display name follows the application name wherever it goes.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Tessaly"));
    QCoreApplication::setApplicationName(QStringLiteral("probe"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    // The name is set back so the window title and later tests see the original.
    QCoreApplication::setApplicationName(QStringLiteral("Tessaly"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tessaly（金税盘版） V1.1.9.0"));
}

// The password question: a masked input with the prompt; OK hands the password back, Cancel
// says cancelled.
TEST_F(MainWindowTest, ThePasswordDialogMasksTheInput) {
    // A QtFormUi built on the real window, so its dialogs open with the window as parent.
    gui::QtFormUi ui(window_.get(), nullptr);
    for (bool accept : {true, false}) {
        QString label;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // The password dialog runs its own event loop, so this zero-delay timer fires inside it,
        // reads the prompt and echo mode, enters a value and accepts or rejects.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            label = dialog->labelText();
            echo = dialog->textEchoMode();
            dialog->setTextValue(QStringLiteral("口令 pw"));
            accept ? dialog->accept() : dialog->reject();
        });
        // The preset value shows that Cancel leaves the argument untouched.
        std::string password = "unchanged";
        const TPasswordAnswer answer = ui.AskPassword("密码不正确\r\n此工作簿受密码保护，请输入打开密码：", password);
        // The prompt's CRLF reaches the dialog as LF.
        EXPECT_EQ(label, QStringLiteral("密码不正确\n此工作簿受密码保护，请输入打开密码："));
        EXPECT_EQ(echo, QLineEdit::Password);
        EXPECT_EQ(answer, accept ? TPasswordAnswer::Entered : TPasswordAnswer::Cancelled);
        EXPECT_EQ(password, accept ? "口令 pw" : "unchanged");
    }
}

TEST_F(MainWindowTest, AtHighScalingOnASmallScreenEveryButtonIsInside) {
    // 1366 × 768 at 150 % less a task bar of 40: 910 × 485 logical pixels.
    const QRect available(0, 0, 910, 485);
    const QMargins frame(8, 31, 8, 8);
    // The area is smaller than the design size, so FitInto makes the window resizable and places
    // it with its frame inside the area.
    window_->FitInto(available, frame);
    EXPECT_NE(window_->minimumSize(), window_->maximumSize());   // resizable
    // The outer rectangle is the client size grown by the frame margins, placed at the window's
    // position.
    const QRect outer(window_->pos(), window_->size().grownBy(frame));
    EXPECT_TRUE(available.contains(outer)) << outer.width() << "x" << outer.height();
    // Letting pending events run settles the layout before positions are read.
    QApplication::processEvents();
    const QRect client(QPoint(0, 0), window_->size());
    for (const char* name : {"Btn_import", "Btn_Output", "Btn_Dir", "btn_help", "Btn_exit"}) {
        auto* button = Find<QPushButton>(name);
        const QRect inWindow(button->mapTo(window_.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(client.contains(inWindow)) << name;
        // name[4] is 'i' for Btn_import and 'O' for Btn_Output, the two 140-wide buttons; the
        // other three are 92 wide.
        EXPECT_EQ(button->size(), QSize(name[4] == 'i' || name[4] == 'O' ? 140 : 92, 25)) << name;
    }
    auto* status = Find<QStatusBar>("StatusBar1");
    EXPECT_TRUE(client.contains(QRect(status->mapTo(window_.get(), QPoint(0, 0)), status->size())));
    EXPECT_LT(Find<QTableView>("Grid1")->height(), 364);   // the grid gave up the height

    // Made larger by the user, the grid and the fields take the room.
    window_->show();
    // Growing the window by 280 pixels in width (920 to 1200) shows where the extra room goes.
    window_->resize(1200, 800);
    QApplication::processEvents();
    // The exit button stays 10 pixels from the right edge: x = 1200 − 10 − 92 = 1098.
    EXPECT_EQ(Find<QPushButton>("Btn_exit")->geometry(), QRect(1200 - 102, 55, 92, 25));
    // The file name edit takes all 280 extra pixels.
    EXPECT_EQ(Find<QLineEdit>("edReadFilename")->width(), 531 + 280);
}

TEST(QtDialogs, FiltersAndDefaultExtensions) {
    // Pipe-separated description and pattern pairs become Qt filters, with ';' between patterns
    // turned into spaces and '*.*' into '*'.
    EXPECT_EQ(gui::QtNameFilters("开票清单(Excel表格)|*.xlsx;*.xls|All files (*.*)|*.*"),
              (QStringList{QStringLiteral("开票清单(Excel表格) (*.xlsx *.xls)"), QStringLiteral("All files (*.*) (*)")}));
    EXPECT_EQ(gui::QtNameFilters("XML发票文件(*.xml)|*.xml"), QStringList{QStringLiteral("XML发票文件(*.xml) (*.xml)")});
    EXPECT_EQ(gui::QtDefaultSuffix("*.xml"), QStringLiteral("xml"));
    // With several patterns the default suffix comes from the first.
    EXPECT_EQ(gui::QtDefaultSuffix("*.xls;*.xlsx"), QStringLiteral("xls"));
    // CRLF line breaks become LF for Qt message boxes.
    EXPECT_EQ(gui::QtMessageText("a\r\n\r\nb"), QStringLiteral("a\n\nb"));
}
