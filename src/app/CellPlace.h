#pragma once
// Texts that point the clerk at a cell of the workbook: its address as Excel shows it and its
// content, quoted and cut short, for messages about the cell.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

class TLineTable;

// The column's letters as Excel names them: 0 -> "A", 25 -> "Z", 26 -> "AA", 16383 -> "XFD".
std::string ExcelColumnName(int32_t col);
// The cell's address from 0-based column and row: (6, 2) -> "G3".
std::string ExcelCellAddress(int32_t col, int32_t row);
// The content between Chinese quotation marks, “13%”: line breaks and tabs as blanks, and a
// long text cut after 40 characters with "…".
std::string QuotedCellContent(std::string_view text);

// Where a line of the table came from: the import stores the sheet row in 序号, and table
// column c holds sheet column c - 1. The 序号 of a record (record + 1 when it holds none)...
int64_t LineNumberOf(const TLineTable& lines, int record);
// ... and the Excel cell of its table cell (record, item): "G4".
std::string LineCellAddress(const TLineTable& lines, int record, int item);

} // namespace tessaly
