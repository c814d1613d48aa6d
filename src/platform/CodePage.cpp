/*
 * Converts text between Windows code-page numbers and UTF-16 or UTF-8. UTF-8, 1200, ASCII, 1252
 * and 32769 are handled here, and every other code page is handed to the detail::System*
 * functions. Decoding tries the cheap cases first: UTF-8, then byte-per-unit for 1200, then
 * all-ASCII input, then the 1252 table. When the system cannot decode a code page, its text is
 * read as 1252. Encoding rests on EncodeCharacter. EncodeCodePage calls it after joining surrogate
 * pairs. EncodeUtf8Text calls it per character, but only after a plain copy of valid UTF-8 or the
 * system's whole-text encoder has declined.
 */
#include "platform/CodePage.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/Utf.h"
#include "platform/SystemCodePage.h"

namespace tessaly::platform {

namespace {

// Indexed by the byte minus 0x80 for bytes 0x80 to 0x9F only; every other Windows-1252 byte is
// taken as the code point of the same value.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// These code pages never need the system; EncodeUtf8Text also keeps them away from the system's
// whole-text encoder.
bool IsBuiltIn(unsigned codePage) {
    return codePage == kCodePageWestern || codePage == 32769 || codePage == kCodePageUtf16 ||
           codePage == kCodePageUtf8;
}

std::u16string DecodeWindows1252(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // For example, byte 0xE9 becomes U+00E9 unchanged, while byte 0x85 takes table entry 5.
        out[i] = (b >= 0x80 && b < 0xA0) ? kWindows1252High[b - 0x80] : b;
    }
    return out;
}

} // namespace

unsigned AnsiCodePage() {
#ifdef _WIN32
    return ::GetACP();
#else
    // Outside Windows the 8-bit code page is taken to be UTF-8.
    return kCodePageUtf8;
#endif
}

bool IsCodePageSupported(unsigned codePage) {
    return IsBuiltIn(codePage) || detail::SystemSupportsCodePage(codePage);
}

std::u16string DecodeCodePage(unsigned codePage, std::string_view bytes) {
    if (codePage == kCodePageUtf8) return Utf8ToUtf16(bytes);
    if (codePage == kCodePageUtf16) {
        std::u16string out(bytes.size(), u'\0');
        // Each byte is widened to one code unit; byte pairs are not read as UTF-16, so "\xE9"
        // gives U+00E9.
        for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
        return out;
    }
    bool ascii = true;
    for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // With every byte below 0x80 the bytes are widened unchanged and the code page is not
    // consulted, even one that is not supported.
    if (ascii) return std::u16string(bytes.begin(), bytes.end());
    if (codePage == kCodePageWestern || codePage == 32769) return DecodeWindows1252(bytes);
    std::u16string out;
    // The system decoder returns false for a code page it cannot open; that text is read as
    // Windows-1252.
    if (!detail::SystemDecode(codePage, bytes, out)) return DecodeWindows1252(bytes);
    return out;
}

bool EncodeCharacter(unsigned codePage, char32_t character, std::string& out) {
    if (codePage == kCodePageUtf8) {
        // A lone surrogate has no UTF-8 form, so it is refused with nothing appended.
        if (character >= 0xD800 && character <= 0xDFFF) return false;
        std::u16string utf16;
        // Split into a surrogate pair so that Utf16ToUtf8 sees one character: U+1F600 gives 0xD800
        // + (0xF600 >> 10) = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (character >= 0x10000) {
            utf16 += static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
            utf16 += static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
        } else {
            utf16 += static_cast<char16_t>(character);
        }
        out += Utf16ToUtf8(utf16);
        return true;
    }
    // ASCII goes out as its own byte in every code page but 1200, which is left to the system
    // encoder.
    if (character < 0x80 && codePage != kCodePageUtf16) {
        out.push_back(static_cast<char>(character));
        return true;
    }
    return detail::SystemEncodeCharacter(codePage, character, out);
}

bool EncodeCodePage(unsigned codePage, std::u16string_view text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate followed by a low one is joined: 0xD83D, 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate passes on as itself.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // Stops at the first character that cannot be held; bytes of the characters before it stay
        // in out.
        if (!EncodeCharacter(codePage, c, out)) return false;
    }
    return true;
}

void EncodeUtf8Text(unsigned codePage, std::string_view utf8, std::string& out, TUnencodableCharacter unencodable) {
    // Invalid UTF-8 does not take this copy; it goes through the character loop below.
    if (codePage == kCodePageUtf8 && IsValidUtf8(utf8)) {
        out.append(utf8);
        return;
    }
    // When the system's whole-text encoder returns false, the loop below does the same text one
    // character at a time.
    if (!IsBuiltIn(codePage) && detail::SystemEncodeUtf8(codePage, utf8, out, unencodable)) return;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = NextUtf8Character(utf8, i);
        // NextUtf8Character advances i past the character it returns.
        if (!EncodeCharacter(codePage, c, out)) unencodable(c, out);
    }
}

} // namespace tessaly::platform
