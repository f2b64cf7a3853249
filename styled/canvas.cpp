// The styled canvas over QPainter; see canvas.h for the conventions.
#include "styled/canvas.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

// Pixels of a line from `a` towards `b`, `b` left out (Bresenham).
QPolygon LinePixels(QPoint a, QPoint b)
{
    // Bresenham with one combined error term: dy is kept negative, so err = dx + dy, and each step
    // moves x, y or both by comparing 2*err with dy and dx. Example a=(0,0), b=(3,1): dx=3, dy=-1,
    // err=2, giving (0,0), (1,0), (2,1); the loop stops on reaching b, so b is never added, and a
    // == b gives an empty polygon.
    QPolygon pts;
    int x = a.x(), y = a.y();
    const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
    const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
    int err = dx + dy;
    while (x != b.x() || y != b.y()) {
        pts << QPoint(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return pts;
}

// A line of DrawTextEx after prefix handling: the shown text and the index
// of the underlined character (-1 for none).
struct TextLine {
    QString text;
    // Index into `text`, not into the source string, since prefix characters are removed before it
    // is counted.
    int underline = -1;
};

// "&x" shows x and marks it for underlining, "&&" shows one "&" unmarked; with several prefixes
// the last one wins. Example "A&&B&c" gives "A&Bc" with underline 3.
TextLine StripPrefixes(const QString& s)
{
    TextLine out;
    out.text.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'&') {
            out.text += s[i];
            continue;
        }
        if (i + 1 >= s.size())
            break; // a lone "&" at the end shows nothing
        if (s[i + 1] != u'&')
            out.underline = static_cast<int>(out.text.size());
        out.text += s[++i];
    }
    return out;
}

} // namespace

QFont StyMakeFont(const QString& family, int height)
{
    QFont f(family);
    // Negative heights are character heights, so the pixel size is the magnitude; zero leaves the
    // family's default size.
    if (height < 0) {
        f.setPixelSize(-height);
    } else if (height > 0) {
        // A cell height: scale the character height until ascent + descent fits.
        f.setPixelSize(height);
        // One proportional correction, not a search: height 20 with a measured cell of 24 becomes
        // 20*20/24 = 16 pixels, never below 1.
        const int cell = QFontMetrics(f).height();
        if (cell > height)
            f.setPixelSize(std::max(1, height * height / cell));
    }
    return f;
}

// ---------------------------------------------------------------------------

TStyCanvas::TStyCanvas(QPaintDevice* device) : own_(std::make_unique<QPainter>(device)), painter_(own_.get()) {}

// own_ stays empty here, so destroying the canvas leaves the caller's painter alone.
TStyCanvas::TStyCanvas(QPainter& painter) : painter_(&painter) {}

// The unique_ptr destroys an owned painter, which ends painting on the device.
TStyCanvas::~TStyCanvas() = default;

// Null when the painter is not active, which is why Width and Height then report 0.
QPaintDevice* TStyCanvas::Device() const { return painter_->device(); }

int TStyCanvas::Width() const { return Device() ? Device()->width() : 0; }

int TStyCanvas::Height() const { return Device() ? Device()->height() : 0; }

int TStyCanvas::SetTextCharacterExtra(int extra) { return std::exchange(charExtra_, extra); }

QFont TStyCanvas::EffectiveFont() const
{
    QFont f = Font.Font;
    // Every measuring and drawing method goes through this font, so widths and drawn text agree on
    // the character extra.
    f.setLetterSpacing(QFont::AbsoluteSpacing, charExtra_);
    return f;
}

int TStyCanvas::TextWidth(const QString& text) const
{
    // Metrics are taken for the device, so they follow its resolution (a printer differs from the
    // screen).
    return QFontMetrics(EffectiveFont(), Device()).horizontalAdvance(text);
}

// The text is ignored: the height is the font's line height whatever the string.
int TStyCanvas::TextHeight(const QString&) const { return QFontMetrics(EffectiveFont(), Device()).height(); }

void TStyCanvas::ApplyPen(bool forShape)
{
    // Returning before the table lookup keeps psClear, the last style, from indexing past the five
    // Qt styles.
    if (Pen.Style == psClear) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    // Indexed by TStyPenStyle, so its order must match psSolid..psDashDotDot.
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    QPen pen(StyToQColor(Pen.Color));
    // Width 0 is drawn as 1 pixel.
    pen.setWidth(std::max(1, Pen.Width));
    pen.setStyle(styles[Pen.Style]);
    pen.setJoinStyle(Qt::MiterJoin);
    // Square caps close the corners of shape outlines; flat caps make a wide line stop at its end
    // point instead of overshooting by half the width.
    pen.setCapStyle(forShape ? Qt::SquareCap : Qt::FlatCap);
    painter_->setPen(pen);
}

void TStyCanvas::ApplyBrush()
{
    // A pattern image takes precedence over the brush colour.
    if (Brush.Style == bsClear)
        painter_->setBrush(Qt::NoBrush);
    else if (!Brush.Pattern.isNull())
        painter_->setBrush(QBrush(Brush.Pattern));
    else
        painter_->setBrush(StyToQColor(Brush.Color));
}

void TStyCanvas::WithShapeTools(const std::function<void()>& draw)
{
    // save/restore keeps the pen and brush set here from leaking into later calls that expect the
    // painter unchanged.
    painter_->save();
    ApplyPen(true);
    ApplyBrush();
    draw();
    painter_->restore();
}

QRect TStyCanvas::ShapeRect(int left, int top, int right, int bottom) const
{
    // Corners may come in any order. Example (10,0,0,5) becomes QRect(0,0,9,4), whose one-pixel
    // outline spans x 0..9 and y 0..4.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // A stroked QRect covers x..x+w and a filled one x..x+w-1: one less keeps
    // the outline inside and leaves a pen-less fill one pixel short.
    return QRect(left, top, right - left - 1, bottom - top - 1);
}

void TStyCanvas::DrawLinePixels(QPoint from, QPoint to)
{
    // Nothing is drawn for a clear pen or a zero-length line, matching the rule that the end point
    // is left out.
    if (Pen.Style == psClear || from == to)
        return;
    // Thin solid lines are plotted pixel by pixel so they hit exactly the Bresenham pixels without
    // the end point; wider or styled lines go to QPainter with flat caps.
    if (Pen.Width <= 1 && Pen.Style == psSolid) {
        painter_->save();
        painter_->setPen(QPen(StyToQColor(Pen.Color), 1));
        painter_->drawPoints(LinePixels(from, to));
        painter_->restore();
        return;
    }
    ApplyPen(false);
    painter_->drawLine(from, to);
}

void TStyCanvas::LineTo(int x, int y)
{
    // Starts from the point of the last MoveTo or LineTo; the position moves even when nothing is
    // drawn.
    DrawLinePixels(pos_, QPoint(x, y));
    pos_ = QPoint(x, y);
}

// Each segment leaves out its end point and the next one starts there, so inner vertices are drawn
// once and only the final point is missing; a single point only moves the pen.
void TStyCanvas::Polyline(const QPolygon& points)
{
    if (points.isEmpty())
        return;
    MoveTo(points[0].x(), points[0].y());
    for (qsizetype i = 1; i < points.size(); ++i)
        LineTo(points[i].x(), points[i].y());
}

void TStyCanvas::Polygon(const QPolygon& points)
{
    if (points.size() < 2)
        return;
    // While a path is recording the polygon is added as a closed outline and nothing is painted;
    // rectangles and ellipses do not take part in the path.
    if (recording_) {
        QPainterPath p;
        p.addPolygon(QPolygonF(points));
        p.closeSubpath();
        path_.addPath(p);
        return;
    }
    WithShapeTools([&] { painter_->drawPolygon(points, Qt::WindingFill); });
}

void TStyCanvas::Rectangle(int left, int top, int right, int bottom)
{
    WithShapeTools([&] { painter_->drawRect(ShapeRect(left, top, right, bottom)); });
}

void TStyCanvas::Ellipse(int left, int top, int right, int bottom)
{
    WithShapeTools([&] { painter_->drawEllipse(ShapeRect(left, top, right, bottom)); });
}

// Corners are normalised and QRect from two points is inclusive, hence the -1: TRect(0,0,10,5)
// fills x 0..9, y 0..4, ten by five pixels. Equal left and right give an empty rect and nothing is
// filled. The pen is not used.
void TStyCanvas::FillRect(const TRect& r)
{
    if (Brush.Style == bsClear)
        return;
    const QRect q(QPoint(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom)),
                  QPoint(std::max(r.Left, r.Right) - 1, std::max(r.Top, r.Bottom) - 1));
    if (q.isEmpty())
        return;
    if (!Brush.Pattern.isNull())
        painter_->fillRect(q, QBrush(Brush.Pattern));
    else
        painter_->fillRect(q, StyToQColor(Brush.Color));
}

// Four one-pixel strips through FillRect, so the frame uses the brush colour or pattern and a
// clear brush draws nothing. Example (0,0,4,3): rows 0 and 2, columns 0 and 3.
void TStyCanvas::FrameRect(const TRect& r)
{
    if (r.IsEmpty())
        return;
    FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1));
    FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
    FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom));
    FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom));
}

void TStyCanvas::DrawFocusRect(const TRect& r)
{
    if (r.IsEmpty())
        return;
    // Every other pixel of the frame, by the checker of the surface's origin.
    QPolygon pts;
    auto add = [&pts](int x, int y) {
        // Only pixels with even x + y are taken, so the dots stay in step with the surface origin
        // wherever the rectangle lies.
        if (((x + y) & 1) == 0)
            pts << QPoint(x, y);
    };
    for (int x = r.Left; x < r.Right; ++x) {
        add(x, r.Top);
        // For a one-pixel-high rect the bottom row is the top row; adding it twice would XOR the
        // same pixel twice and cancel it.
        if (r.Bottom - 1 > r.Top)
            add(x, r.Bottom - 1);
    }
    // Starts below the top row and stops above the bottom row, whose pixels were added already.
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        add(r.Left, y);
        if (r.Right - 1 > r.Left)
            add(r.Right - 1, y);
    }
    painter_->save();
    // XOR with white inverts each dot, so a second identical call gives the surface back.
    painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter_->setPen(QPen(Qt::white, 1));
    painter_->drawPoints(pts);
    painter_->restore();
}

// A 1x1 fill sets the pixel without the pen's width or style.
void TStyCanvas::SetPixel(int x, int y, TColor color) { painter_->fillRect(QRect(x, y, 1, 1), StyToQColor(color)); }

TColor TStyCanvas::Pixel(int x, int y) const
{
    // Only an image device can be read back; other devices and points outside the image give
    // clNone.
    auto* image = dynamic_cast<QImage*>(Device());
    if (!image || !image->rect().contains(x, y))
        return clNone;
    return StyFromQColor(image->pixelColor(x, y));
}

// ---------------------------------------------------------------------------
// Text

void TStyCanvas::TextOut(int x, int y, const QString& text)
{
    DrawTextLine(x, y, text, -1);
}

void TStyCanvas::DrawTextLine(int x, int y, const QString& text, int underlineAt)
{
    if (text.isEmpty())
        return;
    const QFont font = EffectiveFont();
    const QFontMetrics fm(font, Device());
    QTransform turn;
    // Translate then rotate turns the text about its top-left corner; the escapement is in tenths
    // of a degree and negated because Qt turns clockwise with y down. Escapement 900 becomes
    // rotate(-90), text running upwards.
    turn.translate(x, y);
    turn.rotate(-Font.Escapement / 10.0);
    if (recording_) {
        QPainterPath p;
        // Qt places text by its baseline, so y = ascent puts the top of the cell at the origin. In
        // a path only glyph outlines are kept, without background or underline.
        p.addText(0, fm.ascent(), font, text);
        path_.addPath(turn.map(p));
        return;
    }
    painter_->save();
    // Combined with the painter's present transform, so the canvas works inside a caller's
    // transform.
    painter_->setTransform(turn, true);
    if (Brush.Style != bsClear)
        painter_->fillRect(QRect(0, 0, fm.horizontalAdvance(text), fm.height()), StyToQColor(Brush.Color));
    painter_->setFont(font);
    painter_->setPen(StyToQColor(Font.Color));
    painter_->drawText(QPoint(0, fm.ascent()), text);
    if (underlineAt >= 0 && underlineAt < text.size()) {
        const int ux = fm.horizontalAdvance(text.left(underlineAt));
        const int uw = fm.horizontalAdvance(text.mid(underlineAt, 1));
        // At least one pixel below the baseline, and at least one pixel thick, so the underline
        // stays visible for fonts that report 0.
        const int uy = fm.ascent() + std::max(1, fm.underlinePos());
        painter_->fillRect(QRect(ux, uy, uw, std::max(1, fm.lineWidth())), StyToQColor(Font.Color));
    }
    painter_->restore();
}

int TStyCanvas::DrawTextEx(const QString& text, TRect& rect, unsigned flags)
{
    const QFont font = EffectiveFont();
    const QFontMetrics fm(font, Device());
    // DT_EXTERNALLEADING adds the font's leading between lines.
    const int lineHeight = fm.height() + ((flags & DT_EXTERNALLEADING) ? fm.leading() : 0);
    // Tab stops are eight average characters apart; the minimum of 1 keeps the division below from
    // dividing by zero.
    const int tabWidth = std::max(1, 8 * fm.averageCharWidth());
    const bool expandTabs = flags & DT_EXPANDTABS;

    // Width with tabs at every eighth average character.
    auto width = [&](const QString& s) {
        if (!expandTabs || !s.contains(u'\t'))
            return fm.horizontalAdvance(s);
        int w = 0;
        const QStringList parts = s.split(u'\t');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            w += fm.horizontalAdvance(parts[i]);
            if (i + 1 < parts.size())
                w = (w / tabWidth + 1) * tabWidth;
        }
        return w;
    };

    // Paragraphs: a lone CR, a lone LF and CR LF all end a line.
    QStringList paragraphs;
    if (flags & DT_SINGLELINE) {
        QString s = text;
        // A single line joins the text across its breaks instead of breaking there.
        s.remove(u'\r').remove(u'\n');
        paragraphs << s;
    } else {
        QString s = text;
        // CR LF is replaced first so it counts as one break. Example "a\r\nb\rc" gives three
        // lines; empty text still gives one empty line, so its height is one line.
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        paragraphs = s.split(u'\n');
    }

    const int boxWidth = rect.Width();
    std::vector<TextLine> lines;
    for (const QString& para : std::as_const(paragraphs)) {
        TextLine line = (flags & DT_NOPREFIX) ? TextLine{para, -1} : StripPrefixes(para);
        // DT_HIDEPREFIX still removes the "&" characters but draws no underline.
        if (flags & DT_HIDEPREFIX)
            line.underline = -1;
        // Breaking happens only for multi-line DT_WORDBREAK text whose line is wider than the box.
        if (!(flags & DT_WORDBREAK) || (flags & DT_SINGLELINE) || width(line.text) <= boxWidth) {
            lines.push_back(line);
            continue;
        }
        // Greedy breaking at blanks; a word wider than the box keeps a line of
        // its own, cut between characters only for an edit control.
        const QString& s = line.text;
        qsizetype start = 0;
        while (start < s.size()) {
            qsizetype end = start, lastFit = -1;
            // Extends by whole words while start..next still fits. Example box 50, words 20 wide,
            // space 5: "aa bb cc" fits up to "aa bb" (45), so that is the first line.
            while (end < s.size()) {
                qsizetype next = s.indexOf(u' ', end);
                if (next < 0)
                    next = s.size();
                if (width(s.mid(start, next - start)) > boxWidth)
                    break;
                lastFit = next;
                end = next + 1;
            }
            qsizetype cut = lastFit;
            // No word fits: the first word becomes a line of its own, or, with DT_EDITCONTROL, as
            // many characters as fit; n starts at start + 1 so each line takes at least one
            // character and the loop ends.
            if (cut < 0) {
                qsizetype next = s.indexOf(u' ', start);
                cut = next < 0 ? s.size() : next;
                if (flags & DT_EDITCONTROL) {
                    qsizetype n = start + 1;
                    while (n < cut && width(s.mid(start, n + 1 - start)) <= boxWidth)
                        ++n;
                    cut = n;
                }
            }
            TextLine part{s.mid(start, cut - start), -1};
            // The underline is moved into the part that holds it and dropped from the others.
            if (line.underline >= start && line.underline < cut)
                part.underline = static_cast<int>(line.underline - start);
            lines.push_back(part);
            start = cut;
            // Blanks at the break are dropped so the next line does not start with spaces.
            while (start < s.size() && s[start] == u' ')
                ++start;
        }
    }

    // Ellipses shorten a line that does not fit.
    if (flags & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        const QString dots = QStringLiteral("...");
        for (TextLine& line : lines) {
            if (width(line.text) <= boxWidth)
                continue;
            QString head = line.text, tail;
            // DT_END_ELLIPSIS and DT_WORD_ELLIPSIS shorten the same way, from the end; a path
            // ellipsis keeps the last "\" or "/" and all after it as the tail, so the file name
            // survives.
            if (flags & DT_PATH_ELLIPSIS) {
                const qsizetype sep = std::max(head.lastIndexOf(u'\\'), head.lastIndexOf(u'/'));
                if (sep > 0) {
                    tail = head.mid(sep);
                    head = head.left(sep);
                }
            }
            while (!head.isEmpty() && width(head + dots + tail) > boxWidth)
                head.chop(1);
            QString shown = head + dots + tail;
            // If even "..." plus the tail is too wide, the whole string is cut from the end, down
            // to three characters at least.
            while (shown.size() > dots.size() && width(shown) > boxWidth)
                shown.chop(1);
            // An underlined character cut out of the head, or lying in the tail, loses its
            // underline.
            if (line.underline >= head.size())
                line.underline = -1;
            line.text = shown;
        }
    }

    const int height = static_cast<int>(lines.size()) * lineHeight;
    // DT_CALCRECT only measures: Left and Top stay, Right and Bottom become the widest line and
    // the total height, and nothing is drawn.
    if (flags & DT_CALCRECT) {
        int w = 0;
        for (const TextLine& line : lines)
            w = std::max(w, width(line.text));
        rect.Right = rect.Left + w;
        rect.Bottom = rect.Top + height;
        return height;
    }

    int y = rect.Top;
    // Vertical alignment applies to single lines only. Example box height 30, line height 16,
    // DT_VCENTER: y = top + 7.
    if (flags & DT_SINGLELINE) {
        if (flags & DT_VCENTER)
            y = rect.Top + (rect.Height() - lineHeight) / 2;
        else if (flags & DT_BOTTOM)
            y = rect.Bottom - lineHeight;
    }
    // Clipping is skipped while recording since nothing is painted; it intersects with any clip
    // the caller set, and the save/restore hands that clip back.
    const bool clip = !(flags & DT_NOCLIP) && !recording_;
    if (clip) {
        painter_->save();
        painter_->setClipRect(rect.ToQRect(), painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    for (const TextLine& line : lines) {
        const int w = width(line.text);
        int x = rect.Left;
        // Aligned per line; DT_CENTER wins over DT_RIGHT.
        if (flags & DT_CENTER)
            x = rect.Left + (rect.Width() - w) / 2;
        else if (flags & DT_RIGHT)
            x = rect.Right - w;
        if (!(flags & DT_PREFIXONLY)) {
            if (expandTabs && line.text.contains(u'\t')) {
                const QStringList parts = line.text.split(u'\t');
                // Segments are placed with the same tab rule as the width lambda, so alignment and
                // drawing agree.
                int px = 0;
                for (qsizetype i = 0; i < parts.size(); ++i) {
                    DrawTextLine(x + px, y, parts[i], -1);
                    px += fm.horizontalAdvance(parts[i]);
                    if (i + 1 < parts.size())
                        px = (px / tabWidth + 1) * tabWidth;
                }
            } else {
                DrawTextLine(x, y, line.text, line.underline);
            }
        } else if (line.underline >= 0 && !recording_) {
            const int ux = x + fm.horizontalAdvance(line.text.left(line.underline));
            painter_->fillRect(QRect(ux, y + fm.ascent() + std::max(1, fm.underlinePos()),
                                     fm.horizontalAdvance(line.text.mid(line.underline, 1)),
                                     std::max(1, fm.lineWidth())),
                               StyToQColor(Font.Color));
        }
        y += lineHeight;
    }
    if (clip)
        painter_->restore();
    return height;
}

bool TStyCanvas::DrawEdge(TRect& rect, unsigned edge, unsigned flags)
{
    struct Ring {
        TColor topLeft, bottomRight;
    };
    // One ring per edge part, outer first, each one pixel wide; a raised part is light at top-left
    // and dark at bottom-right, a sunken part the reverse, while mono and flat use one colour for
    // both sides.
    std::vector<Ring> rings;
    const bool mono = flags & BF_MONO, flat = flags & BF_FLAT, soft = flags & BF_SOFT;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (mono)
            rings.push_back({clWindowFrame, clWindowFrame});
        else if (flat)
            rings.push_back({clBtnShadow, clBtnShadow});
        else if (edge & BDR_RAISEDOUTER)
            rings.push_back({soft ? clBtnHighlight : cl3DLight, cl3DDkShadow});
        else
            rings.push_back({soft ? cl3DDkShadow : clBtnShadow, clBtnHighlight});
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        if (mono)
            rings.push_back({clWindow, clWindow});
        else if (flat)
            rings.push_back({clBtnFace, clBtnFace});
        else if (edge & BDR_RAISEDINNER)
            rings.push_back({soft ? cl3DLight : clBtnHighlight, clBtnShadow});
        else
            rings.push_back({soft ? clBtnShadow : cl3DDkShadow, cl3DLight});
    }
    // The rings are chosen but nothing is drawn and the rect is not adjusted.
    if (flags & BF_DIAGONAL)
        return true; // diagonal edges are not drawn by this library

    // Each ring shrinks the copy on the sides it drew, so the inner ring lies inside the outer
    // one.
    TRect r = rect;
    painter_->save();
    for (const Ring& ring : rings) {
        if (r.IsEmpty())
            break;
        const QColor tl = StyToQColor(ring.topLeft), br = StyToQColor(ring.bottomRight);
        // Light parts stop one short so the dark parts own the two far corners.
        if (flags & BF_LEFT)
            painter_->fillRect(QRect(r.Left, r.Top, 1, r.Height() - 1), tl);
        if (flags & BF_TOP)
            painter_->fillRect(QRect(r.Left, r.Top, r.Width() - 1, 1), tl);
        if (flags & BF_RIGHT)
            painter_->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), br);
        if (flags & BF_BOTTOM)
            painter_->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), br);
        if (flags & BF_LEFT)
            ++r.Left;
        if (flags & BF_TOP)
            ++r.Top;
        if (flags & BF_RIGHT)
            --r.Right;
        if (flags & BF_BOTTOM)
            --r.Bottom;
    }
    // What is left inside the rings is filled with the face colour, or the window colour for mono.
    if ((flags & BF_MIDDLE) && !r.IsEmpty())
        painter_->fillRect(r.ToQRect(), StyToQColor(mono ? clWindow : clBtnFace));
    painter_->restore();
    if (flags & BF_ADJUST)
        rect = r;
    return true;
}

// ---------------------------------------------------------------------------
// Clip and path

void TStyCanvas::SelectClipRect(const TRect& r) { painter_->setClipRect(r.ToQRect(), Qt::ReplaceClip); }

void TStyCanvas::SelectClipRegion(const QRegion& region) { painter_->setClipRegion(region, Qt::ReplaceClip); }

void TStyCanvas::IntersectClipRect(const TRect& r)
{
    // Starts a clip of r when none is set, otherwise narrows the present one.
    painter_->setClipRect(r.ToQRect(), painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void TStyCanvas::RemoveClip() { painter_->setClipping(false); }

bool TStyCanvas::HasClip() const { return painter_->hasClipping(); }

QRegion TStyCanvas::ClipRegion() const { return painter_->clipRegion(); }

void TStyCanvas::BeginPath()
{
    // Any path left from earlier is discarded when recording starts.
    path_ = QPainterPath();
    recording_ = true;
}

// The path is kept so StrokePath can draw it.
void TStyCanvas::EndPath() { recording_ = false; }

void TStyCanvas::StrokePath()
{
    // Strokes only after EndPath; called while recording, with an empty path or a clear pen it
    // draws nothing. Pen styles other than solid are not applied here.
    if (!recording_ && !path_.isEmpty() && Pen.Style != psClear) {
        painter_->save();
        QPen pen(StyToQColor(Pen.Color));
        pen.setWidth(std::max(1, Pen.Width));
        pen.setJoinStyle(Qt::MiterJoin);
        painter_->strokePath(path_, pen);
        painter_->restore();
    }
    // The path is forgotten whether or not it was drawn, so a second call draws nothing.
    path_ = QPainterPath();
}

// ---------------------------------------------------------------------------
// Blits

QImage TStyCanvas::ToColor(const QImage& source) const
{
    // Non-mono sources only change format: RopDraw reads 32-bit scanlines.
    if (source.format() != QImage::Format_Mono && source.format() != QImage::Format_MonoLSB)
        return source.convertToFormat(QImage::Format_RGB32);
    QImage mono = source;
    QList<QRgb> table = mono.colorTable();
    for (QRgb& c : table)
        c = qGray(c) < 128 ? StyToQRgb(TextColor) : StyToQRgb(BkColor);
    mono.setColorTable(table);
    return mono.convertToFormat(QImage::Format_RGB32);
}

void TStyCanvas::RopDraw(const QRect& dest, const QImage& src, uint32_t rop)
{
    if (dest.isEmpty() || src.isNull())
        return;
    // save/restore keeps the composition mode set here from reaching later drawing.
    painter_->save();
    switch (rop) {
    case SRCAND:
        painter_->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        painter_->drawImage(dest.topLeft(), src);
        break;
    case SRCPAINT:
        painter_->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        painter_->drawImage(dest.topLeft(), src);
        break;
    case SRCINVERT:
        painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter_->drawImage(dest.topLeft(), src);
        break;
    case PATCOPY:
        // The source is ignored: the brush pattern or colour replaces the destination area.
        painter_->setCompositionMode(QPainter::CompositionMode_Source);
        painter_->fillRect(dest, Brush.Pattern.isNull() ? QBrush(StyToQColor(Brush.Color)) : QBrush(Brush.Pattern));
        break;
    case ROP_DSPDxax: {
        // D and S keeps the destination under white source bits; the brush
        // and not S then paints the brush under black ones.
        painter_->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        painter_->drawImage(dest.topLeft(), src);
        QImage brush(src.size(), QImage::Format_RGB32);
        // The brush's alpha byte is masked off and set opaque per pixel, so the OR below cannot
        // disturb the destination alpha.
        const QRgb p = StyToQRgb(Brush.Color) & 0x00FFFFFFu;
        for (int y = 0; y < src.height(); ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            auto* d = reinterpret_cast<QRgb*>(brush.scanLine(y));
            // Where S is white, ~S is 0 and the brush image is black, so the OR leaves D from the
            // AND; where S is black, D was cleared by the AND and the OR leaves P.
            for (int x = 0; x < src.width(); ++x)
                d[x] = 0xFF000000u | (p & ~s[x]);
        }
        painter_->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        painter_->drawImage(dest.topLeft(), brush);
        break;
    }
    default:
        // Any other rop, SRCCOPY included, replaces the destination pixels with the source.
        painter_->setCompositionMode(QPainter::CompositionMode_Source);
        painter_->drawImage(dest.topLeft(), src);
        break;
    }
    painter_->restore();
}

void TStyCanvas::BitBlt(int x, int y, int w, int h, const QImage& source, int sx, int sy, uint32_t rop)
{
    if (w <= 0 || h <= 0)
        return;
    if (rop == PATCOPY) {
        // PATCOPY ignores the source, so a 1x1 placeholder only passes RopDraw's null check; the
        // destination size comes from w and h.
        RopDraw(QRect(x, y, w, h), QImage(1, 1, QImage::Format_RGB32), rop);
        return;
    }
    if (source.isNull())
        return;
    // The source is cropped to w by h at (sx, sy); QImage::copy fills parts outside the source
    // with zero pixels.
    RopDraw(QRect(x, y, w, h), ToColor(source.copy(sx, sy, w, h)), rop);
}

void TStyCanvas::StretchBlt(const TRect& dest, const QImage& source, const TRect& sourceRect, uint32_t rop)
{
    if (dest.IsEmpty() || sourceRect.IsEmpty() || source.isNull())
        return;
    QImage part = ToColor(source.copy(sourceRect.ToQRect()));
    if (part.size() != dest.ToQRect().size())
        part = part.scaled(dest.Width(), dest.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    RopDraw(dest.ToQRect(), part, rop);
}

void TStyCanvas::Draw(int x, int y, const QImage& image)
{
    // No raster op here: the image is drawn with the painter's present mode.
    if (!image.isNull())
        painter_->drawImage(QPoint(x, y), image);
}

void TStyCanvas::StretchDraw(const TRect& dest, const QImage& image)
{
    if (image.isNull() || dest.IsEmpty())
        return;
    painter_->save();
    // Nearest-pixel scaling without smoothing; restore gives back the caller's hint.
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->drawImage(dest.ToQRect(), image);
    painter_->restore();
}

void TStyCanvas::BrushCopy(const TRect& dest, const QImage& source, const TRect& sourceRect, TColor color)
{
    if (dest.IsEmpty() || sourceRect.IsEmpty() || source.isNull())
        return;
    // Converted first, so a mono source is matched after its bits take TextColor and BkColor.
    QImage part = ToColor(source.copy(sourceRect.ToQRect()));
    const QRgb key = StyToQRgb(color);
    const QRgb fill = StyToQRgb(Brush.Color);
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            if ((line[x] | 0xFF000000u) == key)
                line[x] = fill;
    }
    // The recoloured part is then scaled into dest like CopyRect.
    StretchBlt(dest, part, TRect(0, 0, part.width(), part.height()), SRCCOPY);
}

// ---------------------------------------------------------------------------

TStyClipScope::TStyClipScope(TStyCanvas& canvas)
    : canvas_(canvas), had_(canvas.HasClip()), region_(had_ ? canvas.ClipRegion() : QRegion())
{
}

TStyClipScope::~TStyClipScope()
{
    // had_, not region_, decides between restoring and removing, since a clip can be present yet
    // empty. The constructor fills region_ from had_, so had_ must stay declared before region_.
    if (had_)
        canvas_.SelectClipRegion(region_);
    else
        canvas_.RemoveClip();
}

TStyCanvasStateScope::TStyCanvasStateScope(TStyCanvas& canvas)
    : canvas_(canvas), pen_(canvas.Pen), brush_(canvas.Brush), font_(canvas.Font), text_(canvas.TextColor),
      bk_(canvas.BkColor), extra_(canvas.TextCharacterExtra())
{
}

TStyCanvasStateScope::~TStyCanvasStateScope()
{
    // Restored in the destructor so every way out of the scope, exceptions included, puts the
    // state back; clip, pen position and path are not part of it.
    canvas_.Pen = pen_;
    canvas_.Brush = brush_;
    canvas_.Font = font_;
    canvas_.TextColor = text_;
    canvas_.BkColor = bk_;
    // The setter is used because the character extra is private to the canvas.
    canvas_.SetTextCharacterExtra(extra_);
}
