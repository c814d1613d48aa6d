#include "core/Utf.h"

namespace tessaly {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence starting at s[i]; returns the code point (or -1 when invalid) and
// advances i past the sequence, or past the maximal invalid prefix.
long DecodeOne(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length;
    long cp;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return -1;
    }
    size_t j = i + 1;
    for (int k = 1; k < length; ++k, ++j) {
        if (j >= s.size()) {
            i = j;
            return -1;
        }
        const auto b = static_cast<unsigned char>(s[j]);
        if (b < lo || b > hi) {
            i = j;
            return -1;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    i = j;
    return cp;
}

} // namespace

void AppendUtf8ToUtf16(std::string_view utf8, std::u16string& out) {
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        // Runs of ASCII are the common case.
        size_t j = i;
        while (j < n && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
        if (j > i) {
            const size_t start = out.size();
            out.resize(start + (j - i));
            for (size_t k = i; k < j; ++k) out[start + (k - i)] = static_cast<char16_t>(utf8[k]);
            i = j;
            continue;
        }
        const long cp = DecodeOne(utf8, i);
        if (cp < 0) {
            out.push_back(kReplacement);
        } else if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    AppendUtf8ToUtf16(utf8, out);
    return out;
}

void AppendUtf8(char32_t character, std::string& out) {
    unsigned long cp = character;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char32_t NextUtf8Character(std::string_view utf8, size_t& i) {
    const long cp = DecodeOne(utf8, i);
    return cp < 0 ? kReplacement : static_cast<char32_t>(cp);
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    AppendUtf16ToUtf8(utf16, out);
    return out;
}

namespace {

// UTF-16 code units to UTF-8, written in place: at most three bytes per unit (a pair of
// surrogates takes four bytes for two units; a lone one becomes U+FFFD).
template <class Unit>
void AppendUnitsToUtf8(size_t count, Unit unit, std::string& out) {
    const size_t start = out.size();
    out.resize(start + 3 * count);
    char* p = out.data() + start;
    for (size_t i = 0; i < count; ++i) {
        char32_t cp = unit(i);
        if (cp < 0x80) {   // runs of ASCII are the common case
            *p++ = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
        if (cp < 0x800) {
            *p++ = static_cast<char>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (cp >> 12));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (cp >> 18));
            *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

} // namespace

void AppendUtf16ToUtf8(std::u16string_view utf16, std::string& out) {
    AppendUnitsToUtf8(utf16.size(), [&](size_t i) { return static_cast<char32_t>(utf16[i]); }, out);
}

void AppendUtf16BytesToUtf8(const uint8_t* bytes, size_t units, std::string& out) {
    AppendUnitsToUtf8(
        units, [&](size_t i) { return static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); }, out);
}

void AppendLatin1ToUtf8(const uint8_t* bytes, size_t units, std::string& out) {
    AppendUnitsToUtf8(units, [&](size_t i) { return static_cast<char32_t>(bytes[i]); }, out);
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        if (DecodeOne(bytes, i) < 0) return false;
    }
    return true;
}

} // namespace tessaly
