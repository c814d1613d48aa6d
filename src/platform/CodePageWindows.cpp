// The code page conversions of Windows: MultiByteToWideChar and WideCharToMultiByte.
#include <windows.h>

#include <string>

#include "platform/SystemCodePage.h"

namespace tessaly::platform::detail {

namespace {

// Code pages whose conversion refuses the "used default character" flag: a character is then
// checked by converting it back.
bool NeedsRoundTrip(unsigned codePage) {
    // SystemEncodeCharacter checks these code pages by converting back, and SystemEncodeUtf8
    // refuses its whole-text path for them.
    return codePage == 42 || codePage == 54936 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           (codePage >= 57002 && codePage <= 57011) || codePage == 65000;
}

// Converts one whole sequence that must be valid; false when it is not.
bool DecodeStrict(unsigned codePage, const char* bytes, int length, std::u16string& out) {
    // The first call only measures. MB_ERR_INVALID_CHARS makes any invalid sequence return 0, so
    // nothing is appended on failure.
    const int needed = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
    if (needed <= 0) return false;
    const size_t at = out.size();
    // The second call fills the tail grown after whatever out already held.
    out.resize(at + static_cast<size_t>(needed));
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, reinterpret_cast<wchar_t*>(out.data() + at),
                          needed);
    return true;
}

} // namespace

bool SystemSupportsCodePage(unsigned codePage) { return ::IsValidCodePage(codePage) != 0; }

bool SystemDecode(unsigned codePage, std::string_view bytes, std::u16string& out) {
    // An unknown code page returns false, and the caller then reads the text as Windows-1252.
    if (!::IsValidCodePage(codePage)) return false;
    // Empty input succeeds without calling the system.
    if (bytes.empty()) return true;
    // Whole text first; when anything in it is undefined, character by character.
    if (bytes.size() < 0x40000000 && DecodeStrict(codePage, bytes.data(), static_cast<int>(bytes.size()), out))
        return true;
    CPINFO info{};
    const bool doubleByte = ::GetCPInfo(codePage, &info) && info.MaxCharSize == 2;
    size_t i = 0;
    while (i < bytes.size()) {
        // The longest sequence the code page may use, shortest first.
        const size_t longest = doubleByte ? 2 : (info.MaxCharSize > 0 ? info.MaxCharSize : 4);
        bool done = false;
        for (size_t length = 1; length <= longest && i + length <= bytes.size() && !done; ++length) {
            // A lead byte is never tried alone, only with the byte after it; as the last byte it
            // finds no partner and becomes U+FFFD.
            if (doubleByte && length == 1 && ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i]))) continue;
            done = DecodeStrict(codePage, bytes.data() + i, static_cast<int>(length), out);
            if (done) i += length;
        }
        // Nothing up to the longest length decoded: one U+FFFD, and decoding resumes at the next
        // byte. A bad lead–trail pair thus gives U+FFFD, and then the trail byte is tried on its
        // own.
        if (!done) {
            out.push_back(0xFFFD);
            ++i;
        }
    }
    return true;
}

bool SystemEncodeCharacter(unsigned codePage, char32_t character, std::string& out) {
    // Code points above 0x10FFFF and surrogates have no encoding and are refused before the system
    // is asked.
    if (!::IsValidCodePage(codePage) || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return false;
    wchar_t wide[2];
    int wideLength = 1;
    if (character >= 0x10000) {
        wide[0] = static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
        wideLength = 2;
    } else {
        wide[0] = static_cast<wchar_t>(character);
    }
    char encoded[16];
    BOOL usedDefault = FALSE;
    const bool roundTrip = NeedsRoundTrip(codePage);
    // For most code pages, WC_NO_BEST_FIT_CHARS with the usedDefault pointer makes any
    // substitution show in usedDefault. Round-trip code pages get flags 0 and a null pointer
    // instead.
    const int length = ::WideCharToMultiByte(codePage, roundTrip ? 0 : WC_NO_BEST_FIT_CHARS, wide, wideLength, encoded,
                                             sizeof encoded, nullptr, roundTrip ? nullptr : &usedDefault);
    // out is appended to only at the end, so every refusal leaves it unchanged.
    if (length <= 0 || usedDefault) return false;
    if (roundTrip) {
        wchar_t back[4];
        // A substituted character converts back to different code units and is refused.
        const int backLength = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, encoded, length, back, 4);
        if (backLength != wideLength || back[0] != wide[0] || (wideLength == 2 && back[1] != wide[1])) return false;
    }
    out.append(encoded, static_cast<size_t>(length));
    return true;
}

bool SystemEncodeUtf8(unsigned codePage, std::string_view utf8, std::string& out,
                      void (*)(char32_t, std::string&)) {
    // The whole text at once when the code page holds every character of it; otherwise the
    // caller goes character by character.
    if (!::IsValidCodePage(codePage) || NeedsRoundTrip(codePage) || utf8.empty() || utf8.size() >= 0x20000000)
        return false;
    const int length = static_cast<int>(utf8.size());
    // Invalid UTF-8 makes this return 0, so the caller's loop handles the text.
    const int wideLength = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (wideLength <= 0) return false;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), wideLength);
    BOOL usedDefault = FALSE;
    const int needed = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0,
                                             nullptr, &usedDefault);
    // One character the code page cannot hold sets usedDefault and refuses the whole text; nothing
    // has been appended yet.
    if (needed <= 0 || usedDefault) return false;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(needed));
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, out.data() + at, needed, nullptr,
                          nullptr);
    return true;
}

} // namespace tessaly::platform::detail
