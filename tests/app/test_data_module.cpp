// The data module: tables of a fresh data folder, the run list that follows
// the athlete, and the calculated columns.
#include "app/data_module.h"
#include "platform/convert.h"
#include "platform/db_engine.h"
#include "platform/format.h"
#include "report/search_dialog.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

using qv::TQuery;

namespace {

// Records what the data module tells its host in place of a window: button states by name, every
// frame mode shown in order, and counts of stored-run displays and grid refreshes. Reading
// enabled[...] for a name never set inserts false, so an EXPECT_FALSE also passes when the module
// never touched that button.
struct FakeHost : TDataModuleHost {
    std::map<std::string, bool> enabled;
    std::vector<int> frames;
    int storedRunsShown = 0, refreshes = 0;
    void SetChangeAthleteEnabled(bool on) override { enabled["ChangeAthlete"] = on; }
    void SetDeleteAthleteEnabled(bool on) override { enabled["DeleteAthlete"] = on; }
    void SetDeleteRunEnabled(bool on) override { enabled["DeleteRun"] = on; }
    void SetDeleteAllRunsEnabled(bool on) override { enabled["DeleteAllRuns"] = on; }
    void SetStartButtonEnabled(bool on) override { enabled["StartButton"] = on; }
    void ShowFrame(int mode) override { frames.push_back(mode); }
    void ShowStoredRun() override { ++storedRunsShown; }
    void RefreshRunGrid() override { ++refreshes; }
};

class DataModuleTest : public qvtest::TableFolderTest {
protected:
    void SetUp() override
    {
        // The host is attached first, so it is in place before the base fixture's set-up runs.
        dm.SetHost(&host);
        TableFolderTest::SetUp();
    }

    // Opens groups before athletes; the tests then check the run list and host state that opening
    // the athletes brings about.
    void OpenAll()
    {
        dm.Groups->Open();
        dm.Athletes->Open();
    }
    // Geschw_k of the run list's current row as displayed text, empty where that stage has no
    // speed.
    QString Speed(int k) { return dm.Runs->FieldByName(QStringLiteral("Geschw_%1").arg(k))->AsString(); }

    FakeHost host;
};

TEST_F(DataModuleTest, AFreshFolderGetsTheThreeTablesInTheirLayout)
{
    for (const char* f : {"sportler.db", "units.db", "BGruppen.db"})
        EXPECT_TRUE(QFile::exists(folder + QString::fromLatin1(f))) << f;
    // ZaehleFelder opens over a table of eight fields.
    dm.ZaehleFelder->Open();
    EXPECT_EQ(dm.ZaehleFelder->FieldCount(), 8);
    dm.ZaehleFelder->Close();

    // Reads the column names of units in table order through a separate query on the same folder.
    TQuery units(nullptr, QStringLiteral("u"));
    units.DatabaseName = folder;
    units.SQL.Add(QStringLiteral("select * from units"));
    units.Open();
    QStringList names;
    for (int i = 0; i < units.FieldCount(); ++i)
        names << units.Field(i)->FieldName();
    EXPECT_EQ(names.join(QChar(',')), QStringLiteral("ID,Ref_ID,Datum,Nummer,Bem,Datenfeld,Distanz1,Distanz2,Zeit1,Zeit2,"
                                                     "Zeit3,Zeit4,BA,FlZeit1,FlZeit2,FlZeit3,FlZeit4,FlZeit5,Zeit5,"
                                                     "Distanz3,Distanz4,Distanz5"));

    // a second start changes nothing
    AddAthlete(QStringLiteral("Abel"));
    // Creating the tables again on a folder that already holds data keeps its rows: the athlete
    // count stays 1.
    dm.CreateMissingTables();
    dm.Athletes->Open();
    EXPECT_EQ(dm.Athletes->RecordCount(), 1);
}

TEST_F(DataModuleTest, GroupIndexFillsItself)
{
    dm.Groups->Open();
    for (const char* g : {"Jugend", "Senioren", "Gäste"}) {
        // Rows are posted without an Index; after the reopen it reads 1, 2, 3 in insertion order,
        // and Locate finds the name with an umlaut.
        dm.Groups->Insert();
        dm.Groups->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(QString::fromUtf8(g));
        dm.Groups->Post();
    }
    dm.Groups->Close();
    dm.Groups->Open();
    std::vector<int64_t> keys;
    for (dm.Groups->First(); !dm.Groups->Eof(); dm.Groups->Next())
        keys.push_back(dm.Groups->FieldByName(QStringLiteral("Index"))->AsInteger());
    EXPECT_EQ(keys, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_TRUE(dm.Groups->Locate(QStringLiteral("Bezeichnung"), QStringLiteral("Gäste")));
}

TEST_F(DataModuleTest, RunFieldOrderPutsTheCalculatedFieldsAfterTheTable)
{
    AddAthlete(QStringLiteral("Abel"));
    OpenAll();
    const char* order[] = {"ID", "Ref_ID", "Datum", "Nummer", "Bem", "Datenfeld", "Distanz1", "Distanz2", "Zeit1",
                           "Zeit2", "Zeit3", "Zeit4", "BA", "FlZeit1", "FlZeit2", "FlZeit3", "FlZeit4"};
    // The first 17 fields of the run list are the units columns in table order, checked by index 0
    // to 16; the calculated Geschw_1 comes after them.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(dm.Runs->FieldByName(QString::fromLatin1(order[i]))->Index(), i) << order[i];
    EXPECT_GT(dm.Runs->FieldByName(QStringLiteral("Geschw_1"))->Index(), 16);
    // The group lookup field is labelled Gruppe.
    EXPECT_EQ(dm.GruppeF->DisplayLabel(), QStringLiteral("Gruppe"));
}

TEST_F(DataModuleTest, EmptyAthleteTableDisablesActionsAndShowsThePlaceholder)
{
    // With no athlete, opening disables change, delete and start, the last frame shown is mode 99
    // and the run list stays closed.
    OpenAll();
    EXPECT_FALSE(host.enabled["ChangeAthlete"]);
    EXPECT_FALSE(host.enabled["DeleteAthlete"]);
    EXPECT_FALSE(host.enabled["StartButton"]);
    ASSERT_FALSE(host.frames.empty());
    EXPECT_EQ(host.frames.back(), 99);
    EXPECT_FALSE(dm.Runs->Active());
}

TEST_F(DataModuleTest, AthleteWithoutRunsHasAnEmptyRunListAndNoDeletions)
{
    AddAthlete(QStringLiteral("Abel"));
    OpenAll();
    EXPECT_TRUE(host.enabled["ChangeAthlete"]);
    EXPECT_TRUE(host.enabled["DeleteAthlete"]);
    EXPECT_TRUE(host.enabled["StartButton"]);
    EXPECT_TRUE(dm.Runs->Active());
    EXPECT_EQ(dm.Runs->RecordCount(), 0);
    EXPECT_FALSE(host.enabled["DeleteAllRuns"]);
    EXPECT_FALSE(host.enabled["DeleteRun"]);
    EXPECT_GE(host.storedRunsShown, 1);
    EXPECT_GE(host.refreshes, 1);
    // The run list's SQL is two lines, the select and a where on the current athlete's ID, which
    // is 1 for the first athlete added.
    EXPECT_EQ(dm.Runs->SQL.Text(), QStringLiteral("select * from units.db\nwhere REF_ID = 1"));
}

TEST_F(DataModuleTest, RunListFollowsTheAthleteAndStandsOnTheNewestRun)
{
    AddAthlete(QStringLiteral("Abel"));
    AddAthlete(QStringLiteral("Berg"));
    // Values in the column order listed in SpeedColumns: athlete 1 gets two runs, athlete 2 one.
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.0, 0, 0, 0"));
    AddRun(1, QStringLiteral("130, 20, 10, 10, 10, 10, 2.0, 3.0, 0, 0, 0"));
    AddRun(2, QStringLiteral("130, 30, 10, 10, 10, 10, 3.0, 4.0, 0, 0, 0"));
    OpenAll();
    // The list stands on the newer of athlete 1's two runs, the one with Distanz1 20, and both
    // delete actions are enabled.
    EXPECT_EQ(dm.Runs->RecordCount(), 2);
    EXPECT_EQ(dm.Runs->FieldByName(QStringLiteral("Distanz1"))->AsInteger(), 20);
    EXPECT_TRUE(host.enabled["DeleteAllRuns"]);
    EXPECT_TRUE(host.enabled["DeleteRun"]);
    // Scrolling to athlete 2 rebuilds the run list for REF_ID 2, leaving one row.
    dm.Athletes->Next();
    EXPECT_EQ(dm.Runs->RecordCount(), 1);
    EXPECT_EQ(dm.Runs->FieldByName(QStringLiteral("REF_ID"))->AsInteger(), 2);

    // deleting all runs of the athlete with the two lines the Parts use
    dm.Runs->SQL.Clear();
    dm.Runs->SQL.Add(QStringLiteral("delete from units.db"));
    dm.Runs->SQL.Add(QStringLiteral("where REF_ID = 2"));
    // ExecSQL runs the delete through the run list's own query object, whose select lines were
    // just replaced.
    dm.Runs->ExecSQL();
    // Going to the first athlete and back to the second scrolls twice, so the run list gets its
    // select for REF_ID 2 again and now shows no row.
    dm.Athletes->First();
    dm.Athletes->Next();
    EXPECT_EQ(dm.Runs->RecordCount(), 0);
    EXPECT_FALSE(host.enabled["DeleteAllRuns"]);
}

TEST_F(DataModuleTest, SpeedColumns)
{
    // Each case is one run row and the five Geschw texts expected for it.
    struct Case {
        const char* values; // Nummer, Distanz1..5, FlZeit1..5
        const char* speeds[5];
    };
    // Each speed is the stage distance over the stage time times 3.6: the first case gives 10 /
    // 2.0 × 3.6 = 18.0, the third case's Geschw_2 gives 20 / (2.0 − 1.0) × 3.6 = 72.0, and the 300
    // case gives 300 / 10.0 × 3.6 = 108.0. With Nummer 13, 141 and 29 Geschw_4 stays empty even
    // where FlZeit4 and FlZeit5 are set.
    const Case cases[] = {
        // only FlZeit1: the first stage, nothing after it
        {"130, 10, 10, 10, 10, 10, 2.0, 0, 0, 0, 0", {"18.0", "", "", "", ""}},
        // no gate times at all still shows the first speed
        {"130, 10, 10, 10, 10, 10, NULL, NULL, NULL, NULL, NULL", {"0.0", "", "", "", ""}},
        {"130, 10, 20, 30, 40, 50, 1.0, 2.0, 3.0, 4.0, 5.0", {"36.0", "72.0", "108.0", "144.0", "180.0"}},
        // a gap at gate 3 empties the stages on both sides of it
        {"130, 10, 20, 30, 40, 50, 1.0, 2.0, 0, 4.0, 5.0", {"36.0", "72.0", "", "", "180.0"}},
        // the full distance counts, not its low byte
        {"130, 300, 10, 10, 10, 10, 10.0, 0, 0, 0, 0", {"108.0", "", "", "", ""}},
        // competition runs: the two lanes are no stage
        {"13, 10, 10, 10, 10, 10, 1.0, 2.0, 3.0, 4.0, 0", {"36.0", "36.0", "36.0", "", ""}},
        {"141, 10, 10, 10, 10, 10, 1.0, 2.0, 3.0, 4.0, 5.0", {"36.0", "36.0", "36.0", "", "36.0"}},
        {"29, 10, 10, 10, 10, 10, 1.0, 2.0, 3.0, 4.0, 0", {"36.0", "36.0", "36.0", "", ""}},
    };
    AddAthlete(QStringLiteral("Abel"));
    // Runs are inserted in case order and the loop below walks the run list from its first row, so
    // the list must come back in insertion order.
    for (const Case& c : cases)
        AddRun(1, QString::fromLatin1(c.values));
    OpenAll();
    dm.Runs->First();
    for (const Case& c : cases) {
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(Speed(k), QString::fromLatin1(c.speeds[k - 1])) << c.values << " Geschw_" << k;
        dm.Runs->Next();
    }
    // the decimal separator in force at the moment counts
    qv::DecimalSeparatorScope comma(QChar(','));
    // Reading the first row again under a comma gives 18,0: the calculated text takes the
    // separator in force when it is read.
    dm.Runs->First();
    EXPECT_EQ(Speed(1), QStringLiteral("18,0"));
}

TEST_F(DataModuleTest, ReportDifferencesAndTheirFrames)
{
    // The athlete is in group 1.
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.2, 0, 4.5, 6.0"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 1.23456, 1.5, 0, NULL"));
    std::map<int, int> frames;
    // SetDifFrameWidth reports, for each difference, 1 where it has a value and 0 where it is
    // null, as the expected maps show.
    dm.SetDifFrameWidth = [&](int d, int w) { frames[d] = w; };
    // Select, where and an empty order line, three lines in all.
    dm.PrintQuery->SQL.Clear();
    dm.PrintQuery->SQL.Add(QStringLiteral("select * from sportler s,units u "));
    dm.PrintQuery->SQL.Add(QStringLiteral("where s.ID = 1 and u.REF_ID = s.ID"));
    dm.PrintQuery->SQL.Add(QString());
    dm.PrintQuery->Open();
    auto dif = [&](int d) { return dm.PrintQuery->FieldByName(QStringLiteral("Dif%1").arg(d)); };

    // First run: Dif1 = 2.2 − 1.0 = 1.2 and Dif4 = 6.0 − 4.5 = 1.5.
    EXPECT_DOUBLE_EQ(dif(1)->AsFloat(), 1.2);
    // FlZeit3 is 0: neither difference beside it is a stage, the one after it
    // would be the whole run up to gate 4
    EXPECT_TRUE(dif(2)->IsNull());
    EXPECT_TRUE(dif(3)->IsNull());
    EXPECT_DOUBLE_EQ(dif(4)->AsFloat(), 1.5);
    EXPECT_EQ(frames, (std::map<int, int>{{1, 1}, {2, 0}, {3, 0}, {4, 1}}));

    // Second run: Dif1 = 1.23456 − 1.0 = 0.23456 and Dif2 = 1.5 − 1.23456 = 0.26544, which rounds
    // to 0.265; FlZeit4 of 0 and FlZeit5 of NULL leave Dif3 and Dif4 null.
    dm.PrintQuery->Next();
    EXPECT_DOUBLE_EQ(dif(1)->AsFloat(), 0.235); // rounded to 3 decimals
    EXPECT_DOUBLE_EQ(dif(2)->AsFloat(), 0.265);
    EXPECT_TRUE(dif(3)->IsNull());
    EXPECT_TRUE(dif(4)->IsNull());
    EXPECT_EQ(frames, (std::map<int, int>{{1, 1}, {2, 1}, {3, 0}, {4, 0}}));
    // Name comes from the sportler side of the join.
    EXPECT_EQ(dm.PrintQuery->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Abel"));
}

// A gate not passed (0, nothing, or a time that is no passage) empties the
// difference and the speed on both sides of it, wherever the gate is.
TEST_F(DataModuleTest, NoDifferenceNorSpeedAgainstAMissingGate)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    // Three forms of a missing gate, each tried at each of the five gates: 15 runs.
    const char* missing[] = {"0", "NULL", "-1.5"};
    struct Row { int gate; const char* value; };
    std::vector<Row> rows;
    for (int gate = 1; gate <= 5; ++gate)
        for (const char* value : missing) {
            QStringList times;
            for (int k = 1; k <= 5; ++k)
                times << (k == gate ? QString::fromLatin1(value) : QString::number(k * 1.25));
            AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, ") + times.join(QStringLiteral(", ")));
            rows.push_back({gate, value});
        }
    OpenAll();
    dm.PrintQuery->SQL.Clear();
    // Ordered by u.ID so the rows line up with the run list, which is walked in step.
    dm.PrintQuery->SQL.Add(QStringLiteral("select * from sportler s,units u where u.REF_ID = s.ID order by u.ID"));
    dm.PrintQuery->Open();
    dm.Runs->First();
    for (const Row& r : rows) {
        for (int d = 1; d <= 4; ++d) {
            // Gate g closes Dif(g−1) and opens Dif(g); gate 1 touches only Dif1 and gate 5 only
            // Dif4.
            const bool against = d == r.gate - 1 || d == r.gate;
            const qv::TField* dif = dm.PrintQuery->FieldByName(QStringLiteral("Dif%1").arg(d));
            EXPECT_EQ(dif->IsNull(), against) << "gate " << r.gate << " = " << r.value << ", Dif" << d << " "
                                              << dif->AsFloat();
            if (!against)
                EXPECT_DOUBLE_EQ(dif->AsFloat(), 1.25) << "gate " << r.gate << ", Dif" << d;
        }
        // Geschw_k spans gates k−1 and k, so it is empty for k = gate and k = gate + 1; the loop
        // starts at 2.
        for (int k = 2; k <= 5; ++k)
            EXPECT_EQ(Speed(k).isEmpty(), k == r.gate || k == r.gate + 1)
                << "gate " << r.gate << " = " << r.value << ", Geschw_" << k << " " << Speed(k).toStdString();
        dm.PrintQuery->Next();
        dm.Runs->Next();
    }
}

// A difference through its texts, as the report kept it before: six
// significant digits, then the fixed format with three decimals, read back.
double DifferenceThroughText(double v)
{
    // Six significant digits of v give the sign, the digit string and the exponent.
    const qv::FloatDecimal d = qv::FloatToDecimal(v, 6);
    // A special value or one with no digits yields 0.000 read back.
    if (d.special || d.digits.empty())
        return qv::StrToFloat(qv::FormatFixed(0.0, 3));
    // Rebuilds the six-digit value as the text 0.<digits>e<exponent> with its sign and parses it,
    // so the result is the number those digits spell rather than v itself.
    const double r = QStringLiteral("%1.%2e%3")
                         .arg(d.negative ? QStringLiteral("-0") : QStringLiteral("0"))
                         .arg(QString::fromStdString(d.digits))
                         .arg(d.exponent)
                         .toDouble();
    // Second step: fixed three decimals, then back through StrToFloat.
    return qv::StrToFloat(qv::FormatFixed(r, 3));
}

// Every difference is the very double its text gave: ties of the rounding
// in either step, negative and tiny differences, long times, and the many
// neighbouring values of a long report; under either decimal separator.
TEST_F(DataModuleTest, ReportDifferencesAreTheValuesTheirTextsGave)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    // Each string is FlZeit1 to FlZeit5; the times put their differences at or beside the rounding
    // boundaries of six digits and of three decimals.
    const char* stages[] = {
        "1.0, 1.0005, 1.0015, 1.0025, 1.00349999",  "2.5, 2.4995, 2.4985, 1.9, 1.8999995",
        "0.001, 0.0014999, 0.002, 0.0025, 0.0034",  "3599.9995, 3600.0, 3601.0000005, 9999.9995, 10000.4",
        "12.3456, 24.6913, 37.03695, 49.382649, 61.7283", "5, 4.000001, 3.0000005, 2.9999995, 1e-9",
        "0.1, 0.3, 0.6, 1.0, 1.5",                   "123.456, 123.4565, 123.4575, 123.4585, 123.4595",
    };
    for (const char* times : stages)
        AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, ") + QString::fromLatin1(times));
    qv::Database& db = qv::Database::ForFolder(folder);
    // The recursive CTE counts i from 1 to 3000 and adds one run per i for athlete 1, with times
    // that step by a few hundred-thousandths per row; together with the 8 runs above this gives
    // the 3008 rows checked below.
    db.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                           "INSERT INTO %1 (Ref_ID, Nummer, FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5) "
                           "SELECT 1, 130, 1 + i * 0.00001, 2.5 + i * 0.00002, 4 + i * 0.00003, 5.5 + i * 0.00004, "
                           "7 + i * 0.000051 FROM n")
                .arg(db.AttachTable(QStringLiteral("units")).Qualified()));
    dm.PrintQuery->SQL.Clear();
    dm.PrintQuery->SQL.Add(QStringLiteral("select * from sportler s,units u where u.REF_ID = s.ID"));
    dm.PrintQuery->Open();
    ASSERT_EQ(dm.PrintQuery->RecordCount(), 3008);
    auto time = [&](int k) { return dm.PrintQuery->FieldByName(QStringLiteral("FlZeit%1").arg(k))->AsFloat(); };
    auto dif = [&](int d) { return dm.PrintQuery->FieldByName(QStringLiteral("Dif%1").arg(d))->AsFloat(); };
    // Both passes go over every row, once under each separator.
    for (QChar separator : {QChar('.'), QChar(',')}) {
        qv::DecimalSeparatorScope scope(separator);
        int wrong = 0;
        for (dm.PrintQuery->First(); !dm.PrintQuery->Eof(); dm.PrintQuery->Next())
            for (int d = 1; d <= 4; ++d) {
                // The expected value applies the text rounding to the difference of the two times
                // as read back.
                const double expected = DifferenceThroughText(time(d + 1) - time(d)), got = dif(d);
                // memcmp compares bit patterns, so a result off in the last bit, or 0.0 against
                // −0.0, counts as wrong; only the first five are reported, but all are counted.
                if (std::memcmp(&expected, &got, sizeof got) != 0 && wrong++ < 5)
                    ADD_FAILURE() << "row " << dm.PrintQuery->RecNo() << " Dif" << d << ": " << got << " instead of "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0) << "separator " << separator.toLatin1();
    }
}

TEST_F(DataModuleTest, PrintQueriesOfTheGroupAndTheSortOrder)
{
    // Abel is in group 1 and Berg in group 2.
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddAthlete(QStringLiteral("Berg"), QStringLiteral("2"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.0, 5.0, 0, 0"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.0, 0, 0, 0"));
    AddRun(2, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.0, 3.0, 0, 0"));
    struct Case { QString where; QString order; std::vector<double> flZeit3; };
    // All rows ascending by flZeit3 give 0 and 5 from Abel and 3 from Berg; group 1 keeps only
    // Abel's; athlete 2 alone has no order line.
    const Case cases[] = {
        {QStringLiteral("where  s.ID = u.REF_ID"), QStringLiteral("order by flZeit3"), {0, 3, 5}},
        {QStringLiteral("where s.Gruppe = 1 and s.ID = u.REF_ID"), QStringLiteral("order by flZeit3"), {0, 5}},
        {QStringLiteral("where s.ID = 2 and u.REF_ID = s.ID"), QString(), {3}},
    };
    for (const Case& c : cases) {
        dm.PrintQuery->SQL.Clear();
        dm.PrintQuery->SQL.Add(QStringLiteral("select * from sportler s,units u "));
        dm.PrintQuery->SQL.Add(c.where);
        dm.PrintQuery->SQL.Add(c.order);
        dm.PrintQuery->Open();
        std::vector<double> got;
        for (dm.PrintQuery->First(); !dm.PrintQuery->Eof(); dm.PrintQuery->Next())
            got.push_back(dm.PrintQuery->FieldByName(QStringLiteral("flZeit3"))->AsFloat());
        EXPECT_EQ(got, c.flZeit3) << c.where.toStdString();
    }
}

TEST_F(DataModuleTest, StoringARunWithDetachedHandlersThenReloading)
{
    AddAthlete(QStringLiteral("Abel"));
    OpenAll();
    int before = host.storedRunsShown;
    // A blob with embedded zero bytes, compared byte for byte after the reload.
    QByteArray blob;
    blob.append(char(10)).append(char(20)).append(char(44)).append(char(0)).append(char(0));
    blob.append(QByteArray(9, '\0'));
    blob.append(QByteArray::fromHex("ff00ee1122335566aa"));

    // With both handlers detached, storing the run triggers neither the run display nor the speed
    // calculation.
    dm.Runs->AfterScroll = nullptr;
    dm.Runs->OnCalcFields = nullptr;
    dm.Runs->Insert();
    dm.Runs->FieldByName(QStringLiteral("REF_ID"))->SetAsInteger(dm.Athletes->FieldByName(QStringLiteral("ID"))->AsInteger());
    dm.Runs->FieldByName(QStringLiteral("Datum"))->SetAsDateTime(qv::ToTDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15))));
    dm.Runs->FieldByName(QStringLiteral("Nummer"))->SetAsInteger(130);
    dm.Runs->FieldByName(QStringLiteral("Distanz1"))->SetAsInteger(300);
    dm.Runs->FieldByName(QStringLiteral("BA"))->SetAsString(QStringLiteral("NRM"));
    dm.Runs->FieldByName(QStringLiteral("Zeit1"))->SetAsString(QStringLiteral("00:01’15’’250"));
    dm.Runs->FieldByName(QStringLiteral("flZeit1"))->SetAsFloat(75.25);
    {
        qv::TBlobStream w(dm.Runs->FieldByName(QStringLiteral("Datenfeld")), qv::TBlobStreamMode::bmWrite);
        w.write(blob);
    }
    dm.Runs->Post(); // ReloadRuns reopens the run list
    EXPECT_EQ(host.storedRunsShown, before); // no replay while storing
    // The handlers are restored as lambdas calling the module's methods, then the run list is
    // rebuilt by hand for the current athlete.
    dm.Runs->AfterScroll = [this](TQuery* ds) { dm.ShowCurrentRun(ds); };
    dm.Runs->OnCalcFields = [this](TQuery* ds) { dm.CalcRunSpeeds(ds); };
    dm.ShowRunsOfAthlete(dm.Athletes);

    ASSERT_EQ(dm.Runs->RecordCount(), 1);
    EXPECT_GT(host.storedRunsShown, before);
    EXPECT_TRUE(host.enabled["DeleteRun"]);
    EXPECT_EQ(dm.Runs->FieldByName(QStringLiteral("Datenfeld"))->AsBytes(), blob);
    EXPECT_EQ(dm.Runs->FieldByName(QStringLiteral("Zeit1"))->AsString(), QStringLiteral("00:01’15’’250"));
    // Datum reads back as day.month.year with the time.
    EXPECT_EQ(dm.Runs->FieldByName(QStringLiteral("Datum"))->AsString(), QStringLiteral("01.05.2024 09:30:15"));
    // 300 / 75.25 × 3.6 = 14.35…, shown as 14.4.
    EXPECT_EQ(Speed(1), QStringLiteral("14.4"));
}

TEST_F(DataModuleTest, GroupLookupFilterAndTheBookmarkAfterANewAthlete)
{
    // Index fills 1 and 2, so Jugend is group 1 and Senioren group 2.
    Exec(QStringLiteral("insert into BGruppen (Bezeichnung) values ('Jugend')"));
    Exec(QStringLiteral("insert into BGruppen (Bezeichnung) values ('Senioren')"));
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("2"));
    AddAthlete(QStringLiteral("Berg"));
    AddAthlete(QStringLiteral("Cohn"), QStringLiteral("2"));
    OpenAll();
    // Abel in group 2 shows Senioren; Berg has no group, and GruppeF is null.
    EXPECT_EQ(dm.GruppeF->AsString(), QStringLiteral("Senioren"));
    dm.Athletes->Next();
    EXPECT_TRUE(dm.GruppeF->IsNull());
    // Berg's bookmark must survive the inserts below.
    qv::TBookmark keep = dm.Athletes->GetBookmark();

    // an unposted new row has no key: no start, no deletion, the placeholder
    host.frames.clear();
    dm.Athletes->Insert();
    EXPECT_EQ(host.frames, std::vector<int>{99});
    EXPECT_FALSE(host.enabled["StartButton"]);
    EXPECT_FALSE(host.enabled["DeleteAthlete"]);
    EXPECT_TRUE(host.enabled["ChangeAthlete"]);
    dm.Athletes->Cancel();

    // a new athlete, as the editor stores it
    dm.Athletes->AfterScroll = nullptr;
    dm.Athletes->Insert();
    dm.Athletes->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Dorn"));
    dm.Athletes->FieldByName(QStringLiteral("Geschl"))->SetAsInteger(-1);
    // The group number is read from the located group row: Jugend, index 1.
    ASSERT_TRUE(dm.Groups->Locate(QStringLiteral("Bezeichnung"), QStringLiteral("Jugend")));
    dm.Athletes->FieldByName(QStringLiteral("Gruppe"))->SetAsInteger(dm.Groups->FieldByName(QStringLiteral("Index"))->AsInteger());
    dm.Athletes->Post();
    EXPECT_TRUE(host.enabled["ChangeAthlete"]);
    EXPECT_EQ(dm.GruppeF->AsString(), QStringLiteral("Jugend"));
    // With the handler restored, GotoBookmark back to Berg fires it, and the run list's where line
    // names Berg's ID 2.
    dm.Athletes->AfterScroll = [this](TQuery* ds) { dm.ShowRunsOfAthlete(ds); };
    ASSERT_TRUE(dm.Athletes->BookmarkValid(keep));
    dm.Athletes->GotoBookmark(keep);
    EXPECT_EQ(dm.Athletes->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Berg"));
    EXPECT_EQ(dm.Runs->SQL[1], QStringLiteral("where REF_ID = 2"));

    // the group filter
    dm.Athletes->SQL.Clear();
    dm.Athletes->SQL.Add(QStringLiteral("select * from sportler"));
    dm.Athletes->SQL.Add(QStringLiteral("where Gruppe = 2"));
    // The filter keeps Abel and Cohn; the first of them shows Senioren.
    dm.Athletes->Open();
    dm.Athletes->First();
    EXPECT_EQ(dm.Athletes->RecordCount(), 2);
    EXPECT_EQ(dm.GruppeF->AsString(), QStringLiteral("Senioren"));
}

TEST_F(DataModuleTest, ReportReadsTheQueryThroughTheReadInterface)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.5, 0, 0, 0"));
    // PrintQuery is used only through DataSetRead and opened with whatever SQL it holds at this
    // point.
    qv::DataSetRead& rd = *dm.PrintQuery;
    rd.Open();
    EXPECT_EQ(rd.Name(), QStringLiteral("PrintQuery"));
    EXPECT_EQ(rd.RecordCount(), 1);
    // Names are found regardless of case: dif1 finds Dif1, a calculated float of 2.5 − 1.0 = 1.5.
    qv::FieldRead* f = rd.FindField(QStringLiteral("dif1"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Calculated());
    EXPECT_EQ(f->Kind(), qv::FieldKind::Float);
    EXPECT_EQ(f->AsString(), QStringLiteral("1.5"));
    // A repeated ID column of the join is named ID_1 and reads 1 here; an unknown name gives
    // nullptr.
    EXPECT_EQ(rd.FindField(QStringLiteral("ID_1"))->AsInteger(), 1);
    EXPECT_EQ(rd.FindField(QStringLiteral("nothing")), nullptr);
    // Next past the only row sets Eof, and the fields still read that row.
    rd.Next();
    EXPECT_TRUE(rd.Eof());
    EXPECT_EQ(rd.FindField(QStringLiteral("Name"))->AsString(), QStringLiteral("Abel"));
}

} // namespace

// CollectDataSets lists the queries of a live module by objectName; once the module is destroyed,
// none of the names gathered while it lived appear.
TEST(DataModuleReport, OffersItsQueriesToReportExpressions)
{
    QStringList names;
    {
        TDataModule dm;
        for (const TBRDataSetEntry& e : CollectDataSets(nullptr, true))
            names << e.name;
        EXPECT_TRUE(names.contains(dm.PrintQuery->objectName()));
        EXPECT_TRUE(names.contains(dm.Athletes->objectName()));
    }
    // Gone with the module.
    for (const TBRDataSetEntry& e : CollectDataSets(nullptr, true))
        EXPECT_FALSE(names.contains(e.name));
}
