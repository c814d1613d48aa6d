/*
 * Backs the corpus tests: reads MANIFEST.tsv into one entry per workbook, reads an entry's
 * JSON-lines reference dump keeping only one peer's sheets and cells, and compares a loaded
 * workbook with that reference cell by cell. The usual order is LoadCorpus, then LoadReference for
 * an entry and peer, then CompareWithReference, and finally Comparison::Describe for a failure
 * message. Every file is found under TESSALY_CORPUS_DIR, and CorpusAvailable tells whether the
 * manifest is there at all.
 */
#include "Corpus.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "JsonLine.h"
#include "core/NumberText.h"
#include "core/Utf.h"
#include "workbook/XLSCellWalk.h"
#include "workbook/XLSSheetData.h"

namespace tessaly::test {

namespace {

// getline does not produce a final empty field after a trailing tab, so one is added: "a\tb\t"
// gives "a", "b", "". An empty line gives no fields.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

// 17 significant digits are enough for a double to read back exactly; error and string cells both
// print their text.
std::string Describe(const RefCell& cell) {
    switch (cell.Type) {
        case 'n': return FormatGeneral(cell.Number, 17);
        case 'b': return cell.Bool ? "TRUE" : "FALSE";
        default: return Utf16ToUtf8(cell.Text);
    }
}

// Numbers must agree to the last bit: the reference dumps write them round-trip exact.
bool NumbersAgree(double a, double b) {
    return a == b;
}

// What our workbook holds at a position, in the reference's terms; Type 0 for nothing.
RefCell OurCell(TXLSWorksheet& sheet, int col, int row) {
    // The kinds for formulas map to the type of their cached result, so a formula cell matches a
    // plain value of that type.
    RefCell cell;
    cell.Row = row;
    cell.Col = col;
    switch (sheet.CellKind(col, row)) {
        case xckNumber:
        case xckNumberFormula:
            cell.Type = 'n';
            cell.Number = sheet.CellNumber(col, row);
            break;
        case xckString:
        case xckStringFormula:
            cell.Type = 's';
            cell.Text = sheet.CellText(col, row);
            break;
        case xckBoolean:
        case xckBooleanFormula:
            cell.Type = 'b';
            // A boolean counts as true only when its text equals kBoolTrueText.
            cell.Bool = sheet.CellText(col, row) == kBoolTrueText;
            break;
        case xckError:
        case xckErrorFormula:
            cell.Type = 'e';
            cell.Text = sheet.CellText(col, row);
            break;
        default:
            // Type 0 marks a position with nothing comparable; CompareWithReference skips it when
            // the reference has no cell there either.
            cell.Type = 0;
    }
    return cell;
}

} // namespace

bool CorpusEntry::PeerOk(const std::string& peer) const {
    // rfind at 0 is a prefix test, so any status beginning with "ok" passes. A name that is
    // neither peer gives false.
    if (peer == PeerA) return PeerAStatus.rfind("ok", 0) == 0;
    if (peer == PeerB) return PeerBStatus.rfind("ok", 0) == 0;
    return false;
}

bool CorpusEntry::HasNote(const std::string& tag) const { return Notes.find(tag) != std::string::npos; }

std::string CorpusEntry::NotedPassword() const {
    const std::string key = "password=";
    // Only the first "password=" counts. For notes "enc;password=abc;x" the result is "abc"; with
    // no later ';' it runs to the end.
    const size_t at = Notes.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    const size_t end = Notes.find(';', from);
    return Notes.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

bool CorpusAvailable() { return std::filesystem::exists(std::string(TESSALY_CORPUS_DIR) + "/MANIFEST.tsv"); }

bool CorpusRequired() {
    const char* required = std::getenv("TESSALY_REQUIRE_CORPUS");
    // An unset or empty variable, or "0", means the corpus is optional.
    return required && *required && std::string(required) != "0";
}

std::vector<CorpusEntry> LoadCorpus(const std::string& format) {
    std::vector<CorpusEntry> entries;
    // When the manifest cannot be opened, no line is read and an empty list comes back.
    std::ifstream in(std::string(TESSALY_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string line;
    std::getline(in, line);  // header
    const std::vector<std::string> header = SplitTabs(line);
    std::map<std::string, size_t> column;
    // Columns are found by header name, so their order in the manifest does not matter; column.at
    // throws std::out_of_range if a needed name is absent.
    for (size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(line);
        auto get = [&](const char* name) {
            const size_t i = column.at(name);
            // A row shorter than the header gives "" for the missing fields.
            return i < f.size() ? f[i] : std::string();
        };
        CorpusEntry e;
        e.Id = get("id");
        e.Format = get("format");
        e.Notes = get("notes");
        e.Path = std::string(TESSALY_CORPUS_DIR) + "/" + get("file");
        e.PeerA = get("peer_a");
        e.PeerAStatus = get("peer_a_status");
        e.PeerB = get("peer_b");
        e.PeerBStatus = get("peer_b_status");
        // Rows of other formats are still parsed but not kept.
        if (format.empty() || e.Format == format) entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<RefSheet> LoadReference(const CorpusEntry& entry, const std::string& peer) {
    std::vector<RefSheet> sheets;
    // A missing dump reads as no lines, giving no sheets.
    std::ifstream in(std::string(TESSALY_CORPUS_DIR) + "/ref/" + entry.Id + ".jsonl");
    std::string line;
    std::map<long, size_t> sheetOfIndex;
    bool inPeer = false;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto object = ParseJsonLine(line);
        const long index = static_cast<long>(object["sheet"].number);
        // A line with "peer" is a sheet header; it switches inPeer on or off for the cell lines
        // that follow.
        if (object.count("peer")) {
            inPeer = Utf16ToUtf8(object["peer"].text) == peer;
            if (inPeer) {
                // Maps the dump's sheet number to a position in sheets, because cell lines name
                // sheets by that number.
                sheetOfIndex[index] = sheets.size();
                sheets.push_back(RefSheet{object["name"].text, {}});
            }
            continue;
        }
        if (!inPeer) continue;
        const std::string type = Utf16ToUtf8(object["type"].text);
        if (type == "blank") continue;
        RefCell cell;
        cell.Row = static_cast<int>(object["row"].number);
        cell.Col = static_cast<int>(object["col"].number);
        // An empty type is kept as '?' so that it can never equal one of ours.
        cell.Type = type.empty() ? '?' : type[0];
        const JsonValue& v = object["v"];
        cell.Number = v.number;
        cell.Text = v.text;
        cell.Bool = v.boolean;
        // at() throws if a cell names a sheet number that no header of this peer announced.
        sheets[sheetOfIndex.at(index)].Cells.push_back(std::move(cell));
    }
    return sheets;
}

Comparison CompareWithReference(TXLSWorkbook& workbook, const std::vector<RefSheet>& reference) {
    Comparison result;
    for (const RefSheet& ref : reference) {
        TXLSWorksheet* sheet = nullptr;
        // Reference sheets are matched by name, and the first sheet with that name wins.
        for (int i = 0; i < workbook.SheetCount() && !sheet; ++i)
            if (workbook.SheetAt(i).Name() == ref.Name) sheet = &workbook.SheetAt(i);
        if (!sheet) {
            result.SheetsMissing.push_back(ref.Name);
            continue;
        }
        std::map<std::pair<int, int>, const RefCell*> theirs;
        // Keyed by row then column, while the walker below yields column then row.
        for (const RefCell& cell : ref.Cells) theirs[{cell.Row, cell.Col}] = &cell;

        auto differ = [&](int row, int col, const char* category, std::string ours, std::string their) {
            result.Differences.push_back({ref.Name, row, col, category, std::move(ours), std::move(their)});
        };
        // Every stored cell of ours against theirs.
        TXLSCellWalker walker(sheet->Data().Cells());
        int32_t col, row;
        while (walker.Next(col, row)) {
            const RefCell ours = OurCell(*sheet, col, row);
            auto it = theirs.find({row, col});
            if (it == theirs.end()) {
                if (ours.Type == 0) continue;
                // A stored but empty string that the reference lacks gets its own category, apart
                // from other extra cells.
                differ(row, col, ours.Type == 's' && ours.Text.empty() ? "extra-empty-string" : "extra",
                       Describe(ours), "");
                continue;
            }
            const RefCell& their = *it->second;
            // Matched cells are removed, so whatever remains afterwards exists only in the
            // reference.
            theirs.erase(it);
            // CellsCompared counts cells that the reference holds; extra cells of ours are
            // reported but not counted.
            ++result.CellsCompared;
            if (ours.Type == 0) {
                differ(row, col, "missing", "", Describe(their));
            } else if (ours.Type != their.Type) {
                // Both sides are prefixed with their type letter, e.g. "s:12" against "n:12".
                differ(row, col, "type", std::string(1, ours.Type) + ":" + Describe(ours),
                       std::string(1, their.Type) + ":" + Describe(their));
            } else if (ours.Type == 'n' ? !NumbersAgree(ours.Number, their.Number)
                       : ours.Type == 'b' ? ours.Bool != their.Bool
                                          : ours.Text != their.Text) {
                differ(row, col,
                       ours.Type == 'n' ? "number" : ours.Type == 's' ? "string" : ours.Type == 'b' ? "boolean" : "error",
                       Describe(ours), Describe(their));
            }
        }
        // Cells of the reference that our walk never reached count as compared and missing.
        for (const auto& [position, cell] : theirs) {
            ++result.CellsCompared;
            differ(position.first, position.second, "missing", "", Describe(*cell));
        }
    }
    return result;
}

std::string Comparison::Describe(size_t maxLines) const {
    std::ostringstream out;
    for (const auto& name : SheetsMissing) out << "sheet missing: " << Utf16ToUtf8(name) << "\n";
    out << Differences.size() << " cell differences of " << CellsCompared << " compared\n";
    // Sheets missing and the total count are always written; only the per-cell lines stop at
    // maxLines.
    for (size_t i = 0; i < Differences.size() && i < maxLines; ++i) {
        const CellDifference& d = Differences[i];
        // A line reads like "Sheet1!R3C2 number: ours [1] theirs [2]".
        out << "  " << Utf16ToUtf8(d.Sheet) << "!R" << d.Row << "C" << d.Col << " " << d.Category
            << ": ours [" << d.Ours << "] theirs [" << d.Theirs << "]\n";
    }
    return out.str();
}

} // namespace tessaly::test
