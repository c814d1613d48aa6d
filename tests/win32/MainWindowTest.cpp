/*
 * Drives the native main window through its real controls and checks it against the design:
 * caption, size and centring, each listed control's class, text, place, text limit and alignment,
 * the grid columns, the status panels, an import and export round trip, fitting into a small work
 * area, and the limit warning. Each NativeWindowTest builds a MainWindow over a ScriptedUi, which
 * answers dialogs from queues and records messages, and over a ScriptedDesktop pointing at the
 * test's temporary folder. Design values are in 96-DPI units and are scaled by the window's DPI
 * before comparing. Two plain tests check the shared layout table and the common-dialog filter
 * helpers.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <set>
#include <vector>
#include <string>

#include "ScriptedDesktop.h"
#include "ScriptedUi.h"
#include "TempDir.h"
#include "app/MainFormLayout.h"
#include "core/WindowsApi.h"
#include "platform/Paths.h"
#include "win32/MainWindow.h"
#include "win32/Win32FormUi.h"

using namespace tessaly;
using namespace tessaly::win32;

namespace {

// Reads up to 1023 characters and returns them as UTF-8 through Narrow; longer text would be cut
// off.
std::string Text(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return Narrow(text);
}

class NativeWindowTest : public ::testing::Test {
protected:
    // Runs once per suite, before any SetUp creates a window, so the list view, status bar and
    // main window classes exist by then.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        ::InitCommonControlsEx(&controls);
        RegisterMainWindowClass();
    }
    void SetUp() override {
        window_ = std::make_unique<MainWindow>(&ui_, platform::ExecutableFile(), "");
        ASSERT_TRUE(window_->Create(SW_SHOWNORMAL));
        // The DPI is read from the created window, and Scale uses it for every design value.
        dpi_ = WindowDpi(window_->Handle());
    }

    HWND Control(int id) const { return ::GetDlgItem(window_->Handle(), id); }
    // At 144 DPI, Scale(920) is 920 × 144 / 96 = 1380.
    int Scale(int pixels) const { return ::MulDiv(pixels, dpi_, 96); }
    // A control's rectangle inside its container (the window's client area for 0), in pixels.
    RECT InContainer(int id, int container) const {
        // GetWindowRect gives screen coordinates. MapWindowPoints treats the RECT as two POINTs
        // and turns them into main-window client coordinates. For a nested control, the
        // container's own rectangle (found by recursing with 0) is subtracted. For example, a
        // button at client x 25 inside a group at x 5 gives left 20.
        RECT rect{};
        ::GetWindowRect(Control(id), &rect);
        ::MapWindowPoints(HWND_DESKTOP, window_->Handle(), reinterpret_cast<POINT*>(&rect), 2);
        if (container != 0) {
            RECT outer = InContainer(container, 0);
            ::OffsetRect(&rect, -outer.left, -outer.top);
        }
        return rect;
    }
    // SendMessage returns only after the button has handled the click, so the effects are visible
    // on the next line.
    void Click(int id) { ::SendMessageW(Control(id), BM_CLICK, 0, 0); }

    // Declaration order matters: dir_ exists before desktop_ installs its handler on it. Members
    // are destroyed in reverse, so window_ goes before ui_, desktop_ and the folder.
    test::TempDir dir_;
    test::ScriptedDesktop desktop_{dir_.Root()};
    test::ScriptedUi ui_;
    std::unique_ptr<MainWindow> window_;
    int dpi_ = 96;
};

} // namespace

TEST_F(NativeWindowTest, CaptionFixedSizeAndPlace) {
    const HWND window = window_->Handle();
    EXPECT_EQ(Text(window), "Tessaly（金税盘版） V1.1.9.0");
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, Scale(920));
    EXPECT_EQ(client.bottom, Scale(663));
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);   // a single fixed border
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    RECT frame{};
    RECT work{};
    ::GetWindowRect(window, &frame);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Horizontally centred in the work area, within one pixel to allow for rounding of an odd
    // width.
    EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
}

TEST_F(NativeWindowTest, EveryControlWhereTheDesignPutsIt) {
    // The flags combine; for example, the total boxes use ReadOnly | Right, which is 3.
    enum Check : unsigned { None = 0, ReadOnly = 1, Right = 2, Center = 4 };
    const struct {
        int id;
        int container;
        const wchar_t* windowClass;
        const char* caption;
        int left, top, width;
        int maxLength;
        unsigned checks;
    } expected[] = {
        {idGroupBox1, 0, L"Button", "", 0, 0, 920, 0, None},
        {idBtnImport, idGroupBox1, L"Button", "导入销货清单", 20, 22, 140, 0, None},
        {idEdReadFilename, idGroupBox1, L"Edit", "", 171, 24, 531, 0, ReadOnly},
        {idBtnOutput, idGroupBox1, L"Button", "生成开票文件", 20, 55, 140, 0, None},
        {idEditXmlFilename, idGroupBox1, L"Edit", "", 171, 57, 531, 0, ReadOnly},
        {idBtnDir, idGroupBox1, L"Button", "复制模板", 712, 22, 92, 0, None},
        {idBtnHelp, idGroupBox1, L"Button", "操作说明", 712, 55, 92, 0, None},
        {idBtnExit, idGroupBox1, L"Button", "退出", 818, 55, 92, 0, None},
        {idGroupBox2, 0, L"Button", "发 票 信 息", 0, 105, 920, 0, None},
        {idGroupBox6, idGroupBox3, L"Button", "购货单位", 0, 2, 501, 0, None},
        {idEditGfmc, idGroupBox6, L"Edit", "", 101, 27, 386, 100, None},
        {idEditGfsh, idGroupBox6, L"Edit", "", 101, 51, 386, 25, None},
        {idEditGfdzdh, idGroupBox6, L"Edit", "", 101, 76, 386, 100, None},
        {idEditYhzh, idGroupBox6, L"Edit", "", 101, 101, 386, 100, None},
        {idLabelGfmc, idGroupBox6, L"Static", "名        称：", 0, 27, 100, 0, Right},
        {idLabelGfsh, idGroupBox6, L"Static", "纳税人识别号：", 0, 51, 100, 0, Right},
        {idLabelGfdzdh, idGroupBox6, L"Static", "地 址、电 话：", 0, 76, 100, 0, Right},
        {idLabelYhzh, idGroupBox6, L"Static", "开户行及账号：", 0, 101, 100, 0, Right},
        {idGroupBox5, idGroupBox3, L"Button", "开票设置", 501, 2, 202, 0, None},
        {idEditFhr, idGroupBox5, L"Edit", "", 108, 27, 73, 8, None},
        {idEditSkr, idGroupBox5, L"Edit", "", 108, 51, 73, 8, None},
        {idComboKpxe, idGroupBox5, L"ComboBox", " 十万", 108, 76, 73, 0, None},
        {idEditSpbmbbh, idGroupBox5, L"Edit", "13", 108, 101, 41, 20, Center},
        {idLabelFhr, idGroupBox5, L"Static", "复核人：", 7, 27, 100, 0, Right},
        {idCheckBoxZdcf, idGroupBox5, L"Button", "超限额自动拆分", 12, 124, 180, 0, None},
        {idLabelKpxe, idGroupBox5, L"Static", "不含税开票限额：", 7, 76, 100, 0, Right},
        {idGroupBox4, idGroupBox3, L"Button", "发票金额、税额", 703, 2, 213, 0, None},
        {idEditJeHJ, idGroupBox4, L"Edit", "", 94, 27, 99, 8, ReadOnly | Right},
        {idEditJeBhsHJ, idGroupBox4, L"Edit", "", 94, 51, 99, 8, ReadOnly | Right},
        {idEditSeHJ, idGroupBox4, L"Edit", "", 94, 76, 99, 8, ReadOnly | Right},
        {idLabelSeHJ, idGroupBox4, L"Static", "税额：", 0, 76, 93, 0, Right},
        {idGrid1, idGroupBox2, L"SysListView32", "", 2, 170, 916, 0, None},
        {idStatusBar1, idGroupBox2, L"msctls_statusbar32", "", 2, 536, 916, 0, None},
    };
    for (const auto& e : expected) {
        const HWND control = Control(e.id);
        ASSERT_NE(control, nullptr) << e.id;
        wchar_t windowClass[64] = {};
        ::GetClassNameW(control, windowClass, 64);
        EXPECT_STRCASEEQ(Narrow(windowClass).c_str(), Narrow(e.windowClass).c_str()) << e.id;
        // A status bar's window text is its first panel's text, which is checked separately below,
        // so its caption is skipped here.
        if (e.id != idStatusBar1) {
            EXPECT_EQ(Text(control), e.caption) << e.id;
        }
        const RECT rect = InContainer(e.id, e.container);
        EXPECT_EQ(rect.left, Scale(e.left)) << e.id;
        EXPECT_EQ(rect.top, Scale(e.top)) << e.id;
        EXPECT_EQ(rect.right - rect.left, Scale(e.width)) << e.id;
        const LONG style = ::GetWindowLongW(control, GWL_STYLE);
        if (std::wstring(e.windowClass) == L"Edit") {
            // An edit with no limit set reports 30000, the default, which a maxLength of 0 in the
            // table stands for.
            EXPECT_EQ(::SendMessageW(control, EM_GETLIMITTEXT, 0, 0), e.maxLength > 0 ? e.maxLength : 30000) << e.id;
            EXPECT_EQ((style & ES_READONLY) != 0, (e.checks & ReadOnly) != 0) << e.id;
            EXPECT_EQ((style & ES_RIGHT) != 0, (e.checks & Right) != 0) << e.id;
            EXPECT_EQ((style & ES_CENTER) != 0, (e.checks & Center) != 0) << e.id;
        }
        if (std::wstring(e.windowClass) == L"Static") {
            // Every Static row must be right-aligned, whatever its checks field says.
            EXPECT_EQ(style & SS_TYPEMASK, SS_RIGHT) << e.id;
        }
    }
    // The panel across the invoice group, 150 high; the status bar 20 high at its bottom.
    const RECT panel = InContainer(idGroupBox3, idGroupBox2);
    EXPECT_EQ(panel.bottom - panel.top, Scale(150));
    const RECT status = InContainer(idStatusBar1, idGroupBox2);
    EXPECT_EQ(status.bottom - status.top, Scale(20));
    EXPECT_TRUE(::GetWindowLongW(Control(idGroupBox2), GWL_STYLE) & BS_CENTER);   // the caption centred

    // The split check box follows the form both ways.
    EXPECT_EQ(::SendMessageW(Control(idCheckBoxZdcf), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // One click moves the box from unchecked to checked, and the form's field must follow.
    Click(idCheckBoxZdcf);
    EXPECT_TRUE(window_->Form().CheckBox_ZDCF);

    // The limit list: five items in order, the first ending with a blank.
    const HWND combo = Control(idComboKpxe);
    ASSERT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 5);
    const char* items[] = {" 一千 ", " 一万", " 十万", " 百万", " 千万"};
    for (int i = 0; i < 5; ++i) {
        wchar_t item[32] = {};
        ::SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        EXPECT_EQ(Narrow(item), items[i]);
    }
    // Masking with 3 keeps the combo type bits; CBS_DROPDOWNLIST means the box has no editable
    // text field.
    EXPECT_EQ(::GetWindowLongW(combo, GWL_STYLE) & 3, CBS_DROPDOWNLIST);

    // The font: "宋体" 9 pt.
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(Control(idEditGfmc), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(Narrow(font.lfFaceName), "宋体");
    // A negative height gives the character height: 9 pt at 96 DPI is -MulDiv(9, 96, 72) = -12.
    EXPECT_EQ(font.lfHeight, -::MulDiv(9, dpi_, 72));
    EXPECT_EQ(font.lfCharSet, GB2312_CHARSET);
}

TEST_F(NativeWindowTest, TheGridsColumnsAndTheStatusPanels) {
    const HWND grid = Control(idGrid1);
    const LONG style = ::GetWindowLongW(grid, GWL_STYLE);
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_FALSE(style & LVS_EDITLABELS);   // not editable
    EXPECT_FALSE(style & LVS_SINGLESEL);    // several lines at once
    const struct {
        const char* caption;
        int width;
        int cells;    // LVCFMT_ of the cells
        int header;   // HDF_ of the header
    } columns[] = {
        {"序号", 52, LVCFMT_RIGHT, HDF_LEFT},         {"商品名称", 64, LVCFMT_LEFT, HDF_CENTER},
        {"规格型号", 78, LVCFMT_LEFT, HDF_LEFT},      {"计量单位", 61, LVCFMT_CENTER, HDF_CENTER},
        {"数量", 64, LVCFMT_RIGHT, HDF_CENTER},       {"单价(含税)", 73, LVCFMT_RIGHT, HDF_CENTER},
        {"金额(含税)", 69, LVCFMT_RIGHT, HDF_CENTER}, {"税率", 64, LVCFMT_CENTER, HDF_CENTER},
        {"税收分类编码", 85, LVCFMT_CENTER, HDF_CENTER}, {"企业自编码", 80, LVCFMT_CENTER, HDF_CENTER},
        {"是否使用优惠政策", 106, LVCFMT_LEFT, HDF_CENTER}, {"零税率标识", 64, LVCFMT_LEFT, HDF_CENTER},
        {"优惠政策说明", 64, LVCFMT_LEFT, HDF_LEFT},  {"差额税计算扣除额", 64, LVCFMT_LEFT, HDF_LEFT},
    };
    const HWND header = ListView_GetHeader(grid);
    // There are 15 header items: a zero-width column 0, then the 14 named ones, which is why the
    // table is read at column i + 1.
    ASSERT_EQ(Header_GetItemCount(header), 15);
    EXPECT_EQ(ListView_GetColumnWidth(grid, 0), 0);   // the empty column before the first
    for (int i = 0; i < 14; ++i) {
        wchar_t caption[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        column.pszText = caption;
        column.cchTextMax = 64;
        ASSERT_TRUE(ListView_GetColumn(grid, i + 1, &column));
        EXPECT_EQ(Narrow(caption), columns[i].caption) << i;
        EXPECT_EQ(column.cx, Scale(columns[i].width)) << i;
        EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, columns[i].cells) << i;
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, i + 1, &item);
        EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, columns[i].header) << i;
    }

    const HWND status = Control(idStatusBar1);
    int edges[3] = {};
    // SB_GETPARTS returns the part count and fills in each part's right edge; -1 means the last
    // part runs to the border.
    ASSERT_EQ(::SendMessageW(status, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], Scale(350));
    EXPECT_EQ(edges[1], Scale(470));
    EXPECT_EQ(edges[2], -1);
    wchar_t panel[256] = {};
    ::SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(panel));
    EXPECT_EQ(Narrow(panel), "感谢支持！如有任何改进软件的需求或建议请联系我们。");
    // The owner-draw flag comes back in the high word of SB_GETTEXTLENGTH's result for panel 1.
    EXPECT_NE(HIWORD(::SendMessageW(status, SB_GETTEXTLENGTHW, 1, 0)) & SBT_OWNERDRAW, 0);   // drawn centred
}

// Import, grid and export driven through the dialogs interface: the file written is the one
// tessaly-cli writes for the same workbook and buyer.
TEST_F(NativeWindowTest, ImportShowsTheLinesAndExportWritesWhatTheCommandLineWrites) {
    const std::string workbook = std::string(TESSALY_SOURCE_DIR) + "/examples/销货清单示例.xlsx";
    // The space and the Chinese characters in the name exercise the UTF-8 path handling from the
    // dialog through to the file.
    const std::string target = dir_.File("开票 文件.xml");
    ::SetWindowTextW(Control(idEditGfmc), L"杭州青禾贸易有限公司");   // typed by the clerk
    EXPECT_EQ(window_->Form().Edit_GFMC, "杭州青禾贸易有限公司");

    // The open dialog is answered with the workbook and the one Yes/No question with Yes. Two
    // messages are expected afterwards; on a mismatch, the last one is printed.
    ui_.files = {workbook};
    ui_.answers = {TModalResult::Yes};
    Click(idBtnImport);
    ASSERT_EQ(ui_.messages.size(), 2u) << ui_.Texts().back();
    EXPECT_EQ(Text(Control(idEdReadFilename)), workbook);
    // The totals must agree: 13407.83 without tax plus 1690.17 tax is 15098.00.
    EXPECT_EQ(Text(Control(idEditJeHJ)), "15098.00");
    EXPECT_EQ(Text(Control(idEditJeBhsHJ)), "13407.83");
    EXPECT_EQ(Text(Control(idEditSeHJ)), "1690.17");

    const HWND grid = Control(idGrid1);
    ASSERT_EQ(ListView_GetItemCount(grid), window_->Form().Lines.RecordCount());
    ASSERT_GT(ListView_GetItemCount(grid), 1);
    wchar_t cell[256] = {};
    // Column 2 holds 商品名称 because column 0 is the hidden one and column 1 is 序号.
    ListView_GetItemText(grid, 0, 2, cell, 256);   // 商品名称 of the first line
    EXPECT_EQ(Narrow(cell), "办公椅");
    ListView_GetItemText(grid, 0, 1, cell, 256);   // 序号
    EXPECT_EQ(Narrow(cell), "1");

    // The save dialog is answered with the target, and the written bytes are then compared in full
    // with the command line's golden file.
    ui_.files = {target};
    Click(idBtnOutput);
    EXPECT_TRUE(window_->Form().LastExportWritten) << ui_.Texts().back();
    EXPECT_EQ(Text(Control(idEditXmlFilename)), target);
    const auto written = test::ReadBytes(target);
    const auto golden = test::ReadBytes(std::string(TESSALY_SOURCE_DIR) + "/tests/cli/golden/example.xml");
    EXPECT_EQ(std::string(written.begin(), written.end()), std::string(golden.begin(), golden.end()));
}

// 1366 × 768 at 150 % less a task bar: the design size does not fit, the window does.
TEST_F(NativeWindowTest, OnASmallScreenTheWindowFitsAndEveryButtonStaysReachable) {
    const HWND window = window_->Handle();
    // At 144 DPI this work area is 1365 × 727, too small for the 1380 × 994 design client area
    // plus its frame.
    const RECT work{0, 0, Scale(910), Scale(485)};
    window_->FitInto(work);
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    // Once shrunk, the window gets a sizing border and a maximize box, so the clerk can resize it.
    EXPECT_TRUE(style & WS_THICKFRAME);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    RECT frame{};
    ::GetWindowRect(window, &frame);
    EXPECT_GE(frame.left, work.left);
    EXPECT_GE(frame.top, work.top);
    EXPECT_LE(frame.right, work.right);
    EXPECT_LE(frame.bottom, work.bottom);
    RECT client{};
    ::GetClientRect(window, &client);
    for (int id : {idBtnImport, idBtnOutput, idBtnDir, idBtnHelp, idBtnExit, idCheckBoxZdcf, idStatusBar1}) {
        const RECT rect = InContainer(id, 0);
        EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= client.right && rect.bottom <= client.bottom) << id;
    }
    // The grid gives up the height the screen lacks; the buttons keep their size.
    EXPECT_LT(InContainer(idGrid1, 0).bottom - InContainer(idGrid1, 0).top, Scale(300));
    EXPECT_EQ(InContainer(idBtnExit, 0).right - InContainer(idBtnExit, 0).left, Scale(92));
    // The clerk can drag it smaller, down to the size in which nothing overlaps.
    MINMAXINFO limits{};
    ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    // WM_GETMINMAXINFO reports the smallest size the window allows, which must be at least the
    // size at which no controls overlap.
    EXPECT_GE(limits.ptMinTrackSize.x, Scale(734));
    EXPECT_GE(limits.ptMinTrackSize.y, Scale(389));

    // Back on a large screen: the design size with its fixed border.
    window_->FitInto(RECT{0, 0, Scale(1920), Scale(1040)});
    EXPECT_FALSE(::GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME);
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, Scale(920));
    EXPECT_EQ(client.bottom, Scale(663));
    EXPECT_EQ(InContainer(idBtnExit, idGroupBox1).left, Scale(818));
}

// Choosing a limit below the imported total warns at once; showing the form's own choice does not.
TEST_F(NativeWindowTest, ChoosingALimitRechecksTheTotal) {
    // The total without tax is set directly on the form. Index 1 is 一万, and 15098.00 exceeds it,
    // so the selection change must warn once.
    window_->Form().Edit_JeBhsHJ = "15098.00";
    const HWND combo = Control(idComboKpxe);
    ::SendMessageW(combo, CB_SETCURSEL, 1, 0);
    ::SendMessageW(window_->Handle(), WM_COMMAND, MAKEWPARAM(idComboKpxe, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(window_->Form().Combo_KPXE, 1);
    EXPECT_EQ(ui_.Texts(), std::vector<std::string>{"请注意，这张发票的金额合计数超过了设置的发票开票限额【一万】!"});
    // Setting the form's value and refreshing moves the selection to 3 without adding a message.
    window_->Form().Combo_KPXE = 3;
    window_->RefreshFromForm();
    EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(ui_.messages.size(), 1u);
}

TEST_F(NativeWindowTest, ExitClosesTheWindowThroughTheForm) {
    Click(idBtnExit);
    EXPECT_EQ(ui_.closes, 1);   // the scripted interface was asked to close
}

// Ids and names must be unique, and each Parent must already be in the set, which means it appears
// earlier in the table.
TEST(MainWindowLayout, EveryControlHasAnIdAndANameOfItsOwnAndAContainerBeforeIt) {
    std::set<int> ids;
    std::set<std::string> names;
    for (const TControlLayout& control : kMainWindowLayout) {
        EXPECT_TRUE(ids.insert(control.Id).second) << control.Name;
        EXPECT_TRUE(names.insert(control.Name).second) << control.Name;
        EXPECT_TRUE(control.Parent == 0 || ids.count(control.Parent)) << control.Name;
    }
    // Every control has its place in the layout all windows share, inside its own container.
    const std::vector<TControlBounds> layout = LayOutMainForm(kDesignClientSize);
    for (const TControlLayout& control : kMainWindowLayout) {
        const auto place = std::find_if(layout.begin(), layout.end(), [&](const TControlBounds& b) {
            return std::string(b.Name) == control.Name;
        });
        ASSERT_NE(place, layout.end()) << control.Name;
        const TControlLayout* parent = FindLayout(control.Parent);
        EXPECT_EQ(std::string(place->Parent), parent ? parent->Name : "") << control.Name;
    }
}

TEST(Win32FormUi, FiltersAndDefaultExtensionsAsTheCommonDialogsTakeThem) {
    // The | separators become NULs and the list ends in a double NUL. The expected string is built
    // with an explicit length: 14 + 1 + 5 + 2 = 22 characters, so the embedded NULs are kept.
    EXPECT_EQ(DialogFilter("XML发票文件(*.xml)|*.xml"), std::wstring(L"XML发票文件(*.xml)\0*.xml\0\0", 22));
    EXPECT_EQ(DialogDefaultExtension("*.xml"), L"xml");
    // Only the first pattern of a list gives the default extension, without its "*.", and an empty
    // filter gives an empty extension.
    EXPECT_EQ(DialogDefaultExtension("*.xls;*.xlsx"), L"xls");
    EXPECT_EQ(DialogDefaultExtension(""), L"");
}
