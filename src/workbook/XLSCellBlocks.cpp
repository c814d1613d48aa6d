#include "workbook/XLSCellBlocks.h"

#include <algorithm>

#include "core/Exception.h"

namespace tessaly::cellcode {

void ThrowInvalidTag() { throw Exception("Invalid XLate code"); }

void ThrowDamagedRow() { throw Exception("Cell store row data is damaged"); }

// The row is split into its runs with the new cell put in, and the runs are encoded again.
// Runs are copied whole (a payload copy per run, not per cell), so even a row stored right to
// left costs little more than moving its bytes.
ReplacedCell RowEncoder::EncodeWithCell(const uint8_t* v, size_t length, int32_t col, uint8_t tag,
                                        const uint8_t* payload, size_t size) {
    std::vector<Segment>& segments = segments_;
    segments.clear();
    const Segment added{col, 1, tag, payload, size};
    bool inserted = false;
    ReplacedCell old;

    RunReader runs(v, length);
    Run r;
    while (runs.Next(r)) {
        const Segment run{r.Col, static_cast<int32_t>(r.Cells), r.Tag, r.Payload, r.Size};
        if (!inserted && col < run.Col) {
            segments.push_back(added);
            inserted = true;
        }
        if (!inserted && col < run.Col + run.Count) {
            // The new cell replaces one of this run's cells: keep what lies left and right of it.
            const bool variable = (r.Tag & kTagVariable) != 0;
            const int32_t left = col - run.Col;
            const uint8_t* oldPayload = variable ? run.Payload : run.Payload + size_t(left) * run.Size;
            old.Replaced = inserted = true;
            old.Style = CellStyle(r.Tag, oldPayload);
            const uint8_t base = r.Tag & kBaseMask;
            const uint8_t* value = oldPayload + ((r.Tag & kTagStyle) ? 2 : 0);
            if (base == kString16) old.String = LoadU16(value);
            if (base == kString32) old.String = LoadU32(value);
            if (left > 0) segments.push_back({run.Col, left, r.Tag, run.Payload, run.Size});
            segments.push_back(added);
            const int32_t right = run.Count - left - 1;
            if (right > 0) segments.push_back({col + 1, right, r.Tag, oldPayload + run.Size, run.Size});
        } else {
            segments.push_back(run);
        }
    }
    if (!inserted) segments.push_back(added);

    // The new vector outgrows the old one by the new payload plus at most a few run heads and
    // one split gap byte.
    if (out_.size() < length + size + 16) out_.resize(length + size + 16);
    uint8_t* const out = out_.data();
    std::memcpy(out, v, kRowHeadSize);
    size_t at = kRowHeadSize;
    int32_t nextCol = 0;
    size_t lastRun = kRowHeadSize;
    size_t openRun = 0;   // offset of the fixed run that the next cells may join; 0 = none
    for (const Segment& segment : segments) {
        const int32_t gap = segment.Col - nextCol;
        if (gap > 0) {
            at = static_cast<size_t>(WriteGap(out + at, gap) - out);
            openRun = 0;
        }
        nextCol = segment.Col + segment.Count;
        if (segment.Tag & kTagVariable) {
            lastRun = at;
            out[at] = 1;
            out[at + 1] = segment.Tag;
            StoreU16(out + at + 2, static_cast<uint16_t>(segment.Size));
            if (segment.Size) std::memcpy(out + at + 4, segment.Payload, segment.Size);
            at += 4 + segment.Size;
            openRun = 0;
            continue;
        }
        const uint8_t* from = segment.Payload;
        for (int32_t remaining = segment.Count; remaining > 0;) {
            int32_t take;
            if (openRun && out[openRun + 1] == segment.Tag && out[openRun] < kMaxRunCells) {
                take = std::min(remaining, kMaxRunCells - out[openRun]);
            } else {
                lastRun = openRun = at;
                out[at] = 0;
                out[at + 1] = segment.Tag;
                at += 2;
                take = std::min(remaining, kMaxRunCells);
            }
            out[openRun] = static_cast<uint8_t>(out[openRun] + take);
            const size_t bytes = size_t(take) * segment.Size;
            std::memcpy(out + at, from, bytes);
            at += bytes;
            from += bytes;
            remaining -= take;
        }
    }
    SetColCount(out, static_cast<uint32_t>(nextCol));
    SetLastRunOffset(out, lastRun);
    length_ = at;
    return old;
}

} // namespace tessaly::cellcode
