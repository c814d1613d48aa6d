#include "xlsx/XLSReadXLSX.h"

#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Exception.h"
#include "core/Format.h"
#include "workbook/WbManager.h"
#include "xlsx/XmlParserXLSX.h"

namespace tessaly {

namespace {

// RAII: the package is closed when the read ends, also when it fails.
struct PackageCloser {
    TOPC_XLSX& package;
    ~PackageCloser() { package.ClosePackage(); }
};

} // namespace

TXLSReadResult ReadXlsxWorkbook(TWbManager& workbook, TStream& stream) {
    TXLSReadXLSX reader(workbook);
    reader.ReadFile(stream);
    return TXLSReadResult{xvExcel2007, {}, {}};
}

TXLSReadXLSX::TXLSReadXLSX(TWbManager& manager) : manager_(manager), sink_(manager) {}
TXLSReadXLSX::~TXLSReadXLSX() = default;

void TXLSReadXLSX::ReadFile(TStream& stream) {
    package_.OpenPackage(stream, false);
    PackageCloser closer{package_};
    ReadStyles();
    ReadSharedStrings();
    TCT_Workbook workbook;
    ReadWorkbook(workbook);
    ReadSheets(workbook);
}

void TXLSReadXLSX::ReadStyles() {
    auto stream = package_.StylesStream();
    if (!stream) return;
    TCT_Stylesheet styles(manager_.StyleSheet());
    TXmlDocXLSX().Parse(*stream, {{"styleSheet", &styles}});
}

void TXLSReadXLSX::ReadSharedStrings() {
    auto stream = package_.SharedStringsStream();
    if (!stream) return;
    TCT_Sst sst(sink_);
    TXmlDocXLSX().Parse(*stream, {{"sst", &sst}});
}

void TXLSReadXLSX::ReadWorkbook(TCT_Workbook& workbook) {
    auto stream = package_.WorkbookStream();
    if (!stream) throw Exception("Can not find workbook in OPC");
    TXmlDocXLSX().Parse(*stream, {{"workbook", &workbook}});
    manager_.Workbook().Date1904 = workbook.Date1904;
}

void TXLSReadXLSX::ReadSheets(TCT_Workbook& workbook) {
    std::vector<TWbDataWorksheet*> sheets;
    for (size_t i = 0; i < workbook.Sheets.Count(); ++i) {
        const TCT_Sheet& entry = workbook.Sheets[i];
        // sheetId is any 64-bit number the file holds: clamp before taking one off.
        const int64_t id = std::clamp<int64_t>(entry.SheetId, INT32_MIN, INT32_MAX) - 1;
        TWbDataWorksheet& sheet = manager_.Worksheets().AddWorksheetData(static_cast<int32_t>(std::max<int64_t>(id, INT32_MIN)));
        sheet.Name = entry.Name;
        sheet.State = entry.State;
        sheet.RelId = entry.RelId;
        sheets.push_back(&sheet);
    }
    std::unordered_map<std::string, TWbDataWorksheet*> partsRead;
    for (TWbDataWorksheet* sheet : sheets) {
        // Excel lists some sheets it keeps no part for (such as macro modules) with an empty
        // relationship id: they stay empty.
        if (sheet->RelId.empty()) continue;
        const std::string type = package_.SheetType(sheet->RelId);
        if (type == opc::kChartsheet) {
            sheet->IsChartSheet = true;
            continue;
        }
        // Some writers let two sheet entries name one part: it is read once and both sheets
        // show its cells (reading it again for each entry would let a small file make the
        // reader work without end).
        const std::string part = package_.SheetPartName(sheet->RelId);
        if (!part.empty()) {
            const auto [first, added] = partsRead.emplace(part, sheet);
            if (!added) {
                sheet->ShareCellsOf(*first->second);
                continue;
            }
        }
        // Dialog and macro sheets keep their cells in the same sheet data as worksheets.
        const bool other = type == opc::kDialogsheet || type == opc::kMacrosheet || type == opc::kIntlMacrosheet;
        auto stream = other ? package_.SheetStream(sheet->RelId, type) : package_.WorksheetStream(sheet->RelId);
        try {
            ReadWorksheet(*sheet, std::move(stream));
        } catch (...) {
            package_.CloseSheet();
            throw;
        }
        package_.CloseSheet();
    }
}

void TXLSReadXLSX::ReadWorksheet(TWbDataWorksheet& sheet, std::unique_ptr<TStream> stream) {
    TXLSCellStore& cells = sheet.Cells();
    sink_.BeginSheet(cells);
    TCT_Worksheet worksheet(sink_);
    TXmlDocXLSX().Parse(*stream, {{"worksheet", &worksheet}, {"dialogsheet", &worksheet}, {"macrosheet", &worksheet}});
    sink_.EndSheet();
    if (worksheet.HasDimension) {
        const TXLSCellArea& d = worksheet.Dimension;
        cells.SetUsedArea(d.FirstRow, d.LastRow, d.FirstCol, d.LastCol);
    } else {
        cells.SetUsedArea(-1, -1, -1, -1);
    }
}

} // namespace tessaly
