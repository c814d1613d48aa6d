#pragma once
// The byte encoding of the cell store's row vectors: tags, payload sizes, the row head, the
// packing of numbers, and the one reader of a row's runs and gaps that every walk over a row
// uses. Internal to the workbook model.
//
// Row vector: row head (12 bytes, below) | runs...
//   gap byte      0x80 + n             n (1..127) columns without a cell
//   fixed run     count (1..127), tag  then count payloads of FixedSize(tag) bytes
//   variable      1, tag | 0x80, u16 length, then length payload bytes (formula cells)

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ByteOrder.h"
#include "workbook/XLSCellArena.h"

namespace tessaly::cellcode {

constexpr int kRowsPerBlock = 256;
// The row's place in its block (rows are never negative here).
inline int LocalRow(int32_t row) { return static_cast<int>(static_cast<uint32_t>(row) % kRowsPerBlock); }
constexpr int kMaxRunCells = 127;
constexpr uint8_t kTagStyle = 0x40;
constexpr uint8_t kTagVariable = 0x80;
constexpr uint8_t kBaseMask = 0x1F;

enum Base : uint8_t {
    kBlank = 1,
    kInt8 = 2,
    kInt16 = 3,
    kInt32 = 4,
    kHundredths = 5,
    kTenThousandths = 6,
    kFloat32 = 7,
    kDouble = 8,
    kString16 = 9,
    kString32 = 10,
    kBoolean = 11,
    kError = 12,
    kNumberFormula = 20,
    kTextFormula = 21,
    kBooleanFormula = 22,
    kErrorFormula = 23,
};

constexpr std::array<uint8_t, 256> MakeFixedSizes() {
    // Value sizes by base code; a blank has no value and exists only with its style.
    constexpr uint8_t kValueSize[13] = {0, 0, 1, 2, 4, 4, 4, 4, 8, 2, 4, 1, 1};
    std::array<uint8_t, 256> sizes{};
    for (int tag = 0; tag < 256; ++tag) {
        if (tag & 0xA0) continue;   // variable entries and the unused bit 5
        const int base = tag & kBaseMask;
        if (base < kBlank || base > kError) continue;
        const bool styled = (tag & kTagStyle) != 0;
        if (base == kBlank && !styled) continue;
        sizes[tag] = static_cast<uint8_t>(kValueSize[base] + (styled ? 2 : 0));
    }
    return sizes;
}

// Payload size of a fixed-run tag (style included); 0 for a tag that cannot head a fixed run.
inline constexpr std::array<uint8_t, 256> kFixedSize = MakeFixedSizes();

inline bool IsVariableTag(uint8_t tag) {
    const uint8_t base = tag & kBaseMask;
    return (tag & 0xA0) == kTagVariable && base >= kNumberFormula && base <= kErrorFormula;
}

[[noreturn]] void ThrowInvalidTag();     // "Invalid XLate code"
[[noreturn]] void ThrowDamagedRow();     // a run or payload that does not fit its row

// ---- Row head -------------------------------------------------------------------------------
//
// ColCount (u16): highest stored column + 1 | LastRunOffset (i32): from the vector's start to the
// head of its last run (the head's size when the row has no cell) | the row record: Options (u8),
// Style (u16), OutlineLevel (u8), Height (i16, twips).

constexpr size_t kRowHeadSize = 12;
constexpr size_t kColCountAt = 0;
constexpr size_t kLastRunOffsetAt = 2;
constexpr size_t kOptionsAt = 6;
constexpr size_t kRowStyleAt = 7;
constexpr size_t kOutlineLevelAt = 9;
constexpr size_t kHeightAt = 10;

inline uint16_t ColCount(const uint8_t* v) { return LoadU16(v + kColCountAt); }
inline int32_t LastRunOffset(const uint8_t* v) { return LoadI32(v + kLastRunOffsetAt); }
inline uint8_t RowOptions(const uint8_t* v) { return v[kOptionsAt]; }
inline uint16_t RowStyle(const uint8_t* v) { return LoadU16(v + kRowStyleAt); }
inline uint8_t RowOutlineLevel(const uint8_t* v) { return v[kOutlineLevelAt]; }
inline int16_t RowHeight(const uint8_t* v) { return LoadI16(v + kHeightAt); }

inline void SetColCount(uint8_t* v, uint32_t n) { StoreU16(v + kColCountAt, static_cast<uint16_t>(n)); }
inline void SetLastRunOffset(uint8_t* v, size_t n) { StoreU32(v + kLastRunOffsetAt, static_cast<uint32_t>(n)); }
inline void SetRowRecord(uint8_t* v, uint8_t options, uint16_t style, uint8_t outlineLevel, int16_t height) {
    v[kOptionsAt] = options;
    StoreU16(v + kRowStyleAt, style);
    v[kOutlineLevelAt] = outlineLevel;
    StoreU16(v + kHeightAt, static_cast<uint16_t>(height));
}

// ---- Runs -----------------------------------------------------------------------------------

// Length of the run (fixed or variable) at `run`, with `avail` bytes left in the row; a gap
// byte or anything that does not fit throws.
inline size_t RunLength(const uint8_t* run, size_t avail) {
    if (avail < 2 || (run[0] & 0x80) || run[0] == 0) ThrowDamagedRow();
    const uint8_t tag = run[1];
    size_t length;
    if (tag & kTagVariable) {
        if (!IsVariableTag(tag)) ThrowInvalidTag();
        if (run[0] != 1 || avail < 4) ThrowDamagedRow();
        length = 4 + size_t(LoadU16(run + 2));
    } else {
        const size_t size = kFixedSize[tag];
        if (size == 0) ThrowInvalidTag();
        length = 2 + size_t(run[0]) * size;
    }
    if (length > avail) ThrowDamagedRow();
    return length;
}

// Length of the row vector at `v`, checked against the `avail` bytes that follow it in its block.
inline size_t RowLength(const uint8_t* v, size_t avail) {
    if (avail < kRowHeadSize) ThrowDamagedRow();
    const int32_t last = LastRunOffset(v);
    if (ColCount(v) == 0) {
        if (last != static_cast<int32_t>(kRowHeadSize)) ThrowDamagedRow();
        return kRowHeadSize;
    }
    if (last < static_cast<int32_t>(kRowHeadSize) || static_cast<size_t>(last) >= avail) ThrowDamagedRow();
    return static_cast<size_t>(last) + RunLength(v + last, avail - static_cast<size_t>(last));
}

// One run of a row: Cells cells of tag Tag from column Col on; its head lies at byte Pos of the
// vector and the next run or gap starts at byte End. A fixed run holds Cells payloads of Size
// bytes each from Payload on; a variable entry is one cell whose Size payload bytes start at
// Payload, right after its 16-bit length.
struct Run {
    int32_t Col;
    uint32_t Cells;
    uint8_t Tag;
    const uint8_t* Payload;
    size_t Size;
    size_t Pos;
    size_t End;
};

// Reads the runs of a row vector from left to right, counting the gap bytes between them into
// the columns; every run is checked against the row's end. It starts at the row's first run,
// or at byte `pos` (the start of a run or of a gap) that stands at column `col`.
class RunReader {
public:
    RunReader(const uint8_t* v, size_t length, size_t pos = kRowHeadSize, int32_t col = 0)
        : v_(v), length_(length), pos_(pos), col_(col) {}

    // The next run; false at the row's end.
    bool Next(Run& run) {
        while (pos_ < length_ && (v_[pos_] & 0x80)) {
            if (v_[pos_] == 0x80) ThrowDamagedRow();
            col_ += v_[pos_++] & 0x7F;
        }
        if (pos_ >= length_) return false;
        const size_t runLength = RunLength(v_ + pos_, length_ - pos_);
        const uint8_t tag = v_[pos_ + 1];
        run.Col = col_;
        run.Tag = tag;
        run.Pos = pos_;
        run.End = pos_ + runLength;
        if (tag & kTagVariable) {
            run.Cells = 1;
            run.Payload = v_ + pos_ + 4;
            run.Size = runLength - 4;
        } else {
            run.Cells = v_[pos_];
            run.Payload = v_ + pos_ + 2;
            run.Size = kFixedSize[tag];
        }
        col_ += static_cast<int32_t>(run.Cells);
        pos_ = run.End;
        return true;
    }
    // Where the reader stands: after the last run returned (and, at the row's end, its gaps).
    size_t Pos() const { return pos_; }
    int32_t Col() const { return col_; }

private:
    const uint8_t* v_;
    size_t length_;
    size_t pos_;
    int32_t col_;
};

// ---- Writing --------------------------------------------------------------------------------

// The number of gap bytes for `gap` empty columns, and writing them at `out` (returns the end).
inline size_t GapBytes(int32_t gap) {
    if (gap <= 0) return 0;   // the common case, without the division
    return static_cast<size_t>(gap / 127 + (gap % 127 ? 1 : 0));
}
inline uint8_t* WriteGap(uint8_t* out, int32_t gap) {
    for (; gap >= 127; gap -= 127) *out++ = 0xFF;
    if (gap > 0) *out++ = static_cast<uint8_t>(0x80 + gap);
    return out;
}

// Copies a cell's payload with fixed-size moves, which cost no library call; the two moves of
// each size overlap instead of running past either end.
inline void CopyPayload(uint8_t* to, const uint8_t* from, size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + n - 2, from + n - 2, 2);
    } else if (n == 1) {
        *to = *from;
    }
}

// The style of a cell from its tag and payload (for a variable entry the bytes after its length,
// which start with the flags byte).
inline uint16_t CellStyle(uint8_t tag, const uint8_t* payload) {
    if (!(tag & kTagStyle)) return 0;
    return LoadU16(payload + ((tag & kTagVariable) ? 1 : 0));
}

// The packing of a number: its base code (2 to 8) and, for bases 2 to 6, the integer stored.
//   Integral values by their range: 8, 16 or 32 bits (the lowest 32-bit one is −2147483646),
//   beyond that a double.
//   Otherwise A = value × 10000; when A lies within 1e-8 of an integer N inside 32 bits: N/100
//   when N is divisible by 100 (base 5), else N (base 6) - but only when that quotient, read
//   back as N/100.0 or N/10000.0, is the value itself. A value a hair beside a decimal (the
//   cached result of a formula, −0.1000000000003638) or a tiny one (5e-13) is kept as the double:
//   packing it would hand back another number than the file holds.
//   Anything else is kept as the double itself.
// Integer conversions stand in for floor and round here: they cost no library call.
inline uint8_t PackNumber(double value, int32_t& n) {
    // Outside 32 bits neither an integer nor A fits (NaN fails this test too).
    if (!(value > -2147483649.0 && value < 2147483648.0)) return kDouble;
    const auto whole = static_cast<int32_t>(value);   // truncated
    if (static_cast<double>(whole) == value) {
        n = whole;
        if (whole >= -128 && whole <= 127) return kInt8;
        if (whole >= -32768 && whole <= 32767) return kInt16;
        return whole >= -2147483646 ? kInt32 : kDouble;
    }
    const double a = value * 10000.0;
    if (!(a > -2147483648.5 && a < 2147483647.5)) return kDouble;
    // N is A rounded to the nearest integer. Only an A within 1e-8 of N is taken, and there
    // adding a half and truncating gives the same N whichever way halves would round.
    const auto rounded = static_cast<int32_t>(a < 0 ? a - 0.5 : a + 0.5);
    const double diff = static_cast<double>(rounded) - a;
    if (!(diff > -1e-8 && diff < 1e-8)) return kDouble;
    // A whole N/10000 would be an integer, and the value is not one.
    if (rounded % 10000 == 0) return kDouble;
    if (rounded % 100 == 0) {
        if (rounded / 100 / 100.0 != value) return kDouble;
        n = rounded / 100;
        return kHundredths;
    }
    if (rounded / 10000.0 != value) return kDouble;
    n = rounded;
    return kTenThousandths;
}

// What a cell that was replaced held: its uses are given back once the new cell is in place.
struct ReplacedCell {
    bool Replaced = false;
    uint16_t Style = 0;
    int64_t String = -1;
};

// Encodes a row again with one more cell inside its columns (or in place of the cell there),
// canonically: neighbouring cells of one fixed tag in runs of at most 127, gaps as 0xFF bytes
// plus a remainder, formula cells as variable entries.
class RowEncoder {
public:
    // Encodes the row vector `v` of `length` bytes with the cell at `col`; returns what the
    // cell it replaced held. The new vector is Data() .. Data() + Length().
    ReplacedCell EncodeWithCell(const uint8_t* v, size_t length, int32_t col, uint8_t tag, const uint8_t* payload,
                                size_t size);
    const uint8_t* Data() const { return out_.data(); }
    size_t Length() const { return length_; }
    void Release() {
        out_ = {};
        segments_ = {};
    }

private:
    // A stretch of the row: Count cells of one tag from column Col on, their payloads as in Run.
    struct Segment {
        int32_t Col;
        int32_t Count;
        uint8_t Tag;
        const uint8_t* Payload;
        size_t Size;
    };
    std::vector<uint8_t> out_;
    size_t length_ = 0;
    std::vector<Segment> segments_;
};

// ---- Blocks ---------------------------------------------------------------------------------

// Rows b*256 ... b*256+255. Data holds the row vectors back to back (in the order the rows were
// created). RowOffset stays unallocated until the block gets its first row, so that a sheet
// with one far-away row costs little; then it (held by RowOffsetSpace) and Data take their
// memory from the store's arena.
struct RowBlock {
    ByteBuffer Data;
    ByteBuffer RowOffsetSpace;
    int32_t* RowOffset = nullptr;
    // While set, each row of the block lives in a buffer of its own (RowOffset then only tells
    // which rows exist) and Data is empty.
    std::unique_ptr<ByteBuffer[]> Loose;
    size_t MovedBytes = 0;   // bytes of other rows moved by stores into this block

    // The row's vector and the bytes of its buffer from the vector on; false when there is no
    // such row.
    bool RowAt(int local, const uint8_t*& v, size_t& avail) const {
        if (!RowOffset || RowOffset[local] < 0) return false;
        if (Loose) {
            v = Loose[local].data();
            avail = Loose[local].size();
        } else {
            const auto offset = static_cast<size_t>(RowOffset[local]);
            if (offset > Data.size()) ThrowDamagedRow();
            v = Data.data() + offset;
            avail = Data.size() - offset;
        }
        if (avail < kRowHeadSize) ThrowDamagedRow();
        return true;
    }
};

} // namespace tessaly::cellcode
