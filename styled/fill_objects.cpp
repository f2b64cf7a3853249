// The bevel with its geometry and painting, the fills, and the colour and
// control settings of control states.
#include "styled/fill_objects.h"

#include "styled/bitmap24_operations.h"
#include "styled/blits.h"
#include "styled/effect_text.h"
#include "styled/gradient_paint.h"

#include <QStringList>
#include <cmath>

namespace {

// Runs `copy` for a source of the same class (or a descendant) and reports
// once; anything else goes to the base (itself: nothing; unrelated: the
// assignment error).
template <typename T, typename Copy>
bool AssignSame(TStyObject* self, const TStyObject* source, Copy copy)
{
    // A source that is this object, or is not a T, returns false and is passed by the caller to
    // its base Assign. copy runs between BeginUpdate and EndUpdate(true), so the copied fields
    // change without notice of their own.
    auto* s = dynamic_cast<const T*>(source);
    if (!s || s == self)
        return false;
    self->BeginUpdate();
    copy(*s);
    self->EndUpdate(true);
    return true;
}

unsigned EdgeType(TStyEdgeStyle style)
{
    // Indexed directly by the style, so TStyEdgeStyle must be one of these eight values in this
    // order.
    static constexpr unsigned types[] = {BDR_RAISEDINNER, BDR_RAISEDOUTER, BDR_SUNKENINNER, BDR_SUNKENOUTER,
                                         EDGE_BUMP,       EDGE_ETCHED,     EDGE_RAISED,     EDGE_SUNKEN};
    return types[style];
}

unsigned SideFlags(TStyFrameSides sides)
{
    // Each TStyFrameSides bit maps to the matching BF_ flag. No sides gives 0.
    unsigned f = 0;
    if (sides & fsBottom)
        f |= BF_BOTTOM;
    if (sides & fsLeft)
        f |= BF_LEFT;
    if (sides & fsRight)
        f |= BF_RIGHT;
    if (sides & fsTop)
        f |= BF_TOP;
    return f;
}

// A frame style's ring is one pixel wider than its width.
int RingWidth(TStyBevelStyle style, int width)
{
    // For example, bvFrameRaised of width 2 takes 3 pixels, and bvNone takes none whatever its
    // width.
    if (style == bvNone)
        return 0;
    return width + (style == bvFrameLowered || style == bvFrameRaised ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------
// TStyBevel

TColor TStyBevel::Color(int index) const
{
    // Index 0 is the border colour, 1 the light colour, and any other index the shadow colour.
    // SetColor uses the same mapping.
    return index == 0 ? borderColor_ : index == 1 ? lightColor_ : shadowColor_;
}

void TStyBevel::SetColor(int index, TColor v)
{
    SetValue(index == 0 ? borderColor_ : index == 1 ? lightColor_ : shadowColor_, v);
}

void TStyBevel::SetStyle(TStyBevelStyle& field, TStyBevelStyle& other, TStyBevelStyle v)
{
    // bvShadow is held by both styles at once. Setting either to bvShadow sets the other too.
    // Leaving bvShadow sets the other to bvNone.
    if (field == v)
        return;
    const TStyBevelStyle old = field;
    field = v;
    if (v == bvShadow)
        other = bvShadow;
    else if (old == bvShadow)
        other = bvNone;
    DoChange();
}

int TStyBevel::TotalWidth() const
{
    // Room taken from each side in every mode. For custom, bvRaised outer width 1, border 2,
    // bvFrameLowered inner width 1 and inner frames 0 give 2 + 0 + 1 + 2 = 5. Edge mode adds 2
    // when any side is set. Windows mode takes nothing when the panel's no-border switch is on.
    switch (mode_) {
    case bmCustom:
        if (IsShadow())
            return widthInner_ + borderInnerWidth_;
        return borderWidth_ + borderInnerWidth_ + RingWidth(styleOuter_, widthOuter_)
            + RingWidth(styleInner_, widthInner_);
    case bmStandard:
        return StyBorderWidth(standardStyle_) + borderInnerWidth_;
    case bmEdge:
        return (borderSides_ ? 2 : 0) + borderInnerWidth_;
    case bmWindows:
        return noWindowsBorder_ ? 0 : borderInnerWidth_ + 2;
    }
    return 0;
}

// Shadow mode is uneven. InnerRect insets the left and top by widthInner_ + borderInnerWidth_ and
// the right and bottom by this, which is wider by widthOuter_.
int TStyBevel::ShadowExtent() const { return widthInner_ + widthOuter_ + borderInnerWidth_; }

TRect TStyBevel::InnerRect(const TRect& rect) const
{
    if (IsShadow()) {
        const int lt = widthInner_ + borderInnerWidth_, rb = ShadowExtent();
        return TRect(rect.Left + lt, rect.Top + lt, rect.Right - rb, rect.Bottom - rb);
    }
    return rect.Shrunk(TotalWidth());
}

TRect TStyBevel::Paint(TStyCanvas& canvas, const TRect& rect, bool noFill) const
{
    TRect r = rect;
    // With no width nothing is drawn and rect comes back unchanged. Otherwise the returned
    // rectangle is what is left inside the borders.
    if (TotalWidth() == 0)
        return r;
    TStyCanvasStateScope keep(canvas);
    // The caller's brush: the background of the shadow's corners and the edge's empty sides.
    const TStyBrush back = canvas.Brush;
    // Paints count one-pixel frames in the border colour, each inside the last. r shrinks even
    // when draw is false, so noFill still reserves the inner frames' room.
    auto frames = [&](int count, bool draw) {
        canvas.Brush = TStyBrush{borderColor_, bsSolid, {}};
        for (int i = 0; i < count; ++i) {
            if (draw)
                canvas.FrameRect(r);
            r = r.Shrunk(1);
        }
    };
    switch (mode_) {
    case bmCustom:
        if (IsShadow()) {
            StyDrawShadowFrame(canvas, r, borderColor_, noFill, widthInner_, widthOuter_, back.Color, shadowColor_);
        } else {
            // Drawn from the outside in: outer bevel, then border frames, then inner bevel.
            StyDrawBevel(canvas, r, styleOuter_, lightColor_, shadowColor_, widthOuter_);
            frames(borderWidth_, true);
            StyDrawBevel(canvas, r, styleInner_, lightColor_, shadowColor_, widthInner_);
        }
        break;
    case bmStandard:
        StyDrawStdBorder(canvas, r, standardStyle_, 0);
        break;
    case bmWindows:
        StyDrawStdBorder(canvas, r, lsWindowBorder, 0);
        break;
    case bmEdge:
        if (borderSides_) {
            TRect edge = r;
            // Sides without an edge are filled two pixels deep with the caller's brush unless
            // noFill is set. r then shrinks by 2 on every side, as TotalWidth counts.
            canvas.DrawEdge(edge, EdgeType(edgeStyle_), SideFlags(borderSides_));
            if (!noFill) {
                canvas.Brush = back;
                if (!(borderSides_ & fsLeft))
                    canvas.FillRect(TRect(r.Left, r.Top, r.Left + 2, r.Bottom));
                if (!(borderSides_ & fsTop))
                    canvas.FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 2));
                if (!(borderSides_ & fsRight))
                    canvas.FillRect(TRect(r.Right - 2, r.Top, r.Right, r.Bottom));
                if (!(borderSides_ & fsBottom))
                    canvas.FillRect(TRect(r.Left, r.Bottom - 2, r.Right, r.Bottom));
            }
            r = r.Shrunk(2);
        }
        break;
    }
    // The inner frames are always taken out of r but painted only when filling.
    frames(borderInnerWidth_, !noFill);
    return r;
}

void TStyBevel::Assign(const TStyObject* source)
{
    // The Windows-border switch belongs to the owning panel and is kept.
    if (!AssignSame<TStyBevel>(this, source, [this](const TStyBevel& s) {
            // Fields are written directly, so the only change notice is the one from EndUpdate in
            // AssignSame.
            styleInner_ = s.styleInner_;
            styleOuter_ = s.styleOuter_;
            widthInner_ = s.widthInner_;
            widthOuter_ = s.widthOuter_;
            borderColor_ = s.borderColor_;
            lightColor_ = s.lightColor_;
            shadowColor_ = s.shadowColor_;
            borderInnerWidth_ = s.borderInnerWidth_;
            borderWidth_ = s.borderWidth_;
            borderSides_ = s.borderSides_;
            edgeStyle_ = s.edgeStyle_;
            mode_ = s.mode_;
            standardStyle_ = s.standardStyle_;
        }))
        TStyObject::Assign(source);
}

QString TStyBevel::GetSummary() const
{
    static const char* const words[] = {"Custom style", "Standard style", "Edged style", "Windows style"};
    // words is indexed by mode_, so the four modes must keep this order.
    return QStringLiteral("{%1}").arg(QLatin1String(words[mode_]));
}

// ---------------------------------------------------------------------------
// Brush

TStyBrush TStyFillBrush::CanvasBrush(TColor background) const
{
    // Solid and clear keep a plain brush in color_. Every hatch becomes an 8 x 8 image in the
    // background colour with color_ lines: horizontal on row 7, vertical on column 7, diagonals on
    // (i, i) and (7 - i, i). The cross styles combine two of these.
    if (style_ == fbSolid)
        return TStyBrush{color_, bsSolid, {}};
    if (style_ == fbClear)
        return TStyBrush{color_, bsClear, {}};
    // The system's hatches are 8 x 8 patterns aligned to the surface's origin.
    QImage p(8, 8, QImage::Format_RGB32);
    p.fill(StyToQColor(background));
    const QRgb ink = StyToQRgb(color_);
    for (int i = 0; i < 8; ++i) {
        if (style_ == fbHorizontal || style_ == fbCross)
            p.setPixel(i, 7, ink);
        if (style_ == fbVertical || style_ == fbCross)
            p.setPixel(7, i, ink);
        if (style_ == fbFDiagonal || style_ == fbDiagCross)
            p.setPixel(i, i, ink);
        if (style_ == fbBDiagonal || style_ == fbDiagCross)
            p.setPixel(7 - i, i, ink);
    }
    // The pattern brush is solid, so the pattern's background pixels are painted too.
    return TStyBrush{color_, bsSolid, p};
}

void TStyFillBrush::Assign(const TStyObject* source)
{
    if (!AssignSame<TStyFillBrush>(this, source, [this](const TStyFillBrush& s) {
            color_ = s.color_;
            style_ = s.style_;
        }))
        TStyObject::Assign(source);
}

// ---------------------------------------------------------------------------
// TStyShapeFill

TStyShapeFill::TStyShapeFill(QObject* parent) : TStyShapeFill(parent, sfBrush) {}

TStyShapeFill::TStyShapeFill(QObject* parent, TStyFillStyle style)
    : TStyObject(parent), gradient_(new TStyGradient(this)), style_(style)
{
    // The owned gradient's changes are reported as this fill's own change.
    gradient_->OnChange = [this](QObject*) { DoChange(); };
}

void TStyShapeFill::SetBitmap(const QImage& bitmap)
{
    // Setting a bitmap always reports a change, without comparing it to the old one.
    bitmap_ = bitmap;
    DoChange();
}

void TStyShapeFill::SetListBitmap(const QImage& bitmap)
{
    listBitmap_ = bitmap;
    DoChange();
}

void TStyShapeFill::CopyFill(const TStyShapeFill& s)
{
    // Copies without notifying. Both Assign overrides run it inside AssignSame's update bracket.
    bitmap_ = s.bitmap_;
    listBitmap_ = s.listBitmap_;
    gradient_->Assign(s.gradient_);
    style_ = s.style_;
    tileMode_ = s.tileMode_;
}

void TStyShapeFill::Assign(const TStyObject* source)
{
    if (!AssignSame<TStyShapeFill>(this, source, [this](const TStyShapeFill& s) { CopyFill(s); }))
        TStyObject::Assign(source);
}

QString TStyShapeFill::GetSummary() const
{
    static const char* const words[] = {"Disabled", "BitmapBrush", "Brush", "Bitmap", "BitmapList", "Gradient"};
    return QStringLiteral("{%1}").arg(QLatin1String(words[style_]));
}

// ---------------------------------------------------------------------------
// TStyFillObject

TStyFillObject::TStyFillObject(QObject* parent) : TStyShapeFill(parent, sfNone), brush_(new TStyFillBrush(this))
{
    brush_->OnChange = [this](QObject*) { DoChange(); };
}

void TStyFillObject::Assign(const TStyObject* source)
{
    // The fill part goes through CopyFill. The brush is copied by its own Assign, then the
    // options, alignment and offsets.
    if (!AssignSame<TStyFillObject>(this, source, [this](const TStyFillObject& s) {
            CopyFill(s);
            brush_->Assign(s.brush_);
            options_ = s.options_;
            alignment_ = s.alignment_;
            offsetX_ = s.offsetX_;
            offsetY_ = s.offsetY_;
        }))
        TStyShapeFill::Assign(source);
}

bool TStyFillObject::Fill(TStyCanvas& canvas, const TRect& rect, TColor background) const
{
    TStyCanvasStateScope keep(canvas);
    // Returns true when the fill painted rect. It returns false for sfNone, for a missing bitmap,
    // and for a clear brush, though the clear brush is still applied.
    switch (Style()) {
    case sfNone:
        return false;
    case sfBrushBitmap:
        if (Bitmap().isNull())
            return false;
        canvas.Brush = TStyBrush{clWhite, bsSolid, Bitmap()};
        canvas.FillRect(rect);
        return true;
    case sfBrush:
        canvas.Brush = brush_->CanvasBrush(background);
        canvas.FillRect(rect);
        return canvas.Brush.Style != bsClear;
    case sfBitmap:
    case sfBitmapList: {
        const QImage& bitmap = Style() == sfBitmap ? Bitmap() : ListBitmap();
        // A missing bitmap still gets the background under foFillInner, yet reports false.
        if (bitmap.isNull()) {
            if (options_ & foFillInner) {
                canvas.Brush = TStyBrush{background, bsSolid, {}};
                canvas.FillRect(rect);
            }
            return false;
        }
        FillBitmap(canvas, rect, bitmap, background);
        return true;
    }
    case sfGradient: {
        const TStyGradient* g = Gradient();
        // foGrUseBitmap asks for offscreen gradient painting, and the gradient's palette
        // realisation adds dfPalette.
        const unsigned flags = (options_ & foGrUseBitmap ? dfOffscreen : 0u) | (g->PaletteRealize() ? dfPalette : 0u);
        StyGradientPaint(canvas, rect, g->Style(), 0, flags, g->Palette(), &g->ColorTable());
        return true;
    }
    }
    return false;
}

void TStyFillObject::FillBitmap(TStyCanvas& canvas, const TRect& rect, const QImage& bitmap, TColor background) const
{
    // foQuickDraw drops dfTransparent. Without it the bitmap is drawn transparently.
    const unsigned flags = options_ & foQuickDraw ? 0u : unsigned(dfTransparent);
    auto fillBackground = [&] {
        if (options_ & foFillInner) {
            canvas.Brush = TStyBrush{background, bsSolid, {}};
            canvas.FillRect(rect);
        }
    };
    TRect covered;
    // Only tmNone and tmCenter fill the background first. tmNone places the bitmap by alignment_
    // and then shifts it by the offsets. A 16 x 16 bitmap centred (alignment 4) in a 100 x 50 rect
    // at 0,0 lands at 42,17 before the shift.
    switch (TileMode()) {
    case tmNone: {
        fillBackground();
        TRect at = StyAlignTextRect(alignment_, rect, TRect(0, 0, bitmap.width(), bitmap.height()));
        at = at.Translated(offsetX_, offsetY_);
        StyDrawBitmapPalette(canvas, at, bitmap, covered, 0, flags);
        break;
    }
    case tmCenter:
        fillBackground();
        StyDrawBitmapPalette(canvas, rect, bitmap, covered, bmCenter, flags);
        break;
    case tmStretch:
        StyDrawBitmapPalette(canvas, rect, bitmap, covered, bmStretch, flags);
        break;
    case tmTile:
        StyDrawBitmapPalette(canvas, rect, bitmap, covered, bmTile, flags);
        break;
    }
}

// ---------------------------------------------------------------------------
// TStyAlphaObject

TStyAlphaObject::TStyAlphaObject(QObject* parent) : TStyObject(parent), fill_(new TStyFillObject(this))
{
    // The owned fill's changes are reported as this object's. A change to the image list instead
    // reloads the picture into the fill's list bitmap.
    fill_->OnChange = [this](QObject*) { DoChange(); };
    list_.OnChange = [this](QObject*) { LoadPicture(); };
    // A list that goes away takes its picture with it.
    list_.OnGone = [this] { LoadPicture(); };
}

void TStyAlphaObject::SetImageList(TStyCustomImageList* list)
{
    // The picture is reloaded only when SetList reports that the list really changed.
    if (list_.SetList(list))
        LoadPicture();
}

void TStyAlphaObject::SetIndex(int index, int v)
{
    // Index 0 sets imageIndex_ and any other index sets listIndex_. The picture is reloaded only
    // for a new value.
    int& field = index == 0 ? imageIndex_ : listIndex_;
    if (field == v)
        return;
    field = v;
    LoadPicture();
}

void TStyAlphaObject::LoadPicture()
{
    // With no list the list bitmap is cleared. SetListBitmap's change notice reaches this object
    // through the fill's OnChange.
    fill_->SetListBitmap(ImageList() ? ImageList()->Image(listIndex_, imageIndex_) : QImage());
}

// Strength is stored unless it equals 0.6 to six decimals. Rounding keeps a near value such as
// 0.6000000001 from counting as different.
bool TStyAlphaObject::StrengthStored() const { return std::llround(strength_ * 1e6) != 600000; }

// The image list is saved by its global name and found again by name through SetInternal.
QString TStyAlphaObject::Internal() const { return StyGlobalListName(ImageList()); }

void TStyAlphaObject::SetInternal(const QString& name) { SetImageList(StyGlobalListByName(name)); }

void TStyAlphaObject::Assign(const TStyObject* source)
{
    if (!AssignSame<TStyAlphaObject>(this, source, [this](const TStyAlphaObject& s) {
            // The indexes are copied directly. LoadPicture runs after SetImageList because
            // SetImageList reloads only when the list itself differs.
            imageIndex_ = s.imageIndex_;
            listIndex_ = s.listIndex_;
            strength_ = s.strength_;
            fill_->Assign(s.fill_);
            SetImageList(s.ImageList());
            LoadPicture();
        }))
        TStyObject::Assign(source);
}

QString TStyAlphaObject::GetSummary() const
{
    if (!Enabled())
        return QStringLiteral("{Disabled}");
    const TStyFillStyle style = fill_->Style();
    // Any fill other than gradient or brush is summarised as bmp. Strength is shown with three
    // decimals.
    const char* kind = style == sfGradient ? "grad" : style == sfBrush ? "brush" : "bmp";
    return QStringLiteral("{Enabled (%1), strength: %2}")
        .arg(QLatin1String(kind), QString::number(static_cast<double>(strength_), 'f', 3));
}

// ---------------------------------------------------------------------------
// TStyBitmapEffectObject

TStyBitmapEffectObject::TStyBitmapEffectObject(QObject* parent)
    : TStyObject(parent), alpha_(new TStyAlphaObject(this))
{
    alpha_->OnChange = [this](QObject*) { DoChange(); };
}

void TStyBitmapEffectObject::SetFlag(int index, bool v)
{
    // Flag 4 also drops the kept buffer image. Every change goes through DoChange, which marks the
    // buffer out of date.
    if (flags_[index] == v)
        return;
    flags_[index] = v;
    if (index == 4)
        buffer_ = QImage();
    DoChange();
}

bool TStyBitmapEffectObject::Enabled() const
{
    // Flag 4 is not checked here, so buffering on its own does not enable the effect.
    return alpha_->Enabled() || flags_[0] || flags_[1] || flags_[2] || flags_[3] || brightness_ != 0;
}

void TStyBitmapEffectObject::DoChange()
{
    // Changes reported by the alpha object arrive here too, so any settings change invalidates the
    // buffered result before notifying.
    bufferValid_ = false;
    TStyObject::DoChange();
}

void TStyBitmapEffectObject::Apply(const QImage& source, const TRect& sourceRect, const TRect& destRect,
                                   QImage& dest)
{
    const int w = destRect.Width(), h = destRect.Height();
    // An empty dest is created at destRect's size, 24-bit and white. A zero-sized destRect leaves
    // dest empty and nothing is done.
    if (dest.isNull() && w > 0 && h > 0) {
        dest = QImage(w, h, QImage::Format_RGB888);
        dest.fill(Qt::white);
    }
    if (dest.isNull())
        return;
    // A valid buffer is drawn at 0,0 in place of recomputing. It holds the size of the run that
    // saved it.
    if (Buffered() && bufferValid_) {
        TStyCanvas c(&dest);
        c.Draw(0, 0, buffer_);
        return;
    }
    {
        // The canvas is closed before the 24-bit operations below work on dest's pixels.
        TStyCanvas c(&dest);
        c.CopyRect(TRect(0, 0, w, h), source, sourceRect);
    }
    // The steps run in a fixed order: flips, grey scale, inversion, brightness, then the alpha
    // overlay. So brightness acts on the already inverted image.
    if (FlipVertical())
        StyMirrorRows24(dest);
    if (FlipHorizontal())
        StyReverseRows24(dest);
    if (GrayScale())
        StyGrayScale24(dest);
    if (Invert())
        StyInvert24(dest);
    if (brightness_ != 0)
        StyBrightness24(dest, brightness_);
    if (alpha_->Enabled()) {
        // The overlay is two pixels larger each way and prefilled white, so whatever the fill
        // leaves unpainted blends as white. StyAlphaBlend24 mixes it into dest at the alpha
        // object's strength, with dest as both input and output.
        QImage overlay(w + 2, h + 2, QImage::Format_RGB888);
        overlay.fill(Qt::white);
        {
            TStyCanvas c(&overlay);
            alpha_->FillObject()->Fill(c, TRect(0, 0, w + 2, h + 2), clWhite);
        }
        StyAlphaBlend24(dest, overlay, alpha_->Strength(), dest);
    }
    if (Buffered()) {
        // The w x h result is kept, so later calls with unchanged settings only draw it.
        buffer_ = dest.copy(0, 0, w, h);
        bufferValid_ = true;
    }
}

void TStyBitmapEffectObject::Assign(const TStyObject* source)
{
    if (!AssignSame<TStyBitmapEffectObject>(this, source, [this](const TStyBitmapEffectObject& s) {
            // All five flags are copied. A source without flag 4 clears the kept image.
            alpha_->Assign(s.alpha_);
            for (int i = 0; i < 5; ++i)
                flags_[i] = s.flags_[i];
            if (!flags_[4])
                buffer_ = QImage();
            brightness_ = s.brightness_;
        }))
        TStyObject::Assign(source);
}

QString TStyBitmapEffectObject::GetSummary() const
{
    QStringList on;
    if (alpha_->Enabled())
        on << QStringLiteral("alpha");
    // Flags 0 to 3 appear under these short names after alpha, and B marks a non-zero brightness.
    // Alpha with grey scale gives {alpha,GS}.
    const char* names[] = {"FV", "FH", "GS", "INV"};
    for (int i = 0; i < 4; ++i)
        if (flags_[i])
            on << QLatin1String(names[i]);
    if (brightness_ != 0)
        on << QStringLiteral("B");
    return on.isEmpty() ? QStringLiteral("{Disabled}") : QStringLiteral("{%1}").arg(on.join(QLatin1Char(',')));
}

// ---------------------------------------------------------------------------
// Colour and control settings

void TStyColorObject::Assign(const TStyObject* source)
{
    // Same pattern as the fills: the fields are copied inside one update, and other sources go to
    // TStyObject::Assign.
    if (!AssignSame<TStyColorObject>(this, source, [this](const TStyColorObject& s) { color_ = s.color_; }))
        TStyObject::Assign(source);
}

void TStyFontSetting::Assign(const TStyObject* source)
{
    if (!AssignSame<TStyFontSetting>(this, source, [this](const TStyFontSetting& s) {
            // Font and colour are copied together, with one change notice for both.
            font_ = s.font_;
            color_ = s.color_;
        }))
        TStyObject::Assign(source);
}

void TStyCtlSettings::Assign(const TStyObject* source)
{
    if (!AssignSame<TStyCtlSettings>(this, source, [this](const TStyCtlSettings& s) {
            // Only the transparency and XP switches are copied.
            transparent_ = s.transparent_;
            ctlXP_ = s.ctlXP_;
        }))
        TStyObject::Assign(source);
}
