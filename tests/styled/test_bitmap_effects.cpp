// The 24-bit operations, the effect object's order and buffer, and the alpha
// object's picture taken from an image list.
#include "styled/bitmap24_operations.h"
#include "styled/errors.h"
#include "styled/fill_objects.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

QImage Rgb24(int w, int h, QRgb fill = qRgb(0, 0, 0))
{
    // RGB888 is the only format the Sty...24 operations accept, as OtherFormatsRaiseNamingTheRole
    // shows.
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(fill);
    return img;
}

// A 3 x 2 bitmap of distinct pixels.
QImage Numbered()
{
    QImage img = Rgb24(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.setPixel(x, y, qRgb(10 * x + 100 * y, 1, 2));
    return img;
}

int Red(const QImage& img, int x, int y) { return qRed(img.pixel(x, y)); }

} // namespace

TEST(Bitmap24, MirrorAndRowReversal)
{
    QImage m = Numbered();
    // Mirroring reverses the pixels within each row, so row 0 reads 20, 10, 0 and the last pixel
    // of row 1 becomes 100.
    StyMirrorRows24(m);
    EXPECT_EQ(Red(m, 0, 0), 20);
    EXPECT_EQ(Red(m, 1, 0), 10);
    EXPECT_EQ(Red(m, 2, 1), 100);
    QImage r = Numbered();
    // Row reversal swaps rows top to bottom, so (0,0) gets row 1's 100 and (2,1) gets row 0's 20.
    StyReverseRows24(r);
    EXPECT_EQ(Red(r, 0, 0), 100);
    EXPECT_EQ(Red(r, 2, 1), 20);
}

TEST(Bitmap24, GreyInvertBrightness)
{
    struct Case {
        QRgb in;
        std::function<void(QImage&)> op;
        QRgb out;
    };
    // The grey cases fit weights 0.3, 0.59 and 0.11: full red gives 76.5, green 150.45 and blue
    // 28.05. White sums the rounded parts, 76 + 150 + 28 = 254. Invert gives 255 minus each
    // channel, and brightness adds to each channel, clamping at 0 and 255 (10 - 100 gives 0).
    const Case cases[] = {
        // Rounded per channel, halves to even: 76.5 -> 76, 4.5 -> 4, 1.5 -> 2.
        {qRgb(255, 0, 0), StyGrayScale24, qRgb(76, 76, 76)},
        {qRgb(0, 255, 0), StyGrayScale24, qRgb(150, 150, 150)},
        {qRgb(0, 0, 255), StyGrayScale24, qRgb(28, 28, 28)},
        {qRgb(15, 0, 0), StyGrayScale24, qRgb(4, 4, 4)},
        {qRgb(5, 0, 0), StyGrayScale24, qRgb(2, 2, 2)},
        {qRgb(255, 255, 255), StyGrayScale24, qRgb(254, 254, 254)},
        {qRgb(0, 100, 255), StyInvert24, qRgb(255, 155, 0)},
        {qRgb(200, 10, 100), [](QImage& i) { StyBrightness24(i, 100); }, qRgb(255, 110, 200)},
        {qRgb(200, 10, 100), [](QImage& i) { StyBrightness24(i, -100); }, qRgb(100, 0, 0)},
    };
    for (const Case& c : cases) {
        QImage img = Rgb24(2, 1, c.in);
        c.op(img);
        // pixel() on RGB888 reports full alpha, so 0xFF000000 is ORed into the expected value.
        EXPECT_EQ(img.pixel(1, 0), c.out | 0xFF000000u) << std::hex << c.in;
    }
}

TEST(Bitmap24, AlphaBlendWeighsTheFirstSourceAndClamps)
{
    struct Case {
        int first, second;
        double strength;
        int out;
    };
    // The result is first * strength + second * (1 - strength); for example 200 * 0.6 + 100 * 0.4
    // = 160. With strength 1.5, 250 * 1.5 = 375, clamped to 255. With -1, 200 * -1 + 50 * 2 =
    // -100, clamped to 0.
    const Case cases[] = {
        {200, 100, 0.6, 160}, {100, 200, 0.6, 140}, {200, 100, 0.0, 100}, {200, 100, 1.0, 200},
        // Strengths outside 0..1 would wrap the byte; the result is clamped.
        {250, 0, 1.5, 255},   {200, 50, -1.0, 0},   {0, 200, -1.0, 255},  {10, 20, 1e12, 0},
    };
    for (const Case& c : cases) {
        const QImage a = Rgb24(3, 2, qRgb(c.first, c.first, c.first));
        const QImage b = Rgb24(4, 4, qRgb(c.second, c.second, c.second));
        // The sources are 3 x 2 and 4 x 4 and the destination is 3 x 3. Only the 3 x 2 overlap is
        // blended, so (2,1) is inside it and row 2 stays black.
        QImage dest = Rgb24(3, 3);
        StyAlphaBlend24(a, b, c.strength, dest);
        EXPECT_EQ(Red(dest, 2, 1), c.out) << c.first << " " << c.second << " " << c.strength;
        EXPECT_EQ(Red(dest, 2, 2), 0) << "outside the common area";
    }
    // The destination may be the first source.
    QImage same = Rgb24(2, 2, qRgb(200, 200, 200));
    const QImage copy = same;
    // 200 * 0.5 + 100 * 0.5 = 150 lands in same, while copy, taken before the call, still reads
    // 200.
    StyAlphaBlend24(same, Rgb24(2, 2, qRgb(100, 100, 100)), 0.5, same);
    EXPECT_EQ(Red(same, 1, 1), 150);
    EXPECT_EQ(Red(copy, 1, 1), 200) << "a shared copy is left alone";
}

TEST(Bitmap24, OtherFormatsRaiseNamingTheRole)
{
    const QImage ok = Rgb24(2, 2);
    QImage wrong(2, 2, QImage::Format_RGB32);
    struct Case {
        const char* role;
        std::function<void()> op;
    };
    // Each case places an RGB32 image in one position, and the message names that position:
    // "Source" for single-image operations, and "Source 1", "Source 2" or "Destination" for the
    // blend.
    const Case cases[] = {
        {"Source", [&] { StyMirrorRows24(wrong); }},
        {"Source", [&] { StyReverseRows24(wrong); }},
        {"Source", [&] { StyGrayScale24(wrong); }},
        {"Source", [&] { StyInvert24(wrong); }},
        {"Source", [&] { StyBrightness24(wrong, 1); }},
        {"Source 1", [&] { QImage d = ok; StyAlphaBlend24(wrong, ok, 0.5, d); }},
        {"Source 2", [&] { QImage d = ok; StyAlphaBlend24(ok, wrong, 0.5, d); }},
        {"Destination", [&] { StyAlphaBlend24(ok, ok, 0.5, wrong); }},
    };
    for (const Case& c : cases) {
        try {
            c.op();
            ADD_FAILURE() << c.role << " did not raise";
        } catch (const EStyWrongPixelFormat& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Wrong PixelFormat in %1 bitmap!").arg(QLatin1String(c.role)));
        }
    }
}

TEST(BitmapEffect, EffectsRunInTheirOrder)
{
    TStyBitmapEffectObject fx;
    fx.SetFlipVertical(true);
    fx.SetFlipHorizontal(true);
    fx.SetGrayScale(true);
    fx.SetInvert(true);
    fx.SetBrightness(50);
    fx.AlphaBlend()->FillObject()->SetStyle(sfBrush); // a white brush
    fx.AlphaBlend()->SetStrength(0.5f);
    QImage source = Rgb24(4, 4, qRgb(9, 9, 9));
    source.setPixel(1, 1, qRgb(255, 0, 0));
    QImage dest;
    // The source area (1,1)-(3,3) holds the red pixel at its top-left corner and comes out as a 2
    // x 2 RGB888 image.
    fx.Apply(source, TRect(1, 1, 3, 3), TRect(10, 10, 12, 12), dest);
    ASSERT_EQ(dest.size(), QSize(2, 2));
    EXPECT_EQ(dest.format(), QImage::Format_RGB888);
    // red -> grey 76 -> inverted 179 -> brighter 229 -> halfway to white 242;
    // black -> 0 -> 255 -> 255 -> 255. Both flips move the red pixel to the far corner.
    EXPECT_EQ(dest.pixel(1, 1), qRgb(242, 242, 242));
    EXPECT_EQ(dest.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(dest.pixel(1, 0), qRgb(255, 255, 255));
}

TEST(BitmapEffect, OneFlipAtATime)
{
    QImage source = Rgb24(3, 2);
    source.setPixel(0, 0, qRgb(255, 255, 255));
    for (int flip : {0, 1}) {
        TStyBitmapEffectObject fx;
        // Flag 0 moves the white pixel from (0,0) to (2,0) within its row. Flag 1 moves it to
        // (0,1) in the other row.
        fx.SetFlag(flip, true);
        QImage dest;
        fx.Apply(source, TRect(0, 0, 3, 2), TRect(0, 0, 3, 2), dest);
        const QPoint white = flip == 0 ? QPoint(2, 0) : QPoint(0, 1);
        EXPECT_EQ(dest.pixel(white), qRgb(255, 255, 255)) << flip;
    }
}

TEST(BitmapEffect, BufferIsUsedWhileValid)
{
    TStyBitmapEffectObject fx;
    fx.SetInvert(true);
    // With buffering on, the first Apply fills the buffer. Later calls copy from it, whatever the
    // source, until the buffer is invalidated.
    fx.SetBuffered(true);
    EXPECT_FALSE(fx.BufferValid());
    const QImage black = Rgb24(2, 2), white = Rgb24(2, 2, qRgb(255, 255, 255));
    QImage dest;
    fx.Apply(black, TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), dest);
    EXPECT_TRUE(fx.BufferValid());
    EXPECT_EQ(dest.pixel(0, 0), qRgb(255, 255, 255));
    fx.Apply(white, TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), dest);
    EXPECT_EQ(dest.pixel(0, 0), qRgb(255, 255, 255)) << "the buffer, not the new source";
    fx.InvalidateBuffer();
    fx.Apply(white, TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), dest);
    EXPECT_EQ(dest.pixel(0, 0), qRgb(0, 0, 0));
    // A changed setting invalidates too; switching Buffered off drops the buffer.
    fx.SetBrightness(10);
    EXPECT_FALSE(fx.BufferValid());
    fx.SetBuffered(false);
    EXPECT_TRUE(fx.Buffer().isNull());
    // With buffering off, Apply leaves the buffer marked invalid.
    fx.Apply(black, TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), dest);
    EXPECT_FALSE(fx.BufferValid());
}

TEST(BitmapEffect, WrongDestinationFormatRaisesOnlyWithAnEffect)
{
    const QImage source = Rgb24(2, 2, qRgb(1, 2, 3));
    TStyBitmapEffectObject fx;
    QImage dest(2, 2, QImage::Format_RGB32);
    // With no effect enabled, Apply copies the pixels even into RGB32. Once an effect is on, the
    // 24-bit operations run and reject that format.
    fx.Apply(source, TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), dest);
    EXPECT_EQ(dest.pixel(1, 1), qRgb(1, 2, 3)) << "plain copy";
    fx.SetGrayScale(true);
    EXPECT_THROW(fx.Apply(source, TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), dest), EStyWrongPixelFormat);
}

TEST(BitmapEffect, Summaries)
{
    TStyBitmapEffectObject fx;
    EXPECT_EQ(fx.GetSummary(), QStringLiteral("{Disabled}"));
    EXPECT_FALSE(fx.Enabled());
    fx.SetBuffered(true);
    EXPECT_EQ(fx.GetSummary(), QStringLiteral("{Disabled}"));
    fx.SetGrayScale(true);
    fx.SetBrightness(-3);
    // A negative brightness counts as set. Tags appear in a fixed order, alpha, FV, FH, GS, INV,
    // B, whatever order the setters were called in.
    EXPECT_EQ(fx.GetSummary(), QStringLiteral("{GS,B}"));
    fx.SetFlipVertical(true);
    fx.SetFlipHorizontal(true);
    fx.SetInvert(true);
    fx.AlphaBlend()->FillObject()->SetStyle(sfGradient);
    EXPECT_EQ(fx.GetSummary(), QStringLiteral("{alpha,FV,FH,GS,INV,B}"));

    TStyAlphaObject alpha;
    EXPECT_EQ(alpha.GetSummary(), QStringLiteral("{Disabled}"));
    // Every bitmap-based style reports "bmp". The strength prints with three decimals: 0.600 by
    // default, and 0.1234 becomes 0.123.
    const std::pair<TStyFillStyle, const char*> kinds[] = {
        {sfBrushBitmap, "{Enabled (bmp), strength: 0.600}"}, {sfBrush, "{Enabled (brush), strength: 0.600}"},
        {sfBitmap, "{Enabled (bmp), strength: 0.600}"},      {sfBitmapList, "{Enabled (bmp), strength: 0.600}"},
        {sfGradient, "{Enabled (grad), strength: 0.600}"},
    };
    for (auto [style, text] : kinds) {
        alpha.FillObject()->SetStyle(style);
        EXPECT_EQ(alpha.GetSummary(), QString::fromLatin1(text));
    }
    alpha.SetStrength(0.1234f);
    EXPECT_EQ(alpha.GetSummary(), QStringLiteral("{Enabled (grad), strength: 0.123}"));
}

TEST(AlphaObject, PictureFollowsTheListAndItsIndexes)
{
    auto list = std::make_unique<TStyBitmapList>();
    for (QRgb c : {qRgb(255, 0, 0), qRgb(0, 0, 255)}) {
        QImage bmp(3, 2, QImage::Format_RGB32);
        bmp.fill(c);
        static_cast<TStyBitmapListItem*>(list->Items(list->Add()))->SetBitmap(bmp);
    }
    TStyAlphaObject alpha;
    int changes = 0;
    alpha.OnChange = [&](QObject*) { ++changes; };
    // A reference to the fill object's list bitmap, kept for the whole test to watch the same
    // image follow the list and the indexes.
    const QImage& picture = alpha.FillObject()->ListBitmap();

    alpha.SetImageList(list.get());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0));
    alpha.SetListIndex(1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255));
    alpha.SetListIndex(1);
    // Setting the same index again fires no OnChange.
    EXPECT_EQ(changes, 2);
    alpha.SetListIndex(5);
    // An index past the list's two items leaves the picture null.
    EXPECT_TRUE(picture.isNull());
    alpha.SetIndex(1, 0);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0));

    // A structural change of the list reaches the picture.
    list->Clear();
    EXPECT_TRUE(picture.isNull());
    QImage green(3, 2, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    auto* item = static_cast<TStyBitmapListItem*>(list->CreateItem());
    item->SetBitmap(green);
    list->Add(item);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 255, 0));

    // A copy refers to the same list.
    TStyAlphaObject other;
    other.Assign(&alpha);
    EXPECT_EQ(other.ImageList(), list.get());
    EXPECT_EQ(other.FillObject()->ListBitmap().pixel(0, 0), qRgb(0, 255, 0));

    // The list goes away: no list, no picture.
    const int before = changes;
    // Destroying the list clears alpha's reference and fires OnChange one more time.
    list.reset();
    EXPECT_EQ(alpha.ImageList(), nullptr);
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(changes, before + 1);
}

TEST(AlphaObject, StoredValues)
{
    TStyAlphaObject alpha;
    EXPECT_FALSE(alpha.StrengthStored());
    alpha.SetStrength(0.6000001f);
    // StrengthStored stays false at the default 0.6 and at 0.6000001, which differs from it by
    // less than a float step can show here. It turns true at 0.61.
    EXPECT_FALSE(alpha.StrengthStored());
    alpha.SetStrength(0.61f);
    EXPECT_TRUE(alpha.StrengthStored());

    EXPECT_EQ(alpha.Internal(), QString());
    alpha.SetInternal(QStringLiteral("StyIML30"));
    // These names select the global container's image list or bitmap list, and any other name sets
    // no list.
    EXPECT_EQ(alpha.ImageList(), StyGlobalContainer()->ImageList());
    EXPECT_EQ(alpha.Internal(), QStringLiteral("StyIML30"));
    alpha.SetInternal(QStringLiteral("StyBML30"));
    EXPECT_EQ(alpha.ImageList(), StyGlobalContainer()->BitmapList());
    alpha.SetInternal(QStringLiteral("other"));
    EXPECT_EQ(alpha.ImageList(), nullptr);
    TStyImageList own;
    alpha.SetImageList(&own);
    EXPECT_EQ(alpha.Internal(), QString()) << "only the global lists have a stored name";
    alpha.SetImageList(nullptr);
}
