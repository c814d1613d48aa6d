#pragma once
// Walks the stored cells of one sheet in row-major order, touching only rows that exist and
// cells that are stored: a sparse sheet costs what it holds, not its used area. It reads the
// row encoding run by run, so the next cell of a run costs a few instructions.

#include <cstddef>
#include <cstdint>

#include "workbook/XLSCellStore.h"

namespace tessaly {

namespace cellcode {
struct Run;
}

// Cells stored during the walk are met when they lie ahead of the last cell given: a store
// changes the store's version, and the walker then finds its place again from that cell.
class TXLSCellWalker {
public:
    explicit TXLSCellWalker(const TXLSCellStore& store) : store_(store) {}

    // The next stored cell; false when every cell has been visited.
    bool Next(int32_t& col, int32_t& row) {
        TXLSCellRef ref;
        return Next(col, row, ref);
    }
    // The same with the cell's reference, which reads its value without a look-up; valid until
    // the next store into the sheet.
    bool Next(int32_t& col, int32_t& row, TXLSCellRef& ref) {
        if (left_ == 0 || version_ != store_.version_) return Step(col, row, ref);
        --left_;
        ++col_;
        payload_ += stride_;
        col = col_;
        row = row_;
        ref = {tag_, payload_, rowEnd_};
        return true;
    }

private:
    bool Step(int32_t& col, int32_t& row, TXLSCellRef& ref);
    bool FindFrom(int64_t row, int64_t fromCol);
    bool NextRunInRow();
    bool SeekInRow(int32_t fromCol);
    void EnterRun(const cellcode::Run& run, uint32_t skip);

    const TXLSCellStore& store_;
    uint64_t version_ = 0;
    bool ended_ = false;
    // The last cell given: (col_, row_), tag_ and payload_ its reference; left_ more cells of
    // the run follow it, stride_ bytes apart.
    int32_t col_ = -1;
    int32_t row_ = -1;
    uint8_t tag_ = 0;
    const uint8_t* payload_ = nullptr;
    uint32_t stride_ = 0;
    uint32_t left_ = 0;
    // The row vector being read, and where its next run (or gap) starts.
    const uint8_t* vector_ = nullptr;
    const uint8_t* rowEnd_ = nullptr;
    size_t length_ = 0;
    size_t pos_ = 0;
    int32_t posCol_ = 0;
};

} // namespace tessaly
