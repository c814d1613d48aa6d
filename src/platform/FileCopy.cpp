#include "platform/FileCopy.h"

#include <exception>
#include <string_view>

#include "core/Stream.h"
#include "platform/AtomicFile.h"

namespace tessaly::platform {

bool CopyFileReplacing(const std::string& source, const std::string& target) {
    // Whole or not at all: the copy goes to a temporary file that replaces the target at the end.
    try {
        const std::vector<uint8_t> bytes = ReadFileBytes(source);
        WriteFileAtomically(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tessaly::platform
