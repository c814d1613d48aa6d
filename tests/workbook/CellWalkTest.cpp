/*
 * Checks the walker that steps through a sheet's cell store. Each call to Next reports the column
 * and row of the next stored cell, row by row and left to right within a row, and returns false
 * once no cells are left. The tests fill a store through a workbook manager, then compare what the
 * walk yields with expected positions, with cells stored while the walk runs, and with values read
 * back by position through a worksheet view. A walker keeps reading its store live, so stores,
 * compaction and clearing between calls change what later calls return.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/Utf.h"
#include "workbook/WbManager.h"
#include "workbook/XLSCellWalk.h"
#include "workbook/XLSSheetData.h"

using namespace tessaly;

TEST(CellWalk, VisitsExactlyTheStoredCellsInRowMajorOrder) {
    TWbManager manager;
    TXLSCellStore& store = manager.Worksheets().AddWorksheetData(-1).Cells();
    // Sparse and out of order: gaps, a wide row, a formula entry, a row with only its record,
    // and a row in a far block.
    store.StoreNumber(16383, 1048575, 1, 0);
    store.StoreNumber(0, 0, 1.5, 0);
    store.StoreText(300, 0, u"x", 0);
    store.StoreBlank(2, 0, 0);
    store.StoreRowRecord(5, TXLSRowRecord());
    // A formula is stored in steps: its position, text and cached result are set on the store's
    // helper, and then StoreFormula writes the cell, here at column 7 of row 3.
    store.FormulaHelper().Col = 7;
    store.FormulaHelper().Row = 3;
    store.FormulaHelper().SetFormulaText(u"1+1");
    store.FormulaHelper().SetNumberResult(2);
    store.StoreFormula();
    store.StoreBoolean(8, 3, true, 0);
    store.StoreBoolean(9, 3, false, 0);

    // Pairs are kept as (row, column), so comparing the vector with the expected list checks
    // row-major order directly.
    std::vector<std::pair<int32_t, int32_t>> seen;
    TXLSCellWalker walker(store);
    int32_t col, row;
    while (walker.Next(col, row)) seen.emplace_back(row, col);
    // Row 5 holds only a row record, so it yields no position. The formula at column 7 sorts in
    // with the two booleans of row 3, and the cell in the last column of the last row comes out
    // last even though it was stored first.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0, 0}, {0, 2}, {0, 300}, {3, 7}, {3, 8}, {3, 9}, {1048575, 16383}};
    EXPECT_EQ(seen, expected);
}

TEST(CellWalk, EmptyStoreHasNoCells) {
    TWbManager manager;
    // A walker over a sheet that never got a cell returns false on its first call.
    TXLSCellWalker walker(manager.Worksheets().AddWorksheetData(-1).Cells());
    int32_t col, row;
    EXPECT_FALSE(walker.Next(col, row));
}

TEST(CellWalk, StoresDuringTheWalkAreSeenRightOfTheLastCellGiven) {
    TWbManager manager;
    TXLSCellStore& store = manager.Worksheets().AddWorksheetData(-1).Cells();
    for (int32_t col : {0, 1, 2, 200}) store.StoreNumber(col, 0, col, 0);
    store.StoreNumber(0, 1, 1, 0);

    std::vector<std::pair<int32_t, int32_t>> seen;
    TXLSCellWalker walker(store);
    int32_t col, row;
    while (walker.Next(col, row)) {
        seen.emplace_back(row, col);
        // The walk has just given (1, 0). The stores at columns 0 and 1 of row 0 replace cells
        // already passed, so they are not given again. Column 3 and columns 500 to 699 lie to the
        // right, so they are given. The new cell at column 5 of row 1 appears when row 1 is
        // reached, even after Compact.
        if (row == 0 && col == 1) {
            // Each store moves the row's bytes: the walk finds its place again.
            store.StoreText(0, 0, u"left, already passed", 0);
            store.StoreBoolean(1, 0, true, 0);
            store.StoreNumber(3, 0, 1.5, 0);
            for (int32_t c = 500; c < 700; ++c) store.StoreNumber(c, 0, c, 0);
            store.StoreNumber(5, 1, 5, 0);
            store.Compact();
        }
    }
    std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 200}};
    for (int32_t c = 500; c < 700; ++c) expected.emplace_back(0, c);
    expected.insert(expected.end(), {{1, 0}, {1, 5}});
    EXPECT_EQ(seen, expected);

    // A store that empties the sheet ends the walk.
    TXLSCellWalker cleared(store);
    // A fresh walker gives one cell. ClearCells then empties the store, and the next call returns
    // false instead of going on from the old position.
    ASSERT_TRUE(cleared.Next(col, row));
    store.ClearCells();
    EXPECT_FALSE(cleared.Next(col, row));
}

// The reference a walk hands out reads what a look-up by position reads, for every kind of cell
// and every packing of a number, and the text where it is kept matches the text built from it.
TEST(CellWalk, ReferencesReadTheValuesOfTheirCells) {
    TWbManager manager;
    TWbDataWorksheet& data = manager.Worksheets().AddWorksheetData(-1);
    TXLSCellStore& store = data.Cells();
    // The index returned by AppendCompressed is what the cell at (1, 1) refers to. Its byte 0xE9
    // must read back as U+00E9.
    const uint8_t latin[] = {'c', 0xE9, 'u'};
    const int32_t narrow = manager.SST().AppendCompressed(3, latin);
    const double numbers[] = {7, -300, 70000, 180.39, 0.0006, 0.1f, 1e300, -0.1000000000003638};
    int32_t col = 0;
    // Row 0 gets the numbers in array order, so column n holds numbers[n].
    for (double n : numbers) store.StoreNumber(col++, 0, n, 0);
    store.StoreText(0, 1, u"铜芯电线", 0);
    store.StoreSharedString(1, 1, static_cast<uint32_t>(narrow), 0);
    store.StoreBoolean(2, 1, true, 0);
    store.StoreError(3, 1, 2, 0);
    store.StoreBlank(4, 1, 0);
    TXLSFormulaHelper& f = store.FormulaHelper();
    f.Col = 6;
    f.Row = 1;
    f.SetFormulaText(u"A1&\"x\"");
    f.SetTextResult(u"7x");
    store.StoreFormula();
    f.Col = 7;
    f.Row = 1;
    f.SetFormulaText(u"A1*2");
    f.SetNumberResult(14);
    store.StoreFormula();

    bool showFormulas = false;
    const TXLSWorksheet sheet(data, manager.SST(), showFormulas);
    TXLSCellWalker walker(store);
    TXLSCellRef ref;
    int32_t row = 0, cells = 0;
    // This overload of Next also fills a reference to the cell. The worksheet reads the value
    // through that reference instead of looking the cell up by position.
    while (walker.Next(col, row, ref)) {
        ++cells;
        SCOPED_TRACE(testing::Message() << "col " << col << " row " << row);
        const TXLSCellKind kind = TXLSCellStore::KindOfTag(ref.Tag);
        EXPECT_EQ(kind, sheet.CellKind(col, row));
        if (kind == xckNumber || kind == xckNumberFormula) {
            EXPECT_EQ(sheet.NumberAt(ref), sheet.CellNumber(col, row));
            if (row == 0) {
                // The value must also equal its source exactly, not only match what the read by
                // position returns.
                EXPECT_EQ(sheet.NumberAt(ref), numbers[col]);
            }
            continue;
        }
        // Every cell that is not a number goes through the stored-text path. Appended as UTF-16,
        // its text must equal CellText, and the UTF-8 the sheet builds must equal the conversion
        // of that text.
        std::u16string stored;
        sheet.StoredTextAt(ref).AppendTo(stored);
        EXPECT_EQ(stored, sheet.CellText(col, row));
        std::string utf8;
        sheet.AppendCellTextUtf8(col, row, utf8);
        EXPECT_EQ(utf8, Utf16ToUtf8(stored));
    }
    // Eight numbers in row 0, and seven cells in row 1: text, a shared string, a boolean, an
    // error, a blank and two formulas.
    EXPECT_EQ(cells, 8 + 7);
    EXPECT_EQ(sheet.CellText(1, 1), u"c\u00e9u");
    EXPECT_EQ(sheet.CellText(6, 1), u"7x");
}
