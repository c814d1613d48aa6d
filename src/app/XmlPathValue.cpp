#include "app/XmlPathValue.h"

#include <cstdint>
#include <exception>
#include <optional>

#include "app/NumberTexts.h"
#include "core/Stream.h"
#include "platform/Paths.h"

namespace tessaly {

namespace {

// A parameters file is a few kilobytes; anything far larger is not one.
constexpr int64_t kMaxFileSize = 64 * 1024 * 1024;

// The bytes of a file of sensible size; nothing otherwise (a pipe or a device named like a
// parameters file must not block the start-up).
std::optional<std::string> ReadSmallFile(const std::string& file) {
    try {
        if (!platform::IsRegularFile(file)) return std::nullopt;
        TFileStream stream(file);
        const int64_t size = stream.Size();
        if (size <= 0 || size > kMaxFileSize) return std::nullopt;
        std::string bytes(static_cast<size_t>(size), '\0');
        bytes.resize(stream.Read(bytes.data(), bytes.size()));
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The text an element holds: its text and CDATA pieces joined. Nothing when it holds anything
// else (child elements, comments, processing instructions).
std::optional<std::string> ElementText(const TXmlNode& element) {
    std::string text;
    for (const TXmlNode& child : element.Children) {
        if (child.Kind != TXmlNodeKind::Text && child.Kind != TXmlNodeKind::CData) return std::nullopt;
        text += child.Value;
    }
    return text;
}

} // namespace

const TXmlNode* FindChildByName(const std::vector<TXmlNode>& children, std::string_view name) {
    for (const TXmlNode& node : children)
        if (node.Kind == TXmlNodeKind::Element && node.Name == name) return &node;
    return nullptr;
}

std::string ReadXmlPathValue(const std::string& file, std::string_view path, std::string_view attribute,
                             char delimiter) {
    const std::optional<std::string> bytes = ReadSmallFile(file);
    if (!bytes) return kXmlPathError;
    TXmlDocument document;
    try {
        document = ParseXmlDocument(*bytes);
    } catch (const std::exception&) {
        return kXmlPathError;
    }

    // The first name is the root's; each following one selects a child of the element before.
    const TXmlNode* node = &document.Root;
    size_t start = 0;
    for (bool root = true;; root = false) {
        const size_t end = path.find(delimiter, start);
        const std::string_view name = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (!root) node = FindChildByName(node->Children, name);
        if (!node || (root && node->Name != name)) return {};
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    if (!IsBlankText(attribute)) {
        const std::string* value = node->Attribute(attribute);
        return value ? *value : std::string();
    }
    return ElementText(*node).value_or(kXmlPathError);
}

} // namespace tessaly
