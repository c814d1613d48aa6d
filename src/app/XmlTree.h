#pragma once
// A small XML document model for files that are read whole and walked by element names: the
// invoicing software's parameters file and the invoice files this program writes. The parser is
// strict and bounded: a document that is not well-formed XML 1.0 is refused, and nothing beyond
// the given bytes is ever read (no DTD processing, no entity but the five predefined ones and
// character references; a reference to any other entity is refused).
//
// Encodings: a byte order mark (UTF-8, UTF-16) or the declaration's encoding, which may name
// UTF-8, UTF-16 or a code page the system converts (GBK, GB2312, GB18030, Big5, Windows-125x,
// ISO-8859-1, ...). All text of the model is UTF-8, line ends are "\n".

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Exception.h"

namespace tessaly {

enum class TXmlNodeKind : uint8_t { Element, Text, CData, Comment, ProcessingInstruction };

struct TXmlNode {
    TXmlNodeKind Kind = TXmlNodeKind::Element;
    std::string Name;    // an element's qualified name as written; an instruction's target
    std::string Value;   // the text of a text, CDATA, comment or instruction node
    std::vector<std::pair<std::string, std::string>> Attributes;   // in document order
    std::vector<TXmlNode> Children;                                // in document order

    // The value of the attribute `name`; null when the element has none.
    const std::string* Attribute(std::string_view name) const;
    // The text of every text and CDATA node inside, joined in document order.
    std::string TextContent() const;
};

struct TXmlDocument {
    std::string Encoding;   // as declared ("GBK"); empty without a declaration
    TXmlNode Root;
};

// "XML error at line %d: %s".
class EXmlError : public Exception {
public:
    EXmlError(int line, const std::string& what);
};

// Elements may nest this deep; a deeper document is refused.
constexpr int kMaxXmlDepth = 256;

TXmlDocument ParseXmlDocument(std::string_view bytes);

} // namespace tessaly
