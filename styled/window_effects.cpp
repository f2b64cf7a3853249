// Dialog placement and the explode animations.
#include "styled/window_effects.h"

#include "platform/round.h"
#include "styled/application.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace {

int R(double v) { return qv::RoundInt(v); }

TRect FrameRect(const QWidget* w) { return TRect::FromQRect(w->frameGeometry()); }

// A frameless window over the whole desktop that lets every click through
// and shows the frames it is given as dotted rectangles. Without a
// compositor a translucent window shows black where it is transparent, so
// the overlay is opaque and shows a picture of the desktop taken before its
// first frame; only where no picture can be taken (Wayland, where a
// compositor always runs) is it translucent.
class ExplodeOverlay : public QWidget {
public:
    ExplodeOverlay()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                               Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
    {
        setObjectName(QStringLiteral("StyExplodeOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The overlay spans the union of all screens. The frames are in desktop coordinates, so
        // any of them can be drawn.
        QRect all;
        for (QScreen* s : QGuiApplication::screens())
            all |= s->geometry();
        setGeometry(all);
        for (QScreen* s : QGuiApplication::screens()) {
            const QPixmap shot = s->grabWindow(0);
            // One failed grab drops every picture, so the overlay never mixes pictures with
            // transparent parts.
            if (shot.isNull()) {
                desktop_.clear();
                break;
            }
            // Each picture is placed relative to the overlay. For example, with a screen at
            // (-1280, 0) left of the primary, the primary's picture goes to (1280, 0).
            desktop_.push_back({s->geometry().topLeft() - all.topLeft(), shot});
        }
        // The opaque attribute relies on the pictures covering every pixel.
        if (desktop_.empty())
            setAttribute(Qt::WA_TranslucentBackground);
        else
            setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Shows one more frame, or takes the oldest away.
    void Add(const TRect& f)
    {
        visible_.push_back(f);
        // Only the four edges are repainted, not the whole desktop.
        update(Outline(f));
    }
    void RemoveOldest()
    {
        // This needs at least one shown frame. Animate removes exactly as many frames as it added.
        const TRect f = visible_.front();
        visible_.erase(visible_.begin());
        update(Outline(f));
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.setClipRegion(e->region());
        // The pictures are redrawn first inside the clip, which erases the dots of a removed
        // frame.
        for (const auto& [at, shot] : desktop_)
            p.drawPixmap(at, shot);
        const QPoint origin = geometry().topLeft();
        QPolygon dots;
        for (const TRect& f : visible_) {
            // Frames are in desktop coordinates, so they are shifted by the overlay's own origin.
            const QRect r = f.ToQRect().translated(-origin);
            if (!e->region().intersects(r))
                continue;
            // A pixel is drawn only where x + y is even, giving a dotted line. For example, on a
            // top edge at y 0, the dots fall at x 0, 2, 4 and so on. Every frame's dots share one
            // checkerboard.
            for (int x = r.left(); x <= r.right(); ++x)
                if (((x + r.top()) & 1) == 0)
                    dots << QPoint(x, r.top()) << QPoint(x, r.bottom());
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (((r.left() + y) & 1) == 0)
                    dots << QPoint(r.left(), y) << QPoint(r.right(), y);
        }
        p.setPen(QPen(Qt::black, 1));
        p.drawPoints(dots);
    }

private:
    // The four one-pixel edges of a frame, in the overlay's coordinates.
    QRegion Outline(const TRect& f) const
    {
        // QRect's right() and bottom() are the last pixels inside the rectangle, so these edges
        // cover exactly the pixels paintEvent draws.
        const QRect r = f.ToQRect().translated(-geometry().topLeft());
        QRegion edges;
        edges += QRect(r.left(), r.top(), r.width(), 1);
        edges += QRect(r.left(), r.bottom(), r.width(), 1);
        edges += QRect(r.left(), r.top(), 1, r.height());
        edges += QRect(r.right(), r.top(), 1, r.height());
        return edges;
    }

    std::vector<TRect> visible_;
    std::vector<std::pair<QPoint, QPixmap>> desktop_;
};

// While an effect runs the program takes no input: a click or key that
// arrives meanwhile is dropped, so that it cannot reach the window that
// started the effect and start it again.
class InputBlocker : public QObject {
public:
    // An application-wide filter sees the events of every object. The destructor removes it again.
    InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            // Returning true swallows the event. Every other event, painting and timers included,
            // passes.
            return true;
        default:
            return false;
        }
    }
};

TStyEffectStepObserver& StepObserver()
{
    static TStyEffectStepObserver observer;
    return observer;
}

void Wait(int ms)
{
    // A nested loop keeps painting and timers running while the animation waits. The blocker keeps
    // input out of it.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows the frames one after the other, then takes them away in the same order.
void Animate(const std::vector<TRect>& frames)
{
    // `running` guards against a second animation started from within the nested loops of Wait.
    // Without a QApplication there are no widgets to show.
    static bool running = false;
    if (running || frames.empty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    running = true;
    // This resets `running` on every exit, including an exception from the observer.
    const auto done = qScopeGuard([] { running = false; });
    const InputBlocker blocker;
    // Under 1 ms the wait is raised to 1.
    const int delay = std::max<int>(1, StyApplication()->EffectDelay());
    ExplodeOverlay overlay;
    overlay.show();
    // Each frame is one step when added and one when removed. For example, 40 frames give 80
    // steps.
    const int steps = static_cast<int>(2 * frames.size());
    int step = 0;
    auto shown = [&] {
        // The copy keeps the called function alive even if it calls StySetEffectStepObserver. An
        // empty observer tests false and is skipped.
        if (const TStyEffectStepObserver observer = StepObserver())
            observer(&overlay, ++step, steps);
        Wait(delay);
    };
    for (const TRect& f : frames) {
        overlay.Add(f);
        shown();
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        overlay.RemoveOldest();
        shown();
    }
}

} // namespace

void StySetEffectStepObserver(TStyEffectStepObserver observer) { StepObserver() = std::move(observer); }

TRect StyScreenRect()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? TRect::FromQRect(s->geometry()) : TRect();
}

TRect StyRelateRect(TStyDlgPosRel relatePos)
{
    const QWidget* form = nullptr;
    switch (relatePos) {
    case brScreenWorkArea:
        if (const QScreen* s = QGuiApplication::primaryScreen())
            return TRect::FromQRect(s->availableGeometry());
        break;
    case brMainForm:
        // The first QMainWindow in Qt's top-level order is taken.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(w)) {
                form = w;
                break;
            }
        break;
    case brActiveWindow:
        form = QApplication::activeWindow();
        break;
    default:
        break;
    }
    // The screen is the fallback for brScreen, for a missing window and for unknown values.
    return form ? FrameRect(form) : StyScreenRect();
}

QPoint StyPlacePoint(QSize size, const TRect& relate, TStyDlgPosition position, const TRect& screen)
{
    const int w = size.width(), h = size.height();
    // bpCustom and the left or top positions keep the relate rectangle's left or top.
    int x = relate.Left, y = relate.Top;
    switch (position) {
    case bpTopCenter:
    case bpCenter:
    case bpBottomCenter:
        // For example, with Left 100, Width 800 and a width of 200, x is 100 + 300 = 400.
        x = relate.Left + (relate.Width() - w) / 2;
        break;
    case bpTopRight:
    case bpCenterRight:
    case bpBottomRight:
        x = relate.Right - w;
        break;
    default:
        break;
    }
    switch (position) {
    case bpCenterLeft:
    case bpCenter:
    case bpCenterRight:
        y = relate.Top + (relate.Height() - h) / 2;
        break;
    case bpBottomLeft:
    case bpBottomCenter:
    case bpBottomRight:
        y = relate.Bottom - h;
        break;
    default:
        break;
    }
    if (y + h > screen.Bottom)
        y = screen.Bottom - h;
    if (x + w > screen.Right)
        x = screen.Right - w;
    // The left and top limits come last, so a window larger than the screen starts at its left or
    // top edge. For example, with a screen 0 to 1920 and a width of 2000, x goes to -80 and then
    // to 0.
    return QPoint(std::max(x, screen.Left), std::max(y, screen.Top));
}

void StyPlaceWindow(QWidget* window, const TRect& relate, TStyDlgPosition position)
{
    if (!window)
        return;
    window->move(StyPlacePoint(window->frameGeometry().size(), relate, position, StyScreenRect()));
}

std::vector<TRect> StyExplodeFrames(QPoint origin, const TRect& window, int steps)
{
    if (steps < 4)
        steps = 40;
    const double x = origin.x(), y = origin.y();
    std::vector<TRect> frames;
    for (int i = 1; i <= steps; ++i) {
        // Each frame moves linearly from the cursor to the window's top-left. The size grows by i
        // / steps, so the last frame is exactly the window. For example, with the cursor at x 0,
        // Left 100 and 40 steps, frame 20 starts at x 50.
        const int left = R(x + i * (window.Left - x) / steps);
        const int top = R(y + i * (window.Top - y) / steps);
        frames.emplace_back(left, top, R(left + static_cast<double>(i) * window.Width() / steps),
                            R(top + static_cast<double>(i) * window.Height() / steps));
    }
    return frames;
}

std::vector<TRect> StyExplodeExtFrames(QPoint origin, const TRect& window, int steps)
{
    if (steps < 4)
        steps = 40;
    const double x = origin.x(), y = origin.y();
    // x0 lies halfway between the cursor and the window's left edge, using integer division.
    const int x0 = origin.x() + (window.Left - origin.x()) / 2;
    std::vector<TRect> frames;
    for (int i = 1; i <= steps; ++i) {
        // The first pass moves the 20 x 10 box from the cursor to (x0, window bottom). The second
        // pass adds as many frames again.
        const int left = R(x + i * (x0 - x) / steps);
        const int top = R(y + i * (window.Bottom - y) / steps);
        frames.emplace_back(left, top, left + 20, top + 10);
    }
    for (int i = 1; i <= steps; ++i) {
        const int left = R(x0 + static_cast<double>(i) * (window.Left - x0) / steps);
        const int top = R(window.Bottom + static_cast<double>(i) * (window.Top - window.Bottom) / steps);
        // The box grows from 20 x 10 to the full size. At i = steps the frame is left + Width - 20
        // + 20, which is the window itself.
        frames.emplace_back(left, top, R(left + static_cast<double>(i) * (window.Width() - 20) / steps) + 20,
                            R(top + static_cast<double>(i) * (window.Height() - 10) / steps) + 10);
    }
    return frames;
}

void StyExplode(QWidget* form)
{
    // The cursor position is taken once, when the call is made.
    if (form)
        Animate(StyExplodeFrames(QCursor::pos(), FrameRect(form)));
}

void StyExplodeExt(QWidget* form)
{
    if (form)
        Animate(StyExplodeExtFrames(QCursor::pos(), FrameRect(form)));
}
