// The data module: tables of a fresh data folder, the run list that follows
// the athlete, and the calculated columns.
#include "app/data_module.h"
#include "platform/convert.h"
#include "platform/format.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using qv::TQuery;

namespace {

struct FakeHost : TDatasHost {
    std::map<std::string, bool> enabled;
    std::vector<int> frames;
    int auswertungen = 0, refreshes = 0;
    void SetAendernEnabled(bool on) override { enabled["aendern"] = on; }
    void SetPatLoeschenEnabled(bool on) override { enabled["PatLoeschen"] = on; }
    void SetMessungloeschenEnabled(bool on) override { enabled["Messungloeschen"] = on; }
    void SetAlleLoeschenEnabled(bool on) override { enabled["AlleLoeschen"] = on; }
    void SetSpeedButton1Enabled(bool on) override { enabled["SpeedButton1"] = on; }
    void FrameShow(int mode) override { frames.push_back(mode); }
    void ShowAuswertung() override { ++auswertungen; }
    void RefreshRunGrid() override { ++refreshes; }
};

class DatasTest : public qvtest::TableFolderTest {
protected:
    void SetUp() override
    {
        dm.SetHost(&host);
        TableFolderTest::SetUp();
    }

    void OpenAll()
    {
        dm.Query4->Open();
        dm.Query1->Open();
    }
    QString Speed(int k) { return dm.Query2->FieldByName(QStringLiteral("Geschw_%1").arg(k))->AsString(); }

    FakeHost host;
};

TEST_F(DatasTest, AFreshFolderGetsTheThreeTablesInTheirLayout)
{
    for (const char* f : {"sportler.db", "units.db", "BGruppen.db"})
        EXPECT_TRUE(QFile::exists(folder + QString::fromLatin1(f))) << f;
    dm.ZaehleFelder->Open();
    EXPECT_EQ(dm.ZaehleFelder->FieldCount(), 8);
    dm.ZaehleFelder->Close();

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
    dm.CreateMissingTables();
    dm.Query1->Open();
    EXPECT_EQ(dm.Query1->RecordCount(), 1);
}

TEST_F(DatasTest, GroupIndexFillsItself)
{
    dm.Query4->Open();
    for (const char* g : {"Jugend", "Senioren", "Gäste"}) {
        dm.Query4->Insert();
        dm.Query4->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(QString::fromUtf8(g));
        dm.Query4->Post();
    }
    dm.Query4->Close();
    dm.Query4->Open();
    std::vector<int64_t> keys;
    for (dm.Query4->First(); !dm.Query4->Eof(); dm.Query4->Next())
        keys.push_back(dm.Query4->FieldByName(QStringLiteral("Index"))->AsInteger());
    EXPECT_EQ(keys, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_TRUE(dm.Query4->Locate(QStringLiteral("Bezeichnung"), QStringLiteral("Gäste")));
}

TEST_F(DatasTest, RunFieldOrderPutsTheCalculatedFieldsAfterTheTable)
{
    AddAthlete(QStringLiteral("Abel"));
    OpenAll();
    const char* order[] = {"ID", "Ref_ID", "Datum", "Nummer", "Bem", "Datenfeld", "Distanz1", "Distanz2", "Zeit1",
                           "Zeit2", "Zeit3", "Zeit4", "BA", "FlZeit1", "FlZeit2", "FlZeit3", "FlZeit4"};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(dm.Query2->FieldByName(QString::fromLatin1(order[i]))->Index(), i) << order[i];
    EXPECT_GT(dm.Query2->FieldByName(QStringLiteral("Geschw_1"))->Index(), 16);
    EXPECT_EQ(dm.GruppeF->DisplayLabel(), QStringLiteral("Gruppe"));
}

TEST_F(DatasTest, EmptyAthleteTableDisablesActionsAndShowsThePlaceholder)
{
    OpenAll();
    EXPECT_FALSE(host.enabled["aendern"]);
    EXPECT_FALSE(host.enabled["PatLoeschen"]);
    EXPECT_FALSE(host.enabled["SpeedButton1"]);
    ASSERT_FALSE(host.frames.empty());
    EXPECT_EQ(host.frames.back(), 99);
    EXPECT_FALSE(dm.Query2->Active());
}

TEST_F(DatasTest, AthleteWithoutRunsHasAnEmptyRunListAndNoDeletions)
{
    AddAthlete(QStringLiteral("Abel"));
    OpenAll();
    EXPECT_TRUE(host.enabled["aendern"]);
    EXPECT_TRUE(host.enabled["PatLoeschen"]);
    EXPECT_TRUE(host.enabled["SpeedButton1"]);
    EXPECT_TRUE(dm.Query2->Active());
    EXPECT_EQ(dm.Query2->RecordCount(), 0);
    EXPECT_FALSE(host.enabled["AlleLoeschen"]);
    EXPECT_FALSE(host.enabled["Messungloeschen"]);
    EXPECT_GE(host.auswertungen, 1);
    EXPECT_GE(host.refreshes, 1);
    EXPECT_EQ(dm.Query2->SQL.Text(), QStringLiteral("select * from units.db\nwhere REF_ID = 1"));
}

TEST_F(DatasTest, RunListFollowsTheAthleteAndStandsOnTheNewestRun)
{
    AddAthlete(QStringLiteral("Abel"));
    AddAthlete(QStringLiteral("Berg"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.0, 0, 0, 0"));
    AddRun(1, QStringLiteral("130, 20, 10, 10, 10, 10, 2.0, 3.0, 0, 0, 0"));
    AddRun(2, QStringLiteral("130, 30, 10, 10, 10, 10, 3.0, 4.0, 0, 0, 0"));
    OpenAll();
    EXPECT_EQ(dm.Query2->RecordCount(), 2);
    EXPECT_EQ(dm.Query2->FieldByName(QStringLiteral("Distanz1"))->AsInteger(), 20);
    EXPECT_TRUE(host.enabled["AlleLoeschen"]);
    EXPECT_TRUE(host.enabled["Messungloeschen"]);
    dm.Query1->Next();
    EXPECT_EQ(dm.Query2->RecordCount(), 1);
    EXPECT_EQ(dm.Query2->FieldByName(QStringLiteral("REF_ID"))->AsInteger(), 2);

    // deleting all runs of the athlete with the two lines the Parts use
    dm.Query2->SQL.Clear();
    dm.Query2->SQL.Add(QStringLiteral("delete from units.db"));
    dm.Query2->SQL.Add(QStringLiteral("where REF_ID = 2"));
    dm.Query2->ExecSQL();
    dm.Query1->First();
    dm.Query1->Next();
    EXPECT_EQ(dm.Query2->RecordCount(), 0);
    EXPECT_FALSE(host.enabled["AlleLoeschen"]);
}

TEST_F(DatasTest, SpeedColumns)
{
    struct Case {
        const char* values; // Nummer, Distanz1..5, FlZeit1..5
        const char* speeds[5];
    };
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
    for (const Case& c : cases)
        AddRun(1, QString::fromLatin1(c.values));
    OpenAll();
    dm.Query2->First();
    for (const Case& c : cases) {
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(Speed(k), QString::fromLatin1(c.speeds[k - 1])) << c.values << " Geschw_" << k;
        dm.Query2->Next();
    }
    // the decimal separator in force at the moment counts
    qv::DecimalSeparatorScope comma(QChar(','));
    dm.Query2->First();
    EXPECT_EQ(Speed(1), QStringLiteral("18,0"));
}

TEST_F(DatasTest, ReportDifferencesAndTheirFrames)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.2, 0, 4.5, 6.0"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 1.23456, 1.5, 0, NULL"));
    std::map<int, int> frames;
    dm.SetDifFrameWidth = [&](int d, int w) { frames[d] = w; };
    dm.DruckQuery1->SQL.Clear();
    dm.DruckQuery1->SQL.Add(QStringLiteral("select * from sportler s,units u "));
    dm.DruckQuery1->SQL.Add(QStringLiteral("where s.ID = 1 and u.REF_ID = s.ID"));
    dm.DruckQuery1->SQL.Add(QString());
    dm.DruckQuery1->Open();
    auto dif = [&](int d) { return dm.DruckQuery1->FieldByName(QStringLiteral("Dif%1").arg(d)); };

    EXPECT_DOUBLE_EQ(dif(1)->AsFloat(), 1.2);
    EXPECT_TRUE(dif(2)->IsNull()); // FlZeit3 is 0
    EXPECT_TRUE(dif(3)->IsNull() == false);
    EXPECT_DOUBLE_EQ(dif(3)->AsFloat(), 4.5);  // FlZeit4 - FlZeit3, each independently
    EXPECT_DOUBLE_EQ(dif(4)->AsFloat(), 1.5);
    EXPECT_EQ(frames, (std::map<int, int>{{1, 1}, {2, 0}, {3, 1}, {4, 1}}));

    dm.DruckQuery1->Next();
    EXPECT_DOUBLE_EQ(dif(1)->AsFloat(), 0.235); // rounded to 3 decimals
    EXPECT_DOUBLE_EQ(dif(2)->AsFloat(), 0.265);
    EXPECT_TRUE(dif(3)->IsNull());
    EXPECT_TRUE(dif(4)->IsNull());
    EXPECT_EQ(frames, (std::map<int, int>{{1, 1}, {2, 1}, {3, 0}, {4, 0}}));
    EXPECT_EQ(dm.DruckQuery1->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Abel"));
}

TEST_F(DatasTest, PrintQueriesOfTheGroupAndTheSortOrder)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddAthlete(QStringLiteral("Berg"), QStringLiteral("2"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.0, 5.0, 0, 0"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.0, 0, 0, 0"));
    AddRun(2, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.0, 3.0, 0, 0"));
    struct Case { QString where; QString order; std::vector<double> flZeit3; };
    const Case cases[] = {
        {QStringLiteral("where  s.ID = u.REF_ID"), QStringLiteral("order by flZeit3"), {0, 3, 5}},
        {QStringLiteral("where s.Gruppe = 1 and s.ID = u.REF_ID"), QStringLiteral("order by flZeit3"), {0, 5}},
        {QStringLiteral("where s.ID = 2 and u.REF_ID = s.ID"), QString(), {3}},
    };
    for (const Case& c : cases) {
        dm.DruckQuery1->SQL.Clear();
        dm.DruckQuery1->SQL.Add(QStringLiteral("select * from sportler s,units u "));
        dm.DruckQuery1->SQL.Add(c.where);
        dm.DruckQuery1->SQL.Add(c.order);
        dm.DruckQuery1->Open();
        std::vector<double> got;
        for (dm.DruckQuery1->First(); !dm.DruckQuery1->Eof(); dm.DruckQuery1->Next())
            got.push_back(dm.DruckQuery1->FieldByName(QStringLiteral("flZeit3"))->AsFloat());
        EXPECT_EQ(got, c.flZeit3) << c.where.toStdString();
    }
}

TEST_F(DatasTest, StoringARunWithDetachedHandlersThenReloading)
{
    AddAthlete(QStringLiteral("Abel"));
    OpenAll();
    int before = host.auswertungen;
    QByteArray blob;
    blob.append(char(10)).append(char(20)).append(char(44)).append(char(0)).append(char(0));
    blob.append(QByteArray(9, '\0'));
    blob.append(QByteArray::fromHex("ff00ee1122335566aa"));

    dm.Query2->AfterScroll = nullptr;
    dm.Query2->OnCalcFields = nullptr;
    dm.Query2->Insert();
    dm.Query2->FieldByName(QStringLiteral("REF_ID"))->SetAsInteger(dm.Query1->FieldByName(QStringLiteral("ID"))->AsInteger());
    dm.Query2->FieldByName(QStringLiteral("Datum"))->SetAsDateTime(qv::ToTDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15))));
    dm.Query2->FieldByName(QStringLiteral("Nummer"))->SetAsInteger(130);
    dm.Query2->FieldByName(QStringLiteral("Distanz1"))->SetAsInteger(300);
    dm.Query2->FieldByName(QStringLiteral("BA"))->SetAsString(QStringLiteral("NRM"));
    dm.Query2->FieldByName(QStringLiteral("Zeit1"))->SetAsString(QStringLiteral("00:01’15’’250"));
    dm.Query2->FieldByName(QStringLiteral("flZeit1"))->SetAsFloat(75.25);
    {
        qv::TBlobStream w(dm.Query2->FieldByName(QStringLiteral("Datenfeld")), qv::TBlobStreamMode::bmWrite);
        w.write(blob);
    }
    dm.Query2->Post(); // Query2AfterPost reopens the run list
    EXPECT_EQ(host.auswertungen, before); // no replay while storing
    dm.Query2->AfterScroll = [this](TQuery* ds) { dm.Query2AfterScroll(ds); };
    dm.Query2->OnCalcFields = [this](TQuery* ds) { dm.Query2CalcFields(ds); };
    dm.Query1AfterScroll(dm.Query1);

    ASSERT_EQ(dm.Query2->RecordCount(), 1);
    EXPECT_GT(host.auswertungen, before);
    EXPECT_TRUE(host.enabled["Messungloeschen"]);
    EXPECT_EQ(dm.Query2->FieldByName(QStringLiteral("Datenfeld"))->AsBytes(), blob);
    EXPECT_EQ(dm.Query2->FieldByName(QStringLiteral("Zeit1"))->AsString(), QStringLiteral("00:01’15’’250"));
    EXPECT_EQ(dm.Query2->FieldByName(QStringLiteral("Datum"))->AsString(), QStringLiteral("01.05.2024 09:30:15"));
    EXPECT_EQ(Speed(1), QStringLiteral("14.4"));
}

TEST_F(DatasTest, GroupLookupFilterAndTheBookmarkAfterANewAthlete)
{
    Exec(QStringLiteral("insert into BGruppen (Bezeichnung) values ('Jugend')"));
    Exec(QStringLiteral("insert into BGruppen (Bezeichnung) values ('Senioren')"));
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("2"));
    AddAthlete(QStringLiteral("Berg"));
    AddAthlete(QStringLiteral("Cohn"), QStringLiteral("2"));
    OpenAll();
    EXPECT_EQ(dm.GruppeF->AsString(), QStringLiteral("Senioren"));
    dm.Query1->Next();
    EXPECT_TRUE(dm.GruppeF->IsNull());
    qv::TBookmark keep = dm.Query1->GetBookmark();

    // an unposted new row has no key: no start, no deletion, the placeholder
    host.frames.clear();
    dm.Query1->Insert();
    EXPECT_EQ(host.frames, std::vector<int>{99});
    EXPECT_FALSE(host.enabled["SpeedButton1"]);
    EXPECT_FALSE(host.enabled["PatLoeschen"]);
    EXPECT_TRUE(host.enabled["aendern"]);
    dm.Query1->Cancel();

    // a new athlete, as the editor stores it
    dm.Query1->AfterScroll = nullptr;
    dm.Query1->Insert();
    dm.Query1->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Dorn"));
    dm.Query1->FieldByName(QStringLiteral("Geschl"))->SetAsInteger(-1);
    ASSERT_TRUE(dm.Query4->Locate(QStringLiteral("Bezeichnung"), QStringLiteral("Jugend")));
    dm.Query1->FieldByName(QStringLiteral("Gruppe"))->SetAsInteger(dm.Query4->FieldByName(QStringLiteral("Index"))->AsInteger());
    dm.Query1->Post();
    EXPECT_TRUE(host.enabled["aendern"]);
    EXPECT_EQ(dm.GruppeF->AsString(), QStringLiteral("Jugend"));
    dm.Query1->AfterScroll = [this](TQuery* ds) { dm.Query1AfterScroll(ds); };
    ASSERT_TRUE(dm.Query1->BookmarkValid(keep));
    dm.Query1->GotoBookmark(keep);
    EXPECT_EQ(dm.Query1->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Berg"));
    EXPECT_EQ(dm.Query2->SQL[1], QStringLiteral("where REF_ID = 2"));

    // the group filter
    dm.Query1->SQL.Clear();
    dm.Query1->SQL.Add(QStringLiteral("select * from sportler"));
    dm.Query1->SQL.Add(QStringLiteral("where Gruppe = 2"));
    dm.Query1->Open();
    dm.Query1->First();
    EXPECT_EQ(dm.Query1->RecordCount(), 2);
    EXPECT_EQ(dm.GruppeF->AsString(), QStringLiteral("Senioren"));
}

TEST_F(DatasTest, ReportReadsTheQueryThroughTheReadInterface)
{
    AddAthlete(QStringLiteral("Abel"), QStringLiteral("1"));
    AddRun(1, QStringLiteral("130, 10, 10, 10, 10, 10, 1.0, 2.5, 0, 0, 0"));
    qv::DataSetRead& rd = *dm.DruckQuery1;
    rd.Open();
    EXPECT_EQ(rd.Name(), QStringLiteral("DruckQuery1"));
    EXPECT_EQ(rd.RecordCount(), 1);
    qv::FieldRead* f = rd.FindField(QStringLiteral("dif1"));
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Calculated());
    EXPECT_EQ(f->Kind(), qv::FieldKind::Float);
    EXPECT_EQ(f->AsString(), QStringLiteral("1.5"));
    EXPECT_EQ(rd.FindField(QStringLiteral("ID_1"))->AsInteger(), 1);
    EXPECT_EQ(rd.FindField(QStringLiteral("nothing")), nullptr);
    rd.Next();
    EXPECT_TRUE(rd.Eof());
    EXPECT_EQ(rd.FindField(QStringLiteral("Name"))->AsString(), QStringLiteral("Abel"));
}

} // namespace
