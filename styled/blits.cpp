// Bitmap blits, masks and the disabled and embossed looks.
#include "styled/blits.h"

#include "platform/round.h"
#include "styled/utilities.h"

#include <QPainter>
#include <optional>

namespace {

// Module-wide state shared across calls: StyMakeDisabledBitmap overwrites it for each non-key
// pixel in both of its passes, and StyLastDisabledBrightness reads it. It is never reset, so after
// a call that visits no non-key pixel it keeps the value from an earlier call.
int lastBrightness = 0;

// The core blit's drawing, once the placements are known.
void DrawPlacements(TStyCanvas& canvas, const std::vector<TRect>& places, const QImage& source, const QImage* mask,
                    unsigned flags, TColor transparentColor)
{
    TStyCanvasStateScope keep(canvas);
    const TRect all(0, 0, source.width(), source.height());
    // Two-pass transparency: the mask is ANDed onto the canvas with white background and black
    // text colours, then the image is ORed on top. This only works when the image is black
    // wherever the mask marks transparency, which StyMakeMask guarantees. The mask is stretched
    // from its own size, the image from the source's size.
    auto masked = [&](const QImage& image, const QImage& m) {
        canvas.BkColor = clWhite;
        canvas.TextColor = clBlack;
        for (const TRect& p : places) {
            canvas.StretchBlt(p, m, TRect(0, 0, m.width(), m.height()), SRCAND);
            canvas.StretchBlt(p, image, all, SRCPAINT);
        }
    };
    // The drawing flags are tested in a fixed priority: bmBrushCopy first, then bmMasked, then
    // bmMakeMask, then a plain copy. With bmBrushCopy the brush carries the given colour, and
    // BrushCopy swaps in that colour for the source's own bottom-left colour.
    if (flags & bmBrushCopy) {
        canvas.Brush = TStyBrush{transparentColor, bsSolid, {}};
        const TColor own = StyBitmapTransparentColor(source);
        for (const TRect& p : places)
            canvas.BrushCopy(p, source, all, own);
    } else if ((flags & bmMasked) && mask && !mask->isNull()) {
        masked(source, *mask);
    } else if (flags & bmMakeMask) {
        QImage image, m;
        StyMakeMask(source, image, m, transparentColor);
        masked(image, m);
    } else {
        for (const TRect& p : places)
            canvas.CopyRect(p, source, all);
    }
}

} // namespace

TColor StyBitmapTransparentColor(const QImage& bitmap)
{
    if (bitmap.isNull())
        return clNone;
    // The bottom-left pixel, e.g. (0, 15) for a 16-pixel-high bitmap.
    return StyFromQColor(bitmap.pixelColor(0, bitmap.height() - 1));
}

void StyFillBitmap(QImage& bitmap, const TRect& rect, TColor color)
{
    // A negative width or height clamps to 0, giving an empty image; fill then has nothing to
    // paint.
    bitmap = QImage(std::max(0, rect.Width()), std::max(0, rect.Height()), QImage::Format_RGB32);
    bitmap.fill(StyToQColor(color));
}

void StyBitmapOnColor(QImage& target, const QImage& source, TColor color)
{
    target = QImage(source.size(), QImage::Format_RGB32);
    target.fill(StyToQColor(color));
    if (source.isNull())
        return;
    QPainter p(&target);
    p.drawImage(0, 0, source);
}

QImage StyMonoMask(const QImage& source, TColor transparentColor)
{
    QImage mask(source.size(), QImage::Format_MonoLSB);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    const QRgb key = StyToQRgb(transparentColor);
    // The conversion lets each scan line be read as QRgb whatever the source format; alpha is
    // forced opaque before comparing, so a pixel's own alpha never decides a match.
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] | 0xFF000000u) == key)
                mask.setPixel(x, y, 1);
    }
    return mask;
}

void StyMakeMask(const QImage& bitmap, QImage& image, QImage& mask, TColor transparentColor)
{
    // The mask is built from the converted copy, so both outputs share its size and format.
    image = bitmap.convertToFormat(QImage::Format_RGB32);
    mask = StyMonoMask(image, transparentColor);
    if (image.isNull())
        return;
    // White mask bits become black (the background colour) in the AND.
    TStyCanvas c(&image);
    // With these colours the AND keeps opaque pixels unchanged and turns transparent ones black,
    // ready for the OR pass of the masked blit.
    c.BkColor = clBlack;
    c.TextColor = clWhite;
    c.BitBlt(0, 0, image.width(), image.height(), mask, 0, 0, SRCAND);
}

void StyMakeMaskPair(TStyCanvas& canvas, const TRect& rect, QImage& image, TColor transparentColor, QImage& mask)
{
    // Only a canvas painting into a QImage can be copied from; any other device yields null
    // outputs.
    const auto* surface = dynamic_cast<const QImage*>(canvas.Device());
    const QImage area = surface ? surface->copy(rect.ToQRect()) : QImage();
    StyMakeMask(area, image, mask, transparentColor);
}

void StyDrawBitmapMode(TStyCanvas& canvas, TRect& covered, const QImage& source, const QImage* mask,
                       const TRect& target, unsigned flags, TColor transparentColor)
{
    // On an early return, `covered` stays an empty rectangle at the target's top-left corner.
    covered = TRect(target.Left, target.Top, target.Left, target.Top);
    const int w = source.width(), h = source.height();
    const int tw = target.Width(), th = target.Height();
    // An empty source would divide by zero in the proportional sizes below.
    if (target.IsEmpty() || w <= 0 || h <= 0)
        return;
    auto at = [&](int x, int y, int dw, int dh) { return TRect(x, y, x + dw, y + dh); };
    std::vector<TRect> places;
    TRect dest;
    std::optional<TStyClipScope> keepClip;
    if (flags & bmCenter) {
        // Example: a 100x50 target and a 40x20 source place it at (Left + 30, Top + 15). A source
        // larger than the target gets negative offsets and overhangs every side.
        dest = at(target.Left + (tw - w) / 2, target.Top + (th - h) / 2, w, h);
    } else if (flags & bmStretch) {
        // Both fit bits must be set for proportional fit. That test comes first because each
        // single-bit test below would also match. Fit-width example: tw 100, source 40x20 gives a
        // height of round(100 / 40 * 20) = 50.
        if ((flags & bmProportional) == bmProportional)
            dest = StyFitRect(TRect(0, 0, w, h), target);
        else if (flags & bmFitWidth)
            dest = at(target.Left, target.Top, tw, qv::RoundInt(static_cast<double>(tw) / w * h));
        else if (flags & bmFitHeight)
            dest = at(target.Left, target.Top, qv::RoundInt(static_cast<double>(th) / h * w), th);
        else
            dest = target;
    } else if (flags & bmTile) {
        dest = target;
        // The last row and column are cut at the target's edge.
        keepClip.emplace(canvas);
        canvas.IntersectClipRect(target);
        // Rows run 0..th/h, so th 50 and h 20 give 3 rows, the last cut by the clip at 50. An
        // exact multiple (th 40) still adds a row that lies wholly outside the clip.
        for (int row = 0; row <= th / h; ++row)
            for (int col = 0; col <= tw / w; ++col)
                places.push_back(at(target.Left + col * w, target.Top + row * h, w, h));
    } else {
        dest = at(target.Left, target.Top, w, h);
    }
    if (places.empty())
        places.push_back(dest);
    // An empty destination, e.g. a proportional size that rounds to zero, reports the whole target
    // as covered.
    covered = dest.IsEmpty() ? target : dest;
    DrawPlacements(canvas, places, source, mask, flags, transparentColor);
}

void StyDrawBitmapClipped(TStyCanvas& canvas, const TRect& rect, const QImage& bitmap, unsigned mode,
                          uint32_t offset, unsigned flags, TRect& covered)
{
    std::optional<TStyClipScope> keepClip;
    // keepClip is owned here, so any clip the helper sets lasts through the blit and is dropped on
    // return.
    StySelectTargetClip(canvas, rect, offset, flags, keepClip);
    if (flags & dfTransparent)
        mode = (mode & ~unsigned(bmBrushCopy)) | bmMakeMask;
    StyDrawBitmapMode(canvas, covered, bitmap, nullptr, rect, mode, StyBitmapTransparentColor(bitmap));
}

void StyDrawBitmapEx(TStyCanvas& canvas, const TRect& rect, const QImage& bitmap, unsigned mode, uint32_t offset,
                     unsigned flags)
{
    TRect covered;
    StyDrawBitmapClipped(canvas, rect, bitmap, mode, offset, flags, covered);
}

void StyDrawBitmapPalette(TStyCanvas& canvas, const TRect& rect, const QImage& bitmap, TRect& covered,
                          unsigned mode, unsigned flags)
{
    StyDrawBitmapClipped(canvas, rect, bitmap, mode, 0, flags, covered);
}

void StyDrawTransparent(TStyCanvas& canvas, int x, int y, const QImage& source, TColor transparentColor)
{
    if (source.isNull())
        return;
    if (transparentColor == clNone) {
        canvas.Draw(x, y, source);
        return;
    }
    // ARGB32 lets matching pixels become fully transparent (0) rather than needing a mask.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = StyToQRgb(transparentColor);
    for (int row = 0; row < image.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < image.width(); ++col)
            if ((line[col] | 0xFF000000u) == key)
                line[col] = 0;
    }
    canvas.Draw(x, y, image);
}

void StyMakeDisabledBitmap(QImage& target, const QImage& source)
{
    target = source.convertToFormat(QImage::Format_RGB32);
    if (target.isNull())
        return;
    // The key here is the top-left pixel, unlike StyBitmapTransparentColor, which uses the
    // bottom-left.
    const QRgb key = target.pixel(0, 0) | 0xFF000000u;
    auto brightness = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
    int64_t sum = 0, count = 0;
    for (int y = 0; y < target.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(target.constScanLine(y));
        for (int x = 0; x < target.width(); ++x)
            if ((line[x] | 0xFF000000u) != key) {
                lastBrightness = brightness(line[x]);
                sum += lastBrightness;
                ++count;
            }
    }
    // Nothing but the transparent colour: no average, nothing to grey.
    if (count == 0)
        return;
    // t = 200 - average brightness shifts every threshold with the image. Example: an average of
    // 300 gives t = -100, so white above 650, highlight above 350, shadow above 150, else black.
    // Brightness spans 0..765.
    const int t = qv::RoundInt(200.0 - static_cast<double>(sum) / count);
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    const QRgb highlight = StyToQRgb(clBtnHighlight), shadow = StyToQRgb(clBtnShadow);
    for (int y = 0; y < target.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < target.width(); ++x) {
            if ((line[x] | 0xFF000000u) == key)
                continue;
            const int b = lastBrightness = brightness(line[x]);
            if (b > 550 - t)
                line[x] = white;
            else if (b > 250 - t)
                line[x] = highlight;
            else if (b > 50 - t)
                line[x] = shadow;
            else
                line[x] = black;
        }
    }
}

int StyLastDisabledBrightness() { return lastBrightness; }

void StyMakeEmbossedBitmap(QImage& target, const QImage& source, int x, int y)
{
    if (source.isNull()) {
        target = QImage();
        return;
    }
    const TColor transparent = StyBitmapTransparentColor(source);
    const QImage mask = StyMonoMask(source, transparent);
    target = QImage(source.size(), QImage::Format_RGB32);
    target.fill(StyToQColor(transparent));
    TStyCanvas c(&target);
    c.TextColor = clBlack;
    c.BkColor = clWhite;
    c.Brush = TStyBrush{clBtnHighlight, bsSolid, {}};
    // Highlight is drawn first at the +1 offset and shadow over it at (x, y). Where they overlap
    // the shadow wins, so highlight shows only along the lower-right edge.
    c.BitBlt(x + 1, y + 1, mask.width(), mask.height(), mask, 0, 0, ROP_DSPDxax);
    c.Brush.Color = clBtnShadow;
    c.BitBlt(x, y, mask.width(), mask.height(), mask, 0, 0, ROP_DSPDxax);
}
