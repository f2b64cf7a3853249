/*
 * Shows the rows of a data source's query in a read-only table view with single-row selection, and
 * keeps the view's current row and the data set's current record in step. DBGridModel serves cells
 * from the query behind the data source. It maps view columns to fields either by position or
 * through a configured column list, and resets itself whenever the data set changes. TDBGrid
 * selects and scrolls to the data set's row when the model reports a record move, and moves the
 * data set's record when the user changes the current row. A shared syncing_ flag stops each
 * direction from echoing back into the other.
 */
#include "platform/db_grid_model.h"

#include "platform/application.h"

#include <QHeaderView>
#include <QItemSelectionModel>

namespace qv {

DBGridModel::DBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void DBGridModel::SetDataSource(TDataSource* ds)
{
    // Old connections are cut before the reset, so a previous source's signals no longer reach
    // this model; a null source leaves an empty model with nothing connected.
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    beginResetModel();
    ds_ = ds;
    endResetModel();
    if (!ds)
        return;
    // Any data set change triggers a full reset, so the view reads rowCount and columnCount again.
    connect(ds, &TDataSource::DataSetChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(ds, &TDataSource::RecordMoved, this, &DBGridModel::CurrentRowChanged);
}

void DBGridModel::SetColumns(const std::vector<TColumn>& cols)
{
    beginResetModel();
    cols_ = cols;
    endResetModel();
}

// Without a column list, view column n is the query's nth field; with one, the field is found by
// the column's FieldName, and a column past the end of the list gives null.
TField* DBGridModel::ColumnField(int column) const
{
    TQuery* q = Query();
    if (!q || column < 0)
        return nullptr;
    if (cols_.empty())
        return q->Field(column);
    if (column >= static_cast<int>(cols_.size()))
        return nullptr;
    return q->FindTField(cols_[column].FieldName);
}

int DBGridModel::rowCount(const QModelIndex& parent) const
{
    TQuery* q = Query();
    if (parent.isValid() || !q || !q->Active())
        return 0;
    return q->RecordCount();
}

int DBGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (!cols_.empty())
        return static_cast<int>(cols_.size());
    TQuery* q = Query();
    return q ? q->FieldCount() : 0;
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const
{
    TField* f = ColumnField(index.column());
    if (!f)
        return QVariant();
    // Display text is the field's formatting of the value at that row, read by row index through
    // ValueAt.
    if (role == Qt::DisplayRole)
        return f->TextOf(Query()->ValueAt(index.row(), f));
    if (role == Qt::TextAlignmentRole && !cols_.empty())
        return static_cast<int>(cols_[index.column()].Alignment);
    return QVariant();
}

QVariant DBGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Header text comes from the column's Title first, then the field's DisplayLabel, then the
    // configured FieldName.
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    if (!cols_.empty() && section < static_cast<int>(cols_.size()) && !cols_[section].Title.isEmpty())
        return cols_[section].Title;
    TField* f = ColumnField(section);
    if (f)
        return f->DisplayLabel();
    return section < static_cast<int>(cols_.size()) ? cols_[section].FieldName : QVariant();
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new DBGridModel(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    connect(model_, &DBGridModel::CurrentRowChanged, this, &TDBGrid::FollowDataSet);
    // After each reset the column settings are applied again and the selection follows the data
    // set's current row, because a model reset clears the view's selection.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        ApplyColumns();
        if (TDataSource* ds = DataSource(); ds && ds->DataSet() && ds->Enabled())
            FollowDataSet(ds->DataSet()->CurrentRow());
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) { SelectionMoved(cur); });
}

void TDBGrid::SetDataSource(TDataSource* ds) { model_->SetDataSource(ds); }

void TDBGrid::SetColumns(const std::vector<TColumn>& cols) { model_->SetColumns(cols); }

void TDBGrid::Refresh()
{
    viewport()->update();
}

// Clicks may neither deselect nor toggle a row, so the selected row stays selected until another
// is chosen; invalid indexes change nothing.
QItemSelectionModel::SelectionFlags TDBGrid::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    const QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return flags;
}

void TDBGrid::ApplyColumns()
{
    const auto& cols = model_->Columns();
    for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
        setColumnHidden(c, !cols[c].Visible);
        // A negative Width leaves the view's own column width.
        if (cols[c].Width >= 0)
            setColumnWidth(c, cols[c].Width);
    }
}

void TDBGrid::FollowDataSet(int row)
{
    if (syncing_)
        return;
    // syncing_ keeps setCurrentIndex from re-entering SelectionMoved and moving the data set
    // again.
    syncing_ = true;
    // An out-of-range row, such as -1, clears the selection; otherwise the current column is kept
    // (column 0 when there is none) and the row is scrolled into view.
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearSelection();
    } else {
        int col = std::max(0, currentIndex().column());
        QModelIndex idx = model_->index(row, col);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    syncing_ = false;
}

void TDBGrid::SelectionMoved(const QModelIndex& current)
{
    if (syncing_ || !current.isValid())
        return;
    TDataSource* ds = DataSource();
    if (!ds || !ds->Enabled() || !ds->DataSet() || !ds->DataSet()->Active())
        return;
    syncing_ = true;
    bool failed = true;
    // shown here: an exception must not unwind through the view's signals
    Guarded([&] {
        // Record numbers count from 1, so view row 0 is record 1.
        ds->DataSet()->SetRecNo(current.row() + 1);
        failed = false;
    });
    syncing_ = false;
    // When the move failed, the selection snaps back to the data set's actual row.
    if (failed && ds->DataSet())
        FollowDataSet(ds->DataSet()->CurrentRow());
}

} // namespace qv
