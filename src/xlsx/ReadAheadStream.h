#pragma once
// A forward-only stream read on a thread of its own, a few blocks ahead of its reader: for a
// source whose reading costs time (an inflating ZIP entry) while the reader has work of its own
// (scanning the XML). The reader gets the source's bytes in order; a failure of the source
// reaches the reader after the bytes read before it, as it would reading the source itself.
// Internal to the XLSX reader.

#include <cstdint>
#include <memory>
#include <thread>

#include "core/Stream.h"
#include "xlsx/BoundedQueue.h"

namespace tessaly {

class TReadAheadStream final : public TStream {
public:
    static constexpr size_t kBlockSize = 128 * 1024;
    static constexpr size_t kBlocks = 8;

    explicit TReadAheadStream(TStream& source);
    // Stops the thread (after the block it is filling) and waits for it: the source is not read
    // any more once the stream is gone.
    ~TReadAheadStream() override;
    TReadAheadStream(const TReadAheadStream&) = delete;
    TReadAheadStream& operator=(const TReadAheadStream&) = delete;

    size_t Read(void* buffer, size_t count) override;
    // Only asking for the position is possible: the stream does not go back.
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    int64_t Size() override { return size_; }

private:
    struct Block {
        std::unique_ptr<uint8_t[]> Bytes{new uint8_t[kBlockSize]};
        size_t Length = 0;
    };

    void Produce();

    TStream& source_;
    int64_t size_;
    int64_t position_ = 0;
    TBoundedQueue<Block, kBlocks> blocks_;
    Block* current_ = nullptr;   // the block being read, taken from blocks_
    size_t currentAt_ = 0;
    std::thread producer_;       // started last, once everything it uses exists
};

} // namespace tessaly
