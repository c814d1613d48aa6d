#pragma once
// UTF-8 <-> UTF-16 conversion. Invalid input never fails: an invalid UTF-8 sequence or a lone
// surrogate becomes U+FFFD, so text from a damaged file still converts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

std::u16string Utf8ToUtf16(std::string_view utf8);
void AppendUtf8ToUtf16(std::string_view utf8, std::u16string& out);
std::string Utf16ToUtf8(std::u16string_view utf16);
void AppendUtf16ToUtf8(std::u16string_view utf16, std::string& out);
// The same for UTF-16 code units held as little-endian byte pairs at any alignment, and for
// 8-bit code units (U+0000..U+00FF).
void AppendUtf16BytesToUtf8(const uint8_t* bytes, size_t units, std::string& out);
void AppendLatin1ToUtf8(const uint8_t* bytes, size_t units, std::string& out);
bool IsValidUtf8(std::string_view bytes);

// The character starting at utf8[i], i moved past it; an invalid sequence is U+FFFD and skipped
// as Utf8ToUtf16 skips it. i must be below utf8.size().
char32_t NextUtf8Character(std::string_view utf8, size_t& i);
// Appends the character as UTF-8 (a surrogate or a value beyond U+10FFFF as U+FFFD).
void AppendUtf8(char32_t character, std::string& out);

} // namespace tessaly
