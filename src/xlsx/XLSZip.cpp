/*
 * Reads a ZIP archive from a seekable stream for the XLSX reader. OpenRead finds the end record
 * and lets a ZIP64 end record override the marked fields. It then reads the central directory and
 * each entry's local header, whose name and data position become the entry's lookup name and data
 * start. When no end record is found, entries are rebuilt by walking local headers from offset
 * zero. OpenEntry and ExtractEntry work only after OpenRead, and each TXLSOwnerStream picks a
 * stored or inflating reader by compression method and reads forward only.
 */
#include "xlsx/XLSZip.h"

#include <algorithm>
#include <cstring>

#include "core/AsciiCase.h"
#include "core/ByteOrder.h"
#include "core/Format.h"
#include "xlsx/ZipEntryReaders.h"

namespace tessaly {

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kDescriptorSignature = 0x08074B50;
// Lengths of the fixed parts of the end record, a central directory record and a local header; the
// name, extra field and comment follow them.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralRecordSize = 46;
constexpr size_t kLocalRecordSize = 30;

// Deflate cannot expand data by more than about 1032:1; anything claiming more is not a real entry.
constexpr uint64_t kMaxDeflateRatio = 1032;

[[noreturn]] void NotValidZip() { throw Exception("File is not a valid ZIP file"); }

// Writers from the other operating system sometimes store "\" as the folder separator.
std::string NormalizeName(std::string name) {
    // Central and local names both pass through here, so an entry is found under '/' whichever
    // separator its writer used.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// Reads the ZIP64 extended information of an extra field: only the values whose ordinary
// fields hold the 0xFFFFFFFF (0xFFFF for the disk) marker are present, in this order.
void ApplyZip64Extra(const std::string& extra, uint64_t* uncompressed, uint64_t* compressed,
                     uint64_t* offset, uint32_t* disk) {
    size_t at = 0;
    // The extra field is a run of blocks, each a 2-byte id and a 2-byte length followed by that
    // many bytes. Only the first ZIP64 block (id 1) is read, and a block running past the field's
    // end stops the scan with nothing taken from it.
    while (at + 4 <= extra.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(extra.data()) + at;
        const uint16_t id = LoadU16(p);
        const uint16_t length = LoadU16(p + 2);
        if (at + 4 + length > extra.size()) return;
        if (id == 0x0001) {
            const uint8_t* q = p + 4;
            const uint8_t* end = q + length;
            // A value is replaced only when its pointer is given and it holds the 32-bit marker,
            // and a skipped slot consumes no bytes. With only the compressed size marked, the
            // block's first 8 bytes become the compressed size and the uncompressed size stays.
            auto take = [&](uint64_t* value) {
                if (value && *value == 0xFFFFFFFFu && q + 8 <= end) {
                    *value = LoadU64(q);
                    q += 8;
                }
            };
            take(uncompressed);
            take(compressed);
            take(offset);
            // The disk number uses a 16-bit marker but a 4-byte value, read after any sizes and
            // offset taken before it.
            if (disk && *disk == 0xFFFF && q + 4 <= end) *disk = LoadU32(q);
            return;
        }
        at += 4 + length;
    }
}

int CompressionLevelHint(uint16_t method, uint16_t flags) {
    // Only methods 8 and 9 carry the hint, in flag bits 1 and 2: 0, 2, 4 and 6 in those bits give
    // 0, 1, 2 and 3, so flags 0x0006 give 3. Any other method gives 5, the default of
    // TXLSZipFile::CompressionLevel.
    if (method != 8 && method != 9) return 5;
    switch (flags & 6) {
    case 0: return 0;
    case 2: return 1;
    case 4: return 2;
    default: return 3;
    }
}

void FillEntry(TXLSZipFile& entry) {
    // Derived from the central record alone, so callers must have filled Central, ZIP64 values
    // included, before calling this.
    entry.Encrypted = (entry.Central.Flags & 1) != 0;
    entry.Directory = (entry.Central.ExternalAttributes & 0x10) != 0;
    entry.CompressionLevel = CompressionLevelHint(entry.Central.CompressionMethod, entry.Central.Flags);
    entry.ModifiedTime = DosDateTimeToUnix(entry.Central.DosDateTime);
}

} // namespace

int64_t DosDateTimeToUnix(uint32_t dosDateTime) {
    const unsigned time = dosDateTime & 0xFFFF;
    const unsigned date = dosDateTime >> 16;
    // The date word holds years since 1980 in bits 9-15, the month in bits 5-8 and the day in bits
    // 0-4. The time word holds hours in bits 11-15, minutes in bits 5-10 and two-second units in
    // bits 0-4.
    int year = 1980 + static_cast<int>(date >> 9);
    unsigned month = (date >> 5) & 15;
    unsigned day = date & 31;
    // The month is clamped to 1..12 and the day raised to at least 1, so the day count below never
    // sees month zero. A day past the month's end carries into the next month.
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    if (day < 1) day = 1;
    // Days from civil date (proleptic Gregorian).
    year -= month <= 2;
    // Moving January and February into the previous year starts the year in March, so a leap day
    // falls at its end. Example: 1980-01-01 00:00 (date word 0x0021, time 0) gives year 1979, era
    // 4, yoe 379, doy 306, doe 138732 and days 3652, hence 315532800 seconds.
    const int era = year / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
    // No time zone is applied: the MS-DOS fields are taken as UTC.
    const int64_t seconds = (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
    return days * 86400 + seconds;
}

// ---------------------------------------------------------------------------------------------

TXLSOwnerStream::TXLSOwnerStream(TZipByteSource& source, const TXLSZipFile& entry) : entry_(entry) {
    // Sizes and CRC come from Local, which ReadLocalHeaders overwrote with the central values or
    // which the rebuild scan measured.
    const uint64_t compressed = entry.CompressedSize();
    const uint64_t uncompressed = entry.UncompressedSize();
    const uint64_t data = entry.Local.DataPosition;
    // Written as a subtraction so that a huge compressed size cannot overflow the sum and pass the
    // check.
    if (data > source.Size() || compressed > source.Size() - data)
        throw Exception(Format("ZIP entry \"%s\" lies beyond the end of the file", entry.Name().c_str()));
    TEntryCheck check;
    // CRC checking is switched off for encrypted entries.
    check.Verify = !entry.Encrypted;
    check.Crc32 = entry.Local.Crc32;
    check.Name = entry.Name();
    switch (entry.Central.CompressionMethod) {
    case 0:
        reader_ = std::make_unique<TStoredEntryReader>(source, data, compressed, check);
        break;
    case 8: {
        // Size claims beyond the deflate ratio are rejected before any inflating, and the +1 lets
        // tiny entries pass. For example, 0 compressed bytes may still claim 2063 bytes (2063/1032
        // = 1, not above 1). By contrast, 1000 compressed bytes claiming 2,000,000 fail (1937 >
        // 1001).
        if (uncompressed / kMaxDeflateRatio > compressed + 1)
            throw Exception(Format("ZIP entry \"%s\" claims %llu bytes from %llu compressed bytes",
                                   entry.Name().c_str(), static_cast<unsigned long long>(uncompressed),
                                   static_cast<unsigned long long>(compressed)));
        reader_ = std::make_unique<TInflateEntryReader>(source, data, compressed, uncompressed, check);
        break;
    }
    default:
        break;   // no data source: reading fails
    }
}

TXLSOwnerStream::~TXLSOwnerStream() = default;

size_t TXLSOwnerStream::Read(void* buffer, size_t count) {
    if (!reader_) throw Exception("ZIP file is not open");
    const size_t n = reader_->Read(buffer, count);
    // position_ counts the bytes delivered so far, and Seek relies on it.
    position_ += static_cast<int64_t>(n);
    return n;
}

int64_t TXLSOwnerStream::Seek(int64_t offset, SeekOrigin origin) {
    const int64_t target = origin == SeekOrigin::Begin     ? offset
                           : origin == SeekOrigin::Current ? position_ + offset
                                                           : Size() + offset;
    // Any seek that would move is refused, so only queries of the current position succeed.
    // Seek(0, Current) returns it, and Seek(0, End) succeeds only once all Size() bytes have been
    // read.
    if (target != position_) throw Exception("ZIP entries can only be read from start to end");
    return position_;
}

// ---------------------------------------------------------------------------------------------

TXLSZipArchive::TXLSZipArchive() = default;
TXLSZipArchive::~TXLSZipArchive() = default;

const TXLSZipFile& TXLSZipArchive::Entry(int index) const {
    if (index < 0 || index >= EntryCount()) throw EListError(index);
    return *entries_[static_cast<size_t>(index)];
}

void TXLSZipArchive::Close() {
    // Streams from OpenEntry refer to the byte source and to an entry held here, so none may be
    // read after Close. Clearing byName_ makes IndexOfEntry rebuild its map.
    entries_.clear();
    byName_.clear();
    source_.Close();
    size_ = 0;
    mode_ = 0;
    rebuilt_ = false;
    end_ = {};
}

void TXLSZipArchive::OpenRead(TStream& stream) {
    // Closing first makes a second OpenRead drop the previous archive's entries.
    Close();
    source_.Open(stream);
    size_ = source_.Size();
    // Set before anything is read, so a stream with neither an end record nor a local header at
    // offset zero still ends up open with no entries.
    mode_ = 1;
    uint64_t endPosition = 0;
    if (FindEndRecord(endPosition)) {
        uint8_t record[kEndRecordSize];
        if (ReadAt(endPosition, record, sizeof record) != sizeof record) NotValidZip();
        end_.DiskNumber = LoadU16(record + 4);
        end_.DirectoryDisk = LoadU16(record + 6);
        end_.EntriesOnDisk = LoadU16(record + 8);
        end_.TotalEntries = LoadU16(record + 10);
        end_.DirectorySize = LoadU32(record + 12);
        end_.DirectoryOffset = LoadU32(record + 16);
        end_.CommentLength = LoadU16(record + 20);
        // The ZIP64 values must be applied first, since the directory reader takes its entry count
        // (EntriesOnDisk) and offset from end_. Local headers come last because they are located
        // through the central offsets.
        ReadZip64EndRecord(endPosition);
        ReadCentralDirectory();
        ReadLocalHeaders();
    } else {
        RebuildByScanning();
    }
}

// Candidates are tested backwards in three windows; the signature nearest to the end wins.
bool TXLSZipArchive::FindEndRecord(uint64_t& position) {
    // Too small to hold even an end record with no comment.
    if (size_ < kEndRecordSize) return false;
    const int64_t size = static_cast<int64_t>(size_);
    // Each window scans backwards from start over count bytes. The first starts at size - 22, the
    // last place an end record without a comment can begin.
    const struct {
        int64_t start;
        int64_t count;
    } windows[3] = {{size - 22, std::min<int64_t>(size, 256)}, {size - 278, 1024}, {size - 1046, 65536}};
    std::vector<uint8_t> bytes;
    for (const auto& window : windows) {
        // Example: a 1000-byte file scans only the first window, since the second window's 1024
        // bytes exceed it.
        if (window.count > size) break;   // a window larger than the file ends the search
        const int64_t low = std::max<int64_t>(0, window.start - window.count + 1);
        if (window.start < 0) break;
        // The bytes read run up to four past start so a signature at start can be compared in
        // full; at() gives -1 beyond them.
        const int64_t high = std::min<int64_t>(size, window.start + 4);
        bytes.resize(static_cast<size_t>(high - low));
        if (ReadAt(static_cast<uint64_t>(low), bytes.data(), bytes.size()) != bytes.size()) return false;
        auto at = [&](int64_t p, int k) -> int {
            const int64_t i = p - low + k;
            return i < static_cast<int64_t>(bytes.size()) ? bytes[static_cast<size_t>(i)] : -1;
        };
        int64_t p = window.start;
        int64_t used = 0;
        while (used < window.count && p >= 0) {
            if (at(p, 0) != 'P') {
                --p;
                ++used;
            } else if (at(p, 1) == 'K' && at(p, 2) == 5 && at(p, 3) == 6) {
                // The nearest match is accepted without checking the record's other fields.
                position = static_cast<uint64_t>(p);
                return true;
            } else {
                // A 'P' at p that does not begin the signature rules out one at p-1, p-2 or p-3,
                // since each would put 'K', 5 or 6 at p. So the scan jumps four bytes.
                p -= 4;
                used += 4;
            }
        }
    }
    return false;
}

// ZIP64 end records: the locator lies right before the ordinary end record. Their values
// replace the ordinary fields that carry the "see ZIP64" marker.
void TXLSZipArchive::ReadZip64EndRecord(uint64_t endPosition) {
    // The 20-byte locator, if present, sits immediately before the end record; without it the
    // ordinary values stay as read.
    if (endPosition < 20) return;
    uint8_t locator[20];
    if (ReadAt(endPosition - 20, locator, sizeof locator) != sizeof locator) return;
    if (LoadU32(locator) != kZip64LocatorSignature) return;
    const uint64_t recordOffset = LoadU64(locator + 8);
    uint8_t record[56];
    // A locator that is present but points at or past the end record, or at bytes lacking the
    // ZIP64 end signature, makes the whole archive invalid.
    if (recordOffset >= endPosition || ReadAt(recordOffset, record, sizeof record) != sizeof record ||
        LoadU32(record) != kZip64EndSignature)
        NotValidZip();
    // Only fields holding their all-ones marker are replaced. In the ZIP64 record the disk numbers
    // sit at 16 and 20, the counts at 24 and 32, the size at 40 and the offset at 48.
    if (end_.DiskNumber == 0xFFFF) end_.DiskNumber = LoadU32(record + 16);
    if (end_.DirectoryDisk == 0xFFFF) end_.DirectoryDisk = LoadU32(record + 20);
    if (end_.EntriesOnDisk == 0xFFFF) end_.EntriesOnDisk = LoadU64(record + 24);
    if (end_.TotalEntries == 0xFFFF) end_.TotalEntries = LoadU64(record + 32);
    if (end_.DirectorySize == 0xFFFFFFFF) end_.DirectorySize = LoadU64(record + 40);
    if (end_.DirectoryOffset == 0xFFFFFFFF) end_.DirectoryOffset = LoadU64(record + 48);
}

void TXLSZipArchive::ReadCentralDirectory() {
    const uint64_t count = end_.EntriesOnDisk;
    uint64_t offset = end_.DirectoryOffset;
    // Every central record is at least 46 bytes, so a count the remaining bytes cannot hold is
    // rejected before reserve. For example, size 1000 with offset 900 allows at most 2 entries.
    if (offset > size_ || count > (size_ - offset) / kCentralRecordSize) NotValidZip();
    entries_.reserve(static_cast<size_t>(count));
    // The directory is read through a window of the file to keep the number of reads small.
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
    // The returned pointer stays valid only until the next call, which may refill the window. So
    // each fixed record is decoded fully before its variable part is requested.
    auto bytesAt = [&](uint64_t at, size_t n) -> const uint8_t* {
        if (at < windowStart || at + n > windowStart + window.size()) {
            // A refill reads 64 KiB, or n when larger, clipped to the file's end; fewer than n
            // bytes left means the record runs past the file.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(size_ - std::min(at, size_),
                                                                      std::max<size_t>(n, 65536)));
            if (want < n) NotValidZip();
            window.resize(want);
            if (ReadAt(at, window.data(), want) != want) NotValidZip();
            windowStart = at;
        }
        return window.data() + (at - windowStart);
    };
    // Records are read back to back from DirectoryOffset; DirectorySize is not consulted.
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = bytesAt(offset, kCentralRecordSize);
        if (LoadU32(p) != kCentralSignature) NotValidZip();
        auto entry = std::make_unique<TXLSZipFile>();
        TCentralDirectoryFile& c = entry->Central;
        c.VersionMadeBy = LoadU16(p + 4);
        c.VersionNeeded = LoadU16(p + 6);
        c.Flags = LoadU16(p + 8);
        c.CompressionMethod = LoadU16(p + 10);
        c.DosDateTime = LoadU32(p + 12);
        c.Crc32 = LoadU32(p + 16);
        c.CompressedSize = LoadU32(p + 20);
        c.UncompressedSize = LoadU32(p + 24);
        c.FileNameLength = LoadU16(p + 28);
        c.ExtraFieldLength = LoadU16(p + 30);
        c.FileCommentLength = LoadU16(p + 32);
        c.DiskNumberStart = LoadU16(p + 34);
        c.InternalAttributes = LoadU16(p + 36);
        c.ExternalAttributes = LoadU32(p + 38);
        c.LocalHeaderOffset = LoadU32(p + 42);
        offset += kCentralRecordSize;
        // Name, extra field and comment together can reach 196605 bytes, which is why a refill may
        // exceed 64 KiB.
        const size_t variable = size_t{c.FileNameLength} + c.ExtraFieldLength + c.FileCommentLength;
        const auto* v = reinterpret_cast<const char*>(bytesAt(offset, variable));
        c.FileName = NormalizeName(std::string(v, c.FileNameLength));
        c.ExtraField.assign(v + c.FileNameLength, c.ExtraFieldLength);
        c.FileComment.assign(v + c.FileNameLength + c.ExtraFieldLength, c.FileCommentLength);
        offset += variable;
        // Applied after the fixed fields, since only fields still holding the marker take ZIP64
        // values; FillEntry then sees the final values.
        ApplyZip64Extra(c.ExtraField, &c.UncompressedSize, &c.CompressedSize, &c.LocalHeaderOffset,
                        &c.DiskNumberStart);
        FillEntry(*entry);
        entries_.push_back(std::move(entry));
    }
}

bool TXLSZipArchive::ReadLocalHeader(uint64_t offset, TLocalFile& local) {
    uint8_t p[kLocalRecordSize];
    // Failure returns false instead of throwing. ReadLocalHeaders turns it into an error, while
    // the rebuild scan takes it as the end of the entries.
    if (offset > size_ || ReadAt(offset, p, sizeof p) != sizeof p || LoadU32(p) != kLocalSignature)
        return false;
    local.VersionNeeded = LoadU16(p + 4);
    local.Flags = LoadU16(p + 6);
    local.CompressionMethod = LoadU16(p + 8);
    local.DosDateTime = LoadU32(p + 10);
    local.Crc32 = LoadU32(p + 14);
    local.CompressedSize = LoadU32(p + 18);
    local.UncompressedSize = LoadU32(p + 22);
    local.FileNameLength = LoadU16(p + 26);
    local.ExtraFieldLength = LoadU16(p + 28);
    std::string variable(size_t{local.FileNameLength} + local.ExtraFieldLength, '\0');
    if (ReadAt(offset + kLocalRecordSize, variable.data(), variable.size()) != variable.size()) return false;
    local.FileName = NormalizeName(variable.substr(0, local.FileNameLength));
    local.ExtraField = variable.substr(local.FileNameLength);
    // Data begins right after the 30-byte header, name and extra field. A header at 100 with a
    // 20-byte name and no extra field has its data at 150.
    local.DataPosition = offset + kLocalRecordSize + variable.size();
    // Only the sizes can come from ZIP64 here, since a local header has no offset or disk field.
    ApplyZip64Extra(local.ExtraField, &local.UncompressedSize, &local.CompressedSize, nullptr, nullptr);
    return true;
}

// The sizes come from the central directory: writers complete it after the data, while the
// local header may hold zeros (flag bit 3) or the ZIP64 marker.
void TXLSZipArchive::ReadLocalHeaders() {
    for (auto& entry : entries_) {
        // The local name is what Name() and IndexOfEntry use, so it decides lookups over the
        // central name.
        if (!ReadLocalHeader(entry->Central.LocalHeaderOffset, entry->Local))
            throw Exception("Unknown zip file");
        entry->Local.Crc32 = entry->Central.Crc32;
        entry->Local.CompressedSize = entry->Central.CompressedSize;
        entry->Local.UncompressedSize = entry->Central.UncompressedSize;
    }
    // Entries whose data overlap make a small file inflate many times over (a known zip bomb);
    // no writer produces them.
    std::vector<const TXLSZipFile*> byOffset;
    for (const auto& entry : entries_) byOffset.push_back(entry.get());
    std::sort(byOffset.begin(), byOffset.end(), [](const TXLSZipFile* a, const TXLSZipFile* b) {
        return a->Central.LocalHeaderOffset < b->Central.LocalHeaderOffset;
    });
    // After sorting by header offset, each entry's data must end at or before the next header.
    // Data at 40 with 100 compressed bytes ends at 140, so a next header at 120 is rejected. Two
    // entries sharing one header offset are always rejected, because data starts at least 30 bytes
    // after its header.
    for (size_t i = 1; i < byOffset.size(); ++i) {
        const TXLSZipFile& previous = *byOffset[i - 1];
        if (previous.Local.DataPosition + previous.CompressedSize() > byOffset[i]->Central.LocalHeaderOffset)
            throw Exception(Format("ZIP entries \"%s\" and \"%s\" overlap", previous.Name().c_str(),
                                   byOffset[i]->Name().c_str()));
    }
}

// An entry written with flag bit 3 has no sizes in its local header: a deflated one is inflated
// to find where its data ends, a stored one ends at the first data descriptor whose recorded
// size matches. Returns the number of bytes to skip after the data (the descriptor), or
// UINT64_MAX when the end cannot be found.
uint64_t TXLSZipArchive::MeasureDescriptorEntry(TLocalFile& local) {
    // Bytes from the data start to the file's end, zero when the start lies beyond the file.
    const uint64_t available = size_ - std::min(size_, local.DataPosition);
    if (local.CompressionMethod == 8) {
        // Deflate cannot expand more than about 1032:1; a stream that produces more is no entry.
        const uint64_t limit = std::min<uint64_t>(available, UINT64_MAX / 2048) * 1032 + 65536;
        TInflateEntryReader inflater(source_, local.DataPosition, available, limit);
        std::vector<uint8_t> sink(65536);
        try {
            // Output is discarded; inflating only learns where the compressed stream ends and how
            // much it produces.
            while (inflater.Read(sink.data(), sink.size()) > 0) {}
        } catch (const EZlibError&) {
            return UINT64_MAX;
        }
        // A stream that did not reach its end, or that reached the limit, counts as unmeasurable.
        if (!inflater.Finished() || inflater.Produced() >= limit) return UINT64_MAX;
        local.CompressedSize = inflater.CompressedConsumed();
        local.UncompressedSize = inflater.Produced();
    } else {
        std::vector<uint8_t> window(65536 + 12);
        uint64_t at = local.DataPosition;
        bool found = false;
        while (!found && at < size_) {
            const size_t n = ReadAt(at, window.data(), window.size());
            if (n < 12) break;
            // A descriptor is accepted where its signature is followed, 8 bytes on, by a size
            // equal to the distance from the data start. A signature 500 bytes after the data
            // start needs 500 there.
            for (size_t i = 0; i + 12 <= n; ++i) {
                if (LoadU32(window.data() + i) == kDescriptorSignature &&
                    LoadU32(window.data() + i + 8) == at + i - local.DataPosition) {
                    local.CompressedSize = local.UncompressedSize = at + i - local.DataPosition;
                    found = true;
                    break;
                }
            }
            // The next read starts 11 bytes before this one ended, since a 12-byte match may
            // straddle two reads. No start position is tested twice.
            at += n - 11;
        }
        if (!found) return UINT64_MAX;
    }
    const uint64_t end = local.DataPosition + local.CompressedSize;
    uint8_t descriptor[8] = {};
    // The descriptor's signature is optional, so the CRC is taken at offset 4 or 0. A short read
    // leaves the CRC zero.
    const bool hasSignature = ReadAt(end, descriptor, 8) == 8 && LoadU32(descriptor) == kDescriptorSignature;
    local.Crc32 = LoadU32(descriptor + (hasSignature ? 4 : 0));
    bool zip64 = false;
    // Feeding markers in reveals whether the local extra field carries ZIP64 sizes, which makes
    // each descriptor size 8 bytes instead of 4. The result counts the signature, CRC and both
    // sizes, e.g. 4 + 12 = 16 for a signed non-ZIP64 descriptor.
    uint64_t u = 0xFFFFFFFF, c = 0xFFFFFFFF;
    ApplyZip64Extra(local.ExtraField, &u, &c, nullptr, nullptr);
    zip64 = u != 0xFFFFFFFF || c != 0xFFFFFFFF;
    return (hasSignature ? 4 : 0) + (zip64 ? 20 : 12);
}

void TXLSZipArchive::RebuildByScanning() {
    uint64_t offset = 0;
    uint64_t directorySize = 0;
    for (;;) {
        auto entry = std::make_unique<TXLSZipFile>();
        TLocalFile& local = entry->Local;
        if (!ReadLocalHeader(offset, local)) break;
        uint64_t trailer = 0;
        // Sizes are measured only when flag bit 3 is set and the header's compressed size is zero;
        // otherwise the header's sizes are used as they stand.
        if ((local.Flags & 8) && local.CompressedSize == 0) {
            trailer = MeasureDescriptorEntry(local);
            if (trailer == UINT64_MAX) break;
        }
        TCentralDirectoryFile& c = entry->Central;
        // A central record is built from the local header, with VersionMadeBy fixed at 20 and no
        // comment.
        c.VersionMadeBy = 20;
        c.VersionNeeded = local.VersionNeeded;
        c.Flags = local.Flags;
        c.CompressionMethod = local.CompressionMethod;
        c.DosDateTime = local.DosDateTime;
        c.Crc32 = local.Crc32;
        c.CompressedSize = local.CompressedSize;
        c.UncompressedSize = local.UncompressedSize;
        c.FileNameLength = local.FileNameLength;
        c.ExtraFieldLength = local.ExtraFieldLength;
        c.FileName = local.FileName;
        c.ExtraField = local.ExtraField;
        // 16 sets the directory bit that FillEntry tests, for names ending in '/'; other entries
        // get 32.
        c.ExternalAttributes = !local.FileName.empty() && local.FileName.back() == '/' ? 16 : 32;
        c.LocalHeaderOffset = offset;
        FillEntry(*entry);
        // Accumulates what the built directory would occupy: fixed records plus names and extra
        // fields.
        directorySize += kCentralRecordSize + c.FileNameLength + c.ExtraFieldLength;
        const uint64_t next = local.DataPosition + local.CompressedSize + trailer;
        entries_.push_back(std::move(entry));
        // Stops when the next offset would not move forward or the sum wrapped around, so a
        // zero-length or corrupt entry cannot loop forever.
        if (next <= offset || next < local.DataPosition) break;
        offset = next;
    }
    // DirectoryOffset becomes the offset where the scan stopped. Entries found here never pass
    // through ReadLocalHeaders, so their Local values are those read or measured above.
    end_ = {};
    end_.EntriesOnDisk = end_.TotalEntries = entries_.size();
    end_.DirectorySize = directorySize;
    end_.DirectoryOffset = offset;
    // Rebuilt() reports true only when the scan found at least one entry.
    rebuilt_ = !entries_.empty();
}

int TXLSZipArchive::IndexOfEntry(std::string_view name) const {
    // The map is rebuilt whenever its size differs from the entry count, as after Close or a new
    // OpenRead.
    if (byName_.size() != entries_.size()) {
        // Built on first use: the name with ASCII letters lowered -> first entry of that name.
        byName_.clear();
        // emplace keeps the first index for a key, so among names equal ignoring ASCII case the
        // earliest entry wins.
        for (size_t i = 0; i < entries_.size(); ++i) byName_.emplace(LowerAscii(entries_[i]->Name()), i);
    }
    const auto it = byName_.find(LowerAscii(name));
    return it == byName_.end() ? -1 : static_cast<int>(it->second);
}

std::unique_ptr<TXLSOwnerStream> TXLSZipArchive::OpenEntry(std::string_view name) {
    const int index = IndexOfEntry(name);
    // %.*s with an explicit length is needed because a string_view need not end in a null byte.
    if (index < 0) throw Exception(Format("Can not find file %.*s in ZIP", static_cast<int>(name.size()), name.data()));
    return OpenEntry(index);
}

std::unique_ptr<TXLSOwnerStream> TXLSZipArchive::OpenEntry(int index) {
    // Checked before the index, so a closed archive reports that instead of an index error.
    if (mode_ != 1) throw Exception("ZIP file is not open");
    return std::make_unique<TXLSOwnerStream>(source_, Entry(index));
}

std::vector<uint8_t> TXLSZipArchive::ExtractEntry(int index) {
    // The end is found by Read returning zero, not by the recorded size; an entry with no reader
    // throws on the first Read.
    auto stream = OpenEntry(index);
    std::vector<uint8_t> bytes;
    uint8_t piece[4095];
    for (;;) {
        const size_t n = stream->Read(piece, sizeof piece);
        if (n == 0) break;
        bytes.insert(bytes.end(), piece, piece + n);
    }
    return bytes;
}

} // namespace tessaly
