/*
 * Draws one scene straight through a painter canvas and again through a recording canvas into a
 * metafile, then reads the metafile back from its bytes and replays it, expecting identical
 * pixels. Other tests build page bytes by hand in the little-endian layout (magic, length,
 * version, header size, then records of type, a zero word, total size and payload) to check old
 * pages, out-of-range styles, unknown records, damaged input and extreme coordinates. Still others
 * check the drawing rules the canvas keeps: exclusive right and bottom edges, hatches that scale
 * with the page, cosmetic zero-width pens, thin strips that survive shrinking, and an image cache
 * that encodes each picture once per job.
 */
#include "report/canvas.h"

#include <QPainter>
#include <QtEndian>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

QImage Blank(int w, int h)
{
    // White opaque background, so untouched pixels compare equal to `qRgb(255, 255, 255)`.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// Every record kind, with the state changes between them.
void Scene(TBRCanvas& c)
{
    TBRFontSpec f;
    f.height = 18;
    c.SetFont(f);
    // Non-ASCII text checks that strings survive recording and reading back unchanged.
    c.TextOut(5, 5, QStringLiteral("Top left Äß"));
    c.SetTextAlign(taRight | taBaseline);
    c.SetTextColor(0xFF0000C0);
    c.TextOut(290, 60, QStringLiteral("right on the baseline"));
    c.SetTextAlign(taCenter | taBottom);
    c.SetBkMode(bkOpaque, 0xFFFFE080);
    f.style = fsBold | fsItalic | fsUnderline;
    c.SetFont(f);
    c.TextOut(150, 90, QStringLiteral("centred, opaque"));
    c.SetBkMode(bkTransparent, 0xFFFFFFFF);
    c.SetTextAlign(taLeft | taTop);
    // The text origin (10, 98) lies above the 60×12 clip rectangle, so part of the text is cut
    // off.
    c.TextRect(QRect(10, 100, 60, 12), 10, 98, QStringLiteral("clipped text"));
    TBRPenSpec pen;
    pen.width = 3;
    pen.color = 0xFF008000;
    c.SetPen(pen);
    TBRBrushSpec br;
    br.color = 0xFFC0C0FF;
    c.SetBrush(br);
    c.Rectangle(10, 120, 80, 170);
    c.Ellipse(90, 120, 160, 170);
    c.RoundRect(170, 120, 250, 170, 20, 14);
    // A zero-width dashed pen for the polyline that follows; `MoveTo` sets its start and each
    // `LineTo` continues from the last point.
    pen.width = 0;
    pen.style = TBRPenStyle::Dash;
    c.SetPen(pen);
    c.MoveTo(10, 180);
    c.LineTo(280, 230);
    c.LineTo(280, 180);
    br.color = 0xFF804000;
    c.SetBrush(br);
    c.FillRect(200, 240, 260, 260);
    // Every pixel of the 8×6 picture has its own colour, so any difference in scaling or placement
    // between the two paths shows.
    QImage img(8, 6, QImage::Format_ARGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, qRgb(x * 30, y * 40, 200));
    c.StretchDraw(QRect(10, 240, 40, 30), img);
    // The ellipse is cut to the clip rectangle. `ResetClip` follows so that later shapes are not
    // cut as well.
    c.IntersectClipRect(60, 240, 100, 270);
    br.style = TBRBrushStyle::Solid;
    br.color = 0xFF00A0A0;
    c.SetBrush(br);
    c.Ellipse(50, 230, 120, 290);
    c.ResetClip();
    // A clear pen: the rectangle is filled with no outline.
    pen.style = TBRPenStyle::Clear;
    c.SetPen(pen);
    c.Rectangle(130, 240, 190, 280);
    // Every hatch, filled and outlined, and a picture cut by a clip.
    pen.style = TBRPenStyle::InsideFrame;
    pen.width = 2;
    c.SetPen(pen);
    int x = 5;
    // Six hatch styles side by side, each 48 pixels right of the last, drawn with an InsideFrame
    // pen of width 2.
    for (TBRBrushStyle s : {TBRBrushStyle::Horizontal, TBRBrushStyle::Vertical, TBRBrushStyle::FDiagonal,
                            TBRBrushStyle::BDiagonal, TBRBrushStyle::Cross, TBRBrushStyle::DiagCross}) {
        br.style = s;
        br.color = 0xFF2040C0;
        c.SetBrush(br);
        c.Ellipse(x, 285, x + 30, 298);
        c.FillRect(x + 32, 285, x + 46, 298);
        x += 48;
    }
    // The stretched picture is drawn through a 30×20 window.
    c.IntersectClipRect(200, 180, 230, 200);
    c.StretchDraw(QRect(190, 170, 64, 48), img);
    c.ResetClip();
}

} // namespace

// `QImage` equality compares every pixel, so the replay must match direct drawing exactly. `Texts`
// lists the strings in record order and includes the `TextRect` text.
TEST(BRCanvas, RecordAndReplayIsPixelIdenticalToDirectDrawing)
{
    QImage direct = Blank(300, 300);
    {
        QPainter p(&direct);
        TBRPainterCanvas c(p);
        Scene(c);
    }
    TBRMetafile mf(300, 300, 96, 96);
    {
        TBRRecordCanvas rc(mf);
        Scene(rc);
    }
    // Through the bytes, as a page store would.
    std::unique_ptr<TBRMetafile> back = TBRMetafile::FromBytes(mf.Bytes());
    QImage replayed = Blank(300, 300);
    {
        QPainter p(&replayed);
        back->Draw(p, QRect(0, 0, 300, 300));
    }
    EXPECT_TRUE(replayed == direct);
    EXPECT_EQ(back->Texts(), (QStringList{QStringLiteral("Top left Äß"), QStringLiteral("right on the baseline"),
                                          QStringLiteral("centred, opaque"), QStringLiteral("clipped text")}));
}

TEST(BRCanvas, VersionOnePagesStillReplay)
{
    // A page as the first version wrote it: a clear brush (style 1), a solid
    // pen (style 0) and a rectangle.
    QByteArray page;
    // Each value is written little-endian, as the page format expects.
    auto u16 = [&](uint16_t v) { char b[2]; qToLittleEndian(v, b); page.append(b, 2); };
    auto u32 = [&](uint32_t v) { char b[4]; qToLittleEndian(v, b); page.append(b, 4); };
    page.append("BRPG", 4);
    u32(0); // length, set below
    // Version 1, then the header size, then the four header values 40, 40, 96 and 96.
    u16(1);
    u16(TBRMetafile::HeaderSize);
    for (int v : {40, 40, 96, 96})
        u32(static_cast<uint32_t>(v));
    // Each record is type, a zero word, size including its 8-byte head, then payload. Brush:
    // colour plus one style byte (8 + 5). Pen: colour, width, style byte (8 + 9). Rectangle: four
    // edges (8 + 16).
    u16(rtBrush), u16(0), u32(8 + 5), u32(0xFFFF0000), page.append('\1');
    u16(rtPen), u16(0), u32(8 + 9), u32(0xFF0000FF), u32(1), page.append('\0');
    u16(rtRectangle), u16(0), u32(8 + 16);
    for (int v : {5, 5, 30, 30})
        u32(static_cast<uint32_t>(v));
    qToLittleEndian<uint32_t>(static_cast<uint32_t>(page.size()), page.data() + 4);

    std::unique_ptr<TBRMetafile> mf = TBRMetafile::FromBytes(page);
    QImage img = Blank(40, 40);
    {
        QPainter p(&img);
        mf->Draw(p, QRect(0, 0, 40, 40));
    }
    // The outline runs from 5 to 29; the right edge at 30 is exclusive.
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(29, 29), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(15, 15), qRgb(255, 255, 255)); // the clear brush fills nothing
}

// A brush and a pen with a style value past the known ones, written straight as records, are both
// drawn solid: a green inside and a black outline at x = 5.
TEST(BRCanvas, StylesOutsideTheKnownRangeDrawSolid)
{
    TBRMetafile mf(30, 30, 96, 96);
    QByteArray brush, pen;
    auto u32 = [](QByteArray& a, uint32_t v) { char b[4]; qToLittleEndian(v, b); a.append(b, 4); };
    u32(brush, 0xFF00FF00), brush.append('\x63');
    u32(pen, 0xFF000000), u32(pen, 1), pen.append('\x63');
    mf.AppendRecord(rtBrush, brush);
    mf.AppendRecord(rtPen, pen);
    TBRRecordCanvas(mf).Rectangle(5, 5, 25, 25);
    QImage img = Blank(30, 30);
    {
        QPainter p(&img);
        mf.Draw(p, QRect(0, 0, 30, 30));
    }
    EXPECT_EQ(img.pixel(15, 15), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(5, 15), qRgb(0, 0, 0));
}

// Each hatch must leave every pixel either pure red or pure white, with red on fewer than half of
// the 4096 pixels.
TEST(BRCanvas, HatchesDrawLinesOfTheBrushColourOverTheBackground)
{
    struct Case {
        TBRBrushStyle style;
        bool rows, columns, diagonals; // ink along a row, a column, a diagonal
    };
    const Case cases[] = {
        {TBRBrushStyle::Horizontal, true, false, false}, {TBRBrushStyle::Vertical, false, true, false},
        {TBRBrushStyle::FDiagonal, false, false, true},  {TBRBrushStyle::BDiagonal, false, false, true},
        {TBRBrushStyle::Cross, true, true, false},       {TBRBrushStyle::DiagCross, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        QImage img = Blank(64, 64);
        {
            QPainter p(&img);
            TBRPainterCanvas canvas(p);
            canvas.SetBrush({0xFFFF0000, c.style});
            canvas.FillRect(0, 0, 64, 64);
        }
        int red = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb px = img.pixel(x, y);
                ASSERT_TRUE(px == qRgb(255, 0, 0) || px == qRgb(255, 255, 255)) << x << "," << y;
                red += px == qRgb(255, 0, 0);
            }
        // Lines, not a fill: most of the area keeps its background.
        EXPECT_GT(red, 0);
        EXPECT_LT(red, 64 * 64 / 2);
        // Some row (or column) red from end to end.
        auto fullLine = [&](bool rows) {
            for (int i = 0; i < 64; ++i) {
                bool all = true;
                for (int k = 0; k < 64; ++k)
                    all = all && img.pixel(rows ? k : i, rows ? i : k) == qRgb(255, 0, 0);
                if (all)
                    return true;
            }
            return false;
        };
        EXPECT_EQ(fullLine(true), c.rows);
        EXPECT_EQ(fullLine(false), c.columns);
        if (c.diagonals) {
            // Some diagonal run of at least 8 red pixels.
            bool run = false;
            // x starts at 8 and y + 8 < 64, so both the down-right and the down-left run of 8 stay
            // inside the image.
            for (int y = 0; y + 8 < 64 && !run; ++y)
                for (int x = 8; x + 8 < 64 && !run; ++x) {
                    bool down = true, up = true;
                    for (int k = 0; k < 8; ++k) {
                        down = down && img.pixel(x + k, y + k) == qRgb(255, 0, 0);
                        up = up && img.pixel(x - k, y + k) == qRgb(255, 0, 0);
                    }
                    run = down || up;
                }
            EXPECT_TRUE(run);
        }
    }
}

// A hatch keeps its size on the page: a square of 96 page pixels shows 12
// lines across at every scale the page is drawn at (preview zooms, a
// printer), not lines 8 device pixels apart, which a printer turns into a
// faint tint.
TEST(BRCanvas, HatchesKeepTheirSizeAtEveryScale)
{
    for (TBRBrushStyle style : {TBRBrushStyle::Horizontal, TBRBrushStyle::Vertical, TBRBrushStyle::FDiagonal,
                                TBRBrushStyle::BDiagonal}) {
        // The page is drawn once and then rendered at each resolution; the square spans page
        // pixels 96 to 192.
        TBRMetafile page(794, 1123, 96, 96);
        {
            TBRRecordCanvas c(page);
            c.SetBrush({0xFFFF0000, style});
            c.FillRect(96, 96, 192, 192);
        }
        for (int dpi : {48, 96, 150, 300, 600}) {
            const QImage img = page.Picture(dpi);
            // s maps page pixels to image pixels. At 150 dpi s = 1.5625, so the scan covers
            // 150..299 along row or column 225.
            const double s = dpi / 96.0;
            // Across the lines through the square's middle.
            const bool down = style == TBRBrushStyle::Horizontal;
            const int mid = static_cast<int>(144 * s), from = static_cast<int>(std::ceil(96 * s)),
                      to = static_cast<int>(192 * s) - 1;
            int lines = 0;
            bool inLine = false;
            for (int i = from; i <= to; ++i) {
                const QRgb px = down ? img.pixel(mid, i) : img.pixel(i, mid);
                // A loose ink test, so that smoothed edges at non-integer scales still count as
                // line.
                const bool ink = qRed(px) > 200 && qGreen(px) < 100;
                lines += ink && !inLine;
                inLine = ink;
            }
            EXPECT_NEAR(lines, 12, 1) << BRBrushStyleName(style) << " at " << dpi << " dpi";
        }
    }
}

// For widths 0 and 1 the line covers its start point but not its end point, and it spreads to no
// neighbouring row: (20, 10), (5, 25) and (35, 35) stay white.
TEST(BRCanvas, ThinLinesStopBeforeTheirEndPoint)
{
    for (int width : {0, 1}) {
        SCOPED_TRACE(width);
        QImage img = Blank(40, 40);
        {
            QPainter p(&img);
            TBRPainterCanvas c(p);
            c.SetPen({0xFF000000, width, TBRPenStyle::Solid});
            c.MoveTo(10, 10);
            c.LineTo(20, 10);
            c.MoveTo(5, 15);
            c.LineTo(5, 25);
            c.MoveTo(25, 25);
            c.LineTo(35, 35);
        }
        auto ink = [&](int x, int y) { return img.pixel(x, y) != qRgb(255, 255, 255); };
        EXPECT_TRUE(ink(10, 10));
        EXPECT_TRUE(ink(19, 10));
        EXPECT_FALSE(ink(20, 10));
        EXPECT_FALSE(ink(15, 9));
        EXPECT_FALSE(ink(15, 11));
        EXPECT_TRUE(ink(5, 15));
        EXPECT_TRUE(ink(5, 24));
        EXPECT_FALSE(ink(5, 25));
        EXPECT_TRUE(ink(34, 34));
        EXPECT_FALSE(ink(35, 35));
    }
}

// Fifty pages each draw the picture and a copy of it. A `QImage` copy shares the original's cache
// key, so all 100 draws need one encoding.
TEST(BRCanvas, AJobEncodesEachPictureOnce)
{
    QImage logo(16, 8, QImage::Format_RGB32);
    logo.fill(qRgb(10, 200, 30));
    TBRImageCache cache;
    std::vector<std::unique_ptr<TBRMetafile>> pages;
    for (int i = 0; i < 50; ++i) {
        pages.push_back(std::make_unique<TBRMetafile>(100, 100, 96, 96));
        TBRRecordCanvas c(*pages.back(), &cache);
        c.StretchDraw(QRect(10, 10, 32, 16), logo);
        c.StretchDraw(QRect(50, 10, 16, 8), QImage(logo)); // a copy shares the key
    }
    EXPECT_EQ(cache.Encodings(), 1);
    // Every page still holds the picture itself.
    QImage img = Blank(100, 100);
    {
        QPainter p(&img);
        TBRMetafile::FromBytes(pages.back()->Bytes())->Draw(p, QRect(0, 0, 100, 100));
    }
    // The first draw covers x 10..41 and y 10..25, so (41, 25) is its last pixel and (42, 25) lies
    // outside it.
    EXPECT_EQ(img.pixel(41, 25), qRgb(10, 200, 30));
    EXPECT_EQ(img.pixel(42, 25), qRgb(255, 255, 255));
    // A changed picture is a new one.
    logo.setPixel(0, 0, qRgb(0, 0, 0));
    TBRMetafile extra(100, 100, 96, 96);
    TBRRecordCanvas(extra, &cache).StretchDraw(QRect(0, 0, 16, 8), logo);
    EXPECT_EQ(cache.Encodings(), 2);

    // Past its budget the cache forgets the oldest pictures, never the newest.
    TBRImageCache small(1);
    QImage other(4, 4, QImage::Format_RGB32);
    other.fill(Qt::red);
    EXPECT_FALSE(small.Png(logo).isEmpty());
    EXPECT_FALSE(small.Png(other).isEmpty());
    EXPECT_FALSE(small.Png(other).isEmpty());
    EXPECT_EQ(small.Encodings(), 2);
    small.Png(logo);
    EXPECT_EQ(small.Encodings(), 3);
}

TEST(BRCanvas, APagePictureAtAnyResolution)
{
    // A 200×100 page at 120 dpi, with its lower right quarter filled blue.
    TBRMetafile mf(200, 100, 120, 120);
    {
        TBRRecordCanvas c(mf);
        c.SetBrush({0xFF0000FF, TBRBrushStyle::Solid});
        c.FillRect(100, 50, 200, 100);
    }
    const QImage own = mf.Picture();
    EXPECT_EQ(own.size(), QSize(200, 100));
    EXPECT_EQ(own.pixel(99, 49), qRgb(255, 255, 255));
    EXPECT_EQ(own.pixel(100, 50), qRgb(0, 0, 255));
    // At 96 dpi: four fifths of the size.
    const QImage small = mf.Picture(96);
    // 96/120 = 0.8: the size becomes 160×80, and the fill that started at (100, 50) now starts at
    // (80, 40).
    EXPECT_EQ(small.size(), QSize(160, 80));
    EXPECT_EQ(small.pixel(81, 41), qRgb(0, 0, 255));
    EXPECT_EQ(small.pixel(78, 38), qRgb(255, 255, 255));
}

TEST(BRCanvas, EdgesAreExclusiveAndTopTextHangsBelowY)
{
    QImage img = Blank(60, 60);
    {
        QPainter p(&img);
        TBRPainterCanvas c(p);
        TBRPenSpec pen;
        pen.width = 1;
        c.SetPen(pen);
        // The rectangle 10..20 draws pixels 10 through 19, and the fill 30..40 covers 30 through
        // 39: right and bottom edges are exclusive.
        c.Rectangle(10, 10, 20, 20);
        TBRBrushSpec b;
        b.color = 0xFFFF0000;
        c.SetBrush(b);
        c.FillRect(30, 30, 40, 40);
        c.TextOut(5, 45, QStringLiteral("Hg"));
    }
    EXPECT_EQ(img.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(19, 19), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(20, 15), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(15, 20), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(39, 39), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(40, 35), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(35, 40), qRgb(255, 255, 255));
    // Text at y = 45 with the default alignment hangs below y: rows 40 to 44 stay white and ink
    // appears from row 45 down.
    for (int y = 40; y < 45; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(img.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    bool ink = false;
    for (int y = 45; y < 60; ++y)
        for (int x = 0; x < 30; ++x)
            ink = ink || img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_TRUE(ink);
}

// Replayed at four times the page size: the zero-width line at y 10 lands near row 40 and stays
// one pixel thick. The width-2 line at y 50 lands near row 200 and is 8 pixels thick.
TEST(BRCanvas, PenWidthZeroStaysOneDevicePixelWhenScaled)
{
    TBRMetafile mf(100, 100, 96, 96);
    {
        TBRRecordCanvas c(mf);
        TBRPenSpec pen;
        pen.width = 0;
        c.SetPen(pen);
        c.MoveTo(0, 10);
        c.LineTo(99, 10);
        pen.width = 2;
        c.SetPen(pen);
        c.MoveTo(0, 50);
        c.LineTo(99, 50);
    }
    QImage img = Blank(400, 400);
    {
        QPainter p(&img);
        mf.Draw(p, QRect(0, 0, 400, 400));
    }
    auto thickness = [&](int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y)
            n += img.pixel(200, y) != qRgb(255, 255, 255);
        return n;
    };
    EXPECT_EQ(thickness(20, 60), 1);
    EXPECT_EQ(thickness(180, 220), 8); // a real width scales with the page
}

// A framed box as TBRFrame fills it (strips of one unit), then a framed
// rectangle of pen width 1, on a page drawn smaller: at every size from 10 %
// up each side keeps at least one pixel.
TEST(BRCanvas, ThinStripsAndLinesKeepAPixelWhenThePageIsDrawnSmaller)
{
    TBRMetafile mf(800, 400, 96, 96);
    {
        TBRRecordCanvas c(mf);
        c.SetBrush({qRgb(0, 0, 0), TBRBrushStyle::Solid});
        // Four one-unit strips outline the box l..r by t..b, the way a frame is filled. The second
        // box, at 451, gets the same sides from a width-1 pen with a clear brush.
        const int l = 101, t = 51, r = 331, b = 173;
        c.FillRect(l, t, r, t + 1);
        c.FillRect(l, b - 1, r, b);
        c.FillRect(l, t, l + 1, b);
        c.FillRect(r - 1, t, r, b);
        c.SetBrush({qRgb(0, 0, 0), TBRBrushStyle::Clear});
        c.SetPen({qRgb(0, 0, 0), 1, TBRPenStyle::Solid});
        c.Rectangle(451, 51, 681, 173);
    }
    for (int percent = 10; percent <= 100; percent += 3) {
        // Integer sizes: at 10 % the image is 80×40 and k = 0.1.
        const int w = 800 * percent / 100, h = 400 * percent / 100;
        QImage img = Blank(w, h);
        {
            QPainter p(&img);
            mf.Draw(p, QRect(0, 0, w, h));
        }
        const double k = percent / 100.0;
        // Scans an inclusive box for any non-white pixel, skipping coordinates outside the image.
        auto dark = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    if (x >= 0 && y >= 0 && x < w && y < h && img.pixel(x, y) != qRgb(255, 255, 255))
                        return true;
            return false;
        };
        for (int left : {101, 451}) {
            // 115 is half the box width of 230, and 112 lies midway between the top edge 51 and
            // the bottom edge 173. At 10 % the left box is probed at x = 21 and y = 11.
            const int right = left + 230, midX = static_cast<int>((left + 115) * k), midY = static_cast<int>(112 * k);
            // Every side somewhere within a pixel of where it falls.
            EXPECT_TRUE(dark(midX, static_cast<int>(51 * k) - 1, midX, static_cast<int>(51 * k) + 1)) << percent << "% top " << left;
            EXPECT_TRUE(dark(midX, static_cast<int>(172 * k) - 1, midX, static_cast<int>(172 * k) + 1)) << percent << "% bottom " << left;
            EXPECT_TRUE(dark(static_cast<int>(left * k) - 1, midY, static_cast<int>(left * k) + 1, midY)) << percent << "% left " << left;
            EXPECT_TRUE(dark(static_cast<int>((right - 1) * k) - 1, midY, static_cast<int>((right - 1) * k) + 1, midY))
                << percent << "% right " << left;
        }
    }
}

TEST(BRCanvas, UnknownRecordsAreSkippedAndBadListsRefused)
{
    TBRMetafile mf(50, 50, 96, 96);
    {
        TBRRecordCanvas c(mf);
        c.TextOut(1, 1, QStringLiteral("before"));
    }
    // A record of an unknown type between two texts is skipped on replay but still counted, which
    // makes 3 records.
    mf.AppendRecord(999, QByteArray("future record", 13));
    {
        TBRRecordCanvas c(mf);
        c.TextOut(1, 20, QStringLiteral("after"));
    }
    std::unique_ptr<TBRMetafile> back = TBRMetafile::FromBytes(mf.Bytes());
    EXPECT_EQ(back->Texts(), (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
    EXPECT_EQ(back->RecordCount(), 3);

    QByteArray bad = mf.Bytes();
    // Sets the first record's size field, 4 bytes into the record, to 0xFFFF, which runs past the
    // end of the data.
    qToLittleEndian<uint32_t>(0xFFFF, bad.data() + TBRMetafile::HeaderSize + 4); // a record past the end
    EXPECT_THROW(TBRMetafile::FromBytes(bad), EBRError);
    EXPECT_THROW(TBRMetafile::FromBytes(mf.Bytes().left(40)), EBRError);
    QByteArray notOurs = mf.Bytes();
    notOurs[0] = ' ';
    EXPECT_THROW(TBRMetafile::FromBytes(notOurs), EBRError);
}

TEST(BRCanvas, ExtremeCoordinatesInARecordAreHeldOnThePage)
{
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    TBRMetafile mf(40, 40, 96, 96);
    {
        TBRRecordCanvas c(mf);
        TBRBrushSpec red;
        red.color = 0xFFFF0000;
        c.SetBrush(red);
        // The fill corners come as low→high, high→low and a single point at the minimum.
        c.FillRect(lo, lo, hi, hi);
        c.FillRect(hi, hi, lo, lo);
        c.FillRect(lo, lo, lo, lo);
        TBRPenSpec pen;
        pen.width = 0;
        c.SetPen(pen);
        TBRBrushSpec clear;
        clear.style = TBRBrushStyle::Clear;
        c.SetBrush(clear);
        // Every shape, text and clip call with every pairing of the two extremes; the loop runs 4
        // times, making 4 `TextOut` texts.
        for (int32_t a : {lo, hi})
            for (int32_t b : {lo, hi}) {
                c.Rectangle(a, a, b, b);
                c.Ellipse(a, b, b, a);
                c.RoundRect(a, a, b, b, a, b);
                c.MoveTo(a, b);
                c.LineTo(b, a);
                c.TextOut(a, b, QStringLiteral("x"));
                c.IntersectClipRect(a, a, b, b);
                c.ResetClip();
            }
    }
    // Records that no canvas writes this way: rectangles with their edges swapped.
    auto ints = [](std::initializer_list<int32_t> values) {
        QByteArray out;
        for (int32_t v : values) {
            char b[4];
            qToLittleEndian(v, b);
            out.append(b, 4);
        }
        return out;
    };
    auto rectRecord = [&](uint16_t type, std::initializer_list<int32_t> edges, const QByteArray& tail) {
        mf.AppendRecord(type, ints(edges) + tail);
    };
    // The text payload is x, y and a count of 1, followed by two bytes for the one character.
    const QByteArray text = ints({0, 0, 1}) + QByteArray("y\0", 2); // x, y, one character
    rectRecord(rtTextRect, {lo, lo, lo, lo}, text);
    rectRecord(rtTextRect, {hi, hi, lo, lo}, text);
    rectRecord(rtIntersectClip, {hi, lo, lo, hi}, {});
    rectRecord(rtResetClip, {}, {});
    QByteArray png(4, '\0');
    rectRecord(rtStretchImage, {lo, lo, lo, lo}, png);

    std::unique_ptr<TBRMetafile> back = TBRMetafile::FromBytes(mf.Bytes());
    // Six texts: four from the loop above and two from the hand-written `rtTextRect` records.
    EXPECT_EQ(back->Texts().size(), 6);
    // Replayed at the page's own size and at ten times it; both must survive the extreme values.
    for (QRect dest : {QRect(0, 0, 40, 40), QRect(0, 0, 400, 400)}) {
        QImage img = Blank(dest.width(), dest.height());
        {
            QPainter p(&img);
            back->Draw(p, dest);
        }
        // The fill over the whole plane covers the whole page.
        EXPECT_EQ(img.pixel(dest.width() / 2, 1), qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(dest.width() - 1, dest.height() - 1), qRgb(255, 0, 0));
    }
}
