/*
 * Builds the invoice file's XML as UTF-8 in `text_` and converts it to GBK into `out_` in chunks,
 * always between whole elements. Open defers a start tag until a child or Close shows whether the
 * element has children. AddTextChild checks the text before writing anything and takes a
 * direct-copy path when nothing needs escaping. Continue lets a second writer pick up inside
 * elements a first writer opened, so a file can be made in pieces.
 */
#include "app/InvoiceXml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Utf.h"
#include "platform/CodePage.h"

namespace tessaly {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The XML 1.0 character set: surrogates, U+FFFE, U+FFFF and every control character except tab, LF
// and CR are excluded.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Whether the eight bytes are all printable ASCII (0x20 to 0x7F).
bool IsPrintableAscii(uint64_t word) {
    // A byte is marked when its high bit is set, or when subtracting 0x20 borrows into its high
    // bit (the byte is below 0x20). A borrow can mark a wrong byte only when some byte is truly
    // below 0x20, and the byte loop after the word loop finds the exact position either way.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    return ((word & kHigh) | ((word - kOnes * 0x20) & ~word & kHigh)) == 0;
}

// Where the first byte that is not printable ASCII lies (or the end).
size_t PrintableAsciiRun(std::string_view text, size_t i) {
    // Eight bytes per step while whole words remain; the rest, or the word that failed, is
    // rescanned byte by byte.
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (!IsPrintableAscii(word)) break;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    return i;
}

// Only element text is written, never attributes, so quotes need no escaping.
bool NeedsEscape(char c) { return c == '&' || c == '<' || c == '>' || c == '\r'; }

// Appends valid UTF-8 text escaped.
void AppendEscapedValid(std::string_view utf8, std::string& out) {
    // `run` is where the not-yet-copied stretch begins; each escaped byte flushes the stretch
    // before it, e.g. "a&b" copies "a", adds "&amp;", then the final append copies "b".
    size_t run = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (!NeedsEscape(c)) continue;
        out.append(utf8, run, i - run);
        run = i + 1;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += "&#13;"; break;   // a raw CR would be read back as LF
        }
    }
    out.append(utf8, run, utf8.size() - run);
}

// Appends the text escaped, still in UTF-8 (an invalid sequence as U+FFFD).
void AppendEscaped(std::string_view utf8, std::string& out) {
    // Bytes below 0x80 are escaped one by one. A multibyte sequence is copied as it stands, and
    // only a sequence the decoder reports as U+FFFD becomes the three bytes of U+FFFD.
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            ++i;
            switch (byte) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '\r': out += "&#13;"; break;   // a raw CR would be read back as LF
                default: out.push_back(static_cast<char>(byte)); break;
            }
            continue;
        }
        const size_t start = i;
        const char32_t c = NextUtf8Character(utf8, i);
        if (c == 0xFFFD) AppendUtf8(c, out);
        else out.append(utf8, start, i - start);
    }
}

// What stands in the file for a character GBK cannot hold.
void CharacterReference(char32_t c, std::string& out) {
    // A decimal reference: code point 0x20AC gives "&#8364;".
    out += "&#";
    out += std::to_string(static_cast<unsigned long>(c));
    out.push_back(';');
}

} // namespace

namespace {

// Whether XML can carry the text, and whether it is valid UTF-8 as well.
bool CheckText(std::string_view utf8, bool& valid) {
    valid = true;
    // Printable ASCII is skipped in runs; each other character is decoded, so a tab passes and
    // 0x01 refuses the text.
    for (size_t i = PrintableAsciiRun(utf8, 0); i < utf8.size(); i = PrintableAsciiRun(utf8, i)) {
        const size_t start = i;
        const char32_t c = NextUtf8Character(utf8, i);
        if (!IsXmlChar(c)) return false;
        // A decoded U+FFFD counts as valid only when the input held its own three-byte encoding;
        // otherwise the decoder replaced a broken sequence.
        if (c == 0xFFFD && !(i - start == 3 && utf8.compare(start, 3, "\xEF\xBF\xBD") == 0)) valid = false;
    }
    return true;
}

} // namespace

bool IsXmlText(std::string_view utf8) {
    bool valid = true;
    return CheckText(utf8, valid);
}

// The declaration is the first text of the file; Continue drops it for a writer that only
// continues.
TInvoiceXmlWriter::TInvoiceXmlWriter() { text_ = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"; }

void TInvoiceXmlWriter::Continue(std::initializer_list<std::string_view> open) {
    text_.clear();
    out_.clear();
    // The other writer already wrote these start tags, so no start is pending.
    open_.assign(open.begin(), open.end());
    pendingStart_ = false;
}

void TInvoiceXmlWriter::Indent() { text_.append(2 * open_.size(), ' '); }

void TInvoiceXmlWriter::FlushPendingStart() {
    if (!pendingStart_) return;
    pendingStart_ = false;
    // The element is already on `open_`, so its depth is one less than the stack size.
    text_.append(2 * (open_.size() - 1), ' ');
    text_ += '<';
    text_ += open_.back();
    text_ += '>';
    text_ += kLineEnd;
}

void TInvoiceXmlWriter::Open(std::string_view name) {
    FlushPendingStart();
    open_.emplace_back(name);
    pendingStart_ = true;
}

void TInvoiceXmlWriter::Close() {
    if (open_.empty()) return;
    const std::string name = std::move(open_.back());
    open_.pop_back();
    Indent();
    // No child came since Open: start and end tag share one line, as in "<Fp></Fp>".
    if (pendingStart_) {
        pendingStart_ = false;
        text_ += '<';
        text_ += name;
        text_ += "></";
    } else {
        text_ += "</";
    }
    text_ += name;
    text_ += '>';
    text_ += kLineEnd;
    EncodeWhenFull();
}

bool TInvoiceXmlWriter::AddTextChild(std::string_view name, std::string_view utf8) {
    bool valid = true;
    // The check runs before any flush, so a refused text leaves the writer unchanged.
    if (!CheckText(utf8, valid)) return false;
    FlushPendingStart();
    bool plain = valid;
    for (size_t i = 0; plain && i < utf8.size(); ++i) plain = !NeedsEscape(utf8[i]);
    if (plain) {   // most texts: the whole line in one piece
        const size_t indent = 2 * open_.size();
        const size_t at = text_.size();
        // Indent, '<', name, '>', text, "</", name, '>', CR LF: name "Spmc" with text "abc" at
        // depth 2 needs 4 + 8 + 3 + 5 + 2 = 22 bytes.
        text_.resize(at + indent + 2 * name.size() + utf8.size() + 5 + kLineEnd.size());
        char* p = text_.data() + at;
        std::memset(p, ' ', indent);
        p += indent;
        *p++ = '<';
        p = std::copy(name.begin(), name.end(), p);
        *p++ = '>';
        p = std::copy(utf8.begin(), utf8.end(), p);
        *p++ = '<';
        *p++ = '/';
        p = std::copy(name.begin(), name.end(), p);
        *p++ = '>';
        std::copy(kLineEnd.begin(), kLineEnd.end(), p);
        EncodeWhenFull();
        return true;
    }
    Indent();
    text_ += '<';
    text_ += name;
    text_ += '>';
    if (valid) AppendEscapedValid(utf8, text_);
    else AppendEscaped(utf8, text_);
    text_ += "</";
    text_ += name;
    text_ += '>';
    text_ += kLineEnd;
    EncodeWhenFull();
    return true;
}

void TInvoiceXmlWriter::Encode() {
    platform::EncodeUtf8Text(platform::kCodePageGbk, text_, out_, CharacterReference);
    text_.clear();
}

void TInvoiceXmlWriter::EncodeWhenFull() {
    // Called only after a whole element is written, so a chunk never ends inside a character or a
    // tag.
    if (text_.size() >= kEncodeChunk) Encode();
}

const std::string& TInvoiceXmlWriter::Bytes() {
    // Any remaining UTF-8 is converted first, so the result holds the whole file.
    Encode();
    return out_;
}

std::string TInvoiceXmlWriter::TakeBytes() {
    Encode();
    return std::move(out_);
}

} // namespace tessaly
