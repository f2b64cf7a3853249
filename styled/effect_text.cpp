// Effect text, its measuring and placement.
#include "styled/effect_text.h"

#include "platform/font_files.h"
#include "platform/round.h"
#include "styled/utilities.h"

#include <QFontInfo>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

// 0: a plain 3D caption; 1: an effect caption at angle 0; 2: rotated.
int TextMode(const TSty3DCaption* caption)
{
    // A caption that is not a TStyFxCaption is mode 0, and so is a null one, since dynamic_cast of
    // a null pointer yields null. An effect caption is mode 1 at angle 0 and mode 2 at any other
    // angle.
    const auto* fx = dynamic_cast<const TStyFxCaption*>(caption);
    if (!fx)
        return 0;
    return fx->Angle() == 0 ? 1 : 2;
}

// How far the copies of a style reach beyond the text, right and down.
int Depth3D(TStyThreeDStyle style, int light, int shadow)
{
    // The reach matches the offsets StyDrawTextFx applies. The plain sunken and raised styles move
    // by the light depth, the shadowed and PColor styles stack both depths, and shadow, outline
    // and extrude reach by the shadow depth. For example, tdRaisedShadow with light 1 and shadow 2
    // reaches 3 pixels.
    switch (style) {
    case tdSunken:
    case tdRaised:
        return light;
    case tdSunkenShadow:
    case tdRaisedShadow:
    case tdPColorSunken:
    case tdPColorRaised:
        return light + shadow;
    case tdShadow:
    case tdOutline:
    case tdExtrude:
    case tdExtrudeEnh:
        return shadow;
    default:
        return 0;
    }
}

// How far the rotated text's starting point is pulled back for its copies.
int RotationCorrection(TStyThreeDStyle style, int light, int shadow)
{
    // Half the reach, less one, held at zero or above. tdSunkenShadow with light 2 and shadow 4
    // gives 3 - 1 = 2. tdSunken with light 1 gives 0 - 1, which is held at 0. Styles not listed
    // get 0.
    int c = 0;
    switch (style) {
    case tdSunken:
    case tdRaised:
        c = light / 2 - 1;
        break;
    case tdSunkenShadow:
    case tdRaisedShadow:
    case tdPColorSunken:
    case tdPColorRaised:
        c = (light + shadow) / 2 - 1;
        break;
    case tdShadow:
    case tdExtrude:
    case tdExtrudeEnh:
        c = shadow / 2 - 1;
        break;
    default:
        break;
    }
    return std::max(0, c);
}

int ToInt(double v) { return qv::RoundInt(v); }

} // namespace

unsigned StyAlignmentDrawFlags(TStyAlignment alignment)
{
    // Indexed directly by the enum value, in the same row-by-row order StyAlignTextRect reads with
    // % 3 and / 3. A value outside agTopLeft..agBottomRight gets 0, the top-left flags.
    static const unsigned flags[] = {0, DT_CENTER, DT_RIGHT, DT_VCENTER, DT_VCENTER | DT_CENTER,
                                     DT_VCENTER | DT_RIGHT, DT_BOTTOM, DT_BOTTOM | DT_CENTER, DT_BOTTOM | DT_RIGHT};
    return alignment >= agTopLeft && alignment <= agBottomRight ? flags[alignment] : 0;
}

void StyDrawTextFx(TStyCanvas& canvas, const QString& text, const TSty3DCaption* caption, const TRect* clipRect,
                   uint8_t state, unsigned flags, const TRect& rect)
{
    // Empty text or an empty rectangle returns before any state or clip scope is created, even
    // with a caption.
    if (text.isEmpty() || rect.IsEmpty())
        return;
    if (!caption) {
        // DrawTextEx takes the rectangle as a writable argument, so it gets a copy of the caller's
        // const rect.
        TRect r = rect;
        canvas.DrawTextEx(text, r, flags);
        return;
    }
    const int mode = TextMode(caption);
    const auto* fx = dynamic_cast<const TStyFxCaption*>(caption);
    // The state scope puts the font, pen, brush and character extra back after the passes below
    // change them. The clip scope exists only under tsClip, so otherwise the canvas clip is left
    // alone.
    TStyCanvasStateScope keepState(canvas);
    std::optional<TStyClipScope> keepClip;
    if (state & tsClip) {
        keepClip.emplace(canvas);
        canvas.SelectClipRect(clipRect ? *clipRect : rect);
    }

    TStyThreeDStyle style = caption->Style();
    TColor color;
    // Enabled text, or a caption with no disabled look, uses the font colour. The two PColor
    // styles use the brush colour instead. Disabled text is clGrayText and becomes tdSunken either
    // always (ds3d) or, under dsAuto, only when tsDisabled is set.
    if ((state & tsEnabled) || caption->DisabledStyle() == dsNone) {
        color = (style == tdPColorSunken || style == tdPColorRaised) ? canvas.Brush.Color : canvas.Font.Color;
    } else {
        color = clGrayText;
        if (caption->DisabledStyle() == ds3d || (caption->DisabledStyle() == dsAuto && (state & tsDisabled)))
            style = tdSunken;
    }

    TRect t = rect;
    // Only rotated text sets an escapement, ten times the angle, so 30 gives 300. Modes 1 and 2
    // then start at the caption's PosX and PosY, which StyMeasureTextFx zeroes for mode 1 and
    // computes for mode 2.
    if (mode == 2)
        canvas.Font.Escapement = fx->Angle() * 10;
    if (mode >= 1) {
        t.Left += fx->PosX();
        t.Top += fx->PosY();
    }
    if (caption->Tracing() != 0)
        canvas.SetTextCharacterExtra(caption->Tracing());

    const int l = caption->LightDepth(), d = caption->ShadowDepth();
    QPoint step(0, 0);
    // Extrusion starts one pixel beyond the shadow depth on the side the orientation names and
    // steps back one pixel per copy. For toBottomRight with depth 3, t moves by 4, three shadow
    // copies step by -1 each to end at +1, and the face is drawn there.
    if (style == tdExtrude || style == tdExtrudeEnh) {
        switch (caption->Orientation()) {
        case toBottomLeft:
            t.Top += d + 1;
            t.Bottom += d + 1;
            step = QPoint(1, -1);
            break;
        case toBottomRight:
            t = t.Translated(d + 1, d + 1);
            step = QPoint(-1, -1);
            break;
        case toTopLeft:
            step = QPoint(1, 1);
            break;
        case toTopRight:
            t.Left += d + 1;
            t.Right += d + 1;
            step = QPoint(-1, 1);
            break;
        }
    }
    // A clear brush keeps each copy from painting a background over the copies drawn before it.
    canvas.Brush.Style = bsClear;

    // One copy: its colour, then a move that adds up over the call.
    auto drawStep = [&](int dx, int dy, TColor c) {
        // Moves add up in t, so each dx, dy is relative to the previous copy. Rotated text is
        // drawn with TextOut from t's top-left, the start point StyMeasureTextFx computed. Other
        // modes lay out inside t by the flags.
        canvas.Font.Color = c;
        t = t.Translated(dx, dy);
        if (mode == 2) {
            canvas.TextOut(t.Left, t.Top, text);
        } else {
            TRect r = t;
            canvas.DrawTextEx(text, r, flags);
        }
    };

    const TColor light = caption->LightColor(), shadow = caption->ShadowColor();
    // Each style first narrows t on the right by its total offset, so that after the copies move
    // right the right edge is back where it began. For tdRaisedShadow with light 1 and shadow 2:
    // shadow at +3, light back at 0, face at +1.
    switch (style) {
    case tdSunken:
        t.Right -= l;
        drawStep(l, l, light);
        drawStep(-l, -l, color);
        break;
    case tdRaised:
        t.Right -= l;
        drawStep(0, 0, light);
        drawStep(l, l, color);
        break;
    case tdSunkenShadow:
    case tdPColorSunken:
        t.Right -= l + d;
        drawStep(0, 0, shadow);
        drawStep(l + d, l + d, light);
        drawStep(-l, -l, color);
        break;
    case tdRaisedShadow:
    case tdPColorRaised:
        t.Right -= l + d;
        drawStep(l + d, l + d, shadow);
        drawStep(-(l + d), -(l + d), light);
        drawStep(l, l, color);
        break;
    case tdShadow:
        t.Right -= d;
        drawStep(d, d, shadow);
        drawStep(-d, -d, color);
        break;
    case tdOutline:
        // The outline is one text copy, offset by half the shadow depth, collected as a path and
        // only stroked. Its pen is as wide as the shadow depth.
        canvas.Pen.Style = psSolid;
        canvas.BeginPath();
        drawStep(d / 2, d / 2, color);
        canvas.EndPath();
        canvas.Pen.Color = color;
        canvas.Pen.Width = d;
        canvas.StrokePath();
        break;
    case tdExtrude:
        // d shadow copies, one step apart, then the face at the last position without a further
        // move.
        for (int k = 0; k < d; ++k)
            drawStep(step.x(), step.y(), shadow);
        drawStep(0, 0, color);
        break;
    case tdExtrudeEnh:
        // The shadow colour is blended toward the light colour along the steps. With d = 4, k runs
        // 1 to 4 and the weights passed are 3, 2, 1 and 0 out of 4.
        for (int k = 1; k <= d; ++k)
            drawStep(step.x(), step.y(), StyBlendColor(shadow, light, d - k, d));
        drawStep(0, 0, color);
        break;
    default:
        drawStep(0, 0, color);
        break;
    }
}

void StyMeasureTextFx(const QString& text, TSty3DCaption* caption, unsigned flags, int margin, bool showAccelChar,
                      bool multiLine, const QFont& font, TRect& rect)
{
    // A 1 x 1 image gives a canvas to measure on. The font and tracing are set as in drawing, so
    // the extent matches what StyDrawTextFx produces.
    QImage surface(1, 1, QImage::Format_RGB32);
    TStyCanvas canvas(&surface);
    canvas.Font.Font = font;
    const int mode = TextMode(caption);
    auto* fx = dynamic_cast<TStyFxCaption*>(caption);
    if (caption && caption->Tracing() != 0)
        canvas.SetTextCharacterExtra(caption->Tracing());
    // Without a caption both depths are 0 and mode is 0. fx is used only in modes 1 and 2, where
    // the cast succeeded.
    const int l = caption ? caption->LightDepth() : 0, d = caption ? caption->ShadowDepth() : 0;
    const int depth = caption ? Depth3D(caption->Style(), l, d) : 0;

    if (mode < 2) {
        if (mode == 1)
            fx->SetPos(0, 0);
        // DT_CALCRECT makes DrawTextEx write the extent into rect instead of drawing. With
        // multiLine, rect's width sets the word breaks. Empty text, and a lone ampersand when
        // accelerators are shown, is measured as one space so the result keeps a line's height.
        unsigned f = flags | DT_CALCRECT | DT_EXPANDTABS;
        if (multiLine)
            f |= DT_WORDBREAK;
        const QString measured = (text.isEmpty() || (showAccelChar && text == QStringLiteral("&")))
                                     ? QStringLiteral(" ")
                                     : text;
        if (!showAccelChar)
            f |= DT_NOPREFIX;
        canvas.DrawTextEx(measured, rect, f);
        // The depth is added right and down, the directions in which the copies reach.
        rect.Right += depth;
        rect.Bottom += depth;
    } else {
        // The unrotated box, grown by the depth, is turned into its rotated bounds. The start is
        // then found from their centre: half the width back along the baseline and half the height
        // back across it. At angle 0 this gives posX = cx - w/2 and posY = cy - h/2, less the
        // correction.
        const int w = canvas.TextWidth(text), h = canvas.TextHeight(text);
        rect = TRect(0, 0, w + depth, h + depth);
        StyRotateRectBounds(rect, fx->Angle());
        const double a = fx->Angle() * std::numbers::pi / 180.0;
        const int cx = rect.Left + rect.Width() / 2, cy = rect.Top + rect.Height() / 2;
        const int w2 = w / 2, h2 = h / 2;
        const int c = RotationCorrection(caption->Style(), l, d);
        const int posX = ToInt(cx - w2 * std::cos(a) - h2 * std::sin(a)) - c;
        const int posY = ToInt(cy + w2 * std::sin(a) - h2 * std::cos(a)) - c;
        // The position is a 16-bit word: a start left of or above the
        // rectangle (a rounding at some angles) is held at the edge.
        fx->SetPosX(static_cast<uint16_t>(std::clamp(posX, 0, 0xFFFF)));
        fx->SetPosY(static_cast<uint16_t>(std::clamp(posY, 0, 0xFFFF)));
    }
    // Both modes end by adding the margin plus one on each side, so margin 2 adds 6 to the width
    // and the height.
    rect.Right += (margin + 1) * 2;
    rect.Bottom += (margin + 1) * 2;
}

TRect StyAlignTextRect(TStyAlignment alignment, const TRect& outer, const TRect& inner)
{
    // The column is alignment % 3 and the row is alignment / 3. For alignment 4, with outer 100
    // wide and inner 40, dx = 30. An inner wider than outer gives a negative offset, so it
    // overhangs.
    const int w = inner.Width(), h = inner.Height();
    int dx = 0, dy = 0;
    switch (alignment % 3) {
    case 1:
        dx = (outer.Width() - w) / 2;
        break;
    case 2:
        dx = outer.Width() - w;
        break;
    default:
        break;
    }
    switch (alignment / 3) {
    case 1:
        dy = (outer.Height() - h) / 2;
        break;
    case 2:
        dy = outer.Height() - h;
        break;
    default:
        break;
    }
    return TRect(outer.Left + dx, outer.Top + dy, outer.Left + dx + w, outer.Top + dy + h);
}

TRect StyMeasureAlignedText(TStyAlignment alignment, const QString& text, TSty3DCaption* caption, unsigned flags,
                            bool showAccelChar, bool multiLine, const QFont& font, const TRect& rect)
{
    // The measuring rectangle is one pixel narrower on the right, so word breaks come one pixel
    // sooner. Placement then uses the full rect.
    TRect measured(rect.Left, rect.Top, rect.Right - 1, rect.Bottom);
    StyMeasureTextFx(text, caption, flags, 0, showAccelChar, multiLine, font, measured);
    return StyAlignTextRect(alignment, rect, measured);
}

bool StyIsTrueTypeFont(const QFont& font)
{
    const QFontInfo info(font);
    // The test uses the family and style the font actually resolves to, which QFontInfo reports,
    // not the ones requested.
    return qv::IsOutlineFont(info.family(), info.bold(), info.italic());
}

bool StyCanvasIsTrueType(const TStyCanvas& canvas) { return StyIsTrueTypeFont(canvas.Font.Font); }
