// reorgbench [athletes] [runs each]: builds an old data folder (athletes
// without a group column, runs with event blobs, the new empty tables beside
// them), converts it and prints how long the conversion took.
#include "app/data_module.h"
#include "app/reorganisation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {

void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void Fill(const QString& folder, int athletes, int runsEach)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(QFile::encodeName(folder + "sportler.db").constData(), &db), db, "open");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 1; i <= athletes; ++i)
        Check(sqlite3_exec(db,
                           QStringLiteral("insert into sportler (ID, Name, Vorname, Geschl, Bemerkung1) values "
                                          "(%1, 'Name%1', 'Vorname%1', 0, 'Bemerkung')")
                               .arg(i * 3)
                               .toUtf8(),
                           nullptr, nullptr, nullptr),
              db, "athlete");
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    Check(sqlite3_open(QFile::encodeName(folder + "units.db").constData(), &db), db, "open");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "insert into units (Ref_ID, Datum, Nummer, Datenfeld, Distanz1, Distanz2, Zeit1, BA, "
                             "FlZeit1, FlZeit2) values (?, '2004-12-12 12:12:12.000', 130, ?, 10, 20, '00:01', 'NRM', 1.5, 3.0)",
                             -1, &ins, nullptr),
          db, "prepare");
    QByteArray blob(5 + 9 * 8, '\x42');
    for (int i = 1; i <= athletes; ++i)
        for (int r = 0; r < runsEach; ++r) {
            sqlite3_bind_int(ins, 1, i * 3);
            sqlite3_bind_blob(ins, 2, blob.constData(), static_cast<int>(blob.size()), SQLITE_STATIC);
            Check(sqlite3_step(ins), db, "run");
            sqlite3_reset(ins);
        }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int athletes = argc > 1 ? std::atoi(argv[1]) : 500;
    const int runsEach = argc > 2 ? std::atoi(argv[2]) : 10;

    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/");
    qv::Database& db = qv::Database::ForFolder(folder);
    qv::TableDef old = TDataModule::SportlerAltTable();
    old.name = QStringLiteral("sportler");
    db.CreateTable(old);
    db.CreateTable(TDataModule::UnitsTable());
    qv::TableDef neu = TDataModule::SportlerTable();
    neu.name = QStringLiteral("sportler_neu");
    db.CreateTable(neu);
    db.CreateTable(TDataModule::UnitsNeuTable());
    db.DetachAll();
    Fill(folder, athletes, runsEach);

    TDataModule dm;
    dm.SetDataFolder(folder);
    TReorganisationProgress form;
    QElapsedTimer t;
    t.start();
    ReorganizeDatabase(dm, folder, &form);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const int runs = athletes * runsEach;
    std::printf("converted %d athletes and %d runs in %.0f ms (%.2f ms per row)\n", athletes, runs, ms,
                ms / (athletes + runs));
    db.DetachAll();
    return 0;
}
