// The small stopwatch: its picture drawn in code, the outline, the display and dragging.
#include "app/small_stopwatch.h"

#include "app/run.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWindow>

#include <cmath>

namespace {

constexpr int kPictureWidth = 250;
constexpr int kPictureHeight = 318;
// All three rects are in picture coordinates. They are used both to draw the picture and to place
// the child widgets, so the hot spots and the display sit exactly over their drawings.
const QRect kCloseSpotRect(168, 216, 41, 41);
const QRect kPusherSpotRect(184, 8, 57, 57);
const QRect kDisplayRect(55, 96, 140, 89);

// Drawn antialiased on transparency, then made hard-edged: a half-covered
// pixel either belongs to the watch or becomes the key colour.
QImage Harden(const QImage& argb)
{
    // The output is RGB32, which has no alpha: each pixel must end up either as watch colour or as
    // the key colour that BitmapToRegion cuts away.
    QImage out(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(src[x]);
            // Pixels with less than half coverage fall outside the watch. For example, an edge
            // pixel with alpha 100 becomes key colour, while one with alpha 200 keeps its colour.
            if (a < 128) {
                dst[x] = kStopwatchKeyColour;
            } else {
                // The source is premultiplied, so the colour is divided back by alpha. Otherwise
                // half-covered edge pixels would come out darkened; for example, red 128 at alpha
                // 128 becomes 255.
                const QRgb c = qUnpremultiply(src[x]);
                dst[x] = qRgb(qRed(c), qGreen(c), qBlue(c));
                // qRgb already sets alpha to 0xFF, so the whole value is compared with the key. A
                // pure magenta pixel drawn inside the watch would otherwise be cut out of the
                // window shape.
                if ((dst[x] | 0xFF000000) == kStopwatchKeyColour)
                    dst[x] = qRgb(254, 0, 255);  // never the key colour inside the watch
            }
        }
    }
    return out;
}

} // namespace

QImage StopwatchPicture()
{
    // The picture is drawn antialiased on a transparent premultiplied canvas and hardened at the
    // end. Later drawing covers earlier drawing, so the case hides the pusher stem's lower end,
    // and the display and the close button sit on top of the face.
    QImage img(kPictureWidth, kPictureHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF centre(125, 180);
    const double bodyR = 123;
    const double faceR = 113;
    const QColor dark(40, 44, 52);
    const QColor metal(150, 156, 166);

    // Pusher at the top right, on its stem.
    p.save();
    // The pusher is drawn around the pivot (212,44), turned 35 degrees clockwise. Its stem rect,
    // which runs downward from the pivot, therefore points down-left toward the case. save/restore
    // keeps this transform from reaching the crown.
    p.translate(212, 44);
    p.rotate(35);
    p.setPen(QPen(dark, 2));
    p.setBrush(metal);
    p.drawRect(QRectF(-7, 10, 14, 34));
    p.setBrush(QColor(190, 40, 40));
    p.drawRoundedRect(QRectF(-17, -12, 34, 24), 6, 6);
    p.restore();

    // Crown with its ring.
    p.setPen(QPen(dark, 2));
    p.setBrush(metal);
    p.drawRect(QRectF(112, 36, 26, 26));
    // The path uses Qt's default odd-even fill, so the inner circle stays unfilled. That hole
    // stays transparent, becomes key colour, and is cut out of the window.
    QPainterPath ring;
    ring.addEllipse(QPointF(125, 22), 19, 19);
    ring.addEllipse(QPointF(125, 22), 10, 10);
    p.drawPath(ring);
    p.setBrush(QColor(110, 116, 126));
    p.drawRoundedRect(QRectF(104, 46, 42, 14), 4, 4);

    // Case and face.
    QRadialGradient caseGrad(centre - QPointF(40, 40), bodyR * 1.6);
    caseGrad.setColorAt(0.0, QColor(205, 210, 218));
    caseGrad.setColorAt(1.0, QColor(70, 76, 88));
    p.setPen(QPen(dark, 3));
    p.setBrush(caseGrad);
    p.drawEllipse(centre, bodyR, bodyR);
    p.setPen(QPen(dark, 2));
    p.setBrush(QColor(246, 246, 240));
    p.drawEllipse(centre, faceR, faceR);

    // Minute marks, every fifth one longer.
    for (int i = 0; i < 60; ++i) {
        // Each mark is 6 degrees apart. sin gives x and minus cos gives y, so i = 0 points
        // straight up and the marks run clockwise. Long marks span radius 99 to 110 and short ones
        // 106 to 110.
        const double a = i * M_PI / 30.0;
        const double inner = (i % 5 == 0) ? faceR - 14 : faceR - 7;
        p.setPen(QPen(dark, (i % 5 == 0) ? 3 : 1.2));
        p.drawLine(QPointF(centre.x() + std::sin(a) * inner, centre.y() - std::cos(a) * inner),
                   QPointF(centre.x() + std::sin(a) * (faceR - 3), centre.y() - std::cos(a) * (faceR - 3)));
    }

    // The LCD display with its frame.
    p.setPen(QPen(dark, 3));
    p.setBrush(QColor(60, 66, 76));
    // The frame extends 6 px beyond the display on every side, covering (49,90) to (201,191).
    p.drawRoundedRect(QRectF(kDisplayRect).adjusted(-6, -6, 6, 6), 8, 8);
    p.setPen(Qt::NoPen);
    // This is the same colour PaintDisplay fills with, so the display widget and the picture under
    // it match.
    p.setBrush(QColor::fromRgb(kStopwatchDisplayColour));
    p.drawRect(kDisplayRect);

    // The close button under the hot spot.
    const QRectF close = QRectF(kCloseSpotRect).adjusted(2, 2, -2, -2);
    p.setPen(QPen(dark, 2));
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(close);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = close.center();
    p.drawLine(c + QPointF(-8, -8), c + QPointF(8, 8));
    p.drawLine(c + QPointF(-8, 8), c + QPointF(8, -8));
    p.end();

    QImage out = Harden(img);
    // The key colour is whatever the top-left pixel holds.
    out.setPixel(0, 0, kStopwatchKeyColour);
    return out;
}

QRegion BitmapToRegion(const QImage& bitmap)
{
    // Converting to RGB888 gives 3 bytes per pixel and drops alpha, so only the colour decides.
    const QImage img = bitmap.convertToFormat(QImage::Format_RGB888);
    QRegion region(0, 0, img.width(), img.height());
    if (img.isNull())
        return region;
    const uchar* key = img.constScanLine(0);
    auto isKey = [&](const uchar* px) { return px[0] == key[0] && px[1] == key[1] && px[2] == key[2]; };
    // The region starts as the full rectangle, and each row subtracts one 1-px-high rect per run
    // of key pixels, not one per pixel. For example, a row keyed at x 0..39 and 210..249 costs two
    // subtractions.
    for (int y = 0; y < img.height(); ++y) {
        const uchar* row = img.constScanLine(y);
        int x = 0;
        while (x < img.width()) {
            if (!isKey(row + 3 * x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < img.width() && isKey(row + 3 * x))
                ++x;
            region -= QRect(start, y, x - start, 1);
        }
    }
    return region;
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // With no OnPaint set, the box paints nothing.
    if (OnPaint)
        OnPaint(p);
}

// Qt::Window makes it a top-level window even when it has a parent; the frameless hint removes the
// border so the mask alone gives the shape.
TSmallStopwatch::TSmallStopwatch(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setFixedSize(250, 319);

    const QImage picture = StopwatchPicture();
    Picture = new QLabel(this);
    // The label covers the whole window with the picture at its top-left. The spots and display
    // are created later, so they stack above it.
    Picture->setGeometry(rect());
    Picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture->setPixmap(QPixmap::fromImage(picture));

    // invisible shapes: clear brush and pen
    CloseSpot = new TShape(this);
    CloseSpot->SetClear(true);
    CloseSpot->setGeometry(kCloseSpotRect);
    CloseSpot->setCursor(Qt::PointingHandCursor);
    PusherSpot = new TShape(this);
    PusherSpot->SetClear(true);
    PusherSpot->setGeometry(kPusherSpotRect);
    // The display is a child over kDisplayRect whose content PaintDisplay draws. The lambda
    // captures this, and the box is a child destroyed with the window.
    Display = new TPaintBox(this);
    Display->setGeometry(kDisplayRect);
    QFont f = Display->font();
    // Arial is tried first, then Liberation Sans. The size is in pixels, so it matches the
    // picture's pixel layout.
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    f.setPixelSize(14);
    f.setBold(true);
    Display->setFont(f);
    Display->OnPaint = [this](QPainter& canvas) { PaintDisplay(canvas); };

    // Only the close spot is connected; a press on the pusher spot triggers nothing.
    connect(CloseSpot, &TShape::MouseDown, this, &TSmallStopwatch::CloseSpotPressed);
    // The window takes the watch's outline.
    setMask(BitmapToRegion(picture));
}

TSmallStopwatch::~TSmallStopwatch() = default;

QString TSmallStopwatch::DisplayText() const
{
    QString text;
    ConvertTime(2, text, ShownTime);
    return text;
}

void TSmallStopwatch::PaintDisplay(QPainter& canvas)
{
    const QRect r(0, 0, Display->width(), Display->height());
    // The display area is filled again in local coordinates, because the widget covers that part
    // of the picture.
    canvas.fillRect(r, QColor::fromRgb(kStopwatchDisplayColour));
    ++PaintCount;
    const QString text = DisplayText();
    canvas.setPen(QColor(20, 24, 30));
    // The same text is drawn on two rows, at y 1 and 25, each 24 px high and starting 35 px from
    // the left. A line at y 50 runs under them, and the rest of the 89-px-high display stays
    // empty.
    canvas.drawText(QRect(35, 1, r.width() - 35, 24), Qt::AlignLeft | Qt::AlignTop, text);
    canvas.drawText(QRect(35, 25, r.width() - 35, 24), Qt::AlignLeft | Qt::AlignTop, text);
    canvas.drawLine(1, 50, r.width() - 1, 50);
}

void TSmallStopwatch::UpdateTime(double seconds)
{
    ShownTime = seconds;
    // update() only schedules a repaint, so several ticks before the next paint coalesce into one
    // PaintDisplay call.
    Display->update();
}

void TSmallStopwatch::CloseSpotPressed() { close(); }

void TSmallStopwatch::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // The offset is the cursor's distance from the window's top-left, which the fallback move
        // keeps constant.
        dragOffset_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
        dragging_ = true;
    }
    QWidget::mousePressEvent(e);
}

void TSmallStopwatch::mouseMoveEvent(QMouseEvent* e) { DragWindow(e); }

void TSmallStopwatch::mouseReleaseEvent(QMouseEvent* e)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(e);
}

void TSmallStopwatch::DragWindow(QMouseEvent* e)
{
    // Moves without the left button, or without a press this window received, are ignored.
    if (!(e->buttons() & Qt::LeftButton) || !dragging_)
        return;
    // The window system moves the window; where it cannot, follow the mouse.
    if (QWindow* w = windowHandle(); w && w->startSystemMove()) {
        dragging_ = false;
        return;
    }
    // For example, a press at global (500,300) on a window at (400,200) gives offset (100,100).
    // The mouse at (520,310) then moves the window to (420,210).
    move(e->globalPosition().toPoint() - dragOffset_);
}
