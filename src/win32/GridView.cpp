/*
 * GridView shows the line table through an owner-data ListView, so the ListView holds only a row
 * count and asks for each cell's text. The constructor registers the view as the table's observer,
 * and the destructor removes it. Create builds a zero-width spacer column and then one column per
 * kLineColumns entry. EndReset rebuilds order_, which maps view rows to table records, and sets
 * the row count. Notify answers LVN_GETDISPINFOW through CellText. Column widths are kept at 96
 * dpi in widths_ and scaled by dpi_ whenever they reach the control.
 */
#include "win32/GridView.h"

#include <commctrl.h>

#include <algorithm>

#include "app/NumberTexts.h"
#include "core/WindowsApi.h"

namespace tessaly::win32 {

namespace {

// Width at 96 dpi for a column whose table width is 0 or less.
constexpr int kDefaultColumnWidth = 64;

// Any alignment other than Center or Right, Left included, ends up as LVCFMT_LEFT.
int Format(TAlignment alignment) {
    switch (alignment) {
        case TAlignment::Center: return LVCFMT_CENTER;
        case TAlignment::Right: return LVCFMT_RIGHT;
        case TAlignment::Left: break;
    }
    return LVCFMT_LEFT;
}

// Header flags for ApplyHeaderFormats, set apart from the column's own format.
int HeaderFormat(TAlignment alignment) {
    switch (alignment) {
        case TAlignment::Center: return HDF_CENTER;
        case TAlignment::Right: return HDF_RIGHT;
        case TAlignment::Left: break;
    }
    return HDF_LEFT;
}

// The key the view sorts by: the line number, an empty cell first.
long long SortKey(const TLineValue& value) { return value.Kind() == TLineValueKind::Integer ? value.AsInteger() : -1; }

} // namespace

// widths_ gets one entry per kLineColumns item, in order, so item indexes line up with it.
// Registering as observer is what makes table changes reach EndReset and CaptionsChanged.
GridView::GridView(TLineTable& table) : table_(table) {
    for (const TLineColumn& column : kLineColumns) widths_.push_back(column.Width > 0 ? column.Width : kDefaultColumnWidth);
    table_.SetObserver(this);
}

// Unregisters so the table never calls into a destroyed view.
GridView::~GridView() { table_.SetObserver(nullptr); }

// dpi_ is stored first because the column widths below are scaled by it.
HWND GridView::Create(HWND parent, int id, const RECT& bounds, int dpi) {
    dpi_ = dpi;
    list_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                              bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER |
                                                 LVS_EX_LABELTIP | LVS_EX_INFOTIP);
    // The spacer takes ListView column 0, so each table item lands at ColumnOf(item), one column
    // further right.
    LVCOLUMNW spacer{};
    spacer.mask = LVCF_WIDTH | LVCF_TEXT;
    spacer.cx = 0;
    spacer.pszText = const_cast<wchar_t*>(L"");
    ListView_InsertColumn(list_, 0, &spacer);
    for (int item = 0; item < kLineColumnCount; ++item) {
        const std::wstring caption = Widen(table_.Caption(item));
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = Format(kLineColumns[static_cast<size_t>(item)].Alignment);
        // Scales a 96-dpi width to the window's resolution: a width of 64 at 144 dpi becomes 96
        // pixels.
        column.cx = ::MulDiv(widths_[static_cast<size_t>(item)], dpi_, 96);
        column.pszText = const_cast<wchar_t*>(caption.c_str());
        column.iSubItem = ColumnOf(item);
        ListView_InsertColumn(list_, ColumnOf(item), &column);
    }
    ApplyHeaderFormats();
    // Fills order_ and sets the row count at once; while the table is updating, the count stays at
    // zero until a later EndReset.
    EndReset();
    return list_;
}

void GridView::SetDpi(int dpi) {
    dpi_ = dpi;
    for (int item = 0; item < kLineColumnCount; ++item)
        ListView_SetColumnWidth(list_, ColumnOf(item), ::MulDiv(widths_[static_cast<size_t>(item)], dpi_, 96));
}

// The headers have alignments of their own (the ListView gives a header its column's).
void GridView::ApplyHeaderFormats() {
    const HWND header = ListView_GetHeader(list_);
    for (int item = 0; item < kLineColumnCount; ++item) {
        HDITEMW format{};
        format.mask = HDI_FORMAT;
        Header_GetItem(header, ColumnOf(item), &format);
        // Replaces only the justification bits and keeps the header item's other format flags.
        format.fmt = (format.fmt & ~HDF_JUSTIFYMASK) | HeaderFormat(kLineColumns[static_cast<size_t>(item)].HeaderAlignment);
        Header_SetItem(header, ColumnOf(item), &format);
    }
}

// Starts from the identity order, then stable-sorts by number. Equal numbers keep table order, and
// unnumbered records (key -1) come first. Numbers 3, empty, 1 give order 1, 2, 0.
void GridView::Sort() {
    order_.resize(static_cast<size_t>(table_.RecordCount()));
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
        return SortKey(table_.Value(a, liNumber)) < SortKey(table_.Value(b, liNumber));
    });
}

// Does nothing while the table is mid-update; the final EndReset catches up. Without a ListView
// yet, it only sorts.
void GridView::EndReset() {
    if (table_.Updating()) return;
    Sort();
    if (!list_) return;
    // The whole control is invalidated because the text of visible rows may have changed, not just
    // their count.
    ListView_SetItemCountEx(list_, static_cast<int>(order_.size()), 0);
    ::InvalidateRect(list_, nullptr, TRUE);
}

// Only the captions change; widths and order are left as they are.
void GridView::CaptionsChanged() {
    if (!list_) return;
    for (int item = 0; item < kLineColumnCount; ++item) {
        const std::wstring caption = Widen(table_.Caption(item));
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = const_cast<wchar_t*>(caption.c_str());
        ListView_SetColumn(list_, ColumnOf(item), &column);
    }
    ApplyHeaderFormats();
}

// Each column gets the widest of its caption and every row's text, plus a margin. The width in
// device pixels is stored back at 96 dpi: at 120 dpi, 117 pixels is saved as MulDiv(117, 96, 120)
// = 94.
void GridView::BestFitColumns() {
    if (!list_) return;
    const HDC dc = ::GetDC(list_);
    // Measures with the ListView's own font so the widths match what it draws; the DC's old font
    // is selected back before release.
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(list_, WM_GETFONT, 0, 0)));
    const auto textWidth = [&](const std::wstring& text) {
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    };
    const int margin = ::MulDiv(14, dpi_, 96);
    for (int item = 0; item < kLineColumnCount; ++item) {
        int width = textWidth(Widen(table_.Caption(item)));
        for (int row = 0; row < static_cast<int>(order_.size()); ++row) width = std::max<int>(width, textWidth(CellText(row, item)));
        width += margin;
        widths_[static_cast<size_t>(item)] = ::MulDiv(width, 96, dpi_);
        ListView_SetColumnWidth(list_, ColumnOf(item), width);
    }
    ::SelectObject(dc, previous);
    ::ReleaseDC(list_, dc);
}

// Returns an empty string for a row or column out of range. row is a view row, turned into a
// record through order_.
std::wstring GridView::CellText(int row, int item) const {
    if (row < 0 || row >= static_cast<int>(order_.size()) || item < 0 || item >= kLineColumnCount) return {};
    const TLineValue& value = table_.Value(order_[static_cast<size_t>(row)], item);
    if (kLineColumns[static_cast<size_t>(item)].TwoDecimals && value.Kind() == TLineValueKind::Currency)
        return Widen(FormatTwoDecimals(static_cast<long double>(value.AsCurrency().Scaled) / 10000));
    return Widen(value.ToText());
}

bool GridView::Notify(const NMHDR& header, LRESULT& result) {
    if (header.hwndFrom == list_ && header.code == LVN_GETDISPINFOW) {
        auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header));
        if (info.item.mask & LVIF_TEXT) {
            // Sub-item 0 is the spacer and shows nothing. The text lives in the member text_
            // because the ListView reads pszText after this handler returns.
            text_ = info.item.iSubItem > 0 ? CellText(info.item.iItem, info.item.iSubItem - 1) : std::wstring();
            info.item.pszText = const_cast<wchar_t*>(text_.c_str());
        }
        result = 0;
        return true;
    }
    if (header.hwndFrom == list_ && header.code == LVN_GETINFOTIPW) {
        // The full text of the cell under the mouse, for one that does not fit.
        auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(const_cast<NMHDR&>(header));
        LVHITTESTINFO hit{};
        ::GetCursorPos(&hit.pt);
        ::ScreenToClient(list_, &hit.pt);
        // Fills the tip only over a real column and only when the ListView supplied a buffer;
        // lstrcpynW cuts the text to cchTextMax characters, terminator included.
        if (ListView_SubItemHitTest(list_, &hit) >= 0 && hit.iSubItem > 0 && tip.pszText && tip.cchTextMax > 0) {
            const std::wstring text = CellText(hit.iItem, hit.iSubItem - 1);
            lstrcpynW(tip.pszText, text.c_str(), tip.cchTextMax);
        }
        result = 0;
        return true;
    }
    if (header.hwndFrom == ListView_GetHeader(list_) &&
        (header.code == HDN_BEGINTRACKW || header.code == HDN_DIVIDERDBLCLICKW)) {
        // The empty first column stays without width.
        result = reinterpret_cast<const NMHEADERW&>(header).iItem == 0;
        // A nonzero result blocks dragging or double-click sizing, and only for column 0; the
        // other columns return false and get default handling.
        return result != 0;
    }
    return false;
}

} // namespace tessaly::win32
