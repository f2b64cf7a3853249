#pragma once
// A small in-memory dataset for tests and command-line tools, and the typed
// CSV reader that fills one from a file.
#include "platform/dataset_read.h"

#include <QVariant>
#include <memory>
#include <vector>

namespace qv {

class MemDataSet : public DataSetRead {
public:
    explicit MemDataSet(QString name = QStringLiteral("MemData"));
    ~MemDataSet() override;

    void AddField(const QString& name, FieldKind kind);
    // One value per field, in field order; a null QVariant is a null field.
    void AppendRow(const std::vector<QVariant>& values);
    void ClearRows();

    QString Name() const override { return name_; }
    void SetName(const QString& n) { name_ = n; }
    bool Active() const override { return active_; }
    void Open() override;
    void Close() override;
    void First() override;
    void Next() override;
    void Prior() override;
    bool Eof() const override { return eof_; }
    bool Bof() const override { return bof_; }
    int RecordCount() const override { return active_ ? static_cast<int>(rows_.size()) : 0; }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    FieldRead* FieldByIndex(int index) const override;
    FieldRead* FindField(const QString& name) const override;

    int RecNo() const override { return cur_ + 1; }
    const QVariant& Value(int field) const;

private:
    class Field;
    QString name_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<std::vector<QVariant>> rows_;
    int cur_ = -1;
    bool active_ = false;
    bool eof_ = true;
    bool bof_ = true;
};

// Reads a typed CSV file into `ds` (fields and rows; `ds` stays closed). The
// first line names the fields as name:type, type one of string, integer,
// float, boolean, date (yyyy-mm-dd), time (hh:mm:ss), datetime (yyyy-mm-dd
// hh:mm:ss), picture (a file name, relative to the CSV file's folder, whose
// bytes become a graphic blob); without a type a field is a string. Fields are separated by ",";
// a field may be quoted with '"' ("" inside for a quote). An empty field is
// null, an empty line is skipped. Raises qv::Exception naming the file and the
// line (or column) of the first fault.
void LoadTypedCsv(const QString& path, MemDataSet& ds);

} // namespace qv
