#pragma once
// The system's conversions behind CodePage.h, for the code pages it does not handle itself:
// iconv on Linux, MultiByteToWideChar and WideCharToMultiByte on Windows.

#include <string>
#include <string_view>

namespace tessaly::platform::detail {

bool SystemSupportsCodePage(unsigned codePage);

// Appends the decoded text; a byte sequence the code page does not define becomes one U+FFFD
// per byte skipped. False (nothing appended) when the code page is not supported.
bool SystemDecode(unsigned codePage, std::string_view bytes, std::u16string& out);

// Appends one encoded character; false (nothing appended) when the code page is not supported
// or cannot hold the character.
bool SystemEncodeCharacter(unsigned codePage, char32_t character, std::string& out);

// Appends the whole UTF-8 text encoded, as SystemEncodeCharacter would each character (ASCII
// unchanged); a character the code page cannot hold goes to `unencodable`. False (nothing
// appended) when the code page is not supported or the text cannot be taken in one piece; the
// caller then goes character by character.
bool SystemEncodeUtf8(unsigned codePage, std::string_view utf8, std::string& out,
                      void (*unencodable)(char32_t, std::string&));

} // namespace tessaly::platform::detail
