// The second-screen clock: its texts, the hold, the label sizing, the test
// screen, the cursor guard and the run controller's use of it.
#include "app/full_screen_clock.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/screens.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_unique<TFullScreenClock>(ScreenSettings);
    }
    void TearDown() override
    {
        clock_.reset();
    }
    QString text() const { return clock_->Label_Clock->text(); }
    // The settings a user gets from the options dialog with two monitors.
    void OptionOn()
    {
        ScreenSettings.active = true;
        ScreenSettings.primaryMonitor = 0;
        ScreenSettings.secondMonitor = 1;
    }
    void saveShot(const QString& name)
    {
        const QString path = qvtest::ScreenshotPath(name);
        if (!path.isEmpty())
            clock_->grab().save(path);
    }

    qvtest::ScopedDataDir dataDir_;
    TScreenSettings ScreenSettings;  // the program's, which the clock shows by
    std::unique_ptr<TFullScreenClock> clock_;
    TMeasurementSettings settings_;
};

TEST(ClockTexts, StageRunRoundsAndCompetition)
{
    struct Case { double t; const char* stage; const char* rounds; };
    const Case cases[] = {
        {0.0, "00:000", "0:00:00"},
        {75.4321, "15:432", "1:15:43"},
        {12.5, "12:500", "0:12:50"},
        {61.25, "01:250", "1:01:25"},
        // the millisecond carry reads 60 on the stage clock (minutes are not shown)
        {59.9996, "60:000", "1:00:00"},
        // the hundredths carry runs on into the minutes
        {59.996, "59:996", "1:00:00"},
        {119.999, "59:999", "2:00:00"},
        // a half hundredth rounds to even
        {0.125, "00:125", "0:00:12"},
        {3600.0, "00:000", "60:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockTextStageRun(c.t), QString::fromUtf8(c.stage)) << c.t;
        EXPECT_EQ(ClockTextRounds(c.t), QString::fromUtf8(c.rounds)) << c.t;
    }
    // lane 1 finished at 12.5 s, lane 2 still running at 14.2 s
    EXPECT_EQ(ClockTextCompetition(14.2, 12.5, 0.0), QStringLiteral("12:500\r\n14:200"));
    EXPECT_EQ(ClockTextCompetition(3.0, 0.0, 0.0), QStringLiteral("03:000\r\n03:000"));
    EXPECT_EQ(ClockTextCompetition(20.0, 12.5, 14.2), QStringLiteral("12:500\r\n14:200"));
    EXPECT_EQ(ClockTextCompetition(20.0, 0.0, 14.2), QStringLiteral("20:000\r\n14:200"));
}

TEST_F(ClockTest, ResetTextsPerModeClearTheHold)
{
    const std::pair<int, const char*> cases[] = {
        {ClockModeRounds, "0:00:00"}, {ClockModeStageRun, "00:000"},
        {ClockModeCompetition, "00:000\r\n00:000"}, {3, "FEHLER"}, {-1, "FEHLER"}};
    for (const auto& [mode, expected] : cases) {
        clock_->HoldActive = true;
        clock_->HoldCount = 5;
        clock_->resetFullScreenClock(mode);
        EXPECT_EQ(text(), QString::fromUtf8(expected)) << mode;
        EXPECT_FALSE(clock_->HoldActive);
        EXPECT_EQ(clock_->HoldCount, 0);
    }
}

TEST_F(ClockTest, HeldSplitStaysFor23UpdatesAndThe24thShowsTheRunningTime)
{
    using Update = void (TFullScreenClock::*)(double);
    using Hold = void (TFullScreenClock::*)(bool, double);
    struct Case { Hold hold; Update update; const char* split; const char* running; };
    const Case cases[] = {
        {&TFullScreenClock::updateClockStageRunWithHold, &TFullScreenClock::updateClocKStageRun,
         "12:500", "15:000"},
        {&TFullScreenClock::updateClockRoundsWithHold, &TFullScreenClock::updateClockRounds,
         "0:12:50", "0:15:00"},
    };
    for (const auto& c : cases) {
        clock_->resetFullScreenClock(ClockModeStageRun);
        (clock_.get()->*c.hold)(true, 12.5);
        EXPECT_EQ(text(), QString::fromUtf8(c.split));
        for (int i = 1; i <= 23; ++i) {
            (clock_.get()->*c.update)(13.0 + i * 0.1);
            ASSERT_EQ(text(), QString::fromUtf8(c.split)) << "update " << i;
        }
        EXPECT_FALSE(clock_->HoldActive);
        (clock_.get()->*c.update)(15.0);
        EXPECT_EQ(text(), QString::fromUtf8(c.running));

        // without the flag the value is written and nothing is held
        (clock_.get()->*c.hold)(false, 12.5);
        EXPECT_EQ(text(), QString::fromUtf8(c.split));
        (clock_.get()->*c.update)(15.0);
        EXPECT_EQ(text(), QString::fromUtf8(c.running));
    }
}

TEST_F(ClockTest, NewSplitDuringAHoldRestartsItAndTheCompetitionClockIgnoresHolds)
{
    clock_->updateClockStageRunWithHold(true, 5.0);
    for (int i = 0; i < 20; ++i)
        clock_->updateClocKStageRun(6.0);
    clock_->updateClockStageRunWithHold(true, 7.25);
    EXPECT_EQ(text(), QStringLiteral("07:250"));
    EXPECT_EQ(clock_->HoldCount, kClockHoldUpdates);
    for (int i = 0; i < 23; ++i)
        clock_->updateClocKStageRun(8.0);
    EXPECT_EQ(text(), QStringLiteral("07:250"));

    clock_->updateClockStageRunWithHold(true, 9.0);
    clock_->updateClockCompetition(14.2, 12.5, 0.0);
    EXPECT_EQ(text(), QStringLiteral("12:500\r\n14:200"));
}

TEST_F(ClockTest, LabelGrowsToTheMarginsAndIsCentred)
{
    clock_->resize(1000, 600);
    for (int mode : {ClockModeRounds, ClockModeStageRun, ClockModeCompetition}) {
        clock_->resetFullScreenClock(mode);
        const QLabel* l = clock_->Label_Clock;
        const int maxW = 1000 - 80, maxH = 600 - 48;
        // grown until it reaches one of the margins, and not beyond the window
        EXPECT_TRUE(l->width() >= maxW || l->height() >= maxH) << mode << ": " << l->width() << "x" << l->height();
        EXPECT_LE(l->width(), 1000);
        EXPECT_LE(l->height(), 600);
        EXPECT_GT(l->font().pointSize(), 40);
        EXPECT_EQ(l->x(), (1000 - l->width()) / 2);
        EXPECT_EQ(l->y(), (600 - l->height()) / 2);
        EXPECT_FALSE(l->isHidden());
    }
    // a shown window that gets smaller shrinks the text again
    clock_->show();
    const int big = clock_->Label_Clock->font().pointSize();
    clock_->resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_LT(clock_->Label_Clock->font().pointSize(), big);
    EXPECT_LE(clock_->Label_Clock->width(), 300);
}

TEST_F(ClockTest, FitTakesTheFirstSizeThatReachesAMargin)
{
    const QSize sizes[] = {{1000, 600}, {640, 480}, {333, 777}};
    for (const QSize& size : sizes) {
        clock_->resize(size);
        const int maxW = size.width() - size.width() / 100 * 8;
        const int maxH = size.height() - size.height() / 100 * 8;
        for (int mode : {ClockModeRounds, ClockModeStageRun, ClockModeCompetition}) {
            clock_->resetFullScreenClock(mode);
            // the same label grown a point at a time from 10 pt
            QLabel probe(clock_->Label_Clock->text());
            QFont f = clock_->Label_Clock->font();
            int points = 10;
            for (;; ++points) {
                f.setPointSize(points);
                probe.setFont(f);
                const QSize s = probe.sizeHint();
                if (s.width() >= maxW || s.height() >= maxH)
                    break;
            }
            EXPECT_EQ(clock_->Label_Clock->font().pointSize(), points) << size.width() << "x" << size.height()
                                                                       << " mode " << mode;
        }
    }
}

TEST_F(ClockTest, LongerTextIsFittedAgainInsteadOfClipped)
{
    clock_->resize(1000, 600);
    clock_->resetFullScreenClock(ClockModeRounds);
    const int fitted = clock_->Label_Clock->font().pointSize();
    clock_->updateClockRounds(599.5);
    EXPECT_EQ(clock_->Label_Clock->font().pointSize(), fitted);
    clock_->updateClockRounds(600.0);
    EXPECT_EQ(text(), QStringLiteral("10:00:00"));
    const QLabel* l = clock_->Label_Clock;
    EXPECT_GE(l->width(), l->sizeHint().width());
    EXPECT_LE(l->width(), 1000);
    EXPECT_LT(l->font().pointSize(), fitted);
    EXPECT_EQ(l->x(), (1000 - l->width()) / 2);
}

TEST(CursorGuard, PointGoesBackOneInsideTheEdgeItCrossed)
{
    struct Case { QRect primary; QPoint in; QPoint out; };
    const QRect p(0, 0, 1024, 768);
    const QRect shifted(100, 50, 800, 600);
    const Case cases[] = {
        {p, {1100, 300}, {1023, 300}},   // second monitor to the right
        {p, {-300, 300}, {1, 300}},      // to the left
        {p, {500, -200}, {500, 1}},      // above
        {p, {500, 900}, {500, 767}},     // below
        {p, {1500, 900}, {1023, 767}},   // right and lower than the primary
        {p, {500, 300}, {500, 300}},     // already on the primary
        {shifted, {950, 100}, {899, 100}},
        {shifted, {20, 20}, {101, 51}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFullScreenClock::PointBackOnPrimary(c.in, c.primary), c.out) << c.in.x() << "," << c.in.y();
}

TEST(ClockDisplayModes, FromTheModeByte)
{
    // rounds are 1 and 128 (with the start flap); every other mode byte is a stage run
    const std::pair<int, int> cases[] = {{0, ClockModeStageRun}, {1, ClockModeRounds}, {2, ClockModeStageRun},
                                         {3, ClockModeStageRun}, {130, ClockModeStageRun}, {128, ClockModeRounds},
                                         {13, ClockModeCompetition}, {141, ClockModeCompetition}};
    for (auto [config, mode] : cases)
        EXPECT_EQ(ClockDisplayMode(static_cast<uint8_t>(config)), mode) << config;
}

TEST_F(ClockTest, OneMonitorNeverShowsTheClockAndClosesAShownOne)
{
    ASSERT_EQ(MonitorCount(), 1);
    OptionOn();
    for (uint8_t config : {1, 130, 13}) {
        EXPECT_FALSE(FullScreenClockRunStart(clock_.get(), config));
        EXPECT_FALSE(clock_->isVisible());
    }
    // the hidden clock keeps the run's time for a monitor that may come
    FullScreenClockUpdate(clock_.get(), 130, 75.4321, 0, 0);
    EXPECT_EQ(text(), QStringLiteral("15:432"));
    EXPECT_FALSE(clock_->isVisible());

    // a clock left over from a second monitor that has gone
    clock_->show();
    EXPECT_FALSE(FullScreenClockRunStart(clock_.get(), 130));
    EXPECT_FALSE(clock_->isVisible());

    // with the option off nothing is kept
    ScreenSettings.active = false;
    EXPECT_FALSE(FullScreenClockRunStart(clock_.get(), 130));
    FullScreenClockUpdate(clock_.get(), 130, 9.0, 0, 0);
    EXPECT_EQ(text(), QStringLiteral("00:000"));
}

TEST_F(ClockTest, EachModeShowsOnTheSecondMonitorWithItsTexts)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    OptionOn();
    struct Case { uint8_t config; const char* reset; double t, lane1, lane2; const char* shown; const char* shot; };
    const Case cases[] = {
        {1, "0:00:00", 75.4321, 0, 0, "1:15:43", "clock-rounds.png"},
        {130, "00:000", 75.4321, 0, 0, "15:432", "clock-stagerun.png"},
        {13, "00:000\r\n00:000", 14.2, 12.5, 0, "12:500\r\n14:200", "clock-competition.png"},
    };
    for (const auto& c : cases) {
        clock_->close();
        ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), c.config));
        QCoreApplication::processEvents();
        EXPECT_TRUE(clock_->isVisible());
        EXPECT_TRUE(clock_->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(clock_->geometry(), qvtest::kSecondScreen);
        EXPECT_EQ(clock_->screen()->geometry(), qvtest::kSecondScreen);
        EXPECT_EQ(clock_->Label_Clock->font().family(), QStringLiteral("Digital Readout Thick Upright"));
        EXPECT_EQ(text(), QString::fromUtf8(c.reset));
        FullScreenClockUpdate(clock_.get(), c.config, c.t, c.lane1, c.lane2);
        EXPECT_EQ(text(), QString::fromUtf8(c.shown));
        saveShot(QString::fromUtf8(c.shot));
    }

    // the next start resets the shown clock
    FullScreenClockUpdate(clock_.get(), 130, 9.0, 0, 0);
    ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
    EXPECT_TRUE(clock_->isVisible());
    EXPECT_EQ(text(), QStringLiteral("00:000"));

    // the option switched off: the next start closes it and updates do nothing
    ScreenSettings.active = false;
    EXPECT_FALSE(FullScreenClockRunStart(clock_.get(), 130));
    EXPECT_FALSE(clock_->isVisible());
    EXPECT_FALSE(clock_->windowState() & Qt::WindowMaximized);
    FullScreenClockUpdate(clock_.get(), 130, 9.0, 0, 0);
    EXPECT_EQ(text(), QStringLiteral("00:000"));
}

TEST_F(ClockTest, CursorGuardKeepsTheMouseOffTheSecondMonitor)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    OptionOn();
    ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
    QCoreApplication::processEvents();
    EXPECT_EQ(clock_->SecondScreenRect, qvtest::kSecondScreen.adjusted(1, 1, -1, -1));

    // on the second monitor's outer pixel the cursor may stay
    QCursor::setPos(1024, 300);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), QPoint(1024, 300));
    // inside it goes back to the primary's right edge
    QCursor::setPos(1300, 300);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), QPoint(1023, 300));
    // the guard runs by itself while the clock is shown
    QCursor::setPos(1500, 500);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), QPoint(1023, 500), 2000);
    // on the primary nothing moves
    QCursor::setPos(400, 400);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), QPoint(400, 400));
    // a closed clock does not guard
    clock_->close();
    QCursor::setPos(1300, 300);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), QPoint(1300, 300));
}

// A window of the program that lies on the clock's monitor (opened there
// after the clock) keeps the mouse: the guard pushes it off the rest only.
TEST_F(ClockTest, TheCursorGuardLeavesTheMouseOnTheProgramsOwnWindows)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    OptionOn();
    ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
    QWidget window;
    window.setGeometry(1100, 100, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    const QPoint on = window.frameGeometry().center();
    QCursor::setPos(on);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), on);
    QCursor::setPos(1600, 500);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), QPoint(1023, 500));
    // hidden, it is no window to keep the mouse on
    window.hide();
    QCursor::setPos(on);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), QPoint(1023, on.y()));
}

TEST_F(ClockTest, TestScreenCountsDownAndCloses)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    OptionOn();
    clock_->showTestScreen();
    QCoreApplication::processEvents();
    EXPECT_TRUE(clock_->isVisible());
    EXPECT_EQ(clock_->geometry(), qvtest::kSecondScreen);
    EXPECT_TRUE(clock_->TestMode);
    EXPECT_TRUE(clock_->CountdownTimer->isActive());
    EXPECT_EQ(clock_->CountdownTimer->interval(), 1000);
    EXPECT_EQ(clock_->Label_Clock->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(text(), QStringLiteral("Bitte warten Sie 5 Sekunden"));
    saveShot(QStringLiteral("clock-testscreen.png"));
    for (int n = 4; n >= 1; --n) {
        clock_->CountdownTick();
        EXPECT_EQ(text(), QStringLiteral("Bitte warten Sie %1 Sekunden").arg(n));
        EXPECT_TRUE(clock_->isVisible());
    }
    clock_->CountdownTick();
    EXPECT_FALSE(clock_->isVisible());
    EXPECT_FALSE(clock_->CountdownTimer->isActive());
    EXPECT_EQ(text(), QStringLiteral("Bitte warten Sie 0 Sekunden"));
}

TEST_F(ClockTest, RunStartedDuringTheTestScreenKeepsItsClock)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    OptionOn();
    clock_->showTestScreen();
    clock_->CountdownTick();
    ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
    EXPECT_FALSE(clock_->TestMode);
    EXPECT_FALSE(clock_->CountdownTimer->isActive());
    EXPECT_EQ(clock_->Label_Clock->font().family(), QStringLiteral("Digital Readout Thick Upright"));
    EXPECT_EQ(text(), QStringLiteral("00:000"));
    for (int i = 0; i < 5; ++i)
        clock_->CountdownTick();
    EXPECT_TRUE(clock_->isVisible());
    EXPECT_EQ(text(), QStringLiteral("00:000"));
}

TEST_F(ClockTest, ThreeMonitorsNeverShowTheClock)
{
    if (!qvtest::InScreens(qvtest::Screens::Three))
        return;
    OptionOn();
    EXPECT_FALSE(FullScreenClockWanted(ScreenSettings));
    EXPECT_FALSE(FullScreenClockRunStart(clock_.get(), 130));
    EXPECT_FALSE(clock_->isVisible());
}

// The monitors change while the program runs. The option was saved on while
// only the primary monitor was there at start-up, where the options dialog is
// created and checks the pair.
class MonitorChanges : public ClockTest {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        ASSERT_TRUE(qvtest::WriteFile(ScreenSettingsFileName(), saved_));
        dialog_ = std::make_unique<TScreenOptionsDialog>(ScreenSettings, settings_);
        dialog_->SetClock(clock_.get());
    }
    void TearDown() override
    {
        dialog_.reset();
        ClockTest::TearDown();
    }
    void expectOptionAsSaved()
    {
        EXPECT_TRUE(ScreenSettings.active);
        EXPECT_EQ(ScreenSettings.displayMode, 0);
        EXPECT_EQ(qvtest::ReadFile(ScreenSettingsFileName()), saved_);
    }
    // The window covers exactly this monitor, its label fits and is centred,
    // and the cursor guard knows where it is.
    void expectOn(const QRect& monitor)
    {
        EXPECT_TRUE(clock_->isVisible());
        EXPECT_EQ(clock_->geometry(), monitor);
        EXPECT_EQ(clock_->SecondScreenRect, monitor.adjusted(1, 1, -1, -1));
        const QLabel* l = clock_->Label_Clock;
        // grown to the first size that reaches a margin, never beyond the window
        const int maxW = monitor.width() - monitor.width() / 100 * 8;
        const int maxH = monitor.height() - monitor.height() / 100 * 8;
        EXPECT_TRUE(l->width() >= maxW || l->height() >= maxH) << l->width() << "x" << l->height();
        EXPECT_LE(l->width(), monitor.width());
        EXPECT_LE(l->height(), monitor.height());
        EXPECT_GE(l->width(), l->sizeHint().width()) << "the text is cut off";
        EXPECT_EQ(l->x(), (monitor.width() - l->width()) / 2);
        EXPECT_EQ(l->y(), (monitor.height() - l->height()) / 2);
    }

    const QByteArray saved_ = [] {
        TScreenSettings s;
        s.active = true;
        s.secondMonitor = 1;
        const auto r = EncodeScreenSettings(s);
        return QByteArray(reinterpret_cast<const char*>(r.data()), static_cast<int>(r.size()));
    }();
    std::unique_ptr<TScreenOptionsDialog> dialog_;
};

std::string Show(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}
std::string Show(const QPoint& p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()).toStdString(); }

const qvtest::Monitor kPrimary{QStringLiteral("Primary"), qvtest::kPrimaryScreen};
const qvtest::Monitor kSecond{QStringLiteral("Second"), qvtest::kSecondScreen};

TEST_F(MonitorChanges, StartUpWithOneMonitorKeepsTheOptionAndAProjectorPluggedInLaterGetsTheClock)
{
    if (!qvtest::InScreens(qvtest::Screens::One))
        return;
    expectOptionAsSaved();
    EXPECT_TRUE(dialog_->CheckBox_Activate->isChecked());

    qvtest::SetMonitors({kPrimary, kSecond});
    EXPECT_FALSE(clock_->isVisible()) << "no run asked for the clock yet";
    ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
    expectOn(qvtest::kSecondScreen);
    EXPECT_EQ(text(), QStringLiteral("00:000"));
    expectOptionAsSaved();
}

TEST_F(MonitorChanges, TheClockFollowsItsMonitorMovedResizedUnpluggedAndBack)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
    expectOn(qvtest::kSecondScreen);
    FullScreenClockUpdate(clock_.get(), 130, 3.891, 0, 0);
    ASSERT_EQ(text(), QStringLiteral("03:891"));
    const int pointsAt800 = clock_->Label_Clock->font().pointSize();

    struct Step { const char* what; QRect second; };
    const Step steps[] = {
        {"a larger mode", {1024, 0, 1280, 1024}},
        {"a smaller mode", {1024, 0, 640, 480}},
        {"moved below the primary", {0, 768, 1024, 768}},
        {"moved to the left of the primary", {-800, 0, 800, 600}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        qvtest::SetMonitors({kPrimary, {kSecond.name, step.second}});
        expectOn(step.second);
        EXPECT_EQ(text(), QStringLiteral("03:891"));
    }
    EXPECT_LT(clock_->Label_Clock->font().pointSize(), pointsAt800 * 2);

    // the cursor guard follows to the left: back onto the primary's left edge
    QCursor::setPos(-400, 300);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), QPoint(1, 300));

    // unplugged during the run: hidden, the run's time goes on in it
    qvtest::SetMonitors({kPrimary});
    EXPECT_FALSE(clock_->isVisible());
    FullScreenClockUpdate(clock_.get(), 130, 7.25, 0, 0);
    QCursor::setPos(-400, 300);
    clock_->IdleHandler();
    EXPECT_EQ(QCursor::pos(), QPoint(-400, 300)) << "no guard for a hidden clock";

    // back: the clock returns with the run's current text
    qvtest::SetMonitors({kPrimary, {kSecond.name, {1024, 0, 1280, 1024}}});
    expectOn({1024, 0, 1280, 1024});
    EXPECT_EQ(text(), QStringLiteral("07:250"));
    EXPECT_EQ(clock_->Label_Clock->font().family(), QStringLiteral("Digital Readout Thick Upright"));

    // a third monitor: the clock steps aside until there are two again
    qvtest::SetMonitors({kPrimary, kSecond, {QStringLiteral("Third"), qvtest::kThirdScreen}});
    EXPECT_FALSE(clock_->isVisible());
    qvtest::SetMonitors({kPrimary, kSecond});
    expectOn(qvtest::kSecondScreen);

    // closed by the user: a returning monitor no longer brings it back
    clock_->close();
    qvtest::SetMonitors({kPrimary});
    qvtest::SetMonitors({kPrimary, kSecond});
    EXPECT_FALSE(clock_->isVisible());
    expectOptionAsSaved();
}

TEST_F(MonitorChanges, AProjectorPluggedInDuringARunShowsItsRunningTime)
{
    if (!qvtest::InScreens(qvtest::Screens::One))
        return;
    for (uint8_t config : {1, 13}) {
        SCOPED_TRACE(int(config));
        EXPECT_FALSE(FullScreenClockRunStart(clock_.get(), config));
        FullScreenClockUpdate(clock_.get(), config, 75.4321, 12.5, 0.0);
        qvtest::SetMonitors({kPrimary, kSecond});
        expectOn(qvtest::kSecondScreen);
        EXPECT_EQ(text(), config == 1 ? QStringLiteral("1:15:43") : QStringLiteral("12:500\r\n15:432"));
        qvtest::SetMonitors({kPrimary});
        EXPECT_FALSE(clock_->isVisible());
    }
    expectOptionAsSaved();
}

TEST_F(MonitorChanges, TestScreenDuringARunGivesTheRunningClockBack)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
    FullScreenClockUpdate(clock_.get(), 130, 2.0, 0, 0);
    qvtest::MessageRecorder yes(qv::mbYes);
    dialog_->Button_AutoConfiClick();
    ASSERT_TRUE(clock_->TestMode);
    EXPECT_EQ(text(), QStringLiteral("Bitte warten Sie 5 Sekunden"));
    // the run goes on meanwhile; a split is held as usual
    FullScreenClockUpdate(clock_.get(), 130, 3.0, 0, 0);
    clock_->updateClockStageRunWithHold(true, 3.5);
    FullScreenClockUpdate(clock_.get(), 130, 4.0, 0, 0);
    EXPECT_EQ(text(), QStringLiteral("Bitte warten Sie 5 Sekunden"));
    for (int i = 0; i < 5; ++i)
        clock_->CountdownTick();
    EXPECT_FALSE(clock_->TestMode);
    EXPECT_FALSE(clock_->CountdownTimer->isActive());
    expectOn(qvtest::kSecondScreen);
    EXPECT_EQ(text(), QStringLiteral("03:500"));
    EXPECT_EQ(clock_->Label_Clock->font().family(), QStringLiteral("Digital Readout Thick Upright"));
    FullScreenClockUpdate(clock_.get(), 130, 4.1, 0, 0);
    EXPECT_EQ(text(), QStringLiteral("03:500")) << "the hold goes on";

    // unplugged during a test screen that no run asked for: it ends
    clock_->close();
    dialog_->Button_AutoConfiClick();
    ASSERT_TRUE(clock_->TestMode);
    qvtest::SetMonitors({kPrimary});
    EXPECT_FALSE(clock_->TestMode);
    EXPECT_FALSE(clock_->isVisible());
    qvtest::SetMonitors({kPrimary, kSecond});
    EXPECT_FALSE(clock_->isVisible());
}

// The option switched off while the clock shows, by OK or by the test button
// (which saves the controls whatever the answer): the clock hides at once and
// never shows a time that has stopped running; switched on again during the
// run, it comes back with the running time.
TEST_F(MonitorChanges, SwitchingTheOptionOffHidesTheClockWhicheverWay)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    qvtest::MessageRecorder boxes;
    struct Way {
        const char* what;
        std::function<void()> switchOff;
    };
    const Way ways[] = {
        {"OK", [&] { dialog_->Button_OKClick(); }},
        {"Bildschirmtest, Nein",
         [&] {
             boxes.setAnswer(qv::mbNo);
             dialog_->Button_AutoConfiClick();
         }},
        {"Bildschirmtest, Ja, to the end of the test screen",
         [&] {
             boxes.setAnswer(qv::mbYes);
             dialog_->Button_AutoConfiClick();
             EXPECT_TRUE(clock_->TestMode);
             for (int i = 0; i < 5; ++i)
                 clock_->CountdownTick();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        dialog_->CheckBox_Activate->setChecked(true);
        dialog_->Button_OKClick();
        ASSERT_TRUE(ScreenSettings.active);
        ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
        FullScreenClockUpdate(clock_.get(), 130, 100.0, 0, 0);
        ASSERT_TRUE(clock_->isVisible());
        ASSERT_EQ(text(), QStringLiteral("40:000"));

        dialog_->CheckBox_Activate->setChecked(false);
        way.switchOff();
        EXPECT_FALSE(ScreenSettings.active);
        EXPECT_FALSE(clock_->isVisible());
        // the run goes on; nothing shows it until the option is on again
        FullScreenClockUpdate(clock_.get(), 130, 101.4, 0, 0);
        EXPECT_FALSE(clock_->isVisible());
        dialog_->CheckBox_Activate->setChecked(true);
        dialog_->Button_OKClick();
        expectOn(qvtest::kSecondScreen);
        EXPECT_EQ(text(), QStringLiteral("41:400"));
        clock_->close();
    }
}

TEST(FrameOnMonitor, TheWholeFrameLandsOnTheMonitorNearItsPlace)
{
    const QRect monitor(800, 0, 1024, 768);
    const QSize least(640, 480);
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {"already on it", {900, 100, 692, 636}, {900, 100, 692, 636}},
        {"left of it", {454, 100, 692, 636}, {800, 100, 692, 636}},
        {"over its right edge", {1500, 50, 692, 636}, {1132, 50, 692, 636}},
        {"below it", {900, 700, 692, 636}, {900, 132, 692, 636}},
        {"above and to the left", {-900, -300, 692, 636}, {800, 0, 692, 636}},
        {"larger than it", {0, 0, 1400, 900}, {800, 0, 1024, 768}},
        {"wider only", {1000, 100, 1300, 500}, {800, 100, 1024, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Show(FrameOnMonitor(c.frame, monitor, least)), Show(c.expected));
    }
    // never below the window's least size: its top left corner stays on the monitor
    EXPECT_EQ(Show(FrameOnMonitor({0, 0, 700, 700}, {0, 0, 600, 400}, least)), Show(QRect(0, 0, 640, 480)));
}

// The program as a coach meets it: started with the laptop's display alone,
// the projector plugged in, then Enter.
class ProjectorAtTheTrack : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TScreenSettings on;
        on.active = true;
        on.secondMonitor = 1;
        const auto r = EncodeScreenSettings(on);
        saved_ = QByteArray(reinterpret_cast<const char*>(r.data()), static_cast<int>(r.size()));
        ASSERT_TRUE(qvtest::WriteFile(ScreenSettingsFileName(), saved_));
        form->Windows.screenOptions = new TScreenOptionsDialog(ScreenSettings, settings, form);
        FullScreenClock = new TFullScreenClock(ScreenSettings);
        form->Windows.screenOptions->SetClock(FullScreenClock);
        form->Windows.clock = FullScreenClock;
    }
    void TearDown() override
    {
        delete FullScreenClock;
        FullScreenClock = nullptr;
        MainWindowTest::TearDown();
    }
    void Enter()
    {
        QApplication::setActiveWindow(form);
        QTest::keyClick(form, Qt::Key_Return);
    }
    QByteArray saved_;
    TScreenSettings ScreenSettings;
    TFullScreenClock* FullScreenClock = nullptr;
};

TEST_F(ProjectorAtTheTrack, EnterAfterPluggingInShowsTheClockAtTheStart)
{
    if (!qvtest::InScreens(qvtest::Screens::One))
        return;
    Exec("insert into sportler (Name, Vorname) values ('Muster', 'Max')");
    Show();
    settings.Config = 7;
    qvtest::SetMonitors({kPrimary, kSecond});
    Enter();
    ASSERT_TRUE(form->Running());
    // at the start itself, before the first poll tick
    EXPECT_TRUE(FullScreenClock->isVisible());
    EXPECT_EQ(FullScreenClock->geometry(), qvtest::kSecondScreen);
    EXPECT_EQ(FullScreenClock->Label_Clock->text(), QStringLiteral("00:000"));

    // off and on again during the run
    qvtest::SetMonitors({kPrimary});
    EXPECT_FALSE(FullScreenClock->isVisible());
    EXPECT_TRUE(form->Running());
    qvtest::SetMonitors({kPrimary, kSecond});
    EXPECT_TRUE(FullScreenClock->isVisible());
    EXPECT_EQ(FullScreenClock->geometry(), qvtest::kSecondScreen);
    Enter();
    EXPECT_FALSE(form->Running());
    EXPECT_TRUE(ScreenSettings.active);
    EXPECT_EQ(qvtest::ReadFile(ScreenSettingsFileName()), saved_);
}

// The clock's monitor never covers the main window: when a run's start shows
// the clock over it, and when the projector is moved or given another mode,
// the main window moves whole onto the primary monitor, and the cursor guard
// leaves the mouse on it. The clock shows the running time or is hidden.
TEST_F(ProjectorAtTheTrack, TheMainWindowStaysWholeOnThePrimaryMonitor)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    Exec("insert into sportler (Name, Vorname) values ('Muster', 'Max')");
    Show();
    settings.Config = 7;
    auto Within = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); };
    auto expectReachable = [&](const QRect& primary, const QRect& second) {
        ASSERT_TRUE(Within([&] { return primary.contains(form->frameGeometry()); }))
            << ::Show(form->frameGeometry()) << " on " << ::Show(primary);
        EXPECT_FALSE(form->frameGeometry().intersects(second)) << ::Show(form->frameGeometry());
        // the mouse goes onto every part of the window
        for (const QPoint p : {form->frameGeometry().topLeft(), form->frameGeometry().center(),
                               form->frameGeometry().bottomRight()}) {
            QCursor::setPos(p);
            FullScreenClock->IdleHandler();
            EXPECT_EQ(QCursor::pos(), p);
        }
    };
    // dragged half onto the projector before the run
    form->move(700, 100);
    ASSERT_TRUE(Within([&] { return form->frameGeometry().topLeft() == QPoint(700, 100); }));
    Enter();
    ASSERT_TRUE(form->Running());
    ASSERT_TRUE(FullScreenClock->isVisible());
    EXPECT_EQ(FullScreenClock->geometry(), qvtest::kSecondScreen);
    expectReachable(qvtest::kPrimaryScreen, qvtest::kSecondScreen);
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(1024 - form->frameGeometry().width(), 100));

    struct Step {
        const char* what;
        QRect primary, second;
    };
    const Step steps[] = {
        {"the projector left of the primary", {1280, 0, 1024, 768}, {0, 0, 1280, 1024}},
        {"the projector given a smaller mode", {1280, 0, 1024, 768}, {0, 0, 800, 600}},
        {"the projector right of it again, the primary back at the origin", {0, 0, 1024, 768}, {1024, 0, 800, 600}},
        {"the projector below the primary", {0, 0, 1024, 768}, {0, 768, 1024, 768}},
    };
    double t = 10.0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        qvtest::SetMonitors({{kPrimary.name, step.primary}, {kSecond.name, step.second}});
        ASSERT_TRUE(Within([&] { return FullScreenClock->geometry() == step.second; }))
            << ::Show(FullScreenClock->geometry());
        expectReachable(step.primary, step.second);
        t += 1.5;
        form->updateClocks(t);
        EXPECT_EQ(FullScreenClock->Label_Clock->text(), ClockTextStageRun(t));
    }
    // unplugged: the clock hides; whatever the window lay on, it stays in view
    qvtest::SetMonitors({{kPrimary.name, {0, 0, 1024, 768}}});
    EXPECT_FALSE(FullScreenClock->isVisible());
    expectReachable({0, 0, 1024, 768}, QRect());
    EXPECT_TRUE(form->Running());
}

// The same on a real X server, where the window system itself reports the
// monitors: a second one set up with xrandr after the start, taken away during
// the run, set up again with another mode, then at another place.
TEST_F(MonitorChanges, OnARealXServerTheClockFollowsXrandr)
{
    QString skip;
    if (!qvtest::InDummyXServer(&skip)) {
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        return;
    }
    // The window system answers in its own time; a change that never comes fails.
    auto Within = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); };
    auto plugIn = [&](const QRect& r) {
        ASSERT_TRUE(qvtest::Xrandr({QStringLiteral("--setmonitor"), QStringLiteral("SECOND"),
                                    QStringLiteral("%1/300x%2/200+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
                                    QStringLiteral("none")}));
        ASSERT_TRUE(Within([&] { return MonitorCount() == 2 && MonitorRect(1) == r; })) << Show(*MonitorRect(1));
    };
    auto unplug = [&] {
        ASSERT_TRUE(qvtest::Xrandr({QStringLiteral("--delmonitor"), QStringLiteral("SECOND")}));
        ASSERT_TRUE(Within([&] { return MonitorCount() == 1; }));
    };
    ASSERT_EQ(MonitorCount(), 1);
    expectOptionAsSaved();

    const QRect first(1024, 0, 1280, 1024);
    plugIn(first);
    ASSERT_TRUE(FullScreenClockRunStart(clock_.get(), 130));
    ASSERT_TRUE(Within([&] { return clock_->geometry() == first; })) << Show(clock_->geometry());
    FullScreenClockUpdate(clock_.get(), 130, 3.891, 0, 0);
    QCursor::setPos(1500, 300);
    ASSERT_TRUE(Within([&] { return QCursor::pos() == QPoint(1023, 300); })) << Show(QCursor::pos());

    unplug();
    ASSERT_TRUE(Within([&] { return !clock_->isVisible(); }));
    FullScreenClockUpdate(clock_.get(), 130, 7.25, 0, 0);

    for (const QRect& r : {QRect(1024, 0, 1024, 768), QRect(0, 768, 1024, 256)}) {
        SCOPED_TRACE(Show(r));
        plugIn(r);
        ASSERT_TRUE(Within([&] { return clock_->isVisible() && clock_->geometry() == r; })) << Show(clock_->geometry());
        ASSERT_TRUE(Within([&] { return clock_->SecondScreenRect == r.adjusted(1, 1, -1, -1); })) << Show(clock_->SecondScreenRect);
        EXPECT_LE(clock_->Label_Clock->width(), r.width());
        EXPECT_GE(clock_->Label_Clock->width(), clock_->Label_Clock->sizeHint().width()) << "the text is cut off";
        EXPECT_EQ(text(), QStringLiteral("07:250"));
        unplug();
        ASSERT_TRUE(Within([&] { return !clock_->isVisible(); }));
    }
    expectOptionAsSaved();
}

// A maximised main window stays maximised: left alone on the primary monitor,
// and brought there, filling it, from the monitor the clock takes.
TEST_F(ProjectorAtTheTrack, AMaximisedMainWindowFillsThePrimaryMonitor)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    Exec("insert into sportler (Name, Vorname) values ('Muster', 'Max')");
    Show();
    settings.Config = 7;
    auto Within = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); };
    form->windowHandle()->setScreen(QGuiApplication::screens().at(1));
    form->setGeometry(qvtest::kSecondScreen.adjusted(50, 50, -50, -50));
    form->showMaximized();
    ASSERT_TRUE(Within([&] { return form->frameGeometry() == qvtest::kSecondScreen; })) << ::Show(form->frameGeometry());
    Enter();
    ASSERT_TRUE(FullScreenClock->isVisible());
    ASSERT_TRUE(Within([&] { return form->frameGeometry() == qvtest::kPrimaryScreen; })) << ::Show(form->frameGeometry());
    EXPECT_TRUE(form->isMaximized());
    // a change of the projector leaves it as it is
    qvtest::SetMonitors({kPrimary, {kSecond.name, {1024, 0, 1280, 1024}}});
    ASSERT_TRUE(Within([&] { return FullScreenClock->geometry() == QRect(1024, 0, 1280, 1024); }));
    EXPECT_EQ(form->frameGeometry(), qvtest::kPrimaryScreen);
    EXPECT_TRUE(form->isMaximized());
}

// The coach's projector on a real X server: the monitors are set with xrandr
// as the desktop's display settings would, the primary one included.
TEST_F(ProjectorAtTheTrack, OnARealXServerEveryMonitorChangeLeavesTheMainWindowInReach)
{
    QString skip;
    if (!qvtest::InDummyXServer(&skip)) {
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        return;
    }
    auto Within = [](const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); };
    auto monitorArg = [](const QRect& r) {
        return QStringLiteral("%1/300x%2/200+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    auto primaryRect = [] { return QGuiApplication::primaryScreen()->geometry(); };
    auto secondRect = [] {
        for (QScreen* s : QGuiApplication::screens())
            if (s != QGuiApplication::primaryScreen())
                return s->geometry();
        return QRect();
    };
    // The laptop's display keeps its output. The monitors are taken away and
    // set anew, as when the display settings apply a new arrangement: the
    // window system reports a monitor changed in place to Qt 6.4 only as
    // removed and added, never as moved.
    auto arrange = [&](const QRect& primary, const QRect& second) {
        if (MonitorCount() > 1) {
            ASSERT_TRUE(qvtest::Xrandr({QStringLiteral("--delmonitor"), QStringLiteral("SECOND"),
                                        QStringLiteral("--delmonitor"), QStringLiteral("MAIN")}));
            ASSERT_TRUE(Within([&] { return MonitorCount() == 1; }));
        }
        ASSERT_TRUE(qvtest::Xrandr({QStringLiteral("--setmonitor"), QStringLiteral("MAIN"), monitorArg(primary),
                                    QStringLiteral("DUMMY0"), QStringLiteral("--setmonitor"), QStringLiteral("SECOND"),
                                    monitorArg(second), QStringLiteral("none")}));
        ASSERT_TRUE(Within([&] { return MonitorCount() == 2 && primaryRect() == primary && secondRect() == second; }))
            << ::Show(primaryRect()) << " " << ::Show(secondRect());
    };
    double t = 3.0;
    auto expectInReach = [&](const QRect& primary, const QRect& second) {
        ASSERT_TRUE(Within([&] { return primary.contains(form->frameGeometry()); }))
            << ::Show(form->frameGeometry()) << " on " << ::Show(primary);
        EXPECT_FALSE(form->frameGeometry().intersects(second));
        // The pointer stays on the dummy driver's one real display, whatever
        // monitors are declared: the guard is tried where it can go.
        const QPoint middle = form->frameGeometry().center();
        if (QRect(0, 0, 1024, 768).contains(middle)) {
            QCursor::setPos(middle);
            ASSERT_TRUE(Within([&] { return QCursor::pos() == middle; }));
            FullScreenClock->IdleHandler();
            EXPECT_EQ(QCursor::pos(), middle);
        }
        // the clock shows the running time, or nothing
        t += 1.25;
        form->updateClocks(t);
        if (FullScreenClock->isVisible()) {
            EXPECT_TRUE(Within([&] { return FullScreenClock->geometry() == second; })) << ::Show(FullScreenClock->geometry());
            EXPECT_EQ(FullScreenClock->Label_Clock->text(), ClockTextStageRun(t));
        }
    };

    Exec("insert into sportler (Name, Vorname) values ('Muster', 'Max')");
    Show();
    settings.Config = 7;
    arrange({0, 0, 1024, 768}, {1024, 0, 1280, 1024});
    form->move(700, 100);
    ASSERT_TRUE(Within([&] { return form->frameGeometry().topLeft() == QPoint(700, 100); }));
    Enter();
    ASSERT_TRUE(form->Running());
    ASSERT_TRUE(Within([&] { return FullScreenClock->isVisible(); }));
    expectInReach({0, 0, 1024, 768}, {1024, 0, 1280, 1024});

    struct Step {
        const char* what;
        QRect primary, second;
    };
    const Step steps[] = {
        {"the projector left of the primary", {1280, 0, 1024, 768}, {0, 0, 1280, 1024}},
        {"the projector given a smaller mode", {1024, 0, 1024, 768}, {0, 0, 1024, 768}},
        {"the projector right of the primary again", {0, 0, 1024, 768}, {1024, 0, 1024, 768}},
        {"the projector below the primary", {0, 0, 1024, 768}, {0, 768, 1024, 256}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        arrange(step.primary, step.second);
        ASSERT_TRUE(Within([&] { return FullScreenClock->isVisible() && FullScreenClock->geometry() == step.second; }))
            << ::Show(FullScreenClock->geometry());
        expectInReach(step.primary, step.second);
    }
    // unplugged during the run: hidden, and the window stays in view
    ASSERT_TRUE(qvtest::Xrandr({QStringLiteral("--delmonitor"), QStringLiteral("SECOND")}));
    ASSERT_TRUE(Within([&] { return MonitorCount() == 1; }));
    ASSERT_TRUE(Within([&] { return !FullScreenClock->isVisible(); }));
    expectInReach(primaryRect(), QRect());
    EXPECT_TRUE(form->Running());
}

} // namespace
