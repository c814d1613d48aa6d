#pragma once
// Where the SpreadsheetML element classes deliver what they read: every finished cell, row and
// shared-string item, as plain values. The reader's sink stores them into the workbook model;
// the element classes know nothing of the model's stores.

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/WbDataStyleSheet.h"

namespace tessaly {

// Cell value types, in the order of the schema's enumeration.
enum TCellType : uint8_t { ctBoolean = 0, ctNumber, ctDate, ctError, ctSharedString, ctString, ctInlineString };
enum TFormulaType : uint8_t { ftNormal = 0, ftArray, ftDataTable, ftShared };

// One run of a rich text: its text and, when it has rPr, its font.
struct TXLSXRun {
    std::u16string Text;
    bool HasRPr = false;
    TWbFont Font;
};

// A rich or plain text: a shared-string item (si) or an inline string (is). Runs are reused
// from one text to the next; RunCount of them are current.
struct TXLSXText {
    std::u16string Text;                 // of the t directly inside
    bool HasText = false;
    std::vector<TXLSXRun> Runs;
    size_t RunCount = 0;

    void Clear() {
        Text.clear();
        HasText = false;
        RunCount = 0;
    }
    // The text alone: t followed by every run's text.
    std::u16string PlainText() const {
        std::u16string text = Text;
        for (size_t i = 0; i < RunCount; ++i) text += Runs[i].Text;
        return text;
    }
};

// The f element of a cell.
struct TXLSXFormula {
    TFormulaType Type = ftNormal;
    std::string Text;
    bool HasText = false;
    std::string Ref;
    std::string R1, R2;
    int64_t Si = 65535;
    bool Aca = false, Ca = false, Bx = false, Dt2D = false, Dtr = false, Del1 = false, Del2 = false;

    void Clear() {
        Type = ftNormal;
        Text.clear();
        HasText = false;
        Ref.clear();
        R1.clear();
        R2.clear();
        Si = 65535;
        Aca = Ca = Bx = Dt2D = Dtr = Del1 = Del2 = false;
    }
};

// A c element. Its position is settled before it is delivered: its own reference, or the column
// after the previous cell of its row.
struct TXLSXCell {
    int32_t Col = 0;
    int32_t Row = 0;
    int64_t Style = 0;
    TCellType Type = ctNumber;
    // The value (v) is converted as it is read: numbers and shared-string indexes at once,
    // the other types keep the text.
    bool HasValue = false;        // a v with text
    double Number = 0;
    bool NumberValid = false;
    int64_t Index = 0;
    std::string V;                // value text (entities decoded) of the other types
    bool HasF = false;
    TXLSXFormula F;
    bool HasIs = false;
    std::u16string IsText;        // the plain text of the is element
};

// A row element's record.
struct TXLSXRow {
    int32_t Index = 0;            // 0-based
    int64_t Style = 0;
    double Height = 0;
    uint8_t Options = 0;          // 0x01 hidden, 0x02 custom height, 0x04 collapsed, 0x08 thick top,
                                  // 0x10 thick bottom, 0x20 phonetic
    uint8_t OutlineLevel = 0;
};

class TXLSCellSink {
public:
    virtual ~TXLSCellSink() = default;
    virtual void Cell(const TXLSXCell& cell) = 0;          // at the c end tag
    virtual void Row(const TXLSXRow& row) = 0;             // at the row end tag, after its cells
    virtual void SharedString(const TXLSXText& item) = 0;  // at the si end tag
};

} // namespace tessaly
