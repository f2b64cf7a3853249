#pragma once
// The database engine under the query datasets: SQLite, one file per table.
//
// Every table is its own SQLite file "<name>.db" in a data folder, so the
// files can be copied and renamed like any other file. One connection per
// folder ATTACHes each table file under a schema named after the file; the
// table inside takes the file's name too (brought in line when a renamed file
// is attached). The local SQL of the program ("select * from units.db",
// "sportler s,units u", ...) is rewritten to reach the attached tables.
#include "platform/exceptions.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// Engine errors carry a four-hex-digit code and the engine's text.
enum DbErrorCode : int {
    dbeTableMissing = 0x2A01,
    dbeLocked = 0x2A02,
    dbeReadOnly = 0x2A03,
    dbeCorrupt = 0x2A04,
    dbeInvalidSql = 0x2A05,
    dbeKeyViolation = 0x2A06,
    dbeIo = 0x2A07,
    dbeTableExists = 0x2A08,
    dbeGeneral = 0x2A09,
};

class EDBEngineError : public Exception {
public:
    EDBEngineError(int code, const QString& text, const QString& detail = QString());
    int ErrorCode() const { return code_; }
    const QString& EngineText() const { return text_; }

private:
    int code_;
    QString text_;
};

struct ColumnDef {
    QString name;
    QString type; // SQL declaration: "INTEGER PRIMARY KEY AUTOINCREMENT", "VARCHAR(50)", "DATE", ...
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList indexed; // columns that get a secondary index
};

// A local SQL statement rewritten for the connection.
struct TranslatedSql {
    enum Kind { Select, Insert, Update, Delete };
    Kind kind = Select;
    QString sql;
    // A "select *" over exactly one table: its rows can be edited in place.
    bool live = false;
    QString schema;        // of the live table
    QString tableName;     // the table's name inside its file
    unsigned long long dev = 0, ino = 0; // identity of the live table's file
};

// An identifier in double quotes, as SQL of our own writes table and column names.
QString QuoteName(const QString& ident);

// A table file attached to the connection, as statements of our own name it.
struct AttachedTable {
    QString schema; // the file's name without ".db"
    QString table;  // the table's name inside the file
    // "schema"."table", quoted.
    QString Qualified() const;
};

class Database {
public:
    // One engine per data folder (the folder with or without trailing "/").
    static Database& ForFolder(const QString& folder);
    // Every engine lets go of its table files (before files are replaced wholesale).
    static void CloseAll();

    explicit Database(const QString& folder);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString Folder() const { return folder_; }
    sqlite3* Handle() const { return db_; }

    // How long a statement waits for a table another process holds.
    void SetBusyTimeout(int ms);

    // Rewrites local SQL and attaches the tables it names.
    TranslatedSql Translate(const QString& localSql);

    // The table file of `name` (".db" optional), empty when there is none.
    QString TableFile(const QString& name) const;
    bool TableExists(const QString& name) const { return !TableFile(name).isEmpty(); }
    void CreateTable(const TableDef& def);
    // Lets go of every table file (before files are copied or replaced).
    void DetachAll();
    // Attaches the table file of `name` (".db" optional) for statements of
    // our own; raises dbeTableMissing when there is none.
    AttachedTable AttachTable(const QString& name);
    // Column names of an attached table, in their order.
    QStringList Columns(const AttachedTable& t);
    // Runs a statement that returns no rows; raises EDBEngineError.
    void Exec(const QString& sql);

    // Prepares one statement; raises EDBEngineError on any failure.
    sqlite3_stmt* Prepare(const QString& sql);
    // Raises the engine error for the connection's last failure.
    [[noreturn]] void Fail(int rc, const QString& context);

private:
    struct Attached {
        QString schema;
        QString table; // name inside the file
        QString path;
        unsigned long long dev = 0, ino = 0;
        bool readOnly = false;
        long long used = 0;
    };
    const Attached& Attach(const QString& plain, const QStringList& keep);
    void Detach(const QString& key);
    void EnsureRefIndex(const Attached& a);

    QString folder_;
    sqlite3* db_ = nullptr;
    std::map<QString, Attached> attached_; // key: lower-case plain name
    long long useCounter_ = 0;
};

// One transaction over every attached table file: rolled back when it ends
// without Commit (an error on the way).
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& db_;
    bool open_ = true;
};

// Statement wrapper that finalizes on scope exit.
class Statement {
public:
    Statement(Database& db, const QString& sql) : db_(db), st_(db.Prepare(sql)) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return st_; }
    // Steps once: true for a row, false when done; raises on errors.
    bool Step(const QString& context);

private:
    Database& db_;
    sqlite3_stmt* st_;
};

} // namespace qv
