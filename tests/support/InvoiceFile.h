#pragma once
// Reads an invoice file back with the strict XML reader (it refuses anything that is not
// well-formed): each invoice's fields and its goods lines as UTF-8 texts by element name.

#include <map>
#include <string>
#include <vector>

#include "app/XmlPathValue.h"
#include "app/XmlTree.h"

namespace tessaly::test {

// One Fp element.
struct Invoice {
    std::vector<std::string> fpOrder;                 // element names under Fp, in order
    std::map<std::string, std::string> fp;            // Djh, Gfmc, ... Hsbz
    std::vector<std::vector<std::pair<std::string, std::string>>> lines;   // Sph children in order

    std::string Line(size_t index, const std::string& name) const {
        for (const auto& [element, text] : lines.at(index))
            if (element == name) return text;
        return "<missing>";
    }
};

// The file; its first invoice's parts are at hand directly.
struct InvoiceFile : Invoice {
    bool wellFormed = false;
    std::string encoding;
    std::string version;                              // Kp/Version
    std::string zsl;                                  // Fpxx/Zsl
    std::vector<Invoice> invoices;                    // every Fp under Fpsj, in order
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
        if (const TXmlNode* fpsj = Child(fpxx, "Fpsj")) {
            for (const TXmlNode& fp : fpsj->Children) {
                if (fp.Kind != TXmlNodeKind::Element || fp.Name != "Fp") continue;
                Invoice& invoice = file.invoices.emplace_back();
                for (const TXmlNode& n : fp.Children) {
                    if (n.Kind != TXmlNodeKind::Element) continue;
                    invoice.fpOrder.push_back(n.Name);
                    if (n.Name != "Spxx") {
                        invoice.fp[n.Name] = n.TextContent();
                        continue;
                    }
                    for (const TXmlNode& sph : n.Children) {
                        if (sph.Kind != TXmlNodeKind::Element) continue;
                        auto& line = invoice.lines.emplace_back();
                        for (const TXmlNode& c : sph.Children)
                            if (c.Kind == TXmlNodeKind::Element) line.emplace_back(c.Name, c.TextContent());
                    }
                }
            }
        }
        if (!file.invoices.empty()) static_cast<Invoice&>(file) = file.invoices.front();
    }
    return file;
}

} // namespace tessaly::test
