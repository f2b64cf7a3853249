// Effect text: where each copy of every 3D style lands, disabled looks,
// outlines, measuring (plain and rotated) and the nine-way placement.
#include "styled/effect_text.h"

#include "platform/font_files.h"
#include "tests/styled/pixel_test.h"

#include <QFontMetrics>
#include <optional>

using namespace qvtest;

namespace {

// Adds nothing to PixelTest. Each test draws into a fresh white image and reads the result back by
// colour through the qvtest helpers.
class EffectTextTest : public PixelTest {};

// Text, light and shadow use three different colours, so InkBox can pick out each copy of the
// glyph by colour alone. An empty InkBox for a colour means no visible pixel of that copy is left.
constexpr TColor Text = clBlue, LightC = clYellow, ShadowC = clRed;


// "A" drawn at (10, 10) into (10, 10, 70, 50) with `caption`.
QImage DrawA(const TSty3DCaption* caption, uint8_t state = tsEnabled, unsigned flags = 0,
             const QString& text = QStringLiteral("A"), TRect rect = TRect(10, 10, 70, 50))
{
    // The background is white, so any other colour in the image is ink from this call.
    QImage img = WhiteImage(80, 60);
    TStyCanvas c(&img);
    // The font carries the plain text colour. Lime is set on the brush so that styles that print
    // in the brush colour can be told apart from the text colour.
    c.Font = TStyFont{BoxFont(), Text, 0};
    c.Brush.Color = clLime;
    // No clip rectangle is passed. The caller chooses the state, the flags, the text and the
    // rectangle, so one helper serves the disabled, aligned, empty and caption-less cases.
    StyDrawTextFx(c, text, caption, nullptr, state, flags, rect);
    return img;
}

} // namespace

// Each row gives where the text copy and the light and shadow copies end up, counted from the
// drawing origin (10, 10). For example, tdSunkenShadow with light depth 1 and shadow depth 2 moves
// the text by (2, 2). The light copy then lands at (3, 3) and the shadow copy stays at the origin.
TEST_F(EffectTextTest, CopiesOfEachStyleLandWhereTheirMovesAddUp)
{
    struct Case {
        TStyThreeDStyle style;
        TStyThreeDOrientation orientation;
        int light, shadow;
        QPoint text;                 // offset of the text copy
        // An empty optional means that colour must not appear at all; it is compared against an
        // empty TRect.
        std::optional<QPoint> lightAt, shadowAt; // visible ink box of those copies, as a glyph offset
    };
    // With light and shadow depths both 1, tdRaised moves the text to (1, 1) and leaves the light
    // copy at (0, 0). tdExtrude with shadow depth 0 draws only the text at the origin.
    const Case cases[] = {
        {tdNone, toTopLeft, 1, 1, {0, 0}, {}, {}},
        {tdSunken, toTopLeft, 1, 1, {0, 0}, QPoint(1, 1), {}},
        {tdSunken, toTopLeft, 3, 1, {0, 0}, QPoint(3, 3), {}},
        {tdRaised, toTopLeft, 1, 1, {1, 1}, QPoint(0, 0), {}},
        {tdSunkenShadow, toTopLeft, 1, 2, {2, 2}, QPoint(3, 3), QPoint(0, 0)},
        {tdRaisedShadow, toTopLeft, 1, 2, {1, 1}, QPoint(0, 0), QPoint(3, 3)},
        {tdShadow, toTopLeft, 1, 2, {0, 0}, {}, QPoint(2, 2)},
        {tdExtrude, toTopLeft, 1, 0, {0, 0}, {}, {}},
    };
    for (const Case& k : cases) {
        // A fresh caption for each row keeps one row's orientation, depths and colours from
        // carrying into the next.
        TSty3DCaption cap;
        cap.SetStyle(k.style);
        cap.SetOrientation(k.orientation);
        cap.SetLightDepth(static_cast<uint8_t>(k.light));
        cap.SetShadowDepth(static_cast<uint8_t>(k.shadow));
        cap.SetLightColor(LightC);
        cap.SetShadowColor(ShadowC);
        const QImage img = DrawA(&cap);
        // The style is streamed into the failure message so a failing row can be identified.
        EXPECT_EQ(InkBox(img, Text), GlyphBox(10 + k.text.x(), 10 + k.text.y())) << k.style;
        // A light copy that lies wholly under the text shows no ink, and the row then expects an
        // empty box.
        EXPECT_EQ(InkBox(img, LightC), k.lightAt ? GlyphBox(10 + k.lightAt->x(), 10 + k.lightAt->y()) : TRect())
            << k.style;
        EXPECT_EQ(InkBox(img, ShadowC), k.shadowAt ? GlyphBox(10 + k.shadowAt->x(), 10 + k.shadowAt->y()) : TRect())
            << k.style;
    }
}

TEST_F(EffectTextTest, ExtrusionRunsFromTheFarEndToTheText)
{
    // Depth 3: copies at 1, 2, 3 steps; the last is hidden under the text.
    struct Case {
        TStyThreeDOrientation orientation;
        QPoint text;
        TRect shadow; // visible shadow ink
    };
    const TRect g = GlyphBox(10, 10);
    // Grows the glyph box at (10, 10) by a separate amount on each edge. For example, box(1, 1, 2,
    // 2) spans from the copy at (1, 1) to the copy at (2, 2), which is the shadow ink still
    // visible around the text.
    auto box = [&](int l, int t, int r, int b) { return TRect(g.Left + l, g.Top + t, g.Right + r, g.Bottom + b); };
    const Case cases[] = {
        {toTopLeft, {3, 3}, box(1, 1, 2, 2)},     // copies (1,1) (2,2) (3,3), text (3,3)
        {toBottomRight, {1, 1}, box(2, 2, 3, 3)}, // copies (3,3) (2,2) (1,1), text (1,1)
        {toBottomLeft, {3, 1}, box(1, 2, 2, 3)},  // from (0,4): (1,3) (2,2) (3,1)
        {toTopRight, {1, 3}, box(2, 1, 3, 2)},    // from (4,0): (3,1) (2,2) (1,3)
    };
    for (const Case& k : cases) {
        // Both extrude styles are expected to place their copies identically. Only the colours of
        // the steps differ, and here those colours are made equal.
        for (TStyThreeDStyle style : {tdExtrude, tdExtrudeEnh}) {
            TSty3DCaption cap;
            cap.SetStyle(style);
            cap.SetOrientation(k.orientation);
            cap.SetShadowDepth(3);
            cap.SetShadowColor(ShadowC);
            cap.SetLightColor(ShadowC); // every blend step then keeps the shadow colour
            const QImage img = DrawA(&cap);
            // The text sits on the last copy of the run. For toTopLeft that copy is at (3, 3); for
            // toBottomRight it is at (1, 1).
            EXPECT_EQ(InkBox(img, Text), GlyphBox(10 + k.text.x(), 10 + k.text.y())) << k.orientation;
            EXPECT_EQ(InkBox(img, ShadowC), k.shadow) << k.orientation << " style " << style;
        }
    }
}

TEST_F(EffectTextTest, EnhancedExtrusionBlendsFromShadowTowardsLight)
{
    TSty3DCaption cap;
    cap.SetStyle(tdExtrudeEnh);
    cap.SetOrientation(toTopLeft);
    cap.SetShadowDepth(2);
    cap.SetShadowColor(StyRGB(0, 0, 0));
    cap.SetLightColor(StyRGB(200, 0, 0));
    const QImage img = DrawA(&cap);
    // Step 1 (at (1,1)) has StyBlendColor(shadow, light, 1, 2), step 2 (under the text) the shadow.
    const TRect g = GlyphBox(11, 11);
    // Step 1 blends black with (200, 0, 0) at 1 of 2 steps, which gives (100, 0, 0). The top-left
    // corner of that copy is read because the text copy starts one pixel further right and down.
    EXPECT_EQ(At(img, g.Left, g.Top), StyRGB(100, 0, 0));
    EXPECT_EQ(InkBox(img, Text), GlyphBox(12, 12));
}

TEST_F(EffectTextTest, RightEdgeShrinksByTheStyleDepth)
{
    struct Case {
        TStyThreeDStyle style;
        int shrink, textOffset;
    };
    // With light depth 2 and shadow depth 3, the shrink per row is: sunken and shadow lose their
    // own depth, and tdSunkenShadow loses both (5). tdExtrude loses nothing from the rectangle but
    // moves the text by 3.
    const Case cases[] = {{tdNone, 0, 0},         {tdSunken, 2, 0}, {tdRaised, 2, 2},
                          {tdSunkenShadow, 5, 3}, {tdShadow, 3, 0}, {tdExtrude, 0, 3}};
    for (const Case& k : cases) {
        TSty3DCaption cap;
        cap.SetStyle(k.style);
        cap.SetLightDepth(2);
        cap.SetShadowDepth(3);
        cap.SetLightColor(LightC);
        cap.SetShadowColor(ShadowC);
        const QImage img = DrawA(&cap, tsEnabled, DT_RIGHT);
        // Right-aligned in (10, 10, 70 - shrink, 50), then moved by the text's offset.
        const int x = 70 - k.shrink - 12 + k.textOffset;
        EXPECT_EQ(InkBox(img, Text).Right, GlyphBox(x, 10).Right) << k.style;
    }
}

TEST_F(EffectTextTest, DisabledLooks)
{
    struct Case {
        TStyDisabledStyle look;
        uint8_t state;
        TColor text;
        bool sunken; // the light copy one pixel down-right
    };
    const Case cases[] = {
        {dsAuto, tsDisabled, GrayText, true},
        {dsAuto, 0, GrayText, false}, // grey, but only the disabled flag makes it sunken
        {dsStandard, tsDisabled, GrayText, false},
        {ds3d, 0, GrayText, true},
        {dsNone, tsDisabled, Text, false},
        {dsAuto, tsEnabled, Text, false},
    };
    for (const Case& k : cases) {
        TSty3DCaption cap;
        // With tdNone, any light-coloured ink can only come from the disabled look.
        cap.SetStyle(tdNone);
        cap.SetDisabledStyle(k.look);
        cap.SetLightColor(LightC);
        const QImage img = DrawA(&cap, k.state);
        EXPECT_EQ(InkBox(img, k.text), GlyphBox(10, 10)) << k.look;
        // The sunken look draws the light copy one pixel down-right, at (11, 11), under the grey
        // text.
        EXPECT_EQ(InkBox(img, LightC), k.sunken ? GlyphBox(11, 11) : TRect()) << k.look;
    }
}

TEST_F(EffectTextTest, PrintColourStylesUseTheBrushColour)
{
    TSty3DCaption cap;
    cap.SetStyle(tdPColorRaised);
    cap.SetLightColor(LightC);
    cap.SetShadowColor(ShadowC);
    const QImage img = DrawA(&cap);
    // tdPColorRaised prints the raised glyph at (1, 1) in the canvas brush colour (lime) rather
    // than in the font colour.
    EXPECT_EQ(InkBox(img, clLime), GlyphBox(11, 11));
    EXPECT_EQ(InkBox(img, Text), TRect());
}

TEST_F(EffectTextTest, OutlineStrokesOnlyTheGlyphEdges)
{
    TSty3DCaption cap;
    cap.SetStyle(tdOutline);
    cap.SetShadowDepth(1);
    const QImage img = DrawA(&cap);
    const TRect g = GlyphBox(10, 10);
    EXPECT_FALSE(InkBox(img, Text).IsEmpty());
    // A point inside the glyph box stays white, so the outline style leaves the glyph's inside
    // unfilled.
    EXPECT_EQ(At(img, g.Left + 5, g.Top + 7), clWhite);
}

TEST_F(EffectTextTest, NothingForEmptyTextOrRectPlainTextWithoutCaption)
{
    TSty3DCaption cap;
    EXPECT_EQ(InkBox(DrawA(&cap, tsEnabled, 0, QString()), Text), TRect());
    // A rectangle whose left and right are both 10 has no width, so nothing is drawn.
    EXPECT_EQ(InkBox(DrawA(&cap, tsEnabled, 0, QStringLiteral("A"), TRect(10, 10, 10, 50)), Text), TRect());
    // Without a caption, the text is drawn plain even when disabled, in the font colour. Centred,
    // it starts at 10 + (60 - 12) / 2 = 34.
    EXPECT_EQ(InkBox(DrawA(nullptr, tsDisabled, DT_CENTER), Text), GlyphBox(34, 10));
}

TEST_F(EffectTextTest, ClipFlagClipsAndCanvasStateIsKept)
{
    TSty3DCaption cap;
    cap.SetStyle(tdShadow);
    // Tracing is set here so the test can check afterwards that the canvas's character extra
    // returns to 0.
    cap.SetTracing(3);
    QImage img = WhiteImage(80, 60);
    TStyCanvas c(&img);
    c.Font = TStyFont{BoxFont(), Text, 0};
    // The clip's right edge at 16 cuts through the glyph, which spans 10 to 22, so the ink must
    // stop at 16.
    const TRect clip(10, 10, 16, 50);
    StyDrawTextFx(c, QStringLiteral("A"), &cap, &clip, tsEnabled | tsClip, 0, TRect(10, 10, 70, 50));
    EXPECT_EQ(InkBox(img, Text).Right, 16);
    // After the call the canvas has no clip, no character extra, and its original font colour and
    // brush style.
    EXPECT_FALSE(c.HasClip());
    EXPECT_EQ(c.TextCharacterExtra(), 0);
    EXPECT_EQ(c.Font.Color, Text);
    EXPECT_EQ(c.Brush.Style, bsSolid);
}

TEST_F(EffectTextTest, FxCaptionStartsAtItsPositionAndTurns)
{
    TStyFxCaption fx;
    fx.SetPos(5, 7);
    // The caption's position adds to the rectangle's origin: (10 + 5, 10 + 7).
    EXPECT_EQ(InkBox(DrawA(&fx), Text), GlyphBox(15, 17));
    fx.SetAngle(90);
    // Turned 90 degrees, the text starts at its bottom-left and runs upward. It must therefore end
    // above the rectangle's bottom (50) and be taller than it is wide.
    fx.SetPos(0, 40);
    const TRect turned = InkBox(DrawA(&fx, tsEnabled, 0, QStringLiteral("AAA")), Text);
    EXPECT_LE(turned.Bottom, 50);
    EXPECT_GT(turned.Height(), turned.Width());
}

TEST_F(EffectTextTest, MeasuringPlainText)
{
    const QFont font = BoxFont();
    // Empty text measures as one blank, so its expected width depends on the font's space advance.
    const int space = QFontMetrics(font).horizontalAdvance(QStringLiteral(" "));
    struct Case {
        const char* text;
        bool showAccel;
        int margin;
        int width, height;
    };
    const Case cases[] = {
        {"", true, 0, space + 2, 22},     // empty text measures one blank
        {"&", true, 0, space + 2, 22},    // so does a lone accelerator mark
        {"AA", true, 0, 26, 22},
        {"AA", true, 3, 32, 28},          // (margin + 1) * 2 on both
        {"&AA", true, 0, 26, 22},
    };
    for (const Case& k : cases) {
        TRect r(0, 0, 200, 100);
        // r is both input and output: it comes in as 200 x 100 and is replaced by the measured
        // extent.
        StyMeasureTextFx(QString::fromUtf8(k.text), nullptr, 0, k.margin, k.showAccel, false, font, r);
        EXPECT_EQ(r, TRect(0, 0, k.width, k.height)) << k.text;
    }
    TRect r(0, 0, 200, 100);
    // With the accelerator display off, "&" is measured as an ordinary character, so the width
    // exceeds that of "AA".
    StyMeasureTextFx(QStringLiteral("&AA"), nullptr, 0, 0, false, false, font, r);
    EXPECT_GT(r.Width(), 26);
}

TEST_F(EffectTextTest, MeasuringAddsTheDepthOfEachStyle)
{
    const struct {
        TStyThreeDStyle style;
        int depth;
    } cases[] = {{tdNone, 0},         {tdSunken, 2},      {tdRaised, 2},  {tdSunkenShadow, 5},
                 {tdPColorRaised, 5}, {tdShadow, 3},      {tdOutline, 3}, {tdExtrudeEnh, 3}};
    for (const auto& k : cases) {
        TSty3DCaption cap;
        cap.SetStyle(k.style);
        cap.SetLightDepth(2);
        cap.SetShadowDepth(3);
        TRect r(0, 0, 200, 100);
        StyMeasureTextFx(QStringLiteral("A"), &cap, 0, 0, true, false, BoxFont(), r);
        // For example, tdSunkenShadow measures 12 + 5 + 2 = 19 wide and 20 + 5 + 2 = 27 high.
        EXPECT_EQ(r, TRect(0, 0, 12 + k.depth + 2, 20 + k.depth + 2)) << k.style;
    }
}

TEST_F(EffectTextTest, MeasuringUnturnedFxCaptionResetsItsPositionSilently)
{
    TStyFxCaption fx;
    fx.SetPos(5, 9);
    int changes = 0;
    // The counter shows whether resetting the position fires OnChange.
    fx.OnChange = [&](QObject*) { ++changes; };
    TRect r(0, 0, 200, 100);
    StyMeasureTextFx(QStringLiteral("A"), &fx, 0, 0, true, false, BoxFont(), r);
    EXPECT_EQ(fx.PosX(), 0);
    EXPECT_EQ(fx.PosY(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(EffectTextTest, MeasuringTurnedTextSwapsTheSidesAndSetsTheStart)
{
    TStyFxCaption fx;
    fx.SetAngle(90);
    int changes = 0;
    fx.OnChange = [&](QObject*) { ++changes; };
    // A default TRect is passed: the extent comes entirely from the measurement, not from the
    // rectangle.
    TRect r;
    StyMeasureTextFx(QStringLiteral("AAAAA"), &fx, 0, 0, true, false, BoxFont(), r);
    // 60 x 20 turned is 20 x 60, plus the margin; the text starts bottom-left.
    EXPECT_EQ(r, TRect(0, 0, 22, 62));
    EXPECT_EQ(fx.PosX(), 0);
    // The start is the bottom-left corner of the turned extent, so PosY is the turned text height
    // of 60.
    EXPECT_EQ(fx.PosY(), 60);
    // Unlike the unturned case, setting the start here reports a change.
    EXPECT_GT(changes, 0);
}

TEST_F(EffectTextTest, TurnedStartLeftOfTheRectangleIsHeldAtZero)
{
    // 10 x 20 at 26 degrees rounds to a start one pixel left of the box,
    // which a 16-bit position would have turned into 65535.
    TStyFxCaption fx;
    fx.SetAngle(26);
    fx.SetTracing(-2); // "A" then measures 10 wide
    TRect r;
    StyMeasureTextFx(QStringLiteral("A"), &fx, 0, 0, true, false, BoxFont(), r);
    // The start is kept at 0 rather than going negative. PosY must still fall inside the measured
    // extent.
    EXPECT_EQ(fx.PosX(), 0);
    EXPECT_LT(fx.PosY(), r.Height());
}

TEST_F(EffectTextTest, AlignTextRectPlacesInAllNinePositions)
{
    const TRect outer(10, 20, 110, 70), inner(0, 0, 30, 10);
    // The column offsets are 0, (100 - 30) / 2 = 35 and 100 - 30 = 70. The row offsets are 0, (50
    // - 10) / 2 = 20 and 40.
    const int dx[] = {0, 35, 70}, dy[] = {0, 20, 40};
    // The indexing needs agTopLeft to be 0 and the nine alignments to run row by row, so a % 3 is
    // the column and a / 3 the row.
    for (int a = agTopLeft; a <= agBottomRight; ++a) {
        const TRect r = StyAlignTextRect(static_cast<TStyAlignment>(a), outer, inner);
        EXPECT_EQ(r, TRect(10 + dx[a % 3], 20 + dy[a / 3], 40 + dx[a % 3], 30 + dy[a / 3])) << a;
    }
    EXPECT_EQ(StyAlignmentDrawFlags(agBottomRight), DT_BOTTOM | DT_RIGHT);
    EXPECT_EQ(StyAlignmentDrawFlags(agCenter), DT_VCENTER | DT_CENTER);
}

TEST_F(EffectTextTest, MeasureAlignedTextPlacesTheExtent)
{
    const TRect r = StyMeasureAlignedText(agBottomRight, QStringLiteral("AA"), nullptr, 0, true, false, BoxFont(),
                                          TRect(0, 0, 100, 50));
    // "AA" measures 26 x 22, as in the plain measuring test. Placed bottom-right in 100 x 50, it
    // starts at (100 - 26, 50 - 22) = (74, 28).
    EXPECT_EQ(r, TRect(74, 28, 100, 50));
}

TEST_F(EffectTextTest, TrueTypeQueryCanBeReplaced)
{
    EXPECT_TRUE(StyIsTrueTypeFont(QFont(QStringLiteral("DejaVu Sans"))));
    // The replaced query answers false for every font. The previous query is returned so it can be
    // put back, and the test restores it at the end so later tests see the original.
    const auto old = qv::SetOutlineFontQuery([](const QString&, bool, bool) { return false; });
    EXPECT_FALSE(StyIsTrueTypeFont(QFont(QStringLiteral("DejaVu Sans"))));
    QImage img = WhiteImage(2, 2);
    TStyCanvas c(&img);
    // The canvas's own font goes through the same replaced query.
    EXPECT_FALSE(StyCanvasIsTrueType(c));
    qv::SetOutlineFontQuery(old);
    EXPECT_TRUE(StyIsTrueTypeFont(QFont(QStringLiteral("DejaVu Sans"))));
}
