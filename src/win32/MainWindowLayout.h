#pragma once
// The controls of the main window in one table: every control with its id, container, kind,
// name, caption, input limit, alignment and hint. Where each lies comes from the layout every
// window shares (app/MainFormLayout.h), found by the control's name. The window builds itself
// from this table; tests find the controls by id.

#include <array>
#include <cstdint>

namespace tessaly::win32 {

enum TControlId : int {
    idGroupBox1 = 100, idBtnImport, idEdReadFilename, idBtnOutput, idEditXmlFilename, idBtnDir, idBtnHelp, idBtnExit,
    idGroupBox2 = 110, idGroupBox3, idGroupBox6,
    idLabelGfmc, idEditGfmc, idLabelGfsh, idEditGfsh, idLabelGfdzdh, idEditGfdzdh, idLabelYhzh, idEditYhzh,
    idGroupBox5 = 121, idLabelFhr, idEditFhr, idLabelSkr, idEditSkr, idLabelKpxe, idComboKpxe, idLabelSpbmbbh,
    idEditSpbmbbh,
    idGroupBox4 = 130, idLabelJeHJ, idEditJeHJ, idLabelJeBhsHJ, idEditJeBhsHJ, idLabelSeHJ, idEditSeHJ,
    idGrid1 = 140, idStatusBar1,
    idCheckBoxZdcf = 150,
};

enum class TControlKind : uint8_t { Group, Panel, Button, CheckBox, Edit, Label, Combo, Grid, StatusBar };

enum TControlFlag : uint32_t {
    cfReadOnly = 1,
    cfAlignRight = 2,
    cfAlignCenter = 4,
};

struct TControlLayout {
    int Id;
    int Parent;          // the container's id; 0 is the window's client area
    TControlKind Kind;
    const char* Name;
    const char* Caption;
    int MaxLength;       // edits: the input limit in characters; 0 for none
    uint32_t Flags;      // TControlFlag bits
    const char* Hint;    // the tooltip; null for none
};

extern const std::array<TControlLayout, 38> kMainWindowLayout;

// The entry of `id`; null when the table has none.
const TControlLayout* FindLayout(int id);

// The status bar's panels: the right edges of the first two (96 dpi); the third takes the rest.
constexpr int kStatusPanelEdges[2] = {350, 470};

} // namespace tessaly::win32
