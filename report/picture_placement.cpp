/*
 * Turns a picture control's layout (0.1 mm) and the picture's pixel size into device rectangles on
 * the printer: the control, where the whole picture goes, the clip, and which pixels show.
 * PlacePicture picks the rule: stretch, natural size (optionally centred), or one of the fitting
 * modes. SourceOf then maps the visible part of the destination back to whole picture pixels.
 * VisiblePicture cuts exactly those pixels out of a decoded picture.
 */
#include "report/picture_placement.h"

#include "platform/round.h"

#include <algorithm>
#include <cmath>

namespace {

// Right and bottom are exclusive, so edges 10 and 30 give a width of 20.
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Which picture pixels cover `visible` of `dest`, and where they land.
void SourceOf(TBRPicturePlacement& p, QSize picture)
{
    const QRect& d = p.dest;
    const QRect& v = p.visible;
    if (v.isEmpty() || d.isEmpty())
        return;
    // Picture pixels per device unit; a 50-pixel picture in a destination 100 units wide gives fx
    // 0.5.
    const double fx = static_cast<double>(picture.width()) / d.width();
    const double fy = static_cast<double>(picture.height()) / d.height();
    // Rounds outward to whole pixels and clamps into the picture; the end is never below the
    // start, so a span is empty rather than negative.
    auto span = [](double from, double to, int limit) {
        const int a = std::clamp(static_cast<int>(std::floor(from)), 0, limit);
        const int b = std::clamp(static_cast<int>(std::ceil(to)), 0, limit);
        return std::pair(a, std::max(a, b));
    };
    const auto [x0, x1] = span((v.x() - d.x()) * fx, (v.x() + v.width() - d.x()) * fx, picture.width());
    const auto [y0, y1] = span((v.y() - d.y()) * fy, (v.y() + v.height() - d.y()) * fy, picture.height());
    p.source = QRect(x0, y0, x1 - x0, y1 - y0);
    // Whole pixels mapped back to device units, so sourceDest can reach past visible by under one
    // pixel: dest x 0 width 100, fx 0.5, visible 10 to 50 give source x 5 to 25 and sourceDest x
    // 10 width 40.
    p.sourceDest = QRectF(d.x() + x0 / fx, d.y() + y0 / fy, (x1 - x0) / fx, (y1 - y0) / fy);
}

} // namespace

TBRPicturePlacement PlacePicture(const TBRPictureLayout& layout, QSize picture, const TBRPrinter& printer)
{
    TBRPicturePlacement p;
    const double left = layout.left, top = layout.top, width = layout.width, height = layout.height;
    const int L = printer.XPos(left), T = printer.YPos(top);
    const int R = printer.XPos(left + width), B = printer.YPos(top + height);
    p.rect = Edges(L, T, R, B);
    // The fitting rules divide by the control's size.
    if (layout.fitted && (width <= 0 || height <= 0))
        return p;
    // Without picture pixels only a stretched control asks for a fill; otherwise the action stays
    // Nothing.
    const int64_t PW = picture.width(), PH = picture.height();
    if (PW <= 0 || PH <= 0) {
        if (layout.stretch)
            p.action = TBRPicturePlacement::Fill;
        return p;
    }
    p.action = TBRPicturePlacement::Draw;
    if (layout.stretch) {
        p.dest = p.clip = p.visible = p.rect;
        SourceOf(p, picture);
        return p;
    }

    // Device units of the control's size, and of the picture at its size on the screen.
    const int64_t CW = printer.XSize(width), CH = printer.YSize(height);
    // Tenths of a millimetre per screen pixel (254 per inch); at 96 dpi a 100-pixel picture spans
    // about 264.6 before XFactor and YFactor scale it.
    const double perPixel = 254.0 / std::max(1, printer.ScreenDpi());
    const int NW = qv::RoundInt(PW * perPixel * printer.XFactor());
    const int NH = qv::RoundInt(PH * perPixel * printer.YFactor());
    // The natural-size rectangle at (x, y), moved to the control's centre when asked.
    auto natural = [&](int x, int y) {
        QRect r(x, y, NW, NH);
        if (layout.center)
            r.translate(static_cast<int>((CW - NW) / 2), static_cast<int>((CH - NH) / 2));
        return r;
    };

    p.clipped = true;
    if (!layout.fitted) {
        p.clip = p.rect;
        p.dest = natural(L, T);
    } else {
        int l = L, t = T, r = R, b = B;
        // The ratios PW / CW and PH / CH are compared crosswise: nothing divides by the control.
        switch (layout.fitMode) {
        case fmKeepWidth:
            p.keepWidth = true;
            break;
        case fmKeepHeight:
            p.keepHeight = true;
            break;
        case fmProportional:
            // Cross-multiplied in 64 bits; a picture relatively wider than the control keeps the
            // control's height.
            if (PW * CH >= PH * CW)
                p.keepHeight = true;
            else
                p.keepWidth = true;
            break;
        case fmInsideProp:
            if (PW * CH < PH * CW) {
                const int newRight = L + qv::RoundInt(static_cast<double>(PW * CH) / PH);
                const int d = (r - newRight) / 2;
                l += d;
                r = newRight + d;
            } else {
                // With PW 200, PH 100, CW 1000 and B - T 1000: newBottom is T + 500, d is 250, so
                // the band runs from T + 250 to T + 750, centred.
                const int newBottom = T + qv::RoundInt(static_cast<double>(PH * CW) / PW);
                const int d = (b - newBottom) / 2;
                t += d;
                b = newBottom + d;
            }
            break;
        }
        const double aspect = static_cast<double>(PW) / PH;
        // The other edge comes from the aspect in 0.1 mm before conversion, so the clip may reach
        // past the control.
        if (p.keepWidth)
            b = printer.YPos(top + width / aspect);
        if (p.keepHeight)
            r = printer.XPos(left + height * aspect);
        p.clip = Edges(l, t, r, b);
        // With clipImage the picture keeps its natural size inside the fitted clip; otherwise it
        // is drawn into the clip.
        p.dest = layout.clipImage ? natural(l, t) : p.clip;
    }
    p.visible = p.dest.intersected(p.clip);
    SourceOf(p, picture);
    return p;
}

QImage VisiblePicture(const QImage& picture, const TBRPicturePlacement& placement)
{
    // Anything but Draw, or a placement showing no pixel, yields a null image.
    if (placement.action != TBRPicturePlacement::Draw || placement.source.isEmpty())
        return QImage();
    return picture.copy(placement.source);
}
