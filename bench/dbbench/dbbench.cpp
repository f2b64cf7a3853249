// dbbench [folder]: builds a data folder with 10,000 athletes and 200,000 runs
// (20 each, with event blobs), then times the data module's paths and the same
// work done with plain sqlite3 calls, and prints both with their ratio.
#include "app/data_module.h"

#include "platform/db_grid_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace {

const int kAthletes = 10000;
const int kRunsEach = 20;
const int kGroups = 12;
// Keeps the reads of the raw path from being optimised away.
size_t g_sink = 0;

void Check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3* OpenFile(const QString& path)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    return db;
}

void Fill(const QString& folder)
{
    QRandomGenerator rng(4711);
    sqlite3* g = OpenFile(folder + "BGruppen.db");
    sqlite3_exec(g, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 1; i <= kGroups; ++i)
        sqlite3_exec(g, QStringLiteral("insert into BGruppen (Bezeichnung) values ('Gruppe %1')").arg(i).toUtf8(), nullptr,
                     nullptr, nullptr);
    sqlite3_exec(g, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(g);

    sqlite3* s = OpenFile(folder + "sportler.db");
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(s, "insert into sportler (Name, Vorname, Geb, Geschl, Bemerkung1, Gruppe) values (?,?,?,?,?,?)", -1,
                       &ins, nullptr);
    for (int i = 1; i <= kAthletes; ++i) {
        QByteArray name = QStringLiteral("Name%1").arg(i).toUtf8(), first = QStringLiteral("Vorname%1").arg(i % 97).toUtf8();
        QByteArray geb = QDate(1970 + i % 40, 1 + i % 12, 1 + i % 28).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(ins, 1, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, first.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, geb.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 4, i % 2);
        sqlite3_bind_text(ins, 5, "Bemerkung", -1, SQLITE_STATIC);
        sqlite3_bind_double(ins, 6, 1 + i % kGroups);
        Check(sqlite3_step(ins), s, "athlete");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);

    sqlite3* u = OpenFile(folder + "units.db");
    sqlite3_exec(u, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(u,
                       "insert into units (Ref_ID, Datum, Nummer, Datenfeld, Distanz1, Distanz2, Zeit1, Zeit2, Zeit3, "
                       "Zeit4, BA, FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5, Zeit5, Distanz3, Distanz4, Distanz5) "
                       "values (?,?,130,?,10,20,'00:01’15’’250','00:01’15’’250','00:01’15’’250','00:01’15’’250','NRM',?,?,?,?,?,"
                       "'00:00’00’’000',30,40,50)",
                       -1, &ins, nullptr);
    for (int a = 1; a <= kAthletes; ++a) {
        for (int r = 0; r < kRunsEach; ++r) {
            int gates = 2 + static_cast<int>(rng.bounded(4));
            QByteArray blob;
            for (int d : {10, 20, 30, 40, 50})
                blob.append(static_cast<char>(d));
            blob.append(QByteArray(9, '\0'));
            for (int e = 0; e < gates; ++e)
                for (int b = 0; b < 9; ++b)
                    blob.append(static_cast<char>(rng.bounded(256)));
            QByteArray datum = QDateTime(QDate(2024, 1, 1).addDays(r), QTime(10, r, 0)).toString("yyyy-MM-dd hh:mm:ss.zzz").toUtf8();
            sqlite3_bind_int(ins, 1, a);
            sqlite3_bind_text(ins, 2, datum.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 3, blob.constData(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            double t = 0;
            for (int k = 0; k < 5; ++k) {
                if (k < gates - 1) {
                    t += 1.0 + rng.generateDouble();
                    sqlite3_bind_double(ins, 4 + k, t);
                } else {
                    sqlite3_bind_double(ins, 4 + k, 0);
                }
            }
            Check(sqlite3_step(ins), u, "run");
            sqlite3_reset(ins);
        }
    }
    sqlite3_finalize(ins);
    sqlite3_exec(u, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(u);
}

// ---- the same work with plain sqlite3 calls --------------------------------

struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const QString& folder)
    {
        sqlite3_open(":memory:", &db);
        for (const char* t : {"sportler", "units", "BGruppen"}) {
            QString sql = QStringLiteral("ATTACH DATABASE '%1%2.db' AS %2").arg(folder, QString::fromLatin1(t));
            Check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db, "attach");
        }
    }
    ~Raw() { sqlite3_close(db); }
    // Reads every column of every row, as the query does.
    static int Drain(sqlite3_stmt* st, std::vector<std::vector<double>>* times = nullptr)
    {
        int n = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            int cols = sqlite3_column_count(st);
            for (int c = 0; c < cols; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_TEXT: g_sink += sqlite3_column_bytes(st, c); sqlite3_column_text(st, c); break;
                case SQLITE_BLOB: g_sink += sqlite3_column_bytes(st, c); sqlite3_column_blob(st, c); break;
                default: sqlite3_column_double(st, c);
                }
            }
            if (times) {
                std::vector<double> t(6);
                t[0] = sqlite3_column_int(st, 6); // Distanz1
                for (int k = 0; k < 5; ++k)
                    t[k + 1] = sqlite3_column_double(st, 13 + k);
                times->push_back(t);
            }
            ++n;
        }
        return n;
    }
    int Select(const QString& sql, std::vector<std::vector<double>>* times = nullptr)
    {
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), db, "prepare");
        int n = Drain(st, times);
        sqlite3_finalize(st);
        return n;
    }
    // The run list of one athlete with the speed texts of every row.
    int Runs(int id)
    {
        std::vector<std::vector<double>> times;
        int n = Select(QStringLiteral("select * from units.units where REF_ID = %1").arg(id), &times);
        for (const auto& t : times) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%1.1f", t[1] == 0 ? 0.0 : t[0] / t[1] * 3.6);
            g_sink += std::strlen(buf);
            for (int k = 2; k <= 5; ++k)
                if (t[k - 1] != 0 && t[k] != 0) {
                    std::snprintf(buf, sizeof buf, "%1.1f", 10 / (t[k] - t[k - 1]) * 3.6);
                    g_sink += std::strlen(buf);
                }
        }
        return n;
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Report(const char* what, double ours, double raw)
{
    std::printf("%-44s %10.3f ms   raw sqlite3 %10.3f ms   ratio %6.2f\n", what, ours, raw, raw > 0 ? ours / raw : 0.0);
}

// The grid shows the speed columns of every run of the athlete.
void ShowAllRows(TDataModule& dm)
{
    std::vector<qv::TField*> speeds;
    for (int k = 1; k <= 5; ++k)
        speeds.push_back(dm.Runs->FieldByName(QStringLiteral("Geschw_%1").arg(k)));
    for (int r = 0; r < dm.Runs->RecordCount(); ++r)
        for (qv::TField* f : speeds)
            f->TextOf(dm.Runs->ValueAt(r, f));
}

// The run lists of athletes 2, 3, ... read raw, one timing per athlete.
std::vector<double> RawMoves(const QString& folder, int moves)
{
    Raw r(folder);
    std::vector<double> per;
    QElapsedTimer t;
    for (int i = 0; i < moves; ++i) {
        t.restart();
        r.Runs(2 + i);
        per.push_back(t.nsecsElapsed() / 1e6);
    }
    return per;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    QString folder = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + "/" : tmp.path() + "/";
    QDir().mkpath(folder);
    {
        TDataModule dm;
        dm.SetDataFolder(folder);
        QElapsedTimer t;
        t.start();
        if (!QFile::exists(folder + "units.db")) {
            dm.CreateMissingTables();
            Fill(folder);
            std::printf("filled %s with %d athletes and %d runs in %.1f s\n", qPrintable(folder), kAthletes,
                        kAthletes * kRunsEach, t.elapsed() / 1000.0);
        }
        qv::Database::CloseAll();
    }

    const int reps = 7;
    // 1. Opening the data module: groups, athletes, the first athlete's runs.
    std::vector<double> ours, raw;
    for (int i = 0; i < reps; ++i) {
        qv::Database::CloseAll();
        QElapsedTimer t;
        t.start();
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.CreateMissingTables();
        dm.Groups->Open();
        dm.Athletes->Open();
        ShowAllRows(dm);
        ours.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        Raw r(folder);
        r.Select("select * from BGruppen.BGruppen");
        r.Select("select * from sportler.sportler");
        r.Runs(1);
        raw.push_back(t.nsecsElapsed() / 1e6);
    }
    Report("open the data module (10,000 athletes)", Median(ours), Median(raw));

    // 2. Moving to the next athlete: run list reloaded, calculated fields.
    {
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.Groups->Open();
        dm.Athletes->Open();
        const int moves = 2000;
        std::vector<double> per;
        QElapsedTimer t;
        double worst = 0;
        for (int i = 0; i < moves; ++i) {
            t.restart();
            dm.Athletes->Next();
            ShowAllRows(dm);
            double ms = t.nsecsElapsed() / 1e6;
            per.push_back(ms);
            worst = std::max(worst, ms);
        }
        std::vector<double> rawPer = RawMoves(folder, moves);
        Report("move to an athlete + runs + calc (median)", Median(per), Median(rawPer));
        std::printf("%-44s %10.3f ms   (worst of %d moves)\n", "", worst, moves);
    }

    // 2b. The same through the grids: an arrow key in the athlete grid, both grids painted.
    {
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.Groups->Open();
        dm.Athletes->Open();
        qv::TDBGrid athleteGrid, runGrid;
        athleteGrid.SetDataSource(dm.AthleteSource);
        runGrid.SetDataSource(dm.RunSource);
        athleteGrid.resize(600, 400);
        runGrid.resize(900, 400);
        athleteGrid.show();
        runGrid.show();
        athleteGrid.setFocus();
        QApplication::processEvents();
        const int moves = 500;
        std::vector<double> per, keyOnly;
        QElapsedTimer t;
        for (int i = 0; i < moves; ++i) {
            t.restart();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(&athleteGrid, &down);
            keyOnly.push_back(t.nsecsElapsed() / 1e6);
            athleteGrid.repaint();
            runGrid.repaint();
            per.push_back(t.nsecsElapsed() / 1e6);
        }
        std::vector<double> rawPer = RawMoves(folder, moves);
        if (dm.Athletes->RecNo() != moves + 1)
            std::printf("warning: the grid moved the athletes to %d, not %d\n", dm.Athletes->RecNo(), moves + 1);
        std::sort(per.begin(), per.end());
        Report("arrow key in the athlete grid, grids painted", Median(per), Median(rawPer));
        std::printf("%-44s %10.3f ms   (95th percentile), %.3f ms worst\n", "", per[per.size() * 95 / 100], per.back());
        std::printf("%-44s %10.3f ms   (median before painting)\n", "", Median(keyOnly));
    }

    // 3. The group filter over all athletes.
    {
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.Groups->Open();
        dm.Athletes->Open();
        std::vector<double> per, rawPer;
        Raw r(folder);
        QElapsedTimer t;
        for (int g = 1; g <= kGroups; ++g) {
            t.restart();
            dm.Athletes->SQL.Clear();
            dm.Athletes->SQL.Add(QStringLiteral("select * from sportler"));
            dm.Athletes->SQL.Add(QStringLiteral("where Gruppe = %1").arg(g));
            dm.Athletes->Open();
            dm.Athletes->First();
            ShowAllRows(dm);
            per.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            int n = r.Select(QStringLiteral("select * from sportler.sportler where Gruppe = %1").arg(g));
            if (n > 0)
                r.Runs(g);
            rawPer.push_back(t.nsecsElapsed() / 1e6);
        }
        Report("group filter over all athletes (median)", Median(per), Median(rawPer));
    }
    std::printf("(%zu bytes read on the raw path)\n", g_sink);
    return 0;
}
