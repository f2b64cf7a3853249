/*
 * Runs an SQL query against SQLite, holds every result row in memory in a compact packed form, and
 * serves the rows through a cursor with typed field access, editing and writing back. Fetch steps
 * the statement and packs each column as a tagged byte run. Long texts that repeat are kept once
 * per result, and each Row's PackedValues refers into SharedValues blocks that the query keeps
 * together with its rows. TField reads go through TQuery::ReadRow, which picks the row being
 * calculated, the edit buffer or the current row. Edits collect in edit_ until Post writes the
 * assigned columns by rowid and reloads the row, and TDataSource passes the query's signals on
 * while it is enabled.
 */
#include "platform/dataset.h"

#include "platform/convert.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/round.h"

#include <QDataStream>
#include <QMetaMethod>
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace qv {

namespace {

// Kinds whose values Stored keeps as a 64-bit whole number; AutoInc counts here, so key columns
// are converted like any other integer.
bool IsIntegerKind(FieldKind k)
{
    return k == FieldKind::Integer || k == FieldKind::SmallInt || k == FieldKind::Word || k == FieldKind::AutoInc;
}
bool IsFloatKind(FieldKind k) { return k == FieldKind::Float || k == FieldKind::Currency; }
bool IsDateKind(FieldKind k) { return k == FieldKind::Date || k == FieldKind::Time || k == FieldKind::DateTime; }
bool IsBytesKind(FieldKind k) { return k == FieldKind::Blob || k == FieldKind::Graphic; }

// Not StrToInt: stored integers are 64-bit and their texts may carry trailing blanks.
int64_t ParseInteger(const QString& text)
{
    // Both ends are trimmed before parsing, so " 42 " gives 42, while "4.2", "" or "x" raise
    // EConvertError with the original text in the message.
    bool ok = false;
    qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
    return v;
}

// Stored text of dates: ISO, so the tables sort and compare them in SQL too.
QDateTime ParseStoredDate(const QString& s)
{
    QString t = s.trimmed();
    // A text of exactly ten characters is tried first as a yyyy-MM-dd date and becomes that day at
    // midnight. That is the form Stored writes for Date fields.
    if (t.size() == 10) {
        QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    QString iso = t;
    // Stored date-times put a blank between the date and the time; Qt's ISO parser wants a "T"
    // there, so the eleventh character is swapped on a copy, and the other forms below still parse
    // the untouched text.
    if (iso.size() > 10 && iso[10] == QChar(' '))
        iso[10] = QChar('T');
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    // A time alone, with or without milliseconds, is placed on day zero of TDateTime, so
    // ToTDateTime turns it into a fraction below 1.
    QTime tm = QTime::fromString(t, QStringLiteral("hh:mm:ss.zzz"));
    if (!tm.isValid())
        tm = QTime::fromString(t, QStringLiteral("hh:mm:ss"));
    if (tm.isValid())
        return QDateTime(QDate(1899, 12, 30), tm);
    // Display forms typed by a user.
    dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    if (dt.isValid())
        return dt;
    // The date alone in the display form; anything still unmatched gives an invalid QDateTime,
    // which every caller checks.
    QDate d = QDate::fromString(t, ShortDateFormat());
    if (d.isValid())
        return QDateTime(d, QTime(0, 0));
    return QDateTime();
}

bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool IsBytes(const QVariant& v) { return v.typeId() == QMetaType::QByteArray; }

// Maps SQLite's storage class to a variant: INTEGER to qlonglong, FLOAT to double, TEXT to QString
// decoded from UTF-8 with its byte count, BLOB to QByteArray and NULL to an invalid QVariant. The
// byte count keeps embedded zero bytes.
QVariant ColumnValue(sqlite3_stmt* s, int c)
{
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_INTEGER:
        return static_cast<qlonglong>(sqlite3_column_int64(s, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, c);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)), sqlite3_column_bytes(s, c));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c));
    default:
        return QVariant();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// PackedValues

namespace {

// Each packed value starts with one of these tags. Invalid and NullString are the tag alone, the
// IntN tags carry N/8 bytes, Double carries 8, Latin1, Bytes and Other carry a 4-byte count and
// that many bytes, Utf16 carries a count of UTF-16 units and twice as many bytes, and Shared
// carries an address.
enum PackTag : uint8_t {
    tagInvalid, tagInt64, tagDouble, tagLatin1, tagUtf16, tagNullString, tagBytes, tagOther,
    tagInt8, tagInt16, tagInt32, // whole numbers in fewer bytes; they read back as 64 bits
    tagShared, // where a value kept once for the whole result is (8 bytes)
};

// The count is written in the machine's byte order; GetU32 reads it back the same way.
void PutU32(QByteArray& b, uint32_t n) { b.append(reinterpret_cast<const char*>(&n), 4); }

// A whole number in as few bytes as it needs, its tag first; the bytes written.
int PutInteger(char* p, qlonglong n)
{
    // Picks the narrowest width whose cast gives the number back unchanged: 100 takes 2 bytes, 300
    // takes 3, 70000 takes 5 and anything beyond 32 bits takes 9. The caller must provide room for
    // 9 bytes.
    if (n == static_cast<int8_t>(n)) {
        p[0] = char(tagInt8);
        p[1] = static_cast<char>(n);
        return 2;
    }
    if (n == static_cast<int16_t>(n)) {
        const int16_t k = static_cast<int16_t>(n);
        p[0] = char(tagInt16);
        std::memcpy(p + 1, &k, 2);
        return 3;
    }
    if (n == static_cast<int32_t>(n)) {
        const int32_t k = static_cast<int32_t>(n);
        p[0] = char(tagInt32);
        std::memcpy(p + 1, &k, 4);
        return 5;
    }
    p[0] = char(tagInt64);
    std::memcpy(p + 1, &n, 8);
    return 9;
}

// Appends one value to b. Only QMetaType::LongLong takes the whole-number path, so int, bool,
// QDate and similar variants go through QDataStream under tagOther and keep their own type.
void PackValue(QByteArray& b, const QVariant& v)
{
    const int type = v.typeId();
    if (!v.isValid()) {
        b.append(char(tagInvalid));
    } else if (type == QMetaType::LongLong) {
        char n[9];
        b.append(n, PutInteger(n, v.toLongLong()));
    } else if (type == QMetaType::Double) {
        const double d = v.toDouble();
        b.append(char(tagDouble)).append(reinterpret_cast<const char*>(&d), 8);
    } else if (type == QMetaType::QString) {
        const QString s = v.toString();
        // A null string gets a tag of its own, so it unpacks as a null QString rather than an
        // empty one.
        if (s.isNull()) {
            b.append(char(tagNullString));
            return;
        }
        // When every character is below 256, the text is stored one byte per character; otherwise
        // it is stored as raw UTF-16 units, two bytes each. In both cases the count is s.size().
        bool latin1 = true;
        for (QChar c : s)
            latin1 = latin1 && c.unicode() < 256;
        b.append(char(latin1 ? tagLatin1 : tagUtf16));
        PutU32(b, static_cast<uint32_t>(s.size()));
        if (latin1) {
            const qsizetype at = b.size();
            b.resize(at + s.size());
            char* p = b.data() + at;
            for (QChar c : s)
                *p++ = static_cast<char>(c.unicode());
        } else {
            b.append(reinterpret_cast<const char*>(s.utf16()), 2 * s.size());
        }
    } else if (type == QMetaType::QByteArray) {
        const QByteArray a = v.toByteArray();
        b.append(char(tagBytes));
        PutU32(b, static_cast<uint32_t>(a.size()));
        b.append(a);
    } else {
        // Whatever else a field was given keeps its type through the stream.
        QByteArray a;
        QDataStream out(&a, QIODevice::WriteOnly);
        out << v;
        b.append(char(tagOther));
        PutU32(b, static_cast<uint32_t>(a.size()));
        b.append(a);
    }
}

// A row's bytes while it is read, grown only when a value does not fit.
class RowBytes {
public:
    // Room for n more bytes at the end; Used(k) keeps k of them.
    char* Room(size_t n)
    {
        // The pointer returned stays valid only until the next Room or Put, because Grow moves the
        // bytes into a new buffer.
        if (size_ + n > capacity_)
            Grow(n);
        return data_.get() + size_;
    }
    void Used(size_t n) { size_ += n; }
    void Put(const char* p, size_t n)
    {
        std::memcpy(Room(n), p, n);
        size_ += n;
    }
    void Truncate(size_t n) { size_ = n; }
    size_t size() const { return size_; }
    const char* data() const { return data_.get(); }

private:
    void Grow(size_t n)
    {
        // Capacity at least doubles, so growth costs constant time per byte. For example, capacity
        // 9 with size 9 and 5 bytes wanted grows to max(18, 14) = 18.
        const size_t capacity = std::max(2 * capacity_, size_ + n);
        // The buffer is not zeroed, because only the first size_ bytes are ever read.
        auto data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0;
};

// The slow path for values PackColumn cannot write directly: the value is packed into a temporary
// QByteArray and then copied.
void PackVariant(RowBytes& b, const QVariant& v)
{
    QByteArray packed;
    PackValue(packed, v);
    b.Put(packed.constData(), size_t(packed.size()));
}

// PackValue(b, ColumnValue(s, c)) without the variant: numbers and plain
// ASCII texts, the bulk of a large result, go straight into the row. The
// caller holds the connection's mutex, so the column's value may be read
// directly.
void PackColumn(RowBytes& b, sqlite3_stmt* s, int c)
{
    // The column is read as a value so that its storage class can be checked once and the matching
    // accessor used without converting it.
    sqlite3_value* v = sqlite3_column_value(s, c);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        *b.Room(1) = char(tagInvalid);
        b.Used(1);
        return;
    case SQLITE_INTEGER:
        b.Used(PutInteger(b.Room(9), sqlite3_value_int64(v)));
        return;
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        char* p = b.Room(9);
        p[0] = char(tagDouble);
        std::memcpy(p + 1, &d, 8);
        b.Used(9);
        return;
    }
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int n = sqlite3_value_bytes(v);
        // Bytes below 0x80 mean the same in UTF-8 and Latin-1, so an all-ASCII text can be copied
        // as tagLatin1 byte for byte and Unpack's fromLatin1 restores it exactly. A null pointer
        // leaves the fast path.
        bool ascii = text != nullptr;
        for (int i = 0; ascii && i < n; ++i)
            ascii = static_cast<unsigned char>(text[i]) < 0x80;
        if (ascii) {
            // Layout: tag, 4-byte character count, then the characters, which is 5 + n bytes. A
            // 6-letter name therefore takes 11 bytes.
            char* p = b.Room(5 + size_t(n));
            p[0] = char(tagLatin1);
            const auto size = static_cast<uint32_t>(n);
            std::memcpy(p + 1, &size, 4);
            std::memcpy(p + 5, text, size_t(n));
            b.Used(5 + size_t(n));
            return;
        }
        // Non-ASCII UTF-8 cannot be copied as Latin-1, so it is decoded and PackValue chooses
        // Latin-1 or UTF-16 for the decoded characters.
        PackVariant(b, QString::fromUtf8(text, n));
        return;
    }
    default:
        // BLOBs reach this path.
        PackVariant(b, ColumnValue(s, c));
        return;
    }
}

uint32_t GetU32(const char* p)
{
    uint32_t n;
    std::memcpy(&n, p, 4);
    return n;
}

// The bytes one value takes, its tag included.
qsizetype PackedSize(const char* p)
{
    // The only way from one value to the next is to skip each one before it, so reading value i
    // walks through i values. An unknown tag counts as a single byte.
    switch (static_cast<uint8_t>(*p)) {
    case tagInt8: return 2;
    case tagInt16: return 3;
    case tagInt32: return 5;
    case tagInt64:
    case tagDouble:
    case tagShared: return 9;
    case tagLatin1:
    case tagBytes:
    case tagOther: return 5 + GetU32(p + 1);
    case tagUtf16: return 5 + 2 * qsizetype(GetU32(p + 1));
    default: return 1;
    }
}

// Whole numbers come back as qlonglong whatever width they were packed in, so callers never see
// the narrower tags.
QVariant Unpack(const char* p)
{
    switch (static_cast<uint8_t>(*p)) {
    case tagInt8: return qlonglong(static_cast<int8_t>(p[1]));
    case tagInt16: {
        int16_t k;
        std::memcpy(&k, p + 1, 2);
        return qlonglong(k);
    }
    case tagInt32: {
        int32_t k;
        std::memcpy(&k, p + 1, 4);
        return qlonglong(k);
    }
    case tagInt64: {
        qlonglong n;
        std::memcpy(&n, p + 1, 8);
        return n;
    }
    case tagDouble: {
        double d;
        std::memcpy(&d, p + 1, 8);
        return d;
    }
    case tagLatin1: return QString::fromLatin1(p + 5, GetU32(p + 1));
    case tagUtf16: {
        const qsizetype n = GetU32(p + 1);
        // The string is created uninitialised and then filled with exactly n UTF-16 units copied
        // from the packed bytes.
        QString s(n, Qt::Uninitialized);
        std::memcpy(s.data(), p + 5, 2 * n);
        return s;
    }
    case tagNullString: return QString();
    case tagBytes: return QByteArray(p + 5, GetU32(p + 1));
    case tagOther: {
        QByteArray a(p + 5, GetU32(p + 1));
        QDataStream in(&a, QIODevice::ReadOnly);
        QVariant v;
        in >> v;
        return v;
    }
    // The 8 bytes hold the address of a packed value inside SharedValues, which is unpacked in
    // turn. Those blocks must outlive every row that points into them, which is why TQuery keeps
    // shared_ and drops it together with rows_.
    case tagShared: {
        const char* kept;
        std::memcpy(&kept, p + 1, sizeof kept);
        return Unpack(kept);
    }
    default: return QVariant();
    }
}

} // namespace

// Identical packed bytes are stored once: a value seen before returns the view already kept, and a
// new value is copied by Add and recorded. *added is only ever set to true, so the caller must
// start it at false.
std::string_view SharedValues::Keep(std::string_view packed, bool* added)
{
    if (const auto it = seen_.find(packed); it != seen_.end())
        return *it;
    *added = true;
    const std::string_view kept = Add(packed);
    seen_.insert(kept);
    return kept;
}

std::string_view SharedValues::Add(std::string_view bytes)
{
    // A value larger than a quarter of a block gets its own allocation, so a block never ends up
    // mostly empty because of one big value.
    if (bytes.size() > blockSize_ / 4) {
        large_.push_back(std::make_unique_for_overwrite<char[]>(bytes.size()));
        std::memcpy(large_.back().get(), bytes.data(), bytes.size());
        return {large_.back().get(), bytes.size()};
    }
    // When the value does not fit in the current block, a new block is started and the rest of the
    // old one stays unused. Blocks are never moved or resized, so views handed out earlier stay
    // valid.
    if (blocks_.empty() || used_ + bytes.size() > blockSize_) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {at, bytes.size()};
}

void SharedValues::DoneAdding()
{
    // Swapping with an empty set frees the hash table's buckets, which clear() would keep. From
    // then on Keep no longer finds values stored before, while Add still works.
    std::unordered_set<std::string_view>().swap(seen_);
}

QVariant PackedValues::operator[](int index) const
{
    // An index out of range gives an invalid QVariant instead of failing.
    if (index < 0 || index >= count_)
        return QVariant();
    const char* p = bytes_;
    for (int i = 0; i < index; ++i)
        p += PackedSize(p);
    return Unpack(p);
}

void PackedValues::assign_packed(const QByteArray& bytes, int count)
{
    // Copies the bytes into an owned buffer; count must be the number of values those bytes hold,
    // because it is not checked.
    Release();
    if (!bytes.isEmpty()) {
        bytes_ = new char[static_cast<size_t>(bytes.size())];
        std::memcpy(bytes_, bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    size_ = static_cast<uint32_t>(bytes.size());
    count_ = count;
}

void PackedValues::refer(std::string_view bytes, int count)
{
    Release();
    // No copy is made: the borrowed_ bit in size_ marks bytes owned elsewhere, and they must live
    // as long as this object refers to them.
    bytes_ = const_cast<char*>(bytes.data());
    size_ = static_cast<uint32_t>(bytes.size()) | borrowed_;
    count_ = count;
}

void PackedValues::assign_compact(const PackedValues& other)
{
    // The copy is made before Release, so assigning an object its own values still reads from
    // bytes that have not been freed.
    const uint32_t size = other.Size();
    char* bytes = nullptr;
    if (size != 0) {
        bytes = new char[size];
        std::memcpy(bytes, other.bytes_, size);
    }
    Release();
    bytes_ = bytes;
    size_ = size;
    count_ = other.count_;
}

void PackedValues::Replace(qsizetype at, qsizetype length, const QByteArray& with)
{
    // Builds a new buffer from the bytes before at, then with, then the bytes after at + length.
    // For 10 old bytes, at 3, length 2 and 5 new bytes, that makes 13 bytes with 5 copied after.
    // The result is always owned, so editing a row never writes into shared blocks.
    const qsizetype old = Size();
    const qsizetype size = old - length + with.size();
    char* bytes = new char[static_cast<size_t>(size)];
    // An empty row has no bytes at all: nothing to copy from it.
    const qsizetype after = old - at - length;
    if (at > 0)
        std::memcpy(bytes, bytes_, static_cast<size_t>(at));
    if (!with.isEmpty())
        std::memcpy(bytes + at, with.constData(), static_cast<size_t>(with.size()));
    if (after > 0)
        std::memcpy(bytes + at + with.size(), bytes_ + at + length, static_cast<size_t>(after));
    Release();
    bytes_ = bytes;
    size_ = static_cast<uint32_t>(size);
}

void PackedValues::push_back(const QVariant& v)
{
    QByteArray value;
    PackValue(value, v);
    Replace(Size(), 0, value);
    ++count_;
}

void PackedValues::set(int index, const QVariant& v)
{
    // An index out of range is ignored. The value's offset is found by walking, and its bytes are
    // replaced, so the row grows or shrinks: an int8 (2 bytes) replaced by a 7-letter ASCII text
    // becomes 12 bytes.
    if (index < 0 || index >= count_)
        return;
    const char* p = bytes_;
    qsizetype at = 0;
    for (int i = 0; i < index; ++i)
        at += PackedSize(p + at);
    QByteArray value;
    PackValue(value, v);
    Replace(at, PackedSize(p + at), value);
}

void PackedValues::assign(int count, const QVariant& v)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        PackValue(bytes, v);
    assign_packed(bytes, count);
}

FieldKind FieldKindOfDecl(const QString& decl, int* size)
{
    // *size is set only when the declaration has "(digits", so "VARCHAR(40)" gives 40 and
    // "NUMERIC(10,2)" gives 10; without it the caller's value stays. Upper-casing makes every test
    // below case-insensitive.
    QString u = decl.trimmed().toUpper();
    static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+)"));
    auto m = sizeRe.match(u);
    if (m.hasMatch())
        *size = m.captured(1).toInt();
    QString word = u.section(QRegularExpression(QStringLiteral("[ (]")), 0, 0);
    // Only the first word is compared, split at a blank or "(". An INTEGER or INT column declared
    // PRIMARY KEY becomes AutoInc, and unlisted words such as DECIMAL give Unknown.
    if ((word == QLatin1String("INTEGER") || word == QLatin1String("INT")) && u.contains(QLatin1String("PRIMARY KEY")))
        return FieldKind::AutoInc;
    if (word == QLatin1String("INTEGER") || word == QLatin1String("INT") || word == QLatin1String("BIGINT") ||
        word == QLatin1String("LONGINT"))
        return FieldKind::Integer;
    if (word == QLatin1String("SMALLINT"))
        return FieldKind::SmallInt;
    if (word == QLatin1String("WORD"))
        return FieldKind::Word;
    if (word == QLatin1String("AUTOINC"))
        return FieldKind::AutoInc;
    if (word == QLatin1String("FLOAT") || word == QLatin1String("REAL") || word == QLatin1String("DOUBLE") ||
        word == QLatin1String("NUMBER") || word == QLatin1String("NUMERIC"))
        return FieldKind::Float;
    if (word == QLatin1String("CURRENCY") || word == QLatin1String("MONEY"))
        return FieldKind::Currency;
    if (word == QLatin1String("BOOLEAN") || word == QLatin1String("LOGICAL"))
        return FieldKind::Boolean;
    if (word == QLatin1String("DATE"))
        return FieldKind::Date;
    if (word == QLatin1String("TIME"))
        return FieldKind::Time;
    if (word == QLatin1String("TIMESTAMP") || word == QLatin1String("DATETIME"))
        return FieldKind::DateTime;
    if (word == QLatin1String("VARCHAR") || word == QLatin1String("CHAR") || word == QLatin1String("ALPHA"))
        return FieldKind::String;
    if (word == QLatin1String("TEXT") || word == QLatin1String("MEMO") || word == QLatin1String("CLOB"))
        return FieldKind::Memo;
    if (word == QLatin1String("BLOB") || word == QLatin1String("BINARY"))
        return FieldKind::Blob;
    if (word == QLatin1String("GRAPHIC"))
        return FieldKind::Graphic;
    return FieldKind::Unknown;
}

// ---------------------------------------------------------------------------
// TStrings

void TStrings::Clear()
{
    // Every change calls OnChange. TQuery uses it to close itself and rebuild its parameters, so
    // editing the SQL always closes the query.
    lines_.clear();
    if (OnChange)
        OnChange();
}

void TStrings::Add(const QString& line)
{
    lines_ << line;
    if (OnChange)
        OnChange();
}

void TStrings::SetText(const QString& text)
{
    // Splitting at each line feed keeps a trailing empty line: "a\nb\n" gives three lines.
    lines_ = text.split(QChar('\n'));
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------------------
// TField

int TField::Index() const { return ds_->IndexOf(this); }

QVariant TField::Value() const
{
    // ReadRow decides which row is read: the row under calculation, the edit buffer or the current
    // row. Without an active row the value is invalid.
    const TQuery::Row* row = ds_->ReadRow();
    if (!row || slot_ < 0)
        return QVariant();
    if (origin_ == TFieldOrigin::Data)
        return slot_ < static_cast<int>(row->data.size()) ? row->data[slot_] : QVariant();
    // Calculated and lookup values are filled on first read. The row being calculated right now is
    // skipped, so a calc handler that reads a calc field does not start the calculation again.
    if (!row->calcValid && row != ds_->calcRow_)
        ds_->Calculate(const_cast<TQuery::Row&>(*row));
    return slot_ < static_cast<int>(row->calc.size()) ? row->calc[slot_] : QVariant();
}

QString TField::TextOf(const QVariant& v) const
{
    // Null gives an empty text. Stored texts of float and date fields are parsed first, so they
    // are formatted like numbers and dates rather than shown raw.
    if (v.isNull())
        return QString();
    switch (kind_) {
    case FieldKind::Float:
    case FieldKind::Currency:
        return FieldText(kind_, IsText(v) ? StrToFloat(v.toString()) : v.toDouble());
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: {
        // Date text that cannot be parsed is shown as it is rather than raising.
        QDateTime dt = IsText(v) ? ParseStoredDate(v.toString()) : FromTDateTime(v.toDouble());
        if (!dt.isValid())
            return v.toString();
        return FieldText(kind_, dt);
    }
    case FieldKind::Blob:
    case FieldKind::Graphic:
        return QStringLiteral("(BLOB)");
    default:
        return FieldText(kind_, v);
    }
}

int64_t TField::AsInteger() const
{
    // Null counts as 0. Doubles are rounded, a text in a float field is parsed and rounded, and
    // any other text must be a whole number or EConvertError is raised.
    QVariant v = Value();
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return Round(v.toDouble());
    if (IsText(v)) {
        if (IsFloatKind(kind_))
            return Round(StrToFloat(v.toString()));
        return ParseInteger(v.toString());
    }
    return v.toLongLong();
}

double TField::AsFloat() const
{
    if (IsDateKind(kind_))
        return AsDateTime();
    QVariant v = Value();
    if (v.isNull())
        return 0.0;
    if (IsText(v))
        return StrToFloat(v.toString());
    return v.toDouble();
}

bool TField::AsBoolean() const
{
    // A text is true only when it is "True" in any case, so a text "1" is false; integers and
    // other values use QVariant::toBool, where any non-zero number is true.
    QVariant v = Value();
    if (IsText(v))
        return v.toString().compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

TDateTime TField::AsDateTime() const
{
    QVariant v = Value();
    // Null gives 0.0, which is day zero of TDateTime; numbers are taken as TDateTime already, and
    // texts must parse or EConvertError is raised.
    if (v.isNull())
        return 0.0;
    if (IsText(v)) {
        QDateTime dt = ParseStoredDate(v.toString());
        if (!dt.isValid())
            throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(v.toString()));
        return ToTDateTime(dt);
    }
    return v.toDouble();
}

QByteArray TField::AsBytes() const
{
    QVariant v = Value();
    if (v.isNull())
        return QByteArray();
    // Values that are not BLOBs give the field's text as UTF-8.
    if (IsBytes(v))
        return v.toByteArray();
    return AsString().toUtf8();
}

// The value as this field's column keeps it.
QVariant TField::Stored(const QVariant& v) const
{
    if (v.isNull())
        return QVariant();
    // Booleans are stored as 0 or 1; for a text only "True", in any case, counts as 1.
    if (IsIntegerKind(kind_) || kind_ == FieldKind::Boolean) {
        if (kind_ == FieldKind::Boolean)
            return QVariant(static_cast<qlonglong>(IsText(v) ? v.toString().compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 : v.toBool()));
        if (IsText(v))
            return QVariant(static_cast<qlonglong>(ParseInteger(v.toString())));
        if (v.typeId() == QMetaType::Double)
            return QVariant(static_cast<qlonglong>(Round(v.toDouble())));
        return QVariant(v.toLongLong());
    }
    if (IsFloatKind(kind_))
        return QVariant(IsText(v) ? StrToFloat(v.toString()) : v.toDouble());
    // Dates are stored as ISO text: yyyy-MM-dd, hh:mm:ss.zzz, or both separated by a blank. These
    // are the forms ParseStoredDate reads first and TParam::BoundValue binds, so comparisons in
    // SQL match.
    if (IsDateKind(kind_)) {
        QDateTime dt;
        if (v.typeId() == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (v.typeId() == QMetaType::QDate)
            dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (IsText(v))
            dt = ParseStoredDate(v.toString());
        else
            dt = FromTDateTime(v.toDouble());
        if (!dt.isValid())
            throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(v.toString()));
        if (kind_ == FieldKind::Date)
            return dt.date().toString(Qt::ISODate);
        if (kind_ == FieldKind::Time)
            return dt.time().toString(QStringLiteral("hh:mm:ss.zzz"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }
    if (IsBytesKind(kind_))
        return QVariant(IsBytes(v) ? v.toByteArray() : v.toString().toUtf8());
    // Everything else becomes text; a double is formatted with 15 significant digits. A String
    // field with a declared size cuts longer text, so size 10 keeps the first 10 of 12 characters.
    QString s = IsBytes(v) ? QString::fromUtf8(v.toByteArray())
                           : (v.typeId() == QMetaType::Double ? FormatGeneral(v.toDouble(), 15, 0) : v.toString());
    if (kind_ == FieldKind::String && size_ > 0 && s.size() > size_)
        s.truncate(size_);
    return s;
}

// The conversion happens before WriteValue, so a value that fails to convert raises without
// changing the row.
void TField::SetValue(const QVariant& v) { ds_->WriteValue(this, Stored(v)); }
void TField::SetAsString(const QString& s)
{
    // An empty input sets non-text fields to null instead of failing to parse, while String and
    // Memo fields keep an empty string.
    if (s.isEmpty() && kind_ != FieldKind::String && kind_ != FieldKind::Memo)
        SetValue(QVariant());
    else
        SetValue(s);
}
void TField::SetAsInteger(int64_t v) { SetValue(QVariant(static_cast<qlonglong>(v))); }
void TField::SetAsFloat(double v) { SetValue(QVariant(v)); }
void TField::SetAsDateTime(TDateTime v) { SetValue(QVariant(v)); }
void TField::SetAsBoolean(bool v) { SetValue(QVariant(static_cast<qlonglong>(v))); }
void TField::SetAsBytes(const QByteArray& b) { SetValue(QVariant(b)); }

void TField::SaveToStream(QIODevice& dev) const
{
    QByteArray b = AsBytes();
    dev.write(b);
}

void TField::LoadFromStream(QIODevice& dev)
{
    // The device is read from its start, whatever its current position.
    dev.seek(0);
    SetAsBytes(dev.readAll());
}

// ---------------------------------------------------------------------------
// TQuery

// ---- parameters ----

QVariant TParam::BoundValue() const
{
    // Converts the parameter to the form the tables keep, so comparisons in SQL work. Date kinds
    // expect value_ to be a TDateTime number; other kinds pass through, except bools, which become
    // 0 or 1.
    if (value_.isNull())
        return QVariant();
    switch (DataType) {
    case FieldKind::Boolean:
        return static_cast<qlonglong>(value_.toBool());
    case FieldKind::Integer:
    case FieldKind::SmallInt:
    case FieldKind::Word:
    case FieldKind::AutoInc:
        return static_cast<qlonglong>(value_.toLongLong());
    case FieldKind::Float:
    case FieldKind::Currency:
        return value_.toDouble();
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: {
        // As the tables keep them.
        const QDateTime dt = FromTDateTime(value_.toDouble());
        if (DataType == FieldKind::Date)
            return dt.date().toString(Qt::ISODate);
        if (DataType == FieldKind::Time)
            return dt.time().toString(QStringLiteral("hh:mm:ss.zzz"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }
    default:
        return value_.typeId() == QMetaType::Bool ? QVariant(static_cast<qlonglong>(value_.toBool())) : value_;
    }
}

TParam* TParams::FindParam(const QString& name) const
{
    // Names are compared case-insensitively; without a match the result is null, and ParamByName
    // raises.
    for (const auto& p : params_)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const
{
    if (TParam* p = FindParam(name))
        return *p;
    throw Exception(QStringLiteral("Parameter \u201E%1\u201C nicht gefunden").arg(name));
}

void TParams::Rebuild(const QStringList& names)
{
    // SQL is written line by line after a Clear: a parameter that left keeps
    // its kind and value for when its name comes back.
    for (auto& p : params_)
        dropped_.push_back(std::move(p));
    params_.clear();
    for (const QString& name : names) {
        auto it = std::find_if(dropped_.begin(), dropped_.end(), [&](const std::unique_ptr<TParam>& p) {
            return p->Name().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it != dropped_.end()) {
            params_.push_back(std::move(*it));
            dropped_.erase(it);
        } else {
            // A name never seen before starts as a new parameter with no value.
            params_.push_back(std::make_unique<TParam>(name));
        }
    }
}

QStringList ParamNamesOf(const QString& sql)
{
    // Scans the text for ":name" and skips quoted strings, quoted or bracketed identifiers and
    // "--" comments. For "a = :Id and b = ':x' or c = :id", only "Id" is found, because duplicates
    // count once in their first spelling.
    QStringList names;
    const qsizetype n = sql.size();
    auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // Text inside quotes or brackets is skipped up to the matching close. A doubled quote
        // closes and reopens, so 'it''s' is skipped whole, and a quote that is never closed skips
        // to the end.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            for (++i; i < n && sql[i] != close; ++i) {
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char(':')) {
            // "::" is passed over together, so neither colon starts a parameter name.
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                ++i;
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && nameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            // Names must not start with a digit, so ":1" is not a parameter; a lone ":" gives an
            // empty name, which is dropped as well.
            if (!name.isEmpty() && !name[0].isDigit() && !names.contains(name, Qt::CaseInsensitive))
                names << name;
            // Set to end - 1 so that the loop's ++i resumes right after the name.
            i = end - 1;
        }
    }
    return names;
}

namespace {

// Defined further down, beside Post, which also binds values.
void Bind(sqlite3_stmt* st, int i, const QVariant& v);

// Every ":NAME" of the statement gets its parameter's value; a name without
// a parameter is bound to null.
void BindParams(sqlite3_stmt* st, const TParams& params)
{
    // SQLite reports each name with its prefix, so only ":" names are looked up. Unnamed "?"
    // markers and other prefixes find no parameter and are bound to null.
    const int n = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= n; ++i) {
        const char* name = sqlite3_bind_parameter_name(st, i);
        // The parameter is looked up without the leading ":", case-insensitively.
        const TParam* p = name && name[0] == ':' ? params.FindParam(QString::fromUtf8(name + 1)) : nullptr;
        Bind(st, i, p ? p->BoundValue() : QVariant());
    }
}

} // namespace

TQuery::TQuery(QObject* owner, const QString& name) : QObject(owner)
{
    // The callback ties SQL to the query: each change of the text closes the query and rebuilds
    // Params from the names in the new text.
    setObjectName(name);
    SQL.OnChange = [this] {
        Close();
        Params.Rebuild(ParamNamesOf(SQL.Text()));
    };
}

TQuery::~TQuery()
{
    // The callback captures this; clearing it means nothing reaches the query through SQL once
    // destruction has begun.
    SQL.OnChange = nullptr;
}

TField* TQuery::NewField(const QString& name, FieldKind kind, int size, TFieldOrigin origin)
{
    // Fields can be added only while the query is closed, and names must be unique regardless of
    // case.
    if (Active())
        throw Exception(Name() + QStringLiteral(": Einer geöffneten Datenmenge können keine Felder hinzugefügt werden"));
    if (FindTField(name))
        throw Exception(Name() + QStringLiteral(": Doppelter Feldname \u201E") + name + QChar(0x201C));
    auto f = std::unique_ptr<TField>(new TField(this, name, kind, size, origin));
    f->persistent_ = true;
    // Calculated and lookup fields get the next slot in Row::calc; data fields get their column
    // slot in BindFields when the query opens.
    if (origin != TFieldOrigin::Data)
        f->slot_ = calcSlots_++;
    TField* raw = f.get();
    // Fields added this way go after the earlier added fields, so they keep their order ahead of
    // the fields BindFields creates.
    fields_.insert(fields_.begin() + persistentCount_, std::move(f));
    ++persistentCount_;
    return raw;
}

TField* TQuery::AddField(const QString& name, FieldKind kind, int size)
{
    return NewField(name, kind, size, TFieldOrigin::Data);
}

TField* TQuery::AddCalcField(const QString& name, FieldKind kind, int size)
{
    return NewField(name, kind, size, TFieldOrigin::Calculated);
}

TField* TQuery::AddLookupField(const QString& name, int size, const QString& keyFields, TQuery* lookupDataSet,
                               const QString& lookupKeyFields, const QString& resultField)
{
    TField* f = NewField(name, FieldKind::String, size, TFieldOrigin::Lookup);
    f->KeyFields = keyFields;
    f->LookupDataSet = lookupDataSet;
    f->LookupKeyFields = lookupKeyFields;
    f->LookupResultField = resultField;
    // When the lookup query changes, every row's calculated values are marked stale, so the next
    // read looks them up again. Using this as the context ends the connection when this query is
    // destroyed.
    if (lookupDataSet)
        connect(lookupDataSet, &TQuery::DataSetChanged, this, [this] {
            // the looked-up texts may have changed
            for (Row& r : rows_)
                r.calcValid = false;
            if (Active())
                emit DataSetChanged();
        });
    return f;
}

TField* TQuery::Field(int index) const
{
    if (index < 0 || index >= static_cast<int>(fields_.size()))
        return nullptr;
    return fields_[index].get();
}

TField* TQuery::FindTField(const QString& name) const
{
    for (const auto& f : fields_)
        if (f->name_.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TQuery::FieldByName(const QString& name) const
{
    TField* f = FindTField(name);
    if (!f)
        throw Exception(Name() + QStringLiteral(": Feld \u201E") + name + QStringLiteral("\u201C nicht gefunden"));
    return f;
}

int TQuery::IndexOf(const TField* f) const
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].get() == f)
            return static_cast<int>(i);
    return -1;
}

Database& TQuery::Db() const
{
    // An empty DatabaseName means the program's data folder.
    return Database::ForFolder(DatabaseName.isEmpty() ? DataFolder() : DatabaseName);
}

void TQuery::CheckActive() const
{
    if (!Active())
        throw Exception(Name() + QStringLiteral(": Operation bei geschlossener Datenmenge nicht möglich"));
}

void TQuery::CheckLive() const
{
    if (!live_)
        throw Exception(Name() + QStringLiteral(": Eine schreibgeschützte Datenmenge kann nicht geändert werden"));
}

// The engine with the live table attached; refuses when the table's file was
// replaced since the rows were read (their keys belong to the old file).
Database& TQuery::WriteTarget()
{
    Database& db = Db();
    // Translating a select on the table gives the identity of its file as it is now, which is
    // compared with what Open recorded.
    TranslatedSql t = db.Translate(QStringLiteral("select * from \"%1\"").arg(schema_));
    if (t.dev != dev_ || t.ino != ino_)
        throw EDBEngineError(dbeGeneral, QStringLiteral("Die Tabellendatei wurde ersetzt"),
                             Name() + QStringLiteral(": ") + schema_ + QStringLiteral(".db; die Abfrage muss neu geöffnet werden"));
    return db;
}

void TQuery::CheckBrowseMode()
{
    // A pending edit or insert is posted first, so any cursor move saves the edit or raises if it
    // cannot.
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
}

void TQuery::Open()
{
    // An open query is left as it is; its rows are not read again and its parameters are not bound
    // again.
    if (Active())
        return;
    Database& db = Db();
    // Fetch runs before any state changes, so a failing statement or field binding leaves the
    // query closed.
    TranslatedSql t = db.Translate(SQL.Text());
    if (t.kind != TranslatedSql::Select)
        throw EDBEngineError(dbeInvalidSql, QStringLiteral("Ungültige SQL-Anweisung"),
                             Name() + QStringLiteral(": die Anweisung liefert keine Zeilen; ExecSQL verwenden"));
    Fetch(t);
    // Writes are allowed only when the translation reports a single writable table and RequestLive
    // asks for it.
    live_ = t.live && RequestLive;
    schema_ = t.schema;
    table_ = t.tableName;
    dev_ = t.dev;
    ino_ = t.ino;
    state_ = TDataSetState::dsBrowse;
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    emit DataSetChanged();
    // Opening is a move too, also onto no row: handlers set their empty state.
    Moved();
}

void TQuery::Fetch(const TranslatedSql& t)
{
    Database& db = Db();
    Statement st(db, t.sql);
    sqlite3_stmt* s = st.get();
    BindParams(s, Params);
    int ncol = sqlite3_column_count(s);
    // A live query's translated SQL returns the rowid as column 0, which is kept in Row::rowid and
    // is not a field.
    int first = t.live ? 1 : 0;
    std::vector<QString> names;
    std::vector<FieldKind> kinds;
    std::vector<int> sizes;
    std::vector<QString> origins;
    for (int c = first; c < ncol; ++c) {
        QString n = QString::fromUtf8(sqlite3_column_name(s, c));
        // Repeated names (a join's two ID columns) get "_1", "_2", ...
        QString unique = n;
        // For example, a second "ID" becomes "ID_1", and "ID_2" when "ID_1" is already taken.
        for (int k = 1;; ++k) {
            bool clash = false;
            for (const QString& e : names)
                clash = clash || e.compare(unique, Qt::CaseInsensitive) == 0;
            if (!clash)
                break;
            unique = n + QStringLiteral("_%1").arg(k);
        }
        names.push_back(unique);
        const char* decl = sqlite3_column_decltype(s, c);
        int size = 0;
        FieldKind k = decl ? FieldKindOfDecl(QString::fromUtf8(decl), &size) : FieldKind::Unknown;
        const char* origin = sqlite3_column_origin_name(s, c);
        const char* table = sqlite3_column_table_name(s, c);
        const char* dbn = sqlite3_column_database_name(s, c);
        // An integer column that is its table's primary key or AUTOINCREMENT is given AutoInc.
        if (k == FieldKind::Integer && origin && table) {
            int pk = 0, autoinc = 0;
            if (sqlite3_table_column_metadata(db.Handle(), dbn, table, origin, nullptr, nullptr, nullptr, &pk,
                                              &autoinc) == SQLITE_OK &&
                (autoinc || pk))
                k = FieldKind::AutoInc;
        }
        kinds.push_back(k);
        sizes.push_back(size);
        origins.push_back(origin ? QString::fromUtf8(origin) : QString());
    }
    std::deque<Row> rows;
    // Each row packed here first, then copied into the result's blocks: no
    // room left over and no allocation per row.
    RowBytes packing;
    // Texts are kept once per result while a column repeats them; a column
    // whose first texts are mostly new keeps its texts in its rows.
    SharedValues shared;
    // Per-column counters that decide whether sharing texts is still paying off for that column.
    struct Sharing {
        int seen = 0, added = 0;
        bool on = true;
        // The text kept for the row before: a join repeats it row after row.
        std::string_view last;
    };
    std::vector<Sharing> sharing(static_cast<size_t>(std::max(ncol - first, 0)));
    // Held once for the whole walk: every column read would take it again.
    struct HoldConnection {
        sqlite3_mutex* m;
        explicit HoldConnection(sqlite3_mutex* mutex) : m(mutex) { sqlite3_mutex_enter(m); }
        ~HoldConnection() { sqlite3_mutex_leave(m); }
    } hold(sqlite3_db_mutex(db.Handle()));
    const QString context = Name();
    while (st.Step(context)) {
        Row& r = rows.emplace_back();
        // The rowid is read before the walk over the fields, which starts at column 1.
        if (t.live)
            r.rowid = sqlite3_column_int64(s, 0);
        packing.Truncate(0);
        for (int c = first; c < ncol; ++c) {
            const size_t at = packing.size();
            PackColumn(packing, s, c);
            Sharing& sh = sharing[static_cast<size_t>(c - first)];
            const auto tag = static_cast<uint8_t>(packing.data()[at]);
            // Only texts whose packed size is over 9 bytes are shared, because a reference takes
            // 9. A Latin-1 text needs at least 5 characters and a UTF-16 text at least 3.
            if (!sh.on || (tag != tagLatin1 && tag != tagUtf16) || packing.size() - at <= 9)
                continue;
            bool added = false;
            const std::string_view value(packing.data() + at, packing.size() - at);
            // Comparing with the text the row before kept avoids the hash lookup when a value
            // repeats, as it does down a join. sh.last points into shared storage that stays in
            // place.
            if (value != sh.last)
                sh.last = shared.Keep(value, &added);
            const char* kept = sh.last.data();
            sh.added += added;
            // After 1024 texts, sharing stops for a column where more than half were new: 600 new
            // out of 1024 gives 1200 > 1024. Rows already made keep their references.
            if (++sh.seen >= 1024 && sh.added * 2 > sh.seen)
                sh.on = false;
            // The text just packed is removed again and replaced by the tag and the address of the
            // kept copy.
            packing.Truncate(at);
            char* p = packing.Room(1 + sizeof kept);
            p[0] = char(tagShared);
            std::memcpy(p + 1, &kept, sizeof kept);
            packing.Used(1 + sizeof kept);
        }
        // The whole row's bytes are copied into the shared blocks with Add, not Keep, because rows
        // are not matched against each other, and the row then refers to that copy.
        r.data.refer(shared.Add(std::string_view(packing.data(), packing.size())), ncol - first);
        // The pages a large result passed through go as the walk goes, not
        // all at the end: the cache would hold them beside the rows made of them.
        if (rows.size() % 1024 == 0)
            sqlite3_db_release_memory(db.Handle());
    }
    // No more values will be kept, so the hash set is freed; the stored bytes stay.
    shared.DoneAdding();
    // Expressions without a declared type take the kind of their first value.
    for (size_t c = 0; c < kinds.size(); ++c) {
        if (kinds[c] != FieldKind::Unknown)
            continue;
        // The kind is taken from the first non-null value in the whole result, and a column that
        // is null throughout becomes String.
        kinds[c] = FieldKind::String;
        for (const Row& r : rows) {
            const QVariant v = r.data[static_cast<int>(c)];
            if (v.isNull())
                continue;
            kinds[c] = v.typeId() == QMetaType::LongLong ? FieldKind::Integer
                       : v.typeId() == QMetaType::Double ? FieldKind::Float
                       : IsBytes(v)                       ? FieldKind::Blob
                                                          : FieldKind::String;
            break;
        }
    }
    // If a declared field has no column, BindFields raises before rows_ is replaced, so no rows
    // are installed and the query stays closed.
    BindFields(names, kinds, sizes);
    rows_ = std::move(rows);
    // shared_ is moved together with rows_ because the rows refer into its blocks; moving keeps
    // the blocks in place.
    shared_ = std::move(shared);
    columns_ = std::move(origins);
    // Every row is read now: the pages a large result passed through would
    // otherwise stay in the connection's cache beside the rows.
    sqlite3_db_release_memory(db.Handle());
}

void TQuery::BindFields(const std::vector<QString>& names, const std::vector<FieldKind>& kinds,
                        const std::vector<int>& sizes)
{
    // Fields made by an earlier Open are dropped, and only the fields added through AddField and
    // similar calls stay.
    fields_.resize(persistentCount_);
    std::vector<bool> taken(names.size(), false);
    for (int i = 0; i < persistentCount_; ++i) {
        TField* f = fields_[i].get();
        if (f->origin_ != TFieldOrigin::Data)
            continue;
        f->slot_ = -1;
        // Each added data field takes the first unclaimed column of its name, case-insensitively,
        // so two fields of the same name take two repeated columns in order.
        for (size_t c = 0; c < names.size(); ++c)
            if (!taken[c] && names[c].compare(f->name_, Qt::CaseInsensitive) == 0) {
                f->slot_ = static_cast<int>(c);
                taken[c] = true;
                break;
            }
        if (f->slot_ < 0)
            throw Exception(Name() + QStringLiteral(": Feld \u201E") + f->name_ + QStringLiteral("\u201C nicht gefunden"));
    }
    // Every unclaimed column becomes a new data field, in column order, after the added fields.
    for (size_t c = 0; c < names.size(); ++c) {
        if (taken[c])
            continue;
        auto f = std::unique_ptr<TField>(new TField(this, names[c], kinds[c], sizes[c], TFieldOrigin::Data));
        f->slot_ = static_cast<int>(c);
        fields_.push_back(std::move(f));
    }
}

void TQuery::Close()
{
    if (!Active())
        return;
    // Rows and shared values go together, because the rows point into the shared blocks. The added
    // fields stay for the next Open.
    state_ = TDataSetState::dsInactive;
    edit_ = Row();
    editAssigned_.clear();
    std::deque<Row>().swap(rows_);
    shared_ = SharedValues();
    columns_.clear();
    fields_.resize(persistentCount_);
    cur_ = -1;
    eof_ = bof_ = true;
    live_ = false;
    emit DataSetChanged();
    emit RecordMoved(-1);
}

const TQuery::Row* TQuery::ReadRow() const
{
    // The precedence matters: while Calculate runs, every field read sees the row being
    // calculated, even when an edit is open.
    if (calcRow_)
        return calcRow_;
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return &edit_;
    if (cur_ >= 0 && cur_ < static_cast<int>(rows_.size()))
        return &rows_[cur_];
    return nullptr;
}

void TQuery::Calculate(Row& row)
{
    // Without calculated fields there is nothing to do, and the row counts as calculated at once.
    if (calcSlots_ == 0) {
        row.calcValid = true;
        return;
    }
    // Guards against calculating the same row again from inside its own calculation.
    if (calcRow_ == &row)
        return;
    row.calc.assign(calcSlots_, QVariant());
    const Row* savedRow = calcRow_;
    TDataSetState savedState = state_;
    calcRow_ = &row;
    // dsCalcFields together with calcRow_ makes WriteValue put values into this row's calc values,
    // and it makes ReadRow serve this row.
    state_ = TDataSetState::dsCalcFields;
    auto restore = [&] {
        calcRow_ = savedRow;
        state_ = savedState;
    };
    try {
        for (const auto& f : fields_) {
            if (f->origin_ != TFieldOrigin::Lookup || !f->LookupDataSet)
                continue;
            // KeyFields names a single field here, and its value is read from the row being
            // calculated.
            TField* key = FindTField(f->KeyFields);
            QVariant k = key ? key->Value() : QVariant();
            if (!k.isNull())
                row.calc[f->slot_] = f->Stored(f->LookupDataSet->Lookup(f->LookupKeyFields, k, f->LookupResultField));
        }
        if (OnCalcFields) {
            // The handler is copied first, so it keeps running even when it replaces OnCalcFields
            // while running.
            TDataSetNotifyEvent handler = OnCalcFields;
            handler(this);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // The row is marked valid only when every step succeeded. After an exception it stays stale
    // and is calculated again on the next read.
    row.calcValid = true;
}

void TQuery::WriteValue(const TField* f, const QVariant& v)
{
    // During a calculation only calculated and lookup fields can be set, and the value goes into
    // that row's calc values.
    if (state_ == TDataSetState::dsCalcFields && calcRow_) {
        if (f->origin_ == TFieldOrigin::Data)
            throw Exception(Name() + QStringLiteral(": Feld \u201E") + f->name_ + QStringLiteral("\u201C kann nicht geändert werden"));
        const_cast<Row*>(calcRow_)->calc[f->slot_] = v;
        return;
    }
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw Exception(Name() + QStringLiteral(": Datenmenge befindet sich nicht im Bearbeitungs- oder Einfügemodus"));
    // A data field's new value is marked as assigned, so Post writes it; the row's calculated
    // values turn stale because they may depend on it.
    if (f->origin_ == TFieldOrigin::Data) {
        edit_.data.set(f->slot_, v);
        editAssigned_[f->slot_] = true;
        edit_.calcValid = false;
    } else {
        // A calculated field set during editing extends the edit buffer's calc values to every
        // slot.
        edit_.calc.resize(calcSlots_);
        edit_.calc[f->slot_] = v;
    }
}

void TQuery::FireScroll()
{
    if (AfterScroll) {
        TDataSetNotifyEvent handler = AfterScroll;
        handler(this);
    }
}

void TQuery::Moved(bool scrollEvent)
{
    // The calculated values of the row left behind go: walking a large
    // query would otherwise keep them for every row.
    if (calcHeld_ != cur_ && calcHeld_ >= 0 && calcHeld_ < static_cast<int>(rows_.size())) {
        rows_[calcHeld_].calc.clear();
        rows_[calcHeld_].calcValid = false;
    }
    calcHeld_ = cur_;
    // The row arrived at is always calculated again, so its calculated values follow changes
    // elsewhere, such as a lookup query.
    if (cur_ >= 0 && cur_ < static_cast<int>(rows_.size())) {
        rows_[cur_].calcValid = false;
        Calculate(rows_[cur_]);
    }
    emit RecordMoved(cur_);
    if (scrollEvent)
        FireScroll();
}

void TQuery::First()
{
    CheckBrowseMode();
    // An empty result puts the cursor on no row, with Eof and Bof both true.
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    Moved();
}

void TQuery::Last()
{
    CheckBrowseMode();
    cur_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
    Moved();
}

void TQuery::Next()
{
    CheckBrowseMode();
    if (rows_.empty()) {
        eof_ = true;
        return;
    }
    bof_ = false;
    // At the last row Next only sets Eof: the cursor stays, and no move is reported.
    if (cur_ + 1 < static_cast<int>(rows_.size())) {
        ++cur_;
        eof_ = false;
        Moved();
    } else {
        eof_ = true;
    }
}

void TQuery::Prior()
{
    CheckBrowseMode();
    if (rows_.empty()) {
        bof_ = true;
        return;
    }
    eof_ = false;
    if (cur_ > 0) {
        --cur_;
        bof_ = false;
        Moved();
    } else {
        bof_ = true;
    }
}

void TQuery::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (rows_.empty())
        return;
    // RecNo counts from 1 and is clamped, so 0 goes to the first row and a number past the end to
    // the last. Staying on the same row reports no move.
    int r = std::clamp(recNo, 1, static_cast<int>(rows_.size())) - 1;
    if (r == cur_)
        return;
    cur_ = r;
    eof_ = bof_ = false;
    Moved();
}

void TQuery::ExecSQL()
{
    Database& db = Db();
    TranslatedSql t = db.Translate(SQL.Text());
    Statement st(db, t.sql);
    BindParams(st.get(), Params);
    // Every result row is stepped through and discarded, so a statement that returns rows still
    // runs to the end.
    while (st.Step(Name())) {
    }
    // sqlite3_changes counts the rows changed by the last INSERT, UPDATE or DELETE; for a select
    // the count is 0.
    rowsAffected_ = t.kind == TranslatedSql::Select ? 0 : sqlite3_changes(db.Handle());
}

namespace {
bool SameValue(const TField* f, const QVariant& stored, const QVariant& target)
{
    // Null matches only null.
    if (stored.isNull() || target.isNull())
        return stored.isNull() && target.isNull();
    if (stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Double) {
        // A number matches text that reads as the same number, so a stored 3 matches "3" and 3.0.
        if (target.typeId() == QMetaType::QString) {
            double d = 0;
            return TryStrToFloat(target.toString(), d) && d == stored.toDouble();
        }
        return stored.toDouble() == target.toDouble();
    }
    if (IsBytes(stored))
        return stored.toByteArray() == target.toByteArray();
    QString t = target.toString();
    // Dates are compared as points in time, so a date typed in the display form matches the ISO
    // text stored; stored text that does not parse never matches.
    if (IsDateKind(f->Kind())) {
        QDateTime a = ParseStoredDate(stored.toString()), b = ParseStoredDate(t);
        return a.isValid() && a == b;
    }
    return stored.toString() == t;
}
} // namespace

bool TQuery::Locate(const QString& fieldName, const QVariant& value)
{
    CheckBrowseMode();
    TField* f = FieldByName(fieldName);
    // The first match from the top wins. When nothing matches, the cursor stays where it was,
    // after any edit has been posted.
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        if (SameValue(f, ValueAt(r, f), value)) {
            cur_ = r;
            eof_ = bof_ = false;
            Moved();
            return true;
        }
    }
    return false;
}

QVariant TQuery::Lookup(const QString& keyField, const QVariant& key, const QString& resultField) const
{
    if (!Active())
        return QVariant();
    TField* kf = FindTField(keyField);
    TField* rf = FindTField(resultField);
    if (!kf || !rf || kf->origin_ != TFieldOrigin::Data || rf->origin_ != TFieldOrigin::Data)
        return QVariant();
    // A linear scan over every row, comparing the key with SameValue; the result field's value of
    // the first match is returned, and null when nothing matches.
    for (const Row& r : rows_)
        if (SameValue(kf, r.data[kf->slot_], key))
            return r.data[rf->slot_];
    return QVariant();
}

QVariant TQuery::ValueAt(int row, const TField* field)
{
    if (!field || row < 0 || row >= static_cast<int>(rows_.size()) || field->slot_ < 0)
        return QVariant();
    Row& r = rows_[row];
    if (field->origin_ == TFieldOrigin::Data)
        return field->slot_ < static_cast<int>(r.data.size()) ? r.data[field->slot_] : QVariant();
    // Values calculated here stay with the row afterwards, because Moved clears only the row the
    // cursor leaves.
    if (!r.calcValid)
        Calculate(r);
    return field->slot_ < static_cast<int>(r.calc.size()) ? r.calc[field->slot_] : QVariant();
}

TBookmark TQuery::GetBookmark() const
{
    if (!Active() || cur_ < 0)
        return TBookmark();
    // A live query uses the rowid, which survives inserts and deletes; a read-only query uses the
    // row's position.
    return TBookmark{live_ ? rows_[cur_].rowid : cur_};
}

int TQuery::FindRowByKey(qint64 key) const
{
    if (key < 0)
        return -1;
    // For a read-only query the key is a position and only needs to be in range.
    if (!live_)
        return key < static_cast<qint64>(rows_.size()) ? static_cast<int>(key) : -1;
    // Live bookmarks are found by a linear search for the rowid.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].rowid == key)
            return static_cast<int>(i);
    return -1;
}

bool TQuery::BookmarkValid(const TBookmark& b) const { return Active() && FindRowByKey(b.key) >= 0; }

void TQuery::GotoBookmark(const TBookmark& b)
{
    CheckBrowseMode();
    int r = FindRowByKey(b.key);
    if (r < 0)
        throw Exception(Name() + QStringLiteral(": Datensatz nicht gefunden"));
    cur_ = r;
    eof_ = bof_ = false;
    Moved();
}

void TQuery::Insert()
{
    CheckBrowseMode();
    CheckLive();
    // The buffer has one null value per column and none are assigned yet, so Post leaves out every
    // column that is not set.
    size_t n = columns_.size();
    edit_ = Row();
    edit_.data.assign(static_cast<int>(n), QVariant());
    editAssigned_.assign(n, false);
    // The new row goes in at the current position, ahead of the current row, or at the top when
    // there is no row.
    insertAt_ = cur_ < 0 ? 0 : cur_;
    state_ = TDataSetState::dsInsert;
    // Reported as a move so views show the empty buffer, which ReadRow now serves.
    emit RecordMoved(cur_);
    FireScroll();
}

void TQuery::Edit()
{
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return;
    CheckLive();
    // Editing an empty live result starts an insert instead.
    if (rows_.empty()) {
        Insert();
        return;
    }
    // The edit buffer starts as the current row with nothing assigned, so Post updates only the
    // fields set afterwards.
    edit_ = rows_[cur_];
    editAssigned_.assign(edit_.data.size(), false);
    state_ = TDataSetState::dsEdit;
}

namespace {
void Bind(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
    } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        sqlite3_bind_int64(st, i, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(st, i, v.toDouble());
    } else if (v.typeId() == QMetaType::QByteArray) {
        QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the QByteArray is destroyed when
        // this branch ends.
        sqlite3_bind_blob(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    } else {
        QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    }
}
} // namespace

void TQuery::ReloadRow(Row& row, qint64 rowid)
{
    // The row is read back by rowid in the order of columns_, the same order as the row's data
    // slots. That way the row shows what the table keeps, including defaults and conversions.
    QStringList cols;
    for (const QString& c : columns_)
        cols << QuoteName(c);
    Database& db = Db();
    Statement st(db, QStringLiteral("SELECT %1 FROM %2.%3 WHERE rowid = ?1")
                         .arg(cols.join(QStringLiteral(", ")), QuoteName(schema_), QuoteName(table_)));
    sqlite3_bind_int64(st.get(), 1, rowid);
    if (!st.Step(Name()))
        throw EDBEngineError(dbeGeneral, QStringLiteral("Der Datensatz wurde von einem anderen Benutzer gelöscht"), Name());
    row.rowid = rowid;
    // Values are replaced one by one with set, which gives the row bytes of its own.
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        row.data.set(c, ColumnValue(st.get(), c));
    row.calcValid = false;
}

void TQuery::Post()
{
    CheckActive();
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    Database& db = WriteTarget();
    // Only assigned columns that come from a table column are written; expression columns have no
    // origin name.
    std::vector<int> cols;
    for (int c = 0; c < static_cast<int>(editAssigned_.size()); ++c)
        if (editAssigned_[c] && !columns_[c].isEmpty())
            cols.push_back(c);
    QString target = QuoteName(schema_) + QChar('.') + QuoteName(table_);
    bool inserting = state_ == TDataSetState::dsInsert;
    qint64 rowid = edit_.rowid;
    if (inserting || !cols.empty()) {
        QString sql;
        if (inserting) {
            QStringList names, marks;
            for (int c : cols) {
                names << QuoteName(columns_[c]);
                marks << QStringLiteral("?");
            }
            // An insert with nothing assigned uses the table's defaults.
            sql = cols.empty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(target)
                               : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(target, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        } else {
            QStringList sets;
            for (int c : cols)
                sets << QuoteName(columns_[c]) + QStringLiteral(" = ?");
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(target, sets.join(QStringLiteral(", ")));
        }
        // One statement is one transaction: the whole row is stored or none of it.
        Statement st(db, sql);
        int i = 1;
        for (int c : cols)
            Bind(st.get(), i++, edit_.data[c]);
        // The rowid is the last placeholder, after the SET values.
        if (!inserting)
            sqlite3_bind_int64(st.get(), i, rowid);
        st.Step(Name());
        // An update that changed no row means the row was deleted in the meantime. An edit with
        // nothing assigned runs no statement, but the row is still reloaded below.
        if (inserting)
            rowid = sqlite3_last_insert_rowid(db.Handle());
        else if (sqlite3_changes(db.Handle()) == 0)
            throw EDBEngineError(dbeGeneral, QStringLiteral("Der Datensatz wurde von einem anderen Benutzer gelöscht"), Name());
    }
    Row row = edit_;
    ReloadRow(row, rowid);
    if (inserting) {
        // The position is clamped because rows may have been deleted while the insert was open.
        insertAt_ = std::clamp(insertAt_, 0, static_cast<int>(rows_.size()));
        rows_.insert(rows_.begin() + insertAt_, std::move(row));
        cur_ = insertAt_;
    } else {
        rows_[cur_] = std::move(row);
    }
    state_ = TDataSetState::dsBrowse;
    edit_ = Row();
    editAssigned_.clear();
    eof_ = bof_ = false;
    emit DataSetChanged();
    // The row has changed but the cursor has not scrolled, so AfterScroll is not fired.
    Moved(false);
    if (AfterPost) {
        TDataSetNotifyEvent handler = AfterPost;
        handler(this);
    }
}

void TQuery::Cancel()
{
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    state_ = TDataSetState::dsBrowse;
    edit_ = Row();
    editAssigned_.clear();
    emit RecordMoved(cur_);
}

void TQuery::Delete()
{
    CheckActive();
    // Deleting during an insert only throws the new row away.
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    // An open edit is discarded, and the stored row is then deleted.
    if (state_ == TDataSetState::dsEdit)
        Cancel();
    CheckLive();
    if (cur_ < 0)
        throw Exception(Name() + QStringLiteral(": Operation bei leerer Datenmenge nicht möglich"));
    Database& db = WriteTarget();
    {
        Statement st(db, QStringLiteral("DELETE FROM %1.%2 WHERE rowid = ?1").arg(QuoteName(schema_), QuoteName(table_)));
        sqlite3_bind_int64(st.get(), 1, rows_[cur_].rowid);
        st.Step(Name());
    }
    // The cursor stays at the same index, which is now the next row, or moves to the new last row.
    // An emptied result leaves it at -1.
    rows_.erase(rows_.begin() + cur_);
    if (cur_ >= static_cast<int>(rows_.size()))
        cur_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
    bof_ = cur_ <= 0;
    emit DataSetChanged();
    Moved();
}

// ---------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

void TDataSource::SetDataSet(TQuery* ds)
{
    // Every connection from the old query to this source is removed, including the RecordMoved
    // one, which is why moves_ is reset.
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    moves_ = {};
    ds_ = ds;
    if (!ds_)
        return;
    // Changes are passed on only while the source is enabled; those that come while it is disabled
    // are dropped.
    connect(ds_, &TQuery::DataSetChanged, this, [this] {
        if (enabled_)
            emit DataSetChanged();
    });
    // A destroyed query clears the pointer, so the source never calls into it afterwards.
    connect(ds_, &QObject::destroyed, this, [this] {
        ds_ = nullptr;
        moves_ = {};
    });
    FollowMoves();
    emit DataSetChanged();
}

void TDataSource::FollowMoves()
{
    // The query's RecordMoved is followed only while something listens to this source's
    // RecordMoved, so a query walked without views saves one signal hop per move.
    const bool wanted = ds_ && isSignalConnected(QMetaMethod::fromSignal(&TDataSource::RecordMoved));
    // A Connection converts to true while it is connected, so this compares the wanted state with
    // the current one.
    if (wanted == static_cast<bool>(moves_))
        return;
    if (!wanted) {
        disconnect(moves_);
        moves_ = {};
        return;
    }
    moves_ = connect(ds_, &TQuery::RecordMoved, this, [this](int row) {
        if (enabled_)
            emit RecordMoved(row);
    });
}

void TDataSource::connectNotify(const QMetaMethod& signal)
{
    // The first listener connecting starts following the query's moves.
    if (signal == QMetaMethod::fromSignal(&TDataSource::RecordMoved))
        FollowMoves();
}

void TDataSource::disconnectNotify(const QMetaMethod& signal)
{
    // Called with Qt's connection lock held, so the check waits for the
    // event loop. Invalid when everything was disconnected at once.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&TDataSource::RecordMoved))
        QMetaObject::invokeMethod(this, [this] { FollowMoves(); }, Qt::QueuedConnection);
}

void TDataSource::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    // On being enabled, both signals are sent so views catch up with whatever happened while they
    // were dropped.
    if (on) {
        emit DataSetChanged();
        emit RecordMoved(ds_ ? ds_->CurrentRow() : -1);
    }
}

// ---------------------------------------------------------------------------
// TBlobStream

TBlobStream::TBlobStream(TField* field, TBlobStreamMode mode) : field_(field), mode_(mode)
{
    // Read mode copies the field's bytes once; later changes to the field do not reach an open
    // read stream.
    if (mode == TBlobStreamMode::bmRead) {
        data_ = field->AsBytes();
        setBuffer(&data_);
        QBuffer::open(QIODevice::ReadOnly);
    } else {
        // Write mode needs the query in edit or insert mode. The bytes collect in data_ and reach
        // the field only on close.
        TDataSetState s = field->DataSet()->State();
        if (s != TDataSetState::dsEdit && s != TDataSetState::dsInsert)
            throw Exception(field->DataSet()->Name() + QStringLiteral(": Datenmenge befindet sich nicht im Bearbeitungs- oder Einfügemodus"));
        setBuffer(&data_);
        QBuffer::open(QIODevice::WriteOnly);
    }
}

TBlobStream::~TBlobStream()
{
    // Closing writes the bytes into the field; a destructor must not throw, so any exception ends
    // here.
    try {
        close();
    } catch (...) {
        // the row is no longer in edit mode; nothing to write into
    }
}

void TBlobStream::close()
{
    // Checked before QBuffer::close, because isOpen is false afterwards; a second close therefore
    // writes nothing.
    bool write = isOpen() && mode_ == TBlobStreamMode::bmWrite;
    QBuffer::close();
    if (write)
        field_->SetAsBytes(data_);
}

} // namespace qv
