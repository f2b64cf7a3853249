// The one-time conversion of an old data folder: backup, table swaps, the
// copy with new keys, and what a failure at any step leaves behind.
#include "app/data_module.h"
#include "app/reorganisation.h"
#include "tests/app/table_rows.h"
#include "tests/common/hostile_files.h"
#include "tests/common/testenv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#ifdef Q_OS_LINUX
#include <csignal>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using qv::TQuery;

namespace {

const QByteArray kBlob1("\x82\x00\x07\xff\x00\x01\x02\x03", 8);
const QByteArray kBlob2(300, '\xA5');

// A data folder as an old installation leaves it, with the new empty tables supplied.
class OldFolder {
public:
    explicit OldFolder(bool companions = false, bool withUnitsNeu = true)
    {
        path = dir.path() + QStringLiteral("/");
        qv::Database& db = qv::Database::ForFolder(path);
        qv::TableDef old = TDataModule::SportlerAltTable();
        old.name = QStringLiteral("sportler");
        db.CreateTable(old);
        db.CreateTable(TDataModule::UnitsTable());
        db.CreateTable(TDataModule::BGruppenTable());
        qv::TableDef neu = TDataModule::SportlerTable();
        neu.name = QStringLiteral("sportler_neu");
        db.CreateTable(neu);
        if (withUnitsNeu)
            db.CreateTable(TDataModule::UnitsNeuTable());

        // old keys far from the ones the new table hands out
        Exec(QStringLiteral("insert into sportler (ID, Name, Vorname, Geb, Geschl, Bemerkung1, Bemerkun2) values "
                            "(17, 'Abel', 'Anna', '1990-05-01', 1, 'links', 'zweite Zeile')"));
        Exec(QStringLiteral("insert into sportler (ID, Name, Vorname, Geschl, Bemerkung1) values (42, 'Berg', 'Bernd', 0, NULL)"));
        AddRun(17, 130, kBlob1, 1.5);
        AddRun(17, 1, QByteArray(), 2.25);
        AddRun(17, 13, kBlob2, 3.125);
        if (companions)
            for (const char* f : {"sportler.mb", "sportler.px", "units.mb", "units.px", "sportler_neu.mb",
                                  "sportler_neu.px", "units_neu.px"})
                Write(QString::fromLatin1(f), QByteArray("companion ") + f);
        db.DetachAll();
    }
    ~OldFolder() { qv::Database::ForFolder(path).DetachAll(); }

    void Exec(const QString& sql) { qvtest::ExecSql(path, sql); }
    void AddRun(int ref, int nummer, const QByteArray& blob, double fl1)
    {
        TQuery q(nullptr, QStringLiteral("units"));
        q.DatabaseName = path;
        q.SQL.Add(QStringLiteral("select * from units"));
        q.Open();
        q.Insert();
        q.FieldByName(QStringLiteral("Ref_ID"))->SetAsInteger(ref);
        q.FieldByName(QStringLiteral("Datum"))->SetAsString(QStringLiteral("2004-12-12 12:12:12.000"));
        q.FieldByName(QStringLiteral("Nummer"))->SetAsInteger(nummer);
        q.FieldByName(QStringLiteral("Bem"))->SetAsString(QStringLiteral("Bem %1").arg(nummer));
        if (!blob.isNull())
            q.FieldByName(QStringLiteral("Datenfeld"))->SetAsBytes(blob);
        for (int k = 1; k <= 5; ++k) {
            q.FieldByName(QStringLiteral("Distanz%1").arg(k))->SetAsInteger(10 * k);
            q.FieldByName(QStringLiteral("Zeit%1").arg(k))->SetAsString(QStringLiteral("00:0%1").arg(k));
        }
        q.FieldByName(QStringLiteral("BA"))->SetAsString(QStringLiteral("NRM"));
        q.FieldByName(QStringLiteral("FlZeit1"))->SetAsFloat(fl1);
        q.FieldByName(QStringLiteral("FlZeit2"))->SetAsFloat(fl1 * 2);
        q.Post();
    }
    void Write(const QString& file, const QByteArray& data) { ASSERT_TRUE(qvtest::WriteFile(path + file, data)); }
    QByteArray Read(const QString& file) const { return qvtest::ReadFile(path + file); }
    bool Has(const QString& file) const { return QFileInfo::exists(path + file); }
    // An absent file has no hash, so it never matches an empty one.
    QString Hash(const QString& file) const
    {
        if (!Has(file))
            return QString();
        return QString::fromLatin1(QCryptographicHash::hash(Read(file), QCryptographicHash::Sha1).toHex());
    }
    // Every row of a table as text, in table order.
    QStringList Rows(const QString& table, const QString& columns = QStringLiteral("*"))
    {
        TQuery q(nullptr, QStringLiteral("rows"));
        q.DatabaseName = path;
        q.RequestLive = false;
        q.SQL.Add(QStringLiteral("select %1 from %2").arg(columns, table));
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i) {
                qv::TField* f = q.Field(i);
                cells << (f->IsNull() ? QStringLiteral("<null>")
                                      : f->Kind() == qv::FieldKind::Blob ? QString::fromLatin1(f->AsBytes().toHex())
                                                                         : f->AsString());
            }
            out << cells.join(QChar('|'));
        }
        q.Close();
        qv::Database::ForFolder(path).DetachAll();
        return out;
    }
    int Columns(const QString& table)
    {
        TQuery q(nullptr, QStringLiteral("cols"));
        q.DatabaseName = path;
        q.RequestLive = false;
        q.SQL.Add(QStringLiteral("select * from ") + table);
        q.Open();
        int n = q.FieldCount();
        q.Close();
        qv::Database::ForFolder(path).DetachAll();
        return n;
    }
    QStringList Log() const
    {
        QString text = QString::fromUtf8(Read(QStringLiteral("Backup/logfile.txt")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << text.toStdString();
        QStringList l = text.split(QStringLiteral("\r\n"));
        l.removeLast();
        return l;
    }

    QTemporaryDir dir;
    QString path;
};

const QString kRunCols = QStringLiteral("Ref_ID, Datum, Nummer, Bem, Datenfeld, Distanz1, Distanz2, Distanz3, Distanz4, "
                                        "Distanz5, Zeit1, Zeit2, Zeit3, Zeit4, Zeit5, BA, FlZeit1, FlZeit2, FlZeit3, "
                                        "FlZeit4, FlZeit5");
const QString kAthleteCols = QStringLiteral("Name, Vorname, Geb, Geschl, Bemerkung1");

// Leaves `file` of the folder as a program killed in the middle of a write
// leaves it: rows written past its last commit, and the hot journal that
// takes them back. (A copy made while the writer holds the file is exactly
// that: nobody holds the copy's lock.)
void CutOffWrite(const QString& folder, const QString& file)
{
    QTemporaryDir scratch;
    const QString work = scratch.path() + QStringLiteral("/t.db");
    ASSERT_TRUE(QFile::copy(folder + file, work));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(work).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // as the copy writes: no waiting for the disk; a small cache so rows reach the file
    QByteArray table;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select name from sqlite_master where type='table' and name not like 'sqlite%'", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF; PRAGMA cache_size=2; BEGIN", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(sqlite3_exec(db, ("insert into \"" + table + "\" default values").constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    ASSERT_TRUE(QFileInfo::exists(work + QStringLiteral("-journal")));
    for (const QString& suffix : {QString(), QStringLiteral("-journal")}) {
        QFile::remove(folder + file + suffix);
        ASSERT_TRUE(QFile::copy(work + suffix, folder + file + suffix));
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Files of the folder an engine left beside its tables.
QStringList Leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*-journal"), QStringLiteral("*-wal"), QStringLiteral("*-shm")}, QDir::Files);
}

// Counts how often the window was shown.
class ShowCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            ++shown;
        return false;
    }
};

// Lets rename number `failAt` fail: refused; done and then interrupted by an
// error; or done and then the program dies (no file operation works any more,
// so nothing can be put back before the next start).
class FailingFiles : public TReorgFiles {
public:
    enum Mode { Refuse, InterruptAfter, CrashAfter };
    FailingFiles(int failAt, Mode mode) : failAt_(failAt), mode_(mode) {}
    bool CreateDir(const QString& path) override { return !dead_ && TReorgFiles::CreateDir(path); }
    bool Copy(const QString& from, const QString& to) override { return !dead_ && TReorgFiles::Copy(from, to); }
    bool Remove(const QString& path) override { return !dead_ && TReorgFiles::Remove(path); }
    bool RollBackJournal(const QString& path) override { return !dead_ && TReorgFiles::RollBackJournal(path); }
    bool Rename(const QString& from, const QString& to) override
    {
        ++attempts;
        if (dead_ || (mode_ == Refuse && attempts == failAt_))
            return false;
        return TReorgFiles::Rename(from, to);
    }
    void Renamed(int n, const QString& from, const QString& to) override
    {
        done << QFileInfo(from).fileName() + QStringLiteral(">") + QFileInfo(to).fileName();
        if (mode_ != Refuse && n == failAt_) {
            dead_ = mode_ == CrashAfter;
            throw qv::Exception(QStringLiteral("interrupted"));
        }
    }
    int attempts = 0;
    QStringList done;

private:
    int failAt_;
    Mode mode_;
    bool dead_ = false;
};

class ReorganisationTest : public ::testing::Test {
protected:
    // Runs the conversion on `f` with a fresh data module, as a start would.
    bool Start(OldFolder& f, TReorgFiles* files = nullptr)
    {
        TDataModule dm;
        dm.SetDataFolder(f.path);
        struct Check {
            TDataModule& dm;
            TReorganisationProgress& form;
            int shownBefore;
            ShowCounter& shows;
            ~Check()
            {
                // in every case: the handlers are back and the queries closed
                EXPECT_TRUE(dm.Athletes->AfterScroll != nullptr);
                EXPECT_TRUE(dm.Runs->AfterScroll != nullptr);
                for (TQuery* q : {dm.Athletes, dm.Runs, dm.Sportler_AltQuery, dm.Units_NeuQuery})
                    EXPECT_FALSE(q->Active()) << q->Name().toStdString();
                if (shows.shown > shownBefore) {
                    EXPECT_EQ(dm.Runs->SQL.Text().toStdString(), "select * from units");
                }
                EXPECT_FALSE(form.isVisible());
            }
        } check{dm, form, shows.shown, shows};
        return ReorganizeDatabase(dm, f.path, &form, files);
    }
    // Runs it and returns the error text ("" when none).
    QString StartFailing(OldFolder& f, TReorgFiles* files = nullptr)
    {
        try {
            Start(f, files);
        } catch (const qv::Exception& e) {
            return e.Message();
        }
        return QString();
    }

    // The folder holds the old data, untouched in content, and the empty new tables.
    void ExpectOldLayout(OldFolder& f, const std::map<QString, QString>& emptyHashes)
    {
        EXPECT_EQ(f.Columns(QStringLiteral("sportler")), 7);
        EXPECT_EQ(f.Rows(QStringLiteral("sportler")), oldAthletes);
        EXPECT_EQ(f.Rows(QStringLiteral("units"), kRunCols), oldRuns);
        for (const auto& [file, hash] : emptyHashes)
            EXPECT_EQ(f.Hash(file), hash) << file.toStdString();
        for (const char* gone : {"sportler_alt.db", "units_alt.db", "Backup/sportler_neu.db", "Backup/units_neu.db"})
            EXPECT_FALSE(f.Has(QString::fromLatin1(gone))) << gone;
    }

    // The converted folder: two athletes with new keys, the first one's three runs.
    void ExpectConverted(OldFolder& f)
    {
        EXPECT_EQ(f.Columns(QStringLiteral("sportler")), 8);
        EXPECT_EQ(f.Rows(QStringLiteral("sportler"), QStringLiteral("ID, Gruppe, ") + kAthleteCols + QStringLiteral(", Bemerkung2")),
                  (QStringList{QStringLiteral("1|<null>|Abel|Anna|01.05.1990|1|links|zweite Zeile"),
                               QStringLiteral("2|<null>|Berg|Bernd|<null>|0|<null>|<null>")}));
        QStringList runs = f.Rows(QStringLiteral("units"), kRunCols);
        ASSERT_EQ(runs.size(), 3);
        QStringList expected = oldRuns;
        for (QString& r : expected)
            r.replace(0, 2, QStringLiteral("1"));   // Ref_ID 17 -> the new key 1
        EXPECT_EQ(runs, expected);
        EXPECT_EQ(f.Rows(QStringLiteral("sportler_alt")), oldAthletes);
        EXPECT_EQ(f.Rows(QStringLiteral("units_alt"), kRunCols), oldRuns);
        for (const char* gone : {"sportler_neu.db", "units_neu.db", "Backup/sportler_neu.db", "Backup/units_neu.db",
                                 "Backup/reorg-journal.txt"})
            EXPECT_FALSE(f.Has(QString::fromLatin1(gone))) << gone;
    }

    void SetUp() override
    {
        form.installEventFilter(&shows);
        OldFolder probe;
        oldAthletes = probe.Rows(QStringLiteral("sportler"));
        oldRuns = probe.Rows(QStringLiteral("units"), kRunCols);
        ASSERT_EQ(oldRuns.size(), 3);
        ASSERT_TRUE(oldRuns[0].startsWith(QStringLiteral("17|")));
        ASSERT_TRUE(oldRuns[0].contains(QString::fromLatin1(kBlob1.toHex())));
    }

    ShowCounter shows;
    TReorganisationProgress form;
    QStringList oldAthletes, oldRuns;
};

TEST_F(ReorganisationTest, ProgressWindowLayout)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Reorganisation"));
    EXPECT_EQ(form.width(), form.Progress->width() + 20);
    EXPECT_EQ(form.AthleteLabel->width(), form.Progress->width());
}

TEST_F(ReorganisationTest, NewLayoutIsLeftAloneWithoutWindow)
{
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/");
    TDataModule dm;
    dm.SetDataFolder(path);
    dm.CreateMissingTables();
    qv::TableDef neu = TDataModule::SportlerTable();
    neu.name = QStringLiteral("sportler_neu");
    qv::Database::ForFolder(path).CreateTable(neu);
    EXPECT_FALSE(ReorganizeDatabase(dm, path, &form));
    EXPECT_EQ(shows.shown, 0);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("Backup")));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("sportler_neu.db")));
    qv::Database::ForFolder(path).DetachAll();
}

TEST_F(ReorganisationTest, FolderWithoutTablesHasNothingToConvert)
{
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/");
    TDataModule dm;
    dm.SetDataFolder(path);
    EXPECT_FALSE(ReorganizeDatabase(dm, path, &form));
    EXPECT_EQ(shows.shown, 0);
    EXPECT_TRUE(QDir(path).isEmpty());
}

TEST_F(ReorganisationTest, OldLayoutWithoutNewAthleteTableIsLeftAlone)
{
    OldFolder f;
    ASSERT_TRUE(QFile::remove(f.path + QStringLiteral("sportler_neu.db")));
    EXPECT_FALSE(Start(f));
    EXPECT_EQ(shows.shown, 0);
    EXPECT_FALSE(f.Has(QStringLiteral("Backup")));
    EXPECT_EQ(f.Rows(QStringLiteral("sportler")), oldAthletes);
}

TEST_F(ReorganisationTest, TwoAthletesWithThreeAndNoRunsAreConverted)
{
    OldFolder f(true);
    const QByteArray oldSportler = f.Read(QStringLiteral("sportler.db"));
    const QByteArray oldUnits = f.Read(QStringLiteral("units.db"));

    EXPECT_TRUE(Start(f));

    EXPECT_EQ(shows.shown, 1);
    ExpectConverted(f);
    EXPECT_EQ(f.Log(), (QStringList{QStringLiteral("Backup-Dateien werden angelegt."),
                                   QStringLiteral("Backup-Dateien erfolgreich angelegt."),
                                   QStringLiteral("Reorganisation erfolgreich abgeschlossen")}));
    // the backup holds the six old files as they were
    EXPECT_EQ(f.Read(QStringLiteral("Backup/sportler.db")), oldSportler);
    EXPECT_EQ(f.Read(QStringLiteral("Backup/units.db")), oldUnits);
    for (const char* c : {"sportler.mb", "sportler.px", "units.mb", "units.px"})
        EXPECT_EQ(f.Read(QStringLiteral("Backup/") + QString::fromLatin1(c)), QByteArray("companion ") + c);
    EXPECT_EQ(QDir(f.path + QStringLiteral("Backup")).entryList(QDir::Files).size(), 7);
    // the companion files moved with their tables
    EXPECT_EQ(f.Read(QStringLiteral("sportler_alt.mb")), QByteArray("companion sportler.mb"));
    EXPECT_EQ(f.Read(QStringLiteral("sportler.px")), QByteArray("companion sportler_neu.px"));
    EXPECT_EQ(f.Read(QStringLiteral("units_alt.mb")), QByteArray("companion units.mb"));
    EXPECT_EQ(f.Read(QStringLiteral("units.px")), QByteArray("companion units_neu.px"));
    EXPECT_FALSE(f.Has(QStringLiteral("units.mb")));

    // the window showed the last athlete at 1/2 and ended full
    EXPECT_EQ(form.AthleteLabel->text(), QStringLiteral("Berg,Bernd"));
    EXPECT_EQ(form.CountLabel->text(), QStringLiteral("1/2"));
    EXPECT_EQ(form.Progress->value(), 2);
    EXPECT_EQ(form.Progress->maximum(), 2);

    // one-shot: the next start finds the new layout
    EXPECT_FALSE(Start(f));
    EXPECT_EQ(shows.shown, 1);
}

// Hundreds of athletes with scattered keys and interleaved runs: every run
// follows its athlete to the new key, in its old order, and the progress
// window moves in many steps up to the last athlete.
TEST_F(ReorganisationTest, ManyAthletesKeepTheirRunsAndTheProgressMoves)
{
    OldFolder f;
    const int extra = 250;
    QStringList athleteRows, runRows;
    for (int i = 1; i <= extra; ++i)
        athleteRows << QStringLiteral("(%1, 'A%2', 'V%2')").arg(1000 + 7 * i).arg(i);
    // run k of athlete i for k < i % 4, the runs of all athletes interleaved
    for (int k = 0; k < 3; ++k)
        for (int i = 1; i <= extra; ++i)
            if (k < i % 4)
                runRows << QStringLiteral("(%1, 7, 'A%2-%3')").arg(1000 + 7 * i).arg(i).arg(k);
    f.Exec(QStringLiteral("insert into sportler (ID, Name, Vorname) values ") + athleteRows.join(QChar(',')));
    f.Exec(QStringLiteral("insert into units (Ref_ID, Nummer, Bem) values ") + runRows.join(QChar(',')));
    std::vector<int> values;
    bool visibleWhileMoving = true;
    QObject::connect(form.Progress, &QProgressBar::valueChanged, [&](int v) {
        values.push_back(v);
        visibleWhileMoving = visibleWhileMoving && form.isVisible();
    });

    EXPECT_TRUE(Start(f));

    const int total = extra + 2;
    EXPECT_GE(values.size(), 50u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), total);
    EXPECT_EQ(form.Progress->maximum(), total);
    EXPECT_TRUE(visibleWhileMoving);
    EXPECT_EQ(form.AthleteLabel->text(), QStringLiteral("A%1,V%1").arg(extra));
    EXPECT_EQ(form.CountLabel->text(), QStringLiteral("%1/%2").arg(total - 1).arg(total));

    // the new keys count up in the old order; each run names its athlete
    const QStringList athletes = f.Rows(QStringLiteral("sportler"), QStringLiteral("ID, Name"));
    ASSERT_EQ(athletes.size(), total);
    std::map<QString, QString> nameOfKey;
    for (int i = 0; i < total; ++i) {
        EXPECT_TRUE(athletes[i].startsWith(QStringLiteral("%1|").arg(i + 1))) << athletes[i].toStdString();
        nameOfKey[athletes[i].section(QChar('|'), 0, 0)] = athletes[i].section(QChar('|'), 1);
    }
    std::map<QString, QStringList> runsOf;
    for (const QString& run : f.Rows(QStringLiteral("units"), QStringLiteral("Ref_ID, Bem")))
        runsOf[nameOfKey[run.section(QChar('|'), 0, 0)]] << run.section(QChar('|'), 1);
    EXPECT_EQ(runsOf[QStringLiteral("Abel")], (QStringList{"Bem 130", "Bem 1", "Bem 13"}));
    for (int i = 1; i <= extra; ++i) {
        QStringList expected;
        for (int k = 0; k < i % 4; ++k)
            expected << QStringLiteral("A%1-%2").arg(i).arg(k);
        EXPECT_EQ(runsOf[QStringLiteral("A%1").arg(i)], expected) << i;
    }
}

TEST_F(ReorganisationTest, ExistingBackupFolderStopsAtOnceAndTablesStayUnchanged)
{
    // an earlier log is kept; this attempt's lines follow it as lines of their own
    for (const QByteArray& earlier : {QByteArray("earlier line\r\n"), QByteArray("earlier line")}) {
        SCOPED_TRACE(earlier.toStdString());
        OldFolder f;
        ASSERT_TRUE(QDir(f.path).mkdir(QStringLiteral("Backup")));
        f.Write(QStringLiteral("Backup/logfile.txt"), earlier);
        std::map<QString, QString> before;
        for (const char* t : {"sportler.db", "units.db", "sportler_neu.db", "units_neu.db", "BGruppen.db"})
            before[QString::fromLatin1(t)] = f.Hash(QString::fromLatin1(t));

        FailingFiles files(0, FailingFiles::Refuse);
        const QString error = StartFailing(f, &files);
        EXPECT_TRUE(error.startsWith(QStringLiteral("BackupDirectory fehlgeschlagen\n\n"))) << error.toStdString();
        // says what to do, and where
        EXPECT_TRUE(error.contains(f.path + QStringLiteral("Backup"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Benennen Sie ihn um oder verschieben Sie ihn"))) << error.toStdString();

        EXPECT_EQ(files.attempts, 0);
        for (const auto& [file, hash] : before)
            EXPECT_EQ(f.Hash(file), hash) << file.toStdString();
        EXPECT_EQ(f.Log(), (QStringList{QStringLiteral("earlier line"), QStringLiteral("Backup-Dateien werden angelegt."),
                                       QStringLiteral("Verzeichnis \\Backup konnte nicht angelegt werden")}));
        EXPECT_EQ(QDir(f.path + QStringLiteral("Backup")).entryList(QDir::Files), QStringList{QStringLiteral("logfile.txt")});
    }
}

// What an attempt that did not finish left in "Backup" (also one of a version
// that did not mark its attempts) does not stop the next one: the folder is
// used again, its old copies replaced.
TEST_F(ReorganisationTest, ABackupFolderOfAnUnfinishedAttemptIsReused)
{
    struct Case {
        const char* what;
        const char* file;
        QByteArray content;
    };
    const Case cases[] = {
        {"empty folder", nullptr, {}},
        {"marked", "reorg-attempt.txt", "Reorganisation begonnen, nicht abgeschlossen\r\n"},
        {"log of an attempt taken back", "logfile.txt",
         "Backup-Dateien werden angelegt.\r\nBackup-Dateien erfolgreich angelegt.\r\nAbgebrochene Reorganisation wird "
         "zur\xc3\xbc" "ckgenommen.\r\nDie umbenannten Dateien wurden zur\xc3\xbc" "ckbenannt.\r\n"},
        {"log of an attempt that failed while backing up", "logfile.txt",
         "Backup-Dateien werden angelegt.\r\nReorganisation abgebrochen: units.db konnte nicht gesichert werden\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldFolder f;
        ASSERT_TRUE(QDir(f.path).mkdir(QStringLiteral("Backup")));
        f.Write(QStringLiteral("Backup/sportler.db"), "an older, partial copy");
        if (!c.file)
            ASSERT_TRUE(QFile::remove(f.path + QStringLiteral("Backup/sportler.db")));
        else
            f.Write(QStringLiteral("Backup/") + QString::fromLatin1(c.file), c.content);
        EXPECT_TRUE(Start(f));
        ExpectConverted(f);
        // the old copy replaced by the table
        EXPECT_TRUE(f.Read(QStringLiteral("Backup/sportler.db")).startsWith("SQLite format 3"));
        EXPECT_FALSE(f.Has(QStringLiteral("Backup/reorg-attempt.txt")));
        EXPECT_EQ(f.Log().last(), QStringLiteral("Reorganisation erfolgreich abgeschlossen"));
    }
}

// A table file that is a fifo or a device: the backup refuses it at once,
// names it, and the tables stay as they were.
TEST_F(ReorganisationTest, ATableFileThatIsNoRegularFileStopsTheBackupWithoutWaiting)
{
    for (qvtest::Hostile h : {qvtest::Hostile::Fifo, qvtest::Hostile::DevZero, qvtest::Hostile::Directory}) {
        SCOPED_TRACE(qvtest::HostileName(h));
        OldFolder f;
        const QString mb = f.path + QStringLiteral("units.mb");
        ASSERT_TRUE(qvtest::MakeHostile(h, mb));
        qvtest::FifoRelease guard(mb);
        const QString error = StartFailing(f);
        EXPECT_TRUE(error.startsWith(QStringLiteral("units.mb konnte nicht gesichert werden\n\nDie Tabellen sind unverändert. "
                                                    "Die Datei ") + mb + QStringLiteral(" muss eine gewöhnliche")))
            << error.toStdString();
        EXPECT_TRUE(error.endsWith(QStringLiteral("starten Sie das Programm neu: dann werden die Tabellen umgestellt.")));
        EXPECT_EQ(f.Log().last(), QStringLiteral("Reorganisation abgebrochen: ") + error);
        EXPECT_FALSE(guard.Released()) << "the copy waited for a writer";
        EXPECT_EQ(f.Rows(QStringLiteral("sportler")), oldAthletes);
        EXPECT_EQ(f.Rows(QStringLiteral("units"), kRunCols), oldRuns);
        EXPECT_FALSE(f.Has(QStringLiteral("Backup/units.mb")));
        // with the file mended the next start converts
        QDir(mb).removeRecursively();
        QFile::remove(mb);
        EXPECT_TRUE(Start(f));
        ExpectConverted(f);
    }
}

TEST_F(ReorganisationTest, ALogThatIsNoRegularFileIsLeftAsItIs)
{
    OldFolder f;
    ASSERT_TRUE(QDir(f.path).mkdir(QStringLiteral("Backup")));
    const QString log = f.path + QStringLiteral("Backup/logfile.txt");
    ASSERT_TRUE(qvtest::MakeHostile(qvtest::Hostile::Fifo, log));
    {
        qvtest::FifoRelease guard(log);
        EXPECT_TRUE(StartFailing(f).startsWith(QStringLiteral("BackupDirectory fehlgeschlagen")));
        EXPECT_FALSE(guard.Released()) << "the log waited for a reader";
    }
    EXPECT_EQ(qvtest::KindAt(log), "fifo");
    EXPECT_EQ(QDir(f.path + QStringLiteral("Backup")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("logfile.txt")});
}

TEST_F(ReorganisationTest, MissingNewRunTableStopsTheCopyAndPutsEverythingBack)
{
    OldFolder f(false, false);
    const QString emptyHash = f.Hash(QStringLiteral("sportler_neu.db"));
    QString error = StartFailing(f);
    EXPECT_TRUE(error.contains(QStringLiteral("units_neu"))) << error.toStdString();
    ExpectOldLayout(f, {{QStringLiteral("sportler_neu.db"), emptyHash}});
    QStringList log = f.Log();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[2], QStringLiteral("Reorganisation abgebrochen: ") + error);
    EXPECT_EQ(log[3], QStringLiteral("Die umbenannten Dateien wurden zurückbenannt."));
    EXPECT_TRUE(f.Has(QStringLiteral("Backup/sportler.db")));
}

TEST_F(ReorganisationTest, OccupiedTargetNameIsNeverReplaced)
{
    OldFolder f;
    f.Write(QStringLiteral("sportler_alt.db"), "someone's file");
    EXPECT_EQ(StartFailing(f), QStringLiteral("sportler.db konnte nicht umbenannt werden"));
    EXPECT_EQ(f.Read(QStringLiteral("sportler_alt.db")), QByteArray("someone's file"));
    EXPECT_EQ(f.Rows(QStringLiteral("sportler")), oldAthletes);
}

// Every rename of a conversion, refused, or interrupted right after it by an
// error or by the program's death: the folder is back as it was (at once, or
// at the next start), and the next start converts it completely, reusing the
// backup folder the attempt made.
TEST_F(ReorganisationTest, FailureAtAnyRenameLeavesDataTheNextStartConverts)
{
    QStringList allRenames;
    {
        OldFolder f(true);
        FailingFiles count(0, FailingFiles::Refuse);
        ASSERT_TRUE(Start(f, &count));
        allRenames = count.done;
    }
    ASSERT_EQ(allRenames.size(), 11);
    ASSERT_EQ(allRenames.first(), QStringLiteral("sportler.db>sportler_alt.db"));
    ASSERT_EQ(allRenames.last(), QStringLiteral("units_neu.px>units.px"));

    const char* const kModeNames[] = {"refused", "interrupted", "crashed"};
    for (FailingFiles::Mode mode : {FailingFiles::Refuse, FailingFiles::InterruptAfter, FailingFiles::CrashAfter}) {
        for (int k = 1; k <= allRenames.size(); ++k) {
            SCOPED_TRACE((QStringLiteral("%1 at %2 ").arg(QString::fromLatin1(kModeNames[mode])).arg(k) + allRenames[k - 1])
                             .toStdString());
            OldFolder f(true);
            std::map<QString, QString> empty;
            for (const char* t : {"sportler_neu.db", "sportler_neu.mb", "sportler_neu.px", "units_neu.db", "units_neu.px"})
                empty[QString::fromLatin1(t)] = f.Hash(QString::fromLatin1(t));
            FailingFiles files(k, mode);
            QString error = StartFailing(f, &files);
            if (mode == FailingFiles::Refuse)
                EXPECT_EQ(error, allRenames[k - 1].section(QChar('>'), 0, 0) + QStringLiteral(" konnte nicht umbenannt werden"));
            else
                EXPECT_EQ(error, QStringLiteral("interrupted"));
            EXPECT_FALSE(f.Log().contains(QStringLiteral("Reorganisation erfolgreich abgeschlossen")));
            if (mode == FailingFiles::CrashAfter) {
                EXPECT_TRUE(f.Has(QStringLiteral("Backup/reorg-journal.txt")));
            } else {
                EXPECT_EQ(f.Log().last(), QStringLiteral("Die umbenannten Dateien wurden zurückbenannt."));
                ExpectOldLayout(f, empty);
                EXPECT_FALSE(f.Has(QStringLiteral("Backup/reorg-journal.txt")));
            }

            // the next start puts a crashed attempt back first, then converts
            EXPECT_TRUE(Start(f));
            ExpectConverted(f);
            EXPECT_TRUE(f.Read(QStringLiteral("Backup/sportler.db")).startsWith("SQLite format 3"));
            EXPECT_FALSE(f.Has(QStringLiteral("Backup/reorg-attempt.txt")));
            QStringList tail = {QStringLiteral("Backup-Dateien werden angelegt."),
                                QStringLiteral("Der Ordner Backup eines abgebrochenen Versuchs wird wiederverwendet."),
                                QStringLiteral("Backup-Dateien erfolgreich angelegt."),
                                QStringLiteral("Reorganisation erfolgreich abgeschlossen")};
            if (mode == FailingFiles::CrashAfter)
                tail = QStringList{QStringLiteral("Abgebrochene Reorganisation wird zurückgenommen."),
                                   QStringLiteral("Die umbenannten Dateien wurden zurückbenannt.")}
                       + tail;
            const QStringList log = f.Log();
            ASSERT_GE(log.size(), tail.size());
            EXPECT_EQ(log.mid(log.size() - tail.size()), tail);
        }
    }
}

// The program dies at one file step of the conversion (any of them: the
// backup folder, each copy, rename, flush and removal): from then on no file
// operation works. Whatever step it was, the next start puts the folder back
// and converts it.
class DyingFiles : public TReorgFiles {
public:
    explicit DyingFiles(int dieAt) : dieAt_(dieAt) {}
    bool Exists(const QString& path) override { return !dead_ && TReorgFiles::Exists(path); }
    bool CreateDir(const QString& path) override { return Step() && TReorgFiles::CreateDir(path); }
    bool Copy(const QString& from, const QString& to) override { return Step() && TReorgFiles::Copy(from, to); }
    bool Flush(const QString& path) override { return Step() && TReorgFiles::Flush(path); }
    bool Rename(const QString& from, const QString& to) override { return Step() && TReorgFiles::Rename(from, to); }
    bool Remove(const QString& path) override { return Step() && TReorgFiles::Remove(path); }
    bool RollBackJournal(const QString& path) override { return Step() && TReorgFiles::RollBackJournal(path); }
    int steps = 0;

private:
    bool Step()
    {
        if (!dead_ && ++steps == dieAt_)
            dead_ = true;
        return !dead_;
    }
    int dieAt_;
    bool dead_ = false;
};

TEST_F(ReorganisationTest, DeathAtAnyFileStepLeavesAFolderTheNextStartConverts)
{
    int total = 0;
    {
        OldFolder f(true);
        DyingFiles count(0);
        ASSERT_TRUE(Start(f, &count));
        total = count.steps;
    }
    ASSERT_GT(total, 20);
    for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(k);
        OldFolder f(true);
        DyingFiles files(k);
        // dead after the conversion counted as done, it has nothing left to do
        const bool done = StartFailing(f, &files).isEmpty();
        EXPECT_EQ(Start(f), !done);
        ExpectConverted(f);
        EXPECT_TRUE(f.Read(QStringLiteral("Backup/units.db")).startsWith("SQLite format 3"));
        EXPECT_EQ(Leftovers(f.path), QStringList());
        EXPECT_EQ(f.Log().last(), QStringLiteral("Reorganisation erfolgreich abgeschlossen"));
    }
}

// Says each file step of the conversion on stdout before it takes it. Step
// `holdAt` (from 1) is taken only once a byte has come on stdin: the process
// that kills this one lets it go on right before the kill, so the kill lands
// in that step or shortly after it however the two processes are scheduled.
class AnnouncingFiles : public TReorgFiles {
public:
    explicit AnnouncingFiles(int holdAt) : holdAt_(holdAt) {}
    bool CreateDir(const QString& path) override { return Say() && TReorgFiles::CreateDir(path); }
    bool Copy(const QString& from, const QString& to) override { return Say() && TReorgFiles::Copy(from, to); }
    bool Flush(const QString& path) override { return Say() && TReorgFiles::Flush(path); }
    bool Rename(const QString& from, const QString& to) override { return Say() && TReorgFiles::Rename(from, to); }
    bool Remove(const QString& path) override { return Say() && TReorgFiles::Remove(path); }

private:
    bool Say()
    {
        std::printf("step\n");
        std::fflush(stdout);
        if (++steps_ == holdAt_)
            std::fgetc(stdin);
        return true;
    }
    int holdAt_;
    int steps_ = 0;
};

// The conversion the test below kills, in a process of its own.
TEST(ReorganisationChild, DISABLED_ConvertsUntilKilled)
{
    const QString folder = qEnvironmentVariable("QV_REORG_CHILD_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP();
    TDataModule dm;
    dm.SetDataFolder(folder);
    AnnouncingFiles files(qEnvironmentVariableIntValue("QV_REORG_CHILD_HOLD_AT"));
    ReorganizeDatabase(dm, folder, nullptr, &files);
    std::printf("done\n");
    std::fflush(stdout);
}

// The program killed at many moments of the conversion (in or shortly after
// each of its file steps): the next start puts the folder back and converts it.
TEST_F(ReorganisationTest, AProcessKilledAtManyMomentsLeavesAFolderTheNextStartConverts)
{
    int total = 0;
    {
        OldFolder f(true);
        DyingFiles count(0);
        ASSERT_TRUE(Start(f, &count));
        total = count.steps;
    }
    QTemporaryDir tmp;
    int killedBeforeTheEnd = 0;
    for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(k);
        OldFolder f(true);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_REORG_CHILD_FOLDER"), f.path);
        env.insert(QStringLiteral("TMPDIR"), tmp.path());  // the child's own data folder goes here
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QV_REORG_CHILD_HOLD_AT"), QString::number(k));
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=ReorganisationChild.DISABLED_ConvertsUntilKilled")});
        ASSERT_TRUE(child.waitForStarted(60000));
        QByteArray out;
        while (out.count("step\n") < k && !out.contains("done\n") && child.waitForReadyRead(120000))
            out += child.readAllStandardOutput();
        // held before step k: let go, and killed while it takes the step
        child.write("g");
        child.waitForBytesWritten(60000);
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(60000);
        out += child.readAllStandardOutput();
        killedBeforeTheEnd += out.contains("done\n") ? 0 : 1;

        Start(f);
        ExpectConverted(f);
        EXPECT_EQ(Leftovers(f.path), QStringList());
        EXPECT_FALSE(f.Has(QStringLiteral("Backup/reorg-attempt.txt")));
    }
    EXPECT_GE(killedBeforeTheEnd, total / 2) << "most kills hit a running conversion";
}

// Cannot roll a journal back (the engine cannot get at the file, say): the
// journals have to travel with their files.
class NoRollBack : public TReorgFiles {
public:
    bool RollBackJournal(const QString& path) override { return !QFileInfo::exists(path + QStringLiteral("-journal")); }
};

// A conversion killed while the copy wrote into the new tables leaves their
// hot journals, and one on the old athlete table (whose table name the engine
// brings in line when it is first read). Each journal must go back into the
// file it belongs to: replayed into the old athlete table once that has its
// name back, a new table's journal would wipe the athletes out.
TEST_F(ReorganisationTest, KilledDuringTheCopyLeavesEveryJournalWithItsOwnFile)
{
    for (bool rollBack : {true, false}) {
        SCOPED_TRACE(rollBack ? "journals rolled back" : "journals moved with their files");
        OldFolder f;
        // dies right after the new athlete table took the old one's name
        FailingFiles files(2, FailingFiles::CrashAfter);
        ASSERT_EQ(StartFailing(f, &files), QStringLiteral("interrupted"));
        ASSERT_EQ(files.done.last(), QStringLiteral("sportler_neu.db>sportler.db"));
        for (const char* t : {"sportler.db", "units_neu.db", "sportler_alt.db"})
            CutOffWrite(f.path, QString::fromLatin1(t));

        // the next start puts the folder back and converts it
        NoRollBack stuck;
        EXPECT_TRUE(Start(f, rollBack ? nullptr : &stuck));

        EXPECT_EQ(Leftovers(f.path), QStringList());
        ExpectConverted(f);
        QStringList log = f.Log();
        EXPECT_TRUE(log.contains(QStringLiteral("Abgebrochene Reorganisation wird zurückgenommen.")));
        EXPECT_EQ(log.last(), QStringLiteral("Reorganisation erfolgreich abgeschlossen"));
    }
}

// A journal left beside an old table by an earlier crash is rolled back before
// the backup is taken: the backup holds the table as it was last committed.
// One that cannot be rolled back stops the conversion before anything moves.
TEST_F(ReorganisationTest, BackupHoldsTheCommittedTableNotAnInterruptedWrite)
{
    {
        OldFolder f;
        const QByteArray committed = f.Read(QStringLiteral("units.db"));
        CutOffWrite(f.path, QStringLiteral("units.db"));
        ASSERT_NE(f.Read(QStringLiteral("units.db")), committed);

        EXPECT_TRUE(Start(f));

        EXPECT_EQ(f.Read(QStringLiteral("Backup/units.db")), committed);
        EXPECT_EQ(Leftovers(f.path), QStringList());
        EXPECT_EQ(Leftovers(f.path + QStringLiteral("Backup")), QStringList());
        ExpectConverted(f);
    }
    {
        OldFolder f;
        CutOffWrite(f.path, QStringLiteral("units.db"));
        NoRollBack stuck;
        EXPECT_TRUE(StartFailing(f, &stuck).startsWith(QStringLiteral("units.db konnte nicht gesichert werden\n\n")));
        EXPECT_EQ(Leftovers(f.path), QStringList{QStringLiteral("units.db-journal")});
        EXPECT_FALSE(f.Has(QStringLiteral("Backup/units.db")));
        // the engine takes the cut-off write back when it reads the table
        ExpectOldLayout(f, {});
    }
}

#ifdef Q_OS_LINUX
// While it lives, this thread obeys the files' write bits even as root.
class WriteBitsMatter {
public:
    WriteBitsMatter()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        less[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        dropped_ = syscall(SYS_capset, &header_, less) == 0;
    }
    ~WriteBitsMatter()
    {
        if (dropped_)
            syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool dropped_ = false;
};

TEST_F(ReorganisationTest, FlushNeedsNoWriteAccess)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/table.db");
    ASSERT_TRUE(qvtest::WriteFile(file, "rows"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    WriteBitsMatter honest;
    QFile probe(file);
    if (probe.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "write bits cannot be made to matter here";
    EXPECT_TRUE(TReorgFiles().Flush(file));
}

// Old tables that may only be read (an installation copied from a CD, for
// instance) are backed up and converted all the same.
TEST_F(ReorganisationTest, ReadOnlyOldTablesAreBackedUpAndConverted)
{
    OldFolder f(true);
    const QByteArray oldSportler = f.Read(QStringLiteral("sportler.db"));
    for (const char* t : {"sportler.db", "sportler.mb", "sportler.px", "units.db", "units.mb", "units.px"})
        ASSERT_TRUE(QFile::setPermissions(f.path + QString::fromLatin1(t),
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        WriteBitsMatter honest;
        QFile probe(f.path + QStringLiteral("units.db"));
        if (probe.open(QIODevice::ReadWrite))
            GTEST_SKIP() << "write bits cannot be made to matter here";
        EXPECT_TRUE(Start(f));
    }
    ExpectConverted(f);
    EXPECT_EQ(f.Read(QStringLiteral("Backup/sportler.db")), oldSportler);
    EXPECT_EQ(f.Read(QStringLiteral("Backup/units.px")), QByteArray("companion units.px"));
}
#endif

} // namespace
