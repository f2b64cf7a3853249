#pragma once
// Query datasets over the table engine: TQuery with its fields, data sources
// and blob streams. A query fetches all its rows when it opens, so walking it
// (also from a report's worker thread) never touches the connection.
#include "platform/dataset_read.h"
#include "platform/db_engine.h"

#include <QBuffer>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qv {

class TQuery;
class TField;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };
enum class TFieldOrigin { Data, Calculated, Lookup };
enum class TBlobStreamMode { bmRead, bmWrite };

using TDataSetNotifyEvent = std::function<void(TQuery*)>;

// The values of one row, packed: per value a tag byte, then 8 bytes for a
// number or a length and the characters (one byte each when they fit) or
// bytes. Kept in one block of the values' exact size (a row that is built
// value by value grows as it goes), or in a block a whole result's rows
// share; the object itself takes 16 bytes.
class PackedValues {
public:
    PackedValues() = default;
    ~PackedValues() { Release(); }
    PackedValues(const PackedValues& other) { assign_compact(other); }
    PackedValues& operator=(const PackedValues& other)
    {
        if (this != &other)
            assign_compact(other);
        return *this;
    }
    PackedValues(PackedValues&& other) noexcept
        : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)),
          count_(std::exchange(other.count_, 0)) {}
    PackedValues& operator=(PackedValues&& other) noexcept
    {
        if (this != &other) {
            Release();
            bytes_ = std::exchange(other.bytes_, nullptr);
            size_ = std::exchange(other.size_, 0);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    int size() const { return count_; }
    // The value as it was stored (type, null and empty alike).
    QVariant operator[](int index) const;
    void push_back(const QVariant& v);
    void set(int index, const QVariant& v);
    void assign(int count, const QVariant& v);
    // No values.
    void clear()
    {
        Release();
        size_ = 0;
        count_ = 0;
    }
    // The values of `other` in storage of just their size.
    void assign_compact(const PackedValues& other);
    // `count` values packed in `bytes`, in storage of just their size.
    void assign_packed(const QByteArray& bytes, int count);
    // `count` values packed in `bytes`, which stay someone else's and must
    // outlive this object; a change makes a copy of its own first.
    void refer(std::string_view bytes, int count);

private:
    static constexpr uint32_t borrowed_ = 1u << 31; // in size_: the bytes are not ours
    uint32_t Size() const { return size_ & ~borrowed_; }
    void Release()
    {
        if (!(size_ & borrowed_))
            delete[] bytes_;
        bytes_ = nullptr;
    }
    void Replace(qsizetype at, qsizetype length, const QByteArray& with);
    char* bytes_ = nullptr;
    uint32_t size_ = 0;
    int32_t count_ = 0;
};

// The packed rows of a result, in a few large blocks, and the values it holds
// once however many rows repeat them (an athlete's texts on each of their
// runs). What Keep and Add give stays where it is until the object goes.
class SharedValues {
public:
    // Where `packed` (one packed value) is kept: the earlier copy of equal
    // bytes, or a new one (then `*added` is set).
    std::string_view Keep(std::string_view packed, bool* added);
    // Where a copy of `bytes` is kept, not looked up.
    std::string_view Add(std::string_view bytes);
    // Forgets the look-up table; what was kept stays.
    void DoneAdding();

private:
    static constexpr size_t blockSize_ = 16384;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<char[]>> large_;
    size_t used_ = 0;
    std::unordered_set<std::string_view> seen_;
};

// The field kind of a column's SQL declaration ("VARCHAR(50)" is a string of
// size 50, "INTEGER PRIMARY KEY ..." an auto-increment key).
FieldKind FieldKindOfDecl(const QString& decl, int* size);

// The SQL of a query as a list of lines; any change closes the query.
class TStrings {
public:
    void Clear();
    void Add(const QString& line);
    void SetText(const QString& text);
    QString Text() const { return lines_.join(QChar('\n')); }
    int Count() const { return static_cast<int>(lines_.size()); }
    const QString& operator[](int i) const { return lines_[i]; }
    std::function<void()> OnChange;

private:
    QStringList lines_;
};

// A named parameter of a query's SQL (":NAME"). Its value goes to the
// engine through the engine's own binding when the statement runs, never
// into the SQL text.
class TParam {
public:
    explicit TParam(QString name) : name_(std::move(name)) {}
    const QString& Name() const { return name_; }
    // Unknown until set; a setter gives an unknown parameter its own kind.
    FieldKind DataType = FieldKind::Unknown;
    bool IsNull() const { return value_.isNull(); }
    // Null, or the value as last set: text, integer, float, boolean, or a
    // date-time as TDateTime.
    QVariant Value() const { return value_; }
    void SetAsString(const QString& s) { Set(FieldKind::String, s); }
    void SetAsInteger(int64_t v) { Set(FieldKind::Integer, static_cast<qlonglong>(v)); }
    void SetAsFloat(double v) { Set(FieldKind::Float, v); }
    void SetAsBoolean(bool v) { Set(FieldKind::Boolean, v); }
    void SetAsDateTime(TDateTime v) { Set(FieldKind::DateTime, v); }
    void Clear() { value_ = QVariant(); }
    // The value as the engine gets it for the parameter's kind.
    QVariant BoundValue() const;

private:
    void Set(FieldKind kind, const QVariant& v)
    {
        if (DataType == FieldKind::Unknown)
            DataType = kind;
        value_ = v;
    }
    QString name_;
    QVariant value_;
};

// The parameters of a query, in the order their names first appear in its
// SQL; rebuilt when the SQL changes (a parameter whose name comes back keeps
// its kind and value).
class TParams {
public:
    int Count() const { return static_cast<int>(params_.size()); }
    TParam& operator[](int i) { return *params_[static_cast<size_t>(i)]; }
    const TParam& operator[](int i) const { return *params_[static_cast<size_t>(i)]; }
    // Case-insensitive; nullptr when there is none.
    TParam* FindParam(const QString& name) const;
    // Raises qv::Exception "Parameter 'NAME' not found".
    TParam& ParamByName(const QString& name) const;

private:
    friend class TQuery;
    void Rebuild(const QStringList& names);
    std::vector<std::unique_ptr<TParam>> params_;
    std::vector<std::unique_ptr<TParam>> dropped_;
};

// The parameter names of an SQL text: ":NAME" outside quotes and comments,
// each once, in order ("::" is no parameter).
QStringList ParamNamesOf(const QString& sql);

class TField : public FieldRead {
public:
    QString FieldName() const override { return name_; }
    QString DisplayLabel() const override { return label_.isEmpty() ? name_ : label_; }
    void SetDisplayLabel(const QString& l) { label_ = l; }
    FieldKind Kind() const override { return kind_; }
    int Index() const override;
    int Size() const { return size_; }
    bool Calculated() const override { return origin_ != TFieldOrigin::Data; }
    TFieldOrigin Origin() const { return origin_; }
    TQuery* DataSet() const { return ds_; }

    bool IsNull() const override { return Value().isNull(); }
    QString AsString() const override { return TextOf(Value()); }
    int64_t AsInteger() const override;
    double AsFloat() const override;
    bool AsBoolean() const override;
    TDateTime AsDateTime() const override;
    QByteArray AsBytes() const override;
    // The stored value (null, integer, double, text, or bytes).
    QVariant Value() const;
    // The display text of a value of this field (grids show other rows too).
    QString TextOf(const QVariant& v) const;

    // Setters: only in edit or insert state (calculated fields while calculating).
    void SetAsString(const QString& s);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsDateTime(TDateTime v);
    void SetAsBoolean(bool v);
    void SetAsBytes(const QByteArray& b);
    void SetValue(const QVariant& v);
    void Clear() { SetValue(QVariant()); }

    // Blob fields to and from a stream (the whole content, from position 0).
    void SaveToStream(QIODevice& dev) const;
    void LoadFromStream(QIODevice& dev);

    // Lookup definition: KeyFields of this dataset looked up in LookupKeyFields of LookupDataSet.
    TQuery* LookupDataSet = nullptr;
    QString KeyFields, LookupKeyFields, LookupResultField;

private:
    friend class TQuery;
    TField(TQuery* ds, QString name, FieldKind kind, int size, TFieldOrigin origin)
        : ds_(ds), name_(std::move(name)), kind_(kind), size_(size), origin_(origin) {}
    QVariant Stored(const QVariant& v) const;

    TQuery* ds_;
    QString name_, label_;
    FieldKind kind_;
    int size_;
    TFieldOrigin origin_;
    int slot_ = -1;        // result column (data) or calculated slot
    bool persistent_ = false;
};

// A row's identity for returning to it.
struct TBookmark {
    qint64 key = -1;
    bool IsEmpty() const { return key < 0; }
};

class TQuery : public QObject, public DataSetRead {
    Q_OBJECT
public:
    explicit TQuery(QObject* owner = nullptr, const QString& name = QString());
    ~TQuery() override;

    TStrings SQL;
    // The ":NAME" parameters of SQL, bound whenever the query opens or runs.
    TParams Params;
    // The data folder the tables are read from; empty means qv::DataFolder().
    QString DatabaseName;
    // Only queries marked live may change their rows.
    bool RequestLive = true;

    TDataSetNotifyEvent AfterScroll;
    TDataSetNotifyEvent AfterPost;
    TDataSetNotifyEvent OnCalcFields;

    // Persistent fields, in the order they are declared (before the first Open).
    TField* AddField(const QString& name, FieldKind kind, int size = 0);
    TField* AddCalcField(const QString& name, FieldKind kind, int size = 0);
    TField* AddLookupField(const QString& name, int size, const QString& keyFields, TQuery* lookupDataSet,
                           const QString& lookupKeyFields, const QString& resultField);

    // DataSetRead
    QString Name() const override { return objectName(); }
    bool Active() const override { return state_ != TDataSetState::dsInactive; }
    void Open() override;
    void Close() override;
    void First() override;
    void Next() override;
    void Prior() override;
    bool Eof() const override { return eof_; }
    bool Bof() const override { return bof_; }
    int RecordCount() const override { return static_cast<int>(rows_.size()); }
    int FieldCount() const override { return static_cast<int>(fields_.size()); }
    FieldRead* FieldByIndex(int index) const override { return Field(index); }
    FieldRead* FindField(const QString& name) const override { return FindTField(name); }
    bool HasPersistentFields() const override { return persistentCount_ > 0; }

    TField* Field(int index) const;
    TField* FindTField(const QString& name) const;
    // Like FindTField, but raises when there is no such field.
    TField* FieldByName(const QString& name) const;

    void Last();
    bool IsEmpty() const { return rows_.empty(); }
    // 1-based number of the current row, 0 when there is none.
    int RecNo() const override { return cur_ + 1; }
    void SetRecNo(int recNo);
    TDataSetState State() const { return state_; }
    bool CanModify() const { return Active() && live_; }

    void ExecSQL();
    int RowsAffected() const { return rowsAffected_; }

    // No options: exact, case-sensitive match of the whole value.
    bool Locate(const QString& fieldName, const QVariant& value);
    // The value of resultField in the first row whose keyField equals key; does not move.
    QVariant Lookup(const QString& keyField, const QVariant& key, const QString& resultField) const;

    TBookmark GetBookmark() const;
    bool BookmarkValid(const TBookmark& b) const;
    void GotoBookmark(const TBookmark& b);

    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Value of a field in any row (for grids); calculated fields are computed for that row.
    QVariant ValueAt(int row, const TField* field);
    // Index of the row the dataset reads (the current or the edited one), -1 for none.
    int CurrentRow() const { return cur_; }

signals:
    // The rows or the field list changed (open, close, insert, post, delete).
    void DataSetChanged();
    // The current row moved to `row` (0-based, -1 for none).
    void RecordMoved(int row);

private:
    friend class TField;
    // A row's calculated values; only the current row has them, so the
    // others hold no more than a null pointer.
    class CalcValues {
    public:
        CalcValues() = default;
        CalcValues(const CalcValues& other) { *this = other; }
        CalcValues& operator=(const CalcValues& other)
        {
            if (this != &other)
                values_ = other.values_ ? std::make_unique<std::vector<QVariant>>(*other.values_) : nullptr;
            return *this;
        }
        CalcValues(CalcValues&&) noexcept = default;
        CalcValues& operator=(CalcValues&&) noexcept = default;
        size_t size() const { return values_ ? values_->size() : 0; }
        QVariant& operator[](size_t i) { return (*values_)[i]; }
        const QVariant& operator[](size_t i) const { return (*values_)[i]; }
        void assign(size_t n, const QVariant& v) { Values().assign(n, v); }
        void resize(size_t n) { Values().resize(n); }
        void clear() { values_.reset(); }

    private:
        std::vector<QVariant>& Values()
        {
            if (!values_)
                values_ = std::make_unique<std::vector<QVariant>>();
            return *values_;
        }
        std::unique_ptr<std::vector<QVariant>> values_;
    };
    struct Row {
        qint64 rowid = -1;
        PackedValues data;
        CalcValues calc;
        bool calcValid = false;
    };
    TField* NewField(const QString& name, FieldKind kind, int size, TFieldOrigin origin);
    Database& Db() const;
    void Fetch(const TranslatedSql& t);
    void BindFields(const std::vector<QString>& names, const std::vector<FieldKind>& kinds,
                    const std::vector<int>& sizes);
    const Row* ReadRow() const;
    void WriteValue(const TField* f, const QVariant& v);
    void Calculate(Row& row);
    void Moved(bool scrollEvent = true);
    void CheckActive() const;
    void CheckBrowseMode();
    void CheckLive() const;
    Database& WriteTarget();
    void ReloadRow(Row& row, qint64 rowid);
    int FindRowByKey(qint64 key) const;
    int IndexOf(const TField* f) const;
    void FireScroll();

    std::vector<std::unique_ptr<TField>> fields_;
    int persistentCount_ = 0;
    int calcSlots_ = 0;
    // A deque: a large result grows without copying what it holds.
    std::deque<Row> rows_;
    // Where rows_ keep their values; it goes with them.
    SharedValues shared_;
    Row edit_;
    std::vector<bool> editAssigned_; // the columns the edited row was given values for
    int insertAt_ = 0;
    const Row* calcRow_ = nullptr;
    int cur_ = -1;
    int calcHeld_ = -1; // the row whose calculated values Moved made last
    bool eof_ = true, bof_ = true;
    bool live_ = false;
    TDataSetState state_ = TDataSetState::dsInactive;
    TDataSetState savedState_ = TDataSetState::dsInactive;
    int rowsAffected_ = 0;
    // Live tables: where the rows are written.
    QString schema_, table_;
    unsigned long long dev_ = 0, ino_ = 0;
    std::vector<QString> columns_; // origin column name per result column
};

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr, const QString& name = QString());
    TQuery* DataSet() const { return ds_; }
    void SetDataSet(TQuery* ds);
    bool Enabled() const { return enabled_; }
    // A disabled source stops its grids from following the dataset; enabling it
    // again makes them catch up.
    void SetEnabled(bool on);
    bool AutoEdit = true;

signals:
    void DataSetChanged();
    void RecordMoved(int row);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    // Follows the dataset's moves only while something follows this source's:
    // a report's worker walking the rows must not post an event per row.
    void FollowMoves();
    TQuery* ds_ = nullptr;
    bool enabled_ = true;
    QMetaObject::Connection moves_;
};

// Reads a blob field, or writes it back into the row being edited when closed.
class TBlobStream : public QBuffer {
public:
    TBlobStream(TField* field, TBlobStreamMode mode);
    ~TBlobStream() override;
    void close() override;

private:
    TField* field_;
    TBlobStreamMode mode_;
    QByteArray data_;
};

} // namespace qv
