#include "app/InvoiceXml.h"

#include <string>

#include "core/Utf.h"
#include "platform/CodePage.h"

namespace tessaly {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends the text escaped, still in UTF-8 (an invalid sequence as U+FFFD).
void AppendEscaped(std::string_view utf8, std::string& out) {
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
    out += "&#";
    out += std::to_string(static_cast<unsigned long>(c));
    out.push_back(';');
}

} // namespace

bool IsXmlText(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte >= 0x20 && byte < 0x80) {
            ++i;
            continue;
        }
        if (!IsXmlChar(NextUtf8Character(utf8, i))) return false;
    }
    return true;
}

TInvoiceXmlWriter::TInvoiceXmlWriter() { text_ = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"; }

void TInvoiceXmlWriter::Indent() { text_.append(2 * open_.size(), ' '); }

void TInvoiceXmlWriter::FlushPendingStart() {
    if (!pendingStart_) return;
    pendingStart_ = false;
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
    if (!IsXmlText(utf8)) return false;
    FlushPendingStart();
    Indent();
    text_ += '<';
    text_ += name;
    text_ += '>';
    AppendEscaped(utf8, text_);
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
    if (text_.size() >= kEncodeChunk) Encode();
}

const std::string& TInvoiceXmlWriter::Bytes() {
    Encode();
    return out_;
}

std::string TInvoiceXmlWriter::TakeBytes() {
    Encode();
    return std::move(out_);
}

} // namespace tessaly
