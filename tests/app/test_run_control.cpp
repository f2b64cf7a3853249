// Live runs end to end on the in-process device model: start, scripted gate
// passes, the 50 ms tick alternating poll and clock read, the mode frames.
#include "app/rounds_frame.h"
#include "app/competition_frame.h"
#include "app/normal_frame.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/adapter_driver.h"
#include "platform/fonts.h"
#include "platform/shape.h"
#include "styled/labels.h"
#include "tests/app/screens.h"
#include "tests/app/sim_run.h"
#include "tests/common/testenv.h"
#include "platform/simulated_device.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class RunControl : public SimRunTest {
protected:
    // The stage counts from 1, so stage 1 reads TotalTime[0], the total time label of the first
    // stage in the normal frame.
    QString Zeit(int stage) const { return form->Frames.Normal->TotalTime[stage - 1]->text(); }
};

TEST_F(RunControl, StartResetsDeviceAndRunState)
{
    // A stale gate time and three records are planted first, so the checks after the second Start
    // show that starting clears them instead of keeping them.
    TheRun().GateTime(3) = 7.0;
    TheRun().Records.assign(3, TEventRecord{});
    Start(7);
    // the first run opens the link (with its handshake) before the reset goes
    // out; a look at the event buffer before the start tells old events
    std::vector<std::string> want{"XB", "XX", "XB", "W", std::string("S\x01", 2)};
    EXPECT_EQ(dev->CommandLog(), want);
    // The run is stopped and the log cleared, so the second Start finds the link already open and
    // the log holds only that start's commands.
    form->Control.StartOrStop();
    dev->ClearCommandLog();
    Start(7);
    // Without the opening handshake the second start repeats only the last four commands of the
    // first one, in the same order.
    want = {"XX", "XB", "W", std::string("S\x01", 2)};
    EXPECT_EQ(dev->CommandLog(), want);
    // After a start the run holds exactly one record, the all-zero opening record, whatever it
    // held before.
    ASSERT_EQ(TheRun().Records.size(), 1u);
    EXPECT_EQ(TheRun().Records[0].b, (std::array<uint8_t, 9>{}));
    EXPECT_EQ(TheRun().GateTime(3), 0.0);
    EXPECT_TRUE(form->Control.PollTimer->isActive());
    EXPECT_EQ(form->StartButton->text(), QStringLiteral("Messung stoppen"));
    QString dashes;
    // ConvertTime with format 0 and time 0 builds the idle caption the stopwatch must show once
    // the start has reset it.
    ConvertTime(0, dashes, 0);
    EXPECT_EQ(form->StopwatchDisplay->Caption(), dashes);
    // With the window hidden no frame is visible, so the frame is checked only when the form is
    // shown.
    EXPECT_TRUE(form->Frames.Normal->isVisible() || !form->isVisible());
}

TEST_F(RunControl, DeviceNotThereShowsMessageAndChangesNothing)
{
    // An empty adapter backend leaves no device to find, so the start must fail at detection.
    qv::SetAdapterBackend(qv::MakeEmptyBackend());
    qvtest::MessageRecorder rec;
    // StartOrStop is called directly here rather than through Start, so the mode is set by hand
    // first.
    settings.Config = 7;
    form->Control.StartOrStop();
    EXPECT_FALSE(form->Running());
    EXPECT_FALSE(form->Control.PollTimer->isActive());
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (1).")});
}

TEST_F(RunControl, NormalRunStopsAtTheLastGateWithStagesAndSpeeds)
{
    qvtest::MessageRecorder rec;
    // Traced: socket 1 at 1.0 s starts the clock, socket 2 at 3.0 s gives gate 2 at 2.0 s, and
    // socket 3 at 7.0 s gives gate 3 at 6.0 s.
    Start(7);
    PassAt(1.0, 1);
    EXPECT_NE(TheRun().StartTicks, 0.0);
    PassAt(3.0, 2);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(2), 2.0);
    EXPECT_EQ(Zeit(1), TimeText(2.0));
    // The first stage is 10 m in 2 s, which is 5 m/s or 18.0 km/h.
    EXPECT_EQ(form->Frames.Normal->Speed[0]->text(), QStringLiteral("v: 18.0 km/h"));
    EXPECT_EQ(form->Frames.Normal->Distance[0]->text(), QStringLiteral("Distanz: 10 m"));
    EXPECT_TRUE(form->Running());
    PassAt(7.0, 4);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(3), 6.0);
    EXPECT_EQ(form->Frames.Normal->Speed[1]->text(), QStringLiteral("18.0 km/h"));  // 20 m in 4 s
    EXPECT_EQ(form->Frames.Normal->StageTimeText[1]->text(), TimeText(4.0));
    EXPECT_FALSE(form->Running()) << "mode 7 ends at gate 3";
    EXPECT_FALSE(form->Control.PollTimer->isActive());
    EXPECT_FALSE(dev->Measuring());
    // One beep for each of the three accepted passes.
    EXPECT_EQ(rec.beeps(), 3);
    // Mode 7 measures two stages, so only stages 3 to 5 show their unused marker.
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(form->Frames.Normal->StageUnused[k - 1]->isVisibleTo(form->Frames.Normal), k > 2) << k;
}

TEST_F(RunControl, GateRulesOfTheNormalFrame)
{
    struct Pass { double t; uint8_t mask; };
    struct Case {
        const char* what;
        int mode;
        std::vector<Pass> passes;
        bool running;
        double g2, g3;
    };
    // Traced: in 131 the pass at 2.5 s ends the run with gate 2 at 1.5 s. In the third case mask 3
    // is dropped, mask 1 at 2 s starts the run and mask 6 is dropped again. In the fourth, gate 2
    // at 3 s gives 2 s and gate 3 at 4 s gives 3 s.
    const Case cases[] = {
        {"131 stops at gate 2", 131, {{1, 1}, {2.5, 2}}, false, 1.5, 0},
        {"130 never starts", 130, {{1, 1}, {2, 2}, {3, 4}}, true, 0, 0},
        {"sockets fired together are ignored", 7, {{1, 3}, {2, 1}, {3, 6}}, true, 0, 0},
        {"gate 3 before gate 2 is ignored", 15, {{1, 1}, {2, 4}, {3, 2}, {4, 4}}, true, 2, 3},
        {"an unused socket is ignored", 7, {{1, 1}, {2, 8}, {3, 2}}, true, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.mode);
        for (const auto& p : c.passes)
            PassAt(p.t, p.mask);
        EXPECT_EQ(form->Running(), c.running);
        EXPECT_DOUBLE_EQ(TheRun().GateTime(2), c.g2);
        EXPECT_DOUBLE_EQ(TheRun().GateTime(3), c.g3);
        // A run still going is stopped, so the next case's Start begins from a stopped form.
        if (form->Running())
            form->Control.StartOrStop();
    }
}

TEST_F(RunControl, LiveTimesAreExactToTheTickOverAnHour)
{
    // A nonzero device clock at the start shows that times come from differences of ticks, not
    // from the raw tick count.
    dev->SetTicks(1234567);
    Start(7);
    PassAt(1.0, 1);
    PassAt(3725.123, 2);
    // Three records: the opening record, the start pass and the gate 2 pass.
    ASSERT_EQ(TheRun().Records.size(), 3u) << TheRun().StartTicks << " " << TheRun().GateTime(2) << " " << dev->Ticks();
    const double start = DecodeTicks(TheRun().Records[1].b.data());
    const double gate = DecodeTicks(TheRun().Records[2].b.data());
    // Exact equality is asked for: the gate time must be the tick difference times 1/57600 in long
    // double, narrowed once to double.
    EXPECT_EQ(TheRun().GateTime(2), static_cast<double>((gate - start) * (1.0L / 57600.0L)));
    // 3725.123 s minus the 1.0 s start gives 3724.123 s. One tick is about 1.7e-5 s, so 1e-4
    // allows for the pass landing on a whole tick.
    EXPECT_NEAR(TheRun().GateTime(2), 3724.123, 1e-4);
    // the stopwatch follows the device clock from the start event on
    dev->AdvanceClock(1.0);
    // With the flip set to 1, this single tick must be the clock read, since the stopwatch caption
    // is expected to change after it.
    form->Control.PollFlip = 1;
    form->Control.PollTick();
    QString expected;
    // The expected caption is counted from the start event's own tick, read from its record.
    double t = (dev->Ticks() - start) / 57600.0;
    ConvertTime(1, expected, t);
    EXPECT_EQ(form->StopwatchDisplay->Caption(), expected);
}

TEST_F(RunControl, ASilentSpellOfTheDeviceCostsNoGate)
{
    Start(15);
    PassAt(1.0, 1);
    // One tick after the start gives the stopwatch a valid time to compare against once the device
    // goes silent.
    Tick();
    const QString before = form->StopwatchDisplay->Caption();
    // the device neither takes commands nor answers from 2 s to 4 s after the
    // start, while the athlete passes gates 2 and 3
    dev->SilenceAfterStart(2.0, 4.0);
    // The clock moves past 2 s after the start, and both passes then fall inside the silent spell.
    // The device keeps them, but no poll can fetch them yet.
    dev->AdvanceClock(1.5);
    dev->PassAfterStart(2.5, 2);
    dev->PassAfterStart(3.0, 4);
    dev->AdvanceClock(0.7);
    qvtest::MessageRecorder rec;
    Tick();  // the poll and the clock read both go unanswered
    Tick();
    EXPECT_TRUE(rec.texts().isEmpty()) << "no box inside the tick: it would hold the poll";
    // The message box appears only once the event loop runs, outside the tick.
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler ReadTime")}) << "one message for the silence";
    EXPECT_EQ(form->StopwatchDisplay->Caption(), before) << "the last valid time stays";
    EXPECT_TRUE(form->Control.PollTimer->isActive()) << "the poll goes on";
    EXPECT_DOUBLE_EQ(TheRun().GateTime(2), 0.0);

    dev->AdvanceClock(1.0);  // the device answers again
    Tick();
    // The kept passes at 2.5 s and 3.0 s, less the 1.0 s start, give 1.5 s and 2.0 s.
    EXPECT_DOUBLE_EQ(TheRun().GateTime(2), 1.5) << "the gates it kept meanwhile, in order";
    EXPECT_DOUBLE_EQ(TheRun().GateTime(3), 2.0);
    QString clock;
    // The run started 1.0 s after the device's own start tick, so that second is taken off the
    // device elapsed time.
    ConvertTime(1, clock, (dev->Ticks() - dev->StartTicks()) / 57600.0 - 1.0);
    EXPECT_EQ(form->StopwatchDisplay->Caption(), clock) << "the clock follows again";
    // Socket 4 at 5.0 s gives 4.0 s, the last gate of mode 15.
    PassAt(5.0, 8);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(4), 4.0);
    EXPECT_FALSE(form->Running()) << "mode 15 ends at gate 4";
    QCoreApplication::processEvents();
    // Recovery adds no second message, so the whole silent spell costs exactly one.
    EXPECT_EQ(rec.texts().size(), 1);
}

TEST_F(RunControl, AStrayByteFromTheDeviceDelaysNoPass)
{
    // 0x57 is the reply's own letter "W": read as one it would shift every record
    for (uint8_t stray : {uint8_t{0x00}, uint8_t{'W'}}) {
        SCOPED_TRACE(static_cast<int>(stray));
        Start(7);
        // The stray byte comes 0.2 s after the start, before the first pass, so every later reply
        // could be read out of step.
        dev->StrayByteAfterStart(0.2, stray);
        // Each pass must add exactly one record at the first tick after it, not a tick later.
        size_t taken = TheRun().Records.size();
        for (auto [t, mask] : {std::pair{1.0, 1}, std::pair{2.0, 2}, std::pair{3.0, 4}}) {
            PassAt(t, static_cast<uint8_t>(mask));
            EXPECT_EQ(TheRun().Records.size(), ++taken) << "the poll right after the pass at " << t << " s takes it";
        }
        EXPECT_FALSE(form->Running());
        EXPECT_DOUBLE_EQ(TheRun().GateTime(2), 1.0);
        EXPECT_DOUBLE_EQ(TheRun().GateTime(3), 2.0);
    }
}

// What the device kept is known only from a whole answer at the start: a
// shifted one is asked again, and a device that never answers whole gets no
// start, since the run could take the last run's passes for its own.
TEST_F(RunControl, EventsTheDeviceKeptFromTheLastRunAreNotTakenAgain)
{
    using Mode = devsim::SimDevice::BufferAtStart;
    // How the device answers its event buffer query at the next start: whole, shifted by a stray
    // byte in the reply, or not at all.
    enum class Question { Answered, ShiftedFirst, Unanswered };
    for (Mode mode : {Mode::Kept, Mode::KeptCountRestarts}) {
        for (Question q : {Question::Answered, Question::ShiftedFirst, Question::Unanswered}) {
            SCOPED_TRACE(static_cast<int>(mode));
            SCOPED_TRACE(static_cast<int>(q));
            // A power cycle clears what the previous iteration left in the simulated device before
            // its buffer mode is chosen.
            dev->PowerCycle();
            dev->SetBufferAtStart(mode);
            Start(7);
            // A whole first run leaves three passes in the device's buffer for the next start to
            // meet.
            PassAt(1.0, 1);
            PassAt(3.0, 2);
            PassAt(7.0, 4);
            ASSERT_FALSE(form->Running());
            // the next run: the device still holds the three passes above
            if (q == Question::ShiftedFirst)
                dev->StrayByteInReply('W', 10, 0x00);
            // With the W reply silenced, the start is refused with the second detection message.
            // The faults are then cleared so the Start below can succeed.
            if (q == Question::Unanswered) {
                qvtest::MessageRecorder rec;
                devsim::ReplyFault silent;
                silent.silent = true;
                dev->SetFault('W', silent);
                settings.Config = 7;
                form->Control.StartOrStop();
                dev->ClearFaults();
                EXPECT_FALSE(form->Running());
                EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (2).")});
            }
            Start(7);
            Tick();
            Tick();
            // Two ticks after the start find none of the kept passes taken, and StartTicks stays 0
            // because no start pass was counted.
            EXPECT_EQ(TheRun().Records.size(), 1u) << "only the opening record";
            EXPECT_TRUE(form->Running());
            EXPECT_EQ(TheRun().StartTicks, 0.0);
            // The new passes, less the 1.5 s start, give gates at 1.0 s and 3.0 s, and four
            // records in all.
            PassAt(1.5, 1);
            PassAt(2.5, 2);
            PassAt(4.5, 4);
            EXPECT_FALSE(form->Running());
            EXPECT_EQ(TheRun().Records.size(), 4u);
            EXPECT_DOUBLE_EQ(TheRun().GateTime(2), 1.0);
            EXPECT_DOUBLE_EQ(TheRun().GateTime(3), 3.0);
        }
    }
}

TEST_F(RunControl, RoundsKeepLapsLongerThanTheLockTime)
{
    // The first distance is set to 300 m so the lap speed shows which distance a lap uses.
    settings.Distanz1 = 300;
    Start(1);
    // Passes at 1.0, 1.3, 6.0, 6.2 and 11.0 s. Those 0.3 and 0.2 s after an accepted pass are
    // dropped, leaving the start and two 5 s laps.
    for (double t : {0.0, 0.3, 5.0, 5.2, 10.0})
        PassAt(t + 1.0, 1);
    auto* list = form->Frames.Rounds->LapList;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(1), TimeText(0));
    EXPECT_EQ(list->topLevelItem(1)->text(1), TimeText(5.0));
    EXPECT_EQ(list->topLevelItem(1)->text(2), TimeText(5.0));
    EXPECT_EQ(list->topLevelItem(2)->text(1), TimeText(10.0));
    EXPECT_EQ(list->topLevelItem(2)->text(2), TimeText(5.0));
    // 300 m in 5 s is 60 m/s, which is 216.0 km/h.
    EXPECT_EQ(list->topLevelItem(2)->text(3), QStringLiteral("216.0 km/h"));  // 300 m, not 44 m
    EXPECT_TRUE(form->Running()) << "a rounds run goes on until the user stops it";
}

TEST_F(RunControl, ManualRoundsNeedSpaceBeforeEachPass)
{
    settings.ManualActivation = true;
    Start(1);
    PassAt(1.0, 1);
    // The single record is the opening one.
    EXPECT_EQ(TheRun().Records.size(), 1u) << "not armed: consumed, not recorded";
    EXPECT_TRUE(form->HandleHotKey(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(form->Control.LampReady());
    PassAt(2.0, 1);
    EXPECT_EQ(TheRun().Records.size(), 2u);
    EXPECT_FALSE(form->Control.LampReady()) << "each accepted pass disarms the barrier";
    PassAt(8.0, 1);
    // Without a new Space press the pass at 8.0 s is dropped.
    EXPECT_EQ(TheRun().Records.size(), 2u);
}

TEST_F(RunControl, ManualActivationBelongsToTheSingleBarrierOnly)
{
    // left checked from an earlier configuration, it does not reach the flap's rounds
    settings.ManualActivation = true;
    Start(128);
    // In mode 128 the barrier lamp stays hidden, and both passes below count without Space.
    EXPECT_FALSE(form->BarrierLamp->isVisibleTo(form.get()));
    PassAt(1.0, 1);
    PassAt(6.0, 1);
    // The opening record plus two passes, which give the start row and one lap.
    EXPECT_EQ(TheRun().Records.size(), 3u);
    EXPECT_EQ(form->Frames.Rounds->LapList->topLevelItemCount(), 2);
}

TEST_F(RunControl, CompetitionLanesFromOneRecordStopTheRun)
{
    Start(13);
    PassAt(1.0, 1);
    EXPECT_EQ(form->Frames.Competition->Lane1Caption->text(), QStringLiteral("QV3:"));
    // Mask 12 fires sockets 3 and 4 in one record, so both lanes take 4.0 s at once and the run
    // ends with both lanes timed.
    PassAt(5.0, 12);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(4), 4.0);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(5), 4.0);
    EXPECT_EQ(form->Frames.Competition->Lane1Time->Caption(), TimeText(4.0));
    EXPECT_EQ(form->Frames.Competition->Lane2Time->Caption(), TimeText(4.0));
    EXPECT_FALSE(form->Running());
}

TEST_F(RunControl, ALanePassedBeforeTheStartIsTimedAtItsPassAfterIt)
{
    Start(13);
    // Socket 3 before the start leaves lane 1 at zero, and its caption shows the zero time.
    PassAt(0.8, 4);  // lane 1 before the start: no time to measure from
    EXPECT_DOUBLE_EQ(TheRun().GateTime(4), 0.0);
    EXPECT_EQ(form->Frames.Competition->Lane1Time->Caption(), QStringLiteral("00:00\u201900\u2019000"));
    PassAt(1.0, 1);
    PassAt(5.0, 4);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(4), 4.0);
    EXPECT_EQ(form->Frames.Competition->Lane1Time->Caption(), TimeText(4.0));
    EXPECT_TRUE(form->Running());
    // Lane 2 at 6.5 s gives 5.5 s. With both lanes timed the run stops.
    PassAt(6.5, 8);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(5), 5.5);
    EXPECT_FALSE(form->Running());
}

TEST_F(RunControl, TimeDisplaysShowDigitsInsideTheirBevel)
{
    // the display font as the program registers it beside the executable
    const QString digital = QStringLiteral(QV_SOURCE_DIR "/res/DIGIRT__.TTF");
    qv::AddFontResource(digital);
    // A fixed size and a shown window give the labels real geometry and pixels to grab.
    form->resize(692, 636);
    form->show();
    QCoreApplication::processEvents();
    Start(13);
    PassAt(1.0, 1);
    // Lane 1 at 5.25 s, less the 1.0 s start, gives the 4.25 s checked below.
    PassAt(5.25, 4);
    PassAt(6.5, 8);
    QCoreApplication::processEvents();

    TStyLabel* watch = form->StopwatchDisplay;
    TStyLabel* lane = form->Frames.Competition->Lane1Time;
    const QImage w = watch->grab().toImage();
    const QImage l = lane->grab().toImage();
    // Screenshots are saved only when the test environment gives a path.
    if (const QString path = qvtest::ScreenshotPath(QStringLiteral("stopwatch.png")); !path.isEmpty()) {
        w.save(path);
        l.save(qvtest::ScreenshotPath(QStringLiteral("lane-time.png")));
        form->grab().save(qvtest::ScreenshotPath(QStringLiteral("main-window-competition.png")));
    }
    qv::RemoveFontResource(digital);

    // Only exact color matches are counted, so a blended pixel at a digit's edge does not count as
    // green.
    const auto count = [](const QImage& img, QRgb c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == c;
        return n;
    };
    const QRgb green = qRgb(0, 0x80, 0), shadow = watch->palette().color(QPalette::Dark).rgb();
    // the stopwatch: opaque black inside a lowered ring, green digits
    EXPECT_EQ(w.pixel(0, 0), shadow) << "lowered: the shadow at the top left";
    // Three pixels in from the bottom-left corner lies inside the ring, where the stopwatch
    // background must be opaque black.
    EXPECT_EQ(w.pixel(3, w.height() - 3), qRgb(0, 0, 0));
    EXPECT_GT(count(w, green), 50);
    // the lane time: transparent over the frame, green digits, the same ring
    EXPECT_EQ(l.pixel(0, 0), shadow);
    // The lane time draws no background, so its inner pixel shows the parent frame's window color.
    EXPECT_EQ(l.pixel(3, l.height() - 3), lane->parentWidget()->palette().color(QPalette::Window).rgb());
    EXPECT_GT(count(l, green), 50);
    EXPECT_EQ(lane->Caption(), TimeText(4.25));
    // the two lanes lie apart inside their frame
    TCompetitionFrame* frame = form->Frames.Competition;
    for (TStyLabel* t : {frame->Lane1Time, frame->Lane2Time})
        EXPECT_TRUE(frame->rect().contains(t->geometry())) << t->objectName().toStdString();
    // Both lane times must lie inside their frame and must not overlap each other.
    EXPECT_FALSE(frame->Lane1Time->geometry().intersects(frame->Lane2Time->geometry()));
}

TEST_F(RunControl, HotKeys)
{
    // Esc does nothing without the full-screen clock
    EXPECT_FALSE(form->HandleHotKey(Qt::Key_Escape, Qt::NoModifier));
    // Space only with manual activation during a run
    EXPECT_FALSE(form->HandleHotKey(Qt::Key_Space, Qt::NoModifier));
    EXPECT_FALSE(form->Actions.Firmware->isVisible());
    EXPECT_TRUE(form->HandleHotKey(Qt::Key_F4, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(form->Actions.Firmware->isVisible());
    // F4 alone is not taken; only the Ctrl+Shift form shows the firmware action.
    EXPECT_FALSE(form->HandleHotKey(Qt::Key_F4, Qt::NoModifier));
    // Ctrl+F3 inverts the carried "Valid" value in memory
    const uint8_t valid = settings.Valid;
    EXPECT_TRUE(form->HandleHotKey(Qt::Key_F3, Qt::ControlModifier));
    // The complement of a uint8_t is an int, so it is cast back before comparing.
    EXPECT_EQ(settings.Valid, static_cast<uint8_t>(~valid));
    // A second Ctrl+F3 inverts the value back to what it was before the test.
    form->HandleHotKey(Qt::Key_F3, Qt::ControlModifier);
}

TEST_F(RunControl, ModesTwoAndThreeAreNormalRuns)
{
    // Both modes show the normal frame and the NRM name; only mode 3 is run below.
    for (int mode : {2, 3}) {
        settings.Config = static_cast<uint8_t>(mode);
        form->ShowFrame(mode);
        EXPECT_FALSE(form->Frames.Rounds->isVisibleTo(form.get()));
        EXPECT_TRUE(form->Frames.Normal->isVisibleTo(form.get()));
        QString name;
        ModeText(mode, name);
        EXPECT_EQ(name, QStringLiteral("NRM"));
    }
    Start(3);
    PassAt(1.0, 1);
    PassAt(2.0, 2);
    EXPECT_DOUBLE_EQ(TheRun().GateTime(2), 1.0);
    // Mode 3 ends at gate 2: socket 2 at 2.0 s, less the 1.0 s start, gives 1.0 s.
    EXPECT_FALSE(form->Running());
}

} // namespace
