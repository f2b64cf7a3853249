#pragma once
// The full-screen clock on the second monitor: running time, held splits,
// the two lane times of a competition, and the test screen.
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QScreen;
class QTimer;
struct TScreenSettings;

// A split written with hold stays for this many running-time updates.
inline constexpr int32_t kClockHoldUpdates = 23;

// Clock display modes the run controller asks for.
enum : int { ClockModeRounds = 0, ClockModeStageRun = 1, ClockModeCompetition = 2 };

// The clock's own texts.
QString ClockTextStageRun(double seconds);   // "ss:mmm"
QString ClockTextRounds(double seconds);     // "m:ss:hh"
QString ClockTextCompetition(double running, double lane1, double lane2);

// The borderless window that fills the second monitor.
class TFullScreenClock : public QWidget {
    Q_OBJECT
public:
    // Shows by `settings`, the program's, which the options dialog edits.
    explicit TFullScreenClock(TScreenSettings& settings, QWidget* parent = nullptr);
    ~TFullScreenClock() override;

    // The monitor pair in it may change when the monitors do.
    TScreenSettings& Settings() const { return settings_; }

    void startFullScreenClock(int mode);
    void resetFullScreenClock(int mode);
    void updateClocKStageRun(double seconds);
    void updateClockRounds(double seconds);
    void updateClockCompetition(double running, double lane1, double lane2);
    void updateClockStageRunWithHold(bool hold, double seconds);
    void updateClockRoundsWithHold(bool hold, double seconds);
    void showTestScreen();
    void maxCenterLabel();
    void RecenterLabel();
    void detectSecondScreen();
    void maximizeFormToSecondScreen();
    bool isCursorInsideSecondScreen(const QPoint& p) const;
    void removeCursorFromSecondScreen(const QPoint& p);

    // Where the cursor guard puts a point that lies on the second monitor.
    static QPoint PointBackOnPrimary(const QPoint& p, const QRect& primary);

    // The font the runs' times are drawn in.
    QFont RunFont() const;

    // The clock serves the runs from a run's start until it is closed (Esc,
    // a start with the option off, the end of a test screen it was not
    // serving under). While it serves it follows the monitors and the option:
    // shown on the second monitor whenever there is one and the option is on,
    // hidden otherwise, never showing a time the run has left behind.
    bool serving() const { return servedMode_ >= 0; }
    // Takes the runs' clock in this display mode without showing it: the
    // option is on, but the second monitor is not there yet.
    void serveHidden(int mode);
    // Ends the service: the clock closes and the runs' times no longer reach it.
    void stopServing();

    QLabel* Label_Clock = nullptr;
    QTimer* CountdownTimer = nullptr;  // the test screen's seconds

    bool HoldActive = false;
    int32_t HoldCount = 0;   // running-time updates still held
    bool TestMode = false;
    int32_t Countdown = 0;   // seconds left on the test screen
    QRect SecondScreenRect;

public slots:
    // One second of the test screen; it closes at zero.
    void CountdownTick();
    // One pass of the cursor guard.
    void IdleHandler();
    // The monitors or the option changed: the pair check again, then the
    // clock onto the second monitor as it is now, or hidden while there is
    // none or the option is off; the program's other windows stay where the
    // mouse reaches them.
    void followMonitors();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void setClockText(const QString& text);
    // A text of the runs; kept aside while the test screen shows.
    void showRunText(const QString& text);
    // True while a held split swallows this running-time update.
    bool heldBack();
    void startHold(bool hold);
    void setLabelFamily(const QString& family);
    void endTestScreen();
    void watchScreen(QScreen* screen);
    // The window exactly on the second monitor, when it is not there already.
    void placeOnSecondMonitor();
    // The clock's own share of followMonitors.
    void followClock();
    // The monitor the clock covers while it shows; empty while it is hidden.
    QRect coveredMonitor() const;
    // Moves every other shown window of the program that the clock covers, or
    // that lies partly off the monitors, whole onto the primary monitor.
    void keepWindowsReachable();
    // True when `p` lies on another shown window of the program.
    bool onOtherWindow(const QPoint& p) const;

    // Polls the cursor while the clock is shown; the window system has no idle hook.
    QTimer* idleTimer_ = nullptr;
    // Gathers the notifications of one change of the monitors into one pass.
    QTimer* monitorsChanged_ = nullptr;
    TScreenSettings& settings_;
    int servedMode_ = -1;   // display mode of the runs' clock; -1 while it serves none
    QString runText_;       // the runs' last text, also while the test screen shows
};

// Where a window whose frame is `frame` goes so that it lies whole inside
// `available` (the primary monitor's work area): as near its place as it fits,
// shrunk to the area when it is larger, never below `minimum` (the frame's
// least size).
QRect FrameOnMonitor(const QRect& frame, const QRect& available, const QSize& minimum);

// The run controller's use of the clock.

// Display mode for a mode byte: competition, rounds, or else a stage run.
int ClockDisplayMode(uint8_t config);
// The clock can show: exactly two monitors and the option on.
bool FullScreenClockWanted(const TScreenSettings& settings);
// The clock's share of a run's start, after the pair check: with the option
// off a shown clock closes; with it on the clock serves this run, reset when
// shown, else started, or taken hidden while the second monitor is missing
// (it shows as soon as one appears). True when the clock shows for this run.
bool FullScreenClockRunStart(TFullScreenClock* clock, uint8_t config);
// Feeds the running time (and a competition's lane times) to the clock while
// it serves the runs, also while it waits hidden for its monitor.
void FullScreenClockUpdate(TFullScreenClock* clock, uint8_t config, double seconds, double lane1, double lane2);
