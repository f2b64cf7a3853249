// Image-list items: adding and replacing images with their masks, size
// checks, masked drawing, and the picture interface of the two picture lists.
#include "platform/exceptions.h"
#include "styled/errors.h"
#include "styled/lists.h"
#include "tests/styled/pixel_test.h"

#include <QBuffer>

using namespace qvtest;

namespace {

class ImageListTest : public PixelTest {};

// A zero width gives a null QImage, which the size checks treat as a wrong size.
QImage Solid(int w, int h, TColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(StyToQColor(c));
    return img;
}

// Three 4 x 3 images side by side: red, lime, blue; each with a white
// top-left pixel.
QImage ThreeImages()
{
    QImage img(12, 3, QImage::Format_RGB32);
    const TColor colours[] = {clRed, clLime, clBlue};
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                img.setPixelColor(4 * i + x, y, StyToQColor(x == 0 && y == 0 ? clWhite : colours[i]));
    return img;
}

// An empty item for 4 x 3 images, with or without a mask strip.
std::unique_ptr<TStyImageListItem> Item(bool masked)
{
    auto item = std::make_unique<TStyImageListItem>();
    item->SetWidth(4);
    item->SetHeight(3);
    item->SetMasked(masked);
    return item;
}

} // namespace

// Add rejects null images, heights other than 3, widths that are zero or not whole multiples of 4,
// and masks whose size differs from the image. A rejected Add raises no OnChange. A valid image is
// split into width / 4 cells, and Add returns the index of its first cell.
TEST(StyImageListItem, AddChecksSizesAndGrowsTheStrip)
{
    auto item = Item(true);
    int changes = 0;
    item->OnChange = [&](QObject*) { ++changes; };
    for (const QImage& wrong : {QImage(), Solid(4, 4, clRed), Solid(5, 3, clRed), Solid(0, 3, clRed)})
        EXPECT_THROW(item->Add(wrong), EInvalidGraphicOperation) << wrong.width() << "x" << wrong.height();
    const QImage mask = Solid(8, 3, clBlack);
    EXPECT_THROW(item->Add(Solid(4, 3, clRed), &mask), EInvalidGraphicOperation) << "mask of another size";
    EXPECT_EQ(changes, 0);

    EXPECT_EQ(item->Add(Solid(4, 3, clRed)), 0);
    EXPECT_EQ(item->Add(ThreeImages()), 1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(item->Count(), 4);
    EXPECT_EQ(item->ImageStrip().size(), QSize(16, 3));
    EXPECT_EQ(item->MaskStrip().size(), QSize(16, 3));
    EXPECT_EQ(item->MaskStrip().format(), QImage::Format_Mono);
    // Each entry pairs a cell's x offset in the strip with a flag set for every added cell.
    const QList<TStyImageEntry> entries{{0, true}, {4, true}, {8, true}, {12, true}};
    EXPECT_EQ(item->Entries(), entries);
    EXPECT_EQ(item->Pixel(2, 1, 1), clLime);
    EXPECT_EQ(item->Pixel(2, 0, 0), clWhite);
    // Pixel past Count gives clWhite, while Copy past Count throws.
    EXPECT_EQ(item->Pixel(4, 1, 1), clWhite) << "out of range";
    EXPECT_EQ(item->Copy(3), ThreeImages().copy(8, 0, 4, 3).convertToFormat(item->ImageStrip().format()));
    EXPECT_THROW(item->Copy(4), qv::Exception);
}

TEST(StyImageListItem, StripStaysWithinSixteenBitOffsets)
{
    TStyImageListItem item;
    item.SetWidth(4096);
    item.SetHeight(1);
    const QImage big = Solid(4096 * 16, 1, clRed);
    // 16 cells of 4096 fill 65536 pixels. A 17th cell would start at x = 65536, beyond 16 bits,
    // and is refused, leaving Count at 16.
    EXPECT_EQ(item.Add(big), 0);
    EXPECT_THROW(item.Add(Solid(4096, 1, clRed)), EInvalidGraphicOperation);
    EXPECT_EQ(item.Count(), 16);
}

TEST(StyImageListItem, ImagesOfOtherFormatsShareTheStrip)
{
    auto item = Item(false);
    QImage indexed(4, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    indexed.fill(1);
    item->Add(indexed);
    item->Add(Solid(4, 3, clLime));
    // The indexed image is converted into the strip's format, so its colour index 1 reads back as
    // blue.
    EXPECT_EQ(item->Pixel(0, 2, 2), clBlue);
    EXPECT_EQ(item->Pixel(1, 2, 2), clLime);
    item->Replace(0, Solid(4, 3, clYellow));
    EXPECT_EQ(item->Pixel(0, 2, 2), clYellow);
}

TEST(StyImageListItem, ReplaceChecksAndCopiesImageAndMask)
{
    auto item = Item(true);
    item->Add(ThreeImages());
    // Replace first checks the index against 0..Count - 1, throwing qv::Exception, then checks
    // image and mask sizes like Add.
    EXPECT_THROW(item->Replace(3, Solid(4, 3, clRed)), qv::Exception);
    EXPECT_THROW(item->Replace(-1, Solid(4, 3, clRed)), qv::Exception);
    EXPECT_THROW(item->Replace(0, Solid(4, 2, clRed)), EInvalidGraphicOperation);
    const QImage badMask = Solid(4, 2, clWhite);
    EXPECT_THROW(item->Replace(0, Solid(4, 3, clRed), &badMask), EInvalidGraphicOperation);

    QImage mask = Solid(4, 3, clBlack);
    mask.setPixelColor(3, 2, Qt::white);
    // Only cell 1's columns of the image and mask strips change.
    item->Replace(1, Solid(4, 3, clYellow), &mask);
    EXPECT_EQ(item->Pixel(1, 1, 1), clYellow);
    EXPECT_EQ(item->Pixel(0, 1, 1), clRed) << "the neighbours stay";
    EXPECT_EQ(item->Pixel(2, 1, 1), clBlue);
    const QImage m = item->CopyMask(1);
    EXPECT_EQ(At(m, 3, 2), clWhite);
    EXPECT_EQ(At(m, 0, 0), clBlack);
    // Without a mask the cell shows entirely.
    item->Replace(1, Solid(4, 3, clYellow));
    // A black ink box over the whole 4 x 3 cell means no white, transparent mask pixel is left.
    EXPECT_EQ(InkBox(item->CopyMask(1), clBlack), TRect(0, 0, 4, 3));
}

TEST_F(ImageListTest, MaskedDrawingLeavesTransparentPixelsUntouched)
{
    auto item = Item(true);
    // AddMasked builds the mask from pixels equal to clWhite, here each cell's top-left pixel, and
    // returns the first new index.
    EXPECT_EQ(item->AddMasked(ThreeImages(), clWhite), 0);
    // The transparent pixels are black in the strip and white in the mask.
    EXPECT_EQ(At(item->Copy(1), 0, 0), clBlack);
    EXPECT_EQ(At(item->CopyMask(1), 0, 0), clWhite);
    EXPECT_EQ(At(item->CopyMask(1), 1, 0), clBlack);

    QImage img = WhiteImage(10, 10);
    img.fill(StyToQColor(clAqua));
    {
        TStyCanvas c(&img);
        // This draws cell 1 (lime) with its top-left at (2, 3). Its masked corner keeps the aqua,
        // and the other 11 pixels fill (2, 3)-(6, 6).
        item->Draw(c, 2, 3, 1);
    }
    EXPECT_EQ(At(img, 2, 3), clAqua) << "transparent";
    EXPECT_EQ(At(img, 3, 3), clLime);
    EXPECT_EQ(At(img, 5, 5), clLime);
    EXPECT_EQ(InkBox(img, clLime), TRect(2, 3, 6, 6));

    // An unmasked item draws every pixel.
    auto plain = Item(false);
    plain->AddMasked(ThreeImages(), clWhite);
    img.fill(StyToQColor(clAqua));
    {
        TStyCanvas c(&img);
        plain->Draw(c, 2, 3, 1);
    }
    // With masking off, the blacked-out transparent pixel is copied as is.
    EXPECT_EQ(At(img, 2, 3), clBlack);
}

TEST_F(ImageListTest, ImageListPictureInterface)
{
    TStyImageList list;
    // Add returns the new item's index, and Items returns the item, cast back to its own type.
    auto* item = static_cast<TStyImageListItem*>(list.Items(list.Add()));
    item->SetWidth(4);
    item->SetHeight(3);
    item->SetMasked(true);
    item->AddMasked(ThreeImages(), clWhite);

    // SubImageCount is the item's cell count, or 0 for a missing item; IsValid also checks the
    // image index against it.
    EXPECT_EQ(list.SubImageCount(0), 3);
    EXPECT_EQ(list.SubImageCount(1), 0);
    EXPECT_TRUE(list.IsValidItem(0));
    EXPECT_TRUE(list.IsValid(0, 2));
    EXPECT_FALSE(list.IsValid(0, 3));
    EXPECT_FALSE(list.IsValid(1, 0));
    EXPECT_EQ(list.Bounds(0, 2), TRect(0, 0, 4, 3));
    EXPECT_EQ(list.ImageWidth(0, 2), 4);
    EXPECT_EQ(list.ImageHeight(0, 2), 3);
    EXPECT_EQ(list.Bounds(0, 3), TRect());
    EXPECT_TRUE(list.ImageTransparent(0, 2));
    // A valid masked image reports MaskedColor as its transparent colour and for its masked
    // pixels. An invalid image or a pixel outside the image gives clWhite.
    EXPECT_EQ(list.ImageTransparentColor(0, 2), TStyCustomImageList::MaskedColor);
    EXPECT_EQ(list.ImageTransparentColor(0, 9), clWhite);
    EXPECT_EQ(list.ImagePixel(0, 2, 1, 1), clBlue);
    EXPECT_EQ(list.ImagePixel(0, 2, 0, 0), TStyCustomImageList::MaskedColor);
    EXPECT_EQ(list.ImagePixel(0, 2, 4, 0), clWhite);
    QImage picture;
    EXPECT_TRUE(list.AssignTo(0, 1, picture));
    EXPECT_EQ(At(picture, 0, 0), TStyCustomImageList::MaskedColor);
    EXPECT_EQ(At(picture, 1, 1), clLime);
    // A failed AssignTo leaves the picture null rather than keeping the previous image.
    EXPECT_FALSE(list.AssignTo(2, 0, picture));
    EXPECT_TRUE(picture.isNull());

    // Tiled through the mask, cut at the rectangle.
    QImage img = WhiteImage(10, 8);
    img.fill(StyToQColor(clAqua));
    TRect covered;
    {
        TStyCanvas c(&img);
        // bmTile repeats image 0 every 4 x 3 pixels from the rectangle's corner, so (1, 1) and (5,
        // 1) are masked corners. Drawing stops at the right edge x = 9, and the whole rectangle is
        // returned as covered.
        covered = list.DrawMode(c, TRect(1, 1, 9, 7), 0, 0, bmTile, 0);
    }
    EXPECT_EQ(covered, TRect(1, 1, 9, 7));
    EXPECT_EQ(At(img, 1, 1), clAqua);
    EXPECT_EQ(At(img, 5, 1), clAqua);
    EXPECT_EQ(At(img, 2, 1), clRed);
    EXPECT_EQ(At(img, 6, 4), clRed);
    EXPECT_EQ(At(img, 9, 4), clAqua);
    EXPECT_EQ(InkBox(img, clRed), TRect(1, 1, 9, 7));

    // Clipped to the rectangle moved by the offset's words.
    img.fill(StyToQColor(clAqua));
    {
        TStyCanvas c(&img);
        // The low word 2 moves the clip right and the high word 1 moves it down, giving (2,
        // 1)-(10, 7). The blue image stretched to (0, 0)-(8, 6) shows only where the two meet.
        list.DrawEx(c, TRect(0, 0, 8, 6), 0, 2, bmStretch, 0x00010002u, dfClip);
    }
    EXPECT_EQ(InkBox(img, clBlue), TRect(2, 1, 8, 6));
}

TEST_F(ImageListTest, BitmapListPictureInterface)
{
    TStyBitmapList list;
    auto* item = static_cast<TStyBitmapListItem*>(list.Items(list.Add()));
    QImage bmp = Solid(5, 4, clRed);
    bmp.setPixelColor(0, 3, StyToQColor(clLime));
    item->SetBitmap(bmp);
    list.Add(); // empty

    // Each item holds a single bitmap, so SubImageCount is 0 and the image index is ignored. An
    // item without a bitmap is invalid.
    EXPECT_EQ(list.SubImageCount(0), 0);
    EXPECT_TRUE(list.IsValidItem(0));
    EXPECT_FALSE(list.IsValidItem(1));
    EXPECT_FALSE(list.IsValid(1, 0));
    EXPECT_TRUE(list.IsValid(0, 7)) << "the image index does not matter";
    EXPECT_EQ(list.Image(0, 0), bmp);
    EXPECT_EQ(list.Bounds(0, 0), TRect(0, 0, 5, 4));
    // Transparency is off, yet a transparent colour is still reported.
    EXPECT_FALSE(list.ImageTransparent(0, 0));
    EXPECT_EQ(list.ImageTransparentColor(0, 0), clLime) << "the bottom-left pixel";
    EXPECT_EQ(list.ImageTransparentColor(1, 0), clWhite);
    EXPECT_EQ(list.ImagePixel(0, 0, 1, 1), clRed);
    EXPECT_EQ(list.ImagePixel(5, 0, 1, 1), clWhite);

    QImage img = WhiteImage(8, 8);
    {
        TStyCanvas c(&img);
        // This draws the 5 x 4 bitmap at (1, 1).
        list.Draw(c, 1, 1, 0, 0);
        list.Draw(c, 0, 0, 1, 0); // nothing
    }
    EXPECT_EQ(InkBox(img, clRed), TRect(1, 1, 6, 5));
    EXPECT_EQ(At(img, 1, 4), clLime);
    // Transparent drawing leaves out the bottom-left colour.
    img = WhiteImage(8, 8);
    {
        TStyCanvas c(&img);
        // bmCenter places 5 x 4 in 8 x 8 at (1, 2), because (8 - 5) / 2 truncates to 1, and
        // returns that rectangle. The lime pixel would land at (1, 5).
        EXPECT_EQ(list.DrawMode(c, TRect(0, 0, 8, 8), 0, 0, bmCenter, dfTransparent), TRect(1, 2, 6, 6));
    }
    EXPECT_EQ(At(img, 1, 5), clWhite);
    EXPECT_EQ(At(img, 2, 5), clRed);
}

TEST(StyImageListItem, MaskSurvivesSaveAndLoad)
{
    auto item = Item(true);
    item->AddMasked(ThreeImages(), clWhite);
    // Each pass saves to a fresh buffer and loads into a new item, with and without compression.
    // Every mask and a sample pixel of each image must match.
    for (bool compressed : {false, true}) {
        item->SetCompressed(compressed);
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        item->SaveToStream(buf);
        buf.seek(0);
        TStyImageListItem back;
        back.LoadFromStream(buf);
        ASSERT_EQ(back.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(back.CopyMask(i), item->CopyMask(i)) << i;
            EXPECT_EQ(back.Pixel(i, 2, 2), item->Pixel(i, 2, 2)) << i;
        }
    }
}
