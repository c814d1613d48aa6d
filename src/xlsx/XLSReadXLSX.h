#pragma once
// The Office Open XML reader: opens the package, reads styles, shared strings, the workbook's
// sheet list and every sheet's cells into the workbook data.

#include <memory>

#include "workbook/XLSReadResult.h"
#include "xlsx/XLSPackage.h"
#include "xlsx/XLSStoreSink.h"

namespace tessaly {

class TStream;
class TWbManager;
class TWbDataWorksheet;
class TCT_Workbook;

// Reads the .xlsx package held in `stream` (not owned) into the cleared workbook data.
// Failures are exceptions; what was stored before a failure stays in the workbook data.
TXLSReadResult ReadXlsxWorkbook(TWbManager& workbook, TStream& stream);

class TXLSReadXLSX {
public:
    explicit TXLSReadXLSX(TWbManager& manager);
    ~TXLSReadXLSX();

    void ReadFile(TStream& stream);

private:
    void ReadStyles();
    void ReadSharedStrings();
    void ReadWorkbook(TCT_Workbook& workbook);
    void ReadSheets(TCT_Workbook& workbook);
    void ReadWorksheet(TWbDataWorksheet& sheet, std::unique_ptr<TStream> stream);

    TWbManager& manager_;
    TOPC_XLSX package_;
    TXLSStoreSink sink_;   // where the parts' cells, rows and strings go
};

} // namespace tessaly
