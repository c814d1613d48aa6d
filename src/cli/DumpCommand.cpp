/*
 * Loads a workbook and prints, for each sheet, either every stored cell or a line of totals, as
 * JSON Lines. RunDump reads the arguments, loads the document with the given password and hands
 * each chosen sheet to DumpSheet. DumpSheet walks the stored cells with TXLSCellWalker. A load
 * failure returns 2, as does a failure while dumping.
 */
#include "cli/DumpCommand.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/Json.h"
#include "core/Utf.h"
#include "document/XLSDocument.h"
#include "workbook/XLSCellWalk.h"

namespace tessaly::cli {

namespace {

// Indexed by the numeric value of TXLSCellKind, so its order has to follow that enumeration.
constexpr const char* kKindNames[] = {"none",   "blank",         "boolean",       "error",          "string",
                                      "number", "numberformula", "stringformula", "booleanformula", "errorformula"};

const char* kUsage =
    "usage: tessaly-cli dump WORKBOOK [--sheet N] [--stats] [--password PW]\n"
    "  Prints what the reader sees, as JSON Lines (UTF-8). Per sheet first\n"
    "    {\"sheet\":i,\"name\":...,\"used\":[firstRow,lastRow,firstCol,lastCol]}\n"
    "  then one line per stored cell, in row-major order:\n"
    "    {\"sheet\":i,\"row\":r,\"col\":c,\"kind\":...,\"text\":...,\"number\":x}\n"
    "  (\"number\" only for the kinds number and numberformula).\n"
    "  --sheet N  only sheet N (0-based)\n"
    "  --password PW  the password of an encrypted workbook (the defaults are tried first)\n"
    "  --stats    per sheet one line {\"sheet\":i,\"name\":...,\"cells\":n,\"number_sum\":x,\"text_units\":y}\n"
    "             instead of the cells: every cell is still read as number or text\n";

// JSON has no NaN or infinity, so those values become null. std::to_chars writes the shortest form
// that reads back to the same double, for example 0.1 as "0.1" and 1e21 as "1e+21".
std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool IsNumeric(TXLSCellKind kind) { return kind == xckNumber || kind == xckNumberFormula; }

void DumpSheet(TXLSWorksheet& sheet, int index, bool stats, std::ostream& out) {
    // The head is left open so that each mode can append its own fields and the closing brace.
    const std::string head = "{\"sheet\":" + std::to_string(index) + ",\"name\":" + JsonQuote(sheet.Name());
    TXLSCellWalker walker(sheet.Data().Cells());
    int32_t col, row;
    if (stats) {
        long cells = 0;
        double numberSum = 0;
        unsigned long long textUnits = 0;
        TXLSCellRef ref;
        // Texts are read where the workbook keeps them: counting units needs no copy.
        while (walker.Next(col, row, ref)) {
            ++cells;
            if (IsNumeric(TXLSCellStore::KindOfTag(ref.Tag)))
                numberSum += sheet.NumberAt(ref);
            else
                textUnits += sheet.StoredTextAt(ref).Length;
        }
        out << head << ",\"cells\":" << cells << ",\"number_sum\":" << JsonNumber(numberSum)
            << ",\"text_units\":" << textUnits << "}\n";
        return;
    }
    // The used area is recalculated before its bounds are printed.
    sheet.RecalcUsedArea();
    out << head << ",\"used\":[" << sheet.FirstUsedRow() << "," << sheet.LastUsedRow() << "," << sheet.FirstUsedCol()
        << "," << sheet.LastUsedCol() << "]}\n";
    std::string line;
    // Each cell the walker yields is read again by its coordinates, for its kind, its text and, if
    // it is numeric, its number.
    while (walker.Next(col, row)) {
        const TXLSCellKind kind = sheet.CellKind(col, row);
        line = "{\"sheet\":" + std::to_string(index) + ",\"row\":" + std::to_string(row) +
               ",\"col\":" + std::to_string(col) + ",\"kind\":\"" + kKindNames[kind] +
               "\",\"text\":" + JsonQuote(sheet.CellText(col, row));
        if (IsNumeric(kind)) line += ",\"number\":" + JsonNumber(sheet.CellNumber(col, row));
        line += "}\n";
        out << line;
    }
}

} // namespace

int RunDump(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::string fileName;
    // -1 means every sheet.
    long onlySheet = -1;
    bool stats = false;
    std::string password;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        }
        if (arg == "--stats") {
            stats = true;
        } else if (arg == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else if (arg == "--sheet" && i + 1 < argc) {
            char* end = nullptr;
            onlySheet = std::strtol(argv[++i], &end, 10);
            // A trailing character such as "2x" or a negative number is refused.
            if (*end != '\0' || onlySheet < 0) {
                err << kUsage;
                return 64;
            }
        } else if (!arg.empty() && arg[0] != '-' && fileName.empty()) {
            fileName = arg;
        } else {
            err << kUsage;
            return 64;
        }
    }
    if (fileName.empty()) {
        err << kUsage;
        return 64;
    }

    TXLSDocument document;
    try {
        document.SetFilename(fileName);
        // The password is converted to UTF-16 for the reader and is cleared again once the
        // workbook has loaded.
        document.SetPassword(Utf8ToUtf16(password));
        document.LoadWorkbook();
        document.SetPassword({});
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 2;
    }
    // A sheet index past the last sheet is a usage error, reported with the sheet count.
    if (onlySheet >= document.SheetCount()) {
        err << "the workbook has " << document.SheetCount() << " sheets\n";
        return 64;
    }
    try {
        for (int i = 0; i < document.SheetCount(); ++i)
            if (onlySheet < 0 || i == onlySheet) DumpSheet(document.SheetAt(i), i, stats, out);
    } catch (const std::exception& e) {
        // Output already written is flushed first, so the dumped lines come before the error
        // message.
        out.flush();
        err << e.what() << "\n";
        return 2;
    }
    return 0;
}

} // namespace tessaly::cli
