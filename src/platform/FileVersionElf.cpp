// The file version of Linux: the ELF note the build puts into every executable.
#include "platform/FileVersion.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "core/Exception.h"
#include "core/MappedFile.h"

namespace tessaly::platform {

namespace {

// Thrown for a header or note that points outside the image or has a value ReadStamp cannot use;
// GetFileVersionText turns it into "-1".
struct BadElf {};

// Bounds-checked reads of an ELF image in either byte order.
class ElfImage {
public:
    // The bytes are only viewed, not held, so they must outlive the ElfImage; here they belong to
    // the mapped file.
    ElfImage(std::span<const uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    // Reads an unsigned integer of 1 to 8 bytes. The bounds test is written as size > length -
    // offset so a huge offset or size cannot wrap around. Bytes 01 02 read with size 2 give 0x0201
    // little-endian and 0x0102 big-endian.
    uint64_t Read(uint64_t offset, unsigned size) const {
        if (offset > bytes_.size() || size > bytes_.size() - offset) throw BadElf{};
        uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i) {
            const unsigned shift = 8 * (bigEndian_ ? size - 1 - i : i);
            value |= static_cast<uint64_t>(bytes_[offset + i]) << shift;
        }
        return value;
    }
    std::span<const uint8_t> Bytes(uint64_t offset, uint64_t size) const {
        if (offset > bytes_.size() || size > bytes_.size() - offset) throw BadElf{};
        return bytes_.subspan(offset, size);
    }

private:
    std::span<const uint8_t> bytes_;
    bool bigEndian_;
};

// Note names and descriptors are padded to 4 bytes: 5 gives 8, and 8 stays 8.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Walks the notes of one note area; true and the two version words when the stamp is there.
bool FindStamp(const ElfImage& elf, uint64_t offset, uint64_t size, uint32_t words[2]) {
    const std::span<const uint8_t> area = elf.Bytes(offset, size);
    // The stored name size counts the terminating NUL, so the name must be stored with its NUL
    // included.
    const size_t nameLength = std::strlen(kVersionNoteName) + 1;
    uint64_t at = 0;
    // Each note is a 12-byte header (name size, descriptor size, type) followed by the padded name
    // and the padded descriptor. A tail shorter than a header ends the walk.
    while (at + 12 <= area.size()) {
        const uint64_t nameSize = elf.Read(offset + at, 4);
        const uint64_t descSize = elf.Read(offset + at + 4, 4);
        const uint64_t type = elf.Read(offset + at + 8, 4);
        const uint64_t nameAt = at + 12;
        const uint64_t descAt = nameAt + Align4(nameSize);
        const uint64_t next = descAt + Align4(descSize);
        // A note running past its area makes the whole file unreadable, not merely unstamped.
        if (next > area.size()) throw BadElf{};
        if (type == kVersionNoteType && nameSize == nameLength &&
            std::memcmp(area.data() + nameAt, kVersionNoteName, nameLength) == 0) {
            // A matching note too short for the two words is an error, not an absent version.
            if (descSize < 8) throw BadElf{};
            words[0] = static_cast<uint32_t>(elf.Read(offset + descAt, 4));
            words[1] = static_cast<uint32_t>(elf.Read(offset + descAt + 4, 4));
            return true;
        }
        at = next;
    }
    return false;
}

// Looks through the note segments, then the note sections. Headers pointing outside the file
// throw BadElf.
bool ReadStamp(std::span<const uint8_t> bytes, uint32_t words[2]) {
    // A file without the ELF identification is no executable: false, which becomes an empty
    // version rather than "-1".
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "\x7f" "ELF", 4) != 0) return false;
    const bool wide = bytes[4] == 2;
    // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the data encoding (1
    // little-endian, 2 big-endian); any other value is malformed.
    if ((bytes[4] != 1 && bytes[4] != 2) || (bytes[5] != 1 && bytes[5] != 2)) throw BadElf{};
    const ElfImage elf(bytes, bytes[5] == 2);
    const unsigned word = wide ? 8 : 4;

    // Header field offsets depend on the class: e_phoff is at 28 or 32, e_shoff at 32 or 40,
    // followed by the 16-bit entry sizes and counts.
    const uint64_t phOffset = elf.Read(wide ? 32 : 28, word);
    const uint64_t shOffset = elf.Read(wide ? 40 : 32, word);
    const uint64_t phEntrySize = elf.Read(wide ? 54 : 42, 2);
    const uint64_t phCount = elf.Read(wide ? 56 : 44, 2);
    const uint64_t shEntrySize = elf.Read(wide ? 58 : 46, 2);
    const uint64_t shCount = elf.Read(wide ? 60 : 48, 2);

    constexpr uint64_t kNoteSegment = 4;
    // Program headers of type 4 (PT_NOTE) are searched first; an offset of 0 means the file has no
    // program headers.
    for (uint64_t i = 0; phOffset != 0 && i < phCount; ++i) {
        const uint64_t h = phOffset + i * phEntrySize;
        if (elf.Read(h, 4) != kNoteSegment) continue;
        // In 64-bit headers p_offset follows the 4-byte p_flags, hence 8 rather than 4; p_filesz
        // sits at 32 or 16.
        const uint64_t offset = elf.Read(h + (wide ? 8 : 4), word);
        const uint64_t size = elf.Read(h + (wide ? 32 : 16), word);
        if (FindStamp(elf, offset, size, words)) return true;
    }
    constexpr uint64_t kNoteSection = 7;
    // Reached only when no note segment holds the stamp. Sections of type 7 (SHT_NOTE) are
    // searched, with sh_offset and sh_size read at their class-dependent places.
    for (uint64_t i = 0; shOffset != 0 && i < shCount; ++i) {
        const uint64_t h = shOffset + i * shEntrySize;
        if (elf.Read(h + 4, 4) != kNoteSection) continue;
        const uint64_t offset = elf.Read(h + (wide ? 24 : 16), word);
        const uint64_t size = elf.Read(h + (wide ? 32 : 20), word);
        if (FindStamp(elf, offset, size, words)) return true;
    }
    return false;
}

} // namespace

std::string GetFileVersionText(const std::string& file) {
    try {
        // Failing to open or map the file raises Exception, which also gives "-1".
        const TMappedFile mapped(file);
        uint32_t words[2] = {};
        if (!ReadStamp(mapped.Bytes(), words)) return {};
        return std::to_string(words[0] >> 16) + "." + std::to_string(words[0] & 0xFFFF) + "." +
               std::to_string(words[1] >> 16) + "." + std::to_string(words[1] & 0xFFFF);
    } catch (const BadElf&) {
        return "-1";
    } catch (const Exception&) {
        return "-1";
    }
}

} // namespace tessaly::platform
