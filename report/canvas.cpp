/*
 * Draws report pages with QPainter and records them as a binary page that can be replayed.
 * TBRRecordCanvas appends one record per drawing call and per state change to a TBRMetafile, and
 * writes nothing when a state setter leaves the state unchanged. A TBRMetafile built from bytes
 * first checks its header and walks its record chain. PlayOn then decodes each record with a
 * bounds-checked reader and calls the matching method on any canvas, usually a TBRPainterCanvas
 * set up by Draw or Picture. The painter canvas clamps coordinates, maps pen, brush and alignment
 * onto Qt, and keeps thin strips and hatches visible when the page is scaled.
 */
#include "report/canvas.h"

#include "report/resource_strings.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QVarLengthArray>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

int ScreenPixelsPerInch()
{
    // The screen objects belong to the UI thread, and report generation runs
    // on a worker: the value is read there once and kept for every thread.
    static std::atomic<int> cached{0};
    // Once a UI-thread call has stored a value, every thread returns it without touching the
    // screen objects.
    if (int dpi = cached.load())
        return dpi;
    QCoreApplication* app = QCoreApplication::instance();
    // A worker that asks before the UI thread has asked gets 96 and stores nothing, so a later
    // UI-thread call can still store the real value.
    if (!app || QThread::currentThread() != app->thread())
        return 96;
    int dpi = 96;
    // Without a GUI application or a primary screen, or with a non-positive reading, 96 is stored
    // and kept.
    if (qobject_cast<QGuiApplication*>(app))
        if (QScreen* s = QGuiApplication::primaryScreen())
            if (int d = static_cast<int>(std::lround(s->logicalDotsPerInch())); d > 0)
                dpi = d;
    cached = dpi;
    return dpi;
}

namespace {

// Coordinates beyond this lie far off any page. Holding them here leaves room
// for the edge arithmetic below and inside the painter: a damaged page record
// may hold any 32-bit value.
constexpr int64_t CoordLimit = int64_t(1) << 24;

int ClampCoord(int64_t v)
{
    // A damaged value of 2147483647 becomes 16777216, and any negative value is held at -16777216
    // at most.
    return static_cast<int>(std::clamp(v, -CoordLimit, CoordLimit));
}

QFont MakeFont(const TBRFontSpec& spec)
{
    QFont f(spec.name);
    // The height is a pixel size; zero or a negative height becomes 1.
    f.setPixelSize(std::max(1, spec.height));
    f.setBold(spec.style & fsBold);
    f.setItalic(spec.style & fsItalic);
    f.setUnderline(spec.style & fsUnderline);
    f.setStrikeOut(spec.style & fsStrikeOut);
    return f;
}

// Hatches use Qt's patterns in the brush colour; the background stays as it is.
QBrush MakeBrush(const TBRBrushSpec& b)
{
    // The table order follows the TBRBrushStyle values, as in BRBrushStyleName; any value outside
    // the table paints solid.
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                            Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern,
                                            Qt::DiagCrossPattern};
    const auto s = static_cast<size_t>(b.style);
    return QBrush(QColor::fromRgba(b.color), s < std::size(styles) ? styles[s] : Qt::SolidPattern);
}

// A hatch as the page shows it at 96 dpi, scaled to a device that draws
// one such pixel as (sx, sy) device pixels: Qt's own patterns stay 8
// device pixels apart at any scale, which a printer or a large picture
// turns into a faint tint. The tile is made in device pixels (lines at
// least one pixel wide), and the brush's matrix undoes the world scale, so
// the lines keep their place from the painter's origin.
QBrush ScaledHatch(const TBRBrushSpec& b, double sx, double sy, const QTransform& world)
{
    const int nx = std::max(1, static_cast<int>(std::lround(8 * sx)));
    const int ny = std::max(1, static_cast<int>(std::lround(8 * sy)));
    QImage tile(nx, ny, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    const QRgb ink = QColor::fromRgba(b.color).rgba();
    const int wx = std::max(1, static_cast<int>(std::lround(sx)));
    const int wy = std::max(1, static_cast<int>(std::lround(sy)));
    // Qt's patterns: the horizontal line in row 3 of 8, the vertical one in
    // column 4, diagonals through the pixels where x - y or x + y + 1 is a
    // multiple of 8.
    const int row = static_cast<int>(std::lround(3.5 * sy - wy / 2.0));
    const int column = static_cast<int>(std::lround(4.5 * sx - wx / 2.0));
    // The band is measured along the axis, so widening by about the square root of two keeps a
    // diagonal line about one scaled pixel thick across.
    const double diagonal = std::max(1.0, std::sqrt(sx * sy) * 1.41);
    auto onDiagonal = [&](double d, int n) {
        // d is wrapped into 0..n; the inner fmod may be negative, hence the added n. Shifting by
        // half the band counts a pixel as on a line when it lies within half the band of a
        // multiple of n.
        const double m = std::fmod(std::fmod(d, n) + n + diagonal / 2, n);
        return m < diagonal;
    };
    const TBRBrushStyle st = b.style;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            // Pixel centres on the 96-dpi grid, scaled.
            const double u = (x + 0.5) / sx, v = (y + 0.5) / sy;
            bool on = false;
            if (st == TBRBrushStyle::Horizontal || st == TBRBrushStyle::Cross)
                on = on || (y >= row && y < row + wy);
            if (st == TBRBrushStyle::Vertical || st == TBRBrushStyle::Cross)
                on = on || (x >= column && x < column + wx);
            if (st == TBRBrushStyle::FDiagonal || st == TBRBrushStyle::DiagCross)
                on = on || onDiagonal((u - v) * sx, nx);
            if (st == TBRBrushStyle::BDiagonal || st == TBRBrushStyle::DiagCross)
                on = on || onDiagonal((u + v) * sx, nx);
            if (on)
                tile.setPixel(x, y, ink);
        }
    QBrush brush(tile);
    // The tile is already in device pixels, so the brush's matrix cancels the painter's world
    // scale instead of enlarging the tile a second time.
    brush.setTransform(QTransform::fromScale(1 / world.m11(), 1 / world.m22()));
    return brush;
}

// Little-endian payload writer and bounds-checked reader.
// A record's payload, built on the stack: records are written by the
// hundred thousand, and a byte array's append is a call into Qt each time.
class Out {
public:
    Out() = default;
    Out(const Out&) = delete;
    // Each method appends its value and returns the object, so one payload is built in a single
    // chained expression.
    Out& u8(uint8_t v) { b_.append(static_cast<char>(v)); return *this; }
    Out& u16(uint16_t v) { char t[2]; qToLittleEndian(v, t); b_.append(t, 2); return *this; }
    Out& u32(uint32_t v) { char t[4]; qToLittleEndian(v, t); b_.append(t, 4); return *this; }
    Out& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    // Stores the count of UTF-16 units, then each unit little-endian; "ab" takes 4 bytes of count
    // and 4 of text.
    Out& text(const QString& s)
    {
        u32(static_cast<uint32_t>(s.size()));
        const qsizetype at = b_.size();
        b_.resize(at + 2 * s.size());
        qToLittleEndian<uint16_t>(s.utf16(), s.size(), b_.data() + at);
        return *this;
    }
    Out& bytes(const QByteArray& a) { u32(static_cast<uint32_t>(a.size())); b_.append(a.constData(), a.size()); return *this; }
    QByteArrayView data() const { return QByteArrayView(b_.constData(), b_.size()); }

private:
    // The first 256 bytes stay inline; only a longer payload, such as one with a PNG, moves to the
    // heap.
    QVarLengthArray<char, 256> b_;
};

// Once any read runs past the payload, ok_ stays false and every later read returns zero or empty.
// A caller therefore reads all its fields and checks ok() once.
class In {
public:
    In(const char* p, int n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    uint8_t u8() { return need(1) ? static_cast<uint8_t>(p_[off_++]) : 0; }
    uint16_t u16() { return need(2) ? take<uint16_t>() : 0; }
    uint32_t u32() { return need(4) ? take<uint32_t>() : 0; }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    QString text()
    {
        uint32_t n = u32();
        // Dividing the remaining bytes by two, rather than doubling n, cannot overflow. With 10
        // bytes left, a count of up to 5 passes.
        if (!ok_ || n > static_cast<uint32_t>(n_ - off_) / 2) {
            ok_ = false;
            return {};
        }
        QString s(static_cast<qsizetype>(n), Qt::Uninitialized);
        for (uint32_t i = 0; i < n; ++i)
            s[i] = QChar(take<uint16_t>());
        return s;
    }
    QByteArray bytes()
    {
        uint32_t n = u32();
        if (!ok_ || n > static_cast<uint32_t>(n_ - off_)) {
            ok_ = false;
            return {};
        }
        QByteArray a(p_ + off_, static_cast<qsizetype>(n));
        off_ += static_cast<int>(n);
        return a;
    }
    QRect rect()
    {
        int l = ClampCoord(i32()), t = ClampCoord(i32()), r = ClampCoord(i32()), b = ClampCoord(i32());
        // Records keep right and bottom exclusive, while QRect's corner form takes inclusive
        // corners: a stored (0, 0, 10, 5) becomes a rectangle 10 wide and 5 high.
        return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
    }

private:
    bool need(int k)
    {
        if (!ok_ || n_ - off_ < k)
            ok_ = false;
        return ok_;
    }
    template <typename T> T take()
    {
        T v = qFromLittleEndian<T>(p_ + off_);
        off_ += sizeof(T);
        return v;
    }
    const char* p_;
    int n_;
    int off_ = 0;
    bool ok_ = true;
};

QByteArray EncodePng(const QImage& image)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    // The image is encoded into the byte array in memory through the buffer.
    image.save(&buf, "PNG");
    return png;
}

uint32_t ReadU32(const char* p) { return qFromLittleEndian<uint32_t>(p); }
int32_t ReadI32(const char* p) { return qFromLittleEndian<int32_t>(p); }
uint16_t ReadU16(const char* p) { return qFromLittleEndian<uint16_t>(p); }

const char Magic[4] = {'B', 'R', 'P', 'G'};

} // namespace

const char* BRPenStyleName(TBRPenStyle s)
{
    // The names are indexed by enumerator value; a value outside the table gives "?".
    static const char* const names[] = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
                                        "psInsideFrame"};
    const auto i = static_cast<size_t>(s);
    return i < std::size(names) ? names[i] : "?";
}

const char* BRBrushStyleName(TBRBrushStyle s)
{
    static const char* const names[] = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                                        "bsBDiagonal", "bsCross", "bsDiagCross"};
    const auto i = static_cast<size_t>(s);
    return i < std::size(names) ? names[i] : "?";
}

// ---- TBRCanvas ----

namespace {

// The metrics of the font a thread's canvas measured last: canvases measure
// text after text in the same font.
struct CanvasFont {
    TBRFontSpec spec;
    std::optional<QFontMetrics> metrics;
    // Cached beside the metrics because the sum is asked for each measured text.
    int height = 0; // ascent and descent, which load the font each time asked
};

const CanvasFont& CanvasMetrics(const TBRFontSpec& spec)
{
    // Each thread keeps its own metrics object, which is rebuilt only when the font differs from
    // the last one asked for. Many texts in one font therefore share a single QFontMetrics.
    thread_local CanvasFont font;
    if (!font.metrics || !(font.spec == spec)) {
        font.metrics.emplace(MakeFont(spec));
        font.spec = spec;
        font.height = font.metrics->ascent() + font.metrics->descent();
    }
    return font;
}

} // namespace

int TBRCanvas::TextWidth(const QString& text) const
{
    // Measures with the canvas state's font rather than any painter's, so a recording canvas
    // measures the same as a drawing one.
    return CanvasMetrics(state_.font).metrics->horizontalAdvance(text);
}

int TBRCanvas::TextHeight(const QString&) const
{
    // The text is not used: the height depends only on the font.
    return CanvasMetrics(state_.font).height;
}

// ---- TBRPainterCanvas ----

TBRPainterCanvas::TBRPainterCanvas(QPainter& painter)
    : painter_(painter),
      width_(painter.device() ? painter.device()->width() : 0),
      height_(painter.device() ? painter.device()->height() : 0),
      dpiX_(painter.device() ? painter.device()->logicalDpiX() : 96),
      dpiY_(painter.device() ? painter.device()->logicalDpiY() : 96)
{
}

// Takes the page's own size and resolution, for a painter that Draw has scaled to the page.
TBRPainterCanvas::TBRPainterCanvas(QPainter& painter, int width, int height, int dpiX, int dpiY)
    : painter_(painter), width_(width), height_(height), dpiX_(dpiX), dpiY_(dpiY)
{
}

// Called before each shape, so the painter's pen and brush always follow the current canvas state.
void TBRPainterCanvas::ApplyShapeTools()
{
    const TBRPenSpec& p = state_.pen;
    if (p.style == TBRPenStyle::Clear) {
        painter_.setPen(Qt::NoPen);
    } else {
        static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine};
        QPen pen(QColor::fromRgba(p.color));
        // 0 is Qt's cosmetic one-pixel pen; so is a pen that a page drawn
        // smaller would make thinner than one pixel.
        const double scale = std::sqrt(std::abs(painter_.worldTransform().determinant()));
        pen.setWidth(p.width * scale < 1 ? 0 : p.width);
        const int s = static_cast<int>(p.style);
        // Style 5 is handled above as clear; inside frame and any larger value draw solid.
        pen.setStyle(s < 5 ? styles[s] : Qt::SolidLine); // inside frame draws solid
        pen.setJoinStyle(Qt::MiterJoin);
        // A thin line stops before its end point; a wide one ends in a round cap.
        pen.setCapStyle(p.width <= 1 ? Qt::FlatCap : Qt::RoundCap);
        painter_.setPen(pen);
    }
    painter_.setBrush(PageBrush());
}

QBrush TBRPainterCanvas::PageBrush() const
{
    // Solid and clear need no scaling. Rotation, shear or a zero scale also fall back to Qt's
    // patterns.
    const TBRBrushSpec& b = state_.brush;
    if (b.style == TBRBrushStyle::Solid || b.style == TBRBrushStyle::Clear)
        return MakeBrush(b);
    const QTransform& t = painter_.worldTransform();
    if (t.type() > QTransform::TxScale || t.m11() == 0 || t.m22() == 0)
        return MakeBrush(b);
    // This combines the world scale with the device's resolution against 96 dpi. At 300 dpi,
    // unscaled, sx is 3.125.
    const double sx = std::abs(t.m11()) * dpiX_ / 96.0, sy = std::abs(t.m22()) * dpiY_ / 96.0;
    // For sx and sy from 0.9375 up to just under 1.0625, the spacing rounds to 8, and Qt's pattern
    // is already right.
    if (std::lround(8 * sx) == 8 && std::lround(8 * sy) == 8)
        return MakeBrush(b);
    return ScaledHatch(b, sx, sy, t);
}

QRect TBRPainterCanvas::ShapeRect(int left, int top, int right, int bottom) const
{
    // Clamped before the subtraction below, so the width cannot overflow.
    left = ClampCoord(left);
    top = ClampCoord(top);
    right = ClampCoord(right);
    bottom = ClampCoord(bottom);
    // Reversed corners are swapped, so corners given in either order draw the same shape.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // An outline of QRect(x, y, w, h) covers x..x+w: one less keeps the right
    // and bottom edges outside, as every shape of the engine expects.
    return QRect(left, top, right - left - 1, bottom - top - 1);
}

void TBRPainterCanvas::TextOut(int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    x = ClampCoord(x);
    y = ClampCoord(y);
    painter_.setFont(MakeFont(state_.font));
    QFontMetrics fm = painter_.fontMetrics();
    // Measured with the painter's font metrics, on its device, so the offsets match what drawText
    // draws.
    int w = fm.horizontalAdvance(text);
    // taRight puts the text's right end at x, and taCenter puts its middle there; the default
    // leaves x at the left end.
    switch (state_.textAlign & taHorzMask) {
    case taRight: x -= w; break;
    case taCenter: x -= w / 2; break;
    default: break;
    }
    int baseline;
    switch (state_.textAlign & taVertMask) {
    case taBaseline: baseline = y; break;
    case taBottom: baseline = y - fm.descent(); break;
    // The default treats y as the top, so the baseline lies one ascent lower.
    default: baseline = y + fm.ascent(); break;
    }
    // An opaque background fills the text's box, from one ascent above the baseline to one descent
    // below it.
    if (state_.bkMode == bkOpaque)
        painter_.fillRect(QRect(x, baseline - fm.ascent(), w, fm.ascent() + fm.descent()),
                          QColor::fromRgba(state_.bkColor));
    painter_.setPen(QColor::fromRgba(state_.textColor));
    // The painter orders mixed runs by its layout direction.
    const Qt::LayoutDirection direction = painter_.layoutDirection();
    painter_.setLayoutDirection(state_.textAlign & taRtlReading ? Qt::RightToLeft : Qt::LeftToRight);
    painter_.drawText(QPoint(x, baseline), text);
    // Restored so the direction set for this text does not carry over to later painter use.
    painter_.setLayoutDirection(direction);
}

void TBRPainterCanvas::TextRect(const QRect& clip, int x, int y, const QString& text)
{
    // Saving and restoring lets the clip added for this text end with it; it narrows any clip
    // already set.
    painter_.save();
    painter_.setClipRect(clip, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    TextOut(x, y, text);
    painter_.restore();
}

void TBRPainterCanvas::Rectangle(int left, int top, int right, int bottom)
{
    ApplyShapeTools();
    painter_.drawRect(ShapeRect(left, top, right, bottom));
}

void TBRPainterCanvas::Ellipse(int left, int top, int right, int bottom)
{
    ApplyShapeTools();
    painter_.drawEllipse(ShapeRect(left, top, right, bottom));
}

void TBRPainterCanvas::RoundRect(int left, int top, int right, int bottom, int w, int h)
{
    ApplyShapeTools();
    // The corner sizes are full ellipse widths and heights, while Qt takes radii, hence the
    // halving.
    painter_.drawRoundedRect(ShapeRect(left, top, right, bottom), std::abs(ClampCoord(w)) / 2.0,
                             std::abs(ClampCoord(h)) / 2.0);
}

// Only sets the start point of the next LineTo, which moves it on to its own end.
void TBRPainterCanvas::MoveTo(int x, int y) { pos_ = QPoint(ClampCoord(x), ClampCoord(y)); }

void TBRPainterCanvas::LineTo(int x, int y)
{
    x = ClampCoord(x);
    y = ClampCoord(y);
    ApplyShapeTools();
    painter_.drawLine(pos_, QPoint(x, y));
    pos_ = QPoint(x, y);
}

void TBRPainterCanvas::FillRect(int left, int top, int right, int bottom)
{
    // A clear brush fills nothing; unlike the shapes, FillRect draws no outline.
    if (state_.brush.style == TBRBrushStyle::Clear)
        return;
    left = ClampCoord(left);
    top = ClampCoord(top);
    right = ClampCoord(right);
    bottom = ClampCoord(bottom);
    // Normalised so either corner order works, with right and bottom exclusive.
    QRect r(QPoint(std::min(left, right), std::min(top, bottom)),
            QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
    if (r.isEmpty())
        return;
    // A page drawn smaller must not lose a thin strip (a frame line): it
    // keeps at least one device pixel across. That is the pixel whose middle
    // it covers, which no fill beside it takes; where it covers none, the
    // pixel before it: the area after it (the band below, the box to the
    // right) is drawn later and would fill the pixel after it over again.
    const QTransform& t = painter_.worldTransform();
    const QRectF d = t.mapRect(QRectF(r));
    // Applies only to translation and scaling, where mapRect gives the exact device rectangle.
    if (t.type() <= QTransform::TxScale && (d.width() < 1 || d.height() < 1)) {
        // Ends are rounded when the strip spans a pixel or more. Otherwise one pixel is chosen.
        // From 10.2 to 10.6, the pixel is 10, whose middle 10.5 the strip covers. From 10.6 to
        // 10.9, ceil gives 11, but 11.5 is not below 10.9, so it falls back to 10.
        auto span = [](double from, double to) {
            if (to - from >= 1)
                return std::pair{static_cast<int>(std::lround(from)), static_cast<int>(std::lround(to))};
            int at = static_cast<int>(std::ceil(from - 0.5));
            if (!(at + 0.5 < to))
                --at;
            return std::pair{at, at + 1};
        };
        const auto [x0, x1] = span(d.left(), d.right());
        const auto [y0, y1] = span(d.top(), d.bottom());
        painter_.save();
        // The world transform is reset so the computed device pixels are filled as they are, and
        // the brush is made without PageBrush's world-based scaling.
        painter_.setWorldTransform(QTransform());
        painter_.fillRect(QRect(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)), MakeBrush(state_.brush));
        painter_.restore();
        return;
    }
    painter_.fillRect(r, PageBrush());
}

void TBRPainterCanvas::StretchDraw(const QRect& dest, const QImage& image)
{
    if (image.isNull() || dest.isEmpty())
        return;
    // The image is stretched to fill the whole destination.
    painter_.drawImage(dest, image);
}

void TBRPainterCanvas::IntersectClipRect(int left, int top, int right, int bottom)
{
    // Right and bottom are exclusive. The first clip replaces the unclipped state, and each later
    // one narrows the clip.
    QRect r(QPoint(ClampCoord(left), ClampCoord(top)), QPoint(ClampCoord(right) - 1, ClampCoord(bottom) - 1));
    painter_.setClipRect(r, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void TBRPainterCanvas::ResetClip()
{
    // Back to the clip the painter had when the canvas was made (a page drawn
    // into a rectangle keeps that rectangle's clip).
    if (hasBaseClip_)
        painter_.setClipRegion(baseClip_);
    else
        painter_.setClipping(false);
}

// Must run after the painter's clip is set and before playback, as Draw does; without it,
// ResetClip turns clipping off entirely.
void TBRPainterCanvas::KeepBaseClip()
{
    hasBaseClip_ = painter_.hasClipping();
    if (hasBaseClip_)
        baseClip_ = painter_.clipRegion();
}

// ---- TBRMetafile ----

TBRMetafile::TBRMetafile(int width, int height, int dpiX, int dpiY)
    : width_(width), height_(height), dpiX_(dpiX), dpiY_(dpiY)
{
    Out h;
    // The header holds a placeholder for the magic, the total length (for now just the header),
    // the version, the header size, the page size and the resolution. The offsets are 4, 8, 10,
    // 12, 16, 20 and 24.
    h.u32(0).u32(HeaderSize).u16(Version).u16(HeaderSize).i32(width).i32(height).i32(dpiX).i32(dpiY);
    // Room for a page of texts, so that recording does not grow it step by step.
    data_.reserve(8192);
    data_.append(h.data());
    // The magic overwrites the four zero bytes written first.
    std::memcpy(data_.data(), Magic, 4);
}

int64_t TBRMetafile::StatedLength(const char* header)
{
    // Returns -1 for a wrong magic, for a header size below the known one, or for a length shorter
    // than the header. A larger header size is accepted, and records then start after it.
    if (std::memcmp(header, Magic, 4) != 0)
        return -1;
    uint32_t len = ReadU32(header + 4);
    uint16_t hs = ReadU16(header + 10);
    if (hs < HeaderSize || len < hs)
        return -1;
    return len;
}

std::unique_ptr<TBRMetafile> TBRMetafile::FromBytes(QByteArray bytes)
{
    const QString bad = QString::fromUtf8(SBRBadPageData);
    // The stated length must equal the byte count exactly, so trailing or missing bytes are
    // refused.
    if (bytes.size() < HeaderSize || StatedLength(bytes.constData()) != bytes.size())
        throw EBRError(bad);
    const char* p = bytes.constData();
    int hs = ReadU16(p + 10);
    int w = ReadI32(p + 12), h = ReadI32(p + 16), dx = ReadI32(p + 20), dy = ReadI32(p + 24);
    // A page larger than a few square metres at any sensible resolution is damage.
    if (w <= 0 || h <= 0 || w > 200000 || h > 200000 || dx <= 0 || dy <= 0 || dx > 10000 || dy > 10000)
        throw EBRError(bad);
    // Each record begins with an 8-byte head: its type, a zero 16-bit field and its total size
    // including the head. Walking the chain here lets ForEachRecord trust it later.
    for (int64_t off = hs; off < bytes.size();) {
        if (bytes.size() - off < 8)
            throw EBRError(bad);
        uint32_t rs = ReadU32(p + off + 4);
        if (rs < 8 || rs > static_cast<uint64_t>(bytes.size() - off))
            throw EBRError(bad);
        off += rs;
    }
    // The constructor writes a fresh header that the loaded bytes then replace; the checked size
    // and resolution stay in the members.
    auto mf = std::make_unique<TBRMetafile>(w, h, dx, dy);
    mf->data_ = std::move(bytes);
    return mf;
}

std::unique_ptr<TBRMetafile> TBRMetafile::LoadFromStream(TBRByteStream& stream, int64_t maxLength)
{
    // Only the header is read first, so the stated length is checked against maxLength before
    // anything that size is allocated.
    char header[HeaderSize];
    stream.ReadBuffer(header, HeaderSize);
    int64_t len = StatedLength(header);
    if (len < 0)
        throw EBRError(QString::fromUtf8(SBRBadPageData));
    // The fixed cap keeps the page within the int sizes that record playback uses.
    if (len > maxLength || len > 0x7FFFFFF0)
        throw EBRError(QString::fromUtf8(SBRBadPageSize));
    QByteArray bytes(static_cast<qsizetype>(len), Qt::Uninitialized);
    std::memcpy(bytes.data(), header, HeaderSize);
    // A stream that ends early raises from ReadBuffer; the walk in FromBytes checks the rest.
    stream.ReadBuffer(bytes.data() + HeaderSize, len - HeaderSize);
    return FromBytes(std::move(bytes));
}

// After each append, the header's length field is rewritten to the new total, so the bytes always
// form a complete page that FromBytes accepts.
void TBRMetafile::AppendRecord(uint16_t type, QByteArrayView payload)
{
    const qsizetype start = data_.size();
    data_.resize(start + 8 + payload.size());
    char* p = data_.data();
    qToLittleEndian<uint16_t>(type, p + start);
    qToLittleEndian<uint16_t>(0, p + start + 2);
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(8 + payload.size()), p + start + 4);
    if (!payload.isEmpty())
        std::memcpy(p + start + 8, payload.constData(), payload.size());
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(data_.size()), p + 4);
}

// Starts after the stated header size. Each call gets the record type, a pointer to the payload
// and its size, which is the record size less the 8-byte head.
void TBRMetafile::ForEachRecord(const std::function<void(uint16_t, const char*, int)>& f) const
{
    const char* p = data_.constData();
    int64_t off = ReadU16(p + 10);
    while (data_.size() - off >= 8) {
        uint32_t rs = ReadU32(p + off + 4);
        if (rs < 8 || rs > static_cast<uint64_t>(data_.size() - off))
            break; // checked at load; a list built here is always whole
        f(ReadU16(p + off), p + off + 8, static_cast<int>(rs - 8));
        off += rs;
    }
}

int TBRMetafile::RecordCount() const
{
    int n = 0;
    ForEachRecord([&](uint16_t, const char*, int) { ++n; });
    return n;
}

// Skips the fields that come before the string: x and y for a text, and the four rectangle values
// plus x and y for a clipped text.
bool TBRMetafile::RecordText(uint16_t type, const char* payload, int size, QString& text)
{
    In in(payload, size);
    if (type == rtTextOut) {
        in.i32(), in.i32();
    } else if (type == rtTextRect) {
        in.rect(), in.i32(), in.i32();
    } else {
        return false;
    }
    QString s = in.text();
    if (!in.ok())
        return false;
    text = std::move(s);
    return true;
}

QStringList TBRMetafile::Texts() const
{
    QStringList out;
    // Collected in recording order, one entry per readable text record.
    ForEachRecord([&](uint16_t type, const char* p, int n) {
        QString s;
        if (RecordText(type, p, n, s))
            out << s;
    });
    return out;
}

void TBRMetafile::PlayOn(TBRCanvas& c) const
{
    ForEachRecord([&](uint16_t type, const char* p, int n) {
        // A fresh reader is made for each payload, so a damaged record cannot affect the next one.
        In in(p, n);
        // A record too short for its type is skipped like an unknown one.
        switch (type) {
        case rtFont: {
            TBRFontSpec f;
            f.height = in.i32();
            f.style = in.u8();
            // This is the pad byte, which SetFont writes as zero and playback ignores.
            in.u8();
            f.name = in.text();
            if (in.ok())
                c.SetFont(f);
            break;
        }
        case rtPen: {
            TBRPenSpec pen;
            pen.color = in.u32();
            pen.width = in.i32();
            uint8_t s = in.u8();
            // A style byte outside the enumeration plays as a solid pen.
            pen.style = s <= static_cast<uint8_t>(TBRPenStyle::InsideFrame) ? static_cast<TBRPenStyle>(s)
                                                                              : TBRPenStyle::Solid;
            if (in.ok())
                c.SetPen(pen);
            break;
        }
        case rtBrush: {
            TBRBrushSpec b;
            b.color = in.u32();
            uint8_t s = in.u8();
            b.style = s <= static_cast<uint8_t>(TBRBrushStyle::DiagCross) ? static_cast<TBRBrushStyle>(s)
                                                                            : TBRBrushStyle::Solid;
            if (in.ok())
                c.SetBrush(b);
            break;
        }
        case rtTextColor: {
            QRgb col = in.u32();
            if (in.ok())
                c.SetTextColor(col);
            break;
        }
        case rtBkMode: {
            uint8_t m = in.u8();
            QRgb col = in.u32();
            // Any mode other than opaque plays as transparent.
            if (in.ok())
                c.SetBkMode(m == bkOpaque ? bkOpaque : bkTransparent, col);
            break;
        }
        case rtTextAlign: {
            uint16_t a = in.u16();
            if (in.ok())
                c.SetTextAlign(a);
            break;
        }
        case rtTextOut: {
            int x = in.i32(), y = in.i32();
            QString s = in.text();
            if (in.ok())
                c.TextOut(x, y, s);
            break;
        }
        case rtTextRect: {
            QRect r = in.rect();
            int x = in.i32(), y = in.i32();
            QString s = in.text();
            if (in.ok())
                c.TextRect(r, x, y, s);
            break;
        }
        case rtRectangle:
        case rtEllipse:
        case rtFillRect:
        case rtIntersectClip: {
            int l = in.i32(), t = in.i32(), r = in.i32(), b = in.i32();
            if (!in.ok())
                break;
            if (type == rtRectangle)
                c.Rectangle(l, t, r, b);
            else if (type == rtEllipse)
                c.Ellipse(l, t, r, b);
            else if (type == rtFillRect)
                c.FillRect(l, t, r, b);
            else
                c.IntersectClipRect(l, t, r, b);
            break;
        }
        case rtRoundRect: {
            int l = in.i32(), t = in.i32(), r = in.i32(), b = in.i32(), w = in.i32(), h = in.i32();
            if (in.ok())
                c.RoundRect(l, t, r, b, w, h);
            break;
        }
        case rtMoveTo:
        case rtLineTo: {
            int x = in.i32(), y = in.i32();
            if (!in.ok())
                break;
            if (type == rtMoveTo)
                c.MoveTo(x, y);
            else
                c.LineTo(x, y);
            break;
        }
        case rtStretchImage: {
            QRect r = in.rect();
            QByteArray png = in.bytes();
            if (!in.ok())
                break;
            QImage img;
            // An image that does not decode as PNG is skipped, as a short record is.
            if (img.loadFromData(png, "PNG"))
                c.StretchDraw(r, img);
            break;
        }
        case rtResetClip:
            // It has no payload, so it always plays.
            c.ResetClip();
            break;
        default:
            break;
        }
    });
}

void TBRMetafile::Draw(QPainter& painter, const QRect& dest) const
{
    // An empty destination draws nothing, and the scale below would divide by zero with it.
    if (dest.isEmpty())
        return;
    painter.save();
    painter.setClipRect(dest, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // When the destination is exactly the page's own rectangle, the page draws 1:1 without a
    // transform. Otherwise an 800 by 1100 page drawn into 400 by 550 is scaled by 0.5.
    if (dest != QRect(0, 0, width_, height_)) {
        painter.translate(dest.x(), dest.y());
        painter.scale(static_cast<double>(dest.width()) / width_, static_cast<double>(dest.height()) / height_);
    }
    // The canvas gets the page's size and resolution, not the device's, so hatch scaling starts
    // from the resolution the page was recorded at.
    TBRPainterCanvas pc(painter, width_, height_, dpiX_, dpiY_);
    pc.KeepBaseClip();
    PlayOn(pc);
    painter.restore();
}

QImage TBRMetafile::Picture(int dpi) const
{
    // With a positive dpi the size follows it: a page 816 wide recorded at 96 dpi gives 2550 at
    // 300. A zero or negative dpi keeps the recorded size.
    const int w = dpi > 0 ? static_cast<int>(std::lround(static_cast<double>(width_) * dpi / dpiX_)) : width_;
    const int h = dpi > 0 ? static_cast<int>(std::lround(static_cast<double>(height_) * dpi / dpiY_)) : height_;
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Draw(p, img.rect());
    return img;
}

// ---- TBRRecordCanvas ----

void TBRRecordCanvas::Ints(uint16_t type, std::initializer_list<int32_t> v)
{
    // Writes one record holding the given integers in the order passed.
    Out o;
    for (int32_t x : v)
        o.i32(x);
    mf_.AppendRecord(type, o.data());
}

void TBRRecordCanvas::SetFont(const TBRFontSpec& f)
{
    // An unchanged state writes no record. The base setter updates state_ before the record is
    // added, so the next comparison sees the new value.
    if (f == state_.font)
        return;
    TBRCanvas::SetFont(f);
    Out o;
    // Written as height, style, a zero pad byte and the name, in the order PlayOn reads them.
    o.i32(f.height).u8(f.style).u8(0).text(f.name);
    mf_.AppendRecord(rtFont, o.data());
}

void TBRRecordCanvas::SetPen(const TBRPenSpec& p)
{
    if (p == state_.pen)
        return;
    TBRCanvas::SetPen(p);
    Out o;
    o.u32(p.color).i32(p.width).u8(static_cast<uint8_t>(p.style));
    mf_.AppendRecord(rtPen, o.data());
}

void TBRRecordCanvas::SetBrush(const TBRBrushSpec& b)
{
    if (b == state_.brush)
        return;
    TBRCanvas::SetBrush(b);
    Out o;
    o.u32(b.color).u8(static_cast<uint8_t>(b.style));
    mf_.AppendRecord(rtBrush, o.data());
}

void TBRRecordCanvas::SetTextColor(QRgb c)
{
    if (c == state_.textColor)
        return;
    TBRCanvas::SetTextColor(c);
    Out o;
    o.u32(c);
    mf_.AppendRecord(rtTextColor, o.data());
}

void TBRRecordCanvas::SetBkMode(TBRBkMode mode, QRgb color)
{
    if (mode == state_.bkMode && color == state_.bkColor)
        return;
    TBRCanvas::SetBkMode(mode, color);
    Out o;
    o.u8(mode).u32(color);
    mf_.AppendRecord(rtBkMode, o.data());
}

void TBRRecordCanvas::SetTextAlign(uint16_t align)
{
    if (align == state_.textAlign)
        return;
    TBRCanvas::SetTextAlign(align);
    Out o;
    o.u16(align);
    mf_.AppendRecord(rtTextAlign, o.data());
}

void TBRRecordCanvas::TextOut(int x, int y, const QString& text)
{
    Out o;
    o.i32(x).i32(y).text(text);
    mf_.AppendRecord(rtTextOut, o.data());
}

void TBRRecordCanvas::TextRect(const QRect& clip, int x, int y, const QString& text)
{
    Out o;
    // Stored with right and bottom exclusive. Widening to 64 bits before adding one lets a right
    // edge at the int maximum clamp instead of overflowing.
    o.i32(clip.left()).i32(clip.top()).i32(ClampCoord(int64_t(clip.right()) + 1)).i32(ClampCoord(int64_t(clip.bottom()) + 1));
    o.i32(x).i32(y).text(text);
    mf_.AppendRecord(rtTextRect, o.data());
}

// Coordinates are stored as given, and the painter canvas clamps them during playback.
void TBRRecordCanvas::Rectangle(int l, int t, int r, int b) { Ints(rtRectangle, {l, t, r, b}); }
void TBRRecordCanvas::Ellipse(int l, int t, int r, int b) { Ints(rtEllipse, {l, t, r, b}); }
void TBRRecordCanvas::RoundRect(int l, int t, int r, int b, int w, int h) { Ints(rtRoundRect, {l, t, r, b, w, h}); }
void TBRRecordCanvas::MoveTo(int x, int y) { Ints(rtMoveTo, {x, y}); }
void TBRRecordCanvas::LineTo(int x, int y) { Ints(rtLineTo, {x, y}); }
void TBRRecordCanvas::FillRect(int l, int t, int r, int b) { Ints(rtFillRect, {l, t, r, b}); }
void TBRRecordCanvas::IntersectClipRect(int l, int t, int r, int b) { Ints(rtIntersectClip, {l, t, r, b}); }
// The record has no payload, only its 8-byte head.
void TBRRecordCanvas::ResetClip() { mf_.AppendRecord(rtResetClip, {}); }

void TBRRecordCanvas::StretchDraw(const QRect& dest, const QImage& image)
{
    if (image.isNull() || dest.isEmpty())
        return;
    Out o;
    o.i32(dest.left()).i32(dest.top()).i32(ClampCoord(int64_t(dest.right()) + 1));
    // With a cache set, an image drawn on many pages is encoded once.
    o.i32(ClampCoord(int64_t(dest.bottom()) + 1)).bytes(images_ ? images_->Png(image) : EncodePng(image));
    mf_.AppendRecord(rtStretchImage, o.data());
}

// ---- TBRImageCache ----

QByteArray TBRImageCache::Png(const QImage& image)
{
    const qint64 key = image.cacheKey();
    // A linear search on the image's cache key, which copies of one unmodified QImage share.
    for (const auto& [k, png] : entries_)
        if (k == key)
            return png;
    QByteArray png = EncodePng(image);
    ++encodings_;
    entries_.emplace_back(key, png);
    bytes_ += png.size();
    // The oldest entries go first until the total fits the budget, but the newest stays even when
    // it alone is too large. With a budget of 100, entries of 60 and then 50 drop the 60.
    while (bytes_ > budget_ && entries_.size() > 1) {
        bytes_ -= entries_.front().second.size();
        entries_.erase(entries_.begin());
    }
    return png;
}

void TBRImageCache::Clear()
{
    // The encoding count is reset too, so it counts only encodings since the last Clear.
    entries_.clear();
    bytes_ = 0;
    encodings_ = 0;
}

QFont BRQFont(const TBRFontSpec& spec)
{
    // Gives other code the same QFont that this canvas uses for a font spec.
    return MakeFont(spec);
}
