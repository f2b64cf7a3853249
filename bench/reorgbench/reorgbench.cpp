// reorgbench [athletes] [runs each]: builds an old data folder (athletes
// without a group column, runs with event blobs, the new empty tables beside
// them; 10,000 athletes with 20 runs each unless told otherwise), converts it,
// and copies the same run rows with one plain SQL statement on copies of the
// folder (waiting for the disk as the engine does by default, and not
// waiting). Prints the times, the ratio against the faster plain copy, the
// conversion's peak memory and how often its progress window moved. Each side
// runs in a process of its own, so the peak memory is the conversion's alone.
#include "app/data_module.h"
#include "app/reorganisation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3* Open(const QString& path)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    return db;
}

void Fill(const QString& folder, int athletes, int runsEach)
{
    sqlite3* db = Open(folder + "sportler.db");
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

    db = Open(folder + "units.db");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "insert into units (Ref_ID, Datum, Nummer, Datenfeld, Distanz1, Distanz2, Zeit1, BA, "
                             "FlZeit1, FlZeit2) values (?, '2004-12-12 12:12:12.000', 130, ?, 10, 20, '00:01', 'NRM', 1.5, 3.0)",
                             -1, &ins, nullptr),
          db, "prepare");
    QByteArray blob(5 + 9 * 8, '\x42');
    // the runs of all athletes interleaved, as years of measuring leave them
    for (int r = 0; r < runsEach; ++r)
        for (int i = 1; i <= athletes; ++i) {
            sqlite3_bind_int(ins, 1, i * 3);
            sqlite3_bind_blob(ins, 2, blob.constData(), static_cast<int>(blob.size()), SQLITE_STATIC);
            Check(sqlite3_step(ins), db, "run");
            sqlite3_reset(ins);
        }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

double PeakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// The conversion of the folder: "ms peak-MB progress-steps runs".
int Convert(const QString& folder)
{
    TDataModule dm;
    dm.SetDataFolder(folder);
    TReorganisationProgress form;
    std::set<int> steps;
    QObject::connect(form.Progress, &QProgressBar::valueChanged, [&steps](int v) { steps.insert(v); });
    QElapsedTimer t;
    t.start();
    if (!ReorganizeDatabase(dm, folder, &form)) {
        std::fprintf(stderr, "nothing converted\n");
        return 1;
    }
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // every run landed with the key of a new athlete
    qv::Database& db = qv::Database::ForFolder(folder);
    long long runs = -1;
    {
        qv::Statement st(db, QStringLiteral("SELECT count(*) FROM %1 AS u JOIN %2 AS s ON s.ID = u.Ref_ID")
                                 .arg(db.AttachTable(QStringLiteral("units")).Qualified(),
                                      db.AttachTable(QStringLiteral("sportler")).Qualified()));
        if (st.Step(QString()))
            runs = sqlite3_column_int64(st.get(), 0);
    }
    db.DetachAll();
    std::printf("%.1f %.1f %zu %lld\n", ms, PeakMegabytes(), steps.size(), runs);
    return 0;
}

// The same run rows copied with one statement into the empty new run table,
// waiting for the disk as the engine does by default or not at all: "ms".
int PlainCopy(const QString& folder, bool synced)
{
    sqlite3* db = Open(QStringLiteral(":memory:"));
    for (const char* t : {"units", "units_neu"})
        Check(sqlite3_exec(db, QStringLiteral("ATTACH DATABASE '%1%2.db' AS %2").arg(folder, QString::fromLatin1(t)).toUtf8(),
                           nullptr, nullptr, nullptr),
              db, "attach");
    if (!synced)
        Check(sqlite3_exec(db, "PRAGMA units_neu.synchronous = OFF", nullptr, nullptr, nullptr), db, "pragma");
    const char* cols = "Ref_ID, Datum, Nummer, Bem, Datenfeld, Distanz1, Distanz2, Distanz3, Distanz4, Distanz5, Zeit1, "
                       "Zeit2, Zeit3, Zeit4, Zeit5, BA, FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5";
    QElapsedTimer t;
    t.start();
    Check(sqlite3_exec(db, QStringLiteral("INSERT INTO units_neu.units_neu (%1) SELECT %1 FROM units.units").arg(QString::fromLatin1(cols)).toUtf8(),
                       nullptr, nullptr, nullptr),
          db, "copy");
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    std::printf("%.1f\n", ms);
    return 0;
}

QStringList RunSelf(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(args.join(' ')));
        std::exit(1);
    }
    return QString::fromUtf8(p.readAllStandardOutput()).split(QChar(' '), Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QStringLiteral("--convert"))
        return Convert(args[1]);
    if (args.size() == 3 && args[0] == QStringLiteral("--plain"))
        return PlainCopy(args[2], args[1] == QStringLiteral("synced"));

    const int athletes = args.size() > 0 ? args[0].toInt() : 10000;
    const int runsEach = args.size() > 1 ? args[1].toInt() : 20;
    if (athletes <= 0 || runsEach < 0) {
        std::fprintf(stderr, "usage: reorgbench [athletes] [runs each]\n");
        return 2;
    }
    QTemporaryDir dir, syncedDir, unsyncedDir;
    const QString folder = dir.path() + QStringLiteral("/");
    const QString synced = syncedDir.path() + QStringLiteral("/"), unsynced = unsyncedDir.path() + QStringLiteral("/");
    {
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
    }
    Fill(folder, athletes, runsEach);
    for (const QString& plain : {synced, unsynced})
        for (const char* f : {"units.db", "units_neu.db"})
            QFile::copy(folder + QString::fromLatin1(f), plain + QString::fromLatin1(f));

    const QStringList conv = RunSelf({QStringLiteral("--convert"), folder});
    const double syncedMs = RunSelf({QStringLiteral("--plain"), QStringLiteral("synced"), synced}).value(0).toDouble();
    const double unsyncedMs = RunSelf({QStringLiteral("--plain"), QStringLiteral("unsynced"), unsynced}).value(0).toDouble();
    const double convMs = conv.value(0).toDouble();
    const long long runs = static_cast<long long>(athletes) * runsEach;
    std::printf("old folder: %d athletes, %lld runs\n", athletes, runs);
    std::printf("conversion (backup, swaps, athletes and runs with new keys): %9.1f ms, peak memory %.1f MB, "
                "progress window moved %d times\n",
                convMs, conv.value(1).toDouble(), conv.value(2).toInt());
    std::printf("plain SQL copy of the same run rows (one INSERT ... SELECT): %9.1f ms waiting for the disk, "
                "%.1f ms without\n",
                syncedMs, unsyncedMs);
    // against the faster of the two plain copies
    const double plainMs = std::min(syncedMs, unsyncedMs);
    std::printf("ratio: the conversion takes %.1f times as long as the plain copy\n", plainMs > 0 ? convMs / plainMs : 0.0);
    if (conv.value(3).toLongLong() != runs) {
        std::printf("MISMATCH: %s runs with a new key, %lld expected\n", qPrintable(conv.value(3)), runs);
        return 1;
    }
    return 0;
}
