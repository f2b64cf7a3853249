#include "platform/mem_dataset.h"

#include "platform/convert.h"
#include "platform/round.h"

#include <QDate>
#include <QDateTime>

namespace qv {

class MemDataSet::Field : public FieldRead {
public:
    Field(const MemDataSet* ds, QString name, FieldKind kind, int index)
        : ds_(ds), name_(std::move(name)), kind_(kind), index_(index) {}
    QString FieldName() const override { return name_; }
    FieldKind Kind() const override { return kind_; }
    int Index() const override { return index_; }
    bool IsNull() const override { return v().isNull(); }
    QString AsString() const override { return FieldText(kind_, v()); }
    int64_t AsInteger() const override
    {
        const QVariant& x = v();
        if (kind_ == FieldKind::Float || kind_ == FieldKind::Currency)
            return Round(x.toDouble());
        return x.toLongLong();
    }
    double AsFloat() const override
    {
        if (kind_ == FieldKind::Date || kind_ == FieldKind::DateTime || kind_ == FieldKind::Time)
            return AsDateTime();
        return v().toDouble();
    }
    bool AsBoolean() const override { return v().toBool(); }
    TDateTime AsDateTime() const override
    {
        const QVariant& x = v();
        if (x.isNull())
            return 0.0;
        switch (kind_) {
        case FieldKind::Date: return ToTDateTime(QDateTime(x.toDate(), QTime(0, 0)));
        case FieldKind::Time: return x.toTime().msecsSinceStartOfDay() / 86400000.0;
        case FieldKind::DateTime: return ToTDateTime(x.toDateTime());
        default: return x.toDouble();
        }
    }
    QByteArray AsBytes() const override
    {
        const QVariant& x = v();
        if (x.typeId() == QMetaType::QByteArray)
            return x.toByteArray();
        return x.toString().toUtf8();
    }

private:
    const QVariant& v() const { return ds_->Value(index_); }
    const MemDataSet* ds_;
    QString name_;
    FieldKind kind_;
    int index_;
};

MemDataSet::MemDataSet(QString name) : name_(std::move(name)) {}
MemDataSet::~MemDataSet() = default;

void MemDataSet::AddField(const QString& name, FieldKind kind)
{
    fields_.push_back(std::make_unique<Field>(this, name, kind, static_cast<int>(fields_.size())));
    for (auto& r : rows_)
        r.resize(fields_.size());
}

void MemDataSet::AppendRow(const std::vector<QVariant>& values)
{
    std::vector<QVariant> row = values;
    row.resize(fields_.size());
    rows_.push_back(std::move(row));
}

void MemDataSet::ClearRows()
{
    rows_.clear();
    cur_ = -1;
    eof_ = bof_ = true;
}

void MemDataSet::Open()
{
    active_ = true;
    First();
}

void MemDataSet::Close()
{
    active_ = false;
    cur_ = -1;
    eof_ = bof_ = true;
}

void MemDataSet::First()
{
    bof_ = true;
    if (rows_.empty() || !active_) {
        cur_ = -1;
        eof_ = true;
        return;
    }
    cur_ = 0;
    eof_ = false;
}

void MemDataSet::Next()
{
    if (!active_ || rows_.empty()) {
        eof_ = true;
        return;
    }
    bof_ = false;
    if (cur_ + 1 < static_cast<int>(rows_.size()))
        ++cur_;
    else
        eof_ = true;
}

void MemDataSet::Prior()
{
    if (!active_ || rows_.empty()) {
        bof_ = true;
        return;
    }
    eof_ = false;
    if (cur_ > 0)
        --cur_;
    else
        bof_ = true;
}

FieldRead* MemDataSet::FieldByIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(fields_.size()))
        return nullptr;
    return fields_[index].get();
}

FieldRead* MemDataSet::FindField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

const QVariant& MemDataSet::Value(int field) const
{
    static const QVariant kNull;
    if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size()) || field < 0 ||
        field >= static_cast<int>(rows_[cur_].size()))
        return kNull;
    return rows_[cur_][field];
}

} // namespace qv
