/*
 * Holds the main window's controls as one constant table and looks entries up by id. The order
 * follows the window: the top strip under GroupBox1, then GroupBox2 with a panel (GroupBox3)
 * holding three groups of labels and fields, then the grid and the status bar. Each entry names
 * its container by id, and every container appears in the table before the controls it holds.
 * MaxLength is set only on edits, and the flags mark read-only fields and the alignment of
 * captions and text. FindLayout is the single lookup over the table.
 */
#include "win32/MainWindowLayout.h"

namespace tessaly::win32 {

namespace {

using K = TControlKind;

} // namespace

// clang-format off
const std::array<TControlLayout, 38> kMainWindowLayout = {{
    // The top strip.
    {idGroupBox1, 0, K::Group, "GroupBox1", "", 0, 0, nullptr},
    {idBtnImport, idGroupBox1, K::Button, "Btn_import", "导入销货清单", 0, 0,
     "导入根据销货清单的Excel模板录入的销货清单文件。"},
    {idEdReadFilename, idGroupBox1, K::Edit, "edReadFilename", "", 0, cfReadOnly, nullptr},
    {idBtnOutput, idGroupBox1, K::Button, "Btn_Output", "生成开票文件", 0, 0,
     "生成可在开票系统中导入的销货清单开票文件（XML格式）。"},
    {idEditXmlFilename, idGroupBox1, K::Edit, "Edit_XMLFilename", "", 0, cfReadOnly, nullptr},
    {idBtnDir, idGroupBox1, K::Button, "Btn_Dir", "复制模板", 0, 0, nullptr},
    {idBtnHelp, idGroupBox1, K::Button, "btn_help", "操作说明", 0, 0, nullptr},
    {idBtnExit, idGroupBox1, K::Button, "Btn_exit", "退出", 0, 0, nullptr},

    // The invoice group, its caption centred; the panel across its top holds three groups.
    {idGroupBox2, 0, K::Group, "GroupBox2", "发 票 信 息", 0, cfAlignCenter, nullptr},
    {idGroupBox3, idGroupBox2, K::Panel, "GroupBox3", "", 0, 0, nullptr},

    {idGroupBox6, idGroupBox3, K::Group, "GroupBox6", "购货单位", 0, 0, nullptr},
    {idLabelGfmc, idGroupBox6, K::Label, "Label_GFMC", "名        称：", 0, cfAlignRight, nullptr},
    {idEditGfmc, idGroupBox6, K::Edit, "Edit_GFMC", "", 100, 0, nullptr},
    {idLabelGfsh, idGroupBox6, K::Label, "Label_GFSH", "纳税人识别号：", 0, cfAlignRight, nullptr},
    {idEditGfsh, idGroupBox6, K::Edit, "Edit_GFSH", "", 25, 0, nullptr},
    {idLabelGfdzdh, idGroupBox6, K::Label, "Label_GFDZDH", "地 址、电 话：", 0, cfAlignRight, nullptr},
    {idEditGfdzdh, idGroupBox6, K::Edit, "Edit_GFDZDH", "", 100, 0, nullptr},
    {idLabelYhzh, idGroupBox6, K::Label, "Label_YHZH", "开户行及账号：", 0, cfAlignRight, nullptr},
    {idEditYhzh, idGroupBox6, K::Edit, "Edit_YHZH", "", 100, 0, nullptr},

    {idGroupBox5, idGroupBox3, K::Group, "GroupBox5", "开票设置", 0, 0, nullptr},
    {idLabelFhr, idGroupBox5, K::Label, "Label_FHR", "复核人：", 0, cfAlignRight, nullptr},
    {idEditFhr, idGroupBox5, K::Edit, "Edit_FHR", "", 8, 0, nullptr},
    {idLabelSkr, idGroupBox5, K::Label, "Label_SKR", "收款人：", 0, cfAlignRight, nullptr},
    {idEditSkr, idGroupBox5, K::Edit, "Edit_SKR", "", 8, 0, nullptr},
    {idLabelKpxe, idGroupBox5, K::Label, "Label_KPXE", "不含税开票限额：", 0, cfAlignRight, nullptr},
    {idComboKpxe, idGroupBox5, K::Combo, "Combo_KPXE", "", 0, 0, nullptr},
    {idLabelSpbmbbh, idGroupBox5, K::Label, "Label_SPBMBBH", "商品编码版本：", 0, cfAlignRight, nullptr},
    {idEditSpbmbbh, idGroupBox5, K::Edit, "Edit_SPBMBBH", "", 20, cfAlignCenter, nullptr},
    {idCheckBoxZdcf, idGroupBox5, K::CheckBox, "CheckBox_ZDCF", "超限额自动拆分", 0, 0,
     "不含税金额合计超过开票限额时，生成开票文件时把清单拆分成几张发票，每张都不超过限额。"},

    {idGroupBox4, idGroupBox3, K::Group, "GroupBox4", "发票金额、税额", 0, 0, nullptr},
    {idLabelJeHJ, idGroupBox4, K::Label, "Label_JeHJ", "含税金额：", 0, cfAlignRight, nullptr},
    {idEditJeHJ, idGroupBox4, K::Edit, "Edit_JeHJ", "", 8, cfReadOnly | cfAlignRight, nullptr},
    {idLabelJeBhsHJ, idGroupBox4, K::Label, "Label_JeBhsHJ", "不含税金额：", 0, cfAlignRight, nullptr},
    {idEditJeBhsHJ, idGroupBox4, K::Edit, "Edit_JeBhsHJ", "", 8, cfReadOnly | cfAlignRight, nullptr},
    {idLabelSeHJ, idGroupBox4, K::Label, "Label_SeHJ", "税额：", 0, cfAlignRight, nullptr},
    {idEditSeHJ, idGroupBox4, K::Edit, "Edit_SeHJ", "", 8, cfReadOnly | cfAlignRight, nullptr},

    // The grid between the panel and the status bar, which sits at the bottom of the group.
    {idGrid1, idGroupBox2, K::Grid, "Grid1", "", 0, 0, nullptr},
    {idStatusBar1, idGroupBox2, K::StatusBar, "StatusBar1", "", 0, 0, nullptr},
}};
// clang-format on

const TControlLayout* FindLayout(int id) {
    // A linear scan over the 38 entries. The ids in the table are all distinct, so the first match
    // is the only one. The returned pointer points into the static table and stays valid for the
    // program's life.
    for (const TControlLayout& control : kMainWindowLayout)
        if (control.Id == id) return &control;
    // Any id not in the table gives null. This includes 0, which entries use as Parent for the
    // client area and which no entry has as its own Id.
    return nullptr;
}

} // namespace tessaly::win32
