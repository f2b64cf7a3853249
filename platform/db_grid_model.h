#pragma once
// The data grid: a Qt item model over a data source and a table view that
// follows the dataset's current row and moves the dataset with its selection.
#include "platform/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <vector>

namespace qv {

struct TColumn {
    QString FieldName;
    QString Title;          // empty: the field's display label
    int Width = -1;         // pixels; -1 leaves the view's default
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool Visible = true;
};

class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DBGridModel(QObject* parent = nullptr);
    void SetDataSource(TDataSource* ds);
    TDataSource* DataSource() const { return ds_; }
    // Without columns every field of the dataset is one column.
    void SetColumns(const std::vector<TColumn>& cols);
    const std::vector<TColumn>& Columns() const { return cols_; }
    // The field shown in a column, nullptr when the dataset lacks it.
    TField* ColumnField(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

signals:
    void CurrentRowChanged(int row);

private:
    TQuery* Query() const { return ds_ ? ds_->DataSet() : nullptr; }
    QPointer<TDataSource> ds_;
    std::vector<TColumn> cols_;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    void SetDataSource(TDataSource* ds);
    TDataSource* DataSource() const { return model_->DataSource(); }
    void SetColumns(const std::vector<TColumn>& cols);
    DBGridModel* GridModel() const { return model_; }
    // Re-reads the rows shown.
    void Refresh();

protected:
    // The dataset's current row stays marked: a click on empty space or a
    // Ctrl+click on the marked row changes nothing.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void ApplyColumns();
    void FollowDataSet(int row);
    void SelectionMoved(const QModelIndex& current);
    DBGridModel* model_;
    bool syncing_ = false;
};

} // namespace qv
