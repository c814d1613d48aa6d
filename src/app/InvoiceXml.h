#pragma once
// Writes the invoice file's XML text directly, in GBK: the declaration (version "1.0", encoding
// "GBK"), the root on the next line, every element on a line of its own indented by two blanks
// per depth, CR LF line ends. Element text is escaped; characters GBK cannot hold become numeric
// character references; characters XML 1.0 cannot carry are refused, so the file is always
// well-formed.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly {

// Whether every character of the UTF-8 text can stand in an XML 1.0 document (tab, CR and LF
// are the only control characters allowed).
bool IsXmlText(std::string_view utf8);

class TInvoiceXmlWriter {
public:
    TInvoiceXmlWriter();

    // Makes the writer go on with a file another writer began, inside the elements `open`
    // (outermost first) whose start tags that writer has written: nothing written so far, not
    // even the declaration.
    void Continue(std::initializer_list<std::string_view> open);

    // Starts an element that holds child elements.
    void Open(std::string_view name);
    // Ends the innermost open element; one without children is written on one line.
    void Close();
    // Appends a child element with text (empty text: nothing between the tags). False, and
    // nothing written, when the text holds a character XML cannot carry.
    bool AddTextChild(std::string_view name, std::string_view utf8);

    // Bytes written so far (in UTF-8 where not yet encoded).
    size_t Size() const { return out_.size() + text_.size(); }
    // Makes room for a file of about this many bytes at once: a large file then never holds its
    // old and its grown buffer together.
    void Reserve(size_t bytes) { out_.reserve(bytes); }

    // The file's bytes; every element must be closed.
    const std::string& Bytes();
    // The same, handed over without a copy; the writer is empty afterwards.
    std::string TakeBytes();

private:
    // The text is written in UTF-8 and encoded to GBK a large piece at a time, after whole
    // elements: one conversion for many elements, and never the whole file twice in memory.
    static constexpr size_t kEncodeChunk = 256 * 1024;
    void Encode();
    void EncodeWhenFull();
    void Indent();
    void FlushPendingStart();

    std::string text_;   // UTF-8, escaped, not yet encoded
    std::string out_;    // GBK
    std::vector<std::string> open_;
    bool pendingStart_ = false;   // the innermost element's start tag is not written yet
};

} // namespace tessaly
