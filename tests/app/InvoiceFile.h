#pragma once
// Reads an invoice file back with the strict XML reader (it refuses anything that is not
// well-formed): the invoice's fields and its goods lines as UTF-8 texts by element name.

#include <map>
#include <string>
#include <vector>

#include "app/XmlPathValue.h"
#include "app/XmlTree.h"

namespace tessaly::test {

struct InvoiceFile {
    bool wellFormed = false;
    std::string encoding;
    std::vector<std::string> fpOrder;                 // element names under Fp, in order
    std::map<std::string, std::string> fp;            // Djh, Gfmc, ... Hsbz
    std::vector<std::vector<std::pair<std::string, std::string>>> lines;   // Sph children in order
    std::string version;                              // Kp/Version
    std::string zsl;                                  // Fpxx/Zsl

    std::string Line(size_t index, const std::string& name) const {
        for (const auto& [element, text] : lines.at(index))
            if (element == name) return text;
        return "<missing>";
    }
};

inline const TXmlNode* Child(const TXmlNode* parent, const char* name) {
    return parent ? FindChildByName(parent->Children, name) : nullptr;
}

inline InvoiceFile ParseInvoiceFile(const std::string& bytes) {
    InvoiceFile file;
    TXmlDocument doc;
    try {
        doc = ParseXmlDocument(bytes);
    } catch (const EXmlError&) {
        return file;
    }
    file.wellFormed = true;
    file.encoding = doc.Encoding;
    const TXmlNode* root = &doc.Root;
    if (root->Name == "Kp") {
        if (const TXmlNode* v = Child(root, "Version")) file.version = v->TextContent();
        const TXmlNode* fpxx = Child(root, "Fpxx");
        if (const TXmlNode* z = Child(fpxx, "Zsl")) file.zsl = z->TextContent();
        if (const TXmlNode* fp = Child(Child(fpxx, "Fpsj"), "Fp")) {
            for (const TXmlNode& n : fp->Children) {
                if (n.Kind != TXmlNodeKind::Element) continue;
                file.fpOrder.push_back(n.Name);
                if (n.Name != "Spxx") {
                    file.fp[n.Name] = n.TextContent();
                    continue;
                }
                for (const TXmlNode& sph : n.Children) {
                    if (sph.Kind != TXmlNodeKind::Element) continue;
                    auto& line = file.lines.emplace_back();
                    for (const TXmlNode& c : sph.Children)
                        if (c.Kind == TXmlNodeKind::Element) line.emplace_back(c.Name, c.TextContent());
                }
            }
        }
    }
    return file;
}

} // namespace tessaly::test
