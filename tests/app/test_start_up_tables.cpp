// Start-up with a table file that cannot be opened: the German message that
// names the file, the data folder and the way out, once; the window in its
// usual layout around the empty grid; the file itself untouched.
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "app/no_run_frame.h"
#include "app/normal_frame.h"
#include "platform/db_engine.h"
#include "tests/app/main_window_fixture.h"
#include "tests/common/hostile_files.h"
#include "tests/common/testenv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

enum class Fault { NotADatabase, Empty, NoReadRights, FolderInItsPlace, FifoInItsPlace };

struct TableCase {
    const char* name;
    const char* file;
    Fault fault;
};

// Each case spoils one table file in a fresh data folder, shows the main window, and checks the
// single warning, the window's layout and that the file is left as it was found.
class TableAtStartUp : public MainWindowTest, public ::testing::WithParamInterface<TableCase> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        // Gives the owner read and write back before the base teardown, so that a file left
        // without rights by the NoReadRights case can be read and removed with the folder.
        const QString path = folder + QString::fromLatin1(GetParam().file);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        MainWindowTest::TearDown();
    }
    // The file's bytes before start-up, empty for a folder.
    QByteArray Spoil(const TableCase& c)
    {
        const QString path = folder + QString::fromLatin1(c.file);
        // Detaches the folder's tables first, so that no open connection holds the file while it
        // is rewritten, removed or stripped of rights.
        qv::Database::ForFolder(folder).DetachAll();
        switch (c.fault) {
        case Fault::NotADatabase:
            // The 17-byte text repeated 256 times gives 4352 bytes that are not a database.
            EXPECT_TRUE(qvtest::WriteFile(path, QByteArray("no table in here ").repeated(256)));
            break;
        case Fault::Empty:
            EXPECT_TRUE(qvtest::WriteFile(path, QByteArray()));
            break;
        case Fault::NoReadRights:
            // An empty permission set takes away every right, the owner's included.
            EXPECT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
            break;
        case Fault::FolderInItsPlace:
            EXPECT_TRUE(QFile::remove(path));
            EXPECT_TRUE(QDir().mkdir(path));
            // A folder has no bytes to compare, so the final check looks at what kind of entry
            // sits at the path instead.
            return QByteArray();
        case Fault::FifoInItsPlace:
            EXPECT_TRUE(QFile::remove(path));
            EXPECT_TRUE(qvtest::MakeHostile(qvtest::Hostile::Fifo, path));
            // Like the folder, a fifo returns no bytes; the final check asks that the path is
            // still a fifo.
            return QByteArray();
        }
        QFile f(path);
        // Reading the bytes back needs read rights, even in the NoReadRights case; those rights
        // are taken away again just below.
        QFile::setPermissions(path, QFile::ReadOwner);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // Start-up must meet the file unreadable, so the rights are removed once more after the
        // read.
        if (c.fault == Fault::NoReadRights)
            QFile::setPermissions(path, QFileDevice::Permissions());
        else
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return bytes;
    }
};

TEST_P(TableAtStartUp, NamedOnceInGermanTheWindowAsUsualAndTheFileUntouched)
{
    const TableCase& c = GetParam();
    // The superuser can read a file whatever its permission bits say, so this case would not fail
    // to open.
    if (c.fault == Fault::NoReadRights && geteuid() == 0)
        GTEST_SKIP() << "read rights do not bind the superuser; the folder in the file's place stands for a path "
                        "that cannot be read";
    const QString file = QString::fromLatin1(c.file);
    Exec("insert into BGruppen (Bezeichnung) values ('Sprint')");
    Exec("insert into sportler (Name, Vorname, Gruppe) values ('Alt', 'Anna', 1)");
    // One run for athlete 1, so that the run grid has a row whenever the athletes' and runs' files
    // can be read.
    Exec("insert into units (Ref_ID, Nummer, Datenfeld) values (1, 7, x'0a141e2832000000000000000000')");
    // the settings hold start and two gates; the window starts on another mode
    settings.Config = 7;
    // app.ini stores mode 7, and memory is then set to 130; the later check that Config is 7 shows
    // that start-up read the mode from app.ini.
    ASSERT_TRUE(settings::WriteIniFile(settings));
    settings.Config = 130;
    const QByteArray before = Spoil(c);

    qvtest::MessageRecorder rec;
    {
        // a fifo is refused, never waited on
        qvtest::FifoRelease guard(folder + file);
        Show();
        EXPECT_FALSE(guard.Released());
    }
    // Exactly one message, however many tables fail; on failure every recorded text is printed,
    // joined by '|'.
    ASSERT_EQ(rec.messages().size(), 1u) << rec.texts().join('|').toStdString();
    const QString text = rec.texts()[0];
    EXPECT_EQ(rec.messages()[0].type, qv::MsgType::Warning);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Die Datei "))) << text.toStdString();
    // The file is named in quotes, just as given in the case, without the folder.
    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\" ist beschädigt oder nicht lesbar").arg(file))) << text.toStdString();
    // a fresh data folder has no backup to restore from
    EXPECT_FALSE(text.contains(QStringLiteral("Backup"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("verschieben Sie die Datei aus dem Datenordner"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("leere Tabelle"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Datenordner: ") + QDir::toNativeSeparators(folder))) << text.toStdString();
    // the engine's own text comes last, on a line of its own
    EXPECT_TRUE(text.section(QChar('\n'), -1).startsWith(file + QStringLiteral(": "))) << text.toStdString();

    // The usual layout: captions, the group filter, the mode app.ini holds.
    EXPECT_EQ(settings.Config, 7);
    // Column captions as the usual layout sets them, whichever table is damaged.
    EXPECT_EQ(form->AthleteGrid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Gruppe"));
    EXPECT_EQ(form->AthleteGrid->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Bemerkung"));
    EXPECT_EQ(form->RunGrid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("1.Etappe"));
    EXPECT_EQ(form->GroupFilter->itemText(0), QStringLiteral("alle"));
    // With BGruppen.db damaged only "alle" is left; otherwise "alle" and the one group "Sprint".
    EXPECT_EQ(form->GroupFilter->count(), file == "BGruppen.db" ? 1 : 2);
    ASSERT_TRUE(form->Frames.Normal->isVisibleTo(form)) << "the frame of the stages the settings hold";
    // Mode 7 uses two gate stages: their unused markers are hidden, while stages 3 to 5 show
    // theirs.
    for (int stage = 0; stage < 5; ++stage)
        EXPECT_EQ(form->Frames.Normal->StageUnused[stage]->isHidden(), stage < 2) << "stage " << stage + 1;

    // The damaged table's grid is empty; the start button says whether a run can start.
    if (file == "sportler.db") {
        // The athletes' file is the damaged one, so the grid has no rows and nothing can start.
        EXPECT_EQ(form->AthleteGrid->model()->rowCount(), 0);
        EXPECT_FALSE(form->RunGrid->isVisibleTo(form)) << "no athlete, no run grid";
        EXPECT_FALSE(form->StartButton->isEnabled());
        EXPECT_FALSE(form->Actions.NewAthlete->isEnabled());
    } else {
        EXPECT_EQ(form->AthleteGrid->model()->rowCount(), 1);
        EXPECT_TRUE(form->StartButton->isEnabled());
        // The athlete is there but its run is not: the grid is shown, with no rows.
        if (file == "units.db") {
            EXPECT_TRUE(form->RunGrid->isVisibleTo(form));
            EXPECT_EQ(form->RunGrid->model()->rowCount(), 0);
        } else {
            // Only the groups' file is damaged here, so Anna's run is still listed.
            EXPECT_EQ(form->RunGrid->model()->rowCount(), 1);
        }
    }

    // Said once: choosing in the group filter brings no second message.
    rec.clear();
    // Choosing "alle" and filtering reloads the tables; the recorder was cleared first, so any
    // message here would come from that reload.
    form->GroupFilter->setCurrentIndex(0);
    form->FilterByGroup();
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();

    form->close();
    // Closes the window and detaches the tables before the file is checked, so that nothing holds
    // it open.
    qv::Database::ForFolder(folder).DetachAll();
    const QString path = folder + file;
    if (c.fault == Fault::FolderInItsPlace) {
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_TRUE(QDir(path).isEmpty());
    } else if (c.fault == Fault::FifoInItsPlace) {
        EXPECT_EQ(qvtest::KindAt(path), "fifo");
    } else {
        // Rights come back so that the NoReadRights file can be read for the comparison.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(qvtest::ReadFile(path), before) << "the file stays as it was";
    }
    // No side file for a journal or write-ahead log may appear next to the damaged file.
    for (const char* extra : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(path + QString::fromLatin1(extra))) << extra;
}

// Five faults each for the athletes' and the runs' files, and two for the groups' file.
const TableCase kTableCases[] = {
    {"AthletesNotADatabase", "sportler.db", Fault::NotADatabase},
    {"AthletesEmptyFile", "sportler.db", Fault::Empty},
    {"AthletesNoReadRights", "sportler.db", Fault::NoReadRights},
    {"AthletesFolder", "sportler.db", Fault::FolderInItsPlace},
    {"AthletesFifo", "sportler.db", Fault::FifoInItsPlace},
    {"RunsNotADatabase", "units.db", Fault::NotADatabase},
    {"RunsEmptyFile", "units.db", Fault::Empty},
    {"RunsNoReadRights", "units.db", Fault::NoReadRights},
    {"RunsFolder", "units.db", Fault::FolderInItsPlace},
    {"RunsFifo", "units.db", Fault::FifoInItsPlace},
    {"GroupsNotADatabase", "BGruppen.db", Fault::NotADatabase},
    {"GroupsNoReadRights", "BGruppen.db", Fault::NoReadRights},
};

INSTANTIATE_TEST_SUITE_P(Tables, TableAtStartUp, ::testing::ValuesIn(kTableCases),
                         [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.name); });

// Two damaged files bring one message, in the plural form "die Dateien".
TEST_F(MainWindowTest, TwoDamagedTablesAreNamedInOneMessage)
{
    qv::Database::ForFolder(folder).DetachAll();
    for (const char* f : {"sportler.db", "units.db"})
        ASSERT_TRUE(qvtest::WriteFile(folder + QString::fromLatin1(f), QByteArray("no table in here ").repeated(64)));
    qvtest::MessageRecorder rec;
    Show();
    ASSERT_EQ(rec.messages().size(), 1u);
    const QString text = rec.texts()[0];
    EXPECT_TRUE(text.contains(QStringLiteral("\"sportler.db\" ist beschädigt"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"units.db\" ist beschädigt"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("die Dateien"))) << text.toStdString();
}

// The folder "Backup" is offered only for the damaged files it holds a copy of.
struct BackupCase {
    const char* name;
    QStringList damaged;
    QStringList inBackup;  // empty: no folder "Backup" at all
    // Whether the folder "Backup" is created at all, apart from the files written into it.
    bool backupFolder;
    // Phrases that must each appear in the message.
    QStringList said;
    // Whether the message names the folder "Backup" in quotes.
    bool backupNamed;
};

class BackupInTheMessage : public MainWindowTest, public ::testing::WithParamInterface<BackupCase> {};

TEST_P(BackupInTheMessage, OnlyWhereItHoldsTheFile)
{
    const BackupCase& c = GetParam();
    qv::Database::ForFolder(folder).DetachAll();
    for (const QString& f : c.damaged)
        ASSERT_TRUE(qvtest::WriteFile(folder + f, QByteArray("no table in here ").repeated(64)));
    if (c.backupFolder) {
        ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Backup")));
    }
    for (const QString& f : c.inBackup)
        ASSERT_TRUE(qvtest::WriteFile(folder + QStringLiteral("Backup/") + f, QByteArray("a copy")));
    qvtest::MessageRecorder rec;
    Show();
    ASSERT_EQ(rec.messages().size(), 1u);
    const QString text = rec.texts()[0];
    EXPECT_EQ(text.contains(QStringLiteral("\"Backup\"")), c.backupNamed) << text.toStdString();
    for (const QString& part : c.said)
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
}

// Backup is offered only when it holds a damaged file; with one of two present, the message names
// that file and tells the user to move the others.
const BackupCase kBackupCases[] = {
    {"NoBackupFolder", {"units.db"}, {}, false,
     {"verschieben Sie die Datei aus dem Datenordner an einen anderen Ort"}, false},
    {"BackupWithoutThatFile", {"BGruppen.db"}, {"units.db"}, true,
     {"verschieben Sie die Datei aus dem Datenordner an einen anderen Ort"}, false},
    {"BackupWithThatFile", {"units.db"}, {"units.db"}, true,
     {"stellen Sie die Datei aus dem Ordner \"Backup\" im Datenordner wieder her, oder verschieben Sie sie"}, true},
    {"BackupWithBothFiles", {"sportler.db", "units.db"}, {"sportler.db", "units.db"}, true,
     {"stellen Sie die Dateien aus dem Ordner \"Backup\""}, true},
    {"BackupWithOneOfTwo", {"sportler.db", "units.db"}, {"units.db"}, true,
     {"stellen Sie die Datei \"units.db\" aus dem Ordner \"Backup\"", "verschieben Sie die übrigen Dateien"}, true},
};

INSTANTIATE_TEST_SUITE_P(Tables, BackupInTheMessage, ::testing::ValuesIn(kBackupCases),
                         [](const ::testing::TestParamInfo<BackupCase>& i) { return std::string(i.param.name); });

// Without an athlete the run grid gives way to the no-run frame, both on an empty start and after
// the last athlete is deleted.
TEST_F(MainWindowTest, TheRunGridIsHiddenWithoutAnAthlete)
{
    Show();
    EXPECT_FALSE(form->RunGrid->isVisibleTo(form));
    EXPECT_TRUE(form->Frames.NoRun->isVisibleTo(form));
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Exec("insert into units (Ref_ID, Nummer, Datenfeld) values (1, 7, x'0a141e2832000000000000000000')");
    // Rows inserted behind the window show up only after the filter reloads.
    form->FilterByGroup();
    EXPECT_TRUE(form->RunGrid->isVisibleTo(form)) << "an athlete with a run";
    {
        // Records the deletion's question and answers it with mbOK, so that the delete goes ahead.
        qvtest::MessageRecorder yes(qv::mbOK);
        form->DeleteAthlete();
    }
    EXPECT_FALSE(form->RunGrid->isVisibleTo(form)) << "the last athlete deleted";
    EXPECT_TRUE(form->Frames.NoRun->isVisibleTo(form));
}

} // namespace
