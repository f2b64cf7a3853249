/*
 * Tests PlacePicture, which takes a control's layout in 0.1 mm and a picture's pixel size and
 * returns a placement on the printer's page. The placement holds an action (Draw, Fill or
 * Nothing), the control rectangle, the destination, clip and visible rectangles, the source part
 * of the picture with where it lands, and the keep-width and keep-height flags. The Placement
 * fixture opens a document and a page on a job whose printer is unavailable, and the first test
 * confirms that this job runs at 96 dpi. VisiblePicture cuts a picture to a placement's source
 * rectangle.
 */
#include "report/picture_placement.h"
#include "tests/report/printer_test_util.h"

#include <gtest/gtest.h>

namespace {

using brtest::FakePrinter;
using brtest::ScopedFactory;

// A control 96 x 48 device units at (96, 192) on a 96-dpi page-store job:
// 254 x 127 at (254, 508) in 0.1 mm.
TBRPictureLayout Control()
{
    // 254 tenths of a millimetre are one inch, which is 96 units at 96 dpi; likewise 508 gives 192
    // and 127 gives 48.
    TBRPictureLayout l;
    l.left = 254;
    l.top = 508;
    l.width = 254;
    l.height = 127;
    return l;
}

class Placement : public ::testing::Test {
protected:
    Placement()
    {
        printer.BeginDoc();
        printer.NewPage();
    }
    // Declared before printer, so member order installs this factory before printer is
    // constructed, and printer picks up the unavailable fake.
    ScopedFactory noPrinter{[] {
        auto p = std::make_unique<FakePrinter>();
        p->available = false;
        return p;
    }};
    TBRPrinter printer;
};

TEST_F(Placement, PictureControlRules)
{
    // Every expected rectangle below assumes 96 units to the inch.
    ASSERT_EQ(printer.ScreenDpi(), 96);
    struct Case {
        const char* name;
        TBRPictureLayout layout;
        QSize picture;
        QRect dest, clip;
        bool keepWidth = false, keepHeight = false;
    };
    // Copies Control and applies one change, so each case differs from the control only in the
    // fields it sets.
    auto with = [](auto change) {
        TBRPictureLayout l = Control();
        change(l);
        return l;
    };
    // The unchanged layout; the expected results show it is centred and not fitted, so plain
    // differs from it only by dropping the centring.
    const TBRPictureLayout dbImage = Control();
    const TBRPictureLayout plain = with([](TBRPictureLayout& l) { l.center = false; });
    // Larger and centred: (96 - 192) div 2 = -48 and (48 - 96) div 2 = -24 put the picture at (48,
    // 168). Inside with 200 x 50: a width of 96 gives a height of 24, centred by (48 - 24) div 2 =
    // 12 to y 204. Proportional with 400 x 50: a height of 48 gives a width of 384, so the clip
    // grows past the control to the fit. Keep height with ClipImage: the 192 x 24 picture is
    // centred at natural size, and its 384 x 48 fit is the clip.
    const Case cases[] = {
        {"natural size at the corner", plain, {32, 16}, {96, 192, 32, 16}, {96, 192, 96, 48}},
        {"larger, centred and cut on all sides", dbImage, {192, 96}, {48, 168, 192, 96}, {96, 192, 96, 48}},
        // (96 - 97) div 2 and (48 - 49) div 2 are 0, not -1.
        {"one pixel larger: division toward zero", dbImage, {97, 49}, {96, 192, 97, 49}, {96, 192, 96, 48}},
        {"smaller, centred", dbImage, {32, 16}, {128, 208, 32, 16}, {96, 192, 96, 48}},
        {"inside: a square picture as high as the control, centred across",
         with([](TBRPictureLayout& l) { l.fitted = true, l.fitMode = fmInsideProp; }), {50, 50},
         {120, 192, 48, 48}, {120, 192, 48, 48}},
        {"inside: a wide picture as wide as the control, centred down",
         with([](TBRPictureLayout& l) { l.fitted = true, l.fitMode = fmInsideProp; }), {200, 50},
         {96, 204, 96, 24}, {96, 204, 96, 24}},
        {"proportional: as wide as the control, reaching below it",
         with([](TBRPictureLayout& l) { l.fitted = true, l.fitMode = fmProportional; }), {50, 50},
         {96, 192, 96, 96}, {96, 192, 96, 96}, true, false},
        {"proportional: a wide picture keeps the height",
         with([](TBRPictureLayout& l) { l.fitted = true, l.fitMode = fmProportional; }), {400, 50},
         {96, 192, 384, 48}, {96, 192, 384, 48}, false, true},
        {"keep height with ClipImage: natural size, centred on the control, clipped to the fit",
         with([](TBRPictureLayout& l) { l.fitted = true, l.fitMode = fmKeepHeight, l.clipImage = true; }),
         {192, 24}, {48, 204, 192, 24}, {96, 192, 384, 48}, false, true},
        {"keep width", with([](TBRPictureLayout& l) { l.fitted = true, l.fitMode = fmKeepWidth; }), {24, 96},
         {96, 192, 96, 384}, {96, 192, 96, 384}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBRPicturePlacement p = PlacePicture(c.layout, c.picture, printer);
        EXPECT_EQ(p.action, TBRPicturePlacement::Draw);
        // Whatever the case, rect is the control itself in device units.
        EXPECT_EQ(p.rect, QRect(96, 192, 96, 48));
        EXPECT_EQ(p.dest, c.dest);
        EXPECT_TRUE(p.clipped);
        EXPECT_EQ(p.clip, c.clip);
        EXPECT_EQ(p.keepWidth, c.keepWidth);
        EXPECT_EQ(p.keepHeight, c.keepHeight);
        // For every case, visible must be the overlap of destination and clip.
        EXPECT_EQ(p.visible, c.dest.intersected(c.clip));
    }
}

TEST_F(Placement, StretchFillAndNothing)
{
    TBRPictureLayout l = Control();
    l.stretch = true;
    for (bool fitted : {false, true}) {
        SCOPED_TRACE(fitted);
        l.fitted = fitted;
        l.fitMode = fmInsideProp;
        l.clipImage = true;
        // Stretched over the control, whatever the fitting rules.
        TBRPicturePlacement p = PlacePicture(l, {10, 300}, printer);
        EXPECT_EQ(p.action, TBRPicturePlacement::Draw);
        // The whole 10 x 300 picture is squeezed into the 96 x 48 control, and nothing is clipped.
        EXPECT_EQ(p.dest, QRect(96, 192, 96, 48));
        EXPECT_FALSE(p.clipped);
        EXPECT_EQ(p.source, QRect(0, 0, 10, 300));
        // No picture: the control is filled.
        p = PlacePicture(l, {}, printer);
        EXPECT_EQ(p.action, TBRPicturePlacement::Fill);
        EXPECT_EQ(p.rect, QRect(96, 192, 96, 48));
    }
    // Unstretched, a missing picture leaves the control untouched.
    l.stretch = false;
    EXPECT_EQ(PlacePicture(l, {}, printer).action, TBRPicturePlacement::Nothing);

    // A fitted control without width or height places nothing, stretched or not.
    for (bool stretch : {false, true})
        for (auto [w, h] : {std::pair(0.0, 127.0), std::pair(254.0, 0.0)}) {
            // Both a real picture and an empty one must give Nothing here.
            TBRPictureLayout z = Control();
            z.fitted = true;
            z.stretch = stretch;
            z.width = w;
            z.height = h;
            for (QSize picture : {QSize(50, 50), QSize()})
                EXPECT_EQ(PlacePicture(z, picture, printer).action, TBRPicturePlacement::Nothing)
                    << stretch << " " << w << "x" << h;
        }
}

TEST_F(Placement, TheVisiblePartAtThePicturesOwnResolution)
{
    // The red and green of each pixel hold its x and y, so any pixel of the cut part tells where
    // in the picture it came from.
    QImage picture(192, 96, QImage::Format_RGB32);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 192; ++x)
            picture.setPixel(x, y, qRgb(x, y, 0));
    // Natural size, centred: the middle 96 x 48 pixels show, one to one.
    TBRPicturePlacement p = PlacePicture(Control(), picture.size(), printer);
    // The centring offsets -48 and -24 become the source's top-left, and at 96 dpi the source maps
    // one to one onto the control.
    EXPECT_EQ(p.source, QRect(48, 24, 96, 48));
    EXPECT_EQ(p.sourceDest, QRectF(96, 192, 96, 48));
    QImage part = VisiblePicture(picture, p);
    ASSERT_EQ(part.size(), QSize(96, 48));
    EXPECT_EQ(part.pixel(0, 0), qRgb(48, 24, 0));

    // No picture: no pixels.
    p = PlacePicture(Control(), QSize(), printer);
    EXPECT_TRUE(VisiblePicture(picture, p).isNull());
}

TEST(PlacementOnAPrinter, NaturalSizeFollowsThePrintersResolution)
{
    ScopedFactory f([] { return std::make_unique<FakePrinter>(600); });
    TBRPrinter printer;
    // Printing to the printer rather than the page store makes the units follow the printer's 600
    // dpi.
    printer.Destination = qdPrinter;
    printer.BeginDoc();
    printer.NewPage();
    TBRPictureLayout l = Control();
    l.center = false;
    const TBRPicturePlacement p = PlacePicture(l, {48, 24}, printer);
    // 48 screen pixels are half an inch: 300 units at 600 dpi.
    EXPECT_EQ(p.dest.size(), QSize(300, 150));
    // The control is one inch by half an inch, so 600 x 300 units at (600, 1200).
    EXPECT_EQ(p.clip, QRect(600, 1200, 600, 300));
    EXPECT_EQ(p.source, QRect(0, 0, 48, 24));

    // A larger picture centred: one picture pixel is 6.25 units, and the cut
    // falls inside pixels, which are kept whole.
    l.center = true;
    const TBRPicturePlacement c = PlacePicture(l, {100, 100}, printer);
    EXPECT_EQ(c.dest, QRect(588, 1038, 625, 625)); // (600 - 625) div 2 = -12, (300 - 625) div 2 = -162
    EXPECT_EQ(c.visible, c.clip);
    // The clip's left edge at 600 lies 12 units into the picture, which is 1.92 pixels, so the
    // source starts at pixel 1; its right edge lies 612 units in, 97.92 pixels, so 97 columns
    // show. Rows work the same way: 162 / 6.25 = 25.92 and 462 / 6.25 = 73.92 give 49 rows from
    // row 25.
    EXPECT_EQ(c.source, QRect(1, 25, 97, 49));
    // The whole pixels start at 588 + 1 x 6.25 = 594.25 and 1038 + 25 x 6.25 = 1194.25, and span
    // 97 x 6.25 = 606.25 by 49 x 6.25 = 306.25 units.
    EXPECT_EQ(c.sourceDest, QRectF(594.25, 1194.25, 606.25, 306.25));
    printer.AbortDoc();
}

} // namespace
