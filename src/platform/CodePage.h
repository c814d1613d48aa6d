#pragma once
// Conversion between Windows code pages and UTF-16: the system's own conversion on Windows,
// iconv with Windows' numbering of the code pages on Linux.

#include <string>
#include <string_view>

namespace tessaly::platform {

constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageWestern = 1252;
constexpr unsigned kCodePageUtf16 = 1200;
constexpr unsigned kCodePageUtf8 = 65001;
// The system's 8-bit ("ANSI") code page: GetACP() on Windows (936 on a Chinese system), UTF-8
// on Linux.
unsigned AnsiCodePage();

// Whether text in the code page can be converted. 1200 counts: its 8-bit text is one code unit
// per byte, unchanged.
bool IsCodePageSupported(unsigned codePage);

// Decodes 8-bit text. A code page that is not supported is read as Windows-1252; a byte
// sequence the code page does not define becomes U+FFFD (Windows-1252's five undefined bytes
// become the control character of the same value, as Windows does).
std::u16string DecodeCodePage(unsigned codePage, std::string_view bytes);

// Encodes one Unicode character; false (and nothing appended) when the code page cannot hold it.
bool EncodeCharacter(unsigned codePage, char32_t character, std::string& out);

// Encodes the whole text; false when any character cannot be held (out is then incomplete).
bool EncodeCodePage(unsigned codePage, std::u16string_view text, std::string& out);

// Called for each character the code page cannot hold, to append what stands for it.
using TUnencodableCharacter = void (*)(char32_t character, std::string& out);

// Encodes UTF-8 text into an 8-bit code page in one pass, as EncodeCharacter would one character
// after the other (ASCII unchanged); each character the code page cannot hold goes to
// `unencodable` instead (an invalid UTF-8 sequence as U+FFFD). A code page that is not
// supported holds nothing but ASCII.
void EncodeUtf8Text(unsigned codePage, std::string_view utf8, std::string& out, TUnencodableCharacter unencodable);

} // namespace tessaly::platform
