#pragma once
// The narrow read interface through which the report engine (and anything
// else that only reads) walks a dataset. The query datasets and the small
// in-memory dataset implement it. Objects that keep a pointer to a dataset
// register as its watchers and learn when it goes away.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv {

enum class FieldKind {
    Unknown, String, Integer, SmallInt, Word, Float, Currency, AutoInc,
    Boolean, Date, Time, DateTime, Memo, Blob, Graphic
};

// Date-times are days since 1899-12-30 with the time as the fraction.
using TDateTime = double;

class FieldRead {
public:
    virtual ~FieldRead() = default;
    virtual QString FieldName() const = 0;
    virtual QString DisplayLabel() const { return FieldName(); }
    virtual FieldKind Kind() const = 0;
    virtual int Index() const = 0;
    virtual bool IsNull() const = 0;
    // The field's text as it is displayed.
    virtual QString AsString() const = 0;
    virtual int64_t AsInteger() const = 0;
    virtual double AsFloat() const = 0;
    virtual bool AsBoolean() const = 0;
    virtual TDateTime AsDateTime() const = 0;
    virtual QByteArray AsBytes() const = 0;
    // Calculated fields are computed by the dataset after every move.
    virtual bool Calculated() const { return false; }

    bool IsBlobKind() const
    {
        FieldKind k = Kind();
        return k == FieldKind::Blob || k == FieldKind::Memo || k == FieldKind::Graphic;
    }
};

class DataSetRead;

// Told when a dataset it watches is destroyed, so it can drop its pointer.
class DataSetWatcher {
public:
    virtual void DataSetDestroyed(DataSetRead* dataSet) = 0;

protected:
    ~DataSetWatcher() = default;
};

class DataSetRead {
public:
    DataSetRead() = default;
    DataSetRead(const DataSetRead&) = delete;
    DataSetRead& operator=(const DataSetRead&) = delete;
    virtual ~DataSetRead()
    {
        // A watcher may stop watching another dataset while it is told.
        const std::vector<DataSetWatcher*> watchers = std::move(watchers_);
        for (DataSetWatcher* w : watchers)
            w->DataSetDestroyed(this);
    }
    // Component name, as "DATASET.FIELD" names it.
    virtual QString Name() const = 0;
    virtual bool Active() const = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void First() = 0;
    // Moving past the last row sets Eof and keeps that row current.
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;
    virtual int RecordCount() const = 0;
    virtual int FieldCount() const = 0;
    virtual FieldRead* FieldByIndex(int index) const = 0;
    // Case-insensitive; nullptr when there is no such field.
    virtual FieldRead* FindField(const QString& name) const = 0;
    // False when the dataset creates new field objects each time it opens.
    virtual bool HasPersistentFields() const { return true; }
    // 1-based number of the current row, 0 when there is none.
    virtual int RecNo() const = 0;

    // Watching twice registers once; the watcher must stop watching before it dies.
    void AddWatcher(DataSetWatcher* w)
    {
        if (std::find(watchers_.begin(), watchers_.end(), w) == watchers_.end())
            watchers_.push_back(w);
    }
    void RemoveWatcher(DataSetWatcher* w) { std::erase(watchers_, w); }

private:
    std::vector<DataSetWatcher*> watchers_;
};

// Points `current` at `next`, moving `watcher` from the old data set to the new.
inline void SwitchWatchedDataSet(DataSetWatcher* watcher, DataSetRead*& current, DataSetRead* next)
{
    if (next == current)
        return;
    if (current)
        current->RemoveWatcher(watcher);
    current = next;
    if (next)
        next->AddWatcher(watcher);
}

} // namespace qv
