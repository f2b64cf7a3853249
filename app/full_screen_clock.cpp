// The full-screen clock: its texts, the hold of a split, the test screen and the cursor guard.
#include "app/full_screen_clock.h"

#include "app/run_mode.h"
#include "app/screen_options.h"
#include "platform/format.h"
#include "platform/round.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kClockFont = QStringLiteral("Digital Readout Thick Upright");
const QString kTextFont = QStringLiteral("Arial");
// Metric-compatible stand-in where the fonts above are missing.
const QString kFallbackFont = QStringLiteral("Liberation Sans");

// Largest font the label may grow to; ends the growth loop on an empty text.
constexpr int kMaxLabelPoints = 2000;
constexpr int kIdleIntervalMs = 25;

// Whole seconds toward zero, kept in range for absurd times (a failed clock read).
int64_t WholeSeconds(double t)
{
    double w = std::trunc(t);
    if (!(w > std::numeric_limits<int32_t>::min()))
        w = std::numeric_limits<int32_t>::min();
    if (!(w < std::numeric_limits<int32_t>::max()))
        w = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(w);
}

// The monitor the clock belongs on: the configured second monitor, or the
// first other than the primary when the configured one is gone.
std::optional<QRect> ClockMonitorRect(const TScreenSettings& settings)
{
    const int idx = settings.secondMonitor;
    if (MonitorRect(idx) && !IsPrimaryMonitor(idx))
        return MonitorRect(idx);
    for (int i = 0; i < MonitorCount(); ++i)
        if (!IsPrimaryMonitor(i))
            return MonitorRect(i);
    return std::nullopt;
}

QRect PrimaryMonitorRect(const TScreenSettings& settings)
{
    if (auto r = MonitorRect(settings.primaryMonitor); r && IsPrimaryMonitor(settings.primaryMonitor))
        return *r;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

} // namespace

QString ClockTextStageRun(double seconds)
{
    int64_t s = WholeSeconds(seconds) % 60;
    int64_t f = qv::Round(qv::Frac(seconds) * 1000.0);
    if (f == 1000) {
        // minutes are not shown, so the carry may read 60
        s += 1;
        f = 0;
    }
    return qv::Format("%.2d:%.3d", {s, f});
}

QString ClockTextRounds(double seconds)
{
    int64_t total = WholeSeconds(seconds);
    int64_t h = qv::Round(qv::Frac(seconds) * 100.0);
    if (h == 100) {
        // carried through the seconds into the minutes: 59.996 s reads 1:00:00
        total += 1;
        h = 0;
    }
    return qv::Format("%.1d:%.2d:%.2d", {total / 60, total % 60, h});
}

QString ClockTextCompetition(double running, double lane1, double lane2)
{
    return ClockTextStageRun(lane1 != 0.0 ? lane1 : running) + QStringLiteral("\r\n")
           + ClockTextStageRun(lane2 != 0.0 ? lane2 : running);
}

TFullScreenClock::TFullScreenClock(TScreenSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), settings_(settings)
{
    // Spectators' screen: showing it must not take the focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::BlankCursor);
    resize(400, 300);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());

    Label_Clock = new QLabel(this);
    Label_Clock->setAlignment(Qt::AlignCenter);
    Label_Clock->setPalette(pal);
    Label_Clock->setAutoFillBackground(true);
    Label_Clock->setCursor(Qt::BlankCursor);
    QFont f = Label_Clock->font();
    f.setFamilies({kTextFont, kFallbackFont});
    f.setPointSize(10);
    Label_Clock->setFont(f);
    Label_Clock->adjustSize();

    CountdownTimer = new QTimer(this);
    CountdownTimer->setInterval(1000);
    connect(CountdownTimer, &QTimer::timeout, this, &TFullScreenClock::CountdownTick);
    TestMode = false;

    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(kIdleIntervalMs);
    connect(idleTimer_, &QTimer::timeout, this, &TFullScreenClock::IdleHandler);

    // A monitor plugged in, unplugged, moved or given another mode: the clock
    // follows once the window system has finished telling of the change.
    monitorsChanged_ = new QTimer(this);
    monitorsChanged_->setSingleShot(true);
    monitorsChanged_->setInterval(0);
    connect(monitorsChanged_, &QTimer::timeout, this, &TFullScreenClock::followMonitors);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
        watchScreen(s);
        monitorsChanged_->start();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, monitorsChanged_, qOverload<>(&QTimer::start));
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, monitorsChanged_, qOverload<>(&QTimer::start));
    for (QScreen* s : QGuiApplication::screens())
        watchScreen(s);
}

void TFullScreenClock::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, monitorsChanged_, qOverload<>(&QTimer::start));
}

TFullScreenClock::~TFullScreenClock() = default;

void TFullScreenClock::setClockText(const QString& text)
{
    Label_Clock->setText(text);
    // A longer text (a rounds run past ten minutes) would be clipped at the
    // label's fitted size: fit it again.
    const QSize need = Label_Clock->sizeHint();
    if (need.width() > Label_Clock->width() || need.height() > Label_Clock->height())
        maxCenterLabel();
}

void TFullScreenClock::showRunText(const QString& text)
{
    runText_ = text;
    if (!TestMode)
        setClockText(text);
}

QFont TFullScreenClock::RunFont() const
{
    QFont f = Label_Clock->font();
    f.setFamilies({kClockFont, kFallbackFont});
    return f;
}

void TFullScreenClock::setLabelFamily(const QString& family)
{
    QFont f = Label_Clock->font();
    f.setFamilies({family, kFallbackFont});
    Label_Clock->setFont(f);
}

void TFullScreenClock::endTestScreen()
{
    // A run that starts during the test countdown keeps its clock.
    if (!TestMode)
        return;
    TestMode = false;
    CountdownTimer->stop();
    setLabelFamily(kClockFont);
}

void TFullScreenClock::startFullScreenClock(int mode)
{
    servedMode_ = mode;
    endTestScreen();
    maximizeFormToSecondScreen();
    show();
    setLabelFamily(kClockFont);
    resetFullScreenClock(mode);
    keepWindowsReachable();
}

void TFullScreenClock::resetFullScreenClock(int mode)
{
    endTestScreen();
    switch (mode) {
    case ClockModeRounds: showRunText(QStringLiteral("0:00:00")); break;
    case ClockModeStageRun: showRunText(QStringLiteral("00:000")); break;
    case ClockModeCompetition: showRunText(QStringLiteral("00:000\r\n00:000")); break;
    default: showRunText(QStringLiteral("FEHLER")); break;
    }
    HoldActive = false;
    HoldCount = 0;
    maxCenterLabel();
}

bool TFullScreenClock::heldBack()
{
    if (!HoldActive)
        return false;
    if (--HoldCount < 1)
        HoldActive = false;
    return true;
}

void TFullScreenClock::startHold(bool hold)
{
    if (hold) {
        HoldActive = true;
        HoldCount = kClockHoldUpdates;
    }
}

void TFullScreenClock::updateClocKStageRun(double seconds)
{
    if (!heldBack())
        showRunText(ClockTextStageRun(seconds));
}

void TFullScreenClock::updateClockRounds(double seconds)
{
    if (!heldBack())
        showRunText(ClockTextRounds(seconds));
}

void TFullScreenClock::updateClockCompetition(double running, double lane1, double lane2)
{
    showRunText(ClockTextCompetition(running, lane1, lane2));
}

void TFullScreenClock::updateClockStageRunWithHold(bool hold, double seconds)
{
    HoldActive = false;
    updateClocKStageRun(seconds);
    startHold(hold);
}

void TFullScreenClock::updateClockRoundsWithHold(bool hold, double seconds)
{
    HoldActive = false;
    updateClockRounds(seconds);
    startHold(hold);
}

void TFullScreenClock::showTestScreen()
{
    Countdown = 5;
    setLabelFamily(kTextFont);
    setClockText(QStringLiteral("Bitte warten Sie %1 Sekunden").arg(Countdown));
    maximizeFormToSecondScreen();
    show();
    maxCenterLabel();
    TestMode = true;
    CountdownTimer->start(1000);
    keepWindowsReachable();
}

void TFullScreenClock::CountdownTick()
{
    if (!TestMode)
        return;
    --Countdown;
    if (Countdown <= 0 && serving()) {
        // Asked for while the clock serves the runs: the spectators get the
        // running clock back, with the time it has gone on keeping meanwhile,
        // unless the option was switched off meanwhile.
        endTestScreen();
        setClockText(runText_);
        maxCenterLabel();
        followMonitors();
        return;
    }
    if (Countdown <= 0) {
        CountdownTimer->stop();
        TestMode = false;
        close();
    }
    setClockText(QStringLiteral("Bitte warten Sie %1 Sekunden").arg(Countdown));
}

void TFullScreenClock::maxCenterLabel()
{
    Label_Clock->hide();
    const int mx = (width() / 100) * 8;
    const int my = (height() / 100) * 8;
    const int maxW = width() - mx;
    const int maxH = height() - my;
    QFont f = Label_Clock->font();
    auto apply = [&] {
        Label_Clock->setFont(f);
        Label_Clock->adjustSize();
    };
    Label_Clock->adjustSize();
    if (Label_Clock->width() > maxW || Label_Clock->height() > maxH) {
        f.setPointSize(10);
        apply();
    }
    // Grow a point at a time while the label stays inside both margins; the
    // first size that reaches a margin is searched by halving, since the
    // label only grows with its font (a full-HD fit took 80 ms step by step).
    auto fits = [&](int points) {
        f.setPointSize(points);
        Label_Clock->setFont(f);
        const QSize s = Label_Clock->sizeHint();
        return s.width() < maxW && s.height() < maxH;
    };
    const int start = f.pointSize();
    if (Label_Clock->width() < maxW && Label_Clock->height() < maxH) {
        int lo = start, hi = start + 1;  // fits(lo); first non-fitting size is > lo
        while (hi < kMaxLabelPoints && fits(hi)) {
            lo = hi;
            hi = std::min(kMaxLabelPoints, start + 2 * (hi - start));
        }
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            if (fits(mid))
                lo = mid;
            else
                hi = mid;
        }
        f.setPointSize(hi);
        apply();
    }
    RecenterLabel();
    Label_Clock->show();
}

void TFullScreenClock::RecenterLabel()
{
    const int left = (width() - Label_Clock->width()) / 2;
    const int top = (height() - Label_Clock->height()) / 2;
    if (Label_Clock->x() != left || Label_Clock->y() != top)
        Label_Clock->move(left, top);
}

void TFullScreenClock::detectSecondScreen()
{
    const auto r = ClockMonitorRect(settings_);
    SecondScreenRect = r ? r->adjusted(1, 1, -1, -1) : QRect();
}

void TFullScreenClock::maximizeFormToSecondScreen()
{
    const auto r = ClockMonitorRect(settings_);
    if (!r)
        return;
    if (windowState() & Qt::WindowMaximized)
        setWindowState(windowState() & ~Qt::WindowMaximized);
    // The whole monitor first, so the window system maximises it on that monitor.
    setGeometry(*r);
    if (QWindow* w = windowHandle()) {
        for (QScreen* s : QGuiApplication::screens())
            if (s->geometry() == *r)
                w->setScreen(s);
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

bool TFullScreenClock::isCursorInsideSecondScreen(const QPoint& p) const
{
    return SecondScreenRect.contains(p);
}

QPoint TFullScreenClock::PointBackOnPrimary(const QPoint& p, const QRect& primary)
{
    // One pixel inside the edge the cursor crossed; the far edges are exclusive.
    const int left = primary.left();
    const int top = primary.top();
    const int right = primary.left() + primary.width();
    const int bottom = primary.top() + primary.height();
    QPoint q = p;
    if (q.x() >= right)
        q.setX(right - 1);
    if (q.x() <= left)
        q.setX(left + 1);
    if (q.y() <= top)
        q.setY(top + 1);
    if (q.y() >= bottom)
        q.setY(bottom - 1);
    return q;
}

void TFullScreenClock::removeCursorFromSecondScreen(const QPoint& p)
{
    QCursor::setPos(PointBackOnPrimary(p, PrimaryMonitorRect(settings_)));
}

void TFullScreenClock::IdleHandler()
{
    if (!isVisible() || !(windowState() & Qt::WindowMaximized))
        return;
    const QPoint p = QCursor::pos();
    // the program's own windows stay reachable, wherever they are
    if (isCursorInsideSecondScreen(p) && !onOtherWindow(p))
        removeCursorFromSecondScreen(p);
}

namespace {

// The program's windows a user works in: not the clock, not menus or tips.
bool IsWorkWindow(const QWidget* w, const QWidget* clock)
{
    if (w == clock || !w->isWindow() || !w->isVisible())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TFullScreenClock::onOtherWindow(const QPoint& p) const
{
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (IsWorkWindow(w, this) && w->frameGeometry().contains(p))
            return true;
    return false;
}

QRect TFullScreenClock::coveredMonitor() const
{
    if (!isVisible())
        return QRect();
    return ClockMonitorRect(settings_).value_or(QRect());
}

void TFullScreenClock::keepWindowsReachable()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect covered = coveredMonitor();
    // Where a window may be: on the monitors, apart from the clock's.
    QRegion usable;
    for (QScreen* s : QGuiApplication::screens())
        usable += s->geometry();
    usable -= covered;
    const QRect available = primary->availableGeometry();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!IsWorkWindow(w, this))
            continue;
        const QRect frame = w->frameGeometry();
        const Qt::WindowStates state = w->windowState();
        if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            // Filling a monitor, its borders maybe just beyond it: it stays
            // unless that monitor is the clock's or gone; else it fills the
            // primary one.
            if (usable.contains(frame.center()))
                continue;
            if (QWindow* h = w->windowHandle())
                h->setScreen(primary);
            w->setWindowState(state & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            w->setGeometry(available);
            w->setWindowState(state);
            continue;
        }
        if (QRegion(frame).subtracted(usable).isEmpty())
            continue;
        // the frame around the window's inside: title bar and borders
        const QMargins decoration(w->geometry().left() - frame.left(), w->geometry().top() - frame.top(),
                                  frame.right() - w->geometry().right(), frame.bottom() - w->geometry().bottom());
        const QSize least = w->minimumSize().grownBy(decoration);
        const QRect target = FrameOnMonitor(frame, available, least);
        if (QWindow* h = w->windowHandle())
            h->setScreen(primary);
        w->move(target.topLeft());
        if (target.size() != frame.size())
            w->resize(target.size().shrunkBy(decoration));
    }
}

QRect FrameOnMonitor(const QRect& frame, const QRect& available, const QSize& minimum)
{
    QSize size = frame.size().boundedTo(available.size()).expandedTo(minimum);
    QRect r(frame.topLeft(), size);
    // as near its place as it fits; the top left corner wins where it cannot
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

void TFullScreenClock::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    detectSecondScreen();
    idleTimer_->start();
}

void TFullScreenClock::hideEvent(QHideEvent* e)
{
    idleTimer_->stop();
    QWidget::hideEvent(e);
}

void TFullScreenClock::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    detectSecondScreen();
    maxCenterLabel();
}

void TFullScreenClock::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    detectSecondScreen();
}

void TFullScreenClock::closeEvent(QCloseEvent* e)
{
    setWindowState(windowState() & ~Qt::WindowMaximized);
    servedMode_ = -1;
    QWidget::closeEvent(e);
}

void TFullScreenClock::stopServing()
{
    servedMode_ = -1;
    if (isVisible())
        close();
}

void TFullScreenClock::serveHidden(int mode)
{
    servedMode_ = mode;
    endTestScreen();
    if (isVisible())
        hide();
    setLabelFamily(kClockFont);
    resetFullScreenClock(mode);
}

void TFullScreenClock::placeOnSecondMonitor()
{
    const auto r = ClockMonitorRect(settings_);
    if (!r)
        return;
    const bool onIt = geometry() == *r && (windowState() & Qt::WindowMaximized) && screen()
                      && screen()->geometry() == *r;
    if (!onIt)
        maximizeFormToSecondScreen();
    detectSecondScreen();
}

void TFullScreenClock::followMonitors()
{
    followClock();
    keepWindowsReachable();
}

void TFullScreenClock::followClock()
{
    CheckScreenPair(settings_);
    // The test screen, and the runs' clock, show only with exactly two monitors.
    const bool twoMonitors = MonitorCount() == 2 && ClockMonitorRect(settings_).has_value();
    if (TestMode && !twoMonitors) {
        Countdown = 0;
        CountdownTick();   // ends the test screen as its countdown would
    }
    if (TestMode) {
        placeOnSecondMonitor();
        return;
    }
    if (!serving())
        return;
    if (twoMonitors && settings_.active) {
        placeOnSecondMonitor();
        if (!isVisible()) {
            show();
            maxCenterLabel();
        }
    } else if (isVisible()) {
        // Hidden, not closed: the clock returns with its monitor.
        hide();
    }
}

int ClockDisplayMode(uint8_t config)
{
    if (IsCompetitionMode(config))
        return ClockModeCompetition;
    return IsRoundsMode(config) ? ClockModeRounds : ClockModeStageRun;
}

bool FullScreenClockWanted(const TScreenSettings& settings) { return MonitorCount() == 2 && settings.active; }

bool FullScreenClockRunStart(TFullScreenClock* clock, uint8_t config)
{
    if (!clock)
        return false;
    TScreenSettings& settings = clock->Settings();
    CheckScreenPair(settings);
    if (!settings.active) {
        clock->stopServing();
        return false;
    }
    const int mode = ClockDisplayMode(config);
    if (!FullScreenClockWanted(settings)) {
        clock->serveHidden(mode);
        return false;
    }
    if (clock->isVisible() && clock->serving())
        clock->resetFullScreenClock(mode);
    else
        clock->startFullScreenClock(mode);
    return true;
}

void FullScreenClockUpdate(TFullScreenClock* clock, uint8_t config, double seconds, double lane1, double lane2)
{
    // also while hidden (the option off, the monitor gone): it shows the
    // running time when it comes back
    if (!clock || !clock->serving())
        return;
    switch (ClockDisplayMode(config)) {
    case ClockModeCompetition: clock->updateClockCompetition(seconds, lane1, lane2); break;
    case ClockModeStageRun: clock->updateClocKStageRun(seconds); break;
    default: clock->updateClockRounds(seconds); break;
    }
}
