#pragma once
// What the readers of ZIP entries stand on: positional reads of the stream that holds the
// archive, an entry reader's interface, and the error of the inflater. Internal to the XLSX reader.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/Exception.h"
#include "core/Stream.h"

namespace tessaly {

// zlib initialisation or inflate failed: "ZLib decompress error".
class EZlibError : public Exception {
public:
    EZlibError() : Exception("ZLib decompress error") {}
};

// Positional reads of the archive's stream (not owned), safe to call from the thread that
// inflates an entry ahead of its reader.
class TZipByteSource {
public:
    void Open(TStream& stream) {
        std::lock_guard<std::mutex> guard(lock_);
        stream_ = &stream;
        const int64_t size = stream.Size();
        size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
    }
    void Close() {
        std::lock_guard<std::mutex> guard(lock_);
        stream_ = nullptr;
        size_ = 0;
    }
    uint64_t Size() const { return size_; }
    // Up to `count` bytes from `offset` on; fewer at the end of the stream.
    size_t ReadAt(uint64_t offset, void* buffer, size_t count) {
        std::lock_guard<std::mutex> guard(lock_);
        if (!stream_ || offset >= size_) return 0;
        count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
        stream_->Seek(static_cast<int64_t>(offset), SeekOrigin::Begin);
        return stream_->Read(buffer, count);
    }

private:
    TStream* stream_ = nullptr;
    uint64_t size_ = 0;
    std::mutex lock_;
};

// A sequential reader of one entry's bytes (stored or inflated).
class TZipEntryReader {
public:
    virtual ~TZipEntryReader() = default;
    virtual size_t Read(void* buffer, size_t count) = 0;
};

} // namespace tessaly
