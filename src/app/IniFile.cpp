/*
 * Parses a settings file into a vector of lines, each keeping its own line ending. A read finds
 * the section header, then the key lines up to the next header. A write edits or inserts single
 * lines and sets a modified flag, and UpdateFile re-encodes and replaces the file only while that
 * flag is set. The text is converted to UTF-8 once on load, so every lookup and edit works on
 * UTF-8, and it is encoded back on save.
 */
#include "app/IniFile.h"

#include <cstdlib>

#include "core/Exception.h"
#include "core/Stream.h"
#include "core/Utf.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

namespace tessaly {

namespace {

// Only spaces and tabs are trimmed; a carriage return before a line feed is removed when the lines
// are split.
std::string TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(begin, end - begin));
}

// ASCII-only case folding: other bytes, such as those of UTF-8 Chinese names, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// "[name]" -> true and the name.
bool SectionName(const std::string& line, std::string& name) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] != '[') return false;
    // A header without "]" still counts, its name running to the line's end; text after "]" is
    // ignored.
    const size_t close = trimmed.find(']');
    name = TrimBlanks(std::string_view(trimmed).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// "key=value" -> true, the key and the raw value; comment lines and lines without "=" are not.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] == ';') return false;
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return false;
    key = TrimBlanks(std::string_view(trimmed).substr(0, equals));
    value = TrimBlanks(std::string_view(trimmed).substr(equals + 1));
    return true;
}

std::string OneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(fileName_);
    } catch (const Exception&) {
        // The file then reads as empty, but its name is kept, so a later write and UpdateFile can
        // still save it.
        return;
    }
    std::string text(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        // Remembered so that Text() puts the mark back on save.
        byteOrderMark_ = true;
        text.erase(0, 3);
    }
    const unsigned codePage = platform::AnsiCodePage();
    // With a mark the bytes stay UTF-8; without one, a non-UTF-8 system code page decodes the
    // whole text, and on a UTF-8 system only bytes that are not valid UTF-8 are decoded as GBK.
    if (byteOrderMark_) {
        // UTF-8 whatever the system's code page
    } else if (codePage != platform::kCodePageUtf8) {
        text = Utf16ToUtf8(platform::DecodeCodePage(codePage, text));
    } else if (!IsValidUtf8(text)) {
        text = Utf16ToUtf8(platform::DecodeCodePage(platform::kCodePageGbk, text));
    }

    size_t at = 0;
    bool styleTaken = false;
    while (at < text.size()) {
        // Only "\n" ends a line, and a "\r" just before it makes it "\r\n"; a final line without
        // "\n" gets an empty end, and an empty file yields no lines.
        const size_t lf = text.find('\n', at);
        Line line;
        if (lf == std::string::npos) {
            line.text = text.substr(at);
            at = text.size();
        } else {
            const bool crlf = lf > at && text[lf - 1] == '\r';
            line.text = text.substr(at, lf - at - (crlf ? 1 : 0));
            line.end = crlf ? "\r\n" : "\n";
            at = lf + 1;
            if (!styleTaken) {
                // The first line break sets the style that added lines use; a file without any
                // keeps "\n".
                newLine_ = line.end;
                styleTaken = true;
            }
        }
        lines_.push_back(std::move(line));
    }
}

int TIniFile::FindSection(const std::string& section) const {
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (SectionName(lines_[i].text, name) && SameName(name, section)) return static_cast<int>(i);
    return -1;
}

int TIniFile::FindKey(int header, const std::string& key) const {
    std::string name;
    std::string value;
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text, name)) break;
        if (KeyLine(lines_[i].text, name, value) && SameName(name, key)) return static_cast<int>(i);
    }
    return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const int header = FindSection(section);
    if (header < 0) return defaultValue;
    const int at = FindKey(header, key);
    if (at < 0) return defaultValue;
    std::string name;
    std::string value;
    KeyLine(lines_[static_cast<size_t>(at)].text, name, value);
    // Quotes come off only when the same quote character is at both ends of a value at least two
    // long, so "'" alone stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    const std::string text = ReadString(section, key, "");
    // An empty value, as in "key=", gives the default.
    if (text.empty()) return defaultValue;
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') ++i;
    int base = 10;
    // The prefix comes after an optional sign, so "-$10" reads as -16.
    if (text.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return defaultValue;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return defaultValue;
        value = value * base + digit;
        // The cap at each digit keeps the long long from overflowing; a hex value above 0x7FFFFFFF
        // wraps in the cast below, so "$FFFFFFFF" reads as -1.
        if (value > 0xFFFFFFFFLL) return defaultValue;
    }
    // The decimal range check lets "-2147483648" through but rejects "2147483648".
    if (base == 10 && value > (negative ? 2147483648LL : 2147483647LL)) return defaultValue;
    if (negative) value = -value;
    return static_cast<int>(value);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // Set even when the value is unchanged, so UpdateFile writes anyway.
    modified_ = true;
    const std::string line = key + "=" + OneLine(value);
    const int header = FindSection(section);
    if (header < 0) {
        // A last line without a line break gets one first, so the new header does not join it.
        if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = newLine_;
        lines_.push_back({"[" + section + "]", newLine_});
        lines_.push_back({line, newLine_});
        return;
    }
    const int at = FindKey(header, key);
    if (at >= 0) {
        // The line keeps its ending but is rewritten with the caller's key spelling, and blanks
        // around "=" are lost.
        lines_[static_cast<size_t>(at)].text = line;
        return;
    }
    // A new key goes after the last key line of its section (right after the header when the
    // section has none), so blank lines and comments in front of the next section stay there.
    size_t insertAt = static_cast<size_t>(header) + 1;
    std::string name;
    std::string ignored;
    for (size_t i = insertAt; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text, name)) break;
        if (KeyLine(lines_[i].text, name, ignored)) insertAt = i + 1;
    }
    // The line before the insert point is the header or the section's last key line; if it was the
    // file's last line without a break, it gets one here.
    if (lines_[insertAt - 1].end.empty()) lines_[insertAt - 1].end = newLine_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), Line{line, newLine_});
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

std::string TIniFile::Text() const {
    std::string text = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
    for (const Line& line : lines_) text += line.text + line.end;
    return text;
}

std::string TIniFile::FileBytes() {
    const unsigned codePage = platform::AnsiCodePage();
    if (!byteOrderMark_ && codePage != platform::kCodePageUtf8) {
        std::string bytes;
        if (platform::EncodeCodePage(codePage, Utf8ToUtf16(Text()), bytes)) return bytes;
        // The flag stays set, so Text() adds the mark and later saves skip the code page: the file
        // remains UTF-8 from then on.
        byteOrderMark_ = true;   // a path the code page cannot hold must not be lost
    }
    return Text();
}

void TIniFile::UpdateFile() {
    if (!modified_) return;
    platform::WriteFileAtomically(fileName_, FileBytes());
    // Cleared only after the write succeeds, so a throw leaves the changes pending for another
    // UpdateFile.
    modified_ = false;
}

} // namespace tessaly
