#pragma once
// Setting objects: small value holders a styled control owns and publishes
// (glyph and text layout, button layout, 3D and effect captions, gradients).
// Each reports a change of a value through one OnChange; setting a value it
// already holds reports nothing. Also the controller with change links that
// lets many clients listen to one shared component.
#include "styled/component_base.h"
#include "styled/gradient_colors.h"

#include <QList>
#include <QString>
#include <memory>

// The root of the setting objects.
class TStyObject : public QObject {
    Q_OBJECT
public:
    explicit TStyObject(QObject* parent = nullptr) : QObject(parent) {}

    // The owner's handler, called with this object.
    TNotifyEvent OnChange;

    void BeginUpdate() { locked_ = true; }
    // Unlocks (no nesting count) and reports one change when `notify`.
    void EndUpdate(bool notify);
    bool Locked() const { return locked_; }

    virtual void Change() { DoChange(); }
    // OnChange with this object, unless locked.
    virtual void DoChange();

    // Copies every setting of `source` (same class or a descendant) and
    // reports once; copying itself does nothing; an unrelated class raises
    // the assignment error.
    virtual void Assign(const TStyObject* source);
    // One line for tools and design views.
    virtual QString GetSummary() const { return QString(); }

protected:
    // Stores a differing value and reports the change.
    template <typename T>
    void SetValue(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        DoChange();
    }

private:
    bool locked_ = false;
};

class TStyBaseController;

// One listener of a controller.
class TStyChangeLink {
public:
    TStyChangeLink() = default;
    ~TStyChangeLink();
    TStyChangeLink(const TStyChangeLink&) = delete;
    TStyChangeLink& operator=(const TStyChangeLink&) = delete;

    // The controller it is registered with, or none.
    TStyBaseController* Sender() const { return sender_; }
    // Called with the controller.
    TNotifyEvent OnChange;
    void Change();

private:
    friend class TStyBaseController;
    TStyBaseController* sender_ = nullptr;
};

// A shared non-visual component whose changes reach its own OnChange and then
// every registered link, in the order they registered.
class TStyBaseController : public TStyCustomComponent {
    Q_OBJECT
public:
    explicit TStyBaseController(QObject* owner = nullptr) : TStyCustomComponent(owner) {}
    ~TStyBaseController() override;

    void RegisterChanges(TStyChangeLink* link);
    void UnregisterChanges(TStyChangeLink* link);
    int LinkCount() const { return static_cast<int>(links_.size()); }

    // Nothing while locked or loading.
    void NotifyChanges() override;

private:
    QList<TStyChangeLink*> links_;
};

// Where a button puts its glyph and its text.
class TStyGlyphTextLayout : public TStyObject {
    Q_OBJECT
public:
    explicit TStyGlyphTextLayout(QObject* parent = nullptr) : TStyObject(parent) {}

    TStyTextArrange AlignText2Glyph() const { return alignText2Glyph_; }
    void SetAlignText2Glyph(TStyTextArrange v) { SetValue(alignText2Glyph_, v); }
    // Index 0 OffsetX, 1 OffsetY.
    int Offset(int index) const { return index == 0 ? offsetX_ : offsetY_; }
    void SetOffset(int index, int v) { SetValue(index == 0 ? offsetX_ : offsetY_, v); }
    int OffsetX() const { return offsetX_; }
    void SetOffsetX(int v) { SetOffset(0, v); }
    int OffsetY() const { return offsetY_; }
    void SetOffsetY(int v) { SetOffset(1, v); }
    // Pixels between glyph and text.
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { SetValue(spacing_, v); }
    TStyAlignment Alignment() const { return alignment_; }
    void SetAlignment(TStyAlignment v) { SetValue(alignment_, v); }

    void Assign(const TStyObject* source) override;

private:
    TStyTextArrange alignText2Glyph_ = taRight;
    int offsetX_ = 0;
    int offsetY_ = 0;
    int spacing_ = 2;
    TStyAlignment alignment_ = agTopLeft;
};

// The button layout: centred by default, with a drop-down arrow.
class TStyButtonLayout : public TStyGlyphTextLayout {
    Q_OBJECT
public:
    explicit TStyButtonLayout(QObject* parent = nullptr);

    bool Arrow() const { return arrow_; }
    void SetArrow(bool v) { SetValue(arrow_, v); }
    TColor ArrowColor() const { return arrowColor_; }
    void SetArrowColor(TColor v) { SetValue(arrowColor_, v); }
    int ArrowIndent() const { return arrowIndent_; }
    void SetArrowIndent(int v) { SetValue(arrowIndent_, v); }
    TStyArrowPosition ArrowPosition() const { return arrowPosition_; }
    void SetArrowPosition(TStyArrowPosition v) { SetValue(arrowPosition_, v); }
    // Kept within 2..10.
    TStyDDArrowSize ArrowSize() const { return arrowSize_; }
    void SetArrowSize(TStyDDArrowSize v);

    void Assign(const TStyObject* source) override;

private:
    bool arrow_ = false;
    TColor arrowColor_ = clBlack;
    int arrowIndent_ = 3;
    TStyArrowPosition arrowPosition_ = apRightText;
    TStyDDArrowSize arrowSize_ = 3;
};

// The 3D look of a text: style, light and shadow copies, extra character spacing.
class TSty3DCaption : public TStyObject {
    Q_OBJECT
public:
    explicit TSty3DCaption(QObject* parent = nullptr) : TStyObject(parent) {}

    TStyDisabledStyle DisabledStyle() const { return disabledStyle_; }
    void SetDisabledStyle(TStyDisabledStyle v) { SetValue(disabledStyle_, v); }
    // Index 0 LightDepth, 1 ShadowDepth.
    uint8_t Depth(int index) const { return index == 0 ? lightDepth_ : shadowDepth_; }
    void SetDepth(int index, uint8_t v) { SetValue(index == 0 ? lightDepth_ : shadowDepth_, v); }
    uint8_t LightDepth() const { return lightDepth_; }
    void SetLightDepth(uint8_t v) { SetDepth(0, v); }
    uint8_t ShadowDepth() const { return shadowDepth_; }
    void SetShadowDepth(uint8_t v) { SetDepth(1, v); }
    // Index 0 LightColor, 1 ShadowColor.
    TColor Color(int index) const { return index == 0 ? lightColor_ : shadowColor_; }
    void SetColor(int index, TColor v) { SetValue(index == 0 ? lightColor_ : shadowColor_, v); }
    TColor LightColor() const { return lightColor_; }
    void SetLightColor(TColor v) { SetColor(0, v); }
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor v) { SetColor(1, v); }
    TStyThreeDStyle Style() const { return style_; }
    void SetStyle(TStyThreeDStyle v) { SetValue(style_, v); }
    TStyThreeDOrientation Orientation() const { return orientation_; }
    void SetOrientation(TStyThreeDOrientation v) { SetValue(orientation_, v); }
    // Extra pixels between characters.
    int Tracing() const { return tracing_; }
    void SetTracing(int v) { SetValue(tracing_, v); }

    void Assign(const TStyObject* source) override;
    // "{" + the style's word + "}".
    QString GetSummary() const override;

protected:
    void Copy3D(const TSty3DCaption& s);

private:
    TStyDisabledStyle disabledStyle_ = dsAuto;
    uint8_t lightDepth_ = 1;
    uint8_t shadowDepth_ = 1;
    TColor lightColor_ = clBtnHighlight;
    TColor shadowColor_ = clBtnShadow;
    TStyThreeDStyle style_ = tdNone;
    TStyThreeDOrientation orientation_ = toTopLeft;
    int tracing_ = 0;
};

// A 3D caption that can be rotated, with the text's starting point.
class TStyFxCaption : public TSty3DCaption {
    Q_OBJECT
public:
    explicit TStyFxCaption(QObject* parent = nullptr) : TSty3DCaption(parent) {}

    // Degrees; any value is kept in 0..359 (360 reads 0).
    TStyAngle Angle() const { return angle_; }
    void SetAngle(int degrees);
    // Index 0 PosX, 1 PosY: where the text starts inside the drawing rectangle.
    uint16_t Position(int index) const { return index == 0 ? posX_ : posY_; }
    void SetPosition(int index, uint16_t v) { SetValue(index == 0 ? posX_ : posY_, v); }
    uint16_t PosX() const { return posX_; }
    void SetPosX(uint16_t v) { SetPosition(0, v); }
    uint16_t PosY() const { return posY_; }
    void SetPosY(uint16_t v) { SetPosition(1, v); }
    // Sets both without telling the owner.
    void SetPos(uint16_t x, uint16_t y);

    // From a plain TSty3DCaption only the 3D settings are copied.
    void Assign(const TStyObject* source) override;
    QString GetSummary() const override;

private:
    TStyAngle angle_ = 0;
    uint16_t posX_ = 0;
    uint16_t posY_ = 0;
};

// A colour gradient: two colours or a list of colours, spread over
// ColorCount steps. The colour table (and, with PaletteRealize, its palette)
// is rebuilt on every change before the owner hears of it.
class TStyGradient : public TStyObject {
    Q_OBJECT
public:
    explicit TStyGradient(QObject* parent = nullptr);

    // Kept within 2..236.
    TStyColorCount ColorCount() const { return colorCount_; }
    void SetColorCount(TStyColorCount v);
    // The start colour in two-colour mode.
    TColor Color() const { return color_; }
    void SetColor(TColor v) { SetValue(color_, v); }
    TColor EndColor() const { return endColor_; }
    void SetEndColor(TColor v) { SetValue(endColor_, v); }
    TStyGradientStyle Style() const { return style_; }
    void SetStyle(TStyGradientStyle v) { SetValue(style_, v); }
    bool PaletteRealize() const { return paletteRealize_; }
    void SetPaletteRealize(bool v) { SetValue(paletteRealize_, v); }
    // False: the colours come from ColorList.
    bool TwoColors() const { return twoColors_; }
    void SetTwoColors(bool v) { SetValue(twoColors_, v); }
    const QList<TColor>& ColorList() const { return colorList_; }
    void SetColorList(const QList<TColor>& colors) { SetValue(colorList_, colors); }

    // The computed colours (RGB), first to last.
    const QList<TColor>& ColorTable() const { return table_; }
    // The palette of the table; none unless PaletteRealize.
    const TStyPalette* Palette() const { return palette_.get(); }

    void DoChange() override;
    void Assign(const TStyObject* source) override;
    // The style, ", Col: " and the count, then the mode.
    QString GetSummary() const override;

private:
    void BuildTable();

    TStyColorCount colorCount_ = 16;
    TColor color_ = clBlue;
    TColor endColor_ = clBlack;
    TStyGradientStyle style_ = gstVertical;
    bool paletteRealize_ = false;
    bool twoColors_ = true;
    QList<TColor> colorList_;
    QList<TColor> table_;
    std::unique_ptr<TStyPalette> palette_;
};
