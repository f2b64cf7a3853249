// Gradient painting: bands and nested shapes, one per colour of the table.
#include "styled/gradient_paint.h"

#include "platform/round.h"

#include <optional>

void StyGradientPaint(TStyCanvas& canvas, const TRect& rect, TStyGradientStyle style, uint32_t clipOffset,
                      unsigned flags, const TStyPalette* palette, const QList<TColor>* table)
{
    // Nothing is drawn for a missing or empty table or for an empty rectangle.
    if (!table || table->isEmpty() || rect.IsEmpty())
        return;
    const int n = static_cast<int>(table->size());
    const int w = rect.Width(), h = rect.Height();
    // The palette is used only when both a palette is passed and the flags ask for one.
    const bool usePalette = palette && StyPaletteInUse(flags);

    // p is the starting shape of the style in rectangle-local coordinates; the loop below grows
    // each shape from it.
    TRect p;
    switch (style) {
    case gstHorizontal:
    case gstVertical:
        p = TRect(0, 0, w, h);
        break;
    case gstSquare:
    case gstElliptic:
        // Square and ellipse grow from the centre, kept in p's left and top.
        p = TRect(w / 2, h / 2, w / 2, h / 2);
        break;
    case gstTopLeft:
    case gstTopLeftDiagonal:
        p = TRect(0, 0, 1, 1);
        break;
    case gstTopRight:
        // Corner styles start at their corner; top right, for example, starts at x = w.
        p = TRect(w, 1, w + 1, 0);
        break;
    case gstBottomLeft:
        p = TRect(1, h, 0, h + 1);
        break;
    case gstBottomRight:
        p = TRect(w, h, w + 1, h + 1);
        break;
    case gstTopRightDiagonal:
        p = TRect(w, 0, w + 1, 0);
        break;
    default:
        return;
    }

    // The surface: an off-screen bitmap at the origin, or the canvas with P
    // moved to the rectangle.
    std::optional<QImage> offscreen;
    std::optional<TStyCanvas> bitmapCanvas;
    std::optional<TStyClipScope> keepClip;
    std::optional<TStyCanvasStateScope> keepState;
    TStyCanvas* surface = &canvas;
    // Off screen, the gradient is drawn into a black image at the origin and copied to the canvas
    // at the end. Otherwise it is drawn straight onto the canvas, with its state and clip kept by
    // scopes that restore them on return.
    if (flags & dfOffscreen) {
        offscreen.emplace(w, h, QImage::Format_RGB32);
        offscreen->fill(Qt::black);
        bitmapCanvas.emplace(&*offscreen);
        surface = &*bitmapCanvas;
    } else {
        keepState.emplace(canvas);
        StySelectTargetClip(canvas, rect, clipOffset, flags, keepClip);
        // Directly on the canvas, the shapes must sit at the rectangle's position.
        p = p.Translated(rect.Left, rect.Top);
    }
    TStyCanvas& c = *surface;
    // A solid brush with no pen fills each shape without an outline.
    c.Brush.Style = bsSolid;
    c.Brush.Pattern = QImage();
    c.Pen.Style = psClear;
    // With a palette, each table colour is mapped through StyPaletteRGB.
    auto colorOf = [&](int i) { return usePalette ? StyPaletteRGB(table->at(i)) : table->at(i); };

    if (style == gstHorizontal) {
        for (int i = 0; i < n; ++i) {
            c.Brush.Color = colorOf(i);
            // The bands touch without gaps, because each band ends where the next begins; for
            // example, w = 100 and n = 4 give 0-25, 25-50, 50-75 and 75-100.
            c.FillRect(TRect(p.Left + qv::MulDivAway(i, w, n), p.Top, p.Left + qv::MulDivAway(i + 1, w, n), p.Bottom));
        }
    } else {
        // Outer shapes first, so inner ones overdraw them.
        const int cx = p.Left, cy = p.Top;
        // Outer shapes are drawn first so that inner ones overdraw them. Vertical bands do not
        // overlap, so their order does not matter.
        for (int i = n - 1; i >= 0; --i) {
            c.Brush.Color = colorOf(i);
            // x and y are the size of shape i; the outermost shape, i = n - 1, reaches the full w
            // and h.
            const int x = qv::MulDivAway(i + 1, w, n), y = qv::MulDivAway(i + 1, h, n);
            switch (style) {
            case gstVertical:
                c.FillRect(TRect(p.Left, p.Top + qv::MulDivAway(i, h, n), p.Right, p.Top + y));
                break;
            case gstSquare:
                // The extra 2 pixels stretch each square past its centred bounds at the right and
                // bottom.
                c.Rectangle(cx - x / 2, cy - y / 2, cx + x / 2 + 2, cy + y / 2 + 2);
                break;
            case gstElliptic: {
                // Dividing by 1.4 makes the outer ellipse reach the corners: at a corner, (0.5 /
                // 0.714)² taken twice is about 0.98, which is under 1. For example, w = 140 gives
                // rx = 100.
                const int rx = qv::RoundInt(x / 1.4), ry = qv::RoundInt(y / 1.4);
                c.Ellipse(cx - rx, cy - ry, cx + rx, cy + ry);
                break;
            }
            case gstTopLeft:
                // Each larger rectangle reaches x and y further from the corner.
                c.Rectangle(p.Left, p.Top, p.Right + x, p.Bottom + y);
                break;
            case gstTopRight:
                c.Rectangle(p.Left - x, p.Top + y, p.Right, p.Bottom);
                break;
            case gstBottomLeft:
                c.Rectangle(p.Left + x, p.Top - y, p.Right, p.Bottom);
                break;
            case gstBottomRight:
                c.Rectangle(p.Left - x, p.Top - y, p.Right, p.Bottom);
                break;
            case gstTopLeftDiagonal:
                // Diagonal styles draw parallelograms whose slanted sides move 2x out from the
                // corner, so later, smaller shapes form slanted bands.
                c.Polygon(QPolygon({QPoint(p.Left, p.Top), QPoint(p.Left + 2 * x, p.Top),
                                    QPoint(p.Left, p.Bottom + 2 * y), QPoint(p.Left - 2 * x, p.Bottom + 2 * y)}));
                break;
            case gstTopRightDiagonal:
                c.Polygon(QPolygon({QPoint(p.Right, p.Top), QPoint(p.Right - 2 * x, p.Top),
                                    QPoint(p.Right, p.Bottom + 2 * y), QPoint(p.Right + 2 * x, p.Bottom + 2 * y)}));
                break;
            default:
                break;
            }
        }
    }

    if (offscreen) {
        bitmapCanvas.reset(); // ends its painter before the pixels are read
        // The finished image is copied to the rectangle's top-left corner.
        canvas.Draw(rect.Left, rect.Top, *offscreen);
    }
}

void StyFillGradientRect(TStyCanvas& canvas, const TRect& rect, TColor startColor, uint32_t clipOffset,
                         unsigned flags, TStyGradientStyle style, int count, TColor endColor)
{
    QList<TColor> table;
    // A fresh table of count colours is built for each call.
    StyGradientColors(startColor, endColor, count, true, &table);
    // The palette is built only when dfPalette is set, and it is freed when the call returns.
    const std::unique_ptr<TStyPalette> palette = (flags & dfPalette) ? StyGradientPalette(&table) : nullptr;
    StyGradientPaint(canvas, rect, style, clipOffset, flags, palette.get(), &table);
}
