// Button faces, the drop-down arrow and the glyph-and-text layout.
#include "styled/button_faces.h"

#include "styled/application.h"
#include "styled/bevels.h"
#include "styled/blits.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

// The disabled-down state counts as down too, so it gets the pressed layout.
bool IsDown(int drawState)
{
    return drawState == fdsDown || drawState == fdsDownAlt || drawState == fdsDownChecked ||
           drawState == fdsDownDisabled;
}

void FocusRect(TStyCanvas& canvas, const TRect& r)
{
    canvas.Brush.Style = bsSolid;
    canvas.TextColor = clBlack;
    canvas.DrawFocusRect(r);
}

// A one-pixel frame in `color`, the inside untouched.
void Frame(TStyCanvas& canvas, const TRect& r, TColor color)
{
    // bsClear makes Rectangle draw only the outline.
    canvas.Pen = TStyPen{color, 1, psSolid};
    canvas.Brush.Style = bsClear;
    canvas.Rectangle(r);
}

// Without a control the application style is used. State codes come from StyThemedFaceState: 4
// disabled, 2 or 6 hover, 3 sunken, 5 default or checked. The painter is saved and restored so the
// combo-box clip does not leak.
void DrawThemed(QWidget* control, TStyCanvas& canvas, TRect r, const TStyThemedFace& face)
{
    QStyle* style = control ? control->style() : QApplication::style();
    if (!style)
        return;
    QPainter& p = canvas.Painter();
    p.save();
    const bool disabled = face.State == 4;
    auto common = [&](QStyleOption& opt) {
        opt.rect = r.ToQRect();
        if (control)
            opt.palette = control->palette();
        opt.state = disabled ? QStyle::State_None : QStyle::State_Enabled;
        if (face.State == 2 || face.State == 6)
            opt.state |= QStyle::State_MouseOver;
        opt.state |= face.State == 3 ? QStyle::State_Sunken : QStyle::State_Raised;
    };
    switch (face.ThemeClass) {
    case tcButton: {
        // The rectangle grows by one pixel per side before common() copies it into the option;
        // reversing these steps would draw the bevel at the face's size.
        r = r.Shrunk(-1);
        QStyleOptionButton opt;
        common(opt);
        if (face.State == 5)
            opt.features |= QStyleOptionButton::DefaultButton;
        style->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, control);
        break;
    }
    case tcToolbar: {
        QStyleOptionToolButton opt;
        common(opt);
        opt.state |= QStyle::State_AutoRaise;
        if (face.State == 5 || face.State == 6)
            opt.state |= QStyle::State_On;
        style->drawPrimitive(face.Part == 4 ? QStyle::PE_IndicatorButtonDropDown : QStyle::PE_PanelButtonTool, &opt,
                             &p, control);
        break;
    }
    case tcComboBox: {
        // The drop-down button of a combo box, arrow included. A style draws
        // that button only as part of a whole combo box, so one is laid out
        // whose button covers the face, its text field (if the face is no
        // wider than the button) left of the face and clipped away.
        QStyleOptionComboBox opt;
        common(opt);
        opt.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxArrow;
        // The arrow sub-control is shown active only for hover (2) or pressed (3).
        opt.activeSubControls = face.State == 2 || face.State == 3 ? QStyle::SC_ComboBoxArrow : QStyle::SC_None;
        opt.frame = true;
        opt.editable = false;
        const QRect target = r.ToQRect();
        const QRect button = style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, control);
        // Example: a 20-wide face at x 100 starts the combo at 40, so an 80-wide combo ends at the
        // face's right edge with its button over the face. The shift happens only when the style
        // puts the button right of the face's left edge and the face is at most 4 pixels wider
        // than it.
        if (button.isValid() && button.left() > target.left() && button.width() + 4 >= target.width())
            opt.rect.setLeft(target.left() - 3 * target.width());
        p.setClipRect(target, Qt::IntersectClip);
        style->drawComplexControl(QStyle::CC_ComboBox, &opt, &p, control);
        break;
    }
    }
    p.restore();
}

} // namespace

// Later assignments override earlier ones, so disabled beats pressed, pressed beats down, and down
// beats hot. Examples: a toolbar in fdsDown and hot gives 6; in fdsDown but not hot, 5; a plain
// button in fdsDown and hot goes 2 then 3. A toolbar's plain fdsDown never reaches 3.
TStyThemedFace StyThemedFaceState(TStyUserButtonStyle style, unsigned flags, int drawState, bool mouseOver)
{
    TStyThemedFace f;
    if (style == ubsCombo)
        f.ThemeClass = tcComboBox;
    else if ((style >= ubsQuillanFlat && style <= ubsExplorerColored) || style == ubsOffice || style == ubsOfficeTransp)
        f.ThemeClass = tcToolbar;
    else
        f.ThemeClass = tcButton;
    const bool toolbar = f.ThemeClass == tcToolbar;
    // Split toolbar faces select part 4 for the drop-down half and 3 for the main half; otherwise
    // Part keeps its default.
    if (toolbar && (flags & bfSplit))
        f.Part = (flags & bfSplitDropDown) ? 4 : 3;
    // Later rules win.
    f.State = 1;
    if (f.ThemeClass == tcButton && (flags & bfDefault))
        f.State = 5;
    if ((flags & bfHot) || mouseOver)
        f.State = (toolbar && drawState == fdsDown) ? 6 : 2;
    if (toolbar && drawState == fdsDown && f.State != 6)
        f.State = 5;
    if (toolbar ? (drawState == fdsDownAlt || drawState == fdsDownChecked || drawState == fdsDownDisabled)
                : IsDown(drawState))
        f.State = 3;
    if (drawState == fdsDisabled || drawState == fdsDownDisabled)
        f.State = 4;
    return f;
}

// Returns false only for the Office styles. In every case `rect` becomes the face shrunk by 3 for
// the content, moved by (1, 1) when pressed, except for themed faces.
bool StyDrawButtonFace(QWidget* control, TStyCanvas& canvas, TRect& rect, bool mouseOver, TColor color,
                       unsigned flags, int drawState, TStyUserButtonStyle style)
{
    TStyCanvasStateScope keep(canvas);
    const bool down = IsDown(drawState);
    const bool hot = (flags & bfHot) || mouseOver;
    const TRect face = rect;

    if (flags & bfThemed) {
        DrawThemed(control, canvas, face, StyThemedFaceState(style, flags, drawState, mouseOver));
        if (flags & bfFocusRect)
            FocusRect(canvas, face.Shrunk(3));
        rect = face.Shrunk(3);
        return true;
    }

    // Hot overrides the down colour, and hot plus fdsDown gets a third colour. When neither
    // applies, ubsOffice fills with `color` and ubsOfficeTransp leaves the background untouched.
    if (style == ubsOffice || style == ubsOfficeTransp) {
        TColor fill = color;
        if (down)
            fill = 0xF7DFD6;
        if (hot)
            fill = drawState == fdsDown ? 0xE0A88D : 0xEFD3C6;
        if (fill != color) {
            canvas.Pen = TStyPen{0xC66931, 1, psSolid};
            canvas.Brush = TStyBrush{fill, bsSolid, {}};
            canvas.Rectangle(face);
        } else if (style == ubsOffice) {
            canvas.Pen = TStyPen{color, 1, psSolid};
            canvas.Brush = TStyBrush{color, bsSolid, {}};
            canvas.Rectangle(face);
        }
        if (flags & bfFocusRect)
            FocusRect(canvas, face.Shrunk(3));
        rect = face.Shrunk(3);
        if (down)
            rect = rect.Translated(1, 1);
        return false;
    }

    // Styles not listed, such as the flat, explorer and navigator ones, use case 4.
    int drawCase = 4;
    switch (style) {
    case ubsWin31:
        drawCase = 1;
        break;
    case ubsWin40:
        drawCase = (flags & bfWin40Case2) ? 2 : 3;
        break;
    case ubsQuillan:
        drawCase = 5;
        break;
    case ubsIntegrated:
    case ubsCombo:
        drawCase = 10;
        break;
    case ubsWin40Ext:
        drawCase = 14;
        break;
    default:
        break;
    }
    const bool explorer = style == ubsExplorer || style == ubsExplorerColored;
    const bool framedFirst = style == ubsQuillanFlat || style == ubsNavigator;

    TRect r = face;
    if (!explorer) {
        // The pattern brush from the application marks a pressed or alternate-pressed face, except
        // a hot case-4 face. Explorer styles skip the fill and keep what lies underneath.
        const bool pattern = (drawState == fdsDown || drawState == fdsDownAlt) && !(drawCase == 4 && hot);
        canvas.Brush = TStyBrush{color, bsSolid, pattern ? StyApplication()->GetPatternBitmap(color) : QImage()};
        canvas.FillRect(r);
    }
    // A window-frame border marks a focused or default face that is not pressed. Win31 round
    // corners repaint the four corner pixels in button-face colour.
    if (!down && (flags & (bfFocusRect | bfDefault))) {
        Frame(canvas, r, clWindowFrame);
        if (drawCase == 1 && (flags & bfRoundCorners)) {
            canvas.SetPixel(r.Left, r.Top, clBtnFace);
            canvas.SetPixel(r.Right - 1, r.Top, clBtnFace);
            canvas.SetPixel(r.Left, r.Bottom - 1, clBtnFace);
            canvas.SetPixel(r.Right - 1, r.Bottom - 1, clBtnFace);
        }
        r = r.Shrunk(1);
    }
    canvas.Brush = TStyBrush{};

    // A grey line along one inner side.
    auto line = [&](int x, int y, int w, int h, TColor c) {
        canvas.Brush = TStyBrush{c, bsSolid, {}};
        canvas.FillRect(TRect(x, y, x + w, y + h));
    };
    switch (drawCase) {
    case 1:
        canvas.DrawEdge(r, BDR_SUNKENOUTER, BF_SOFT | BF_TOPLEFT);
        canvas.DrawEdge(r, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
        r = r.Shrunk(1);
        if (!down) {
            canvas.DrawEdge(r, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
            canvas.DrawEdge(r, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
        } else {
            canvas.DrawEdge(r, BDR_SUNKENINNER, BF_TOPLEFT);
        }
        break;
    case 2:
        if (!down)
            StyDrawStdBorder(canvas, r, lsRaisedspb, BF_RECT);
        else if (flags & bfSunkenDown)
            canvas.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
        else
            StyDrawStdBorder(canvas, r, lsLowered, BF_RECT);
        break;
    case 3:
        if (!down) {
            if (flags & bfFocusRect) {
                canvas.DrawEdge(r, BDR_RAISEDOUTER, BF_SOFT | BF_ADJUST | BF_RECT);
                canvas.DrawEdge(r, BDR_RAISEDINNER, BF_ADJUST | BF_BOTTOMRIGHT);
            } else {
                StyDrawStdBorder(canvas, r, lsRaisedspb, BF_RECT);
            }
        } else {
            Frame(canvas, r, clBlack);
            Frame(canvas, r.Shrunk(1), clGray);
        }
        break;
    case 4:
        if (!down && hot) {
            if (framedFirst) {
                Frame(canvas, r, clWindowFrame);
                r = r.Shrunk(1);
            }
            canvas.DrawEdge(r, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
        } else if (!down) {
            if (!explorer) {
                canvas.Brush = TStyBrush{color, bsSolid, {}};
                canvas.FillRect(r);
            }
        } else {
            if (framedFirst) {
                Frame(canvas, r, clWindowFrame);
                r = r.Shrunk(1);
            }
            canvas.DrawEdge(r, BDR_SUNKENOUTER, BF_ADJUST | BF_RECT);
        }
        break;
    case 5:
        Frame(canvas, r, clBlack);
        r = r.Shrunk(1);
        if (!down) {
            canvas.DrawEdge(r, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
        } else {
            line(r.Left, r.Top, r.Width(), 1, clGray);
            line(r.Left, r.Top, 1, r.Height(), clGray);
        }
        break;
    case 10:
        if (!down) {
            Frame(canvas, r, clBlack);
            r = r.Shrunk(1);
            line(r.Left, r.Top, r.Width(), 1, clBtnFace);
            line(r.Left, r.Top, 1, r.Height(), clBtnFace);
            r = r.Shrunk(1);
            Frame(canvas, r, clWhite);
            // Grey right and bottom lines inside the white frame give the raised shading.
            line(r.Right - 1, r.Top, 1, r.Height(), clGray);
            line(r.Left, r.Bottom - 1, r.Width(), 1, clGray);
        } else {
            Frame(canvas, r, clGray);
        }
        break;
    case 14:
        if (down)
            canvas.DrawEdge(r, EDGE_SUNKEN, BF_RECT);
        else if (hot)
            StyDrawStdBorder(canvas, r, lsRaisedspb, BF_RECT);
        else
            canvas.DrawEdge(r, BDR_RAISEDINNER, BF_ADJUST | BF_RECT);
        break;
    default:
        break;
    }

    // The focus rectangle sits one pixel further in when pressed, to match the shifted content.
    if (flags & bfFocusRect)
        FocusRect(canvas, face.Shrunk(down ? 4 : 3));
    rect = face.Shrunk(3);
    if (down)
        rect = rect.Translated(1, 1);
    return true;
}

void StyDrawArrow(TStyCanvas& canvas, int x, int y, bool enabled, bool pointsDown, TColor color, int size)
{
    // Sizes outside 2..15 draw nothing.
    if (size < 2 || size > 15)
        return;
    // A disabled arrow first gets an enabled copy in highlight-text colour one pixel down-right,
    // then the grey arrow over it for an etched look.
    if (!enabled)
        StyDrawArrow(canvas, x + 1, y + 1, true, pointsDown, clHighlightText, size);
    TStyCanvasStateScope keep(canvas);
    canvas.Pen = TStyPen{enabled ? color : clGrayText, 1, psSolid};
    if (pointsDown) {
        // Rows narrow by 2 going down, and the tip is set as a single pixel. Example: size 4 gives
        // rows 7, 5 and 3 wide, then the tip at (x + 3, y + 3), matching the 2 * size - 1 width of
        // the arrow rectangle.
        for (int i = 0; i <= size - 2; ++i) {
            canvas.MoveTo(x + i, y + i);
            canvas.LineTo(x + i + 2 * (size - i) - 1, y + i);
        }
        canvas.SetPixel(x + size - 1, y + size - 1, canvas.Pen.Color);
    } else {
        // Row i spans 2i + 1 pixels centred on c, so the point is at the top.
        const int c = x + size / 2;
        for (int i = 0; i < size; ++i) {
            canvas.MoveTo(c - i, y + i);
            canvas.LineTo(c + i + 1, y + i);
        }
    }
}

TStyGlyphTextRects StyDrawGlyphText(TStyCanvas& canvas, const QString& text, const QImage& glyph,
                                    TColor transparentColor, const TStyGlyphTextLayout& layout, unsigned flags,
                                    const TRect& face, TSty3DCaption* caption, bool enabled, bool multiLine,
                                    unsigned textFlags)
{
    TStyGlyphTextRects out;
    const TStyAlignment alignment = layout.Alignment();
    unsigned drawFlags = textFlags | DT_EXPANDTABS;
    if (multiLine)
        drawFlags |= StyAlignmentDrawFlags(alignment) | DT_WORDBREAK;

    // Text is measured inside the face's size, so word-broken multi-line text wraps at the face
    // width.
    int tw = 0, th = 0;
    if (!text.isEmpty()) {
        TRect t(0, 0, face.Width(), face.Height());
        StyMeasureTextFx(text, caption, drawFlags, 0, !(textFlags & DT_NOPREFIX), multiLine, canvas.Font.Font, t);
        tw = t.Width();
        th = t.Height();
    }
    const int gw = glyph.isNull() ? 0 : glyph.width(), gh = glyph.isNull() ? 0 : glyph.height();
    // Spacing applies only when both text and glyph are present.
    const int sp = (tw > 0 && gw > 0) ? layout.Spacing() : 0;

    const auto* buttonLayout = dynamic_cast<const TStyButtonLayout*>(&layout);
    const bool arrow = buttonLayout && buttonLayout->Arrow();
    const int arrowSize = arrow ? buttonLayout->ArrowSize() : 0;
    // An arrow adds `a` pixels to the text or glyph part it sits beside. Example: arrow size 4 and
    // indent 2 give a = 9 and a 7x4 arrow.
    const int a = arrow ? 2 * arrowSize - 1 + buttonLayout->ArrowIndent() : 0;
    const TStyArrowPosition arrowAt = arrow ? buttonLayout->ArrowPosition() : apRightText;
    const bool arrowOnText = arrow && (arrowAt == apRightText || arrowAt == apLeftText);
    const int twa = tw + (arrowOnText ? a : 0);
    const int gwa = gw + (arrow && !arrowOnText ? a : 0);

    const TStyTextArrange arrange = layout.AlignText2Glyph();
    const bool sideBySide = arrange == taLeft || arrange == taLeftTop || arrange == taRight || arrange == taRightTop;
    int bw, bh, tx = 0, ty = 0, gx = 0, gy = 0;
    // The block holds both parts. The smaller part is centred across the stacking direction, e.g.
    // side by side with th 13 and gh 16 gives bh 16 and ty 1.
    if (sideBySide) {
        bw = twa + sp + gwa;
        bh = std::max(th, gh);
        (th < bh ? ty : gy) = (bh - std::min(th, gh)) / 2;
    } else {
        bw = std::max(twa, gwa);
        bh = th + sp + gh;
        (twa < bw ? tx : gx) = (bw - std::min(twa, gwa)) / 2;
    }
    QPoint textAt, glyphAt;
    switch (arrange) {
    case taLeft:
        textAt = QPoint(0, ty);
        glyphAt = QPoint(twa + sp, gy);
        break;
    case taLeftTop:
        textAt = QPoint(0, ty);
        glyphAt = QPoint(twa + sp, 0);
        break;
    case taRight:
        glyphAt = QPoint(0, gy);
        textAt = QPoint(gwa + sp, ty);
        break;
    case taRightTop:
        glyphAt = QPoint(0, 1);
        textAt = QPoint(gwa + sp, ty);
        break;
    case taTop:
        textAt = QPoint(tx, 0);
        glyphAt = QPoint(gx, th + sp);
        break;
    case taTopLeft:
        textAt = QPoint(tx, 0);
        glyphAt = QPoint(0, th + sp);
        break;
    case taBottom:
        glyphAt = QPoint(gx, 0);
        textAt = QPoint(tx, gh + sp);
        break;
    case taBottomLeft:
        glyphAt = QPoint(0, 0);
        textAt = QPoint(tx, gh + sp);
        break;
    }

    QPoint corner(face.Left, face.Top);
    // Unless offsets are kept, the whole block is aligned in the face by the layout's alignment;
    // otherwise it starts at the face's corner.
    if (!(flags & gtKeepOffsets)) {
        const TRect block = StyAlignTextRect(alignment, face, TRect(0, 0, bw, bh));
        corner = QPoint(block.Left, block.Top);
    }
    glyphAt += corner;
    // Text sits one pixel down-right of its slot; a left arrow then pushes its part right by `a`.
    textAt += corner + QPoint(1, 1);
    // The arrow takes the first `a` pixels of its part on the left, the last on the right.
    if (arrow && arrowAt == apLeftText)
        textAt.rx() += a;
    if (arrow && arrowAt == apLeftGlyph)
        glyphAt.rx() += a;
    const QPoint offset(layout.OffsetX(), layout.OffsetY());
    textAt += offset;
    glyphAt += offset;
    out.Text = TRect(textAt.x(), textAt.y(), textAt.x() + tw, textAt.y() + th);
    out.Glyph = TRect(glyphAt.x(), glyphAt.y(), glyphAt.x() + gw, glyphAt.y() + gh);
    if (flags & gtClipText)
        out.Text = TRect(std::max(out.Text.Left, face.Left), std::max(out.Text.Top, face.Top),
                         std::min(out.Text.Right, face.Right), std::min(out.Text.Bottom, face.Bottom));
    if (arrow) {
        const TRect& part = arrowOnText ? out.Text : out.Glyph;
        const int partHeight = arrowOnText ? th : gh;
        const bool left = arrowAt == apLeftText || arrowAt == apLeftGlyph;
        // A left arrow starts where its part began before that push. A right arrow follows the
        // part's width plus the indent.
        const int x = left ? part.Left - a : part.Left + (arrowOnText ? tw : gw) + buttonLayout->ArrowIndent();
        const int y = part.Top + (partHeight - arrowSize) / 2;
        out.Arrow = TRect(x, y, x + 2 * arrowSize - 1, y + arrowSize);
    }

    if (gw > 0)
        StyDrawTransparent(canvas, out.Glyph.Left, out.Glyph.Top, glyph, transparentColor);
    if (tw > 0 && !(flags & gtNoText)) {
        TStyCanvasStateScope keep(canvas);
        canvas.Brush.Style = bsClear;
        StyDrawTextFx(canvas, text, caption, nullptr, enabled ? tsEnabled : tsDisabled, drawFlags, out.Text);
    }
    if (arrow)
        StyDrawArrow(canvas, out.Arrow.Left, out.Arrow.Top, enabled, true, buttonLayout->ArrowColor(), arrowSize);
    return out;
}
