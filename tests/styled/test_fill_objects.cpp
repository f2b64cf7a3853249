// The bevel's geometry, style coupling and painting, and the fill object's
// styles and tile modes, checked on pixels.
#include "styled/fill_objects.h"

#include "platform/exceptions.h"
#include "tests/styled/pixel_test.h"

#include <QPainter>
#include <functional>

using namespace qvtest;

namespace {

// Adds nothing to PixelTest. The pixel tests paint into fresh white images.
class FillObjectsTest : public PixelTest {};

// Matches the 40 x 30 images, so Area covers every pixel.
const TRect Area(0, 0, 40, 30);

struct Painted {
    QImage img;
    TRect inner;
};

// `b` painted over Area of a white image whose canvas brush is green.
Painted Paint(const TStyBevel& b, bool noFill)
{
    // The brush is green, so any band the bevel fills shows up as green. Paint must leave the
    // brush colour as it found it.
    Painted p{WhiteImage(40, 30), TRect()};
    TStyCanvas c(&p.img);
    c.Brush.Color = clGreen;
    p.inner = b.Paint(c, Area, noFill);
    EXPECT_EQ(c.Brush.Color, clGreen) << "the canvas is as it was";
    return p;
}

} // namespace

TEST(Bevel, TotalWidthAndInnerRectangleInEveryMode)
{
    struct Case {
        const char* name;
        // Each row configures a default bevel through this setter before measuring it.
        std::function<void(TStyBevel&)> set;
        int total;
        TRect inner;
    };
    // In the case with both rings, the outer ring is 2 wide, the border frame 1, the inner frame
    // 1, and the frame style counts its width of 1 twice, for a total of 6. In the shadow row, the
    // left and top lose the total of 3, while the right and bottom lose 6.
    const Case cases[] = {
        {"custom without rings", [](TStyBevel&) {}, 0, Area},
        {"custom frames only", [](TStyBevel& b) { b.SetBorderWidth(2), b.SetBorderInnerWidth(1); }, 3,
         TRect(3, 3, 37, 27)},
        {"custom outer ring", [](TStyBevel& b) { b.SetStyleOuter(bvLowered); }, 1, TRect(1, 1, 39, 29)},
        {"custom both rings, frame style one wider",
         [](TStyBevel& b) {
             b.SetStyleOuter(bvRaised), b.SetWidthOuter(2), b.SetStyleInner(bvFrameLowered);
             b.SetBorderWidth(1), b.SetBorderInnerWidth(1);
         },
         6, TRect(6, 6, 34, 24)},
        {"custom ring of width 0", [](TStyBevel& b) { b.SetStyleInner(bvNormal), b.SetWidthInner(0); }, 0, Area},
        {"shadow",
         [](TStyBevel& b) { b.SetStyleInner(bvShadow), b.SetWidthInner(2), b.SetWidthOuter(3), b.SetBorderInnerWidth(1); },
         3, TRect(3, 3, 34, 24)},
        {"standard single lowered (the default)", [](TStyBevel& b) { b.SetMode(bmStandard); }, 1,
         TRect(1, 1, 39, 29)},
        {"standard none with inner frames",
         [](TStyBevel& b) { b.SetMode(bmStandard), b.SetStandardStyle(lsNone), b.SetBorderInnerWidth(2); }, 2,
         TRect(2, 2, 38, 28)},
        {"standard raised", [](TStyBevel& b) { b.SetMode(bmStandard), b.SetStandardStyle(lsRaised); }, 2,
         TRect(2, 2, 38, 28)},
        {"edge on all sides", [](TStyBevel& b) { b.SetMode(bmEdge); }, 2, TRect(2, 2, 38, 28)},
        {"edge on no side", [](TStyBevel& b) { b.SetMode(bmEdge), b.SetBorderSides(0), b.SetBorderInnerWidth(1); },
         1, TRect(1, 1, 39, 29)},
        {"windows", [](TStyBevel& b) { b.SetMode(bmWindows), b.SetBorderInnerWidth(1); }, 3, TRect(3, 3, 37, 27)},
        {"windows suppressed", [](TStyBevel& b) { b.SetMode(bmWindows), b.SetNoWindowsBorder(true); }, 0, Area},
    };
    for (const Case& c : cases) {
        // Names the row in any failure inside the loop.
        SCOPED_TRACE(c.name);
        TStyBevel b;
        c.set(b);
        EXPECT_EQ(b.TotalWidth(), c.total);
        EXPECT_EQ(b.InnerRect(Area), c.inner);
    }
}

TEST(Bevel, StylesAreCoupledThroughShadow)
{
    TStyBevel b;
    int changes = 0;
    b.OnChange = [&](QObject*) { ++changes; };
    // Setting a non-shadow outer style leaves the inner style at bvNone.
    b.SetStyleOuter(bvRaised);
    EXPECT_EQ(b.StyleInner(), bvNone);
    // Choosing bvShadow on one side sets the other side to bvShadow as well. The second change
    // report shows that both changes were reported together.
    b.SetStyleInner(bvShadow);
    EXPECT_EQ(b.StyleOuter(), bvShadow);
    EXPECT_EQ(changes, 2) << "one report for both";
    b.SetStyleOuter(bvLowered);
    EXPECT_EQ(b.StyleInner(), bvNone) << "leaving the shadow resets the other";
    b.SetStyleInner(bvRaised);
    EXPECT_EQ(b.StyleOuter(), bvLowered) << "no coupling between the other styles";
    EXPECT_EQ(b.ShadowExtent(), 2);
}

TEST_F(FillObjectsTest, BevelWithoutWidthPaintsNothing)
{
    // A default bevel has no width: the inner rectangle is all of Area, and no pixel takes the
    // green brush.
    const auto [img, inner] = Paint(TStyBevel(), false);
    EXPECT_EQ(inner, Area);
    EXPECT_EQ(InkBox(img, clWhite), Area);
}

// Going inward from the edge: pixel 0 is the lowered outer ring, 1 the red border frame, 2 the
// raised inner ring and 3 the inner frame, so the inner rectangle starts at 4. The inside itself
// is never painted, even when filling.
TEST_F(FillObjectsTest, CustomBevelPaintsOuterRingFramesInnerRing)
{
    TStyBevel b;
    b.SetStyleOuter(bvLowered);
    b.SetStyleInner(bvRaised);
    b.SetBorderWidth(1);
    b.SetBorderInnerWidth(1);
    b.SetBorderColor(clRed);
    b.SetLightColor(clYellow);
    b.SetShadowColor(clBlue);
    for (bool noFill : {false, true}) {
        SCOPED_TRACE(noFill);
        const auto [img, inner] = Paint(b, noFill);
        EXPECT_EQ(inner, TRect(4, 4, 36, 26));
        EXPECT_EQ(At(img, 0, 0), clBlue);   // lowered: shadow at the top left
        EXPECT_EQ(At(img, 39, 29), clYellow);
        EXPECT_EQ(At(img, 1, 5), clRed);    // the border frame is always drawn
        EXPECT_EQ(At(img, 2, 2), clYellow); // raised: light at the top left
        EXPECT_EQ(At(img, 37, 27), clBlue);
        EXPECT_EQ(At(img, 3, 10), noFill ? clWhite : clRed); // the inner frame only fills
        EXPECT_EQ(At(img, 4, 10), clWhite);
    }
}

TEST_F(FillObjectsTest, ShadowBevelDrawsShadowCornersAndFrame)
{
    TStyBevel b;
    b.SetStyleInner(bvShadow);
    b.SetWidthInner(1);
    b.SetWidthOuter(3);
    b.SetBorderColor(clRed);
    b.SetShadowColor(clBlue);
    for (bool noFill : {false, true}) {
        SCOPED_TRACE(noFill);
        const auto [img, inner] = Paint(b, noFill);
        // The inner rectangle loses 1 at the top left and 1 + 3 = 4 at the right and bottom, where
        // the shadow lies.
        EXPECT_EQ(inner, b.InnerRect(Area));
        EXPECT_EQ(b.InnerRect(Area), TRect(1, 1, 36, 26));
        EXPECT_EQ(At(img, 39, 10), clBlue);
        EXPECT_EQ(At(img, 10, 29), clBlue);
        // The corners beside the shadow, top-right and bottom-left, are filled with the brush only
        // when filling. With noFill they stay white.
        EXPECT_EQ(At(img, 39, 0), noFill ? clWhite : clGreen);
        EXPECT_EQ(At(img, 0, 29), noFill ? clWhite : clGreen);
        // (0, 0) and (36, 25) both lie on the red frame drawn around the inner rectangle.
        EXPECT_EQ(At(img, 0, 0), clRed);
        EXPECT_EQ(At(img, 36, 25), clRed);
        EXPECT_EQ(At(img, 2, 2), clWhite);
    }
}

TEST_F(FillObjectsTest, EdgeBevelFillsTheSidesItDoesNotDraw)
{
    TStyBevel b;
    b.SetMode(bmEdge);
    b.SetEdgeStyle(etSunken);
    b.SetBorderSides(fsTop | fsLeft);
    for (bool noFill : {false, true}) {
        SCOPED_TRACE(noFill);
        const auto [img, inner] = Paint(b, noFill);
        // The inner rectangle shrinks by 2 on every side, even though only the top and left edges
        // are drawn.
        EXPECT_EQ(inner, TRect(2, 2, 38, 28));
        const TColor band = noFill ? clWhite : clGreen;
        // The undrawn right and bottom bands, each 2 pixels wide, get the brush colour only when
        // filling.
        EXPECT_EQ(At(img, 39, 15), band);
        EXPECT_EQ(At(img, 38, 15), band);
        EXPECT_EQ(At(img, 20, 28), band);
        EXPECT_EQ(At(img, 20, 29), band);
        EXPECT_EQ(At(img, 37, 15), clWhite);
        // The drawn sides carry the sunken edge's shadow outside and dark shadow inside.
        EXPECT_EQ(At(img, 0, 15), Shadow);
        EXPECT_EQ(At(img, 1, 15), DarkShadow);
        EXPECT_EQ(At(img, 20, 0), Shadow);
    }
}

TEST_F(FillObjectsTest, StandardAndWindowsBevelsUseTheStandardBorders)
{
    // Each mode is paired with the standard border it should match. Windows mode is expected to
    // draw lsWindowBorder even though the standard style is set to lowered.
    for (auto [mode, style] : {std::pair{bmStandard, lsLowered}, std::pair{bmWindows, lsWindowBorder}}) {
        TStyBevel b;
        b.SetMode(mode);
        b.SetStandardStyle(lsLowered);
        QImage viaBevel = WhiteImage(40, 30), direct = WhiteImage(40, 30);
        TRect inner;
        {
            TStyCanvas c(&viaBevel);
            inner = b.Paint(c, Area, false);
        }
        TRect r = Area;
        {
            TStyCanvas c(&direct);
            // StyDrawStdBorder shrinks r in place to the border's inside, which the bevel's
            // returned inner rectangle must equal.
            StyDrawStdBorder(c, r, style, 0);
        }
        EXPECT_EQ(viaBevel, direct) << mode;
        EXPECT_EQ(inner, r) << mode;
    }
}

TEST(Bevel, SummaryNamesTheMode)
{
    TStyBevel b;
    // The lookup by mode requires bmCustom to be 0 and the four modes to be in this order.
    const char* words[] = {"{Custom style}", "{Standard style}", "{Edged style}", "{Windows style}"};
    for (int m = bmCustom; m <= bmWindows; ++m) {
        b.SetMode(TStyBevelMode(m));
        EXPECT_EQ(b.GetSummary(), QString::fromLatin1(words[m]));
    }
}

TEST(Fill, SummaryNamesTheStyleAndDefaultsDiffer)
{
    // The two fill classes start with different styles: a shape fill starts as a brush, a fill
    // object as disabled with fill-inner and gradient-bitmap options.
    EXPECT_EQ(TStyShapeFill().Style(), sfBrush);
    EXPECT_EQ(TStyFillObject().Style(), sfNone);
    EXPECT_EQ(TStyFillObject().Options(), foFillInner | foGrUseBitmap);
    TStyFillObject f;
    const char* words[] = {"{Disabled}", "{BitmapBrush}", "{Brush}", "{Bitmap}", "{BitmapList}", "{Gradient}"};
    for (int s = sfNone; s <= sfGradient; ++s) {
        f.SetStyle(TStyFillStyle(s));
        EXPECT_EQ(f.GetSummary(), QString::fromLatin1(words[s]));
    }
}

TEST(Fill, AssignCopiesOwnedObjectsOnce)
{
    TStyFillObject src;
    src.SetStyle(sfGradient);
    src.Gradient()->SetColor(clRed);
    src.Brush()->SetStyle(fbCross);
    QImage bmp(3, 3, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    src.SetBitmap(bmp);
    TStyFillObject dst;
    int changes = 0;
    dst.OnChange = [&](QObject*) { ++changes; };
    dst.Assign(&src);
    // Copying the gradient, the brush and the bitmap produces a single change report.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dst.Gradient()->Color(), clRed);
    EXPECT_EQ(dst.Brush()->Style(), fbCross);
    EXPECT_EQ(dst.Bitmap(), bmp);
    // Owned objects report through the fill.
    dst.Gradient()->SetEndColor(clLime);
    dst.Brush()->SetColor(clLime);
    // Each change to an owned gradient or brush reaches the fill's OnChange: 1 from the assignment
    // plus 2 more.
    EXPECT_EQ(changes, 3);
    // A shape fill takes the fill's shape settings; an unrelated class is refused.
    TStyShapeFill shape;
    shape.Assign(&src);
    EXPECT_EQ(shape.Style(), sfGradient);
    TStyBevel bevel;
    // A bevel is not a fill, so the assignment throws qv::Exception.
    EXPECT_THROW(shape.Assign(&bevel), qv::Exception);
}

namespace {

// A 4 x 3 blue bitmap whose bottom-left pixel (the transparent colour) and
// top-right pixel are lime.
QImage Stamp()
{
    QImage b(4, 3, QImage::Format_RGB32);
    b.fill(StyToQColor(clBlue));
    // Pixel (0, 2) is the bottom-left pixel and sets the transparent colour. The top-right pixel
    // shares that colour.
    b.setPixelColor(0, 2, StyToQColor(clLime));
    b.setPixelColor(3, 0, StyToQColor(clLime));
    return b;
}

struct Filled {
    QImage img;
    bool result;
};

Filled DoFill(const TStyFillObject& f, int w = 20, int h = 20, TColor background = clYellow)
{
    // The image starts white, while the background passed to Fill is yellow. This separates pixels
    // Fill left untouched (white) from pixels it filled with the background (yellow).
    Filled out{WhiteImage(w, h), false};
    TStyCanvas c(&out.img);
    out.result = f.Fill(c, TRect(0, 0, w, h), background);
    return out;
}

} // namespace

TEST_F(FillObjectsTest, BrushStyles)
{
    TStyFillObject f;
    // sfNone draws nothing and returns false.
    EXPECT_FALSE(DoFill(f).result) << "sfNone";
    EXPECT_EQ(InkBox(DoFill(f).img, clWhite), TRect(0, 0, 20, 20));

    f.SetStyle(sfBrush);
    f.Brush()->SetColor(clRed);
    auto [solid, drew] = DoFill(f);
    EXPECT_TRUE(drew);
    EXPECT_EQ(InkBox(solid, clRed), TRect(0, 0, 20, 20));

    f.Brush()->SetStyle(fbClear);
    auto [clear, drewClear] = DoFill(f);
    // A clear brush also reports that nothing was drawn.
    EXPECT_FALSE(drewClear);
    EXPECT_EQ(At(clear, 5, 5), clWhite);

    // Hatch lines in the brush colour, the gaps in the background colour.
    f.Brush()->SetStyle(fbCross);
    const QImage cross = DoFill(f).img;
    EXPECT_EQ(At(cross, 0, 7), clRed);
    EXPECT_EQ(At(cross, 7, 0), clRed);
    EXPECT_EQ(At(cross, 15, 3), clRed);
    // (3, 3) lies between the hatch lines and so shows the yellow background.
    EXPECT_EQ(At(cross, 3, 3), clYellow);
    f.Brush()->SetStyle(fbFDiagonal);
    const QImage diag = DoFill(f).img;
    EXPECT_EQ(At(diag, 9, 9), clRed);
    EXPECT_EQ(At(diag, 9, 8), clYellow);

    // A bitmap as the brush pattern, tiled from the surface's origin.
    f.SetStyle(sfBrushBitmap);
    EXPECT_FALSE(DoFill(f).result) << "no bitmap";
    f.SetBitmap(Stamp());
    const QImage pattern = DoFill(f).img;
    // The pattern tiles from (0, 0) and ignores the transparent colour. (4, 3) maps to stamp (0,
    // 0), which is blue; (7, 3) maps to (3, 0) and (4, 5) maps to (0, 2), both lime.
    EXPECT_EQ(At(pattern, 4, 3), clBlue);
    EXPECT_EQ(At(pattern, 7, 3), clLime);
    EXPECT_EQ(At(pattern, 4, 5), clLime);
}

TEST_F(FillObjectsTest, BitmapTileModes)
{
    TStyFillObject f;
    f.SetStyle(sfBitmap);
    f.SetBitmap(Stamp());

    // At its place by the alignment, moved by the offsets, on the background.
    f.SetTileMode(tmNone);
    f.SetAlignment(agBottomRight);
    f.SetOffsetX(-1);
    f.SetOffsetY(-2);
    auto [none, drew] = DoFill(f);
    EXPECT_TRUE(drew);
    // Aligned bottom-right in 20 x 20, the stamp would occupy (16, 17)-(20, 20). The offsets move
    // it by (-1, -2) to (15, 15)-(19, 18).
    EXPECT_EQ(InkBox(none, clBlue), TRect(15, 15, 19, 18));
    EXPECT_EQ(At(none, 18, 15), clYellow) << "transparent colour left out";
    EXPECT_EQ(At(none, 0, 0), clYellow);
    // foQuickDraw alone drops both the transparency and the background fill.
    f.SetOptions(foQuickDraw);
    const QImage quick = DoFill(f).img;
    EXPECT_EQ(At(quick, 18, 15), clLime) << "drawn opaque";
    EXPECT_EQ(At(quick, 0, 0), clWhite) << "no background without foFillInner";
    f.SetOptions(foFillInner);

    f.SetTileMode(tmCenter);
    const QImage centred = DoFill(f).img;
    // Centred: (20 - 4) / 2 = 8 and (20 - 3) / 2 = 8 with integer division.
    EXPECT_EQ(InkBox(centred, clBlue), TRect(8, 8, 12, 11));

    // Stretched and tiled bitmaps get no background under their transparent pixels.
    f.SetTileMode(tmStretch);
    // 20 x 15 is five times the 4 x 3 stamp. (17, 2) falls in the stamp's top-right pixel and (2,
    // 12) in its bottom-left, both transparent, so they stay white.
    const QImage stretched = DoFill(f, 20, 15).img;
    EXPECT_EQ(InkBox(stretched, clBlue), TRect(0, 0, 20, 15));
    EXPECT_EQ(At(stretched, 17, 2), clWhite);
    EXPECT_EQ(At(stretched, 2, 12), clWhite);

    f.SetTileMode(tmTile);
    // Tiles repeat every 4 x 3 pixels. (9, 6) maps to stamp (1, 0), which is blue, and (4, 5) maps
    // to (0, 2), which is transparent.
    const QImage tiled = DoFill(f, 10, 7).img;
    EXPECT_EQ(At(tiled, 4, 0), clBlue);
    EXPECT_EQ(At(tiled, 7, 0), clWhite);
    EXPECT_EQ(At(tiled, 9, 6), clBlue) << "the last tile is cut at the edge";
    EXPECT_EQ(At(tiled, 4, 5), clWhite);
}

TEST_F(FillObjectsTest, MissingBitmapFillsTheBackgroundAndReportsNothingDrawn)
{
    TStyFillObject f;
    for (TStyFillStyle style : {sfBitmap, sfBitmapList}) {
        f.SetStyle(style);
        f.SetOptions(foFillInner);
        auto [img, drew] = DoFill(f);
        // With no bitmap, the call reports false even though foFillInner still paints the yellow
        // background.
        EXPECT_FALSE(drew);
        EXPECT_EQ(InkBox(img, clYellow), TRect(0, 0, 20, 20));
        f.SetOptions(0);
        EXPECT_EQ(At(DoFill(f).img, 5, 5), clWhite);
    }
    // The image-list picture is the list style's bitmap.
    f.SetStyle(sfBitmapList);
    f.SetTileMode(tmTile);
    f.SetListBitmap(Stamp());
    auto [img, drew] = DoFill(f);
    EXPECT_TRUE(drew);
    EXPECT_EQ(At(img, 1, 1), clBlue);
}

TEST_F(FillObjectsTest, GradientFill)
{
    TStyFillObject f;
    f.SetStyle(sfGradient);
    f.Gradient()->SetStyle(gstVertical);
    f.Gradient()->SetColor(clRed);
    f.Gradient()->SetEndColor(clBlue);
    f.Gradient()->SetColorCount(2);
    // Two colours in a vertical gradient give red at the top row and blue at the bottom, with or
    // without drawing through a bitmap.
    for (TStyFillOptions options : {TStyFillOptions(foGrUseBitmap), TStyFillOptions(0)}) {
        f.SetOptions(options);
        auto [img, drew] = DoFill(f);
        EXPECT_TRUE(drew);
        EXPECT_EQ(At(img, 5, 0), clRed);
        EXPECT_EQ(At(img, 5, 19), clBlue);
    }
}
