#pragma once
// Text as the system's 8-bit code page holds it: what a settings file written by hand on this
// system contains (GBK on a Chinese Windows, UTF-8 on Linux).

#include <string>

#include "core/Utf.h"
#include "platform/CodePage.h"

namespace tessaly::test {

inline std::string SystemText(const std::string& utf8) {
    std::string bytes;
    platform::EncodeCodePage(platform::AnsiCodePage(), Utf8ToUtf16(utf8), bytes);
    return bytes;
}

} // namespace tessaly::test
