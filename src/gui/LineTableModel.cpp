#include "gui/LineTableModel.h"

#include <algorithm>
#include <numeric>

#include "app/NumberTexts.h"

namespace tessaly::gui {

namespace {

Qt::Alignment ToQt(TAlignment alignment) {
    switch (alignment) {
        case TAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
        case TAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case TAlignment::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

LineTableModel::LineTableModel(TLineTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {
    table_.SetObserver(this);
}

LineTableModel::~LineTableModel() { table_.SetObserver(nullptr); }

int LineTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.RecordCount();
}

int LineTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kLineColumnCount;
}

QString LineTableModel::DisplayText(const TLineValue& value, int item) {
    if (kLineColumns[static_cast<size_t>(item)].TwoDecimals && value.Kind() == TLineValueKind::Currency)
        return QString::fromStdString(FormatTwoDecimals(static_cast<long double>(value.AsCurrency().Scaled) / 10000));
    return QString::fromStdString(value.ToText());
}

QVariant LineTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= table_.RecordCount() || index.column() >= kLineColumnCount) return {};
    const TLineValue& value = table_.Value(RecordAt(index.row()), index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:   // the full text of a cell that does not fit
            return value.IsEmpty() ? QVariant() : QVariant(DisplayText(value, index.column()));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ToQt(kLineColumns[static_cast<size_t>(index.column())].Alignment));
        default:
            return {};
    }
}

QVariant LineTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kLineColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(table_.Caption(section));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ToQt(kLineColumns[static_cast<size_t>(section)].HeaderAlignment));
        case ColumnNameRole: return QString::fromLatin1(kLineColumns[static_cast<size_t>(section)].Name);
        default: return {};
    }
}

Qt::ItemFlags LineTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int LineTableModel::RecordAt(int row) const {
    // Between a reset's start and its end the order may not cover the table yet.
    return static_cast<size_t>(row) < order_.size() ? order_[static_cast<size_t>(row)] : row;
}

namespace {

// What a cell sorts by: empty cells first, compared as their column's kind (the empty text, or
// -1 in a number column); numbers before texts should a column hold both.
struct SortKey {
    bool Text = false;
    long double Number = 0;
    std::string_view Chars;
};

SortKey KeyOf(const TLineValue& value, int column) {
    switch (value.Kind()) {
        case TLineValueKind::Empty:
            if (kLineColumns[static_cast<size_t>(column)].Kind == TLineValueKind::Text) return {true, 0, {}};
            return {false, -1, {}};
        case TLineValueKind::Integer:
        case TLineValueKind::Currency: return {false, static_cast<long double>(value.AsInteger()), {}};
        case TLineValueKind::Float: return {false, value.AsFloat(), {}};
        case TLineValueKind::Text: return {true, 0, value.AsTextValue()};
    }
    return {};
}

} // namespace

// UTF-8 texts compare by their bytes, which is the order of their code points.
bool LineTableModel::Less(int a, int b) const {
    const SortKey x = KeyOf(table_.Value(a, sortColumn_), sortColumn_);
    const SortKey y = KeyOf(table_.Value(b, sortColumn_), sortColumn_);
    if (x.Text != y.Text) return !x.Text;
    return x.Text ? x.Chars < y.Chars : x.Number < y.Number;
}

void LineTableModel::Arrange() {
    order_.resize(static_cast<size_t>(table_.RecordCount()));
    std::iota(order_.begin(), order_.end(), 0);
    if (sortColumn_ < 0 || sortColumn_ >= kLineColumnCount) return;
    if (sortOrder_ == Qt::AscendingOrder) {
        const auto less = [this](int a, int b) { return Less(a, b); };
        if (!std::is_sorted(order_.begin(), order_.end(), less)) std::stable_sort(order_.begin(), order_.end(), less);
    } else {
        const auto greater = [this](int a, int b) { return Less(b, a); };
        if (!std::is_sorted(order_.begin(), order_.end(), greater))
            std::stable_sort(order_.begin(), order_.end(), greater);
    }
}

// A new order keeps the selection and the current cell on their records.
void LineTableModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> records;
    records.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before) records.push_back(RecordAt(index.row()));
    sortColumn_ = column;
    sortOrder_ = order;
    Arrange();
    std::vector<int> rowOf(order_.size());
    for (size_t row = 0; row < order_.size(); ++row) rowOf[static_cast<size_t>(order_[row])] = static_cast<int>(row);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto record = static_cast<size_t>(records[static_cast<size_t>(i)]);
        after.push_back(record < rowOf.size() ? index(rowOf[record], before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LineTableModel::BeginReset() { beginResetModel(); }
void LineTableModel::EndReset() {
    Arrange();
    endResetModel();
}
void LineTableModel::CaptionsChanged() { emit headerDataChanged(Qt::Horizontal, 0, kLineColumnCount - 1); }
void LineTableModel::BestFitColumns() { emit bestFitRequested(); }

} // namespace tessaly::gui
