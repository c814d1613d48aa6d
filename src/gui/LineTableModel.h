#pragma once
// The grid's model: the line table as Qt sees it, one row per record, one column per item.
// The table tells the model about its changes; a batch of changes is one model reset.
// The model sorts itself (by a column, ascending or descending, equal rows in record order):
// it keeps only the order of the records, never a copy of them, and a table that arrives in
// order (sorted by 序号, as a sales list is) costs one pass to check.

#include <QAbstractTableModel>

#include <vector>

#include "app/LineTable.h"

namespace tessaly::gui {

class LineTableModel : public QAbstractTableModel, public TLineTableObserver {
    Q_OBJECT
public:
    // Header role carrying the grid column's name ("GridView1Column1").
    static constexpr int ColumnNameRole = Qt::UserRole + 2;

    explicit LineTableModel(TLineTable& table, QObject* parent = nullptr);
    ~LineTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The record shown in grid row `row`.
    int RecordAt(int row) const;

    // The text a cell shows: currency as "0.00", everything else as its text form.
    static QString DisplayText(const TLineValue& value, int item);

signals:
    void bestFitRequested();

private:
    void BeginReset() override;
    void EndReset() override;
    void CaptionsChanged() override;
    void BestFitColumns() override;
    void Arrange();   // order_ by the sort column
    bool Less(int a, int b) const;

    TLineTable& table_;
    std::vector<int> order_;   // grid row -> record
    int sortColumn_ = -1;      // none: record order
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

} // namespace tessaly::gui
