/*
 * Turns the bytes of an XML file into a tree of TXmlNode. DecodeDocument first picks the encoding
 * from a byte-order mark or the XML declaration and yields UTF-8 text with "\n" line ends.
 * TXmlParser then walks that text once with a single position p_, building elements, attributes,
 * text, CDATA, comments and processing instructions. The document type declaration is skipped, and
 * only character references and the five predefined entities are decoded. Every fault, in decoding
 * or in parsing, is thrown as an EXmlError carrying the line where reading stopped.
 */
#include "app/XmlTree.h"

#include "core/AsciiCase.h"
#include "core/Format.h"
#include "core/Utf.h"
#include "platform/CodePage.h"

namespace tessaly {

EXmlError::EXmlError(int line, const std::string& what) : Exception(Format("XML error at line %d: %s", line, what.c_str())) {}

// Linear search in document order; exact comparison, so a prefixed attribute must be asked for as
// "prefix:local". ParseElement refuses duplicate names, so at most one attribute can match.
const std::string* TXmlNode::Attribute(std::string_view name) const {
    for (const auto& [key, value] : Attributes)
        if (key == name) return &value;
    return nullptr;
}

// Text and CDATA nodes give their own value; other nodes join the text of their descendants in
// document order and leave out comments and processing instructions. For example,
// <a>x<b>y</b><!--c-->z</a> gives "xyz".
std::string TXmlNode::TextContent() const {
    if (Kind == TXmlNodeKind::Text || Kind == TXmlNodeKind::CData) return Value;
    std::string text;
    for (const TXmlNode& child : Children)
        if (child.Kind == TXmlNodeKind::Element || child.Kind == TXmlNodeKind::Text || child.Kind == TXmlNodeKind::CData)
            text += child.TextContent();
    return text;
}

namespace {

// One row of the declared-name table below; the loop in DecodeDocument compares every row, and
// since each name appears once, at most one row matches.
struct TEncodingName {
    const char* name;
    unsigned codePage;
};

// Encoding names of declarations, compared without regard to ASCII case.
constexpr TEncodingName kEncodings[] = {
    {"UTF-8", platform::kCodePageUtf8}, {"UTF8", platform::kCodePageUtf8},
    {"GBK", 936}, {"GB2312", 936}, {"GB_2312-80", 936}, {"CP936", 936}, {"X-GBK", 936}, {"WINDOWS-936", 936},
    {"GB18030", 54936}, {"BIG5", 950}, {"CP950", 950}, {"SHIFT_JIS", 932}, {"CP932", 932}, {"EUC-KR", 949},
    {"US-ASCII", 20127}, {"ASCII", 20127}, {"ISO-8859-1", 28591}, {"LATIN1", 28591}, {"ISO-8859-2", 28592},
    {"ISO-8859-5", 28595}, {"ISO-8859-15", 28605}, {"WINDOWS-1250", 1250}, {"WINDOWS-1251", 1251},
    {"WINDOWS-1252", 1252}, {"WINDOWS-1253", 1253}, {"WINDOWS-1254", 1254}, {"WINDOWS-1255", 1255},
    {"WINDOWS-1256", 1256}, {"WINDOWS-1257", 1257}, {"WINDOWS-1258", 1258},
};

// Only the four XML blanks; a form feed or vertical tab is not a blank here.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Every byte of 0x80 or above counts, so any UTF-8 multibyte character is accepted in a name
// without checking which characters XML allows there.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// UTF-16 text (either byte order) to UTF-8.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    // One unit per two bytes. DecodeDocument refuses odd sizes before calling, so no byte is
    // dropped. Example, little-endian "\x41\x00": a = 0x41, b = 0, unit = (0 << 8) | 0x41 = 'A'.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return Utf16ToUtf8(units);
}

// The encoding="..." of an XML declaration at the start of ASCII-compatible bytes; empty
// without one.
std::string DeclaredEncoding(std::string_view bytes) {
    // "<?xml" must be followed by a blank, so a processing instruction such as "<?xml-stylesheet"
    // is not taken for a declaration.
    if (bytes.substr(0, 5) != "<?xml" || bytes.size() < 6 || !IsSpace(bytes[5])) return {};
    const size_t end = bytes.find("?>");
    const std::string_view declaration = bytes.substr(0, end);
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    // Skips the eight letters of "encoding". Example: encoding = 'GBK' gives "GBK"; the closing
    // quote must match the opening one.
    size_t i = at + 8;
    while (i < declaration.size() && IsSpace(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') return {};
    ++i;
    while (i < declaration.size() && IsSpace(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
    const size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return {};
    return std::string(declaration.substr(i + 1, close - i - 1));
}

// The document as UTF-8 with "\n" line ends, and the declared encoding.
std::string DecodeDocument(std::string_view bytes, std::string& declared) {
    std::string text;
    // With the UTF-8 mark the declaration is only recorded; the bytes are used as UTF-8 whatever
    // it names.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        text = bytes.substr(3);
        declared = DeclaredEncoding(text);
    } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        if (bytes.size() % 2 != 0) throw EXmlError(1, "a UTF-16 document of an odd number of bytes");
        text = DecodeUtf16(bytes.substr(2), bytes[0] == '\xFE');
        declared = DeclaredEncoding(text);
    } else {
        // Without a mark the bytes are UTF-8 unless the declaration names another encoding from
        // the table that the platform can decode.
        declared = DeclaredEncoding(bytes);
        unsigned codePage = platform::kCodePageUtf8;
        if (!declared.empty()) {
            // Zero marks "no table row matched", which is refused just like a code page the
            // platform lacks.
            codePage = 0;
            for (const TEncodingName& e : kEncodings)
                if (EqualsIgnoringAsciiCase(declared, e.name)) codePage = e.codePage;
            if (codePage == 0 || !platform::IsCodePageSupported(codePage))
                throw EXmlError(1, Format("unsupported encoding \"%s\"", declared.c_str()));
        }
        if (codePage == platform::kCodePageUtf8) {
            text = bytes;
        } else {
            const std::u16string decoded = platform::DecodeCodePage(codePage, bytes);
            // A replacement character in the decoded text is taken as bytes that the code page
            // could not map, and the document is refused.
            if (decoded.find(u'\uFFFD') != std::u16string::npos)
                throw EXmlError(1, Format("bytes that are not %s", declared.c_str()));
            text = Utf16ToUtf8(decoded);
        }
    }
    // All three paths are checked here, so the parser only ever sees valid UTF-8.
    if (!IsValidUtf8(text)) throw EXmlError(1, "bytes that are not UTF-8");
    // Line ends: "\r\n" and a lone "\r" are "\n".
    std::string normalized;
    normalized.reserve(text.size());
    // Example: "a\r\nb\rc" becomes "a\nb\nc". After this no '\r' is left, which Fail's line count
    // and CheckCharacters both rely on.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalized.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            normalized.push_back(text[i]);
        }
    }
    return normalized;
}

// Reads the decoded text through a reference, so that text must outlive the parser. ParseDocument
// is the only entry point; every other method advances p_ over what it consumes.
class TXmlParser {
public:
    explicit TXmlParser(const std::string& text) : s_(text) {}

    // The order follows the XML grammar: a declaration only at position 0, then comments and
    // instructions, an optional DOCTYPE, exactly one root element, and after it nothing but
    // comments, instructions and blanks.
    TXmlNode ParseDocument() {
        CheckCharacters();
        if (StartsWith("<?xml") && p_ + 5 < s_.size() && (IsSpace(s_[p_ + 5]) || s_[p_ + 5] == '?'))
            ParseDeclaration();
        SkipMisc();
        if (StartsWith("<!DOCTYPE")) {
            SkipDoctype();
            SkipMisc();
        }
        // A root must begin with '<' followed by something other than a declaration or
        // instruction; ParseName then requires a name start.
        if (!StartsWith("<") || StartsWith("<!") || StartsWith("<?")) Fail("no root element");
        TXmlNode root = ParseElement(1);
        SkipMisc();
        if (p_ != s_.size()) Fail("content after the root element");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        int line = 1;
        for (size_t i = 0; i < p_ && i < s_.size(); ++i) line += s_[i] == '\n';
        throw EXmlError(line, what);
    }

    bool StartsWith(std::string_view prefix) const { return s_.compare(p_, prefix.size(), prefix) == 0; }
    bool AtEnd() const { return p_ >= s_.size(); }
    void Expect(std::string_view what) {
        if (!StartsWith(what)) Fail(Format("\"%.*s\" expected", static_cast<int>(what.size()), what.data()));
        p_ += what.size();
    }
    // Returns whether at least one blank was consumed; callers use this where XML requires a
    // separating blank.
    bool SkipSpace() {
        const size_t start = p_;
        while (p_ < s_.size() && IsSpace(s_[p_])) ++p_;
        return p_ > start;
    }

    // Characters XML does not allow anywhere: C0 controls other than tab and line feed, U+FFFE, U+FFFF.
    void CheckCharacters() {
        for (size_t i = 0; i < s_.size(); ++i) {
            const auto c = static_cast<unsigned char>(s_[i]);
            if ((c < 0x20 && c != '\t' && c != '\n') ||
                (c == 0xEF && i + 2 < s_.size() && s_[i + 1] == '\xBF' && (s_[i + 2] == '\xBE' || s_[i + 2] == '\xBF'))) {
                p_ = i;
                Fail("a character XML does not allow");
            }
        }
    }

    std::string ParseName() {
        if (AtEnd() || !IsNameStart(s_[p_])) Fail("a name expected");
        const size_t start = p_;
        while (p_ < s_.size() && IsNameChar(s_[p_])) ++p_;
        return s_.substr(start, p_ - start);
    }

    // A quoted value; references are decoded and, in attribute values, blanks normalized.
    std::string ParseQuoted(bool attribute) {
        if (AtEnd() || (s_[p_] != '"' && s_[p_] != '\'')) Fail("a quoted value expected");
        const char quote = s_[p_++];
        std::string value;
        for (;;) {
            if (AtEnd()) Fail("a value without its closing quote");
            const char c = s_[p_];
            if (c == quote) break;
            if (attribute && c == '<') Fail("\"<\" in an attribute value");
            if (attribute && c == '&') {
                AppendReference(value);
                continue;
            }
            value.push_back(attribute && (c == '\t' || c == '\n') ? ' ' : c);
            ++p_;
        }
        ++p_;
        return value;
    }

    // "&name;" or a character reference at p_, appended decoded.
    void AppendReference(std::string& out) {
        // The ';' must lie within twelve bytes of the '&', so a stray '&' cannot reach a distant
        // semicolon.
        const size_t semicolon = s_.find(';', p_);
        if (semicolon == std::string::npos || semicolon - p_ > 12) Fail("\"&\" that starts no reference");
        const std::string_view body = std::string_view(s_).substr(p_ + 1, semicolon - p_ - 1);
        char32_t code = 0;
        if (!body.empty() && body[0] == '#') {
            // Only a lowercase 'x' marks hexadecimal; "&#X41;" fails on 'X' as a bad digit.
            const bool hex = body.size() > 1 && body[1] == 'x';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            if (digits.empty()) Fail("an empty character reference");
            for (char d : digits) {
                int v;
                if (d >= '0' && d <= '9') v = d - '0';
                else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
                else Fail("a character reference with a bad digit");
                // The limit is checked after each digit, so a long digit run cannot overflow code.
                // Example: "&#x4E2D;" gives 0x4E2D.
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(v);
                if (code > 0x10FFFF) Fail("a character reference beyond Unicode");
            }
            // Refuses surrogates, U+FFFE, U+FFFF and the control characters other than tab, line
            // feed and carriage return.
            const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                                 (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
            if (!allowed) Fail("a character reference to a character XML does not allow");
        } else if (body == "lt") {
            code = '<';
        } else if (body == "gt") {
            code = '>';
        } else if (body == "amp") {
            code = '&';
        } else if (body == "apos") {
            code = '\'';
        } else if (body == "quot") {
            code = '"';
        } else {
            Fail(Format("a reference to the entity \"%.*s\", which is not read", static_cast<int>(body.size()), body.data()));
        }
        std::u16string unit;
        // Characters above U+FFFF are split into a surrogate pair for Utf16ToUtf8. Example:
        // 0x1F600 gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            unit += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            unit += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit += static_cast<char16_t>(code);
        }
        out += Utf16ToUtf8(unit);
        p_ = semicolon + 1;
    }

    // Items may come in any order, and only version is required. The encoding value is not checked
    // here, because DecodeDocument has already acted on it.
    void ParseDeclaration() {
        p_ += 5;
        bool version = false;
        while (true) {
            const bool space = SkipSpace();
            if (StartsWith("?>")) break;
            if (!space) Fail("a blank expected in the XML declaration");
            const std::string name = ParseName();
            SkipSpace();
            Expect("=");
            SkipSpace();
            const std::string value = ParseQuoted(false);
            if (name == "version") {
                // "1.0" and "1.10" pass; "1." fails on its length and "1.0a" on the non-digit.
                if (value.size() < 3 || value.compare(0, 2, "1.") != 0 ||
                    value.find_first_not_of("0123456789", 2) != std::string::npos)
                    Fail("an XML version that is not 1.x");
                version = true;
            } else if (name == "standalone") {
                if (value != "yes" && value != "no") Fail("standalone must be yes or no");
            } else if (name != "encoding") {
                Fail(Format("an unknown item \"%s\" in the XML declaration", name.c_str()));
            }
        }
        if (!version) Fail("an XML declaration without a version");
        p_ += 2;
    }

    // Comments, processing instructions and blanks outside the root element.
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (StartsWith("<!--")) {
                ParseComment();
            } else if (StartsWith("<?")) {
                ParseInstruction();
            } else {
                return;
            }
        }
    }

    // Returns the text between the delimiters. The first "--" must begin "-->", so "<!-- a -- b
    // -->" fails at the inner "--".
    std::string ParseComment() {
        p_ += 4;
        const size_t end = s_.find("--", p_);
        if (end == std::string::npos) Fail("a comment without its end");
        if (end + 2 >= s_.size() || s_[end + 2] != '>') {
            p_ = end;
            Fail("\"--\" inside a comment");
        }
        std::string text = s_.substr(p_, end - p_);
        p_ = end + 3;
        return text;
    }

    // A target named "xml" in any case is refused; this is how a declaration that is not at
    // position 0 gets rejected.
    TXmlNode ParseInstruction() {
        p_ += 2;
        TXmlNode node;
        node.Kind = TXmlNodeKind::ProcessingInstruction;
        node.Name = ParseName();
        if (EqualsIgnoringAsciiCase(node.Name, "xml")) Fail("an XML declaration that is not at the start");
        const bool space = SkipSpace();
        const size_t end = s_.find("?>", p_);
        if (end == std::string::npos) Fail("a processing instruction without its end");
        // A blank after the target is required only when data follows it; "<?pi?>" is accepted.
        if (end != p_ && !space) Fail("a blank expected after the instruction's target");
        node.Value = s_.substr(p_, end - p_);
        p_ = end + 2;
        return node;
    }

    // The document type declaration is skipped with its internal subset, which is never used.
    void SkipDoctype() {
        p_ += 9;
        if (!SkipSpace()) Fail("a blank expected after DOCTYPE");
        ParseName();
        for (;;) {
            if (AtEnd()) Fail("a document type declaration without its end");
            const char c = s_[p_];
            if (c == '>') {
                ++p_;
                return;
            }
            if (c == '"' || c == '\'') {
                ParseQuoted(false);
            } else if (c == '[') {
                ++p_;
                SkipInternalSubset();
            } else {
                ++p_;
            }
        }
    }

    // Markup declarations are skipped up to their '>' (quoted values included) and
    // parameter-entity references up to ';'. Entities declared here stay unknown, so using one in
    // content fails in AppendReference.
    void SkipInternalSubset() {
        for (;;) {
            SkipSpace();
            if (AtEnd()) Fail("an internal subset without its end");
            if (s_[p_] == ']') {
                ++p_;
                return;
            }
            if (StartsWith("<!--")) {
                ParseComment();
            } else if (StartsWith("<?")) {
                ParseInstruction();
            } else if (StartsWith("<!")) {
                p_ += 2;
                while (!AtEnd() && s_[p_] != '>') {
                    if (s_[p_] == '"' || s_[p_] == '\'') ParseQuoted(false);
                    else ++p_;
                }
                Expect(">");
            } else if (s_[p_] == '%') {   // a parameter-entity reference
                const size_t semicolon = s_.find(';', p_);
                if (semicolon == std::string::npos) Fail("a parameter-entity reference without \";\"");
                p_ = semicolon + 1;
            } else {
                Fail("unexpected text in the internal subset");
            }
        }
    }

    // The root has depth 1; the limit bounds the recursion between ParseElement and ParseContent
    // on deeply nested input.
    TXmlNode ParseElement(int depth) {
        if (depth > kMaxXmlDepth) Fail(Format("elements nested deeper than %d", kMaxXmlDepth));
        Expect("<");
        TXmlNode element;
        element.Name = ParseName();
        for (;;) {
            const bool space = SkipSpace();
            if (StartsWith("/>")) {
                p_ += 2;
                return element;
            }
            if (StartsWith(">")) {
                ++p_;
                break;
            }
            if (!space) Fail("a blank expected before an attribute");
            std::string name = ParseName();
            SkipSpace();
            Expect("=");
            SkipSpace();
            std::string value = ParseQuoted(true);
            // The duplicate check runs before the new attribute is added, so the second occurrence
            // of a name fails.
            if (element.Attribute(name)) Fail(Format("the attribute \"%s\" given twice", name.c_str()));
            element.Attributes.emplace_back(std::move(name), std::move(value));
        }
        ParseContent(element, depth);
        return element;
    }

    // Text and decoded references build up in one buffer and become a single Text node when markup
    // follows; no empty Text node is ever added, but text made only of blanks is kept.
    void ParseContent(TXmlNode& element, int depth) {
        std::string text;
        const auto flushText = [&] {
            if (text.empty()) return;
            TXmlNode node;
            node.Kind = TXmlNodeKind::Text;
            node.Value = std::move(text);
            element.Children.push_back(std::move(node));
            text.clear();
        };
        for (;;) {
            if (AtEnd()) Fail(Format("the element \"%s\" is not closed", element.Name.c_str()));
            const char c = s_[p_];
            if (c == '&') {
                AppendReference(text);
                continue;
            }
            if (c != '<') {
                if (StartsWith("]]>")) Fail("\"]]>\" in text");
                text.push_back(c);
                ++p_;
                continue;
            }
            flushText();
            if (StartsWith("</")) {
                p_ += 2;
                // The end tag must repeat the start tag's name exactly; blanks are allowed before
                // its '>'.
                if (ParseName() != element.Name) Fail(Format("the end tag does not match \"%s\"", element.Name.c_str()));
                SkipSpace();
                Expect(">");
                return;
            }
            TXmlNode node;
            if (StartsWith("<!--")) {
                node.Kind = TXmlNodeKind::Comment;
                node.Value = ParseComment();
            } else if (StartsWith("<![CDATA[")) {
                // CDATA content is taken raw: references inside it are not decoded, and the
                // section ends at the first "]]>".
                p_ += 9;
                const size_t end = s_.find("]]>", p_);
                if (end == std::string::npos) Fail("a CDATA section without its end");
                node.Kind = TXmlNodeKind::CData;
                node.Value = s_.substr(p_, end - p_);
                p_ = end + 3;
            } else if (StartsWith("<?")) {
                node = ParseInstruction();
            } else if (StartsWith("<!")) {
                Fail("a declaration inside an element");
            } else {
                node = ParseElement(depth + 1);
            }
            element.Children.push_back(std::move(node));
        }
    }

    // A reference, not a copy; the parser must not outlive the text it was built on.
    const std::string& s_;
    size_t p_ = 0;
};

} // namespace

// The text lives until the parse returns, as the parser's reference needs. Encoding receives the
// declared name even when a byte-order mark decided the decoding.
TXmlDocument ParseXmlDocument(std::string_view bytes) {
    TXmlDocument document;
    const std::string text = DecodeDocument(bytes, document.Encoding);
    document.Root = TXmlParser(text).ParseDocument();
    return document;
}

} // namespace tessaly
