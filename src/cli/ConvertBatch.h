#pragma once
// `tessaly-cli convert` over many sales lists: which workbooks the named files and folders hold,
// and the summary table printed at the end.

#include <string>
#include <vector>

namespace tessaly::cli {

// The workbooks to convert, in order: a file as named, a folder as every .xlsx and .xls file
// directly in it, by name (Excel's "~$" lock files left out). A workbook named twice is converted
// once. `emptyFolders` receives the folders without a workbook.
std::vector<std::string> CollectWorkbooks(const std::vector<std::string>& inputs, std::vector<std::string>& emptyFolders);

// What became of one workbook.
struct TConvertResult {
    std::string Workbook;      // as named on the command line, or folder and name
    int Status = 0;            // the exit status of its own conversion: 0, 1 or 2
    std::string Output;        // the invoice file's name, when written
    bool Read = false;         // the workbook was read: Lines and the totals are its own
    int Lines = 0;
    std::string WithTax;       // the three totals as the window shows them; empty when not read
    std::string WithoutTax;
    std::string Tax;
    size_t Invoices = 0;       // invoices in the written file
    size_t Problems = 0;       // what the checks found
};

// The table, one row per workbook, columns lined up for a terminal (Chinese characters take
// two columns), and a last line with the counts.
std::string SummaryTable(const std::vector<TConvertResult>& results);

// The width of UTF-8 text on a terminal: East Asian wide and full-width characters take two.
size_t DisplayWidth(const std::string& utf8);

} // namespace tessaly::cli
