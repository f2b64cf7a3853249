// Bevel rings, the shadow frame and the standard borders: colours of the
// ring pixels and the inside rectangle each leaves.
#include "styled/bevels.h"

#include "tests/styled/pixel_test.h"

using namespace qvtest;

namespace {

// A fixture only: At, InkBox and WhiteImage come from PixelTest.
class BevelTest : public PixelTest {};

// Two different edge colours let each pixel show which half of the ring drew it.
constexpr TColor LightC = clYellow, ShadowC = clBlue;

// A Ring holds the image, the rectangle that StyDrawBevel narrowed, and StyDrawBevel's return
// value.
struct Ring {
    QImage img;
    TRect inside;
    bool drawn = false;
};

// One ring in a white square of `size`.
Ring DrawRing(TStyBevelStyle style, int width, int size)
{
    // The rectangle starts as the whole square. StyDrawBevel takes it by reference and shrinks it
    // to the area inside the ring.
    Ring ring{WhiteImage(size, size), TRect(0, 0, size, size)};
    TStyCanvas c(&ring.img);
    ring.drawn = StyDrawBevel(c, ring.inside, style, LightC, ShadowC, width);
    return ring;
}

} // namespace

TEST_F(BevelTest, RingOfWidthOne)
{
    for (TStyBevelStyle style : {bvLowered, bvRaised, bvNormal}) {
        const auto [img, r, drawn] = DrawRing(style, 1, 10);
        EXPECT_TRUE(drawn);
        // Lowered puts the shadow colour on top and left and the light colour on bottom and right,
        // raised does the reverse, and normal draws black on both.
        const TColor tl = style == bvLowered ? ShadowC : style == bvRaised ? LightC : clBlack;
        const TColor br = style == bvLowered ? LightC : style == bvRaised ? ShadowC : clBlack;
        EXPECT_EQ(r, TRect(1, 1, 9, 9));
        // The top-left half covers the left column and the top row up to x = 8. The other half
        // owns the right column from (9,0) down and the bottom row from x = 1.
        EXPECT_EQ(At(img, 0, 0), tl);
        EXPECT_EQ(At(img, 0, 9), tl); // the first polyline starts there
        EXPECT_EQ(At(img, 8, 0), tl);
        EXPECT_EQ(At(img, 9, 0), br); // the second starts there
        EXPECT_EQ(At(img, 9, 9), br);
        EXPECT_EQ(At(img, 1, 9), br);
        EXPECT_EQ(At(img, 5, 5), clWhite);
    }
}

TEST_F(BevelTest, RingOfWidthTwo)
{
    // A width of 2 on a 20 x 20 square leaves (2,2)-(18,18) inside. Both outer rows and columns on
    // each side carry their edge's colour, and x = 3 stays white.
    const auto [img, r, drawn] = DrawRing(bvRaised, 2, 20);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(r, TRect(2, 2, 18, 18));
    for (int i : {0, 1}) {
        EXPECT_EQ(At(img, i, 10), LightC) << i;
        EXPECT_EQ(At(img, 10, i), LightC) << i;
        EXPECT_EQ(At(img, 19 - i, 10), ShadowC) << i;
        EXPECT_EQ(At(img, 10, 19 - i), ShadowC) << i;
    }
    EXPECT_EQ(At(img, 10, 10), clWhite);
    EXPECT_EQ(At(img, 3, 10), clWhite);
}

TEST_F(BevelTest, FrameStylesFillAndLeaveOnePixelMore)
{
    // A frame style of width 1 moves in one pixel more than a plain ring: (2,2)-(8,8) instead of
    // (1,1)-(9,9). The light colour shows on the right column and bottom row, but not in the
    // top-right or bottom-left corner.
    const auto [img, r, drawn] = DrawRing(bvFrameLowered, 1, 10);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(r, TRect(2, 2, 8, 8));
    EXPECT_EQ(InkBox(img, ShadowC), TRect(0, 0, 9, 9));
    EXPECT_EQ(At(img, 9, 5), LightC);
    EXPECT_EQ(At(img, 5, 9), LightC);
    EXPECT_EQ(At(img, 9, 0), clWhite);
    EXPECT_EQ(At(img, 0, 9), clWhite);
}

TEST_F(BevelTest, NothingForNoneShadowOrZeroWidth)
{
    // bvNone, bvShadow and a zero width each return false, leave the rectangle as it was and keep
    // the image pure white.
    const struct {
        TStyBevelStyle style;
        int width;
    } cases[] = {{bvNone, 2}, {bvShadow, 2}, {bvRaised, 0}};
    for (const auto& k : cases) {
        const Ring ring = DrawRing(k.style, k.width, 10);
        EXPECT_FALSE(ring.drawn);
        EXPECT_EQ(ring.inside, TRect(0, 0, 10, 10));
        EXPECT_EQ(ring.img, WhiteImage(10, 10));
    }
}

TEST_F(BevelTest, ShadowFrame)
{
    for (bool noCorners : {false, true}) {
        QImage img = WhiteImage(20, 20);
        TRect r(0, 0, 20, 20);
        {
            TStyCanvas c(&img);
            // Green, which reads back as clLime, marks every pixel the frame does not touch.
            c.Painter().fillRect(0, 0, 20, 20, Qt::green);
            EXPECT_TRUE(StyDrawShadowFrame(c, r, clBlack, noCorners, 2, 3, clRed, ShadowC));
        }
        // The inside shrinks to (2,2)-(15,15). Black fills columns 0, 1 and 16, and the shadow
        // colour shows at 18. The corners at (18,1) and (1,18) are red unless noCorners is set,
        // which leaves them green.
        EXPECT_EQ(r, TRect(2, 2, 15, 15));
        EXPECT_EQ(At(img, 18, 10), ShadowC);
        EXPECT_EQ(At(img, 10, 18), ShadowC);
        EXPECT_EQ(At(img, 18, 1), noCorners ? clLime : clRed);
        EXPECT_EQ(At(img, 1, 18), noCorners ? clLime : clRed);
        EXPECT_EQ(At(img, 0, 10), clBlack);
        EXPECT_EQ(At(img, 1, 10), clBlack);
        EXPECT_EQ(At(img, 16, 10), clBlack);
        EXPECT_EQ(At(img, 10, 10), clLime);
    }
}

TEST_F(BevelTest, StandardBorderWidths)
{
    // One width per style value in enum order, so the table must follow the enum's order.
    const int widths[] = {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 2, 2};
    for (int s = lsNone; s <= lsDoubleLowered; ++s)
        EXPECT_EQ(StyBorderWidth(static_cast<TStyBorderStyle>(s)), widths[s]) << s;
}

TEST_F(BevelTest, StandardBordersLeaveTheirInside)
{
    // Not every style moves in evenly. lsRaisedspb gives up one pixel on the left and top but two
    // on the right and bottom, and lsLoweredspb does the reverse.
    const TRect inside[] = {
        {0, 0, 40, 30}, // lsNone
        {1, 1, 40, 30}, // lsSingle: only left and top adjust
        {2, 2, 38, 28}, // lsLowered
        {2, 2, 38, 28}, // lsRaised
        {1, 1, 38, 28}, // lsRaisedspb
        {2, 2, 39, 29}, // lsLoweredspb
        {2, 2, 38, 28}, // lsRaisedExt
        {2, 2, 38, 28}, // lsLoweredExt
        {2, 2, 38, 28}, // lsFrameInset
        {2, 2, 38, 28}, // lsFrameOffset
        {2, 2, 38, 28}, // lsWindowBorder
        {1, 1, 39, 29}, // lsSingleRaised
        {1, 1, 39, 29}, // lsSingleLowered
        {2, 2, 38, 28}, // lsDoubleRaised
        {2, 2, 38, 28}, // lsDoubleLowered
    };
    for (int s = lsNone; s <= lsDoubleLowered; ++s) {
        QImage img = WhiteImage(40, 30);
        img.fill(Qt::green);
        TRect r(0, 0, 40, 30);
        {
            TStyCanvas c(&img);
            EXPECT_TRUE(StyDrawStdBorder(c, r, static_cast<TStyBorderStyle>(s), 0));
        }
        EXPECT_EQ(r, inside[s]) << s;
        // The centre must stay green for every style, so no border fills its inside.
        EXPECT_EQ(At(img, 20, 15), clLime) << s;
        // Every border draws on its left side (the window border one pixel in).
        if (s != lsNone) {
            EXPECT_NE(At(img, s == lsWindowBorder ? 1 : 0, 15), clLime) << s;
        }
    }
    // A style beyond the table draws nothing and still succeeds.
    QImage img = WhiteImage(40, 30);
    TRect r(0, 0, 40, 30);
    TStyCanvas c(&img);
    // 15 is the first value past lsDoubleLowered, the last style the loops above cover.
    EXPECT_TRUE(StyDrawStdBorder(c, r, static_cast<TStyBorderStyle>(15), 0));
    EXPECT_EQ(r, TRect(0, 0, 40, 30));
}

TEST_F(BevelTest, StandardBorderColours)
{
    struct Case {
        TStyBorderStyle style;
        TColor left, innerLeft, right, innerRight;
    };
    // Each case lists the colours of row 15 at columns 0, 1, 39 and 38: the outer and inner left
    // pixels, then the outer and inner right pixels.
    const Case cases[] = {
        {lsLowered, DarkShadow, Shadow, Highlight, Light3D}, // soft: the two left colours swap
        {lsRaisedspb, Highlight, clWhite, DarkShadow, Shadow},
        {lsFrameInset, Shadow, Highlight, Highlight, Shadow},
        {lsSingleLowered, Shadow, clWhite, Highlight, clWhite},
        {lsDoubleRaised, Highlight, Highlight, Shadow, Shadow},
    };
    for (const Case& k : cases) {
        QImage img = WhiteImage(40, 30);
        TRect r(0, 0, 40, 30);
        {
            TStyCanvas c(&img);
            StyDrawStdBorder(c, r, k.style, 0);
        }
        EXPECT_EQ(At(img, 0, 15), k.left) << k.style;
        EXPECT_EQ(At(img, 1, 15), k.innerLeft) << k.style;
        EXPECT_EQ(At(img, 39, 15), k.right) << k.style;
        EXPECT_EQ(At(img, 38, 15), k.innerRight) << k.style;
    }
}
