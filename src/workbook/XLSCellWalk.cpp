#include "workbook/XLSCellWalk.h"

#include <algorithm>

#include "workbook/XLSCellBlocks.h"

namespace tessaly {

using namespace cellcode;

// Stands `skip` cells into `run`.
[[gnu::always_inline]] inline void TXLSCellWalker::EnterRun(const Run& run, uint32_t skip) {
    col_ = run.Col + static_cast<int32_t>(skip);
    tag_ = run.Tag;
    left_ = run.Cells - 1 - skip;
    if (run.Tag & kTagVariable) {
        payload_ = run.Payload - 2;   // a reference to a variable entry points at its length
        stride_ = 0;
    } else {
        payload_ = run.Payload + size_t{skip} * run.Size;
        stride_ = static_cast<uint32_t>(run.Size);
    }
}

// Stands on the next run of the row, at its first cell; false at the row's end.
[[gnu::always_inline]] inline bool TXLSCellWalker::NextRunInRow() {
    RunReader runs(vector_, length_, pos_, posCol_);
    Run run;
    if (!runs.Next(run)) return false;
    pos_ = runs.Pos();
    posCol_ = runs.Col();
    EnterRun(run, 0);
    return true;
}

// Leaving a run, or the first step, or a step after a store.
bool TXLSCellWalker::Step(int32_t& col, int32_t& row, TXLSCellRef& ref) {
    if (ended_) return false;
    bool found;
    if (version_ == store_.version_ && vector_) {
        found = NextRunInRow() || FindFrom(int64_t{row_} + 1, 0);
    } else {
        // The first step, or the bytes may have moved: find the first cell after the last one
        // given.
        version_ = store_.version_;
        found = row_ < 0 ? FindFrom(0, 0) : FindFrom(row_, int64_t{col_} + 1);
    }
    if (!found) {
        ended_ = true;
        return false;
    }
    col = col_;
    row = row_;
    ref = {tag_, payload_, rowEnd_};
    return true;
}

// The first cell at or right of `fromCol` in row `row` or, failing that, in a row below it.
bool TXLSCellWalker::FindFrom(int64_t row, int64_t fromCol) {
    const auto rowLimit = static_cast<int64_t>(store_.blocks_.size()) * kRowsPerBlock;
    for (; row < rowLimit; ++row, fromCol = 0) {
        const RowBlock& block = store_.blocks_[static_cast<size_t>(row / kRowsPerBlock)];
        if (!block.RowOffset) {
            row += kRowsPerBlock - 1 - row % kRowsPerBlock;   // a block without rows
            continue;
        }
        const uint8_t* v = nullptr;
        size_t avail = 0;
        if (!block.RowAt(LocalRow(static_cast<int32_t>(row)), v, avail)) continue;
        vector_ = v;
        length_ = RowLength(v, avail);
        rowEnd_ = v + length_;
        pos_ = kRowHeadSize;
        posCol_ = 0;
        row_ = static_cast<int32_t>(row);
        if (fromCol >= ColCount(v)) continue;
        if (fromCol == 0 ? NextRunInRow() : SeekInRow(static_cast<int32_t>(fromCol))) return true;
    }
    return false;
}

// Stands on the first cell of the row at or right of `fromCol`; false when there is none.
bool TXLSCellWalker::SeekInRow(int32_t fromCol) {
    RunReader runs(vector_, length_, pos_, posCol_);
    Run run;
    do {
        if (!runs.Next(run)) return false;
    } while (run.Col + static_cast<int64_t>(run.Cells) <= fromCol);
    pos_ = runs.Pos();
    posCol_ = runs.Col();
    EnterRun(run, static_cast<uint32_t>(std::max(fromCol - run.Col, 0)));
    return true;
}

} // namespace tessaly
