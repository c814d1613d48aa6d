#pragma once
// The reader's cell sink: stores what the SpreadsheetML elements deliver into the workbook data.
// Cells and rows go to the cell store of the sheet being read (formulas through its staging
// record, with the sheet's shared formulas and array and table blocks), shared-string items to
// the shared string table (run fonts into the style table). Internal to the XLSX reader.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "workbook/Types.h"
#include "xlsx/XLSCellSink.h"
#include "xlsx/XLSFormulaAreas.h"

namespace tessaly {

class TWbManager;
class TXLSCellStore;
struct TWbFont;

class TXLSStoreSink final : public TXLSCellSink {
public:
    explicit TXLSStoreSink(TWbManager& manager) : manager_(manager) {}

    // The cells and rows that follow belong to `cells`; the sheet's formulas start afresh.
    void BeginSheet(TXLSCellStore& cells);
    void EndSheet();

    void Cell(const TXLSXCell& cell) override;
    void Row(const TXLSXRow& row) override;
    void SharedString(const TXLSXText& item) override;

private:
    struct SharedFormula {
        TXLSCellPos Master;
        TXLSCellArea Area;
        std::u16string Text;
    };

    void StoreFormulaCell(const TXLSXCell& cell, uint16_t style);
    void StoreAreaMember(const TXLSFormulaAreas::Area& area, const TXLSXCell& cell, uint16_t style);
    void SetCachedResult(const TXLSXCell& cell);
    int32_t FontFor(const TWbFont& font);

    TWbManager& manager_;
    TXLSCellStore* cells_ = nullptr;
    std::unordered_map<int64_t, SharedFormula> sharedFormulas_;
    TXLSFormulaAreas areas_;
    std::u16string text_;      // scratch for texts on their way into the model
    std::unordered_multimap<uint64_t, int32_t> fontIndex_;
    int32_t fontsIndexed_ = 0;
};

} // namespace tessaly
