// Stored runs: the row a finished run becomes, field by field, and its replay.
#include "app/rounds_frame.h"
#include "app/competition_frame.h"
#include "app/normal_frame.h"
#include "app/no_run_frame.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/adapter_driver.h"
#include "platform/db_engine.h"
#include "platform/convert.h"
#include "platform/application.h"
#include "styled/labels.h"
#include "tests/app/qvsim_device.h"
#include "tests/app/sim_run.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"
#include "platform/simulated_device.h"

#include <QDateTime>
#include <cmath>
#include <QElapsedTimer>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using qv::TQuery;

// Fixture giving each test its own data folder in a temporary directory, with a fresh data module,
// one athlete, and the groups and athletes tables open. The runs table therefore starts empty, and
// every stored run can be read back through dm->Runs.
class RunStorage : public SimRunTest {
protected:
    void SetUp() override
    {
        // The trailing slash matters because file names such as "units.db" are appended to this
        // folder directly.
        folder = dir.path() + QStringLiteral("/");
        dm = std::make_unique<TDataModule>();
        dm->SetDataFolder(folder);
        dm->CreateMissingTables();
        // dataModule points at the new module before the base SetUp runs, and form is used only
        // after that, so the window and this fixture work on the same tables.
        dataModule = dm.get();
        SimRunTest::SetUp();
        guardTicks = true;
        Exec("insert into sportler (Name, Vorname, Geschl) values ('Muster', 'Eva', 1)");
        dm->SetHost(form.get());
        dm->Groups->Open();
        dm->Athletes->Open();
    }
    void TearDown() override
    {
        // The host link is cut and the window destroyed before the module it refers to. The
        // folder's database handles are detached before the temporary directory goes away with the
        // fixture.
        dm->SetHost(nullptr);
        form.reset();
        dm.reset();
        qv::Database::ForFolder(folder).DetachAll();
        SimRunTest::TearDown();
    }
    void Exec(const char* sql) { qvtest::ExecSql(folder, QString::fromUtf8(sql)); }
    int Rows() const { return dm->Runs->RecordCount(); }
    // F, S and Blob read the current row of Runs, so tests position it, usually with Last(),
    // before reading.
    QVariant F(const char* name) const { return dm->Runs->FieldByName(QString::fromLatin1(name))->Value(); }
    QString S(const char* name) const { return dm->Runs->FieldByName(QString::fromLatin1(name))->AsString(); }
    QByteArray Blob() const { return dm->Runs->FieldByName(QStringLiteral("Datenfeld"))->AsBytes(); }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<TDataModule> dm;
};

TEST_F(RunStorage, ACompleteNormalRunBecomesOneRow)
{
    ASSERT_EQ(Rows(), 0);
    // The stored date is checked against a window from one second before the start to one second
    // after the store, so the check does not depend on the date's resolution.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Start's argument ends up in the row's Nummer field (7 here). Mask 1 is the athlete's start,
    // so gate 2 at 3.0 s gives FlZeit1 = 2.0 s and gate 4 at 7.0 s gives FlZeit2 = 6.0 s, while
    // FlZeit3 to FlZeit5 stay 0.
    Start(7);
    PassAt(1.0, 1);
    PassAt(3.0, 2);
    PassAt(7.0, 4);
    // The run ends by itself at its last gate, with no StartOrStop, and the row is stored in that
    // same tick.
    ASSERT_FALSE(form->Running());
    ASSERT_EQ(Rows(), 1);
    dm->Runs->Last();
    EXPECT_EQ(F("REF_ID").toInt(), dm->Athletes->FieldByName("ID")->AsInteger());
    const QDateTime stored = qv::FromTDateTime(dm->Runs->FieldByName("Datum")->AsDateTime());
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, QDateTime::currentDateTime().addSecs(1));
    EXPECT_EQ(F("Nummer").toInt(), 7);
    EXPECT_EQ(S("BA"), QStringLiteral("NRM"));
    const int dist[] = {10, 20, 30, 40, 50};
    const double fl[] = {2.0, 6.0, 0, 0, 0};
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dm->Runs->FieldByName(QStringLiteral("Distanz%1").arg(i))->AsInteger(), dist[i - 1]);
        EXPECT_EQ(dm->Runs->FieldByName(QStringLiteral("Zeit%1").arg(i))->AsString(), TimeText(fl[i - 1]));
        EXPECT_DOUBLE_EQ(dm->Runs->FieldByName(QStringLiteral("FlZeit%1").arg(i))->AsFloat(), fl[i - 1]);
    }
    // Time texts use U+2019 as separator, as the expected strings further down spell out.
    EXPECT_TRUE(S("Zeit1").contains(QChar(0x2019)));
    const QByteArray blob = Blob();
    // The blob is five leading bytes followed by one 9-byte record per entry: the zero record, the
    // start pass and the two gate passes.
    ASSERT_EQ(blob.size(), 5 + 9 * 4);
    EXPECT_EQ(blob.left(5), QByteArray("\x0a\x14\x1e\x28\x32", 5));
    // The first record is all zeros, and each stored record is the raw 9 bytes of the matching
    // in-memory record, which is what replay rebuilds the run from.
    EXPECT_EQ(blob.mid(5, 9), QByteArray(9, '\0'));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(blob.mid(5 + 9 * i, 9), QByteArray(reinterpret_cast<const char*>(TheRun().Records[static_cast<size_t>(i)].b.data()), 9));
    // the stored run is shown again by its frame
    EXPECT_TRUE(form->Frames.Normal->isVisibleTo(form.get()));
    // TotalTime[1] is the total at the second timed gate, 6.0 s.
    EXPECT_EQ(form->Frames.Normal->TotalTime[1]->text(), TimeText(6.0));
}

// Gate times as the device gives them: whole ticks of 1/57600 s, never
// rounded to hundredths or squeezed into single precision on the way to the table.
void ExpectDeviceTime(double stored, double nominal)
{
    // Half a tick, 0.5/57600 ≈ 8.7 µs, is the widest gap the nearest tick can have from the
    // nominal time.
    EXPECT_NEAR(stored, nominal, 0.5 / 57600) << "the tick nearest to " << nominal << " s";
    const double ticks = stored * 57600;
    // 2.2345 s is 128707.2 ticks, so the device reports 128707 and the stored value must be
    // exactly 128707/57600. Any rounding to hundredths or single precision leaves a fraction of a
    // tick here.
    EXPECT_NEAR(ticks, std::round(ticks), 1e-6) << stored << " s is no whole number of ticks";
}

// Times after the athlete's start pass at 1 s; none of them is whole in hundredths.
constexpr double kOdd[] = {2.2345, 4.0007, 5.1113, 6.9999, 8.0001};

TEST_F(RunStorage, NormalRunStoresEveryGateToTheTick)
{
    Start(63);  // start and five gates
    PassAt(1.0, 1);
    for (int k = 0; k < 5; ++k)
        PassAt(1.0 + kOdd[k], static_cast<uint8_t>(2 << k));
    ASSERT_FALSE(form->Running());
    ASSERT_EQ(Rows(), 1);
    dm->Runs->Last();
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        ExpectDeviceTime(dm->Runs->FieldByName(QStringLiteral("FlZeit%1").arg(i))->AsFloat(), kOdd[i - 1]);
    }
    // Texts round the stored tick to milliseconds: 4.0007 s is stored as 230440/57600 ≈ 4.000694 s
    // and shows 04''001, and 6.9999 s becomes 6.999896 s and shows 07''000.
    const QString texts[] = {u"00:00\u201902\u2019\u2019234"_s, u"00:00\u201904\u2019\u2019001"_s, u"00:00\u201905\u2019\u2019111"_s, u"00:00\u201907\u2019\u2019000"_s,
                             u"00:00\u201908\u2019\u2019000"_s};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(dm->Runs->FieldByName(QStringLiteral("Zeit%1").arg(i))->AsString(), texts[i - 1]) << i;
    // the replay from the stored records shows the same times and stages
    form->ShowStoredRun();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form->Frames.Normal->TotalTime[static_cast<size_t>(i)]->text(), texts[i]) << i;
    // The stage time is the difference of the two stored ticks, 4.000694 − 2.234496 ≈ 1.766 s.
    EXPECT_EQ(form->Frames.Normal->StageTimeText[1]->text(), u"00:00\u201901\u2019\u2019766"_s);
    EXPECT_EQ(form->Frames.Normal->Speed[0]->text(), u"v: 16.1 km/h"_s);  // 10 m in 2.2345 s
    EXPECT_EQ(form->Frames.Normal->Speed[1]->text(), u"40.8 km/h"_s);     // 20 m in 1.7662 s
}

TEST_F(RunStorage, CompetitionRunStoresBothLanesToTheTick)
{
    // Here masks 4 and 8 are the two lanes. They are stored in FlZeit3 and FlZeit4 and measured
    // from the start pass at 1.0 s.
    Start(13);
    PassAt(1.0, 1);
    PassAt(1.0 + kOdd[0], 4);
    PassAt(1.0 + kOdd[1], 8);
    ASSERT_FALSE(form->Running()) << "both lanes have a time";
    ASSERT_EQ(Rows(), 1);
    dm->Runs->Last();
    ExpectDeviceTime(F("FlZeit3").toDouble(), kOdd[0]);
    ExpectDeviceTime(F("FlZeit4").toDouble(), kOdd[1]);
    EXPECT_EQ(S("Zeit3"), u"00:00\u201902\u2019\u2019234"_s);
    EXPECT_EQ(S("Zeit4"), u"00:00\u201904\u2019\u2019001"_s);
    form->ShowStoredRun();
    EXPECT_EQ(form->Frames.Competition->Lane1Time->Caption(), u"00:00\u201902\u2019\u2019234"_s);
    EXPECT_EQ(form->Frames.Competition->Lane2Time->Caption(), u"00:00\u201904\u2019\u2019001"_s);
}

TEST_F(RunStorage, RoundsRunKeepsItsLapsToTheTickInTheRecords)
{
    // With Start(1), every pass is on mask 1: the first is the start and each later one a lap, and
    // the run ends only through StartOrStop.
    Start(1);
    PassAt(1.0, 1);
    PassAt(1.0 + kOdd[0], 1);
    PassAt(1.0 + kOdd[1], 1);
    form->Control.StartOrStop();
    ASSERT_EQ(Rows(), 1);
    dm->Runs->Last();
    // no numeric times in this mode: the records carry the passes
    const QByteArray blob = Blob();
    ASSERT_EQ(blob.size(), 5 + 9 * 4);
    // Reads a record's device time from its first four bytes as two little-endian 16-bit words,
    // with the high word weighted by 65535. Record 1 is the start pass, so lap k lies in record k
    // + 2.
    auto ticks = [&blob](int record) {
        const auto* b = reinterpret_cast<const uint8_t*>(blob.constData()) + 5 + 9 * record;
        return (b[0] + 256 * b[1]) + int64_t{65535} * (b[2] + 256 * b[3]);  // the device's two words
    };
    for (int k = 0; k < 2; ++k)
        ExpectDeviceTime(static_cast<double>(ticks(k + 2) - ticks(1)) / 57600, kOdd[k]);
    form->ShowStoredRun();
    auto* list = form->Frames.Rounds->LapList;
    // The list has one row for the start and one per lap. Column 1 holds the total and column 2
    // the lap time, 1.766 s for the second lap.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->text(1), u"00:00\u201902\u2019\u2019234"_s);
    EXPECT_EQ(list->topLevelItem(2)->text(1), u"00:00\u201904\u2019\u2019001"_s);
    EXPECT_EQ(list->topLevelItem(2)->text(2), u"00:00\u201901\u2019\u2019766"_s);
}

TEST_F(RunStorage, RunStoppedBeforeAnyGateStoresTheZeroRecordOnly)
{
    // Stopping right after the start still stores a row; its blob holds only the leading five
    // bytes and the zero record, and Zeit1 shows a zero time.
    Start(7);
    form->Control.StartOrStop();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Blob(), QByteArray("\x0a\x14\x1e\x28\x32", 5) + QByteArray(9, '\0'));
    EXPECT_EQ(S("Zeit1"), TimeText(0));
}

TEST_F(RunStorage, RoundsRunStoresTextZerosAndOnlyTheFirstDistance)
{
    // Distanz1 is set before Start so that the stored row takes 300.
    settings.Distanz1 = 300;
    Start(1);
    PassAt(1.0, 1);
    PassAt(6.0, 1);
    form->Control.StartOrStop();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(S("BA"), QStringLiteral("RND"));
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dm->Runs->FieldByName(QStringLiteral("Zeit%1").arg(i))->AsString(), QStringLiteral("0"));
        EXPECT_TRUE(dm->Runs->FieldByName(QStringLiteral("FlZeit%1").arg(i))->IsNull());
        EXPECT_EQ(dm->Runs->FieldByName(QStringLiteral("Distanz%1").arg(i))->AsInteger(), i == 1 ? 300 : 0);
    }
    EXPECT_EQ(Blob().left(5), QByteArray("\x2c\x14\x1e\x28\x32", 5));  // 300 m keeps its low byte in the blob
    // the replay lists the laps with the row's full distance
    auto* list = form->Frames.Rounds->LapList;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // The lap from 1.0 s to 6.0 s covers 300 m in 5 s, which is 60 m/s or 216.0 km/h.
    EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("216.0 km/h"));
}

TEST_F(RunStorage, ReplayUsesTheRowsDistancesAndLeavesTheSettingsAlone)
{
    settings.Distanz1 = 300;
    Start(7);
    PassAt(1.0, 1);
    PassAt(31.0, 2);
    PassAt(41.0, 4);
    ASSERT_EQ(Rows(), 1);
    // The settings change after the store, yet the replay must use the 300 m kept in the row and
    // must not write it back into settings.
    settings.Distanz1 = 12;
    form->ShowStoredRun();
    EXPECT_EQ(form->Frames.Normal->Speed[0]->text(), QStringLiteral("v: 36.0 km/h"));  // 300 m in 30 s
    EXPECT_EQ(form->Frames.Normal->Distance[0]->text(), QStringLiteral("Distanz: 300 m"));
    EXPECT_EQ(settings.Distanz1, 12);
}

TEST_F(RunStorage, RecalcAfterACompleteRunStoresASecondRowWithCurrentDistances)
{
    Start(7);
    PassAt(1.0, 1);
    PassAt(3.0, 2);
    PassAt(7.0, 4);
    ASSERT_EQ(Rows(), 1);
    settings.Distanz1 = 20;
    settings.Distanz2 = 40;
    // Ctrl+F5 recomputes the last run with the current distances and stores it as a new row,
    // leaving the first one in place; the measured times stay as they were.
    EXPECT_TRUE(form->HandleHotKey(Qt::Key_F5, Qt::ControlModifier));
    ASSERT_EQ(Rows(), 2);
    dm->Runs->Last();
    EXPECT_EQ(F("Distanz1").toInt(), 20);
    EXPECT_EQ(F("Distanz2").toInt(), 40);
    EXPECT_DOUBLE_EQ(F("FlZeit2").toDouble(), 6.0);
    // Speed[1] divides Distanz2 by the stage between the gates: 40 m over 7.0 − 3.0 = 4 s is 10
    // m/s, or 36.0 km/h.
    EXPECT_EQ(form->Frames.Normal->Speed[1]->text(), QStringLiteral("36.0 km/h"));
}

TEST_F(RunStorage, CompetitionReplayWithOneLaneMissing)
{
    Start(13);
    PassAt(1.0, 1);
    PassAt(4.5, 4);
    // Lane 2 never passes, so the run is stopped by hand. Lane 1 gets 4.5 − 1.0 = 3.5 s, while the
    // missing lane is stored as 0.0 and replayed as the invalid marker.
    form->Control.StartOrStop();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(S("BA"), QStringLiteral("WK"));
    EXPECT_DOUBLE_EQ(F("FlZeit3").toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(F("FlZeit4").toDouble(), 0.0);
    EXPECT_EQ(form->Frames.Competition->Lane1Time->Caption(), TimeText(3.5));
    EXPECT_EQ(form->Frames.Competition->Lane2Time->Caption(), QStringLiteral("-UNGUELTIG-"));
}

TEST_F(RunStorage, TrailingBlobBytesAreIgnoredOnReplay)
{
    Start(7);
    PassAt(1.0, 1);
    form->Control.StartOrStop();
    dm->Runs->Last();
    // Three extra bytes after the last whole 9-byte record are appended to the stored blob; replay
    // keeps only the zero record and the start pass.
    QByteArray blob = Blob() + QByteArray("\x01\x02\x03", 3);
    dm->Runs->Edit();
    dm->Runs->FieldByName("Datenfeld")->SetAsBytes(blob);
    dm->Runs->Post();
    form->ReplayRun(7);
    EXPECT_EQ(TheRun().Records.size(), 2u);
    // a blob too short for even the distances shows an empty run
    dm->Runs->Edit();
    // Two bytes cannot even hold the five leading bytes.
    dm->Runs->FieldByName("Datenfeld")->SetAsBytes(QByteArray("\x01\x02", 2));
    dm->Runs->Post();
    form->ReplayRun(7);
    EXPECT_TRUE(TheRun().Records.empty());
}

TEST_F(RunStorage, AFailedStoreKeepsTheRunForTheNextAttempt)
{
    Start(7);
    PassAt(1.0, 1);
    PassAt(3.0, 2);
    // the run table becomes unwritable just before the last gate
    QFile::setPermissions(folder + "units.db", QFileDevice::ReadOwner | QFileDevice::ReadUser);
    qvtest::MessageRecorder rec;
    PassAt(7.0, 4);
    // The failed store stops polling and the device's measurement at once.
    EXPECT_FALSE(form->Control.PollTimer->isActive());
    EXPECT_FALSE(dev->Measuring());
    EXPECT_TRUE(rec.messages().empty()) << "the error display waits until the tick is over";
    QCoreApplication::processEvents();
    ASSERT_EQ(rec.messages().size(), 1u);
    EXPECT_TRUE(rec.messages()[0].stopIcon);
    // the message says that the run is kept and how to store it
    EXPECT_TRUE(rec.texts()[0].contains(QStringLiteral("bleibt aber erhalten"))) << rec.texts()[0].toStdString();
    EXPECT_TRUE(rec.texts()[0].contains(QStringLiteral("Eingabetaste (Enter)"))) << rec.texts()[0].toStdString();
    EXPECT_EQ(TheRun().Records.size(), 4u) << "the run stays in memory";
    EXPECT_TRUE(form->Running()) << "the next stop stores it; a new start cannot drop it";
    // Once write permission is back, the next stop stores the kept run, with its measured 6.0 s at
    // gate 2, and shows no message.
    QFile::setPermissions(folder + "units.db", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    rec.clear();
    form->Control.StartOrStop();
    EXPECT_EQ(rec.texts(), QStringList());
    EXPECT_FALSE(form->Running());
    ASSERT_EQ(Rows(), 1);
    dm->Runs->Last();
    EXPECT_DOUBLE_EQ(F("FlZeit2").toDouble(), 6.0);
}

TEST_F(RunStorage, MovingInTheGridsDuringARunLeavesTheRunAlone)
{
    Start(7);
    PassAt(1.0, 1);
    PassAt(3.0, 2);
    PassAt(7.0, 4);
    ASSERT_EQ(Rows(), 1);
    Start(7);
    PassAt(1.0, 1);
    // A second run has begun with its start pass. Its records and start ticks are copied so the
    // checks below catch any change caused by moving the grid cursors.
    const auto records = TheRun().Records;
    const double start = TheRun().StartTicks;
    dm->Runs->First();
    dm->Athletes->First();
    EXPECT_EQ(TheRun().Records.size(), records.size());
    EXPECT_EQ(TheRun().StartTicks, start);
    // Gate 2 has no time yet. The pass at 2.5 s after the start at 1.0 s then gives 1.5 s, so the
    // live run kept its own start.
    EXPECT_DOUBLE_EQ(TheRun().GateTime(2), 0.0);
    PassAt(2.5, 2);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(2), 1.5);
    EXPECT_TRUE(form->Running());
}

TEST_F(RunStorage, AthleteWithoutRunsShowsThePlaceholder)
{
    // The fixture's athlete has no stored run, so replay shows the placeholder frame instead of
    // the normal one.
    form->ShowStoredRun();
    EXPECT_TRUE(form->Frames.NoRun->isVisibleTo(form.get()));
    EXPECT_FALSE(form->Frames.Normal->isVisibleTo(form.get()));
}

} // namespace

namespace {

// The whole road once, over the serial backend: qvsim on a pseudo-terminal
// with passes at set moments after the start command, the start key, the real
// 50 ms timer, the store.
TEST(SerialRun, QvsimAthleteStoresACompleteNormalRun)
{
    // Passes come at fixed seconds after the start command: start at 0.3 s, gate 2 at 0.6345 s and
    // gate 4 at 0.9007 s. FlZeit1 should therefore be 0.3345 s and FlZeit2 0.6007 s, which rounds
    // to 601 ms in Zeit2.
    qvtest::QvsimDevice sim({QStringLiteral("--no-athlete"), QStringLiteral("--pass"), QStringLiteral("0.3:1"),
                             QStringLiteral("--pass"), QStringLiteral("0.6345:2"), QStringLiteral("--pass"),
                             QStringLiteral("0.9007:4")});
    ASSERT_TRUE(sim.Started());

    qvtest::ScopedDataDir dir;
    const QString folder = dir.path();
    {
        TMeasurementSettings settings;
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.CreateMissingTables();
        TQuery ins(nullptr, QStringLiteral("Ins"));
        ins.DatabaseName = folder;
        ins.SQL.Add(QStringLiteral("insert into sportler (Name, Vorname) values ('Lauf', 'Lena')"));
        ins.ExecSQL();
        TMainWindow form(settings, &dm);
        dm.SetHost(&form);
        dm.Groups->Open();
        dm.Athletes->Open();
        form.show();  // reads app.ini: the configuration is set after it
        settings.Config = 7;
        QApplication::setActiveWindow(&form);
        // Starting depends on the serial device answering. The helper gets the key press, the
        // check for a running run, and the link to wait on.
        EXPECT_TRUE(qvtest::StartWhenTheDeviceAnswers([&] { QTest::keyClick(&form, Qt::Key_Return); },
                                                      [&] { return form.Running(); }, form.Session.Link))
            << "Enter starts the run";
        QElapsedTimer t;
        t.start();
        // Polls every 20 ms for up to 20 s while the real timer and the serial link carry the
        // passes. If the run never ends, the failure message gives the record count and start
        // ticks.
        while (form.Running() && t.elapsed() < 20000)
            QTest::qWait(20);
        EXPECT_FALSE(form.Running()) << "the athlete reached gate 3; records " << form.Control.Run().Records.size() << " start " << form.Control.Run().StartTicks;
        ASSERT_EQ(dm.Runs->RecordCount(), 1);
        dm.Runs->Last();
        ExpectDeviceTime(dm.Runs->FieldByName("FlZeit1")->AsFloat(), 0.3345);
        ExpectDeviceTime(dm.Runs->FieldByName("FlZeit2")->AsFloat(), 0.6007);
        EXPECT_EQ(dm.Runs->FieldByName("Zeit2")->AsString(), u"00:00\u201900\u2019\u2019601"_s);
        EXPECT_EQ(dm.Runs->FieldByName("Datenfeld")->AsBytes().size(), 5 + 9 * 4);
        // The host is detached while form and dm still exist; dm is declared before form, so form
        // is destroyed first at the closing brace.
        dm.SetHost(nullptr);
    }
    // Database handles are detached only after everything that used them is gone, and before dir
    // removes the folder.
    qv::Database::ForFolder(folder).DetachAll();
}

} // namespace
