// Button glyphs: the number of images, the state mapping, the state images,
// the shared lists per size and their cache, and the program's glyph strip.
#include "styled/container_files.h"
#include "styled/errors.h"
#include "styled/glyphs.h"
#include "tests/styled/pixel_test.h"

#include <QBuffer>

using namespace qvtest;

namespace {

class GlyphTest : public PixelTest {};

// `n` state images of 6 x 6 side by side on fuchsia (the bottom-left pixel),
// image i with a 2 x 2 square of colours[i] at (2, 1).
QImage Bitmap(int n, int w = 6, int h = 6)
{
    const TColor colours[] = {clRed, clBlue, clLime, clYellow, clAqua};
    QImage img(n * w, h, QImage::Format_RGB32);
    img.fill(StyToQColor(clFuchsia));
    for (int i = 0; i < n; ++i)
        for (int y = 1; y < 3; ++y)
            for (int x = 2; x < 4; ++x)
                img.setPixelColor(i * w + x, y, StyToQColor(colours[i]));
    return img;
}

TColor Opaque(const QImage& img, int x, int y)
{
    return qAlpha(img.pixel(x, y)) == 0 ? clNone : StyFromQColor(img.pixelColor(x, y));
}

} // namespace

// A loaded cell has the fixed cell size and fuchsia as its transparent colour. Index 0 and -1
// below the range, and StyGlyphCellCount + 1 above it, all leave the image null.
TEST(StyGlyphCell, CellsOfTheStrip)
{
    QImage cell;
    StyLoadGlyphCell(cell, gcCheck);
    ASSERT_FALSE(cell.isNull());
    EXPECT_EQ(cell.size(), QSize(StyGlyphCellWidth, StyGlyphCellHeight));
    EXPECT_EQ(StyBitmapTransparentColor(cell), clFuchsia);
    EXPECT_EQ(StyFromQColor(cell.pixelColor(10, 2)), StyRGB(0, 128, 0));
    StyLoadGlyphCell(cell, gcCross);
    EXPECT_EQ(StyFromQColor(cell.pixelColor(2, 2)), StyRGB(192, 0, 0));
    EXPECT_EQ(StyFromQColor(cell.pixelColor(0, 0)), clFuchsia);
    StyLoadGlyphCell(cell, gcArrowRight);
    EXPECT_EQ(StyFromQColor(cell.pixelColor(11, 6)), clBlack) << "the left arrow mirrored";
    // The same QImage is reused, so a null result means a bad index resets the image and does not
    // just leave the previous cell in place.
    for (int n : {0, -1, StyGlyphCellCount + 1}) {
        StyLoadGlyphCell(cell, n);
        EXPECT_TRUE(cell.isNull()) << n;
    }
}

// A bitmap whose width is 1 to 5 whole multiples of its height sets NumGlyphs to that multiple,
// replacing the 3 set just before. A width of 96 (six squares), 40 (not a whole multiple), 8
// (narrower than high) and an empty image all give 1.
TEST(StyGlyph, NumGlyphsFromTheBitmapsShape)
{
    struct Case {
        int w, h, num;
    };
    const Case cases[] = {{16, 16, 1}, {32, 16, 2}, {80, 16, 5}, {96, 16, 1}, {40, 16, 1}, {8, 16, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        TStyGlyph g;
        g.SetNumGlyphs(3);
        g.SetGlyph(c.w ? QImage(c.w, c.h, QImage::Format_RGB32) : QImage());
        EXPECT_EQ(g.NumGlyphs(), c.num) << c.w << "x" << c.h;
    }
    TStyGlyph g;
    int changes = 0;
    g.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &g);
        ++changes;
    };
    // Setting 0, 6 and 1 raises no OnChange, while 4 is kept and raises exactly one change. The
    // sender passed to OnChange is the glyph itself.
    for (int n : {0, 6, 1})
        g.SetNumGlyphs(n);
    EXPECT_EQ(changes, 0);
    g.SetNumGlyphs(4);
    EXPECT_EQ(g.NumGlyphs(), 4);
    EXPECT_EQ(changes, 1);
}

// MapState turns each state into an image index. States 1 and 7 always give 1. States 2 to 4 keep
// their own index while it is below NumGlyphs; otherwise they give 0, or 2 with grey-up. States 5
// and 8 give 0, or 2 with grey-up, and state 6 gives 0, or 4 with grey-up.
TEST(StyGlyph, StateMapping)
{
    struct Case {
        int num;
        bool grayUp;
        int mapped[StyGlyphStateCount];
    };
    const Case cases[] = {
        {1, false, {0, 1, 0, 0, 0, 0, 0, 1, 0}}, {1, true, {0, 1, 2, 2, 2, 2, 4, 1, 2}},
        {3, false, {0, 1, 2, 0, 0, 0, 0, 1, 0}}, {3, true, {0, 1, 2, 2, 2, 2, 4, 1, 2}},
        {5, false, {0, 1, 2, 3, 4, 0, 0, 1, 0}}, {5, true, {0, 1, 2, 3, 4, 2, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        TStyGlyph g;
        // SetGlyph comes first because it sets NumGlyphs from the bitmap's shape, 5 here, which
        // SetNumGlyphs then overrides.
        g.SetGlyph(Bitmap(5));
        g.SetNumGlyphs(c.num);
        g.SetGrayUp(c.grayUp);
        for (int s = 0; s < StyGlyphStateCount; ++s)
            EXPECT_EQ(g.MapState(s), c.mapped[s]) << c.num << " " << c.grayUp << " state " << s;
    }
}

TEST_F(GlyphTest, StateImages)
{
    TStyGlyph g;
    // The 12 x 6 bitmap gives two 6 x 6 images, so Width reports one image, not the strip.
    g.SetGlyph(Bitmap(2));
    EXPECT_EQ(g.TransparentColor(), clFuchsia);
    EXPECT_EQ(g.Width(), 6);
    const QImage up = g.StateImage(0), disabled = g.StateImage(1), down = g.StateImage(2);
    EXPECT_EQ(up.size(), QSize(6, 6));
    EXPECT_EQ(Opaque(up, 2, 1), clRed);
    EXPECT_EQ(Opaque(up, 0, 0), clNone) << "transparent pixels are see-through";
    // State 1 maps to index 1, which this bitmap holds, so the disabled image shows image 1's blue
    // square at (2..3, 1..2).
    EXPECT_EQ(Opaque(disabled, 3, 2), clBlue) << "held by the bitmap";
    EXPECT_EQ(Opaque(down, 3, 2), clRed) << "a missing down image is the up image";
    // An out-of-range state such as 9 yields an empty QImage, not an error.
    EXPECT_EQ(g.StateImage(9), QImage());

    // One image: the disabled state is the etched up image.
    TStyGlyph single;
    single.SetGlyph(Bitmap(1));
    // State 7 maps to index 1, which a one-image bitmap lacks, so the image is etched. The
    // square's own pixel (2, 1) turns Shadow, and (4, 3), one step down and right of the square's
    // last pixel, turns Highlight.
    const QImage etched = single.StateImage(7);
    EXPECT_EQ(Opaque(etched, 2, 1), Shadow);
    EXPECT_EQ(Opaque(etched, 4, 3), Highlight);
    EXPECT_EQ(Opaque(etched, 0, 4), clNone);

    // Grey up: the up state in the disabled look, the rest in colour.
    single.SetGrayUp(true);
    const QImage grey = single.StateImage(0);
    // Only checked to be neither red nor clear, so the exact grey is not fixed here.
    EXPECT_NE(Opaque(grey, 2, 1), clRed);
    EXPECT_NE(Opaque(grey, 2, 1), clNone);
    EXPECT_EQ(Opaque(grey, 0, 0), clNone);
    EXPECT_EQ(Opaque(single.StateImage(5), 2, 1), clRed);

    // No bitmap, no images.
    TStyGlyph none;
    // -1 is the no-slot answer, and no list is attached, since nothing could be stored.
    EXPECT_EQ(none.StateIndex(0), -1);
    EXPECT_TRUE(none.StateImage(0).isNull());
    EXPECT_EQ(none.GlyphList(), nullptr);
}

TEST_F(GlyphTest, DrawingLeavesTransparentPixelsAlone)
{
    TStyGlyph g;
    g.SetGlyph(Bitmap(2));
    QImage img = WhiteImage(20, 20);
    img.fill(StyToQColor(clAqua));
    TStyGlyphTextRects rects;
    {
        // The block ends the canvas before img is read back.
        TStyCanvas c(&img);
        TStyGlyphTextLayout layout;
        rects = g.Draw(c, TRect(0, 0, 20, 20), QString(), layout, 1, gtKeepOffsets, nullptr, true, false);
    }
    // With an empty caption, the glyph rectangle is the 6 x 6 image at the rectangle's top-left.
    // The blue ink at (2, 1)-(4, 3) shows image 1 was drawn unshifted, and the aqua corners show
    // fuchsia pixels were skipped.
    EXPECT_EQ(rects.Glyph, TRect(0, 0, 6, 6));
    EXPECT_EQ(InkBox(img, clBlue), TRect(2, 1, 4, 3));
    EXPECT_EQ(At(img, 0, 0), clAqua);
    EXPECT_EQ(At(img, 5, 4), clAqua);
}

TEST(StyGlyph, OneListPerSizeFreedWithTheLastGlyph)
{
    // The cache exists only while some glyph exists, so a glyph leaked by an earlier test would
    // fail this check.
    ASSERT_EQ(StyGlyphCache(), nullptr) << "no glyph outlives its test";
    {
        auto a = std::make_unique<TStyGlyph>();
        // Constructing the first glyph is what creates the cache.
        TStyGlyphCache* cache = StyGlyphCache();
        ASSERT_NE(cache, nullptr);
        auto b = std::make_unique<TStyGlyph>();
        TStyGlyph c;
        a->SetGlyph(Bitmap(2));
        b->SetGlyph(Bitmap(3));
        c.SetGlyph(Bitmap(1, 8, 8));
        EXPECT_EQ(cache->Count(), 0) << "lists are made when an image is needed";
        a->StateIndex(0);
        a->StateIndex(1);
        b->StateIndex(0);
        c.StateIndex(0);
        // a and b both have 6 x 6 images and share one list; c's 8 x 8 image needs a second list.
        EXPECT_EQ(cache->Count(), 2);
        TStyGlyphList* shared = a->GlyphList();
        EXPECT_EQ(b->GlyphList(), shared);
        EXPECT_NE(c.GlyphList(), shared);
        // UseCount counts glyphs attached to the list (a and b). UsedCount counts slots taken:
        // states 0 and 1 of a plus state 0 of b.
        EXPECT_EQ(shared->UseCount(), 2);
        EXPECT_EQ(shared->UsedCount(), 3);
        EXPECT_EQ(shared->Width(), 6);
        EXPECT_TRUE(shared->Masked());
        // Asking again takes nothing new.
        EXPECT_EQ(a->StateIndex(1), a->StateIndex(1));
        EXPECT_EQ(shared->UsedCount(), 3);

        // A change drops the glyph's images; their slots are taken again.
        const int slot = a->StateIndex(0);
        a->SetGrayUp(true);
        EXPECT_EQ(a->GlyphList(), nullptr);
        EXPECT_EQ(shared->UsedCount(), 1);
        EXPECT_EQ(a->StateIndex(0), slot);
        EXPECT_EQ(a->GlyphList(), shared);

        a.reset();
        b.reset();
        EXPECT_EQ(cache->Count(), 1) << "the shared list went with its last glyph";
        // c still lives, so the cache is the same object; it goes only when c leaves the block.
        EXPECT_EQ(StyGlyphCache(), cache);
    }
    EXPECT_EQ(StyGlyphCache(), nullptr);
}

TEST(StyGlyphList, StoreChecksTheSizeAndSurvivesAContainerFile)
{
    TStyGlyphList list(6, 6);
    // Store takes exactly one image of the list's size, so a 12 x 6 strip throws. Each store fills
    // the first free slot, so after Release(0) the next store reuses 0 and Count stays 2.
    EXPECT_THROW(list.Store(Bitmap(2), clFuchsia), EInvalidGraphicOperation);
    EXPECT_EQ(list.Store(Bitmap(1), clFuchsia), 0);
    EXPECT_EQ(list.Store(Bitmap(1), clFuchsia), 1);
    list.Release(0);
    EXPECT_FALSE(list.IsUsed(0));
    EXPECT_EQ(list.Store(Bitmap(1), clFuchsia), 0);
    EXPECT_EQ(list.Count(), 2);

    // A glyph list file's items are glyph lists.
    std::unique_ptr<TStyListItem> item = StyCreateContainerItem(ckGlyphList);
    ASSERT_NE(qobject_cast<TStyGlyphList*>(item.get()), nullptr);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    list.SaveToStream(buf);
    // The rewind lets LoadFromStream read what SaveToStream wrote.
    buf.seek(0);
    item->LoadFromStream(buf);
    auto* back = static_cast<TStyGlyphList*>(item.get());
    EXPECT_EQ(back->Count(), 2);
    EXPECT_TRUE(back->Masked());
    EXPECT_EQ(back->CopyMask(1), list.CopyMask(1));
}
