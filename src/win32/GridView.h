#pragma once
// The grid of the main window: a report-mode ListView over the line table, read-only, several
// lines selectable at once, shown in the order of the first column (序号). It holds no copy of
// the lines: the ListView asks for each visible cell (owner data).

#include <windows.h>

#include <string>
#include <vector>

#include "app/LineTable.h"

namespace tessaly::win32 {

class GridView final : public TLineTableObserver {
public:
    explicit GridView(TLineTable& table);
    ~GridView() override;
    GridView(const GridView&) = delete;
    GridView& operator=(const GridView&) = delete;

    // Creates the ListView as a child of `parent` with the given id and rectangle.
    HWND Create(HWND parent, int id, const RECT& bounds, int dpi);
    HWND Handle() const { return list_; }
    // Scales the column widths to a new resolution.
    void SetDpi(int dpi);
    // Answers the ListView's notifications; false for those it leaves to the default.
    bool Notify(const NMHDR& header, LRESULT& result);

    // The text a cell shows: line `row` of the view, column `item` of the line table.
    std::wstring CellText(int row, int item) const;

    // The ListView's column of a line-table item: column 0 is an empty one of no width, which
    // lets the first real column be right-aligned.
    static int ColumnOf(int item) { return item + 1; }

    void BeginReset() override {}
    void EndReset() override;
    void CaptionsChanged() override;
    void BestFitColumns() override;

private:
    void Sort();
    void ApplyHeaderFormats();

    TLineTable& table_;
    HWND list_ = nullptr;
    int dpi_ = 96;
    std::vector<int> order_;   // the records in the order the view shows them
    std::vector<int> widths_;  // the columns' widths at 96 dpi
    mutable std::wstring text_;
};

} // namespace tessaly::win32
