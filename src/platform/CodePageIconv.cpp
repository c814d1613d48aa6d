// The code page conversions of Linux: iconv, with Windows' numbering of the code pages.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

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

enum class TDirection { Decode, EncodeUtf32, EncodeUtf8 };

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
    iconv_t cd = direction == TDirection::Decode        ? iconv_open("UTF-16LE", name.c_str())
                 : direction == TDirection::EncodeUtf32 ? iconv_open(name.c_str(), "UTF-32LE")
                                                        : iconv_open(name.c_str(), "UTF-8");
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

// Encodes a run of non-ASCII UTF-8 text with iconv, handing what the code page cannot hold (or
// an invalid sequence, as U+FFFD) to `unencodable`.
void EncodeRun(iconv_t cd, std::string_view run, std::string& out, void (*unencodable)(char32_t, std::string&)) {
    char* in = const_cast<char*>(run.data());
    size_t inLeft = run.size();
    size_t at = out.size();
    out.resize(at + inLeft + 16);
    while (inLeft > 0) {
        char* outPtr = out.data() + at;
        size_t outLeft = out.size() - at;
        const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        at = out.size() - outLeft;
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() + inLeft + 16);
            continue;
        }
        size_t length = 0;
        const char32_t c = NextUtf8Character(std::string_view(in, inLeft), length);
        out.resize(at);
        unencodable(c, out);
        at = out.size();
        out.resize(at + inLeft + 16);
        in += length;
        inLeft -= length;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(at);
}

} // namespace

bool SystemEncodeUtf8(unsigned codePage, std::string_view utf8, std::string& out,
                      void (*unencodable)(char32_t, std::string&)) {
    iconv_t cd = Converter(codePage, TDirection::EncodeUtf8);
    if (cd == kNoConverter) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // ASCII is copied as it is, as EncodeCharacter does;
    // only the runs between go through iconv, whose per-byte cost is high.
    for (size_t i = 0; i < utf8.size();) {
        size_t j = i;
        for (uint64_t word; j + 8 <= utf8.size(); j += 8) {   // eight bytes at a time
            std::memcpy(&word, utf8.data() + j, 8);
            if (word & 0x8080808080808080ull) break;
        }
        while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
        out.append(utf8, i, j - i);
        i = j;
        while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) >= 0x80) ++j;
        if (j > i) EncodeRun(cd, utf8.substr(i, j - i), out, unencodable);
        i = j;
    }
    return true;
}

} // namespace tessaly::platform::detail
