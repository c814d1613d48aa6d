// Reading the cell store: finding a cell (with the cache that makes reading a row from left to
// right cheap), the used area, the row records and what tests and statistics look at.

#include <algorithm>
#include <climits>

#include "core/ByteOrder.h"
#include "workbook/XLSCellBlocks.h"
#include "workbook/XLSCellStore.h"

namespace tessaly {

using namespace cellcode;

const uint8_t* TXLSCellStore::RowVector(int32_t row, size_t& avail) const {
    const size_t blockIndex = static_cast<size_t>(row) / kRowsPerBlock;
    if (row < 0 || blockIndex >= blocks_.size()) return nullptr;
    const uint8_t* v = nullptr;
    return blocks_[blockIndex].RowAt(LocalRow(row), v, avail) ? v : nullptr;
}

// Puts row `row` into the read cache, with no run found yet; false when the row does not exist.
bool TXLSCellStore::CacheRow(int32_t row) const {
    size_t avail = 0;
    const uint8_t* v = RowVector(row, avail);
    if (!v) return false;
    const size_t length = RowLength(v, avail);
    cache_ = ReadCache();
    cache_.Row = row;
    cache_.Vector = v;
    cache_.Length = length;
    cache_.ColCount = ColCount(v);
    cache_.RunPos = kRowHeadSize;
    return true;
}

// Reads the cached row from byte `pos` (at column `col`, the start of a run or gap) to the next
// run and leaves the cache on it. Returns the run's first column, or -1 at the row's end.
int32_t TXLSCellStore::CacheRunAt(size_t pos, int32_t col) const {
    RunReader runs(cache_.Vector, cache_.Length, pos, col);
    Run run;
    if (!runs.Next(run)) {
        cache_.RunPos = cache_.RunEnd = runs.Pos();
        cache_.RunCol = runs.Col();
        cache_.RunCells = 0;
        return -1;
    }
    const bool variable = (run.Tag & kTagVariable) != 0;
    cache_.RunPos = run.Pos;
    cache_.RunCol = run.Col;
    cache_.RunCells = run.Cells;
    cache_.RunTag = run.Tag;
    // A reference to a variable entry points at its length.
    cache_.RunSize = variable ? 0 : static_cast<uint32_t>(run.Size);
    cache_.RunPayload = variable ? run.Payload - 2 : run.Payload;
    cache_.RunEnd = run.End;
    return run.Col;
}

// Reads the cached row to the first cell at column `col` or right of it, from the cached run on
// (from the row's start when `col` lies left of that run), and leaves the cache on that cell's
// run. Returns the cell's column, or -1 when the row has no such cell.
int32_t TXLSCellStore::SeekInCachedRow(int32_t col) const {
    size_t pos = kRowHeadSize;
    int32_t c = 0;
    if (col >= cache_.RunCol) {
        pos = cache_.RunPos;
        c = cache_.RunCol;
    }
    for (;;) {
        c = CacheRunAt(pos, c);
        if (c < 0) return -1;
        if (col < c + static_cast<int32_t>(cache_.RunCells)) return std::max(col, c);
        pos = cache_.RunEnd;
        c += static_cast<int32_t>(cache_.RunCells);
    }
}

bool TXLSCellStore::LocateCellInRow(int32_t col, int32_t row, TXLSCellRef& ref) const {
    if (row < 0 || col < 0) return false;
    if (cache_.Row != row && !CacheRow(row)) return false;
    if (col >= cache_.ColCount || SeekInCachedRow(col) != col) return false;
    ref.Tag = cache_.RunTag;
    ref.Payload = cache_.RunPayload + size_t(col - cache_.RunCol) * cache_.RunSize;
    ref.End = cache_.Vector + cache_.Length;
    return true;
}

void TXLSCellStore::ThrowInvalidTag() { cellcode::ThrowInvalidTag(); }

bool TXLSCellStore::ReadRowRecord(int32_t row, TXLSRowRecord& record) const {
    size_t avail = 0;
    const uint8_t* v = RowVector(row, avail);
    if (!v) return false;
    record.Options = RowOptions(v);
    record.Style = RowStyle(v);
    record.OutlineLevel = RowOutlineLevel(v);
    record.Height = RowHeight(v);
    return true;
}

// ---- Used area ------------------------------------------------------------------------------

void TXLSCellStore::SetUsedArea(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) {
    usedArea_ = {firstRow, lastRow, firstCol, lastCol};
}

void TXLSCellStore::RecalcUsedArea() {
    if (blocks_.empty()) return;
    int32_t firstRow = INT32_MAX, firstCol = INT32_MAX;
    int32_t lastRow = -2147483646, lastCol = -2147483646;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        const RowBlock& block = blocks_[b];
        if (!block.RowOffset) continue;
        for (int r = 0; r < kRowsPerBlock; ++r) {
            const uint8_t* v = nullptr;
            size_t avail = 0;
            if (!block.RowAt(r, v, avail)) continue;
            const int32_t row = static_cast<int32_t>(b) * kRowsPerBlock + r;
            firstRow = std::min(firstRow, row);
            lastRow = std::max(lastRow, row);
            const size_t length = RowLength(v, avail);
            const int32_t colCount = ColCount(v);
            if (colCount == 0) continue;
            // The first cell's column: after the row's leading gap bytes.
            RunReader runs(v, length);
            Run first;
            if (runs.Next(first)) firstCol = std::min(firstCol, first.Col);
            lastCol = std::max(lastCol, colCount - 1);
        }
    }
    if (firstCol > 16384 || lastCol > 16384 || firstRow > 1048576 || lastRow > 1048576)
        firstRow = lastRow = firstCol = lastCol = 0;
    usedArea_ = {firstRow, lastRow, firstCol, lastCol};
}

// ---- Introspection --------------------------------------------------------------------------

std::vector<uint8_t> TXLSCellStore::RowVectorBytes(int32_t row) const {
    size_t avail = 0;
    const uint8_t* v = RowVector(row, avail);
    if (!v) return {};
    return std::vector<uint8_t>(v, v + RowLength(v, avail));
}

size_t TXLSCellStore::BlockCount() const { return blocks_.size(); }

size_t TXLSCellStore::EncodedBytes() const {
    size_t total = 0;
    for (const RowBlock& block : blocks_) {
        total += block.Data.size();
        if (block.Loose)
            for (int r = 0; r < kRowsPerBlock; ++r) total += block.Loose[r].size();
    }
    return total;
}

} // namespace tessaly
