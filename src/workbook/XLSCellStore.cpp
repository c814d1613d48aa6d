#include "workbook/XLSCellStore.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "core/ByteOrder.h"
#include "core/Exception.h"
#include "core/Format.h"
#include "workbook/WbDataSST.h"
#include "workbook/WbDataStyleSheet.h"
#include "workbook/XLSCellArena.h"
#include "workbook/XLSCellBlocks.h"

namespace tessaly {

using namespace cellcode;

namespace {

constexpr size_t kMaxBlockBytes = INT32_MAX;

void CheckRow(int32_t row) {
    if (row < 0 || row > kMaxRow) throw Exception(Format("Row %d is outside the sheet", row));
}

[[noreturn]] void ThrowOutside(int32_t col, int32_t row) {
    throw Exception(Format("Cell C=%d,R=%d is outside the sheet", col, row));
}

inline void CheckCell(int32_t col, int32_t row) {
    if (static_cast<uint32_t>(col) > kMaxCol || static_cast<uint32_t>(row) > kMaxRow) ThrowOutside(col, row);
}

void WriteRowRecord(uint8_t* v, const TXLSRowRecord& record) {
    SetRowRecord(v, record.Options, record.Style, record.OutlineLevel, record.Height);
}

// Moves the offsets of the rows that lie behind `offset` in Data by `delta` (branch-free, so
// that the compiler can do the 256 rows in vector steps).
void ShiftRowsBehind(int32_t* rowOffset, size_t offset, int32_t delta) {
    const auto at = static_cast<int32_t>(offset);
    for (int r = 0; r < kRowsPerBlock; ++r) rowOffset[r] += rowOffset[r] > at ? delta : 0;
}

} // namespace

TXLSCellStore::TXLSCellStore(TWbDataSST& sst, TWbDataStyleSheet& styles)
    : TXLSCellStore(sst, styles, std::make_shared<CellArena>()) {}

TXLSCellStore::TXLSCellStore(TWbDataSST& sst, TWbDataStyleSheet& styles, std::shared_ptr<CellArena> arena)
    : sst_(sst), styles_(styles), arena_(arena ? std::move(arena) : std::make_shared<CellArena>()),
      encoder_(std::make_unique<RowEncoder>()) {
    blocks_.resize(1);
}

TXLSCellStore::~TXLSCellStore() = default;

// ---- Cells ----------------------------------------------------------------------------------

uint8_t TXLSCellStore::PackNumberBase(double value) {
    int32_t n;
    return PackNumber(value, n);
}

void TXLSCellStore::StoreNumber(int32_t col, int32_t row, double value, uint16_t style) {
    int32_t n = 0;
    const uint8_t base = PackNumber(value, n);
    uint8_t payload[10];
    size_t at = 0;
    if (style) {
        StoreU16(payload, style);
        at = 2;
    }
    switch (base) {
        case kInt8:
            payload[at++] = static_cast<uint8_t>(static_cast<int8_t>(n));
            break;
        case kInt16:
            StoreU16(payload + at, static_cast<uint16_t>(static_cast<int16_t>(n)));
            at += 2;
            break;
        case kInt32:
        case kHundredths:
        case kTenThousandths:
            StoreU32(payload + at, static_cast<uint32_t>(n));
            at += 4;
            break;
        default:
            StoreF64(payload + at, value);
            at += 8;
            break;
    }
    StoreFixed(col, row, static_cast<uint8_t>(base | (style ? kTagStyle : 0)), payload, at, style, -1);
}

// ---- Other constant cells -------------------------------------------------------------------

void TXLSCellStore::StoreBlank(int32_t col, int32_t row, uint16_t style) {
    uint8_t payload[2];
    StoreU16(payload, style);
    StoreFixed(col, row, kBlank | kTagStyle, payload, 2, style, -1);
}

void TXLSCellStore::StoreBoolean(int32_t col, int32_t row, bool value, uint16_t style) {
    uint8_t payload[3];
    size_t at = 0;
    if (style) StoreU16(payload, style), at = 2;
    payload[at++] = value ? 1 : 0;
    StoreFixed(col, row, static_cast<uint8_t>(kBoolean | (style ? kTagStyle : 0)), payload, at, style, -1);
}

void TXLSCellStore::StoreError(int32_t col, int32_t row, uint8_t code, uint16_t style) {
    uint8_t payload[3];
    size_t at = 0;
    if (style) StoreU16(payload, style), at = 2;
    payload[at++] = code;
    StoreFixed(col, row, static_cast<uint8_t>(kError | (style ? kTagStyle : 0)), payload, at, style, -1);
}

void TXLSCellStore::StoreSharedString(int32_t col, int32_t row, uint32_t index, uint16_t style) {
    uint8_t payload[6];
    size_t at = 0;
    if (style) StoreU16(payload, style), at = 2;
    uint8_t base;
    if (index <= 0xFFFF) {
        base = kString16;
        StoreU16(payload + at, static_cast<uint16_t>(index));
        at += 2;
    } else {
        base = kString32;
        StoreU32(payload + at, index);
        at += 4;
    }
    StoreFixed(col, row, static_cast<uint8_t>(base | (style ? kTagStyle : 0)), payload, at, style, index);
}

void TXLSCellStore::StoreText(int32_t col, int32_t row, std::u16string_view text, uint16_t style) {
    // Check what can fail before the text enters the table, so a refused cell adds no string.
    CheckCell(col, row);
    styles_.XFAt(style);
    const int32_t index = sst_.FindOrAddString(text);
    StoreSharedString(col, row, static_cast<uint32_t>(index), style);
}

inline void TXLSCellStore::Resize(ByteBuffer& buffer, size_t newSize) {
    if (newSize > kMaxBlockBytes) throw Exception("Too many cell data in 256 rows");
    buffer.resize(newSize);
}

// A cell right of a row's last cell, the row being the last thing in `buffer` (from `offset` on):
// it joins the row's last run (same fixed tag, room left) or starts a run of its own after the
// gap bytes. This is what nearly every store of a reader is (cells of a row left to right), so
// it costs no re-encoding and no look-up. False, and nothing done, when the row already reaches
// the cell's column.
[[gnu::always_inline]] inline bool TXLSCellStore::AppendCell(ByteBuffer& buffer, size_t offset, int32_t col,
                                                             uint8_t tag, const uint8_t* payload, size_t size) {
    const uint8_t* v = buffer.data() + offset;
    const uint32_t colCount = ColCount(v);
    if (static_cast<uint32_t>(col) < colCount) return false;
    const size_t end = buffer.size();
    if (static_cast<uint32_t>(col) == colCount && colCount > 0) {
        const auto lastRun = static_cast<size_t>(LastRunOffset(v));
        // A variable entry holds one cell: a formula never joins the one before it.
        if (v[lastRun + 1] == tag && !(tag & kTagVariable) && v[lastRun] < kMaxRunCells) {
            Resize(buffer, end + size);
            uint8_t* w = buffer.data() + offset;
            CopyPayload(buffer.data() + end, payload, size);
            ++w[lastRun];
            SetColCount(w, colCount + 1);
            return true;
        }
    }
    const auto gap = static_cast<int32_t>(static_cast<uint32_t>(col) - colCount);
    const bool variable = (tag & kTagVariable) != 0;
    Resize(buffer, end + GapBytes(gap) + (variable ? 4 : 2) + size);
    uint8_t* w = buffer.data() + offset;
    uint8_t* run = WriteGap(buffer.data() + end, gap);
    run[0] = 1;
    run[1] = tag;
    uint8_t* at = run + 2;
    if (variable) {
        StoreU16(at, static_cast<uint16_t>(size));
        at += 2;
    }
    CopyPayload(at, payload, size);
    SetLastRunOffset(w, static_cast<size_t>(run - w));
    SetColCount(w, static_cast<uint32_t>(col) + 1);
    return true;
}

// Every cell store: check the position, take the uses of the style and the string, place the
// cell; on any failure the uses are given back and the cell is not stored.
void TXLSCellStore::StoreFixed(int32_t col, int32_t row, uint8_t tag, const uint8_t* payload,
                               size_t size, uint16_t style, int64_t sstIndex) {
    CheckCell(col, row);
    styles_.AddXFUse(style);
    if (sstIndex >= 0) {
        try {
            if (sstIndex > INT32_MAX) throw Exception("SST String is Nil");
            sst_.AddStringRef(static_cast<int32_t>(sstIndex));
        } catch (...) {
            styles_.ReleaseXFUse(style);
            throw;
        }
    }
    try {
        Changed();
        if (row != hot_.Row || !AppendCell(blocks_[hot_.Block].Data, hot_.Offset, col, tag, payload, size))
            Place(col, row, tag, payload, size);
    } catch (...) {
        if (sstIndex >= 0) sst_.ReleaseString(static_cast<int32_t>(sstIndex));
        styles_.ReleaseXFUse(style);
        throw;
    }
}

void TXLSCellStore::StoreFormula() {
    struct ClearHelper {
        TXLSFormulaHelper& helper;
        ~ClearHelper() { helper.Clear(); }
    } clearAfterwards{helper_};

    static const uint8_t kBaseOfResult[10] = {0, 0, 0, 0, 0, 0, kNumberFormula, kTextFormula,
                                              kBooleanFormula, kErrorFormula};
    const auto kind = static_cast<uint8_t>(helper_.ResultKind());
    if (kind < 6 || kind > 9) throw Exception("Invalid formula cell type");
    CheckCell(helper_.Col, helper_.Row);
    BuildFormulaPayload();
    const uint16_t style = helper_.Style;
    const auto tag = static_cast<uint8_t>(kBaseOfResult[kind] | kTagVariable | (style ? kTagStyle : 0));
    StoreFixed(helper_.Col, helper_.Row, tag, formula_.data(), formula_.size(), style, -1);
}

// ---- Rows -----------------------------------------------------------------------------------

RowBlock& TXLSCellStore::BlockForRow(int32_t row) {
    const size_t index = static_cast<size_t>(row) / kRowsPerBlock;
    if (index >= blocks_.size()) blocks_.resize(index + 1);
    return blocks_[index];
}

// Creates the row (with the preset record) when it does not exist yet.
void TXLSCellStore::EnsureRow(RowBlock& block, int local) {
    if (!block.RowOffset) {
        block.RowOffsetSpace.UseArena(arena_.get());
        block.RowOffsetSpace.resize(kRowsPerBlock * sizeof(int32_t));   // the arena aligns it
        block.RowOffset = reinterpret_cast<int32_t*>(block.RowOffsetSpace.data());
        std::fill_n(block.RowOffset, kRowsPerBlock, -1);
        block.Data.UseArena(arena_.get());
    }
    if (block.RowOffset[local] >= 0) return;
    hot_.Row = -1;   // the new row comes behind the row being filled
    uint8_t head[kRowHeadSize];
    SetColCount(head, 0);
    SetLastRunOffset(head, kRowHeadSize);
    WriteRowRecord(head, TXLSRowRecord());
    if (block.Loose) {
        block.Loose[local].assign(head, head + kRowHeadSize);
        block.RowOffset[local] = 0;
    } else {
        const size_t offset = block.Data.size();
        Resize(block.Data, offset + kRowHeadSize);
        std::memcpy(block.Data.data() + offset, head, kRowHeadSize);
        block.RowOffset[local] = static_cast<int32_t>(offset);
    }
    styles_.AddXFUse(0);   // the preset record names the default format
}

// The row's vector, created when needed, with its block and the bytes of its buffer from the
// vector on.
[[gnu::always_inline]] inline uint8_t* TXLSCellStore::CreateRow(int32_t row, RowBlock*& block, size_t& avail) {
    block = &BlockForRow(row);
    const int local = LocalRow(row);
    EnsureRow(*block, local);
    const uint8_t* v = nullptr;
    block->RowAt(local, v, avail);
    return const_cast<uint8_t*>(v);
}

void TXLSCellStore::StoreRowRecord(int32_t row, const TXLSRowRecord& record) {
    CheckRow(row);
    styles_.AddXFUse(record.Style);
    Changed();
    uint16_t oldStyle = 0;
    try {
        RowBlock* block = nullptr;
        size_t avail = 0;
        uint8_t* v = CreateRow(row, block, avail);
        oldStyle = RowStyle(v);
        WriteRowRecord(v, record);
    } catch (...) {
        styles_.ReleaseXFUse(record.Style);
        throw;
    }
    styles_.ReleaseXFUse(oldStyle);
}

// ---- Placing a cell -------------------------------------------------------------------------
//
// A block keeps its rows back to back in Data. Readers store the cells of a row left to right,
// so the row being filled is moved behind the others once and then grows in place. When cells
// of many rows arrive interleaved instead (which only a strange or hostile file does), every
// store would move bytes of other rows; once a block has moved far more bytes than it holds, it
// keeps each row in a buffer of its own until Compact puts them back into Data.

void TXLSCellStore::Place(int32_t col, int32_t row, uint8_t tag, const uint8_t* payload, size_t size) {
    hot_.Row = -1;
    RowBlock* blockPointer = nullptr;
    size_t avail = 0;
    const uint8_t* v = CreateRow(row, blockPointer, avail);
    RowBlock& block = *blockPointer;
    const int local = LocalRow(row);
    const size_t length = RowLength(v, avail);
    if (col >= ColCount(v)) {
        // The row grows at its end: in its own buffer, or moved behind the other rows of its
        // block, where it becomes the row being filled.
        ByteBuffer* buffer = &block.Data;
        size_t offset = 0;
        if (block.Loose) {
            buffer = &block.Loose[local];
        } else {
            offset = static_cast<size_t>(block.RowOffset[local]);
            if (offset + length != block.Data.size()) offset = MoveRowToEnd(block, local, offset, length);
        }
        AppendCell(*buffer, offset, col, tag, payload, size);
        if (!block.Loose) hot_ = {row, static_cast<size_t>(row) / kRowsPerBlock, offset};
    } else {
        const ReplacedCell old = encoder_->EncodeWithCell(v, length, col, tag, payload, size);
        if (block.Loose)
            block.Loose[local].assign(encoder_->Data(), encoder_->Data() + encoder_->Length());
        else
            Splice(block, static_cast<size_t>(block.RowOffset[local]), length, encoder_->Data(), encoder_->Length());
        Release(old);
    }
    if (block.MovedBytes > 64 * block.Data.size() + 65536) {
        hot_.Row = -1;
        Unpack(block);
    }
}

// Moves a row vector behind all others of its block, so that it can grow in place.
size_t TXLSCellStore::MoveRowToEnd(RowBlock& block, int local, size_t offset, size_t length) {
    uint8_t* data = block.Data.data();
    const size_t total = block.Data.size();
    scratch_.assign(data + offset, data + offset + length);
    std::memmove(data + offset, data + offset + length, total - offset - length);
    ShiftRowsBehind(block.RowOffset, offset, -static_cast<int32_t>(length));
    const size_t newOffset = total - length;
    std::memcpy(data + newOffset, scratch_.data(), length);
    block.RowOffset[local] = static_cast<int32_t>(newOffset);
    block.MovedBytes += total - offset;
    return newOffset;
}

// Puts `newLength` bytes over the row vector of `length` bytes at `offset`; the rows behind it
// move by the change in length.
void TXLSCellStore::Splice(RowBlock& block, size_t offset, size_t length, const uint8_t* bytes, size_t newLength) {
    const size_t total = block.Data.size();
    const size_t tail = total - offset - length;
    if (newLength > length) {
        Resize(block.Data, total + newLength - length);
        uint8_t* data = block.Data.data();
        std::memmove(data + offset + newLength, data + offset + length, tail);
    } else if (newLength < length) {
        uint8_t* data = block.Data.data();
        std::memmove(data + offset + newLength, data + offset + length, tail);
        block.Data.resize(total - (length - newLength));
    }
    if (tail && newLength != length) {
        const int32_t delta = static_cast<int32_t>(newLength) - static_cast<int32_t>(length);
        ShiftRowsBehind(block.RowOffset, offset, delta);
        block.MovedBytes += tail;
    }
    std::memcpy(block.Data.data() + offset, bytes, newLength);
}

// Takes every row of the block out of Data into a buffer of its own.
void TXLSCellStore::Unpack(RowBlock& block) {
    block.Loose.reset(new ByteBuffer[kRowsPerBlock]);
    for (int r = 0; r < kRowsPerBlock; ++r) {
        const int32_t offset = block.RowOffset[r];
        if (offset < 0) continue;
        const uint8_t* v = block.Data.data() + offset;
        const size_t length = RowLength(v, block.Data.size() - static_cast<size_t>(offset));
        block.Loose[r].assign(v, v + length);
        block.RowOffset[r] = 0;
    }
    block.Data = ByteBuffer(arena_.get());
    block.MovedBytes = 0;
}

// Puts the rows of a block back into Data, in row order.
void TXLSCellStore::Pack(RowBlock& block) {
    size_t total = 0;
    for (int r = 0; r < kRowsPerBlock; ++r)
        if (block.RowOffset[r] >= 0) total += block.Loose[r].size();
    if (total > kMaxBlockBytes) throw Exception("Too many cell data in 256 rows");
    ByteBuffer data(arena_.get());
    data.reserve(total);
    for (int r = 0; r < kRowsPerBlock; ++r) {
        if (block.RowOffset[r] < 0) continue;
        block.RowOffset[r] = static_cast<int32_t>(data.size());
        data.append(block.Loose[r].data(), block.Loose[r].size());
    }
    block.Data = std::move(data);
    block.Loose.reset();
    block.MovedBytes = 0;
}

void TXLSCellStore::Release(const ReplacedCell& old) {
    if (!old.Replaced) return;
    if (old.String >= 0) sst_.ReleaseString(static_cast<int32_t>(old.String));
    styles_.ReleaseXFUse(old.Style);
}

// ---- Clearing and compacting ----------------------------------------------------------------

void TXLSCellStore::ReleaseCell(uint8_t tag, const uint8_t* payload) {
    const uint8_t base = tag & kBaseMask;
    const uint8_t* value = payload + ((tag & kTagStyle) && !(tag & kTagVariable) ? 2 : 0);
    if (base == kString16) sst_.ReleaseString(LoadU16(value));
    if (base == kString32) sst_.ReleaseString(static_cast<int32_t>(LoadU32(value)));
    styles_.ReleaseXFUse(CellStyle(tag, payload));
}

void TXLSCellStore::ClearCells() {
    // Give back the uses that the cells and rows hold; a damaged row gives back what it can.
    for (const RowBlock& block : blocks_) {
        if (!block.RowOffset) continue;
        for (int r = 0; r < kRowsPerBlock; ++r) {
            try {
                const uint8_t* v = nullptr;
                size_t avail = 0;
                if (!block.RowAt(r, v, avail)) continue;
                const size_t length = RowLength(v, avail);
                styles_.ReleaseXFUse(RowStyle(v));
                RunReader runs(v, length);
                Run run;
                while (runs.Next(run))
                    for (uint32_t i = 0; i < run.Cells; ++i) ReleaseCell(run.Tag, run.Payload + i * run.Size);
            } catch (const Exception&) {
            }
        }
    }
    blocks_.clear();
    blocks_.resize(1);
    usedArea_ = TXLSUsedArea();
    Changed();
    hot_.Row = -1;
}

void TXLSCellStore::ReplaceRowVectorBytes(int32_t row, std::span<const uint8_t> bytes) {
    CheckRow(row);
    Changed();
    hot_.Row = -1;
    RowBlock& block = BlockForRow(row);
    const int local = LocalRow(row);
    EnsureRow(block, local);
    if (block.Loose) {
        block.Loose[local].assign(bytes.data(), bytes.data() + bytes.size());
        return;
    }
    const auto offset = static_cast<size_t>(block.RowOffset[local]);
    const size_t length = RowLength(block.Data.data() + offset, block.Data.size() - offset);
    scratch_.assign(bytes.begin(), bytes.end());
    Splice(block, offset, length, scratch_.data(), scratch_.size());
}

void TXLSCellStore::Compact() {
    Changed();   // the buffers move
    hot_.Row = -1;
    for (RowBlock& block : blocks_) {
        if (block.Loose) Pack(block);
        block.Data.shrink_to_fit();
    }
    blocks_.shrink_to_fit();
    scratch_ = {};
    formula_ = {};
    encoder_->Release();
}

} // namespace tessaly
