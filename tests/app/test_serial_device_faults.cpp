// Whole runs over the serial backend against qvsim in its fault modes: a
// device that keeps its events across reset and start, a silent spell in the
// middle of a run, a stray byte. The main window runs on its real timer, Enter
// or the start button starts, and a message a run raises is a real box on
// screen that nobody answers.
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/db_engine.h"
#include "app/rounds_frame.h"
#include "tests/app/qvsim_device.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The records of a stored run's blob, after the five distance bytes.
std::vector<QByteArray> Records(const QByteArray& blob)
{
    std::vector<QByteArray> r;
    for (qsizetype at = 5; at + 9 <= blob.size(); at += 9)
        r.push_back(blob.mid(at, 9));
    return r;
}

int32_t RecordTicks(const QByteArray& rec) { return DecodeTicks(reinterpret_cast<const uint8_t*>(rec.constData())); }
uint16_t RecordTot(const QByteArray& rec)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(rec[7]) | static_cast<uint8_t>(rec[8]) << 8);
}

// The message boxes on screen, as a user sees them; none is answered here.
QList<QMessageBox*> OpenBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}

// Real boxes instead of the tests' answering hook while it lives. A box that
// waits for its answer would hold the test as it holds a user: it is named as
// a failure and closed.
class RealBoxes {
public:
    RealBoxes() : old_(qv::GetMessageHook())
    {
        qv::SetMessageHook(nullptr);
        watch_.setInterval(200);
        QObject::connect(&watch_, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "a box waits for its answer: " << box->text().toStdString();
                box->done(QMessageBox::Ok);
            }
        });
        watch_.start();
    }
    ~RealBoxes()
    {
        qv::SetMessageHook(old_);
        for (QMessageBox* box : OpenBoxes())
            box->close();
    }
    RealBoxes(const RealBoxes&) = delete;
    RealBoxes& operator=(const RealBoxes&) = delete;

private:
    qv::MessageHook old_;
    QTimer watch_;
};

class SerialFaults : public ::testing::Test {
protected:
    // A data folder with one athlete, the main window on it, mode 7 (start and
    // two gates); `options` go to qvsim.
    void Open(const QStringList& options)
    {
        sim = std::make_unique<qvtest::QvsimDevice>(options);
        ASSERT_TRUE(sim->Started());
        folder = dir.path() + QStringLiteral("/");
        dm = std::make_unique<TDataModule>();
        dm->SetDataFolder(folder);
        dm->CreateMissingTables();
        qvtest::ExecSql(folder, QStringLiteral("insert into sportler (Name, Vorname) values ('Lauf', 'Lena')"));
        form = std::make_unique<TMainWindow>(settings, dm.get());
        dm->SetHost(form.get());
        form->show();  // reads app.ini: the configuration is set after it
        settings.Config = 7;
        QApplication::setActiveWindow(form.get());
    }
    void TearDown() override
    {
        if (form) {
            dm->SetHost(nullptr);
            form.reset();
            dm.reset();
            qv::Database::ForFolder(folder).DetachAll();
        }
        sim.reset();
    }
    bool StartRun(const std::function<void()>& start)
    {
        return qvtest::StartWhenTheDeviceAnswers(start, [this] { return form->Running(); }, form->Session.Link);
    }
    // Enter, then the real timer until the run stops by itself (false after
    // 60 s, far beyond any of these runs' last pass).
    bool MeasureOneRun()
    {
        if (!StartRun([this] { QTest::keyClick(form.get(), Qt::Key_Return); }))
            return false;
        QElapsedTimer t;
        t.start();
        while (form->Running() && t.elapsed() < 60000)
            QTest::qWait(20);
        return !form->Running();
    }
    double Stored(int row, const char* field)
    {
        dm->Runs->First();
        for (int i = 0; i < row; ++i)
            dm->Runs->Next();
        return dm->Runs->FieldByName(QString::fromLatin1(field))->AsFloat();
    }
    std::vector<QByteArray> StoredRecords(int row)
    {
        dm->Runs->First();
        for (int i = 0; i < row; ++i)
            dm->Runs->Next();
        return Records(dm->Runs->FieldByName(QStringLiteral("Datenfeld"))->AsBytes());
    }

    qvtest::ScopedDataDir dir;
    QString folder;
    std::unique_ptr<qvtest::QvsimDevice> sim;
    std::unique_ptr<TDataModule> dm;
    TMeasurementSettings settings;
    std::unique_ptr<TMainWindow> form;
};

class KeptBuffer : public SerialFaults, public ::testing::WithParamInterface<bool> {};

TEST_P(KeptBuffer, FirstResetOnTheOpenLinkAndNoPassOfTheLastRunTakenAgain)
{
    QStringList options{"--no-athlete", "--keep-buffer", "--log", "--pass", "0.2:1", "--pass", "0.5:2", "--pass", "0.9:4"};
    if (GetParam())
        options << "--restart-count";
    Open(options);
    ASSERT_TRUE(MeasureOneRun());
    const QStringList log = sim->Lines();
    const auto reset = log.indexOf(QStringLiteral("XX"));
    const auto start = log.indexOf(QStringLiteral("S\\x01"));
    ASSERT_GE(start, 0) << log.join(' ').toStdString();
    EXPECT_TRUE(reset >= 0 && reset < start) << "the first run's reset reaches the device: " << log.join(' ').toStdString();

    ASSERT_TRUE(MeasureOneRun()) << "the second run ends at gate 3 too";
    ASSERT_EQ(dm->Runs->RecordCount(), 2);
    const auto first = StoredRecords(0);
    const auto second = StoredRecords(1);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u) << "the opening record and its own three passes";
    for (size_t i = 1; i < second.size(); ++i)
        EXPECT_EQ(std::count(first.begin(), first.end(), second[i]), 0) << "record " << i << " is the last run's";
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_NEAR(Stored(row, "FlZeit1"), 0.3, 1e-6);
        EXPECT_NEAR(Stored(row, "FlZeit2"), 0.7, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(CountGoesOnOrRestarts, KeptBuffer, ::testing::Bool());

TEST_F(SerialFaults, ASilentSpellCostsNoGateAndItsMessageWaitsForNoOne)
{
    // silent from 1.5 s to 3.5 s after the start: a clock read fails for sure,
    // while gates 2 and 3 are passed (the clock is read once the start at
    // 0.3 s is taken, long before)
    Open({"--no-athlete", "--pass", "0.3:1", "--silence", "1.5:3.5", "--pass", "1.9:2", "--pass", "2.3:4"});
    RealBoxes boxes;
    ASSERT_TRUE(MeasureOneRun()) << "the gates kept by the device end the run, with the message left open";
    const auto shown = OpenBoxes();
    // one box, also where a busy machine makes a clock read late
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->text(), QStringLiteral("Fehler ReadTime"));
    EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("Quorvelstange"));
    ASSERT_EQ(dm->Runs->RecordCount(), 1);
    EXPECT_NEAR(Stored(0, "FlZeit1"), 1.6, 1e-6);
    EXPECT_NEAR(Stored(0, "FlZeit2"), 2.0, 1e-6);
}

TEST_F(SerialFaults, AStrayByteBeforeTheStartCostsNoPass)
{
    // Socket 3 is passed early (the frame ignores it, the device keeps it),
    // then a stray byte arrives before any clock read: it is the reply's own
    // letter "W", and read as one it shifts the kept record into a sequence
    // number far beyond every real one.
    Open({"--no-athlete", "--pass", "0.1:4", "--stray", "0.2:0x57", "--pass", "0.4:1", "--pass", "0.6:2", "--pass",
          "0.8:4"});
    ASSERT_TRUE(MeasureOneRun());
    ASSERT_EQ(dm->Runs->RecordCount(), 1);
    EXPECT_NEAR(Stored(0, "FlZeit1"), 0.2, 1e-6);
    EXPECT_NEAR(Stored(0, "FlZeit2"), 0.4, 1e-6);
    const auto records = StoredRecords(0);
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(records[i][7]), i) << "sequence numbers 1 to 4, nothing else";
}

// A rounds run (socket 1) of 15 laps under one fault or a mix of them. The
// start button starts and stops it; whatever box the faults raise stays open,
// unanswered, to the end. Every pass the device reported is stored once, in
// order, at its exact time.
struct FaultCase {
    const char* name;
    QStringList faults;    // qvsim options
    double spacing;        // seconds between two laps
    int runs;              // more than one: the device keeps the last run's events
    // A silence longer than the poll's wait of 1 s fails a clock read for sure
    // and shows its box (the clock is read once the first pass at 0.5 s is
    // taken: the silences start 1.8 s later); a shorter one may fall inside
    // that wait unseen.
    bool silence;
};

class RoundsUnderFaults : public SerialFaults, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RoundsUnderFaults, EveryPassStoredOnceAtItsTimeWhileTheBoxStaysOpen)
{
    const FaultCase& c = GetParam();
    constexpr int kLaps = 15;
    std::vector<double> passes;
    QStringList options = c.faults;
    options << "--no-athlete";
    for (int i = 0; i < kLaps; ++i) {
        passes.push_back(0.5 + c.spacing * i);
        options << "--pass" << QStringLiteral("%1:1").arg(passes.back());
    }
    Open(options);
    settings.Config = 1;
    RealBoxes boxes;
    for (int run = 0; run < c.runs; ++run) {
        SCOPED_TRACE(run);
        const qsizetype before = OpenBoxes().size();
        ASSERT_TRUE(StartRun([this] { QTest::mouseClick(form->StartButton, Qt::LeftButton); }));
        // Every lap on the list, and then the box shown for 10 s, as a coach
        // at the track leaves it. A lap the program lost never comes: the
        // wait ends after two minutes then, however slow the machine.
        QElapsedTimer t, boxOpen;
        t.start();
        // the box of the last run's silence, still open, stands for this one's
        if (before > 0)
            boxOpen.start();
        auto lapsShown = [&] { return form->Frames.Rounds->LapList->topLevelItemCount() >= kLaps; };
        while (!lapsShown() || (c.silence && !boxOpen.isValid()) || (boxOpen.isValid() && boxOpen.elapsed() < 10000)) {
            QTest::qWait(20);
            if (!boxOpen.isValid() && OpenBoxes().size() > before)
                boxOpen.start();
            if (t.elapsed() > 120000)
                break;
        }
        if (c.silence)
            EXPECT_TRUE(boxOpen.isValid()) << "the silence shows its message";
        EXPECT_LE(OpenBoxes().size(), 1) << "no box over another";
        QTest::mouseClick(form->StartButton, Qt::LeftButton);
        ASSERT_FALSE(form->Running());
        EXPECT_EQ(form->Frames.Rounds->LapList->topLevelItemCount(), kLaps);

        ASSERT_EQ(dm->Runs->RecordCount(), run + 1);
        const auto records = StoredRecords(run);
        ASSERT_EQ(records.size(), static_cast<size_t>(kLaps + 1)) << "the opening record and every lap, once";
        EXPECT_EQ(records[0], QByteArray(9, '\0'));
        for (int i = 1; i <= kLaps; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(static_cast<uint8_t>(records[i][5]), 1);
            if (i > 1) {
                EXPECT_GT(RecordTot(records[i]), RecordTot(records[i - 1])) << "in order";
                EXPECT_NEAR((RecordTicks(records[i]) - RecordTicks(records[1])) / 57600.0, passes[i - 1] - passes[0],
                            1.0 / 57600.0);
            }
        }
    }
    const auto shown = OpenBoxes();
    if (c.silence)
        EXPECT_EQ(shown.size(), 1) << "one box, however many runs fell silent, still open";
    for (QMessageBox* box : shown) {
        EXPECT_EQ(box->text(), QStringLiteral("Fehler ReadTime"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Quorvelstange"));
    }
}

const FaultCase kFaultCases[] = {
    {"Silence04", {"--silence", "1.3:1.7"}, 0.5, 1, false},
    // The device keeps six passes. Between the last poll before a silence
    // and the first after it (the silence, the lost poll's second, a tick)
    // come at most four laps here, so a machine that polls seconds late
    // still loses none.
    {"Silence3", {"--silence", "2.3:5.3"}, 1.3, 1, true},
    {"StrayW", {"--stray", "2.0:0x57", "--stray", "4.1:0x57"}, 0.5, 1, false},
    {"StrayTAndZero", {"--stray", "1.6:0x54", "--stray", "3.2:0x00"}, 0.5, 1, false},
    {"KeptBufferSilenceStray", {"--keep-buffer", "--silence", "2.3:3.8", "--stray", "4.3:0x57"}, 1.0, 2, true},
    {"RestartedCountSilence3Stray",
     {"--keep-buffer", "--restart-count", "--silence", "2.3:5.3", "--stray", "6.0:0x54"}, 1.3, 2, true},
};

TEST_F(SerialFaults, OneReadTimeBoxAtATimeAndOneOkClosesIt)
{
    // Each run falls silent long enough to fail a clock read for sure, and
    // late enough that a slow machine has seen the start pass before it.
    Open({"--no-athlete", "--pass", "0.3:1", "--silence", "1.5:3.5", "--pass", "3.9:2", "--pass", "4.3:4"});
    RealBoxes boxes;
    auto measure = [this] {
        QApplication::setActiveWindow(form.get());  // back from a box
        return StartRun([this] { QTest::keyClick(form.get(), Qt::Key_Return); }) &&
               QTest::qWaitFor([this] { return !form->Running(); }, 60000);
    };
    ASSERT_TRUE(measure());
    ASSERT_TRUE(QTest::qWaitFor([] { return OpenBoxes().size() == 1; }, 60000));
    // left open, the box stands for the next silence too
    ASSERT_TRUE(measure());
    QTest::qWait(50);  // a box asked for by the run's last ticks is on screen by now
    auto shown = OpenBoxes();
    ASSERT_EQ(shown.size(), 1) << "two silences, one box";
    EXPECT_EQ(shown[0]->text(), QStringLiteral("Fehler ReadTime"));
    // one OK and it is gone; the next silence shows a box again
    QTest::mouseClick(shown[0]->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return OpenBoxes().isEmpty(); }, 60000));
    ASSERT_TRUE(measure());
    EXPECT_TRUE(QTest::qWaitFor([] { return OpenBoxes().size() == 1; }, 60000));
    EXPECT_EQ(dm->Runs->RecordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Faults, RoundsUnderFaults, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

} // namespace

namespace {

// A normal run (start and two gates) with a short and a long silence around
// its gates: it ends at its last gate by itself, with its exact times, whether
// or not the silence's message is on screen.
struct NormalSilence {
    const char* name;
    const char* silence;
    double gate2, gate3;  // seconds after the start socket at 0.3 s
};

class NormalRunUnderSilence : public SerialFaults, public ::testing::WithParamInterface<NormalSilence> {};

TEST_P(NormalRunUnderSilence, StoredWithoutAClick)
{
    const NormalSilence& c = GetParam();
    Open({"--no-athlete", "--silence", c.silence, "--pass", "0.3:1", "--pass", QStringLiteral("%1:2").arg(0.3 + c.gate2),
          "--pass", QStringLiteral("%1:4").arg(0.3 + c.gate3)});
    RealBoxes boxes;
    ASSERT_TRUE(MeasureOneRun()) << "the gates kept by the device end the run";
    for (QMessageBox* box : OpenBoxes())
        EXPECT_EQ(box->text(), QStringLiteral("Fehler ReadTime"));
    ASSERT_EQ(dm->Runs->RecordCount(), 1);
    EXPECT_NEAR(Stored(0, "FlZeit1"), c.gate2, 1e-6);
    EXPECT_NEAR(Stored(0, "FlZeit2"), c.gate3, 1e-6);
    EXPECT_EQ(StoredRecords(0).size(), 4u);
}

const NormalSilence kNormalSilences[] = {
    {"Silence04BetweenTheGates", "0.6:1.0", 0.5, 0.9},
    {"Silence3OverBothGates", "0.6:3.6", 0.7, 1.7},
};

INSTANTIATE_TEST_SUITE_P(Silences, NormalRunUnderSilence, ::testing::ValuesIn(kNormalSilences),
                         [](const ::testing::TestParamInfo<NormalSilence>& i) { return std::string(i.param.name); });

} // namespace
