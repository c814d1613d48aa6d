#pragma once
// Texts that point the clerk at a cell of the workbook: its address as Excel shows it and its
// content, quoted and cut short, for messages about the cell.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

// The column's letters as Excel names them: 0 -> "A", 25 -> "Z", 26 -> "AA", 16383 -> "XFD".
std::string ExcelColumnName(int32_t col);
// The cell's address from 0-based column and row: (6, 2) -> "G3".
std::string ExcelCellAddress(int32_t col, int32_t row);
// The content between Chinese quotation marks, “13%”: line breaks and tabs as blanks, and a
// long text cut after 40 characters with "…".
std::string QuotedCellContent(std::string_view text);

} // namespace tessaly
