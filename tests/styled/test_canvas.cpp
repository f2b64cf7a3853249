// The styled canvas keeps the drawing conventions the routines rely on:
// exclusive edges, lines without their last point, text top-left at
// baseline - ascent, DrawTextEx layout, DrawEdge colours, clip, path and blits.
#include "styled/canvas.h"
#include "tests/styled/pixel_test.h"

#include <QFontMetrics>
#include <QPainter>

using namespace qvtest;

namespace {

// Each test paints into a fresh white QImage through a TStyCanvas and then reads pixels back with
// the PixelTest helpers, comparing an ink box or single pixels against numbers worked out by hand.
// Most tests draw inside an inner block, so the canvas is gone before the image is checked. Tests
// that keep the canvas alive either only measure or read single pixels, and one ends the painter
// itself before comparing whole images. BoxFont's "A" is 12 pixels wide and 20 high, as the width
// and height tests assert, and the expected positions below are derived from those two numbers.
class CanvasTest : public PixelTest {};

} // namespace

TEST_F(CanvasTest, ShapesKeepRightAndBottomOutside)
{
    QImage img = WhiteImage(40, 20);
    {
        TStyCanvas c(&img);
        c.Pen.Color = clBlack;
        c.Brush.Color = clBlue;
        c.Rectangle(1, 1, 6, 6);         // outline 1..5
        c.Pen.Style = psClear;
        c.Rectangle(10, 1, 15, 6);       // fill 10..13: one less without a pen
        c.Brush.Color = clRed;
        c.FillRect(TRect(25, 6, 20, 1)); // corners in any order: 20..24 x 1..5
    }
    // The ink box uses the same exclusive right and bottom, so the outline on pixels 1..5 reads
    // back as (1, 1, 6, 6).
    EXPECT_EQ(InkBox(img, clBlack), TRect(1, 1, 6, 6));
    EXPECT_EQ(At(img, 3, 3), clBlue);
    // The copy covers columns 10..14. A blue box of (0, 0, 4, 4) means the fill stops at column
    // 13, one short of where the pen would have reached.
    QImage fill = img.copy(10, 1, 5, 5);
    EXPECT_EQ(InkBox(fill, clBlue), TRect(0, 0, 4, 4));
    EXPECT_EQ(InkBox(img, clRed), TRect(20, 1, 25, 6));
}

TEST_F(CanvasTest, LinesLeaveOutTheirLastPoint)
{
    QImage img = WhiteImage(20, 20);
    {
        TStyCanvas c(&img);
        c.Pen.Color = clBlack;
        // The corner (8, 2) is still drawn, because it starts the second segment. Only the final
        // point (8, 8) is left out.
        c.Polyline(QPolygon({QPoint(2, 2), QPoint(8, 2), QPoint(8, 8)}));
        c.MoveTo(10, 10);
        // LineTo starts from the position MoveTo set, so it covers (10, 10) through (14, 14).
        c.LineTo(15, 15);
    }
    EXPECT_EQ(At(img, 2, 2), clBlack);
    EXPECT_EQ(At(img, 8, 2), clBlack);
    EXPECT_EQ(At(img, 8, 7), clBlack);
    EXPECT_EQ(At(img, 8, 8), clWhite);
    EXPECT_EQ(At(img, 14, 14), clBlack);
    EXPECT_EQ(At(img, 15, 15), clWhite);
}

TEST_F(CanvasTest, FrameRectAndFocusRect)
{
    QImage img = WhiteImage(20, 20);
    TStyCanvas c(&img);
    c.Brush.Color = clRed;
    // FrameRect paints with the brush colour, not the pen. It draws only the one-pixel ring, as
    // the white pixel at (4, 4) shows.
    c.FrameRect(TRect(2, 2, 8, 8));
    EXPECT_EQ(InkBox(img, clRed), TRect(2, 2, 8, 8));
    EXPECT_EQ(At(img, 4, 4), clWhite);

    // The focus rectangle inverts pixels, so drawing it a second time must give back this
    // snapshot.
    const QImage before = img.copy();
    c.DrawFocusRect(TRect(10, 10, 18, 16));
    // Every other pixel of the frame is inverted, by the surface's checker.
    EXPECT_EQ(At(img, 10, 10), clBlack);
    EXPECT_EQ(At(img, 11, 10), clWhite);
    EXPECT_EQ(At(img, 17, 11), clBlack);
    EXPECT_EQ(At(img, 13, 13), clWhite);
    // The same rectangle again inverts the same pixels back.
    c.DrawFocusRect(TRect(10, 10, 18, 16));
    // The canvas is still in scope, so its painter is ended here before the whole image is
    // compared.
    c.Painter().end();
    EXPECT_EQ(img, before);
}

TEST_F(CanvasTest, TextStartsAtItsTopLeftAndTurnsCounterClockwise)
{
    QImage img = WhiteImage(80, 80);
    {
        TStyCanvas c(&img);
        c.Font = TStyFont{BoxFont(), clBlack, 0};
        c.Brush.Style = bsClear;
        c.TextOut(5, 5, QStringLiteral("A"));
        c.Font.Color = clRed;
        // The escapement is given in tenths of a degree, so 900 is the quarter turn the next
        // comment describes.
        c.Font.Escapement = 900;
        c.TextOut(40, 70, QStringLiteral("AAA"));
    }
    EXPECT_EQ(InkBox(img, clBlack), GlyphBox(5, 5));
    // Turned by 90 degrees counter-clockwise: the text runs upwards from its start.
    const TRect turned = InkBox(img, clRed);
    // Text that starts at (40, 70) and runs upwards keeps all its ink above y 70 and right of x
    // 40. Three 12-wide glyphs stack to about 36 pixels, which makes the box taller than it is
    // wide.
    EXPECT_LE(turned.Bottom, 70);
    EXPECT_GE(turned.Left, 40);
    EXPECT_GT(turned.Height(), turned.Width());
}

TEST_F(CanvasTest, CharacterExtraWidensEveryCharacter)
{
    QImage img = WhiteImage(4, 4);
    TStyCanvas c(&img);
    c.Font.Font = BoxFont();
    // Two 12-wide glyphs give 24.
    EXPECT_EQ(c.TextWidth(QStringLiteral("AA")), 24);
    // The call returns the previous extra spacing, which is 0 on a fresh canvas.
    EXPECT_EQ(c.SetTextCharacterExtra(3), 0);
    // The extra spacing is added once per character: 24 + 2 * 3 = 30. The height below stays at
    // 20.
    EXPECT_EQ(c.TextWidth(QStringLiteral("AA")), 30);
    EXPECT_EQ(c.TextHeight(QStringLiteral("AA")), 20);
}

TEST_F(CanvasTest, DrawTextExPlacesASingleLine)
{
    struct Case {
        unsigned flags;
        int x, y; // where the text's top-left lands in (0, 0, 100, 40)
    };
    // Positions follow from a 12x20 glyph in a 100x40 box. Centred gives (100 - 12) / 2 = 44,
    // right-aligned gives 100 - 12 = 88, vertically centred gives (40 - 20) / 2 = 10, and
    // bottom-aligned gives 40 - 20 = 20. DT_BOTTOM without DT_SINGLELINE still leaves the text at
    // the top.
    const Case cases[] = {
        {DT_LEFT, 0, 0},
        {DT_CENTER, 44, 0},
        {DT_RIGHT, 88, 0},
        {DT_SINGLELINE | DT_VCENTER, 0, 10},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 88, 20},
        {DT_VCENTER, 0, 0}, // vertical placement needs a single line
        {DT_BOTTOM | DT_CENTER, 44, 0},
    };
    for (const Case& k : cases) {
        QImage img = WhiteImage(100, 40);
        {
            TStyCanvas c(&img);
            c.Font = TStyFont{BoxFont(), clBlack, 0};
            TRect r(0, 0, 100, 40);
            // DrawTextEx returns the height of the drawn text, which is one 20-pixel line for
            // every flag set.
            EXPECT_EQ(c.DrawTextEx(QStringLiteral("A"), r, k.flags), 20);
        }
        EXPECT_EQ(InkBox(img, clBlack), GlyphBox(k.x, k.y)) << "flags " << k.flags;
    }
}

TEST_F(CanvasTest, DrawTextExMeasuresLinesBreaksAndPrefixes)
{
    QImage img = WhiteImage(4, 4);
    TStyCanvas c(&img);
    c.Font.Font = BoxFont();
    struct Case {
        const char* text;
        unsigned flags;
        int width; // of the box DrawTextEx starts from
        int right, bottom;
    };
    // TextWidth does no prefix processing, so these two calls give the widths with one "&" shown
    // and with both "&" shown.
    const int shown = c.TextWidth(QStringLiteral("A&A")), raw = c.TextWidth(QStringLiteral("A&&A"));
    // The first case makes four lines, 4 * 20 = 80 high and 12 wide. With the break, "AA AA" needs
    // more than 30, so each word gets its own line: 3 * 20 = 60.
    const Case cases[] = {
        {"A\rA\nA\r\nA", 0, 100, 12, 80},         // lone CR, lone LF and CR LF all break
        {"A\rA", DT_SINGLELINE, 100, 24, 20},     // ... but not a single line
        {"AA AA AA", DT_WORDBREAK, 30, 24, 60},   // one word per line
        {"AA", 0, 5, 24, 20},                     // a box narrower than the text
        {"&AA", 0, 100, 24, 20},                  // the prefix takes no room
        {"A&&A", 0, 100, shown, 20},           // "&&" shows one "&"
        {"A&&A", DT_NOPREFIX, 100, raw, 20},
    };
    for (const Case& k : cases) {
        // The box starts only 5 high. DT_CALCRECT replaces its right and bottom with the measured
        // extent, even when that extent is wider than the box.
        TRect r(0, 0, k.width, 5);
        // Because the top is 0, the returned height equals the new bottom.
        const int h = c.DrawTextEx(QString::fromUtf8(k.text), r, k.flags | DT_CALCRECT);
        EXPECT_EQ(h, k.bottom) << k.text;
        EXPECT_EQ(r.Bottom, k.bottom) << k.text;
        EXPECT_EQ(r.Right, k.right) << k.text;
    }
    // Two words and their blank fit in 60, the third goes below.
    TRect r(0, 0, 60, 5);
    // Two lines of 20 give 40. The right edge is the width of the wider first line.
    EXPECT_EQ(c.DrawTextEx(QStringLiteral("AA AA AA"), r, DT_WORDBREAK | DT_CALCRECT), 40);
    EXPECT_EQ(r.Right, c.TextWidth(QStringLiteral("AA AA")));
    // Tabs stop at every eighth average character width.
    const int tab = 8 * QFontMetrics(BoxFont()).averageCharWidth();
    r = TRect(0, 0, 500, 5);
    c.DrawTextEx(QStringLiteral("A\tA"), r, DT_EXPANDTABS | DT_CALCRECT);
    // The first "A" ends at 12, and the tab jumps to the next multiple of tab after it. For
    // example, if tab were 96, then 12 / 96 + 1 = 1 gives a stop at 96, and the right edge is 96 +
    // 12 = 108.
    EXPECT_EQ(r.Right, (12 / tab + 1) * tab + 12);
    // An end ellipsis keeps the line inside the box.
    r = TRect(0, 0, 70, 5);
    c.DrawTextEx(QStringLiteral("AAAAAAAAAAAA"), r, DT_END_ELLIPSIS | DT_CALCRECT);
    // Twelve glyphs would need 144 pixels. With the ellipsis, the line must shrink to 70 or less
    // but still keep some text.
    EXPECT_LE(r.Right, 70);
    EXPECT_GT(r.Right, 30);
}

TEST_F(CanvasTest, PrefixUnderlinesItsCharacter)
{
    QImage img = WhiteImage(60, 30);
    {
        TStyCanvas c(&img);
        c.Font = TStyFont{BoxFont(), clBlack, 0};
        TRect r(0, 0, 60, 30);
        // With no DT_NOPREFIX, the "&" is hidden and marks the following "A" for an underline.
        c.DrawTextEx(QStringLiteral("A&A"), r, 0);
    }
    // The second "A" (columns 13..22) gets a line below the baseline.
    const TRect ink = InkBox(img, clBlack);
    EXPECT_GT(ink.Bottom, 16);
    // Column 5 lies in the first "A", which has no underline. Column 17 lies in the second, which
    // does.
    EXPECT_EQ(At(img, 5, ink.Bottom - 1), clWhite);
    EXPECT_EQ(At(img, 17, ink.Bottom - 1), clBlack);
}

TEST_F(CanvasTest, TextClipsToItsRectangleUnlessNoClip)
{
    for (bool noClip : {false, true}) {
        QImage img = WhiteImage(40, 30);
        {
            TStyCanvas c(&img);
            c.Font = TStyFont{BoxFont(), clBlack, 0};
            TRect r(0, 0, 6, 30);
            c.DrawTextEx(QStringLiteral("A"), r, noClip ? unsigned(DT_NOCLIP) : 0u);
        }
        // The clipped glyph stops at the box's right edge, 6. With DT_NOCLIP its full ink shows
        // and ends at 11.
        EXPECT_EQ(InkBox(img, clBlack).Right, noClip ? 11 : 6);
    }
}

TEST_F(CanvasTest, DrawEdgeColoursEachPart)
{
    struct Case {
        unsigned edge, flags;
        TColor outerTL, outerBR, innerTL, innerBR;
    };
    // Each row lists the colours of the outer ring's top-left and bottom-right, then the inner
    // ring's. BF_SOFT swaps the two top-left colours compared with the plain raised edge.
    const Case cases[] = {
        {EDGE_RAISED, BF_RECT, Light3D, DarkShadow, Highlight, Shadow},
        {EDGE_SUNKEN, BF_RECT, Shadow, Highlight, DarkShadow, Light3D},
        {EDGE_ETCHED, BF_RECT, Shadow, Highlight, Highlight, Shadow},
        {EDGE_BUMP, BF_RECT, Light3D, DarkShadow, DarkShadow, Light3D},
        {EDGE_RAISED, BF_RECT | BF_SOFT, Highlight, DarkShadow, Light3D, Shadow},
    };
    for (const Case& k : cases) {
        QImage img = WhiteImage(10, 10);
        TRect r(0, 0, 10, 10);
        {
            TStyCanvas c(&img);
            EXPECT_TRUE(c.DrawEdge(r, k.edge, k.flags));
        }
        EXPECT_EQ(r, TRect(0, 0, 10, 10)) << "no BF_ADJUST, no change";
        // Column and row 0 belong to the outer ring and column and row 9 to its far sides. Columns
        // 1 and 8 belong to the inner ring. The centre stays white without BF_MIDDLE.
        EXPECT_EQ(At(img, 0, 5), k.outerTL) << k.edge;
        EXPECT_EQ(At(img, 5, 0), k.outerTL) << k.edge;
        EXPECT_EQ(At(img, 9, 5), k.outerBR) << k.edge;
        EXPECT_EQ(At(img, 5, 9), k.outerBR) << k.edge;
        // The dark parts own the two far corners.
        EXPECT_EQ(At(img, 9, 0), k.outerBR) << k.edge;
        EXPECT_EQ(At(img, 0, 9), k.outerBR) << k.edge;
        EXPECT_EQ(At(img, 1, 5), k.innerTL) << k.edge;
        EXPECT_EQ(At(img, 8, 5), k.innerBR) << k.edge;
        EXPECT_EQ(At(img, 5, 5), clWhite) << k.edge;
    }
}

TEST_F(CanvasTest, DrawEdgeAdjustsTheSidesItDraws)
{
    QImage img = WhiteImage(20, 20);
    TStyCanvas c(&img);
    TRect r(0, 0, 20, 20);
    // A sunken edge has two rings, so BF_ADJUST moves every side in by 2.
    c.DrawEdge(r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    EXPECT_EQ(r, TRect(2, 2, 18, 18));
    // One ring drawn only on the left and bottom moves just those sides: left goes 2 to 3 and
    // bottom goes 18 to 17.
    c.DrawEdge(r, BDR_RAISEDINNER, BF_LEFT | BF_BOTTOM | BF_ADJUST);
    EXPECT_EQ(r, TRect(3, 2, 18, 17));
    c.DrawEdge(r, BDR_RAISEDINNER, BF_RECT | BF_ADJUST | BF_MIDDLE);
    // BF_MIDDLE fills what is left inside with Face.
    EXPECT_EQ(At(img, 10, 10), Face);
}

TEST_F(CanvasTest, ClipScopeGivesTheClipBack)
{
    QImage img = WhiteImage(20, 20);
    TStyCanvas c(&img);
    c.SelectClipRect(TRect(0, 0, 10, 10));
    {
        // The scope takes the clip as it is now and puts it back when it is destroyed.
        TStyClipScope keep(c);
        // SelectClipRect replaces the outer (0, 0, 10, 10) clip rather than intersecting with it.
        // The intersection then leaves x 15..19 and y 10..19, which is QRect(15, 10, 5, 10).
        c.SelectClipRect(TRect(10, 10, 20, 20));
        c.IntersectClipRect(TRect(15, 0, 20, 20));
        EXPECT_EQ(c.ClipRegion().boundingRect(), QRect(15, 10, 5, 10));
    }
    EXPECT_EQ(c.ClipRegion().boundingRect(), QRect(0, 0, 10, 10));
    {
        TStyClipScope keep(c);
        c.RemoveClip();
    }
    // Removing the clip inside a scope lasts only until the scope ends.
    EXPECT_TRUE(c.HasClip());
}

TEST_F(CanvasTest, StrokePathPaintsOnlyTheOutline)
{
    QImage img = WhiteImage(40, 40);
    {
        TStyCanvas c(&img);
        c.Font = TStyFont{BoxFont(), clBlack, 0};
        c.Brush.Style = bsClear;
        // Between BeginPath and EndPath, TextOut only records outlines. The checks show neither
        // red nor the black font colour reaches the image until the stroke.
        c.BeginPath();
        c.TextOut(10, 10, QStringLiteral("A"));
        c.EndPath();
        EXPECT_EQ(InkBox(img, clRed), TRect());
        // The stroke uses the pen that is set when StrokePath runs, not the one set when the path
        // was recorded.
        c.Pen = TStyPen{clRed, 1, psSolid};
        c.StrokePath();
    }
    const TRect box = GlyphBox(10, 10);
    EXPECT_EQ(At(img, box.Left + 4, box.Top + 6), clWhite); // the inside stays empty
    EXPECT_EQ(At(img, 0, 0), clWhite);
    EXPECT_FALSE(InkBox(img, clRed).IsEmpty());
    EXPECT_EQ(InkBox(img, clBlack), TRect());
}

TEST_F(CanvasTest, RasterOperations)
{
    QImage src = WhiteImage(2, 1);
    // The source is one black pixel and one white pixel, and each destination pixel starts lime.
    src.setPixelColor(0, 0, QColor(0, 0, 0));
    struct Case {
        uint32_t rop;
        TColor underBlack, underWhite; // results over a destination of 0x00FF00 (lime)
    };
    // SRCAND gives black & lime = black and white & lime = lime. SRCPAINT gives black | lime =
    // lime and white | lime = white.
    const Case cases[] = {
        {SRCCOPY, clBlack, clWhite},
        {SRCAND, clBlack, clLime},
        {SRCPAINT, clLime, clWhite},
        {ROP_DSPDxax, clRed, clLime}, // the brush (red) under black source bits
    };
    for (const Case& k : cases) {
        QImage dest(2, 1, QImage::Format_RGB32);
        dest.fill(StyToQColor(clLime));
        {
            TStyCanvas c(&dest);
            c.Brush.Color = clRed;
            c.BitBlt(0, 0, 2, 1, src, 0, 0, k.rop);
        }
        EXPECT_EQ(At(dest, 0, 0), k.underBlack) << std::hex << k.rop;
        EXPECT_EQ(At(dest, 1, 0), k.underWhite) << std::hex << k.rop;
    }
}

TEST_F(CanvasTest, MonochromeSourcesTakeTextAndBackgroundColours)
{
    QImage mono(2, 1, QImage::Format_MonoLSB);
    // Pixel 0 uses palette entry 0 (black) and pixel 1 uses entry 1 (white). The copy turns them
    // into the text colour and the background colour.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.setPixel(0, 0, 0);
    mono.setPixel(1, 0, 1);
    QImage dest = WhiteImage(2, 1);
    {
        TStyCanvas c(&dest);
        c.TextColor = clRed;
        c.BkColor = clBlue;
        c.BitBlt(0, 0, 2, 1, mono, 0, 0, SRCCOPY);
    }
    EXPECT_EQ(At(dest, 0, 0), clRed);
    EXPECT_EQ(At(dest, 1, 0), clBlue);
}

TEST_F(CanvasTest, BrushCopyReplacesOneColour)
{
    QImage src = WhiteImage(2, 2);
    src.setPixelColor(1, 1, StyToQColor(clFuchsia));
    QImage dest = WhiteImage(4, 4);
    {
        TStyCanvas c(&dest);
        c.Brush.Color = clAqua;
        // The 2x2 source is stretched onto 4x4, so its fuchsia pixel at (1, 1) covers destination
        // columns and rows 2..3. Those pixels take the brush colour, and the rest copy white.
        c.BrushCopy(TRect(0, 0, 4, 4), src, TRect(0, 0, 2, 2), clFuchsia);
    }
    EXPECT_EQ(At(dest, 0, 0), clWhite);
    EXPECT_EQ(InkBox(dest, clAqua), TRect(2, 2, 4, 4)); // stretched to twice its size
}
