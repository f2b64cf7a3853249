// Button faces (reference pixels per style and state, the visual-style
// mapping), the drop-down arrow, and the glyph-text-arrow layout.
#include "styled/button_faces.h"

#include "styled/application.h"
#include "tests/styled/pixel_test.h"

#include <set>

using namespace qvtest;

namespace {

// The fixture adds nothing; the pixel helpers come from PixelTest.
class ButtonFaceTest : public PixelTest {};

using PixelSet = std::set<std::pair<int, int>>;

// Collects every pixel exactly equal to `color`, so shapes compare as coordinate sets.
PixelSet PixelsOf(const QImage& img, TColor color)
{
    PixelSet out;
    const QRgb c = StyToQRgb(color);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == c)
                out.insert({x, y});
    return out;
}

// StyDrawButtonFace narrows `content` in place and returns `result`; both are kept with the
// picture.
struct DrawnFace {
    QImage img;
    TRect content;
    bool result = false;
};

// A 40 x 20 face on a green background.
DrawnFace DrawFace(TStyUserButtonStyle style, unsigned flags, int drawState, bool mouseOver = false,
              TColor color = StyRGB(212, 208, 200))
{
    // Starts from the full 40 x 20 rectangle, which the draw call shrinks to the room left for
    // glyph and text.
    DrawnFace f;
    f.img = WhiteImage(40, 20);
    f.img.fill(Qt::green);
    f.content = TRect(0, 0, 40, 20);
    TStyCanvas c(&f.img);
    // No control is passed, so only the explicit arguments decide the face.
    f.result = StyDrawButtonFace(nullptr, c, f.content, mouseOver, color, flags, drawState, style);
    return f;
}

} // namespace

TEST_F(ButtonFaceTest, ArrowShapes)
{
    QImage img = WhiteImage(30, 30);
    {
        TStyCanvas c(&img);
        // A down arrow of size 4 at (10, 10) has rows of 7, 5, 3 and 1 pixels, each one pixel
        // shorter at both ends.
        StyDrawArrow(c, 10, 10, true, true, clBlack, 4);
        StyDrawArrow(c, 10, 20, true, false, clRed, 4);
        // Sizes 1 and 16 draw nothing, which the exact pixel sets below confirm.
        StyDrawArrow(c, 0, 0, true, true, clBlack, 1);  // too small
        StyDrawArrow(c, 0, 0, true, true, clBlack, 16); // too large
    }
    // The top row is 2 * 4 - 1 = 7 wide and narrows to the tip at (13, 13).
    PixelSet down;
    for (int x = 10; x <= 16; ++x)
        down.insert({x, 10});
    for (int x = 11; x <= 15; ++x)
        down.insert({x, 11});
    for (int x = 12; x <= 14; ++x)
        down.insert({x, 12});
    down.insert({13, 13});
    EXPECT_EQ(PixelsOf(img, clBlack), down);
    // The red arrow points up: its tip row comes first at y 20 and each row widens by one pixel on
    // each side.
    PixelSet up;
    for (int i = 0; i < 4; ++i)
        for (int x = 12 - i; x <= 12 + i; ++x)
            up.insert({x, 20 + i});
    EXPECT_EQ(PixelsOf(img, clRed), up);
}

TEST_F(ButtonFaceTest, DisabledArrowIsGreyOverAHighlightCopy)
{
    QImage img = WhiteImage(30, 30);
    {
        TStyCanvas c(&img);
        c.Painter().fillRect(0, 0, 30, 30, Qt::green);
        // Disabled at size 3: a 5 x 3 arrow in GrayText and no black at all.
        StyDrawArrow(c, 10, 10, false, true, clBlack, 3);
    }
    EXPECT_EQ(PixelsOf(img, clBlack), PixelSet());
    EXPECT_EQ(InkBox(img, GrayText), TRect(10, 10, 15, 13));
    // (15, 11) lies outside the grey box but inside the highlight copy shifted one pixel down and
    // right.
    EXPECT_EQ(At(img, 15, 11), Graphics_ColorToRGB(clHighlightText)); // the copy one pixel down-right
}

TEST_F(ButtonFaceTest, ClassicFacesReferencePixels)
{
    const TColor face = StyRGB(212, 208, 200);
    struct Case {
        const char* name;
        TStyUserButtonStyle style;
        unsigned flags;
        int state;
        bool mouseOver;
        std::vector<std::pair<QPoint, TColor>> pixels;
        TRect content;
    };
    // Raised faces shrink the content by 3 on every side. Pressed faces give 4 top and left and 2
    // right and bottom, moving the content one pixel down-right. Pressed win40 is filled with a
    // checker, so neighbours (4,5) and (5,5) differ. Focused win40 gains an outer dark frame and
    // an inverted face colour at (3, 3).
    const Case cases[] = {
        {"win40 raised", ubsWin40, 0, fdsNormal, false,
         {{{0, 10}, Highlight}, {{39, 10}, DarkShadow}, {{38, 10}, Shadow}, {{20, 10}, face}},
         {3, 3, 37, 17}},
        {"win40 down", ubsWin40, 0, fdsDown, false,
         {{{0, 10}, clBlack}, {{1, 10}, clGray}, {{4, 5}, face}, {{5, 5}, clWhite}}, // checker of the pattern
         {4, 4, 38, 18}},
        {"win40 focused", ubsWin40, bfFocusRect, fdsNormal, false,
         {{{0, 10}, DarkShadow}, {{1, 10}, Highlight}, {{3, 3}, face ^ 0xFFFFFF}, {{4, 3}, face}},
         {3, 3, 37, 17}},
        {"win40 case 2 down sunken", ubsWin40, bfWin40Case2 | bfSunkenDown, fdsDownAlt, false,
         {{{0, 10}, Shadow}, {{1, 10}, DarkShadow}, {{39, 10}, Highlight}},
         {4, 4, 38, 18}},
        {"win31 round corners", ubsWin31, bfFocusRect | bfRoundCorners, fdsNormal, false,
         {{{0, 0}, Face}, {{1, 0}, DarkShadow}, {{39, 19}, Face}},
         {3, 3, 37, 17}},
        {"quillan", ubsQuillan, 0, fdsNormal, false,
         {{{0, 10}, clBlack}, {{1, 10}, Highlight}, {{38, 10}, Shadow}},
         {3, 3, 37, 17}},
        {"flat hot", ubsFlat, 0, fdsNormal, true,
         {{{0, 10}, Highlight}, {{39, 10}, Shadow}, {{20, 10}, face}},
         {3, 3, 37, 17}},
        {"flat plain", ubsFlat, 0, fdsNormal, false, {{{0, 10}, face}, {{39, 10}, face}}, {3, 3, 37, 17}},
        {"quillan flat down", ubsQuillanFlat, 0, fdsDown, false,
         {{{0, 10}, DarkShadow}, {{1, 10}, Shadow}, {{38, 10}, Highlight}},
         {4, 4, 38, 18}},
        {"explorer not filled", ubsExplorer, 0, fdsNormal, false, {{{20, 10}, clLime}}, {3, 3, 37, 17}},
        {"integrated down", ubsIntegrated, 0, fdsDown, false, {{{0, 10}, clGray}}, {4, 4, 38, 18}},
        {"integrated", ubsIntegrated, 0, fdsNormal, false,
         {{{0, 10}, clBlack}, {{1, 10}, Face}, {{2, 10}, clWhite}, {{37, 10}, clGray}},
         {3, 3, 37, 17}},
        {"win40ext down", ubsWin40Ext, 0, fdsDown, false,
         {{{0, 10}, Shadow}, {{1, 10}, DarkShadow}},
         {4, 4, 38, 18}},
    };
    for (const Case& k : cases) {
        const DrawnFace f = DrawFace(k.style, k.flags, k.state, k.mouseOver, face);
        EXPECT_TRUE(f.result) << k.name;
        // Each failure names the reference pixel it checked.
        for (const auto& [p, color] : k.pixels)
            EXPECT_EQ(At(f.img, p.x(), p.y()), color) << k.name << " at " << p.x() << "," << p.y();
        EXPECT_EQ(f.content, k.content) << k.name;
    }
}

TEST_F(ButtonFaceTest, DisabledClassicFaceLooksLikeANormalOne)
{
    // Disabling changes nothing in the face for these styles, pixel for pixel.
    for (TStyUserButtonStyle style : {ubsWin31, ubsWin40, ubsFlat, ubsIntegrated, ubsWin40Ext})
        EXPECT_EQ(DrawFace(style, 0, fdsDisabled).img, DrawFace(style, 0, fdsNormal).img) << style;
}

TEST_F(ButtonFaceTest, OfficeFaces)
{
    const TColor face = StyRGB(212, 208, 200);
    struct Case {
        TStyUserButtonStyle style;
        int state;
        bool hot;
        TColor border, fill;
    };
    // Border at x 0 and fill at x 20 per state. The non-hot normal office face shows the plain
    // face colour, and the transparent office style leaves the green background untouched.
    const Case cases[] = {
        {ubsOffice, fdsNormal, true, 0xC66931, 0xEFD3C6},
        {ubsOffice, fdsDown, true, 0xC66931, 0xE0A88D},
        {ubsOffice, fdsDownAlt, true, 0xC66931, 0xEFD3C6},
        {ubsOffice, fdsDownChecked, false, 0xC66931, 0xF7DFD6},
        {ubsOffice, fdsNormal, false, face, face},
        {ubsOfficeTransp, fdsNormal, false, clLime, clLime}, // nothing drawn
    };
    for (const Case& k : cases) {
        const DrawnFace f = DrawFace(k.style, k.hot ? unsigned(bfHot) : 0u, k.state, false, face);
        // Office faces return false, unlike the classic faces checked above.
        EXPECT_FALSE(f.result);
        EXPECT_EQ(At(f.img, 0, 10), k.border) << k.style << " state " << k.state;
        EXPECT_EQ(At(f.img, 20, 10), k.fill) << k.style << " state " << k.state;
    }
    // A pressed office face still moves its content one pixel, as the classic faces do.
    EXPECT_EQ(DrawFace(ubsOffice, 0, fdsDown).content, TRect(4, 4, 38, 18));
}

TEST_F(ButtonFaceTest, ThemedStateMapping)
{
    struct Case {
        TStyUserButtonStyle style;
        unsigned flags;
        int drawState;
        bool mouseOver;
        TStyThemeClass themeClass;
        int part, state;
    };
    // Win40 with bfDefault gives state 5 unless the mouse is over it. Down and down-checked share
    // 3; disabled and down-disabled share 4. Flat ignores bfDefault, takes hot from bfHot, and
    // hot-down differs from plain down. bfSplit changes the part only for the office styles. Combo
    // maps to its own class.
    const Case cases[] = {
        {ubsWin40, 0, fdsNormal, false, tcButton, 1, 1},
        {ubsWin40, bfDefault, fdsNormal, false, tcButton, 1, 5},
        {ubsWin40, bfDefault, fdsNormal, true, tcButton, 1, 2},
        {ubsWin40, 0, fdsDown, false, tcButton, 1, 3},
        {ubsWin40, 0, fdsDownChecked, false, tcButton, 1, 3},
        {ubsWin40, 0, fdsDisabled, false, tcButton, 1, 4},
        {ubsWin40, 0, fdsDownDisabled, false, tcButton, 1, 4},
        {ubsFlat, 0, fdsNormal, false, tcToolbar, 1, 1},
        {ubsFlat, bfDefault, fdsNormal, false, tcToolbar, 1, 1},
        {ubsFlat, bfHot, fdsNormal, false, tcToolbar, 1, 2},
        {ubsFlat, bfHot, fdsDown, false, tcToolbar, 1, 6},
        {ubsFlat, 0, fdsDown, false, tcToolbar, 1, 5},
        {ubsFlat, 0, fdsDownAlt, false, tcToolbar, 1, 3},
        {ubsOffice, bfSplit, fdsNormal, false, tcToolbar, 3, 1},
        {ubsOfficeTransp, bfSplit | bfSplitDropDown, fdsDisabled, false, tcToolbar, 4, 4},
        {ubsWin40, bfSplit, fdsNormal, false, tcButton, 1, 1},
        {ubsCombo, 0, fdsNormal, true, tcComboBox, 1, 2},
        {ubsIntegrated, 0, fdsNormal, false, tcButton, 1, 1},
        {ubsWin40Ext, 0, fdsNormal, false, tcButton, 1, 1},
    };
    for (const Case& k : cases) {
        // The mapping only computes class, part and state; nothing is drawn.
        const TStyThemedFace f = StyThemedFaceState(k.style, k.flags, k.drawState, k.mouseOver);
        EXPECT_EQ(f.ThemeClass, k.themeClass) << k.style << " " << k.drawState;
        EXPECT_EQ(f.Part, k.part) << k.style << " " << k.drawState;
        EXPECT_EQ(f.State, k.state) << k.style << " " << k.drawState;
    }
}

TEST_F(ButtonFaceTest, ThemedFaceDrawsThroughTheStyle)
{
    for (TStyUserButtonStyle style : {ubsWin40, ubsFlat, ubsCombo}) {
        // With bfThemed and the mouse over, the face is drawn through the visual style, returns
        // true and keeps the 3-pixel content inset.
        const DrawnFace f = DrawFace(style, bfThemed, fdsNormal, true);
        EXPECT_TRUE(f.result);
        EXPECT_EQ(f.content, TRect(3, 3, 37, 17));
        // Something must cover the green centre, whatever the style paints there.
        EXPECT_NE(At(f.img, 20, 10), clLime) << style;
    }
}

namespace {

// Lays out text beside an 8 x 6 red glyph inside a 100 x 60 white face and returns the rectangles.
// `out`, when given, receives the picture so the ink can be checked.
class GlyphTextTest : public PixelTest {
protected:
    // An 8 x 6 glyph; "AA" in the box font measures 26 x 22 (with the margin).
    QImage glyph_ = [] {
        QImage g(8, 6, QImage::Format_RGB32);
        g.fill(StyToQColor(clRed));
        return g;
    }();

    TStyGlyphTextRects Layout(TStyGlyphTextLayout& layout, unsigned flags = 0, QImage* out = nullptr,
                              const QString& text = QStringLiteral("AA"))
    {
        QImage img = WhiteImage(100, 60);
        TStyGlyphTextRects r;
        {
            TStyCanvas c(&img);
            c.Font = TStyFont{BoxFont(), clBlue, 0};
            // Everything after the face rectangle is fixed for every test here.
            r = StyDrawGlyphText(c, text, glyph_, clNone, layout, flags, TRect(0, 0, 100, 60), nullptr, true,
                                 false);
        }
        if (out)
            *out = img;
        return r;
    }
};

} // namespace

TEST_F(GlyphTextTest, EightArrangements)
{
    struct Case {
        TStyTextArrange arrange;
        QPoint text, glyph;
    };
    // With text 26 x 22 and glyph 8 x 6, vertical centring puts the glyph (22-6)/2 = 8 below the
    // text top and horizontal centring (26-8)/2 = 9 in from its left. The -Top and -Left forms
    // align to the edge instead. A glyph after the text sits at 28, text after the glyph at 11, a
    // glyph below at 24 and text below at 9.
    const Case cases[] = {
        {taLeft, {1, 1}, {28, 8}},     {taLeftTop, {1, 1}, {28, 0}}, {taRight, {11, 1}, {0, 8}},
        {taRightTop, {11, 1}, {0, 1}}, {taTop, {1, 1}, {9, 24}},     {taTopLeft, {1, 1}, {0, 24}},
        {taBottom, {1, 9}, {9, 0}},    {taBottomLeft, {1, 9}, {0, 0}},
    };
    for (const Case& k : cases) {
        TStyGlyphTextLayout layout;
        layout.SetAlignText2Glyph(k.arrange);
        QImage img;
        const TStyGlyphTextRects r = Layout(layout, 0, &img);
        EXPECT_EQ(r.Text, TRect(k.text.x(), k.text.y(), k.text.x() + 26, k.text.y() + 22)) << k.arrange;
        EXPECT_EQ(r.Glyph, TRect(k.glyph.x(), k.glyph.y(), k.glyph.x() + 8, k.glyph.y() + 6)) << k.arrange;
        EXPECT_EQ(r.Arrow, TRect()) << k.arrange;
        // The red ink must match the reported glyph rectangle exactly.
        EXPECT_EQ(InkBox(img, clRed), r.Glyph) << k.arrange;
        // GlyphBox is the first letter's ink box drawn from the text corner. The blue ink must
        // start there and reach past it for the second letter.
        const TRect first = GlyphBox(r.Text.Left, r.Text.Top), ink = InkBox(img, clBlue);
        EXPECT_EQ(ink.Left, first.Left) << k.arrange;
        EXPECT_EQ(ink.Top, first.Top) << k.arrange;
        EXPECT_EQ(ink.Bottom, first.Bottom) << k.arrange;
        EXPECT_GT(ink.Right, first.Right + 10) << k.arrange; // the second letter
    }
}

TEST_F(GlyphTextTest, ArrowWidensItsPart)
{
    // ArrowSize 3 and ArrowIndent 3: the arrow takes 2 * 3 - 1 + 3 = 8 pixels.
    struct Case {
        TStyTextArrange arrange;
        TStyArrowPosition at;
        QPoint text, glyph, arrow;
    };
    // Each case shifts one part by the arrow's 8 pixels. With taLeft the glyph moves from 28 to
    // 36, apLeftText pushes the text from 1 to 9, apLeftGlyph pushes the glyph from 0 to 8, and
    // with taRight the text goes from 11 to 19.
    const Case cases[] = {
        {taLeft, apRightText, {1, 1}, {36, 8}, {30, 10}},
        {taLeft, apLeftText, {9, 1}, {36, 8}, {1, 10}},
        {taRight, apRightGlyph, {19, 1}, {0, 8}, {11, 9}},
        {taRight, apLeftGlyph, {19, 1}, {8, 8}, {0, 9}},
        {taTop, apRightText, {1, 1}, {13, 24}, {30, 10}},
    };
    for (const Case& k : cases) {
        TStyButtonLayout layout;
        // Top-left alignment keeps the positions measured from the face's corner.
        layout.SetAlignment(agTopLeft);
        layout.SetAlignText2Glyph(k.arrange);
        layout.SetArrow(true);
        layout.SetArrowPosition(k.at);
        layout.SetArrowColor(clLime);
        QImage img;
        const TStyGlyphTextRects r = Layout(layout, 0, &img);
        EXPECT_EQ(r.Text.Left, k.text.x()) << k.at;
        EXPECT_EQ(r.Text.Top, k.text.y()) << k.at;
        EXPECT_EQ(r.Glyph.Left, k.glyph.x()) << k.at;
        EXPECT_EQ(r.Glyph.Top, k.glyph.y()) << k.at;
        // A size-3 arrow is 2 * 3 - 1 = 5 wide and 3 high.
        EXPECT_EQ(r.Arrow, TRect(k.arrow.x(), k.arrow.y(), k.arrow.x() + 5, k.arrow.y() + 3)) << k.at;
        EXPECT_EQ(InkBox(img, clLime), r.Arrow) << k.at;
    }
}

TEST_F(GlyphTextTest, AlignmentOffsetsAndFlags)
{
    TStyGlyphTextLayout layout;
    layout.SetAlignText2Glyph(taLeft);
    layout.SetAlignment(agCenter);
    // The 36 x 22 block centred in 100 x 60.
    TStyGlyphTextRects r = Layout(layout);
    // The corner of the block is (100-36)/2 = 32, (60-22)/2 = 19. The text sits one pixel inside
    // it and the glyph 28 to the right.
    EXPECT_EQ(r.Text.Left, 33);
    EXPECT_EQ(r.Text.Top, 20);
    EXPECT_EQ(r.Glyph.Left, 32 + 28);
    // The offsets move both.
    layout.SetOffsetX(5);
    layout.SetOffsetY(-7);
    r = Layout(layout);
    // 33 + 5 and 20 - 7.
    EXPECT_EQ(r.Text.Left, 38);
    EXPECT_EQ(r.Text.Top, 13);
    EXPECT_EQ(r.Glyph.Top, 19 + 8 - 7);
    // gtKeepOffsets keeps the block at the face's corner.
    r = Layout(layout, gtKeepOffsets);
    // The block sits at the face's corner, then the one-pixel margin and the offsets are added: 1
    // + 5 = 6 and 1 - 7 = -6.
    EXPECT_EQ(r.Text.Left, 6);
    EXPECT_EQ(r.Text.Top, -6);
    // gtClipText cuts the text rectangle to the face; gtNoText draws none.
    QImage img;
    r = Layout(layout, gtKeepOffsets | gtClipText | gtNoText, &img);
    // Clipping lifts the text top from -6 to the face's 0. With gtNoText no blue is drawn, but the
    // glyph still is.
    EXPECT_EQ(r.Text.Top, 0);
    EXPECT_EQ(InkBox(img, clBlue), TRect());
    EXPECT_FALSE(InkBox(img, clRed).IsEmpty());
}

TEST_F(GlyphTextTest, NoSpacingWithoutAGlyphOrText)
{
    TStyGlyphTextLayout layout;
    layout.SetAlignText2Glyph(taRight);
    glyph_ = QImage();
    TStyGlyphTextRects r = Layout(layout);
    // Without a glyph, the text keeps its one-pixel start and no gap is reserved.
    EXPECT_EQ(r.Text.Left, 1);
    EXPECT_TRUE(r.Glyph.IsEmpty());
    glyph_ = QImage(8, 6, QImage::Format_RGB32);
    r = Layout(layout, 0, nullptr, QString());
    // Without text, the glyph sits at the corner and the text rectangle has no width.
    EXPECT_EQ(r.Glyph, TRect(0, 0, 8, 6));
    EXPECT_EQ(r.Text.Width(), 0);
}
