// The code page conversions of Linux: iconv, with Windows' numbering of the code pages.
#include <iconv.h>

#include <cerrno>
#include <map>
#include <string>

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

// One cached iconv descriptor per code page and direction; kNoConverter when unknown. The
// descriptors are closed when the thread ends.
iconv_t Converter(unsigned codePage, bool decode) {
    struct Cache {
        std::map<std::pair<unsigned, bool>, iconv_t> converters;
        ~Cache() {
            for (const auto& [key, cd] : converters)
                if (cd != kNoConverter) iconv_close(cd);
        }
    };
    thread_local Cache cache;
    const auto key = std::make_pair(codePage, decode);
    auto it = cache.converters.find(key);
    if (it != cache.converters.end()) return it->second;
    const std::string name = IconvName(codePage);
    iconv_t cd = decode ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-32LE");
    cache.converters.emplace(key, cd);
    return cd;
}

} // namespace

bool SystemSupportsCodePage(unsigned codePage) { return Converter(codePage, true) != kNoConverter; }

bool SystemDecode(unsigned codePage, std::string_view bytes, std::u16string& out) {
    iconv_t cd = Converter(codePage, true);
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
    iconv_t cd = Converter(codePage, false);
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

} // namespace tessaly::platform::detail
