#pragma once
// Identifiers of the BIFF records the reader acts on, and which of them carry cells.
// Internal to the BIFF reader.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaly::biff {

constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kExtSst = 0x00FF;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kDateMode = 0x0022;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kXct = 0x0059;
constexpr uint16_t kCrn = 0x005A;
constexpr uint16_t kMsoDrawingGroup = 0x00EB;
constexpr uint16_t kMsoDrawing = 0x00EC;
constexpr uint16_t kUserSViewBegin = 0x01AA;
constexpr uint16_t kUserSViewEnd = 0x01AB;

// Style sheet.
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kFont34 = 0x0231;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kFormat23 = 0x001E;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kXf2 = 0x0043;
constexpr uint16_t kXf3 = 0x0243;
constexpr uint16_t kXf4 = 0x0443;

// Cells.
constexpr uint16_t kDimensions = 0x0200;
constexpr uint16_t kDimensions2 = 0x0000;
constexpr uint16_t kBlank = 0x0201;
constexpr uint16_t kMulBlank = 0x00BE;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kRk3 = 0x007E;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kBoolErr = 0x0205;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kRow = 0x0208;
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kFormula3 = 0x0206;
constexpr uint16_t kFormula4 = 0x0406;
constexpr uint16_t kString = 0x0207;
constexpr uint16_t kShrFmla = 0x04BC;
constexpr uint16_t kShrFmlaOld = 0x00BC;
constexpr uint16_t kArray = 0x0221;

// BIFF2 cells.
constexpr uint16_t kBlank2 = 0x0001;
constexpr uint16_t kInteger2 = 0x0002;
constexpr uint16_t kNumber2 = 0x0003;
constexpr uint16_t kLabel2 = 0x0004;
constexpr uint16_t kBoolErr2 = 0x0005;
constexpr uint16_t kString2 = 0x0007;

// BOF records of the generations: BIFF2, BIFF3, BIFF4, BIFF5 and later.
constexpr uint16_t kBof2 = 0x0009;
constexpr uint16_t kBof3 = 0x0209;
constexpr uint16_t kBof4 = 0x0409;
constexpr uint16_t kBof = 0x0809;

// BOF substream types.
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofVbModule = 0x0006;
constexpr uint16_t kBofWorksheet = 0x0010;
constexpr uint16_t kBofChart = 0x0020;
constexpr uint16_t kBofMacroSheet = 0x0040;
constexpr uint16_t kBofWorkspace = 0x0100;

// Any record whose low byte is a BOF's: what starts a substream as far as the record loop sees.
inline bool IsBof(uint16_t id) { return (id & 0xFF) == 0x09; }
// The BOF records proper (chart records share the low byte: MARKERFORMAT is 0x1009).
inline bool IsTrueBof(uint16_t id) { return id == kBof || id == kBof4 || id == kBof3 || id == kBof2; }

// The cell records, and where the reader takes each: in the worksheet substreams of a workbook
// stream (BIFF5, BIFF8), in a bare BIFF2-BIFF4 worksheet file, or in both.
enum CellRecordUse : uint8_t { kInWorkbook = 1, kInBareFile = 2, kInBoth = 3 };
struct CellRecord {
    uint16_t Id;
    uint8_t Use;
};
inline constexpr CellRecord kCellRecords[] = {
    {kNumber, kInBoth},     {kRk, kInBoth},         {kRk3, kInWorkbook},   {kMulRk, kInBoth},
    {kLabelSst, kInWorkbook}, {kBlank, kInBoth},    {kMulBlank, kInBoth},  {kBoolErr, kInBoth},
    {kLabel, kInBoth},      {kRString, kInWorkbook}, {kRow, kInBoth},      {kFormula, kInBoth},
    {kFormula3, kInBareFile}, {kFormula4, kInBareFile}, {kDimensions, kInWorkbook},
    {kDimensions2, kInWorkbook}, {kBlank2, kInBareFile}, {kInteger2, kInBoth}, {kNumber2, kInBoth},
    {kLabel2, kInBoth},     {kBoolErr2, kInBareFile},
};

constexpr size_t kCellRecordIdLimit = 0x0500;
constexpr std::array<uint8_t, kCellRecordIdLimit> MakeCellRecordUses() {
    std::array<uint8_t, kCellRecordIdLimit> uses{};
    for (const CellRecord& record : kCellRecords) uses[record.Id] |= record.Use;
    return uses;
}
inline constexpr std::array<uint8_t, kCellRecordIdLimit> kCellRecordUse = MakeCellRecordUses();

// Whether `id` is a cell record taken where `use` says.
inline bool IsCellRecord(uint16_t id, CellRecordUse use) {
    return id < kCellRecordIdLimit && (kCellRecordUse[id] & use) != 0;
}

} // namespace tessaly::biff
