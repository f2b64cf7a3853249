// The gallery pages: effect text, gradients, bevels and borders, button
// faces with arrows and glyph layouts, and bitmap blits.
#include "tools/stygallery/gallery_pages.h"

#include "styled/drawing.h"

#include <QPainter>

namespace gallery {

// Builds the one typeface every caption and sample on these pages uses, Liberation Sans at the
// given pixel size; the pixel count reaches StyMakeFont negated, and bold defaults to false in the
// header.
QFont TextFont(int pixels, bool bold)
{
    QFont f = StyMakeFont(QStringLiteral("Liberation Sans"), -pixels);
    f.setBold(bold);
    return f;
}

// Each page starts as an opaque RGB32 image filled with PageColor, so any area no sample draws on
// shows the shared page background.
QImage NewPage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(StyToQColor(PageColor));
    return img;
}

void Note(TStyCanvas& c, int x, int y, const QString& text)
{
    // Font and brush are set only inside the scope held by keep, so a Note between two samples
    // does not change what the caller set on the canvas.
    TStyCanvasStateScope keep(c);
    c.Font = TStyFont{TextFont(11), clBlack, 0};
    c.Brush.Style = bsClear;
    c.TextOut(x, y, text);
}

void Heading(TStyCanvas& c, int x, int y, const QString& text)
{
    // Same pattern as Note, but 14-pixel bold navy text, so headings stand out from the 11-pixel
    // black notes.
    TStyCanvasStateScope keep(c);
    c.Font = TStyFont{TextFont(14, true), clNavy, 0};
    c.Brush.Style = bsClear;
    c.TextOut(x, y, text);
}

// Fuchsia is the background because the pages pass clFuchsia as the transparent colour to
// StyDrawGlyphText and StyMakeMask, so only the disc and square should show.
QImage SampleGlyph()
{
    QImage g(16, 16, QImage::Format_RGB32);
    g.fill(StyToQColor(clFuchsia));
    TStyCanvas c(&g);
    c.Pen = TStyPen{clGreen, 1, psSolid};
    c.Brush = TStyBrush{StyRGB(0, 160, 0), bsSolid, {}};
    c.Ellipse(1, 1, 15, 15);
    // Only the colours change here; the brush keeps bsSolid from above, and the square is drawn
    // after the disc so it sits on top of it.
    c.Brush.Color = clYellow;
    c.Pen.Color = clOlive;
    c.Rectangle(5, 5, 11, 11);
    return g;
}

} // namespace gallery

namespace {

using namespace gallery;

// Indexed directly by the loop's TStyThreeDStyle value, so its 11 entries must follow the enum's
// order from tdNone to tdExtrudeEnh.
const char* const StyleNames[] = {"tdNone", "tdSunken", "tdRaised", "tdSunkenShadow", "tdRaisedShadow",
                                  "tdPColorSunken", "tdPColorRaised", "tdShadow", "tdOutline", "tdExtrude",
                                  "tdExtrudeEnh"};

QImage EffectTextPage()
{
    QImage img = NewPage(1000, 1000);
    TStyCanvas c(&img);
    Heading(c, 10, 6, QStringLiteral("Effect text: every 3D style at 0, 45 and 90 degrees"));
    for (int s = tdNone; s <= tdExtrudeEnh; ++s) {
        // Rows are 86 pixels apart: the last style, s = 10, starts at 34 + 860 = 894, and with
        // heights capped at 84 it ends by 978, inside the 1000-pixel page.
        const int y = 34 + s * 86;
        Note(c, 10, y + 18, QString::fromLatin1(StyleNames[s]));
        for (int a = 0; a < 3; ++a) {
            TStyFxCaption fx;
            fx.SetStyle(static_cast<TStyThreeDStyle>(s));
            fx.SetLightDepth(2);
            // Only the two extrude styles get the deeper shadow of 5; tdExtrudeEnh also gets a
            // dark blue shadow instead of gray.
            fx.SetShadowDepth(s >= tdExtrude ? 5 : 3);
            fx.SetLightColor(clWhite);
            fx.SetShadowColor(s == tdExtrudeEnh ? StyRGB(0, 0, 96) : clGray);
            fx.SetOrientation(toBottomRight);
            fx.SetAngle(a * 45);
            const QFont font = TextFont(20, true);
            TRect box(0, 0, 300, 60);
            // box starts at 300 x 60 and is measured in place; its resulting width and height size
            // the rectangle drawn into below.
            StyMeasureTextFx(QStringLiteral("Styled"), &fx, 0, 0, true, false, font, box);
            const int x = 140 + a * 200;
            // The height is capped at 84 so a caption turned to 90 degrees stays inside its
            // 86-pixel row; columns sit at x = 140, 340 and 540.
            const TRect r(x, y, x + box.Width(), y + std::min(box.Height(), 84));
            c.Brush = TStyBrush{StyRGB(255, 200, 120), bsSolid, {}};
            c.Font = TStyFont{font, StyRGB(20, 60, 160), 0};
            StyDrawTextFx(c, QStringLiteral("Styled"), &fx, &r, tsEnabled | tsClip, 0, r);
        }
    }
    // Disabled looks and rotated plain text next to them.
    Heading(c, 760, 34, QStringLiteral("Disabled"));
    // looks and lookNames are parallel and the loop count of 4 is fixed, so both arrays must keep
    // the same length and order.
    const TStyDisabledStyle looks[] = {dsAuto, dsStandard, ds3d, dsNone};
    const char* const lookNames[] = {"dsAuto", "dsStandard", "ds3d", "dsNone"};
    for (int i = 0; i < 4; ++i) {
        TSty3DCaption cap;
        cap.SetStyle(tdRaised);
        cap.SetDisabledStyle(looks[i]);
        // Rows are 44 pixels apart, from 64..100 for i = 0 to 196..232 for i = 3, ending above the
        // Tracing heading at 250.
        const TRect r(760, 64 + i * 44, 990, 100 + i * 44);
        c.Font = TStyFont{TextFont(20, true), clBlue, 0};
        StyDrawTextFx(c, QStringLiteral("Disabled"), &cap, nullptr, tsDisabled, 0, r);
        Note(c, 880, 68 + i * 44, QString::fromLatin1(lookNames[i]));
    }
    Heading(c, 760, 250, QStringLiteral("Tracing 4"));
    TSty3DCaption traced;
    traced.SetStyle(tdShadow);
    traced.SetShadowDepth(2);
    traced.SetTracing(4);
    c.Font = TStyFont{TextFont(20), clMaroon, 0};
    StyDrawTextFx(c, QStringLiteral("Spaced"), &traced, nullptr, tsEnabled, 0, TRect(760, 278, 990, 310));
    return img;
}

// Ten entries indexed by the TStyGradientStyle value, so their order must follow the enum from
// gstHorizontal to gstTopRightDiagonal.
const char* const GradientNames[] = {"gstHorizontal", "gstVertical", "gstSquare", "gstElliptic",
                                     "gstTopLeft", "gstTopRight", "gstBottomLeft", "gstBottomRight",
                                     "gstTopLeftDiagonal", "gstTopRightDiagonal"};

QImage GradientPage()
{
    QImage img = NewPage(1000, 560);
    TStyCanvas c(&img);
    Heading(c, 10, 6, QStringLiteral("Gradients: every style, 16 colours blue to yellow; multi-colour list below"));
    for (int s = gstHorizontal; s <= gstTopRightDiagonal; ++s) {
        // Five samples per row: s = 7 lands in column 2 of row 1, at x = 10 + 2 * 196 = 402, y =
        // 40 + 170 = 210.
        const int x = 10 + (s % 5) * 196, y = 40 + (s / 5) * 170;
        const TRect r(x, y, x + 180, y + 130);
        StyFillGradientRect(c, r, clBlue, 0, dfClip, static_cast<TStyGradientStyle>(s), 16, clYellow);
        Note(c, x, y + 134, QString::fromLatin1(GradientNames[s]));
    }
    // The multi-colour gradient goes through a TStyGradient object; its style, palette and colour
    // table are handed to StyGradientPaint rather than passing two end colours.
    TStyGradient multi;
    multi.SetTwoColors(false);
    multi.SetColorList({clRed, clLime, clBlue});
    multi.SetColorCount(60);
    multi.SetStyle(gstHorizontal);
    StyGradientPaint(c, TRect(10, 400, 500, 450), multi.Style(), 0, 0, multi.Palette(), &multi.ColorTable());
    Note(c, 10, 454, QStringLiteral("ColorList red, lime, blue; 60 colours"));
    // The same fill routine as the grid above, this time with 8 steps and the dfOffscreen and
    // dfPalette flags instead of dfClip.
    StyFillGradientRect(c, TRect(520, 400, 990, 450), clWhite, 0, dfOffscreen | dfPalette, gstVertical, 8,
                        clNavy);
    Note(c, 520, 454, QStringLiteral("8 colours, off-screen bitmap, palette"));
    return img;
}

// Fifteen entries indexed by the TStyBorderStyle value, so their order must follow the enum from
// lsNone to lsDoubleLowered.
const char* const BorderNames[] = {"lsNone", "lsSingle", "lsLowered", "lsRaised", "lsRaisedspb",
                                   "lsLoweredspb", "lsRaisedExt", "lsLoweredExt", "lsFrameInset",
                                   "lsFrameOffset", "lsWindowBorder", "lsSingleRaised", "lsSingleLowered",
                                   "lsDoubleRaised", "lsDoubleLowered"};

QImage BorderPage()
{
    QImage img = NewPage(1000, 620);
    TStyCanvas c(&img);
    Heading(c, 10, 6, QStringLiteral("Bevels (width 1, 2 and 4) and the shadow frame"));
    const TStyBevelStyle bevels[] = {bvLowered, bvRaised, bvFrameLowered, bvFrameRaised, bvNormal};
    const char* const bevelNames[] = {"bvLowered", "bvRaised", "bvFrameLowered", "bvFrameRaised", "bvNormal"};
    for (int b = 0; b < 5; ++b) {
        for (int w = 0; w < 3; ++w) {
            // Each bevel gets three 44-pixel squares 52 apart; the last, b = 4 and w = 2, spans
            // 770..814, left of the shadow frame at 840.
            const int x = 10 + b * 164 + w * 52, y = 40;
            TRect r(x, y, x + 44, y + 44);
            // w maps to widths 1, 2 and 4 instead of 1, 2 and 3.
            StyDrawBevel(c, r, bevels[b], clWhite, clGray, w == 2 ? 4 : w + 1);
        }
        Note(c, 10 + b * 164, 90, QString::fromLatin1(bevelNames[b]));
    }
    TRect shadow(840, 40, 990, 100);
    StyDrawShadowFrame(c, shadow, clBlack, false, 1, 4, PageColor, clGray);
    Note(c, 850, 60, QStringLiteral("bvShadow"));

    Heading(c, 10, 130, QStringLiteral("Standard borders (the inside after the border is filled white)"));
    for (int s = lsNone; s <= lsDoubleLowered; ++s) {
        // s = 14 sits at x = 10 + 4 * 196 = 794, y = 160 + 2 * 110 = 380; its note at 454 stays
        // above the next heading at 500.
        const int x = 10 + (s % 5) * 196, y = 160 + (s / 5) * 110;
        TRect r(x, y, x + 150, y + 70);
        c.Brush = TStyBrush{clBtnFace, bsSolid, {}};
        c.FillRect(r);
        StyDrawStdBorder(c, r, static_cast<TStyBorderStyle>(s), 0);
        c.Brush = TStyBrush{clWhite, bsSolid, {}};
        // This second fill uses r as the border call left it; the heading's white inside relies on
        // that, while the button-face fill shows what the border did not cover.
        c.FillRect(r);
        Note(c, x, y + 74, QString::fromLatin1(BorderNames[s]));
    }

    Heading(c, 10, 500, QStringLiteral("DrawEdge parts and focus rectangle"));
    const unsigned edges[] = {BDR_RAISEDOUTER, BDR_SUNKENOUTER, BDR_RAISEDINNER, BDR_SUNKENINNER, EDGE_RAISED,
                              EDGE_SUNKEN, EDGE_ETCHED, EDGE_BUMP};
    for (int i = 0; i < 8; ++i) {
        // Boxes are 80 wide and 90 apart, so the eighth ends at 720, before the focus rectangle at
        // 750.
        TRect r(10 + i * 90, 530, 90 + i * 90, 580);
        c.DrawEdge(r, edges[i], BF_RECT | BF_MIDDLE);
    }
    c.DrawFocusRect(TRect(750, 530, 900, 580));
    return img;
}

// Fourteen entries indexed by the TStyUserButtonStyle value, from ubsWin31 to ubsWin40Ext, so
// their order must match the enum.
const char* const FaceNames[] = {"ubsWin31", "ubsWin40", "ubsQuillan", "ubsQuillanFlat", "ubsFlat",
                                 "ubsFlatUnColored", "ubsNavigator", "ubsExplorer", "ubsExplorerColored",
                                 "ubsIntegrated", "ubsCombo", "ubsOffice", "ubsOfficeTransp", "ubsWin40Ext"};

QImage ButtonPage()
{
    QImage img = NewPage(1000, 1000);
    TStyCanvas c(&img);
    Heading(c, 10, 6, QStringLiteral("Button faces: normal, hot, down, disabled, focused; visual style"));
    const char* const states[] = {"normal", "hot", "down", "disabled", "focused", "themed", "themed hot",
                                  "themed down"};
    for (int i = 0; i < 8; ++i)
        Note(c, 150 + i * 104, 28, QString::fromLatin1(states[i]));
    const QImage glyph = SampleGlyph();
    for (int s = ubsWin31; s <= ubsWin40Ext; ++s) {
        // Rows are 40 apart: the last face, s = 13, spans 566..598, above the arrows heading at
        // 616.
        const int y = 46 + s * 40;
        Note(c, 10, y + 8, QString::fromLatin1(FaceNames[s]));
        for (int i = 0; i < 8; ++i) {
            TRect r(150 + i * 104, y, 240 + i * 104, y + 32);
            // Columns 5 to 7 repeat normal, hot and down with bfThemed set, matching the last
            // three states labels.
            const bool themed = i >= 5;
            unsigned flags = themed ? unsigned(bfThemed) : 0u;
            int state = fdsNormal;
            bool over = false;
            // Hot columns set both the over argument and bfHot; columns 0 and 5 keep fdsNormal
            // with no extra flags.
            if (i == 1 || i == 6)
                over = true;
            if (i == 2 || i == 7)
                state = fdsDown;
            if (i == 3)
                state = fdsDisabled;
            if (i == 4)
                flags |= bfFocusRect | bfRoundCorners;
            if (over)
                flags |= bfHot;
            StyDrawButtonFace(nullptr, c, r, over, clBtnFace, flags, state, static_cast<TStyUserButtonStyle>(s));
            TStyButtonLayout layout;
            layout.SetAlignText2Glyph(taRight);
            TStyFxCaption fx;
            c.Font = TStyFont{TextFont(12), clBtnText, 0};
            // The last-but-one argument is false only for the disabled column; the glyph is placed
            // left of the text by taRight and keyed on fuchsia.
            StyDrawGlyphText(c, QStringLiteral("&Ok"), glyph, clFuchsia, layout, 0, r, &fx, state != fdsDisabled,
                             false);
        }
    }

    Heading(c, 10, 616, QStringLiteral("Arrows: sizes 2 to 10, down and up, enabled and disabled"));
    // Nine sizes 60 pixels apart, size 10 at x = 490; each size gets four arrows, the third
    // argument choosing the x or x + 26 column and the fourth the 646 or 666 row.
    for (int size = 2; size <= 10; ++size) {
        const int x = 10 + (size - 2) * 60;
        StyDrawArrow(c, x, 646, true, true, clBlack, size);
        StyDrawArrow(c, x + 26, 646, false, true, clBlack, size);
        StyDrawArrow(c, x, 666, true, false, clNavy, size);
        StyDrawArrow(c, x + 26, 666, false, false, clNavy, size);
    }

    Heading(c, 10, 700, QStringLiteral("Glyph and text: the eight arrangements, with the arrow after the text"));
    const TStyTextArrange arranges[] = {taLeft, taLeftTop, taRight, taRightTop, taTop, taTopLeft, taBottom,
                                        taBottomLeft};
    const char* const arrangeNames[] = {"taLeft", "taLeftTop", "taRight", "taRightTop", "taTop", "taTopLeft",
                                        "taBottom", "taBottomLeft"};
    // Only four positions, taken with i % 4, so arrangements 4 to 7 reuse the positions of 0 to 3,
    // as the note at 950 says.
    const TStyArrowPosition arrows[] = {apRightText, apLeftText, apRightGlyph, apLeftGlyph};
    for (int i = 0; i < 8; ++i) {
        for (int withArrow = 0; withArrow < 2; ++withArrow) {
            // Cells are 122 apart, the last spanning 864..976; the row without an arrow is at 730
            // and the row with one at 840.
            const int x = 10 + i * 122, y = 730 + withArrow * 110;
            TRect r(x, y, x + 112, y + 70);
            // Every cell gets a plain ubsWin40 face first, so only the layout settings differ
            // between cells.
            StyDrawButtonFace(nullptr, c, r, false, clBtnFace, 0, fdsNormal, ubsWin40);
            TStyButtonLayout layout;
            layout.SetAlignText2Glyph(arranges[i]);
            layout.SetArrow(withArrow == 1);
            layout.SetArrowPosition(arrows[i % 4]);
            c.Font = TStyFont{TextFont(12), clBtnText, 0};
            StyDrawGlyphText(c, QStringLiteral("Text"), glyph, clFuchsia, layout, 0, r, nullptr, true, false);
            Note(c, x, y + 74, QString::fromLatin1(arrangeNames[i]));
        }
    }
    Note(c, 10, 950, QStringLiteral("lower row: arrow at right text, left text, right glyph, left glyph (repeating)"));
    return img;
}

QImage BitmapPage()
{
    QImage img = NewPage(1000, 420);
    TStyCanvas c(&img);
    Heading(c, 10, 6, QStringLiteral("Blits of a 16 x 16 glyph (fuchsia = transparent) into 90 x 60 targets"));
    const QImage glyph = SampleGlyph();
    // mode carries the bm values for StyDrawBitmapPalette and flags the df values; name is the
    // caption under the sample.
    struct Case {
        unsigned mode;
        unsigned flags;
        const char* name;
    };
    const Case cases[] = {{0, 0, "at size"},
                          {bmCenter, 0, "centred"},
                          {bmStretch, 0, "stretched"},
                          {bmStretch | bmProportional, 0, "proportional"},
                          {bmStretch | bmFitWidth, dfClip, "to width, clipped"},
                          {bmTile, 0, "tiled"},
                          {bmTile, dfTransparent, "tiled, transparent"},
                          {bmCenter, dfTransparent, "centred, transparent"}};
    for (int i = 0; i < 8; ++i) {
        const int x = 10 + i * 122, y = 40;
        const TRect r(x, y, x + 90, y + 60);
        c.Brush = TStyBrush{clWhite, bsSolid, {}};
        // Each target is filled white first, so the transparent cases show white where fuchsia
        // would be.
        c.FillRect(r);
        // covered only receives a value from the call; nothing here reads it afterwards.
        TRect covered;
        StyDrawBitmapPalette(c, r, glyph, covered, cases[i].mode, cases[i].flags);
        Note(c, x, y + 64, QString::fromLatin1(cases[i].name));
    }
    Heading(c, 10, 140, QStringLiteral("Disabled and embossed looks, brush copy, masks"));
    QImage disabled, embossed, onColor;
    StyMakeDisabledBitmap(disabled, glyph);
    StyMakeEmbossedBitmap(embossed, glyph, 0, 0);
    // The 16-pixel glyph and its derived images are stretched to 64 x 64, four times their size,
    // in columns 80 apart that match the notes below.
    c.StretchDraw(TRect(10, 170, 74, 234), glyph);
    c.StretchDraw(TRect(90, 170, 154, 234), disabled);
    c.StretchDraw(TRect(170, 170, 234, 234), embossed);
    TRect covered;
    StyDrawBitmapMode(c, covered, glyph, nullptr, TRect(250, 170, 314, 234), bmStretch | bmBrushCopy, clAqua);
    QImage image, mask;
    // image and mask are built from the glyph with fuchsia as the key colour; the masked blit at
    // 308 then uses both.
    StyMakeMask(glyph, image, mask, clFuchsia);
    c.StretchDraw(TRect(330, 170, 394, 234), image);
    c.StretchDraw(TRect(410, 170, 474, 234), mask.convertToFormat(QImage::Format_RGB32));
    StyDrawBitmapMode(c, covered, image, &mask, TRect(490, 170, 554, 234), bmStretch | bmMasked, clNone);
    Note(c, 10, 240, QStringLiteral("glyph"));
    Note(c, 90, 240, QStringLiteral("disabled"));
    Note(c, 170, 240, QStringLiteral("embossed"));
    Note(c, 250, 240, QStringLiteral("brush copy"));
    Note(c, 330, 240, QStringLiteral("image"));
    Note(c, 410, 240, QStringLiteral("mask"));
    Note(c, 490, 240, QStringLiteral("masked"));

    Heading(c, 10, 280, QStringLiteral("Text layout: word break, ellipses, prefix"));
    c.Font = TStyFont{TextFont(13), clBlack, 0};
    c.Brush = TStyBrush{clWhite, bsSolid, {}};
    const TRect boxes[] = {TRect(10, 310, 200, 400), TRect(220, 310, 410, 330), TRect(220, 340, 410, 360),
                           TRect(430, 310, 620, 330)};
    c.FillRect(boxes[0]);
    // Each call works on a copy in r, so boxes keeps its declared rectangles; only the first box
    // is filled white.
    TRect r = boxes[0];
    c.DrawTextEx(QStringLiteral("Word breaking puts as many words on a line as fit.\nA new paragraph."), r,
                 DT_WORDBREAK | DT_CENTER);
    r = boxes[1];
    c.DrawTextEx(QStringLiteral("An end ellipsis cuts a long text"), r, DT_SINGLELINE | DT_END_ELLIPSIS);
    r = boxes[2];
    c.DrawTextEx(QStringLiteral("/home/user/results/2026/athletes/report.pdf"), r, DT_SINGLELINE | DT_PATH_ELLIPSIS);
    r = boxes[3];
    // A single & and a doubled && exercise the prefix handling the heading names.
    c.DrawTextEx(QStringLiteral("&Save && close"), r, DT_SINGLELINE | DT_VCENTER);
    return img;
}

} // namespace

std::vector<TGalleryPage> GalleryPages()
{
    // The five drawing pages come first, then the control pages and then the button and dialog
    // pages; this order is both the tab order and the save order, and Name becomes the file stem.
    std::vector<TGalleryPage> pages{
        {QStringLiteral("effect_text"), EffectTextPage},
        {QStringLiteral("gradients"), GradientPage},
        {QStringLiteral("borders"), BorderPage},
        {QStringLiteral("buttons"), ButtonPage},
        {QStringLiteral("bitmaps"), BitmapPage},
    };
    // The returned vectors are temporaries, so their pages are moved into the list.
    for (TGalleryPage& page : ControlPages())
        pages.push_back(std::move(page));
    for (TGalleryPage& page : ButtonAndDialogPages())
        pages.push_back(std::move(page));
    return pages;
}
