#pragma once
// Setting objects of borders, fills and bitmap effects that the styled
// controls own and publish: the bevel around labels and panels (with the
// extent it takes from the client area), how an area is filled (brush,
// bitmap, image-list picture, gradient), the alpha blend and the effects
// applied to a bitmap before it is drawn, and the colour, font and
// transparency/XP settings of control states. Each reports a change of a
// value once through OnChange and answers a short summary for design views.
#include "styled/bevels.h"
#include "styled/lists.h"
#include "styled/setting_objects.h"

#include <QFont>
#include <QImage>
#include <QPointer>

// ---------------------------------------------------------------------------
// Bevel

// How the bevel is drawn: its own rings and frames, a standard border, the
// system's edge, or the window border.
enum TStyBevelMode { bmCustom, bmStandard, bmEdge, bmWindows };

// The edge drawn in bmEdge mode.
enum TStyEdgeStyle {
    etRaisedInner, etRaisedOuter, etSunkenInner, etSunkenOuter, etBump, etEtched, etRaised, etSunken
};

// The sides of the edge in bmEdge mode, as bits of a set.
enum TStyFrameSide : uint8_t { fsBottom = 0x1, fsLeft = 0x2, fsRight = 0x4, fsTop = 0x8 };
using TStyFrameSides = uint8_t;
constexpr TStyFrameSides fsAllSides = fsBottom | fsLeft | fsRight | fsTop;

// The border of a label or panel: an outer ring, frames, an inner ring (or a
// shadow), or a standard, edge or window border, then inner frames.
// StyleInner and StyleOuter are coupled through bvShadow: setting one to it
// sets both, leaving it resets the other to bvNone.
class TStyBevel : public TStyObject {
    Q_OBJECT
public:
    explicit TStyBevel(QObject* parent = nullptr) : TStyObject(parent) {}

    TStyBevelStyle StyleInner() const { return styleInner_; }
    void SetStyleInner(TStyBevelStyle v) { SetStyle(styleInner_, styleOuter_, v); }
    TStyBevelStyle StyleOuter() const { return styleOuter_; }
    void SetStyleOuter(TStyBevelStyle v) { SetStyle(styleOuter_, styleInner_, v); }
    uint8_t WidthInner() const { return widthInner_; }
    void SetWidthInner(uint8_t v) { SetValue(widthInner_, v); }
    uint8_t WidthOuter() const { return widthOuter_; }
    void SetWidthOuter(uint8_t v) { SetValue(widthOuter_, v); }
    // Index 0 BorderColor, 1 LightColor, 2 ShadowColor.
    TColor Color(int index) const;
    void SetColor(int index, TColor v);
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor v) { SetColor(0, v); }
    TColor LightColor() const { return lightColor_; }
    void SetLightColor(TColor v) { SetColor(1, v); }
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor v) { SetColor(2, v); }
    // One-pixel frames inside the rings (custom mode) and inside everything.
    uint8_t BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(uint8_t v) { SetValue(borderWidth_, v); }
    uint8_t BorderInnerWidth() const { return borderInnerWidth_; }
    void SetBorderInnerWidth(uint8_t v) { SetValue(borderInnerWidth_, v); }
    TStyFrameSides BorderSides() const { return borderSides_; }
    void SetBorderSides(TStyFrameSides v) { SetValue(borderSides_, TStyFrameSides(v & fsAllSides)); }
    TStyEdgeStyle EdgeStyle() const { return edgeStyle_; }
    void SetEdgeStyle(TStyEdgeStyle v) { SetValue(edgeStyle_, v); }
    TStyBevelMode Mode() const { return mode_; }
    void SetMode(TStyBevelMode v) { SetValue(mode_, v); }
    TStyBorderStyle StandardStyle() const { return standardStyle_; }
    void SetStandardStyle(TStyBorderStyle v) { SetValue(standardStyle_, v); }
    // Set by panels whose window draws the window border itself: bmWindows
    // then takes and draws nothing.
    bool NoWindowsBorder() const { return noWindowsBorder_; }
    void SetNoWindowsBorder(bool v) { SetValue(noWindowsBorder_, v); }

    // Both styles are bvShadow.
    bool IsShadow() const { return mode_ == bmCustom && styleInner_ == bvShadow; }
    // What every side loses (the shadow style: the left and top side).
    int TotalWidth() const;
    // The shadow style's right and bottom extent.
    int ShadowExtent() const;
    // `rect` less the bevel.
    TRect InnerRect(const TRect& rect) const;
    // Draws the bevel into `rect` and returns its inside. With `noFill` the
    // parts that only fill (inner frames, the edge's empty sides, the
    // shadow's corners) are left as they are. Nothing for a total width of 0.
    TRect Paint(TStyCanvas& canvas, const TRect& rect, bool noFill) const;

    void Assign(const TStyObject* source) override;
    // "{Custom style}", "{Standard style}", "{Edged style}" or "{Windows style}".
    QString GetSummary() const override;

private:
    void SetStyle(TStyBevelStyle& field, TStyBevelStyle& other, TStyBevelStyle v);

    TStyBevelStyle styleInner_ = bvNone;
    TStyBevelStyle styleOuter_ = bvNone;
    uint8_t widthInner_ = 1;
    uint8_t widthOuter_ = 1;
    TColor borderColor_ = clBtnFace;
    TColor lightColor_ = clBtnHighlight;
    TColor shadowColor_ = clBtnShadow;
    uint8_t borderInnerWidth_ = 0;
    uint8_t borderWidth_ = 0;
    TStyFrameSides borderSides_ = fsAllSides;
    TStyEdgeStyle edgeStyle_ = etEtched;
    TStyBevelMode mode_ = bmCustom;
    TStyBorderStyle standardStyle_ = lsSingleLowered;
    bool noWindowsBorder_ = false;
};

// ---------------------------------------------------------------------------
// Fills

enum TStyFillStyle { sfNone, sfBrushBitmap, sfBrush, sfBitmap, sfBitmapList, sfGradient };
// How a bitmap covers the area: at its place, centred, stretched or tiled.
enum TStyTileMode { tmNone, tmCenter, tmStretch, tmTile };

// The brush of sfBrush: a colour, solid, clear or hatched (hatch lines in
// the colour over the background colour).
enum TStyFillBrushStyle { fbSolid, fbClear, fbHorizontal, fbVertical, fbFDiagonal, fbBDiagonal, fbCross, fbDiagCross };

class TStyFillBrush : public TStyObject {
    Q_OBJECT
public:
    explicit TStyFillBrush(QObject* parent = nullptr) : TStyObject(parent) {}

    TColor Color() const { return color_; }
    void SetColor(TColor v) { SetValue(color_, v); }
    TStyFillBrushStyle Style() const { return style_; }
    void SetStyle(TStyFillBrushStyle v) { SetValue(style_, v); }

    // The canvas brush: a hatch becomes an 8 x 8 pattern on `background`.
    TStyBrush CanvasBrush(TColor background) const;

    void Assign(const TStyObject* source) override;

private:
    TColor color_ = clWhite;
    TStyFillBrushStyle style_ = fbSolid;
};

// What fills a shape: a bitmap (also as a brush pattern), a picture taken
// from an image list, a gradient or a brush, by Style.
class TStyShapeFill : public TStyObject {
    Q_OBJECT
public:
    explicit TStyShapeFill(QObject* parent = nullptr);

    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& bitmap);
    // The image-list picture of sfBitmapList, kept by its owner.
    const QImage& ListBitmap() const { return listBitmap_; }
    void SetListBitmap(const QImage& bitmap);
    TStyGradient* Gradient() const { return gradient_; }
    void SetGradient(const TStyGradient* v) { gradient_->Assign(v); }
    TStyFillStyle Style() const { return style_; }
    void SetStyle(TStyFillStyle v) { SetValue(style_, v); }
    TStyTileMode TileMode() const { return tileMode_; }
    void SetTileMode(TStyTileMode v) { SetValue(tileMode_, v); }

    void Assign(const TStyObject* source) override;
    // "{Disabled}", "{BitmapBrush}", "{Brush}", "{Bitmap}", "{BitmapList}" or "{Gradient}".
    QString GetSummary() const override;

protected:
    TStyShapeFill(QObject* parent, TStyFillStyle style);
    // Every field of `s`, without a report.
    void CopyFill(const TStyShapeFill& s);

private:
    QImage bitmap_;
    QImage listBitmap_;
    TStyGradient* gradient_;
    TStyFillStyle style_ = sfBrush;
    TStyTileMode tileMode_ = tmTile;
};

enum TStyFillOption : uint8_t { foFillInner = 0x1, foQuickDraw = 0x2, foGrUseBitmap = 0x4 };
using TStyFillOptions = uint8_t;

// A shape fill with its brush and the placement of an untiled bitmap; fills
// a rectangle of a canvas.
class TStyFillObject : public TStyShapeFill {
    Q_OBJECT
public:
    explicit TStyFillObject(QObject* parent = nullptr);

    TStyFillBrush* Brush() const { return brush_; }
    void SetBrush(const TStyFillBrush* v) { brush_->Assign(v); }
    // foFillInner: the background under a bitmap; foQuickDraw: bitmaps drawn
    // opaque; foGrUseBitmap: gradients painted off-screen first.
    TStyFillOptions Options() const { return options_; }
    void SetOptions(TStyFillOptions v) { SetValue(options_, v); }
    // Where a tmNone bitmap lies, then moved by OffsetX, OffsetY.
    TStyAlignment Alignment() const { return alignment_; }
    void SetAlignment(TStyAlignment v) { SetValue(alignment_, v); }
    int OffsetX() const { return offsetX_; }
    void SetOffsetX(int v) { SetValue(offsetX_, v); }
    int OffsetY() const { return offsetY_; }
    void SetOffsetY(int v) { SetValue(offsetY_, v); }

    // Fills `rect`; false when nothing was drawn or the bitmap was missing.
    bool Fill(TStyCanvas& canvas, const TRect& rect, TColor background) const;

    void Assign(const TStyObject* source) override;

private:
    void FillBitmap(TStyCanvas& canvas, const TRect& rect, const QImage& bitmap, TColor background) const;

    TStyFillBrush* brush_;
    TStyFillOptions options_ = foFillInner | foGrUseBitmap;
    TStyAlignment alignment_ = agTopLeft;
    int offsetX_ = 0;
    int offsetY_ = 0;
};

// ---------------------------------------------------------------------------
// Bitmap effects

// The alpha blend of an effect: a fill (a brush, gradient, bitmap or a
// picture of an image list) laid over the bitmap with Strength as the
// bitmap's weight. The picture is taken from the list again whenever the
// list, ImageIndex or ListIndex changes.
class TStyAlphaObject : public TStyObject {
    Q_OBJECT
public:
    explicit TStyAlphaObject(QObject* parent = nullptr);

    TStyCustomImageList* ImageList() const { return list_.List(); }
    void SetImageList(TStyCustomImageList* list);
    // Index 0 ImageIndex, 1 ListIndex.
    int Index(int index) const { return index == 0 ? imageIndex_ : listIndex_; }
    void SetIndex(int index, int v);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int v) { SetIndex(0, v); }
    int ListIndex() const { return listIndex_; }
    void SetListIndex(int v) { SetIndex(1, v); }
    float Strength() const { return strength_; }
    void SetStrength(float v) { SetValue(strength_, v); }
    // Stored only when it differs from 0.6 at six decimals.
    bool StrengthStored() const;
    TStyFillObject* FillObject() const { return fill_; }
    void SetFillObject(const TStyFillObject* v) { fill_->Assign(v); }
    // The stored reference to a list of the global container ("StyBML30",
    // "StyIML30"; empty for any other list); reading any other name clears the list.
    QString Internal() const;
    void SetInternal(const QString& name);

    // The fill has a style: the blend is applied.
    bool Enabled() const { return fill_->Style() != sfNone; }

    void Assign(const TStyObject* source) override;
    // "{Enabled (bmp|grad|brush), strength: 0.600}" or "{Disabled}".
    QString GetSummary() const override;

private:
    // Reports one change.
    void LoadPicture();

    TStyImageListLink list_;
    int imageIndex_ = 0;
    int listIndex_ = 0;
    float strength_ = 0.6f;
    TStyFillObject* fill_;
};

// Brightness added to every colour byte.
using TStyBrightness = int;

// Effects applied, in this order, to a bitmap before a control draws it:
// mirror, upside down, grey, inverted, brightness, alpha blend. With
// Buffered the result is kept and drawn again until the buffer is
// invalidated (by any change of the settings, or by the control).
class TStyBitmapEffectObject : public TStyObject {
    Q_OBJECT
public:
    explicit TStyBitmapEffectObject(QObject* parent = nullptr);

    TStyAlphaObject* AlphaBlend() const { return alpha_; }
    void SetAlphaBlend(const TStyAlphaObject* v) { alpha_->Assign(v); }
    // Index 0 FlipVertical, 1 FlipHorizontal, 2 GrayScale, 3 Invert, 4 Buffered.
    bool Flag(int index) const { return flags_[index]; }
    void SetFlag(int index, bool v);
    // Each row mirrored left to right.
    bool FlipVertical() const { return flags_[0]; }
    void SetFlipVertical(bool v) { SetFlag(0, v); }
    // The rows in reverse order.
    bool FlipHorizontal() const { return flags_[1]; }
    void SetFlipHorizontal(bool v) { SetFlag(1, v); }
    bool GrayScale() const { return flags_[2]; }
    void SetGrayScale(bool v) { SetFlag(2, v); }
    bool Invert() const { return flags_[3]; }
    void SetInvert(bool v) { SetFlag(3, v); }
    bool Buffered() const { return flags_[4]; }
    void SetBuffered(bool v) { SetFlag(4, v); }
    TStyBrightness Brightness() const { return brightness_; }
    void SetBrightness(TStyBrightness v) { SetValue(brightness_, v); }

    // Any effect is on.
    bool Enabled() const;

    // `sourceRect` of `source` copied into `dest` at (0, 0), sized as
    // `destRect`, and the effects applied there. A null `dest` becomes a
    // 24-bit bitmap of that size; any other must be 24-bit when an effect
    // is on (EStyWrongPixelFormat). With a valid buffer the buffer is drawn
    // instead.
    void Apply(const QImage& source, const TRect& sourceRect, const TRect& destRect, QImage& dest);
    void InvalidateBuffer() { bufferValid_ = false; }
    bool BufferValid() const { return bufferValid_; }
    const QImage& Buffer() const { return buffer_; }

    // A changed setting also invalidates the buffer.
    void DoChange() override;
    void Assign(const TStyObject* source) override;
    // The effects that are on, from "alpha", "FV", "FH", "GS", "INV", "B",
    // joined by ","; "{Disabled}" for none.
    QString GetSummary() const override;

private:
    TStyAlphaObject* alpha_;
    bool flags_[5] = {false, false, false, false, false};
    TStyBrightness brightness_ = 0;
    QImage buffer_;
    bool bufferValid_ = false;
};

// ---------------------------------------------------------------------------
// Colour and control settings of a control state

class TStyColorObject : public TStyObject {
    Q_OBJECT
public:
    explicit TStyColorObject(QObject* parent = nullptr) : TStyObject(parent) {}

    TColor Color() const { return color_; }
    void SetColor(TColor v) { SetValue(color_, v); }

    void Assign(const TStyObject* source) override;

private:
    TColor color_ = clBtnFace;
};

// The font of a control state: a font and its colour.
class TStyFontSetting : public TStyObject {
    Q_OBJECT
public:
    explicit TStyFontSetting(QObject* parent = nullptr) : TStyObject(parent) {}

    QFont Font() const { return font_; }
    void SetFont(const QFont& f) { SetValue(font_, f); }
    TColor Color() const { return color_; }
    void SetColor(TColor v) { SetValue(color_, v); }

    void Assign(const TStyObject* source) override;

private:
    QFont font_;
    TColor color_ = clWindowText;
};

class TStyCtlSettings : public TStyObject {
    Q_OBJECT
public:
    explicit TStyCtlSettings(QObject* parent = nullptr) : TStyObject(parent) {}

    // Index 0 Transparent, 1 CtlXP.
    bool Flag(int index) const { return index == 0 ? transparent_ : ctlXP_; }
    void SetFlag(int index, bool v) { SetValue(index == 0 ? transparent_ : ctlXP_, v); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { SetFlag(0, v); }
    bool CtlXP() const { return ctlXP_; }
    void SetCtlXP(bool v) { SetFlag(1, v); }

    void Assign(const TStyObject* source) override;

private:
    bool transparent_ = false;
    bool ctlXP_ = true;
};
