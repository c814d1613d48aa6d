// libFuzzer target for the strict XML reader of the parameters file: any bytes end in a document
// or EXmlError, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/XmlTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const tessaly::TXmlDocument document =
            tessaly::ParseXmlDocument(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)document.Root.TextContent();
    } catch (const tessaly::EXmlError&) {
    }
    return 0;
}
