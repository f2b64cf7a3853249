// CSV export of one athlete's and one group's runs.
#include "app/csv_export.h"
#include "platform/format.h"
#include "tests/app/table_rows.h"
#include "tests/common/hostile_files.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::TQuery;

namespace {

// Each test works in its own table folder, and the export goes to out.csv inside it.
class CsvExportTest : public qvtest::TableFolderTest {
protected:
    void SetUp() override
    {
        TableFolderTest::SetUp();
        target = folder + QStringLiteral("out.csv");
    }
    void TearDown() override
    {
        // The separator is reset here as well, so a failed export that left ',' behind cannot
        // spill into later tests.
        qv::SetDecimalSeparator(QChar('.'));
        TableFolderTest::TearDown();
    }

    void OpenAll()
    {
        dm.Groups->Open();
        dm.Athletes->Open();
        dm.Runs->Open();
    }
    // This rebuilds the athlete query with an optional where clause, reopens it and moves to the
    // first athlete.
    void Filter(const QString& where)
    {
        dm.Athletes->SQL.Clear();
        dm.Athletes->SQL.Add(QStringLiteral("select * from sportler"));
        if (!where.isEmpty())
            dm.Athletes->SQL.Add(where);
        dm.Athletes->Open();
        dm.Athletes->First();
    }
    // The returned chooser counts each call in dialogs and answers with the given name. Tests pass
    // an empty QString() to cancel.
    TCsvFileChooser Answer(const QString& name)
    {
        return [this, name] {
            ++dialogs;
            return name;
        };
    }
    // Builds the expected file bytes: three fixed leading bytes, then each line followed by CR LF.
    static QByteArray Lines(std::initializer_list<const char*> lines)
    {
        QByteArray b("\xEF\xBB\xBF");
        for (const char* l : lines)
            b += QByteArray(l) + "\r\n";
        return b;
    }
    // Geschw_1 of the current run, formatted with the program's separator. Tests use it to check
    // that '.' is back after an export.
    QString Speed1() { return dm.Runs->FieldByName(QStringLiteral("Geschw_1"))->AsString(); }
    QString GridSpeed1(int row) { return dm.Runs->ValueAt(row, dm.Runs->FieldByName(QStringLiteral("Geschw_1"))).toString(); }

    QString target;
    int dialogs = 0;
};

TEST_F(CsvExportTest, AthleteFileHoldsHeaderNameAndItsMeasuredRuns)
{
    AddAthlete(QStringLiteral("Abel"));
    AddAthlete(QStringLiteral("Berg"));
    // The first value is Nummer, then come five distances, then five times, as the expected rows
    // show: times first with four decimals, then distances.
    AddRun(1, QStringLiteral("130, 7, 150, 0, 0, 0, 1.5, 3.25, 0, 0, 0"));
    AddRun(1, QStringLiteral("0, 10, 10, 0, 0, 0, 2, 4, 0, 0, 0"));           // Nummer 0: left out
    AddRun(1, QStringLiteral("1, 100, NULL, NULL, NULL, NULL, 12.34567, NULL, NULL, NULL, NULL"));
    AddRun(2, QStringLiteral("130, 20, 0, 0, 0, 0, 9, 0, 0, 0, 0"));         // someone else's
    OpenAll();
    dm.Athletes->First();

    ExportAthleteCsv(dm, Answer(target));

    EXPECT_EQ(dialogs, 1);
    // The athlete header begins with " " where the group header has "Name". Times get a comma and
    // four places, with 12.34567 rounding to 12,3457. Distances are padded to two characters (7
    // gives " 7", 150 stays "150"), and NULLs come out as zeros.
    EXPECT_EQ(qvtest::ReadFile(target), Lines({" ;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5",
                             "Abel",
                             " ;1,5000;3,2500;0,0000;0,0000;0,0000; 7;150; 0; 0; 0",
                             " ;12,3457;0,0000;0,0000;0,0000;0,0000;100; 0; 0; 0; 0"}));
    // the program's numbers show "." again, also in rows the export walked through
    EXPECT_EQ(qv::DecimalSeparator(), QChar('.'));
    // Every run row is checked, not only the current one, because the export walked through them
    // while ',' was in force.
    for (int r = 0; r < dm.Runs->RecordCount(); ++r)
        EXPECT_FALSE(GridSpeed1(r).contains(QChar(','))) << GridSpeed1(r).toStdString();
}

// When every run has Nummer 0, nothing is written below the header and the name.
TEST_F(CsvExportTest, AthleteWhoseRunsAllHaveNummerZeroGivesTwoLines)
{
    AddAthlete(QStringLiteral("Abel"));
    AddRun(1, QStringLiteral("0, 10, 10, 0, 0, 0, 2, 4, 0, 0, 0"));
    AddRun(1, QStringLiteral("0, 10, 10, 0, 0, 0, 2, 4, 0, 0, 0"));
    OpenAll();
    ExportAthleteCsv(dm, Answer(target));
    EXPECT_EQ(qvtest::ReadFile(target), Lines({" ;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5", "Abel"}));
}

TEST_F(CsvExportTest, AthleteExportWithoutSelectedAthleteWritesNoStrangersRuns)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddRun(1, QStringLiteral("130, 10, 0, 0, 0, 0, 2, 0, 0, 0, 0"));
    OpenAll();
    // a group with nobody in it: Abel's runs are no longer listed
    Filter(QStringLiteral("where Gruppe = 2"));
    EXPECT_FALSE(dm.Runs->Active());
    ExportAthleteCsv(dm, Answer(target));
    EXPECT_EQ(qvtest::ReadFile(target), Lines({" ;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5", ""}));
}

TEST_F(CsvExportTest, CancelWritesNothingAndNumbersShowPointAfterwards)
{
    AddAthlete(QStringLiteral("Abel"));
    AddRun(1, QStringLiteral("130, 10, 0, 0, 0, 0, 3, 0, 0, 0, 0"));
    OpenAll();
    // Both exports get an empty answer. Each must ask exactly once, create no file, and leave the
    // separator, Speed1 and both sources as they were.
    for (bool group : {false, true}) {
        SCOPED_TRACE(group ? "group" : "athlete");
        dialogs = 0;
        if (group)
            ExportGroupCsv(dm, {dm.AthleteSource, dm.RunSource}, Answer(QString()));
        else
            ExportAthleteCsv(dm, Answer(QString()));
        EXPECT_EQ(dialogs, 1);
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(qv::DecimalSeparator(), QChar('.'));
        EXPECT_EQ(Speed1(), QStringLiteral("12.0"));
        EXPECT_TRUE(dm.AthleteSource->Enabled());
        EXPECT_TRUE(dm.RunSource->Enabled());
    }
}

TEST_F(CsvExportTest, GroupFileHoldsEveryListedAthleteWithAllRuns)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddAthlete(QStringLiteral("Berg"), QStringLiteral("2"));   // filtered out
    AddAthlete(QStringLiteral("Cole"), QStringLiteral("1"));   // no runs
    AddAthlete(QStringLiteral("Dorn"), QStringLiteral("1"));
    AddRun(1, QStringLiteral("130, 7, 150, 0, 0, 0, 1.5, 3.25, 0, 0, 0"));
    AddRun(1, QStringLiteral("0, 10, 10, 0, 0, 0, 2, 4, 0, 0, 0"));   // Nummer 0 counts here
    AddRun(2, QStringLiteral("130, 20, 0, 0, 0, 0, 9, 0, 0, 0, 0"));
    AddRun(4, QStringLiteral("13, 30, 30, 30, 30, 0, 4.25, 8.5, 9.125, 9.5, 0"));
    OpenAll();
    // In the filtered list of Abel, Cole and Dorn, Next moves to Cole. The export must still cover
    // the whole list, not only the selected athlete.
    Filter(QStringLiteral("where Gruppe = 1"));
    dm.Athletes->Next();   // Cole selected

    int moves = 0, changes = 0;
    QObject::connect(dm.AthleteSource, &qv::TDataSource::RecordMoved, [&] { ++moves; });
    QObject::connect(dm.RunSource, &qv::TDataSource::DataSetChanged, [&] { ++changes; });
    bool detachedWhileAsking = false;
    // The counters are reset inside the chooser, so any moves or changes counted afterwards come
    // from the export itself and from giving the sources back.
    ExportGroupCsv(dm, {dm.AthleteSource, dm.RunSource}, [&] {
        detachedWhileAsking = !dm.AthleteSource->Enabled() && !dm.RunSource->Enabled();
        moves = changes = 0;
        return target;
    });

    EXPECT_TRUE(detachedWhileAsking);
    // Unlike the athlete export, runs with Nummer 0 are written. Cole appears as a bare name line,
    // while Berg, filtered out, and his run do not appear.
    EXPECT_EQ(qvtest::ReadFile(target), Lines({"Name;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5",
                             "Abel",
                             " ;1,5000;3,2500;0,0000;0,0000;0,0000; 7;150; 0; 0; 0",
                             " ;2,0000;4,0000;0,0000;0,0000;0,0000;10;10; 0; 0; 0",
                             "Cole",
                             "Dorn",
                             " ;4,2500;8,5000;9,1250;9,5000;0,0000;30;30;30;30; 0"}));
    // the grids came back once, on the first athlete with the newest run shown
    EXPECT_TRUE(dm.AthleteSource->Enabled());
    EXPECT_TRUE(dm.RunSource->Enabled());
    EXPECT_GT(moves, 0);
    EXPECT_GT(changes, 0);
    // RecNo counts from 1. The export ends on Abel with his two runs loaded and the second run
    // current, whose Geschw_1 must again show with a dot.
    EXPECT_EQ(dm.Athletes->RecNo(), 1);
    EXPECT_EQ(dm.Runs->RecordCount(), 2);
    EXPECT_EQ(dm.Runs->RecNo(), 2);
    EXPECT_EQ(Speed1(), QStringLiteral("18.0"));
    EXPECT_EQ(qv::DecimalSeparator(), QChar('.'));
}

TEST_F(CsvExportTest, EmptyGroupGivesTheHeaderOnly)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddRun(1, QStringLiteral("130, 10, 0, 0, 0, 0, 2, 0, 0, 0, 0"));
    OpenAll();
    // No athlete is in group 7. Unlike the athlete export, the group file then has no empty name
    // line, only the header.
    Filter(QStringLiteral("where Gruppe = 7"));
    ExportGroupCsv(dm, {dm.AthleteSource, dm.RunSource}, Answer(target));
    EXPECT_EQ(qvtest::ReadFile(target), Lines({"Name;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5"}));
}

// Umlauts are written unchanged and unquoted. A name holding ';' is wrapped in quotes, and a name
// holding '"' is quoted with the quote doubled.
TEST_F(CsvExportTest, NamesKeepTheirLettersAndOnlyAwkwardOnesAreQuoted)
{
    AddAthlete(QStringLiteral("Müller-Lüdenscheidt"));
    AddAthlete(QStringLiteral("Smith; Jr."));
    AddAthlete(QStringLiteral("O\"Neil"));
    OpenAll();
    // An empty list of sources is passed, so there are no grids to detach or give back.
    ExportGroupCsv(dm, {}, Answer(target));
    EXPECT_EQ(qvtest::ReadFile(target), Lines({"Name;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5",
                             "Müller-Lüdenscheidt", "\"Smith; Jr.\"", "\"O\"\"Neil\""}));
}

TEST_F(CsvExportTest, AnExistingFileIsReplaced)
{
    AddAthlete(QStringLiteral("Abel"));
    OpenAll();
    // The 5000 bytes of the old file must be gone completely, leaving only the new two lines.
    ASSERT_TRUE(qvtest::WriteFile(target, QByteArray(5000, 'x')));
    ExportAthleteCsv(dm, Answer(target));
    EXPECT_EQ(qvtest::ReadFile(target), Lines({" ;Zeit1;Zeit2;Zeit3;Zeit4;Zeit5;Strecke1;Strecke2;Strecke3;Strecke4;Strecke5", "Abel"}));
}

// Targets are an existing directory, a path below a plain file, a path in a missing folder, a fifo
// and, where possible, a link to a character device.
TEST_F(CsvExportTest, UnwritableTargetRaisesAndRestoresSeparatorAndGrids)
{
    AddAthlete(QStringLiteral("Abel"));
    AddAthlete(QStringLiteral("Berg"));
    AddRun(1, QStringLiteral("130, 10, 0, 0, 0, 0, 3, 0, 0, 0, 0"));
    OpenAll();
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("taken.csv")));
    ASSERT_TRUE(qvtest::WriteFile(folder + QStringLiteral("plain"), QByteArray()));
    ASSERT_TRUE(qvtest::MakeHostile(qvtest::Hostile::Fifo, folder + QStringLiteral("fifo.csv")));
    QStringList targets = {folder + QStringLiteral("taken.csv"), folder + QStringLiteral("plain/x.csv"),
                           folder + QStringLiteral("missing/x.csv"), folder + QStringLiteral("fifo.csv")};
    // a link to a device node of the test's own, where one may be made
    const QString noDevice = qvtest::DeviceNodesRefused();
    const QTemporaryDir devices;
    const QString zero = devices.filePath(QStringLiteral("zero"));
    if (noDevice.isEmpty()) {
        ASSERT_TRUE(qvtest::MakeHostile(qvtest::Hostile::DevZero, zero));
        ASSERT_TRUE(QFile::link(zero, folder + QStringLiteral("device.csv")));
        targets << folder + QStringLiteral("device.csv");
    }
    for (const QString& t : targets) {
        for (bool group : {false, true}) {
            SCOPED_TRACE((t + (group ? " group" : " athlete")).toStdString());
            // Each target must make both exports throw qv::Exception; returning normally counts as
            // a failure.
            try {
                if (group)
                    ExportGroupCsv(dm, {dm.AthleteSource, dm.RunSource}, Answer(t));
                else
                    ExportAthleteCsv(dm, Answer(t));
                ADD_FAILURE() << "no error";
            } catch (const qv::Exception& e) {
                // The message must name the target in German quotation marks, followed by the
                // reason it could not be created.
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die Datei \u201E"))) << e.what();
                EXPECT_TRUE(e.Message().contains(QStringLiteral("\u201C kann nicht angelegt werden: "))) << e.what();
                EXPECT_TRUE(e.Message().contains(t)) << e.what();
            }
            EXPECT_EQ(qv::DecimalSeparator(), QChar('.'));
            EXPECT_TRUE(dm.AthleteSource->Enabled());
            EXPECT_TRUE(dm.RunSource->Enabled());
            // No regular file may appear at the target, and the athlete position and run values
            // must be as before the attempt.
            EXPECT_FALSE(QFileInfo(t).isFile());
            EXPECT_EQ(dm.Athletes->RecNo(), 1);
            EXPECT_EQ(Speed1(), QStringLiteral("12.0"));
        }
    }
    // nothing stray left behind in the folders, and what was there stays
    EXPECT_TRUE(QDir(folder + QStringLiteral("taken.csv")).isEmpty());
    EXPECT_EQ(qvtest::KindAt(folder + QStringLiteral("fifo.csv")), "fifo");
    // The skip comes after the other checks, so they still run on machines that refuse device
    // nodes.
    if (!noDevice.isEmpty())
        GTEST_SKIP() << "the device target: " << noDevice.toStdString();
    EXPECT_EQ(qvtest::KindAt(folder + QStringLiteral("device.csv")), "link");
    EXPECT_EQ(qvtest::KindAt(zero), "char");
}

} // namespace
