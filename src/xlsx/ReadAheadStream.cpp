#include "xlsx/ReadAheadStream.h"

#include <algorithm>
#include <cstring>

#include "core/Exception.h"

namespace tessaly {

TReadAheadStream::TReadAheadStream(TStream& source) : source_(source), size_(source.Size()) {
    producer_ = std::thread([this] { Produce(); });
}

TReadAheadStream::~TReadAheadStream() {
    blocks_.Stop();
    producer_.join();
}

void TReadAheadStream::Produce() {
    Block* block = nullptr;   // being filled, not yet handed to the reader
    try {
        while ((block = blocks_.NextFree())) {
            block->Length = 0;
            bool end = false;
            while (block->Length < kBlockSize) {
                const size_t n = source_.Read(block->Bytes.get() + block->Length, kBlockSize - block->Length);
                if (n == 0) {
                    end = true;
                    break;
                }
                block->Length += n;
            }
            if (block->Length > 0) blocks_.Push(end);
            block = nullptr;
            if (end) {
                blocks_.End();
                return;
            }
        }
    } catch (...) {
        // The bytes read before the failure still reach the reader, ahead of it.
        if (block && block->Length > 0) blocks_.Push(false);
        blocks_.End(std::current_exception());
    }
}

size_t TReadAheadStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (!current_) {
            current_ = blocks_.Front();
            if (!current_) {
                // Everything the source gave has been read.
                if (done == 0)
                    if (const std::exception_ptr failure = blocks_.Failure()) std::rethrow_exception(failure);
                break;
            }
            currentAt_ = 0;
        }
        const size_t n = std::min(count - done, current_->Length - currentAt_);
        std::memcpy(out + done, current_->Bytes.get() + currentAt_, n);
        done += n;
        currentAt_ += n;
        if (currentAt_ == current_->Length) {
            current_ = nullptr;
            blocks_.Pop();
        }
    }
    position_ += static_cast<int64_t>(done);
    return done;
}

int64_t TReadAheadStream::Seek(int64_t offset, SeekOrigin origin) {
    if (origin == SeekOrigin::Current && offset == 0) return position_;
    throw Exception("A read-ahead stream cannot seek");
}

} // namespace tessaly
