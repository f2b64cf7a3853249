/*
 * Holds a table in memory: rows of QVariant cells, a cursor over them and one Field object per
 * column that reads the cell of the current row through Value. AddField pads existing rows with
 * nulls, and AppendRow pads or cuts each new row to the fields present at that moment. Open must
 * come before the cursor reaches any row. The CSV part reads a file whose header line names and
 * types the columns, turns each cell into a typed QVariant and feeds the dataset through AddField
 * and AppendRow.
 */
#include "platform/mem_dataset.h"

#include "platform/convert.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/regular_file.h"
#include "platform/round.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <map>

namespace qv {

// Keeps no value of its own: every accessor reads ds_->Value(index_), so the same Field shows a
// new cell whenever the cursor moves, and a null cell when there is no current row.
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
        // Date kinds give the same day number as AsDateTime.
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
        // A date counts from its midnight.
        case FieldKind::Date: return ToTDateTime(QDateTime(x.toDate(), QTime(0, 0)));
        // A time becomes a fraction of a day: 18:00:00 is 64800000 ms, and 64800000 / 86400000 =
        // 0.75.
        case FieldKind::Time: return x.toTime().msecsSinceStartOfDay() / 86400000.0;
        case FieldKind::DateTime: return ToTDateTime(x.toDateTime());
        default: return x.toDouble();
        }
    }
    QByteArray AsBytes() const override
    {
        const QVariant& x = v();
        // Pictures are stored as byte arrays and pass unchanged; any other value gives its text in
        // UTF-8.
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
    // The new field's index is its position, and every existing row gets a null cell for it, so
    // row widths keep matching the field count.
    fields_.push_back(std::make_unique<Field>(this, name, kind, static_cast<int>(fields_.size())));
    for (auto& r : rows_)
        r.resize(fields_.size());
}

void MemDataSet::AppendRow(const std::vector<QVariant>& values)
{
    std::vector<QVariant> row = values;
    // Short rows are padded with nulls and long ones are cut to the field count; the cursor does
    // not move.
    row.resize(fields_.size());
    rows_.push_back(std::move(row));
}

void MemDataSet::ClearRows()
{
    // Leaves active_ as it is; the cursor sits before any row until First runs again.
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
    // First always sets bof; with no rows or a closed set it also sets eof, so both ends report at
    // once.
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
    // At the last row Next only sets eof and cur_ stays put, so the last row stays readable after
    // the walk ends.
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
    // Mirror of Next: at row 0 Prior sets bof and does not move.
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
    // The match ignores case; of two fields with the same name, the one added first wins.
    for (const auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

const QVariant& MemDataSet::Value(int field) const
{
    // Out-of-range requests get a shared null, so field reads work before Open or past the end.
    // The returned reference points into rows_, so appending or clearing rows can invalidate it.
    static const QVariant kNull;
    if (cur_ < 0 || cur_ >= static_cast<int>(rows_.size()) || field < 0 ||
        field >= static_cast<int>(rows_[cur_].size()))
        return kNull;
    return rows_[cur_][field];
}

// ---- typed CSV ----

namespace {

// Reads one typed CSV file into a MemDataSet; lineNo_ tracks the line for messages, and the
// picture cache lives as long as the reader.
class CsvReader {
public:
    explicit CsvReader(const QString& path) : path_(path) {}
    void Load(MemDataSet& ds);

private:
    struct Column {
        QString name;
        FieldKind kind;
    };
    // Every error is an Exception naming the file, the place and the problem, and it ends the
    // load.
    [[noreturn]] void Fail(const QString& where, const QString& what) const
    {
        throw Exception(QStringLiteral("%1, %2: %3").arg(path_, where, what));
    }
    QString Line() const { return QStringLiteral("line %1").arg(lineNo_); }
    QStringList Split(const QString& line) const;
    FieldKind KindFromName(const QString& type, int column) const;
    QVariant Cell(const QString& text, const Column& c) const;

    // The bounds of what one file brings in: its own text (its rows take
    // several times that in memory), and its pictures together.
    static constexpr qint64 kMaxCsvBytes = qint64(4) << 20;
    // 4 MiB of CSV text, and 64 MiB of pictures in total.
    static constexpr qint64 kMaxPictureBytes = qint64(64) << 20;

    QString path_;
    int lineNo_ = 0;
    mutable std::map<QString, QByteArray> pictures_;
    mutable qint64 pictureBytes_ = 0;
};

// Splits at commas. A quote opens a field only as its first character, a doubled quote inside
// quotes is one quote, and text after a closing quote is appended: a,"b,""c""",d gives a | b,"c" |
// d. Quotes cannot span lines, since each line is split on its own.
QStringList CsvReader::Split(const QString& line) const
{
    QStringList out;
    QString cur;
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < line.size(); ++i) {
        QChar c = line[i];
        if (quoted) {
            if (c == QChar('"')) {
                if (i + 1 < line.size() && line[i + 1] == QChar('"')) {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cur += c;
            }
        } else if (c == QChar('"') && cur.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == QChar(',')) {
            out << cur;
            cur.clear();
            wasQuoted = false;
        } else {
            cur += c;
        }
    }
    // A quote still open at the end of the line fails the whole load.
    if (quoted)
        Fail(Line(), QStringLiteral("unterminated quoted field"));
    out << cur;
    return out;
}

FieldKind CsvReader::KindFromName(const QString& type, int column) const
{
    // Type names are trimmed and compared without case; a missing type means String.
    const QString k = type.trimmed().toLower();
    if (k.isEmpty() || k == QLatin1String("string")) return FieldKind::String;
    if (k == QLatin1String("integer")) return FieldKind::Integer;
    if (k == QLatin1String("float")) return FieldKind::Float;
    if (k == QLatin1String("boolean")) return FieldKind::Boolean;
    if (k == QLatin1String("date")) return FieldKind::Date;
    if (k == QLatin1String("time")) return FieldKind::Time;
    if (k == QLatin1String("datetime")) return FieldKind::DateTime;
    if (k == QLatin1String("picture")) return FieldKind::Graphic;
    // Column numbers in messages start at 1.
    Fail(QStringLiteral("column %1").arg(column), QStringLiteral("unknown type \"%1\"").arg(type));
}

QVariant CsvReader::Cell(const QString& text, const Column& c) const
{
    // An empty cell, including one written as "", is null whatever the kind; a blank cell is not
    // empty and goes to the parser.
    if (text.isEmpty())
        return QVariant();
    auto bad = [&]() -> QVariant {
        // Fail never returns; bad only carries the QVariant type so it fits the conditional
        // expressions below.
        Fail(Line(), QStringLiteral("field %1: \"%2\" is not a valid value").arg(c.name, text));
    };
    switch (c.kind) {
    case FieldKind::Integer: {
        int32_t v;
        return TryStrToInt(text, v) ? QVariant(v) : bad();
    }
    case FieldKind::Float: {
        double v;
        // The file always uses '.', whatever separator the program is using now; the scope
        // restores that separator when this case ends.
        DecimalSeparatorScope dot(QChar('.'));
        return TryStrToFloat(text, v) ? QVariant(v) : bad();
    }
    case FieldKind::Boolean: {
        const QString t = text.trimmed().toLower();
        if (t == QLatin1String("true") || t == QLatin1String("1")) return QVariant(true);
        if (t == QLatin1String("false") || t == QLatin1String("0")) return QVariant(false);
        return bad();
    }
    case FieldKind::Date: {
        QDate d = QDate::fromString(text.trimmed(), Qt::ISODate);
        return d.isValid() ? QVariant(d) : bad();
    }
    case FieldKind::Time: {
        // Times must match hh:mm:ss, seconds included.
        QTime t = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm:ss"));
        return t.isValid() ? QVariant(t) : bad();
    }
    case FieldKind::DateTime: {
        QString t = text.trimmed();
        // A space between date and time is read as the ISO 'T', so both separators are accepted.
        t.replace(QChar(' '), QChar('T'));
        QDateTime d = QDateTime::fromString(t, Qt::ISODate);
        return d.isValid() ? QVariant(d) : bad();
    }
    case FieldKind::Graphic: {
        // A picture named by many rows is read once and shared; all the
        // pictures of a file together get one allowance.
        const QString file = QFileInfo(path_).dir().filePath(text);
        const auto known = pictures_.find(file);
        if (known != pictures_.end())
            return QVariant(known->second);
        // Each new picture may use only what is left of the shared allowance: after 60 MiB of
        // pictures, the next read is limited to 4 MiB.
        const qint64 left = kMaxPictureBytes - pictureBytes_;
        TFileRead r = ReadRegularFile(file, left);
        if (r.status != FileStatus::Ok)
            Fail(Line(), QStringLiteral("field %1: cannot read \"%2\": %3")
                             .arg(c.name, text, ReadFailureReason(r, left, QStringLiteral("the pictures of one file together"))));
        // Only first reads count against the allowance; repeats come from the cache at no cost.
        pictureBytes_ += r.bytes.size();
        pictures_[file] = r.bytes;
        return QVariant(r.bytes);
    }
    default:
        // String cells keep their text untrimmed.
        return QVariant(text);
    }
}

void CsvReader::Load(MemDataSet& ds)
{
    TFileRead r = ReadRegularFile(path_, kMaxCsvBytes);
    if (r.status != FileStatus::Ok)
        throw Exception(QStringLiteral("cannot open %1: %2").arg(path_, ReadFailureReason(r, kMaxCsvBytes)));
    // The first line read is the header, so nothing may precede it: an empty first line fails with
    // "no name" for column 1.
    QTextStream in(&r.bytes, QIODevice::ReadOnly);
    std::vector<Column> cols;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo_;
        if (cols.empty()) {
            const QStringList head = Split(line);
            for (int i = 0; i < head.size(); ++i) {
                // Each header cell is name or name:type, split at the first colon.
                const int colon = head[i].indexOf(QChar(':'));
                Column c{(colon < 0 ? head[i] : head[i].left(colon)).trimmed(),
                         KindFromName(colon < 0 ? QString() : head[i].mid(colon + 1), i + 1)};
                if (c.name.isEmpty())
                    Fail(QStringLiteral("column %1").arg(i + 1), QStringLiteral("no name"));
                cols.push_back(c);
            }
            // Fields are added only after every header cell has passed, so a bad header adds none.
            for (const Column& c : cols)
                ds.AddField(c.name, c.kind);
            continue;
        }
        // Empty data lines are skipped; every other line must have exactly as many fields as the
        // header.
        if (line.isEmpty())
            continue;
        const QStringList cells = Split(line);
        if (cells.size() != static_cast<int>(cols.size()))
            Fail(Line(), QStringLiteral("%1 fields, expected %2").arg(cells.size()).arg(cols.size()));
        std::vector<QVariant> row;
        for (size_t i = 0; i < cols.size(); ++i)
            row.push_back(Cell(cells[static_cast<int>(i)], cols[i]));
        // Rows already appended stay in the dataset when a later line fails.
        ds.AppendRow(row);
    }
    // An empty file never reaches a header and fails here.
    if (cols.empty())
        throw Exception(QStringLiteral("%1 has no header line").arg(path_));
}

} // namespace

void LoadTypedCsv(const QString& path, MemDataSet& ds)
{
    // A fresh reader per call, so the picture cache and allowance cover one file only.
    CsvReader(path).Load(ds);
}

} // namespace qv
