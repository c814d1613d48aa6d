/*
 * Turns named files and folders into a list of workbooks without duplicates, and formats the
 * per-workbook results as a table for a terminal. CollectWorkbooks compares paths through
 * Identity, so two spellings of one file count once. SummaryTable measures every cell with
 * DisplayWidth, which decodes UTF-8 with NextCharacter and gives characters in the wide ranges two
 * columns. Column widths come from the widest cell, the header row included.
 */
#include "cli/ConvertBatch.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/AsciiCase.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"

namespace tessaly::cli {

namespace {

// Compares the tail ignoring ASCII case, so "BOOK.XLSX" matches ".xlsx".
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && EqualsIgnoringAsciiCase(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

// rfind at position 0 is a starts-with test, so only names that begin with "~$" are left out.
bool IsWorkbookName(const std::string& name) {
    return (EndsWithNoCase(name, ".xlsx") || EndsWithNoCase(name, ".xls")) && name.rfind("~$", 0) != 0;
}

// The same file however it is named. The path goes to std::filesystem as UTF-8 explicitly: a
// plain string would be read in the ANSI code page on Windows.
std::string Identity(const std::string& path) {
    // Errors are ignored on purpose. When no canonical form comes back, the path is compared
    // exactly as it was given.
    std::error_code ignored;
    const std::filesystem::path full =
        std::filesystem::weakly_canonical(std::filesystem::path(std::u8string(path.begin(), path.end())), ignored);
    const std::u8string text = full.u8string();
    return full.empty() ? path : std::string(text.begin(), text.end());
}

// Decodes one UTF-8 character at `i` (an invalid byte counts as one character).
char32_t NextCharacter(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char first = byte(i++);
    // The lead byte fixes how many continuation bytes follow. For "中" (E4 B8 AD), c starts as
    // 0x04, then becomes 0x138, then 0x4E2D. A missing continuation byte ends the loop early, and
    // the next call starts at that byte.
    int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
    char32_t c = more == 3 ? first & 0x07 : more == 2 ? first & 0x0F : more == 1 ? first & 0x1F : first;
    for (; more > 0 && i < s.size() && (byte(i) & 0xC0) == 0x80; --more) c = (c << 6) | (byte(i++) & 0x3F);
    return c;
}

bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Status 0 names the written file, and adds the invoice count only when there is more than one
// invoice. Any status other than 0 or 1 reads as unreadable. A problem count is added whenever it
// is positive.
std::string ResultText(const TConvertResult& r) {
    std::string text;
    switch (r.Status) {
        case 0:
            text = "已生成 " + r.Output;
            if (r.Invoices > 1) text += "（" + std::to_string(r.Invoices) + " 张发票）";
            break;
        case 1: text = "没有生成"; break;
        default: text = "无法读取"; break;
    }
    if (r.Problems > 0) text += "，检查发现 " + std::to_string(r.Problems) + " 个问题";
    return text;
}

} // namespace

// Any input that is not an existing directory is added as named, even a file that does not exist,
// so its failure shows up at conversion. In a folder only direct entries that are not directories
// are taken, sorted by byte order of their names. Of two spellings of one file, the first one is
// kept.
std::vector<std::string> CollectWorkbooks(const std::vector<std::string>& inputs, std::vector<std::string>& emptyFolders) {
    std::vector<std::string> workbooks;
    std::set<std::string> seen;
    const auto add = [&](const std::string& path) {
        if (seen.insert(Identity(path)).second) workbooks.push_back(path);
    };
    for (const std::string& input : inputs) {
        if (!platform::DirectoryExists(input)) {
            add(input);
            continue;
        }
        std::vector<std::string> names;
        for (const platform::TFolderEntry& entry : platform::ListFolder(input))
            if (!(entry.Attributes & platform::faDirectory) && IsWorkbookName(entry.Name)) names.push_back(entry.Name);
        std::sort(names.begin(), names.end());
        if (names.empty()) emptyFolders.push_back(input);
        // A folder given with a trailing delimiter gets none added, so "D:\in\" and "D:\in" both
        // yield "D:\in\a.xlsx".
        const bool delimited = !input.empty() && input.back() == platform::kPathDelimiter;
        for (const std::string& name : names) add(delimited ? input + name : input + platform::kPathDelimiter + name);
    }
    return workbooks;
}

size_t DisplayWidth(const std::string& utf8) {
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) width += IsWide(NextCharacter(utf8, i)) ? 2 : 1;
    return width;
}

std::string SummaryTable(const std::vector<TConvertResult>& results) {
    using Row = std::vector<std::string>;
    std::vector<Row> rows = {{"文件", "行数", "含税金额", "不含税金额", "税额", "结果"}};
    // The status is clamped, so a value above 2 is counted as unreadable and a negative one as
    // written.
    int counts[3] = {};
    for (const TConvertResult& r : results) {
        const auto total = [](const std::string& t) { return t.empty() ? std::string("-") : t; };
        rows.push_back({r.Workbook, r.Read ? std::to_string(r.Lines) : "-", total(r.WithTax),
                        total(r.WithoutTax), total(r.Tax), ResultText(r)});
        ++counts[std::clamp(r.Status, 0, 2)];
    }
    const size_t columns = rows[0].size();
    std::vector<size_t> widths(columns, 0);
    for (const Row& row : rows)
        for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));

    std::string table;
    for (const Row& row : rows) {
        std::string line;
        for (size_t c = 0; c < columns; ++c) {
            // The padding is never negative, since each width is the maximum over the column.
            const std::string padding(widths[c] - DisplayWidth(row[c]), ' ');
            const bool number = c >= 1 && c <= 4;   // right-aligned
            if (c > 0) line += "  ";
            // The number columns are padded on the left. The others are padded on the right,
            // except the last column, which gets no trailing spaces.
            line += number ? padding + row[c] : (c + 1 < columns ? row[c] + padding : row[c]);
        }
        table += line + "\n";
    }
    table += "共 " + std::to_string(results.size()) + " 个清单：已生成 " + std::to_string(counts[0]) + " 个，没有生成 " +
             std::to_string(counts[1]) + " 个，无法读取 " + std::to_string(counts[2]) + " 个。\n";
    return table;
}

} // namespace tessaly::cli
