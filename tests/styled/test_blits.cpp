// Bitmap blits: placements of the core blit, transparent and masked drawing,
// an empty source, and the disabled and embossed looks.
#include "styled/blits.h"

#include "tests/styled/pixel_test.h"

using namespace qvtest;

namespace {

// The fixture adds nothing; At, InkBox and WhiteImage come from PixelTest.
class BlitTest : public PixelTest {};

// A w x h source of red with a blue top-left pixel.
QImage Source(int w, int h)
{
    QImage s(w, h, QImage::Format_RGB32);
    s.fill(StyToQColor(clRed));
    // The guard lets the empty sources used below be built without touching a pixel.
    if (w > 0 && h > 0)
        s.setPixelColor(0, 0, StyToQColor(clBlue));
    return s;
}

// 4 x 4: a fuchsia (transparent) frame around a 2 x 2 red square.
QImage Glyph()
{
    QImage g(4, 4, QImage::Format_RGB32);
    g.fill(StyToQColor(clFuchsia));
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            g.setPixelColor(x, y, StyToQColor(clRed));
    return g;
}

} // namespace

TEST_F(BlitTest, CorePlacements)
{
    // Right and bottom are exclusive.
    const TRect target(10, 10, 30, 20); // 20 x 10
    struct Case {
        const char* name;
        QImage source;
        unsigned flags;
        TRect covered;
    };
    // Worked placements: a centred 4 x 2 in 20 x 10 starts (20-4)/2 = 8 and (10-2)/2 = 4 in, at
    // (18, 14). Proportional scales 4 x 4 by the smaller ratio to 10 x 10. Fit to width makes it
    // 20 x 20, running 10 pixels past the target's bottom. Centring takes precedence over
    // stretching.
    const Case cases[] = {
        {"at size", Source(4, 2), 0, {10, 10, 14, 12}},
        {"centred", Source(4, 2), bmCenter, {18, 14, 22, 16}},
        {"stretched", Source(4, 2), bmStretch, {10, 10, 30, 20}},
        {"proportional", Source(4, 4), bmStretch | bmProportional, {10, 10, 20, 20}},
        {"to width", Source(4, 4), bmStretch | bmFitWidth, {10, 10, 30, 30}},
        {"to height", Source(4, 4), bmStretch | bmFitHeight, {10, 10, 20, 20}},
        {"tiled", Source(4, 4), bmTile, {10, 10, 30, 20}},
        {"centre wins over stretch", Source(4, 2), bmCenter | bmStretch, {18, 14, 22, 16}},
    };
    for (const Case& k : cases) {
        QImage img = WhiteImage(40, 40);
        TRect covered;
        {
            TStyCanvas c(&img);
            // `covered` receives the rectangle actually painted, which can differ from the target.
            StyDrawBitmapMode(c, covered, k.source, nullptr, target, k.flags, clNone);
        }
        EXPECT_EQ(covered, k.covered) << k.name;
        // The blue source pixel marks the image's top-left corner wherever it lands.
        EXPECT_EQ(At(img, covered.Left, covered.Top), clBlue) << k.name;
        if (k.flags & bmTile) {
            // Tiles start every 4 pixels from 10, so (14, 14) and (26, 18) are tile corners and
            // blue, while (27, 18) is one pixel in and red.
            EXPECT_EQ(At(img, 14, 14), clBlue) << k.name;
            EXPECT_EQ(At(img, 27, 18), clRed) << k.name;
            EXPECT_EQ(At(img, 26, 18), clBlue) << k.name;
            EXPECT_EQ(At(img, 30, 10), clWhite) << "tiles stop at the target";
            EXPECT_EQ(At(img, 10, 20), clWhite) << "tiles stop at the target";
        } else {
            // Without tiling, the red ink must end exactly at the covered rectangle's right and
            // bottom.
            EXPECT_EQ(InkBox(img, clRed).Right, covered.Right) << k.name;
            EXPECT_EQ(InkBox(img, clRed).Bottom, covered.Bottom) << k.name;
        }
    }
}

TEST_F(BlitTest, EmptySourceOrTargetDrawsNothing)
{
    // A source without width or height once divided by zero in the proportional sizes.
    for (unsigned flags : {0u, unsigned(bmCenter), unsigned(bmStretch), unsigned(bmStretch | bmFitWidth),
                           unsigned(bmStretch | bmFitHeight), unsigned(bmStretch | bmProportional),
                           unsigned(bmTile)}) {
        for (const QImage& source : {QImage(), QImage(0, 4, QImage::Format_RGB32), QImage(4, 0, QImage::Format_RGB32)}) {
            QImage img = WhiteImage(40, 40);
            // It starts non-empty so the check proves the call clears it.
            TRect covered(1, 2, 3, 4);
            {
                TStyCanvas c(&img);
                StyDrawBitmapMode(c, covered, source, nullptr, TRect(10, 10, 30, 20), flags, clNone);
            }
            EXPECT_TRUE(covered.IsEmpty()) << flags;
            // No flag combination may paint anything.
            EXPECT_EQ(img, WhiteImage(40, 40)) << flags;
        }
    }
    QImage img = WhiteImage(40, 40);
    TRect covered;
    TStyCanvas c(&img);
    // A zero-width target with stretching must also paint nothing and report an empty rectangle.
    StyDrawBitmapMode(c, covered, Source(4, 4), nullptr, TRect(10, 10, 10, 30), bmStretch, clNone);
    EXPECT_TRUE(covered.IsEmpty());
}

TEST_F(BlitTest, TransparentKindsLeaveTheBackgroundAlone)
{
    const QImage glyph = Glyph();
    QImage image, mask;
    // Splits the glyph. `image` keeps the ink with transparent pixels turned black, and `mask`
    // holds 1 where the glyph is transparent and 0 where it has ink.
    StyMakeMask(glyph, image, mask, clFuchsia);
    EXPECT_EQ(At(image, 0, 0), clBlack); // transparent pixels blackened for the OR
    EXPECT_EQ(At(image, 1, 1), clRed);
    EXPECT_EQ(mask.pixelIndex(0, 0), 1);
    EXPECT_EQ(mask.pixelIndex(1, 1), 0);

    struct Case {
        const char* name;
        unsigned flags;
        const QImage* mask;
    };
    const Case cases[] = {
        {"mask made", bmMakeMask, nullptr},
        {"given mask", bmMasked, &mask},
        {"mask made, stretched", bmMakeMask | bmStretch, nullptr},
    };
    for (const Case& k : cases) {
        QImage img = WhiteImage(20, 20);
        img.fill(Qt::green);
        TRect covered;
        {
            TStyCanvas c(&img);
            // The given-mask case draws the prepared image with that mask; the other cases build
            // the mask themselves from the fuchsia glyph.
            StyDrawBitmapMode(c, covered, k.mask ? image : glyph, k.mask, TRect(0, 0, 8, 8), k.flags, clFuchsia);
        }
        const TRect red = InkBox(img, clRed);
        // Stretching 4 x 4 into 8 x 8 doubles the red square from (1,1)-(3,3) to (2,2)-(6,6).
        EXPECT_EQ(red, (k.flags & bmStretch) ? TRect(2, 2, 6, 6) : TRect(1, 1, 3, 3)) << k.name;
        EXPECT_EQ(At(img, 0, 0), clLime) << k.name;
        // Neither the transparent colour nor the black of the prepared image may reach the canvas.
        EXPECT_EQ(InkBox(img, clFuchsia), TRect()) << k.name;
        EXPECT_EQ(InkBox(img, clBlack), TRect()) << k.name;
    }
}

TEST_F(BlitTest, BrushCopyPaintsTheOwnTransparentColour)
{
    QImage img = WhiteImage(10, 10);
    TRect covered;
    {
        TStyCanvas c(&img);
        // Unlike the masked kinds, brush copy replaces the glyph's fuchsia with the given colour
        // instead of skipping it. Drawn at its own 4 x 4 size, it leaves (5, 5) white.
        StyDrawBitmapMode(c, covered, Glyph(), nullptr, TRect(0, 0, 10, 10), bmBrushCopy, clAqua);
    }
    EXPECT_EQ(At(img, 0, 0), clAqua);
    EXPECT_EQ(At(img, 1, 1), clRed);
    EXPECT_EQ(At(img, 5, 5), clWhite);
}

TEST_F(BlitTest, DrawBitmapExClipsAndDrawsTransparently)
{
    QImage img = WhiteImage(20, 20);
    img.fill(Qt::green);
    {
        TStyCanvas c(&img);
        // Stretched to 8 x 8, transparent by its bottom-left colour, clipped
        // to the target moved 4 to the right.
        StyDrawBitmapEx(c, TRect(0, 0, 8, 8), Glyph(), bmStretch, 4, dfClip | dfTransparent);
        // The clip set for the draw must be gone once the call returns.
        EXPECT_FALSE(c.HasClip());
    }
    // The red stretched to (2,2)-(6,6), cut by the target shifted to x 4..12, leaves x 4..6.
    EXPECT_EQ(InkBox(img, clRed), TRect(4, 2, 6, 6));
    EXPECT_EQ(InkBox(img, clFuchsia), TRect());
    TRect covered;
    QImage other = WhiteImage(20, 20);
    TStyCanvas c(&other);
    StyDrawBitmapPalette(c, TRect(2, 2, 12, 12), Glyph(), covered, bmCenter, dfPalette);
    // A 4 x 4 image centred in 10 x 10 from (2, 2) starts 3 in, at (5, 5). No transparency
    // applies, so fuchsia is drawn.
    EXPECT_EQ(covered, TRect(5, 5, 9, 9));
    EXPECT_EQ(At(other, 5, 5), clFuchsia);
}

TEST_F(BlitTest, FillAndOnColour)
{
    QImage b;
    StyFillBitmap(b, TRect(5, 5, 12, 9), clRed);
    // The bitmap takes the rectangle's size, 12-5 by 9-5.
    EXPECT_EQ(b.size(), QSize(7, 4));
    EXPECT_EQ(At(b, 6, 3), clRed);
    QImage half(2, 1, QImage::Format_ARGB32);
    half.setPixel(0, 0, qRgba(0, 0, 255, 255));
    half.setPixel(1, 0, qRgba(0, 0, 0, 0));
    // The result takes the source's size, and its fully transparent pixel shows the background
    // colour.
    StyBitmapOnColor(b, half, clYellow);
    EXPECT_EQ(b.size(), QSize(2, 1));
    EXPECT_EQ(At(b, 0, 0), clBlue);
    EXPECT_EQ(At(b, 1, 0), clYellow);
}

TEST_F(BlitTest, DisabledLookByBrightness)
{
    // Pixel (0, 0) is the transparent colour; the others average 437.25,
    // so t = -237 and the bands are > 787, > 487, > 287, the rest.
    QImage src(5, 1, QImage::Format_RGB32);
    src.setPixelColor(0, 0, StyToQColor(clFuchsia));
    src.setPixelColor(1, 0, QColor(255, 255, 255));
    src.setPixelColor(2, 0, QColor(0, 0, 0));
    src.setPixelColor(3, 0, QColor(128, 128, 128));
    src.setPixelColor(4, 0, QColor(200, 200, 200));
    QImage out;
    StyMakeDisabledBitmap(out, src);
    // Channel sums: white (765) and grey 200 (600) fall in the > 487 band and give Highlight, grey
    // 128 (384) falls in > 287 and gives Shadow, and black (0) falls in the rest. The transparent
    // pixel stays as it was.
    EXPECT_EQ(At(out, 0, 0), clFuchsia);
    EXPECT_EQ(At(out, 1, 0), Highlight);
    EXPECT_EQ(At(out, 2, 0), clBlack);
    EXPECT_EQ(At(out, 3, 0), Shadow);
    EXPECT_EQ(At(out, 4, 0), Highlight);
    EXPECT_EQ(StyLastDisabledBrightness(), 600);
}

TEST_F(BlitTest, DisabledLookOfAnAllTransparentImageIsACopy)
{
    // Averaging over no pixel once divided by zero.
    QImage src(3, 3, QImage::Format_RGB32);
    src.fill(StyToQColor(clFuchsia));
    QImage out;
    StyMakeDisabledBitmap(out, src);
    // With every pixel transparent there is nothing to average, so the output equals the input. A
    // null input gives a null output.
    EXPECT_EQ(out, src);
    StyMakeDisabledBitmap(out, QImage());
    EXPECT_TRUE(out.isNull());
}

TEST_F(BlitTest, EmbossedLook)
{
    QImage src(4, 4, QImage::Format_RGB32);
    src.fill(StyToQColor(clFuchsia));
    src.setPixelColor(1, 1, Qt::black);
    QImage out;
    StyMakeEmbossedBitmap(out, src, 0, 0);
    EXPECT_EQ(out.size(), src.size());
    // The dark pixel becomes Shadow and a Highlight copy appears one pixel down-right; transparent
    // pixels stay fuchsia.
    EXPECT_EQ(At(out, 1, 1), Shadow);
    EXPECT_EQ(At(out, 2, 2), Highlight);
    EXPECT_EQ(At(out, 0, 0), clFuchsia);
    EXPECT_EQ(At(out, 3, 3), clFuchsia);
}

TEST_F(BlitTest, DrawTransparentSkipsOneColour)
{
    QImage img = WhiteImage(6, 6);
    {
        TStyCanvas c(&img);
        StyDrawTransparent(c, 1, 1, Glyph(), clFuchsia);
    }
    // Drawn at (1, 1), the glyph's red square (1,1)-(3,3) lands at (2,2)-(4,4).
    EXPECT_EQ(InkBox(img, clRed), TRect(2, 2, 4, 4));
    EXPECT_EQ(InkBox(img, clFuchsia), TRect());
    {
        TStyCanvas c(&img);
        StyDrawTransparent(c, 1, 1, Glyph(), clNone);
    }
    // With clNone no colour is transparent, so the whole 4 x 4 glyph, frame included, is drawn.
    EXPECT_EQ(InkBox(img, clFuchsia), TRect(1, 1, 5, 5));
}
