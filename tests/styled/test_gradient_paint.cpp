// Gradient painting: band edges, which entry lands where for each shape,
// the moved clip, the off-screen path and the cases that paint nothing.
#include "styled/gradient_paint.h"

#include "platform/round.h"
#include "styled/application.h"
#include "styled/system_info.h"
#include "tests/styled/pixel_test.h"

using namespace qvtest;

namespace {

class GradientPaintTest : public PixelTest {};

// 16 reds 0, 10, .. 150: the entry of a pixel is its red value / 10.
QList<TColor> Reds(int n = 16)
{
    QList<TColor> t;
    StyGradientColors(StyRGB(0, 0, 0), StyRGB(10 * (n - 1), 0, 0), n, true, &t);
    return t;
}

int Entry(const QImage& img, int x, int y) { return StyRValue(At(img, x, y)) / 10; }

QImage Paint(TStyGradientStyle style, const QList<TColor>* table, unsigned flags = 0, uint32_t offset = 0,
             TRect rect = TRect(10, 10, 110, 110))
{
    QImage img = WhiteImage(120, 120);
    TStyCanvas c(&img);
    StyGradientPaint(c, rect, style, offset, flags, nullptr, table);
    return img;
}

} // namespace

TEST_F(GradientPaintTest, HorizontalBandsStartAtRoundedEdges)
{
    const QList<TColor> t = Reds();
    const QImage img = Paint(gstHorizontal, &t);
    // Bands of 100 / 16 = 6.25 pixels start at 0, 6, 13, 19, 25: halves away from zero.
    const int starts[] = {0, 6, 13, 19, 25, 31, 38, 44, 50, 56, 63, 69, 75, 81, 88, 94};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Entry(img, 10 + starts[i], 50), i) << "band " << i;
        if (i > 0) {
            EXPECT_EQ(Entry(img, 10 + starts[i] - 1, 50), i - 1) << "before band " << i;
        }
    }
    EXPECT_EQ(Entry(img, 109, 109), 15);
    EXPECT_EQ(At(img, 110, 50), clWhite);
    EXPECT_EQ(At(img, 9, 50), clWhite);
}

TEST_F(GradientPaintTest, EveryShapePutsEntryZeroWhereItBelongs)
{
    const QList<TColor> t = Reds();
    struct Case {
        TStyGradientStyle style;
        QPoint first, last; // pixels (relative to the rectangle) of entry 0 and entry 15
    };
    const Case cases[] = {
        {gstVertical, {50, 0}, {50, 99}},
        {gstSquare, {50, 50}, {0, 0}},
        {gstElliptic, {50, 50}, {0, 0}},
        {gstTopLeft, {0, 0}, {99, 99}},
        {gstTopRight, {99, 0}, {0, 99}},
        {gstBottomLeft, {0, 99}, {99, 0}},
        {gstBottomRight, {99, 99}, {0, 0}},
        {gstTopLeftDiagonal, {0, 0}, {99, 99}},
    };
    for (const Case& k : cases) {
        const QImage img = Paint(k.style, &t);
        EXPECT_EQ(Entry(img, 10 + k.first.x(), 10 + k.first.y()), 0) << k.style;
        EXPECT_EQ(Entry(img, 10 + k.last.x(), 10 + k.last.y()), 15) << k.style;
        EXPECT_EQ(At(img, 5, 5), clWhite) << k.style;
    }
}

TEST_F(GradientPaintTest, VerticalBandsGrowDownwards)
{
    const QList<TColor> t = Reds();
    const QImage img = Paint(gstVertical, &t);
    for (int y = 0; y < 100; ++y) {
        int expected = 0;
        while (expected + 1 < 16 && qv::MulDivAway(expected + 1, 100, 16) <= y)
            ++expected;
        EXPECT_EQ(Entry(img, 60, 10 + y), expected) << y;
    }
}

TEST_F(GradientPaintTest, ClipMovesByTheSignedOffsetWords)
{
    const QList<TColor> t = Reds();
    // Right by 5: the first five columns stay untouched.
    QImage img = Paint(gstHorizontal, &t, dfClip, 5);
    EXPECT_EQ(At(img, 14, 50), clWhite);
    EXPECT_EQ(Entry(img, 15, 50), 0);
    // Left by 5 and up by 3 (0xFFFB, 0xFFFD): the last columns and rows stay untouched.
    img = Paint(gstHorizontal, &t, dfClip, 0xFFFDFFFBu);
    EXPECT_EQ(At(img, 105, 50), clWhite);
    EXPECT_EQ(Entry(img, 104, 50), 15);
    EXPECT_EQ(At(img, 50, 107), clWhite);
    EXPECT_EQ(Entry(img, 50, 106), 6);
    // A zero offset clips to the rectangle itself, and the clip is given back.
    QImage plain = WhiteImage(120, 120);
    TStyCanvas c(&plain);
    StyGradientPaint(c, TRect(10, 10, 110, 110), gstSquare, 0, dfClip, nullptr, &t);
    EXPECT_FALSE(c.HasClip());
    EXPECT_EQ(At(plain, 9, 60), clWhite);
}

TEST_F(GradientPaintTest, OffscreenPaintsTheSamePixels)
{
    const QList<TColor> t = Reds();
    // Inside the rectangle; painted straight, some shapes reach a pixel beyond it.
    const QRect inside(10, 10, 100, 100);
    for (TStyGradientStyle style : {gstHorizontal, gstVertical, gstSquare, gstTopRight}) {
        EXPECT_TRUE(Paint(style, &t, dfOffscreen).copy(inside) == Paint(style, &t).copy(inside)) << style;
    }
}

TEST_F(GradientPaintTest, NothingWithoutColoursOrArea)
{
    const QImage blank = WhiteImage(120, 120);
    const QList<TColor> none, t = Reds();
    EXPECT_EQ(Paint(gstSquare, nullptr), blank);
    EXPECT_EQ(Paint(gstSquare, &none), blank);
    EXPECT_EQ(Paint(gstSquare, &t, 0, 0, TRect(10, 10, 10, 50)), blank);
}

TEST_F(GradientPaintTest, FillGradientRectBuildsItsRamp)
{
    QImage img = WhiteImage(120, 120);
    {
        TStyCanvas c(&img);
        StyFillGradientRect(c, TRect(10, 10, 110, 110), clBlack, 0, dfPalette, gstHorizontal, 2, clRed);
    }
    EXPECT_EQ(At(img, 10, 50), clBlack);
    EXPECT_EQ(At(img, 59, 50), clBlack);
    EXPECT_EQ(At(img, 60, 50), clRed);
    EXPECT_EQ(At(img, 109, 50), clRed);
}

TEST_F(GradientPaintTest, PaletteRuleOnTrueColourSurfaces)
{
    const uint8_t options = StyApplication()->Options();
    EXPECT_FALSE(StyPaletteInUse(dfClip));
    StyApplication()->SetOptions(options & ~1u);
    EXPECT_TRUE(StyPaletteInUse(dfPalette));
    // Bit 0 turns palettes off only below 9 bits per pixel, which no Qt screen has.
    StyApplication()->SetOptions(options | 1u);
    EXPECT_EQ(StyPaletteInUse(dfPalette), StyColorDepth() >= 9);
    StyApplication()->SetOptions(options);
}
