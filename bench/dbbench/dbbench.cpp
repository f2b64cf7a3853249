// dbbench [folder]: builds a data folder with 10,000 athletes and 200,000 runs
// (20 each, with event blobs), then times the data module's paths and the same
// work done with plain sqlite3 calls, and prints both with their ratio. The
// grids are set against plain table views over item models filled from raw
// sqlite3, showing the same rows and columns. Moves are timed in turns with
// the other side and with a fixed computation of about the same length, which
// shows how far the machine alone stretches a step; the first moves (first
// reads, first paints) are reported apart.
#include "app/data_module.h"
#include "bench/common/bench_support.h"

#include "platform/db_grid_model.h"

#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <ctime>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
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

void Report(const char* what, double ours, double raw, const char* other = "raw sqlite3")
{
    std::printf("%-44s %10.3f ms   %-14s %10.3f ms   ratio %6.2f\n", what, ours, other, raw, raw > 0 ? ours / raw : 0.0);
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

// One move: wall-clock and CPU time of the UI thread, in ms.
struct Sample {
    double wall, cpu;
};

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Sample Timed(const std::function<void()>& move)
{
    const double cpu = ThreadCpuMs();
    QElapsedTimer t;
    t.start();
    move();
    return {t.nsecsElapsed() / 1e6, ThreadCpuMs() - cpu};
}

// A fixed computation over a few megabytes: whatever its times vary by is
// the machine's doing (other processes, a busy host), not the code measured.
void FixedWork(int reps)
{
    static std::vector<double> data(1 << 17, 1.0);
    double sum = 0;
    for (int r = 0; r < reps; ++r)
        for (size_t i = 0; i < data.size(); ++i)
            sum += data[i] * static_cast<double>((i + r) & 7);
    g_sink += static_cast<size_t>(sum) & 1;
}

struct Turns {
    std::vector<Sample> ours, other, fixed;
};

// Our move, the other side's and the fixed computation, `moves` times each,
// taken in turns: all three meet the same machine, whatever else runs on it.
// The fixed computation is sized to last about as long as our typical move,
// so a stall of the machine is as likely to hit it.
Turns InTurns(int moves, const std::function<void()>& ours, const std::function<void()>& other)
{
    std::vector<double> unit;
    for (int i = 0; i < 31; ++i)
        unit.push_back(Timed([] { FixedWork(1); }).wall);
    const double unitMs = std::max(1e-3, qvbench::Median(unit));
    Turns out;
    std::vector<double> typical;
    for (int i = 0; i < moves; ++i) {
        out.ours.push_back(Timed(ours));
        out.other.push_back(Timed(other));
        typical.push_back(out.ours.back().wall);
        const int reps = std::max(1, static_cast<int>(qvbench::Median(typical) / unitMs + 0.5));
        out.fixed.push_back(Timed([reps] { FixedWork(reps); }));
    }
    return out;
}

// An athlete view and a run view, shown, the athlete view on its first row.
void ShowViews(QTableView* athletes, QTableView* runs)
{
    athletes->resize(600, 400);
    runs->resize(900, 400);
    athletes->show();
    runs->show();
    athletes->setCurrentIndex(athletes->model()->index(0, 0));
}

// The down arrow in the athlete view, then both views painted.
void KeyDown(QTableView* athletes, QTableView* runs)
{
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(athletes, &down);
    athletes->repaint();
    runs->repaint();
}

// The plain Qt way to the same picture: all athletes in an item model read
// once, and on every move the athlete's runs read with raw sqlite3 into a
// second one, every column as text as the grid shows it, speeds included.
struct RawGrids {
    explicit RawGrids(Raw& raw) : raw_(raw)
    {
        Fill(athletes, QStringLiteral("select s.*, g.Bezeichnung from sportler.sportler s left join BGruppen.BGruppen g "
                                      "on g.\"Index\" = s.Gruppe"),
             false);
        athleteView.setModel(&athletes);
        runView.setModel(&runs);
        for (QTableView* v : {&athleteView, &runView}) {
            v->setSelectionBehavior(QAbstractItemView::SelectRows);
            v->setSelectionMode(QAbstractItemView::SingleSelection);
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
            v->verticalHeader()->setVisible(false);
        }
        QObject::connect(athleteView.selectionModel(), &QItemSelectionModel::currentRowChanged, [this](const QModelIndex& cur) {
            const int id = athletes.item(cur.row(), 0)->text().toInt();
            Fill(runs, QStringLiteral("select * from units.units where REF_ID = %1").arg(id), true);
        });
    }

    void Fill(QStandardItemModel& model, const QString& sql, bool speeds)
    {
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(raw_.db, sql.toUtf8().constData(), -1, &st, nullptr), raw_.db, "prepare");
        const int cols = sqlite3_column_count(st);
        model.clear();
        model.setColumnCount(cols + (speeds ? 5 : 0));
        while (sqlite3_step(st) == SQLITE_ROW) {
            QList<QStandardItem*> row;
            for (int c = 0; c < cols; ++c)
                row << new QStandardItem(Text(st, c));
            if (speeds) {
                double prev = 0;
                for (int k = 0; k < 5; ++k) {
                    const double t = sqlite3_column_double(st, 13 + k);
                    const double d = sqlite3_column_int(st, k < 2 ? 6 + k : 16 + k);
                    QString text;
                    if (k == 0 || (prev != 0 && t != 0))
                        text = QString::asprintf("%1.1f", t == prev ? 0.0 : d / (t - prev) * 3.6);
                    row << new QStandardItem(text);
                    prev = t;
                }
            }
            model.appendRow(row);
        }
        sqlite3_finalize(st);
    }

    // A cell as the grid writes it: dates in the German form, blobs as "(BLOB)".
    static QString Text(sqlite3_stmt* st, int c)
    {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: return QString();
        case SQLITE_INTEGER: return QString::number(sqlite3_column_int64(st, c));
        case SQLITE_FLOAT: return QString::number(sqlite3_column_double(st, c), 'g', 15);
        case SQLITE_BLOB: return QStringLiteral("(BLOB)");
        default: break;
        }
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        const char* decl = sqlite3_column_decltype(st, c);
        if (decl && (qstrcmp(decl, "DATE") == 0 || qstrcmp(decl, "TIMESTAMP") == 0)) {
            const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (dt.isValid())
                return dt.toString(qstrcmp(decl, "DATE") == 0 ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        }
        return text;
    }

    Raw& raw_;
    QStandardItemModel athletes, runs;
    QTableView athleteView, runView;
};

double Percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(p) / 100)];
}

// The first moves are reported apart: they read pages no move read before
// and paint a view for the first time (fonts, glyphs, styles). Of the rest
// the worst is given by the clock and by the UI thread's own CPU time. The
// fixed computation, timed in the same turns, shows how far the machine
// itself stretches a step that never changes: a worst in that range is the
// machine's, not the code's.
void ReportMoves(const char* what, const Turns& turns, const char* other)
{
    const size_t warm = 10;
    auto part = [](const std::vector<Sample>& v, size_t from, size_t to, double Sample::*m) {
        std::vector<double> out;
        for (size_t i = from; i < std::min(to, v.size()); ++i)
            out.push_back(v[i].*m);
        return out;
    };
    const size_t all = turns.ours.size();
    auto line = [&](double Sample::*m, size_t from, size_t to, int p, const char* which) {
        std::printf("%-44s %10.3f ms   %-14s %10.3f ms   fixed work %8.3f ms   (%s)\n", "",
                    Percentile(part(turns.ours, from, to, m), p), other, Percentile(part(turns.other, from, to, m), p),
                    Percentile(part(turns.fixed, from, to, m), p), which);
    };
    Report(what, qvbench::Median(part(turns.ours, warm, all, &Sample::wall)),
           qvbench::Median(part(turns.other, warm, all, &Sample::wall)), other);
    line(&Sample::wall, warm, all, 50, "median; the fixed work lasts about as long as our move");
    line(&Sample::wall, warm, all, 95, "95th percentile");
    line(&Sample::wall, warm, all, 100, "worst by the clock");
    line(&Sample::cpu, warm, all, 100, "worst in CPU time of the UI thread");
    line(&Sample::wall, 0, warm, 100, "worst of the first 10 moves, apart");
}

} // namespace

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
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
    Report("open the data module (10,000 athletes)", qvbench::Median(ours), qvbench::Median(raw));

    // 2. Moving to the next athlete: run list reloaded, calculated fields;
    // beside it the next athlete's runs read raw with their speed texts.
    {
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.Groups->Open();
        dm.Athletes->Open();
        Raw r(folder);
        int next = 2;
        const auto sides = InTurns(
            2000,
            [&] {
                dm.Athletes->Next();
                ShowAllRows(dm);
            },
            [&] { r.Runs(next++); });
        ReportMoves("move to an athlete + runs + calc (median)", sides, "raw sqlite3");
    }

    // 2b. The same through the grids: an arrow key in the athlete grid, both
    // grids painted; beside it the same rows shown by plain table views over
    // item models filled from raw sqlite3.
    {
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.Groups->Open();
        dm.Athletes->Open();
        qv::TDBGrid athleteGrid, runGrid;
        athleteGrid.SetDataSource(dm.AthleteSource);
        runGrid.SetDataSource(dm.RunSource);
        Raw r(folder);
        RawGrids plain(r);
        ShowViews(&athleteGrid, &runGrid);
        ShowViews(&plain.athleteView, &plain.runView);
        QApplication::processEvents();
        const int moves = 500;
        const auto sides = InTurns(
            moves, [&] { KeyDown(&athleteGrid, &runGrid); }, [&] { KeyDown(&plain.athleteView, &plain.runView); });
        if (dm.Athletes->RecNo() != moves + 1)
            std::printf("warning: the grid moved the athletes to %d, not %d\n", dm.Athletes->RecNo(), moves + 1);
        if (plain.runs.columnCount() != runGrid.model()->columnCount() ||
            plain.athletes.columnCount() != athleteGrid.model()->columnCount())
            std::printf("warning: the plain views show other columns than the grids\n");
        ReportMoves("arrow key in the athlete grid, grids painted", sides, "plain views");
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
        Report("group filter over all athletes (median)", qvbench::Median(per), qvbench::Median(rawPer));
    }
    std::printf("(%zu bytes read on the raw path)\n", g_sink);
    return 0;
}
