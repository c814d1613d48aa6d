// The code page conversions of Linux: iconv, with Windows' numbering of the code pages.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "platform/SystemCodePage.h"

namespace tessaly::platform::detail {

namespace {

std::string IconvName(unsigned codePage) {
    switch (codePage) {
        case 10000: return "MACINTOSH";
        case 10007: return "MAC-CYRILLIC";
        case 10029: return "MAC-CENTRALEUROPE";
        case 10079: return "MAC-IS";
        case 20127: return "ASCII";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        case 54936: return "GB18030";
        default: break;
    }
    if (codePage >= 28591 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

enum class TDirection { Decode, EncodeUtf32 };

// One cached iconv descriptor per code page and direction; kNoConverter when unknown. The
// descriptors are closed when the thread ends.
iconv_t Converter(unsigned codePage, TDirection direction) {
    struct Cache {
        std::map<std::pair<unsigned, TDirection>, iconv_t> converters;
        ~Cache() {
            for (const auto& [key, cd] : converters)
                if (cd != kNoConverter) iconv_close(cd);
        }
    };
    thread_local Cache cache;
    const auto key = std::make_pair(codePage, direction);
    auto it = cache.converters.find(key);
    if (it != cache.converters.end()) return it->second;
    const std::string name = IconvName(codePage);
    iconv_t cd = direction == TDirection::Decode ? iconv_open("UTF-16LE", name.c_str())
                                                 : iconv_open(name.c_str(), "UTF-32LE");
    cache.converters.emplace(key, cd);
    return cd;
}

} // namespace

bool SystemSupportsCodePage(unsigned codePage) { return Converter(codePage, TDirection::Decode) != kNoConverter; }

bool SystemDecode(unsigned codePage, std::string_view bytes, std::u16string& out) {
    iconv_t cd = Converter(codePage, TDirection::Decode);
    if (cd == kNoConverter) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string buffer(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const size_t produced = buffer.size() - outLeft;
        for (size_t i = 0; i + 1 < produced; i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                                (static_cast<unsigned char>(buffer[i + 1]) << 8)));
        if (result == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // An undefined or truncated sequence: one replacement character per byte skipped.
            out.push_back(0xFFFD);
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

bool SystemEncodeCharacter(unsigned codePage, char32_t character, std::string& out) {
    iconv_t cd = Converter(codePage, TDirection::EncodeUtf32);
    if (cd == kNoConverter) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    unsigned char in[4];
    for (int i = 0; i < 4; ++i) in[i] = static_cast<unsigned char>(character >> (8 * i));
    char encoded[16];
    char* inPtr = reinterpret_cast<char*>(in);
    size_t inLeft = 4;
    char* outPtr = encoded;
    size_t outLeft = sizeof encoded;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    out.append(encoded, sizeof encoded - outLeft);
    return true;
}

namespace {

// What each character of the Basic Multilingual Plane encodes to in one code page, asked of
// iconv the first time the character is met: a file of a hundred thousand lines holds a few
// hundred different characters, and iconv's cost per call is far above a table's.
class TEncodeTable {
public:
    static constexpr uint32_t kUnknown = 0xFFFFFFFF;
    static constexpr uint32_t kLong = 0xFFFFFFFE;   // more than 3 bytes: asked every time

    explicit TEncodeTable(unsigned codePage) : codePage_(codePage), entries_(0x10000, kUnknown) {}

    // Appends the character's bytes; false when the code page cannot hold it.
    bool Append(char32_t c, std::string& out) {
        if (c >= 0x10000) return SystemEncodeCharacter(codePage_, c, out);
        uint32_t& entry = entries_[c];
        if (entry == kUnknown) {
            std::string bytes;
            if (!SystemEncodeCharacter(codePage_, c, bytes)) entry = 0;
            else if (bytes.size() > 3) entry = kLong;
            else entry = Pack(bytes);
        }
        if (entry == kLong) return SystemEncodeCharacter(codePage_, c, out);
        const uint32_t length = entry >> 24;
        for (uint32_t k = 0; k < length; ++k) out.push_back(static_cast<char>(entry >> (8 * k)));
        return length > 0;
    }

private:
    static uint32_t Pack(const std::string& bytes) {   // length in the top byte, bytes below
        uint32_t entry = static_cast<uint32_t>(bytes.size()) << 24;
        for (size_t k = 0; k < bytes.size(); ++k) entry |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
        return entry;
    }

    unsigned codePage_;
    std::vector<uint32_t> entries_;
};

TEncodeTable& EncodeTable(unsigned codePage) {
    thread_local std::map<unsigned, TEncodeTable> tables;
    return tables.try_emplace(codePage, codePage).first->second;
}

} // namespace

bool SystemEncodeUtf8(unsigned codePage, std::string_view utf8, std::string& out,
                      void (*unencodable)(char32_t, std::string&)) {
    if (Converter(codePage, TDirection::EncodeUtf32) == kNoConverter) return false;
    TEncodeTable& table = EncodeTable(codePage);
    // One pass: ASCII is copied as it is, as EncodeCharacter does, eight bytes at a time where
    // it can; every other character comes from the table.
    for (size_t i = 0; i < utf8.size();) {
        size_t j = i;
        for (uint64_t word; j + 8 <= utf8.size(); j += 8) {
            std::memcpy(&word, utf8.data() + j, 8);
            if (word & 0x8080808080808080ull) break;
        }
        while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
        out.append(utf8, i, j - i);
        i = j;
        if (i == utf8.size()) break;
        const char32_t c = NextUtf8Character(utf8, i);
        if (!table.Append(c, out)) unencodable(c, out);
    }
    return true;
}

} // namespace tessaly::platform::detail
