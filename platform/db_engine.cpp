/*
 * Runs SQL over a folder of single-table database files through one in-memory SQLite connection,
 * and ForFolder keeps one such engine per folder. The first time a statement names a table, its
 * file is attached as a schema of its own. It stays attached while the file is unchanged, and the
 * least recently used file is detached when the engine's attach limit is reached. Translate
 * handles query text: it tokenizes the local SQL, attaches every table named and rewrites each
 * name to schema and table. It also marks a plain single-table "SELECT *" as live by adding the
 * row id as qv_rowid. Prepare, Statement and Transaction then run the text, and every engine
 * failure goes through Fail, which throws an EDBEngineError.
 */
#include "platform/db_engine.h"

#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>

namespace qv {

// The message is the text and a period, then the detail on its own line when there is one, then
// the code as four upper-case hex digits after a dollar sign: code 42 ends the message with
// "$002A".
EDBEngineError::EDBEngineError(int code, const QString& text, const QString& detail)
    : Exception(text + QStringLiteral(".") + (detail.isEmpty() ? QString() : QStringLiteral("\n") + detail) +
                QStringLiteral("\nFehlercode der Datenbank $") + QStringLiteral("%1").arg(code, 4, 16, QChar('0')).toUpper()),
      code_(code), text_(text)
{
}

// Doubles every embedded double quote and wraps the result in double quotes, so a"b becomes "a""b"
// and any name, keyword or not, can stand as an identifier.
QString QuoteName(const QString& ident)
{
    QString q = ident;
    q.replace(QChar('"'), QStringLiteral("\"\""));
    return QChar('"') + q + QChar('"');
}

namespace {

// Drops one trailing ".db" in any case: "Runs.DB" and "Runs" both give "Runs".
QString PlainName(QString name)
{
    if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        name.chop(3);
    return name;
}

// Device and inode of the file, so Attach notices a file replaced or renamed under the same path;
// false when stat fails, with dev and ino left as they were.
bool FileId(const QString& path, unsigned long long& dev, unsigned long long& ino)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    dev = static_cast<unsigned long long>(st.st_dev);
    ino = static_cast<unsigned long long>(st.st_ino);
    return true;
}

// A file without any write permission bit is a read-only table, whoever runs
// the program.
bool ReadOnlyFile(const QString& path)
{
    QFile::Permissions p = QFileInfo(path).permissions();
    return !(p & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// One lexical piece of SQL: Str is a single-quoted literal, Quoted a double-quoted, bracketed or
// backticked name, and text keeps the piece exactly as written so the pieces join back into the
// statement.
struct Tok {
    enum Kind { Space, Ident, Quoted, Str, Num, Punct } kind;
    QString text;
};

// Splits SQL into runs of white space, identifiers (which may hold $ after the first character),
// numbers (a digit, or a dot before a digit, then letters, digits and dots, so 1.5e3 stays whole),
// quoted pieces and single punctuation characters.
std::vector<Tok> Tokenize(const QString& s)
{
    std::vector<Tok> out;
    int i = 0, n = s.size();
    while (i < n) {
        QChar c = s[i];
        int start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            out.push_back({Tok::Space, s.mid(start, i - start)});
        } else if (c.isLetter() || c == QChar('_')) {
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QChar('_') || s[i] == QChar('$')))
                ++i;
            out.push_back({Tok::Ident, s.mid(start, i - start)});
        } else if (c.isDigit() || (c == QChar('.') && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QChar('.')))
                ++i;
            out.push_back({Tok::Num, s.mid(start, i - start)});
        } else if (c == QChar('\'') || c == QChar('"') || c == QChar('[') || c == QChar('`')) {
            // "[" is closed by "]", every other quote by itself.
            QChar close = c == QChar('[') ? QChar(']') : c;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == close) {
                    // A doubled closing quote is a quote inside the text ('it''s' is one token);
                    // brackets have no such escape, so the first "]" ends the name.
                    if (close != QChar(']') && i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                ++i;
            }
            // Without this, an unclosed quote would swallow the rest of the statement as one
            // token.
            if (!closed)
                throw EDBEngineError(dbeInvalidSql, QStringLiteral("Ungültige SQL-Anweisung"),
                                     QStringLiteral("Anführungszeichen nicht geschlossen: ") + s.mid(start));
            // Only single quotes make a string literal; the other quotes mark a name, which
            // Unquote can strip.
            out.push_back({c == QChar('\'') ? Tok::Str : Tok::Quoted, s.mid(start, i - start)});
        } else if (c == QChar('-') && i + 1 < n && s[i + 1] == QChar('-')) {
            while (i < n && s[i] != QChar('\n'))
                ++i;
            // A "--" comment up to the end of the line becomes one space so the words around it
            // stay apart; the newline itself becomes the next Space token.
            out.push_back({Tok::Space, QStringLiteral(" ")});
        } else {
            ++i;
            out.push_back({Tok::Punct, QString(c)});
        }
    }
    return out;
}

// Strips the delimiters of a quoted name and undoes doubled quotes, "a""b" giving a"b; bracketed
// content is kept as it is, and any other token, string literals included, comes back unchanged.
QString Unquote(const Tok& t)
{
    if (t.kind != Tok::Quoted)
        return t.text;
    QString inner = t.text.mid(1, t.text.size() - 2);
    QChar q = t.text[0];
    if (q != QChar('['))
        inner.replace(QString(q) + q, QString(q));
    return inner;
}

// Upper-case words that may follow a table name without being its alias, and that end a FROM list
// in Translate.
bool IsKeyword(const QString& upper)
{
    static const std::set<QString> kw = {
        QStringLiteral("WHERE"), QStringLiteral("ORDER"), QStringLiteral("GROUP"), QStringLiteral("HAVING"),
        QStringLiteral("LIMIT"), QStringLiteral("UNION"), QStringLiteral("JOIN"), QStringLiteral("INNER"),
        QStringLiteral("LEFT"), QStringLiteral("RIGHT"), QStringLiteral("OUTER"), QStringLiteral("CROSS"),
        QStringLiteral("NATURAL"), QStringLiteral("ON"), QStringLiteral("SET"), QStringLiteral("VALUES"),
        QStringLiteral("USING"), QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("INDEXED"),
        QStringLiteral("NOT"), QStringLiteral("AS"), QStringLiteral("SELECT"), QStringLiteral("DEFAULT")};
    return kw.count(upper) != 0;
}

QString Invalid() { return QStringLiteral("Ungültige SQL-Anweisung"); }

} // namespace

// ---------------------------------------------------------------------------

Database& Database::ForFolder(const QString& folder)
{
    // One engine per folder for the whole run. Entries are never removed, so the returned
    // reference stays valid, and different spellings of one folder share an engine because the key
    // is the cleaned absolute path.
    static std::map<QString, std::unique_ptr<Database>> engines;
    QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    auto it = engines.find(key);
    if (it == engines.end())
        it = engines.emplace(key, std::make_unique<Database>(key)).first;
    return *it->second;
}

namespace {
// Every engine in existence, for CloseAll; each constructor adds itself and the destructor removes
// itself.
std::set<Database*>& Live()
{
    // never destroyed: engines may outlive any other static at exit
    static auto* live = new std::set<Database*>;
    return *live;
}
} // namespace

// Detaches every table file from every engine; the engines stay open and later statements attach
// their files again.
void Database::CloseAll()
{
    for (Database* d : Live())
        d->DetachAll();
}

// folder_ always ends in "/", so TableFile and CreateTable append file names directly.
Database::Database(const QString& folder) : folder_(QDir::cleanPath(folder) + QStringLiteral("/"))
{
    // The main database lives in memory and holds no tables; SQLITE_OPEN_URI lets ATTACH take the
    // file: URIs Attach builds, including mode=ro.
    int rc = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK)
        throw EDBEngineError(dbeGeneral, QStringLiteral("Die Datenbank lässt sich nicht starten"),
                             QString::fromUtf8(sqlite3_errstr(rc)));
    // Plain result codes; Fail masks to the primary code anyway.
    sqlite3_extended_result_codes(db_, 0);
    // A locked file is retried for up to two seconds before a statement fails as locked.
    SetBusyTimeout(2000);
    Live().insert(this);
}

Database::~Database()
{
    Live().erase(this);
    sqlite3_close_v2(db_);
}

void Database::SetBusyTimeout(int ms) { sqlite3_busy_timeout(db_, ms); }

// Always throws: maps SQLite's result code to one of the engine's codes and a message, with
// SQLite's own message, preceded by the context when one is given, as detail.
void Database::Fail(int rc, const QString& context)
{
    QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
    struct Kind { std::initializer_list<int> rcs; int code; const char* text; };
    static const Kind kinds[] = {
        {{SQLITE_BUSY, SQLITE_LOCKED}, dbeLocked, "Die Tabelle ist gesperrt"},
        {{SQLITE_READONLY}, dbeReadOnly, "Die Tabelle ist schreibgeschützt"},
        {{SQLITE_CORRUPT, SQLITE_NOTADB}, dbeCorrupt, "Die Tabellendatei ist beschädigt"},
        {{SQLITE_CONSTRAINT}, dbeKeyViolation, "Schlüsselverletzung"},
        {{SQLITE_IOERR, SQLITE_FULL, SQLITE_CANTOPEN, SQLITE_PERM}, dbeIo, "Die Tabellendatei lässt sich nicht lesen oder schreiben"},
    };
    // The low byte is the primary code: an extended code such as SQLITE_IOERR_READ (266) gives 10,
    // SQLITE_IOERR.
    int primary = rc & 0xff;
    int code = dbeGeneral;
    QString text = QStringLiteral("Allgemeiner Fehler der Datenbank");
    for (const Kind& k : kinds)
        for (int r : k.rcs)
            if (r == primary) {
                code = k.code;
                text = QString::fromUtf8(k.text);
            }
    // A generic error is told apart by SQLite's message: a missing table gets its own code,
    // anything else counts as invalid SQL.
    if (primary == SQLITE_ERROR) {
        bool missing = msg.startsWith(QStringLiteral("no such table"));
        code = missing ? dbeTableMissing : dbeInvalidSql;
        text = missing ? QStringLiteral("Die Tabelle ist nicht vorhanden") : Invalid();
    }
    throw EDBEngineError(code, text, context.isEmpty() ? msg : context + QStringLiteral(": ") + msg);
}

// Runs one or more statements without reading results; Fail takes the error text from the
// connection, so the copy sqlite3_exec hands back is only freed.
void Database::Exec(const QString& sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        Fail(rc, QString());
}

// Compiles exactly one statement, which may be followed by white space and any number of
// semicolons: "SELECT 1;;" passes and "SELECT 1; SELECT 2" is rejected. Text holding only spaces
// or a comment gives no statement and is rejected as empty.
sqlite3_stmt* Database::Prepare(const QString& sql)
{
    QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &st, &tail);
    if (rc != SQLITE_OK) {
        // Frees whatever prepare left; finalizing a null statement does nothing.
        sqlite3_finalize(st);
        Fail(rc, QString());
    }
    if (!st)
        throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Leere SQL-Anweisung"));
    QString rest = tail ? QString::fromUtf8(tail).trimmed() : QString();
    while (rest.startsWith(QChar(';')))
        rest = rest.mid(1).trimmed();
    if (!rest.isEmpty()) {
        sqlite3_finalize(st);
        throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Nur eine Anweisung ist erlaubt: ") + rest);
    }
    return st;
}

QString AttachedTable::Qualified() const { return QuoteName(schema) + QChar('.') + QuoteName(table); }

AttachedTable Database::AttachTable(const QString& name)
{
    // With nothing to keep, attaching may evict any other attached file.
    const Attached& a = Attach(name, {});
    return {a.schema, a.table};
}

QStringList Database::Columns(const AttachedTable& t)
{
    QStringList names;
    // table_info gives one row per column, with the name in result column 1; errors name the
    // table's file.
    Statement st(*this, QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuoteName(t.schema), QuoteName(t.table)));
    while (st.Step(t.schema + QStringLiteral(".db")))
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)));
    return names;
}

// Begins on construction; unless Commit succeeds, the destructor rolls back.
Transaction::Transaction(Database& db) : db_(db) { db_.Exec(QStringLiteral("BEGIN")); }

Transaction::~Transaction()
{
    // The rollback's result is not checked, so the destructor throws nothing.
    if (open_)
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit()
{
    // If COMMIT throws, open_ stays set and the destructor still rolls back.
    db_.Exec(QStringLiteral("COMMIT"));
    open_ = false;
}

Statement::~Statement() { sqlite3_finalize(st_); }

// True for each result row and false when the statement is done; any other code throws through
// Fail, which never returns, with context naming the file in the message.
bool Statement::Step(const QString& context)
{
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.Fail(rc, context);
}

// The path of a table's file. It is empty when the name is empty or holds a slash, so only a bare
// name inside the folder is looked up, or when FindFileNoCase finds no "name.db"; Attach treats
// empty as a missing table.
QString Database::TableFile(const QString& name) const
{
    QString plain = PlainName(name);
    if (plain.isEmpty() || plain.contains(QChar('/')))
        return QString();
    return FindFileNoCase(folder_, plain + QStringLiteral(".db"));
}

// The entry is erased before DETACH runs and a failing DETACH is ignored, so the map drops the
// table either way.
void Database::Detach(const QString& key)
{
    auto it = attached_.find(key);
    if (it == attached_.end())
        return;
    QString sql = QStringLiteral("DETACH DATABASE ") + QuoteName(it->second.schema);
    attached_.erase(it);
    sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// Each Detach erases the first entry, so the loop ends once the map is empty.
void Database::DetachAll()
{
    while (!attached_.empty())
        Detach(attached_.begin()->first);
}

// Attaches the file of a table name and returns its entry; names in keep (lower case, without
// ".db") are not evicted to make room. The key is the lower-case name, so "Runs", "runs.db" and
// "RUNS" share one entry.
const Database::Attached& Database::Attach(const QString& name, const QStringList& keep)
{
    QString plain = PlainName(name);
    QString key = plain.toLower();
    QString path = TableFile(plain);
    auto it = attached_.find(key);
    if (it != attached_.end()) {
        unsigned long long dev = 0, ino = 0;
        // A renamed or replaced file, or one whose write permission changed,
        // is attached afresh.
        if (!path.isEmpty() && path == it->second.path && FileId(path, dev, ino) && dev == it->second.dev &&
            ino == it->second.ino && ReadOnlyFile(path) == it->second.readOnly) {
            // Reuse counts as use for the least-recently-used eviction below.
            it->second.used = ++useCounter_;
            return it->second;
        }
        // The old schema is detached first so the same schema name can be attached again.
        Detach(key);
    }
    if (path.isEmpty())
        throw EDBEngineError(dbeTableMissing, QStringLiteral("Die Tabelle ist nicht vorhanden"), plain);
    {
        // The engine opens its files waiting: a fifo in a table's place would
        // hold the program for good.
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            throw EDBEngineError(dbeCorrupt, QStringLiteral("Die Tabellendatei ist keine gewöhnliche Datei"),
                                 QFileInfo(path).fileName() + QStringLiteral(": keine gewöhnliche Datei"));
    }

    // Passing -1 reads the connection's attach limit without changing it.
    int limit = sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, -1);
    // Example: with a limit of 10 and 10 files attached, the entry with the smallest used counter
    // that is not in keep is detached; when every attached file is in keep, the statement names
    // too many tables and fails.
    while (static_cast<int>(attached_.size()) >= limit) {
        auto lru = attached_.end();
        for (auto a = attached_.begin(); a != attached_.end(); ++a)
            if (!keep.contains(a->first) && (lru == attached_.end() || a->second.used < lru->second.used))
                lru = a;
        if (lru == attached_.end())
            throw EDBEngineError(dbeGeneral, QStringLiteral("Zu viele Tabellen in einer Anweisung"), plain);
        Detach(lru->first);
    }

    Attached a;
    // The schema is the file name as found on disk without its three-character extension, so its
    // case may differ from the name asked for.
    a.schema = QFileInfo(path).fileName();
    a.schema.chop(3);
    a.path = path;
    FileId(path, a.dev, a.ino);
    bool ro = ReadOnlyFile(path);
    a.readOnly = ro;
    // A file URI; mode=ro opens a file that has no write bits read-only.
    QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    if (ro)
        uri += QStringLiteral("?mode=ro");
    {
        // The URI is a bound parameter, so the path needs no quoting; the schema name goes through
        // QuoteName.
        Statement st(*this, QStringLiteral("ATTACH DATABASE ?1 AS ") + QuoteName(a.schema));
        QByteArray u = uri.toUtf8();
        sqlite3_bind_text(st.get(), 1, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        st.Step(a.schema + QStringLiteral(".db"));
    }
    // Any failure from here on detaches the schema before rethrowing, since it is not yet recorded
    // in attached_.
    try {
        QStringList tables;
        {
            Statement st(*this, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' AND "
                                               "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                                    .arg(QuoteName(a.schema)));
            while (st.Step(a.schema + QStringLiteral(".db")))
                tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        }
        // A table named like the file, in any case, wins; a file with one table uses it whatever
        // its name; several tables without a match, or none at all, count as a damaged file.
        for (const QString& t : tables)
            if (t.compare(a.schema, Qt::CaseInsensitive) == 0)
                a.table = t;
        if (a.table.isEmpty() && tables.size() == 1)
            a.table = tables.first();
        if (a.table.isEmpty())
            throw EDBEngineError(dbeCorrupt, QStringLiteral("Die Tabellendatei ist beschädigt"),
                                 a.schema + QStringLiteral(".db: ") +
                                     (tables.isEmpty() ? QStringLiteral("die Datei enthält keine Tabelle")
                                                       : QStringLiteral("die Datei enthält mehrere Tabellen")));
        // A failing rename is ignored: the old table name stays and Translate aliases it to the
        // written name in selects.
        if (a.table.compare(a.schema, Qt::CaseInsensitive) != 0 && !ro) {
            // The file was renamed: its table follows the file's name.
            QString sql = QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3")
                              .arg(QuoteName(a.schema), QuoteName(a.table), QuoteName(a.schema));
            if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                a.table = a.schema;
        }
    } catch (...) {
        QString sql = QStringLiteral("DETACH DATABASE ") + QuoteName(a.schema);
        sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        throw;
    }
    a.used = ++useCounter_;
    // Indexes are only added to files that can be written.
    if (!ro)
        EnsureRefIndex(a);
    // Stored under the lower-case key; a later Attach may evict it, so Translate reads schema and
    // table from it before attaching the next file.
    return attached_[key] = a;
}

// Columns named "..._ID" are foreign keys; run lists are read by them on every
// move in the athlete list, so they get an index even in a table file supplied
// from outside. Failure is harmless (read-only or busy file): only slower.
void Database::EnsureRefIndex(const Attached& a)
{
    // Candidates are _ID columns outside the primary key, whose table_info result column 5 is
    // zero.
    QStringList refCols;
    {
        Statement st(*this, QStringLiteral("PRAGMA %1.table_info(%2)").arg(QuoteName(a.schema), QuoteName(a.table)));
        while (st.Step(QString())) {
            QString c = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)));
            if (c.endsWith(QStringLiteral("_ID"), Qt::CaseInsensitive) && sqlite3_column_int(st.get(), 5) == 0)
                refCols << c;
        }
    }
    for (const QString& col : refCols) {
        bool has = false;
        QStringList idx;
        {
            Statement st(*this, QStringLiteral("PRAGMA %1.index_list(%2)").arg(QuoteName(a.schema), QuoteName(a.table)));
            while (st.Step(QString()))
                idx << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)));
        }
        // An index counts only when the column is its first one, which the first row of index_info
        // names in result column 2.
        for (const QString& i : idx) {
            Statement st(*this, QStringLiteral("PRAGMA %1.index_info(%2)").arg(QuoteName(a.schema), QuoteName(i)));
            if (st.Step(QString()) &&
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2)))
                        .compare(col, Qt::CaseInsensitive) == 0)
                has = true;
        }
        if (!has) {
            // The index is named table_column; IF NOT EXISTS and the unchecked result leave an
            // existing index, or a file that refuses one, as they are.
            QString sql = QStringLiteral("CREATE INDEX IF NOT EXISTS %1.%2 ON %3(%4)")
                              .arg(QuoteName(a.schema), QuoteName(a.table + QStringLiteral("_") + col), QuoteName(a.table), QuoteName(col));
            sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        }
    }
}

// Creates "name.db" in the folder under the temporary schema qv_new, with the table and its
// single-column indexes in one transaction. If anything fails, the schema is detached and the file
// removed, so no half-made table is left. Afterwards the file is detached, and it is attached
// under its own name on first use.
void Database::CreateTable(const TableDef& def)
{
    if (TableExists(def.name))
        throw EDBEngineError(dbeTableExists, QStringLiteral("Die Tabelle ist schon vorhanden"), def.name);
    QString path = folder_ + def.name + QStringLiteral(".db");
    QString schema = QStringLiteral("qv_new");
    {
        Statement st(*this, QStringLiteral("ATTACH DATABASE ?1 AS ") + schema);
        QByteArray u = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8();
        sqlite3_bind_text(st.get(), 1, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        st.Step(def.name + QStringLiteral(".db"));
    }
    try {
        QStringList cols;
        for (const ColumnDef& c : def.columns)
            cols << QuoteName(c.name) + QChar(' ') + c.type;
        Transaction t(*this);
        // Column types are written as given; only the names are quoted.
        Exec(QStringLiteral("CREATE TABLE %1.%2 (%3)").arg(schema, QuoteName(def.name), cols.join(QStringLiteral(", "))));
        for (const QString& c : def.indexed)
            Exec(QStringLiteral("CREATE INDEX %1.%2 ON %3(%4)")
                     .arg(schema, QuoteName(def.name + QStringLiteral("_") + c), QuoteName(def.name), QuoteName(c)));
        t.Commit();
    } catch (...) {
        sqlite3_exec(db_, "DETACH DATABASE qv_new", nullptr, nullptr, nullptr);
        QFile::remove(path);
        throw;
    }
    Exec(QStringLiteral("DETACH DATABASE qv_new"));
}

// Rewrites one local statement for the engine: every table name becomes the schema and table of
// its attached file. The result holds the kind, the first table's schema, table and file identity,
// and whether it is live; only SELECT, INSERT, UPDATE and DELETE are accepted.
TranslatedSql Database::Translate(const QString& localSql)
{
    std::vector<Tok> toks = Tokenize(localSql);
    TranslatedSql out;
    QStringList parts;
    int firstSig = -1;
    for (int i = 0; i < static_cast<int>(toks.size()); ++i)
        if (toks[i].kind != Tok::Space) {
            firstSig = i;
            break;
        }
    if (firstSig < 0)
        throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Leere SQL-Anweisung"));
    QString verb = toks[firstSig].text.toUpper();
    if (verb == QStringLiteral("SELECT"))
        out.kind = TranslatedSql::Select;
    else if (verb == QStringLiteral("INSERT"))
        out.kind = TranslatedSql::Insert;
    else if (verb == QStringLiteral("UPDATE"))
        out.kind = TranslatedSql::Update;
    else if (verb == QStringLiteral("DELETE"))
        out.kind = TranslatedSql::Delete;
    else
        throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Nicht unterstützte Anweisung: ") + toks[firstSig].text);

    // Index of the next token that is not white space, -1 at the end.
    auto nextSig = [&](int i) {
        for (++i; i < static_cast<int>(toks.size()); ++i)
            if (toks[i].kind != Tok::Space)
                return i;
        return -1;
    };

    // plain is the name as written without ".db", table the table inside its file, alias the name
    // the statement refers to it by.
    struct Ref { QString plain, alias, table; };
    std::vector<Ref> refs;
    // Tables already named in this statement, so attaching a later one cannot evict an earlier
    // one.
    QStringList keep;
    // expectTable: the next token must be a table name; complex: a join, subquery, DISTINCT, GROUP
    // or UNION rules out a live result; ended: a semicolon was seen.
    bool inFrom = false, expectTable = false, complex = false, ended = false, seenInto = false;
    // starOnly is 0 while the select list is empty, 1 after a first "*", 2 when that "*" is
    // followed directly by FROM, and 3 for anything else; selectPart is where the row id column
    // goes, right after SELECT.
    int selectPart = -1, starOnly = 0;
    for (int i = 0; i < static_cast<int>(toks.size()); ++i) {
        const Tok& t = toks[i];
        // White space is copied as it stands, so the rewritten text keeps the original layout.
        if (t.kind == Tok::Space) {
            parts << t.text;
            continue;
        }
        if (ended)
            throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Nur eine Anweisung ist erlaubt"));
        if (expectTable) {
            // A subquery in place of a table: its own FROM names the tables, and the result is not
            // live.
            if (t.kind == Tok::Punct && t.text == QStringLiteral("(")) {
                expectTable = false;
                complex = true;
                inFrom = false;
                parts << t.text;
                continue;
            }
            if (t.kind != Tok::Ident && t.kind != Tok::Quoted)
                throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Tabellenname erwartet bei: ") + t.text);
            QString name = Unquote(t);
            int j = nextSig(i);
            // "Runs.db" counts as one table name: the dot and "db" are consumed without output,
            // and any other word after the dot is rejected.
            if (j >= 0 && toks[j].text == QStringLiteral(".")) {
                int k = nextSig(j);
                if (k >= 0 && toks[k].kind == Tok::Ident && toks[k].text.compare(QStringLiteral("db"), Qt::CaseInsensitive) == 0)
                    i = k;
                else
                    throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Ungültiger Tabellenname: ") + name +
                                                                       QStringLiteral(".") + (k >= 0 ? toks[k].text : QString()));
            }
            const Attached& a = Attach(name, keep);
            keep << PlainName(name).toLower();
            Ref r{PlainName(name), QString(), a.table};
            parts << QuoteName(a.schema) + QChar('.') + QuoteName(a.table);
            // An identifier after the name, optionally after AS, that is not a keyword is the
            // alias; the token itself is copied on a later pass of the loop.
            int al = nextSig(i);
            if (al >= 0 && toks[al].kind == Tok::Ident && toks[al].text.compare(QStringLiteral("AS"), Qt::CaseInsensitive) == 0)
                al = nextSig(al);
            // Quoted names are always taken as aliases; unquoted ones only when they are not in
            // IsKeyword's list.
            if (al >= 0 && (toks[al].kind == Tok::Quoted || (toks[al].kind == Tok::Ident && !IsKeyword(toks[al].text.toUpper()))))
                r.alias = Unquote(toks[al]);
            else if (a.table.compare(r.plain, Qt::CaseInsensitive) != 0 && out.kind == TranslatedSql::Select) {
                // Without an alias, a select over a table whose name in its file differs gets the
                // written name as alias, so Runs.Col still resolves: Runs holding table T becomes
                // "Runs"."T" AS "Runs".
                parts << QStringLiteral(" AS ") + QuoteName(r.plain);
                r.alias = r.plain;
            }
            refs.push_back(r);
            // The first table named is the statement's target: the one after INTO, UPDATE or
            // DELETE FROM, or the only table of a live select.
            if (refs.size() == 1) {
                out.schema = a.schema;
                out.tableName = a.table;
                out.dev = a.dev;
                out.ino = a.ino;
            }
            expectTable = false;
            continue;
        }
        if (t.kind == Tok::Ident) {
            QString kw = t.text.toUpper();
            // The SELECT keyword itself; the row id column is inserted right after it.
            if (i == firstSig && out.kind == TranslatedSql::Select) {
                parts << t.text;
                selectPart = parts.size();
                continue;
            }
            if (kw == QStringLiteral("FROM")) {
                inFrom = expectTable = true;
                // A "*" followed directly by FROM: the select list is exactly "*".
                if (out.kind == TranslatedSql::Select && refs.empty() && starOnly == 1)
                    starOnly = 2;
            } else if (kw == QStringLiteral("JOIN")) {
                expectTable = true;
                complex = true;
            } else if (kw == QStringLiteral("INTO") && out.kind == TranslatedSql::Insert && !seenInto) {
                expectTable = seenInto = true;
            } else if (kw == QStringLiteral("UPDATE") && i == firstSig) {
                expectTable = true;
            } else if (kw == QStringLiteral("DISTINCT") || kw == QStringLiteral("GROUP") || kw == QStringLiteral("UNION") ||
                       kw == QStringLiteral("SELECT")) {
                complex = true;
            }
            // Inside a FROM list, any keyword but AS and the join words JOIN, INNER, LEFT, OUTER,
            // CROSS and NATURAL ends the list, so later commas are not read as more tables.
            if (inFrom && kw != QStringLiteral("FROM") && IsKeyword(kw) && kw != QStringLiteral("AS"))
                inFrom = kw == QStringLiteral("JOIN") || kw == QStringLiteral("INNER") || kw == QStringLiteral("LEFT") ||
                         kw == QStringLiteral("OUTER") || kw == QStringLiteral("CROSS") || kw == QStringLiteral("NATURAL");
            // Any word before FROM other than SELECT makes the select list more than "*".
            if (out.kind == TranslatedSql::Select && refs.empty() && !inFrom)
                starOnly = 3; // something other than "*" in the select list
        } else if (t.kind == Tok::Punct) {
            // A comma in a FROM list starts another table, which makes refs grow past one and the
            // result not live; a ")" closes a subquery's list.
            if (t.text == QStringLiteral(",") && inFrom)
                expectTable = true;
            else if (t.text == QStringLiteral(")"))
                inFrom = false;
            else if (t.text == QStringLiteral(";")) {
                // After a semicolon only white space may follow; the next word or sign throws.
                inFrom = false;
                ended = true;
            } else if (t.text == QStringLiteral("*") && out.kind == TranslatedSql::Select && refs.empty() && starOnly == 0)
                starOnly = 1;
            else if (out.kind == TranslatedSql::Select && refs.empty() && !inFrom)
                starOnly = 3;
        } else if (out.kind == TranslatedSql::Select && refs.empty() && !inFrom) {
            // Strings, numbers and quoted names in the select list also make it more than "*".
            starOnly = 3;
        }
        parts << t.text;
    }
    if (expectTable)
        throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Tabellenname am Ende erwartet"));
    if (out.kind == TranslatedSql::Select && refs.empty())
        throw EDBEngineError(dbeInvalidSql, Invalid(), QStringLiteral("Kein Tabellenname in: ") + localSql.simplified());
    // Live only for a SELECT of exactly "*" from one table, with no join, subquery, DISTINCT,
    // GROUP or UNION.
    out.live = out.kind == TranslatedSql::Select && refs.size() == 1 && !complex && starOnly == 2;
    if (out.live) {
        const Ref& r = refs.front();
        QString qual = r.alias.isEmpty() ? QuoteName(r.table) : QuoteName(r.alias);
        // Example: "SELECT * FROM Runs r WHERE X=1" becomes "SELECT "r".rowid AS qv_rowid, * FROM
        // "Runs"."Runs" r WHERE X=1", with the row id ahead of the table's columns.
        parts.insert(selectPart, QStringLiteral(" ") + qual + QStringLiteral(".rowid AS qv_rowid,"));
    }
    // The pieces join without separators, since the white space tokens were kept.
    out.sql = parts.join(QString());
    return out;
}

} // namespace qv
