/*
 * Yields the bytes of one ZIP entry, either copied straight from the archive or inflated from raw
 * deflate data fetched in 64 KiB blocks through TZipByteSource::ReadAt. Both readers fold each
 * chunk into a running CRC-32 and, once the entry ends, hand size and CRC to TEntryCheck::Finish,
 * which throws when verification is on and either differs.
 */
#include "xlsx/ZipEntryReaders.h"

#include <algorithm>
#include <cstring>

#include "core/Format.h"

namespace tessaly {

void TEntryCheck::Finish(uint64_t produced, uint64_t expected, uint32_t crc) const {
    if (!Verify) return;
    if (produced != expected)
        throw Exception(Format("ZIP entry \"%s\" is damaged: it holds %llu bytes instead of %llu", Name.c_str(),
                               static_cast<unsigned long long>(produced), static_cast<unsigned long long>(expected)));
    if (crc != Crc32) throw Exception(Format("ZIP entry \"%s\" is damaged: its CRC-32 does not match", Name.c_str()));
}

TStoredEntryReader::TStoredEntryReader(TZipByteSource& source, uint64_t dataPosition, uint64_t size,
                                       TEntryCheck check)
    : source_(source), start_(dataPosition), position_(dataPosition), end_(dataPosition + size),
      check_(std::move(check)) {}

size_t TStoredEntryReader::Read(void* buffer, size_t count) {
    if (position_ >= end_) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, end_ - position_));
    const size_t n = source_.ReadAt(position_, buffer, count);
    crc_ = static_cast<uint32_t>(crc32(crc_, static_cast<const Bytef*>(buffer), static_cast<uInt>(n)));
    position_ += n;
    // A read that returns nothing before the end means the archive is shorter than recorded;
    // Finish then sees fewer bytes (and throws when verifying), and position_ is pinned to end_ so
    // later reads return 0.
    if (position_ == end_ || n == 0) {
        check_.Finish(position_ - start_, end_ - start_, crc_);
        position_ = end_;
    }
    return n;
}

TInflateEntryReader::TInflateEntryReader(TZipByteSource& source, uint64_t dataPosition,
                                         uint64_t compressedSize, uint64_t outputLimit, TEntryCheck check)
    : source_(source), position_(dataPosition), left_(compressedSize), outputLimit_(outputLimit),
      check_(std::move(check)), input_(new uint8_t[kInputSize]) {
    // Negative window bits select raw deflate without a zlib header, the form a ZIP entry holds.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw EZlibError();
}

TInflateEntryReader::~TInflateEntryReader() { inflateEnd(&stream_); }

size_t TInflateEntryReader::Read(void* buffer, size_t count) {
    if (finished_) return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, outputLimit_ - produced_));
    if (count == 0) {
        finished_ = true;
        return 0;
    }
    stream_.next_out = static_cast<Bytef*>(buffer);
    // avail_out is a uInt, so one call yields at most 1 GiB.
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
    const uInt wanted = stream_.avail_out;
    while (stream_.avail_out > 0) {
        if (stream_.avail_in == 0) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kInputSize, left_));
            const size_t got = want == 0 ? 0 : source_.ReadAt(position_, input_.get(), want);
            if (got == 0) throw EZlibError();   // the deflate data ends before its end marker
            position_ += got;
            left_ -= got;
            consumed_ += got;
            stream_.next_in = input_.get();
            stream_.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&stream_, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            finished_ = true;
            break;
        }
        // Z_BUF_ERROR with no input left only means zlib needs more; the loop refills it.
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream_.avail_in == 0)) throw EZlibError();
    }
    const size_t n = wanted - stream_.avail_out;
    if (check_.Verify) crc_ = static_cast<uint32_t>(crc32(crc_, static_cast<const Bytef*>(buffer), static_cast<uInt>(n)));
    produced_ += n;
    // Reaching outputLimit_ also ends the entry, before any Z_STREAM_END. A stream that ends early
    // reports fewer bytes instead: Finish(900, 1000) throws "holds 900 bytes instead of 1000" when
    // verifying.
    if (produced_ >= outputLimit_) finished_ = true;
    if (finished_) check_.Finish(produced_, outputLimit_, crc_);
    return n;
}

} // namespace tessaly
