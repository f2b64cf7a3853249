// Whole runs through the device session, the run control and the run on the
// in-process device model, with no window: what a window would show and
// store is what the control reports to its listener.
#include "app/measurement_settings.h"
#include "app/run_control.h"
#include "tests/app/sim_device_fixture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>


namespace {

// Keeps what the control reports; stores the rows it is handed.
class RecordingListener final : public TRunListener {
public:
    bool MayStartRun() override { return true; }
    void RunOpening() override { ++opened; }
    void ShowRunning(bool running) override { runningShown = running; }
    void ShowOpened(const TRun&) override {}
    void ShowMode(int) override {}
    void ShowTaken(const TRun& run, const TRunStep& step, bool) override
    {
        taken.push_back(run.Records.back());
        laps += step.Lap ? 1 : 0;
    }
    void ShowPolling(const TRun&) override {}
    void ShowElapsed(const TRun&, double seconds) override { elapsed = seconds; }
    void ShowClockLost() override { ADD_FAILURE() << "clock lost"; }
    void ShowTickFailure(std::exception_ptr) override { ADD_FAILURE() << "a tick failed"; }
    void ShowEnded() override {}
    void StoreRun(const TRun& run) override { stored.push_back(run.StoredRow()); }
    void ShowStored() override {}
    void ShowOnClocks(const TRun&, double) override {}
    void ShowLamp(bool) override {}

    int opened = 0;
    bool runningShown = false;
    std::vector<TEventRecord> taken;
    int laps = 0;
    double elapsed = -1.0;
    std::vector<TStoredRun> stored;
};

class RunWithoutWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // not even a GUI application: no window could be made here
        ASSERT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
        settings.PlausMin = 400;
        settings.ManualActivation = false;
        // no error boxes from the adapter layer, as the program has it
        session.Link.PortStatus = 1;
        session.Link.ErrorReport = false;
    }
    void Start(uint8_t mode)
    {
        settings.Config = mode;
        control.StartOrStop();
        ASSERT_TRUE(control.Running());
        ASSERT_TRUE(listener.runningShown);
        dev->AdvanceClock(0.5);
    }
    // A pass `seconds` after the start, then one poll tick and one clock tick.
    void PassAt(double seconds, uint8_t mask)
    {
        const double now = (dev->Ticks() - dev->StartTicks()) / 57600.0;
        if (seconds > now)
            dev->AdvanceClock(seconds - now + 1e-4);
        dev->PassAfterStart(seconds, mask);
        control.PollFlip = 0;
        control.PollTick();
        control.PollTick();
    }

    qvtest::ScopedSimDevice dev{qvtest::ScopedSimDevice::Clock::Manual};
    TDeviceSession session;
    TMeasurementSettings settings;  // distances 10, 20, 30, 40 and 50 m
    RecordingListener listener;
    TRunControl control{session, settings, listener};
};

TEST_F(RunWithoutWindow, NormalRunStopsAtTheLastGateAndIsStored)
{
    Start(7);
    PassAt(1.0, 1);
    EXPECT_NE(control.Run().StartTicks, 0.0);
    EXPECT_GT(listener.elapsed, 0.0) << "the clock is read once the start is seen";
    PassAt(3.0, 2);
    EXPECT_TRUE(control.Running());
    PassAt(7.0, 4);
    EXPECT_FALSE(control.Running()) << "mode 7 ends at gate 3";
    EXPECT_FALSE(control.Polling());
    EXPECT_FALSE(dev->Measuring());
    EXPECT_FALSE(listener.runningShown);

    const TRun& run = control.Run();
    EXPECT_DOUBLE_EQ(run.GateTime(2), 2.0);
    EXPECT_DOUBLE_EQ(run.GateTime(3), 6.0);
    ASSERT_EQ(listener.stored.size(), 1u);
    const TStoredRun& row = listener.stored[0];
    EXPECT_EQ(row.Mode, 7);
    EXPECT_EQ(row.ModeName, QStringLiteral("NRM"));
    EXPECT_EQ(row.Distances, (std::array<int32_t, 5>{10, 20, 30, 40, 50}));
    EXPECT_EQ(row.TimeTexts[0], u"00:00\u201902\u2019\u2019000");
    EXPECT_EQ(row.TimeTexts[1], u"00:00\u201906\u2019\u2019000");
    EXPECT_EQ(row.TimeTexts[2], u"00:00\u201900\u2019\u2019000");
    ASSERT_TRUE(row.HasTimes);
    EXPECT_DOUBLE_EQ(row.Times[0], 2.0);
    EXPECT_DOUBLE_EQ(row.Times[1], 6.0);
    // the distance bytes, then the opening record and the three passes as read
    ASSERT_EQ(row.Blob.size(), 5 + 4 * 9);
    EXPECT_EQ(row.Blob.left(5), QByteArray("\x0a\x14\x1e\x28\x32", 5));
    ASSERT_EQ(listener.taken.size(), 4u);
    EXPECT_EQ(listener.taken[0].b, (std::array<uint8_t, 9>{}));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(row.Blob.mid(5 + 9 * static_cast<int>(i), 9),
                  QByteArray(reinterpret_cast<const char*>(listener.taken[i].b.data()), 9));

    // the stored row, replayed, is the same run
    std::array<uint8_t, 5> blobDistances{};
    const TRun replayed = TRun::Replayed(row.Mode, StoredRunRecords(row.Blob, blobDistances), row.Distances, 400);
    EXPECT_EQ(blobDistances, (std::array<uint8_t, 5>{10, 20, 30, 40, 50}));
    EXPECT_EQ(replayed.StartTicks, run.StartTicks);
    EXPECT_EQ(replayed.GateTimes, run.GateTimes);
    EXPECT_TRUE(replayed.Finished());
}

// A barrier broken twice (an arm, then the body) keeps its first pass: the
// second is stored with the others and changes no time, live or replayed.
TEST_F(RunWithoutWindow, ASocketPassedTwiceKeepsItsFirstPass)
{
    Start(7);
    PassAt(1.0, 1);
    PassAt(1.08, 1);
    PassAt(3.0, 2);
    PassAt(3.08, 2);
    EXPECT_TRUE(control.Running()) << "socket 2 again is no socket 3";
    PassAt(7.0, 4);
    EXPECT_FALSE(control.Running());

    const TRun& run = control.Run();
    EXPECT_EQ(run.StartTicks, 1.0 * 57600 + dev->StartTicks());
    EXPECT_DOUBLE_EQ(run.GateTime(2), 2.0);
    EXPECT_DOUBLE_EQ(run.GateTime(3), 6.0);
    EXPECT_DOUBLE_EQ(run.StageTime(3), 4.0);
    ASSERT_EQ(listener.stored.size(), 1u);
    const TStoredRun& row = listener.stored[0];
    EXPECT_EQ(row.TimeTexts[0], u"00:00\u201902\u2019\u2019000");
    EXPECT_EQ(row.TimeTexts[1], u"00:00\u201906\u2019\u2019000");
    ASSERT_TRUE(row.HasTimes);
    EXPECT_DOUBLE_EQ(row.Times[0], 2.0);
    EXPECT_DOUBLE_EQ(row.Times[1], 6.0);
    EXPECT_EQ(row.Blob.size(), 5 + 6 * 9) << "every pass is kept, the second ones too";

    std::array<uint8_t, 5> blobDistances{};
    const TRun replayed = TRun::Replayed(row.Mode, StoredRunRecords(row.Blob, blobDistances), row.Distances, 400);
    EXPECT_EQ(replayed.StartTicks, run.StartTicks);
    EXPECT_EQ(replayed.GateTimes, run.GateTimes);
    EXPECT_TRUE(replayed.Finished());
}

TEST_F(RunWithoutWindow, RoundsRunCountsLapsOutsideTheLockTimeUntilStopped)
{
    Start(1);
    PassAt(1.0, 1);  // the start
    PassAt(2.0, 1);  // lap 1.0 s
    PassAt(2.2, 1);  // inside the lock time: recorded, no lap
    PassAt(3.5, 1);  // lap 1.5 s
    EXPECT_TRUE(control.Running()) << "rounds never end by themselves";
    control.StartOrStop();
    EXPECT_FALSE(control.Running());

    const TRun& run = control.Run();
    ASSERT_EQ(run.Laps.size(), 3u);
    EXPECT_TRUE(run.Laps[0].Start);
    EXPECT_DOUBLE_EQ(run.Laps[1].Total, 1.0);
    EXPECT_DOUBLE_EQ(run.Laps[1].Time, 1.0);
    EXPECT_DOUBLE_EQ(run.Laps[2].Total, 2.5);
    EXPECT_DOUBLE_EQ(run.Laps[2].Time, 1.5);
    EXPECT_EQ(listener.laps, 3);
    ASSERT_EQ(listener.stored.size(), 1u);
    const TStoredRun& row = listener.stored[0];
    EXPECT_EQ(row.Mode, 1);
    EXPECT_EQ(row.ModeName, QStringLiteral("RND"));
    EXPECT_EQ(row.Distances, (std::array<int32_t, 5>{10, 0, 0, 0, 0}));
    for (const QString& t : row.TimeTexts)
        EXPECT_EQ(t, QStringLiteral("0"));
    EXPECT_FALSE(row.HasTimes);
    EXPECT_EQ(row.Blob.size(), 5 + 5 * 9) << "every pass is kept, the dropped one too";

    // replayed from its row, with the row's first distance, the laps come back
    std::array<uint8_t, 5> blobDistances{};
    const TRun replayed = TRun::Replayed(row.Mode, StoredRunRecords(row.Blob, blobDistances), row.Distances, 400);
    ASSERT_EQ(replayed.Laps.size(), run.Laps.size());
    for (size_t i = 0; i < run.Laps.size(); ++i) {
        EXPECT_EQ(replayed.Laps[i].Start, run.Laps[i].Start) << i;
        EXPECT_EQ(replayed.Laps[i].Total, run.Laps[i].Total) << i;
        EXPECT_EQ(replayed.Laps[i].Time, run.Laps[i].Time) << i;
    }
}

TEST_F(RunWithoutWindow, ThePollTimerDrivesARunOnItsOwn)
{
    dev->SetManualClock(false);
    Start(3);
    dev->PassAfterStart(0.6, 1);
    dev->PassAfterStart(0.7, 2);
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(10000);
    while (control.Running() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(control.Running()) << "mode 3 ends at gate 2, through the 50 ms tick alone";
    ASSERT_EQ(listener.stored.size(), 1u);
    EXPECT_NEAR(listener.stored[0].Times[0], 0.1, 1e-3);
}

} // namespace
