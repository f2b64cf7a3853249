#pragma once
// The styled labels: window-less text controls drawn with the effect-text
// routine (3D, shadowed, outlined or rotated text), with optional blinking
// and automatic sizing. TStyLabel adds a bevel and the effect caption (the
// stopwatch, the lane times and the socket captions); TStySimpleLabel is the
// lighter 3D-text label that can also act as a link (the about box).
#include "styled/controls.h"
#include "styled/timer_pool.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

// Text layout options of a label.
enum TStyLabelOption : uint8_t { loPathEllipsis = 0x1, loEndEllipsis = 0x2, loEditControl = 0x4 };
using TStyLabelOptions = uint8_t;
// The DrawTextEx flags of the options.
unsigned StyLabelOptionFlags(TStyLabelOptions options);

class TStyBaseLabel;
// The shared setter of the four switches, by index: 0 AutoSize, 1 MultiLine,
// 2 ShowAccelChar, 3 Twinkle. An unchanged value does nothing.
void TStyBaseLabel_SetFlag(TStyBaseLabel* label, int index, bool value);

// What the labels share: the caption, the switches, alignment and options,
// blinking, the accelerator, and the painting and auto-sizing routines the
// two kinds of label run with their own effect object.
class TStyBaseLabel : public TStyBaseGraphicControl {
    Q_OBJECT
public:
    explicit TStyBaseLabel(QWidget* parent = nullptr);
    ~TStyBaseLabel() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    // The font's colour (the label's font is the widget's font).
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor c);
    void SetFontColor(const QColor& c) { SetFontColor(StyFromQColor(c)); }
    // Sets the font; the same font again still measures and repaints (a
    // font file registered since then may change what it looks like).
    void SetLabelFont(const QFont& f);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on) { TStyBaseLabel_SetFlag(this, 0, on); }
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool on) { TStyBaseLabel_SetFlag(this, 1, on); }
    // "&" marks the accelerator that focuses FocusControl.
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool on) { TStyBaseLabel_SetFlag(this, 2, on); }
    bool Twinkle() const { return twinkle_; }
    void SetTwinkle(bool on) { TStyBaseLabel_SetFlag(this, 3, on); }

    TStyAlignment Alignment() const { return alignment_; }
    void SetAlignment(TStyAlignment a);
    TStyLabelOptions Options() const { return options_; }
    void SetOptions(TStyLabelOptions o);

    // Blinking: milliseconds with the text shown and with it dark; a change
    // takes effect at the next phase.
    int TwinkleVisible() const { return twinkleVisible_; }
    void SetTwinkleVisible(int ms) { twinkleVisible_ = ms; }
    int TwinkleInVisible() const { return twinkleInVisible_; }
    void SetTwinkleInVisible(int ms) { twinkleInVisible_ = ms; }
    // The text's colour in the dark phase; clNone draws no text then.
    TColor TwinkleColor() const { return twinkleColor_; }
    void SetTwinkleColor(TColor c);
    // The blink timer runs on the application's pool (taken when Twinkle goes on).
    bool UseGlobalTimer() const { return useGlobalTimer_; }
    void SetUseGlobalTimer(bool on) { useGlobalTimer_ = on; }
    // True while the text is in its shown phase.
    bool TextVisible() const { return textVisible_; }
    // The blink timer while Twinkle is on.
    TStyTimer* TwinkleTimer() const { return twinkleTimer_.get(); }

    // Prefer anti-aliased glyphs; off leaves the font as it is.
    bool FontSmoothing() const { return fontSmoothing_; }
    void SetFontSmoothing(bool on);

    // Focused by the accelerator; a control that goes away is forgotten.
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* w);

    virtual QString GetLabelText() const { return caption_; }
    // A font or effect object changed. The label itself stands for its Font.
    virtual void FontChanged(QObject* sender);
    virtual void DoAutoSize() {}

    // Auto-sizes, then repaints at once; nothing while painting.
    void RequestRepaint() override;
    // Transparent with no text.
    bool IsPaintEmpty() const override;
    void Loaded() override;

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    // The flags of right-to-left reading.
    unsigned BidiFlags() const;
    // The font as painted: anti-aliased when FontSmoothing asks for it.
    QFont PaintFont() const;
    // The label painted with `caption` (none: plain text) inside `bevel`,
    // its rectangle `extraWidth` wider on the right.
    void PaintLabel(TSty3DCaption* caption, const TStyBevel* bevel, int extraWidth);
    // Sizes the label to its text in `caption`, with `margin` around the
    // text and `extraWidth` more on the right.
    void AutoSizeLabel(TSty3DCaption* caption, int margin, int extraWidth);

private:
    friend void TStyBaseLabel_SetFlag(TStyBaseLabel* label, int index, bool value);
    void TwinkleTick();
    void UpdateTwinkleTimer();
    void UpdateShortcut();

    QString caption_;
    TColor fontColor_ = clWindowText;
    bool showAccelChar_ = true;
    bool twinkle_ = false;
    bool multiLine_ = false;
    bool autoSize_ = true;
    TStyAlignment alignment_ = agTopLeft;
    TStyLabelOptions options_ = 0;
    std::unique_ptr<TStyTimer> twinkleTimer_;
    int twinkleVisible_ = 700;
    int twinkleInVisible_ = 700;
    TColor twinkleColor_ = clNone;
    bool fontSmoothing_ = false;
    bool useGlobalTimer_ = false;
    QPointer<QWidget> focusControl_;
    int shortcutId_ = 0;
    bool textVisible_ = true;
    bool painting_ = false;
    bool autoSizing_ = false;
    bool fontEventSeen_ = false;
};

// The effect label: text drawn with FontFX (3D styles, rotation) inside Bevel.
class TStyCustomLabel : public TStyBaseLabel {
    Q_OBJECT
public:
    explicit TStyCustomLabel(QWidget* parent = nullptr);
    ~TStyCustomLabel() override;

    TStyBevel* Bevel() const { return bevel_; }
    void SetBevel(const TStyBevel* v) { bevel_->Assign(v); }
    TStyFxCaption* FontFX() const { return fontFX_; }
    void SetFontFX(const TStyFxCaption* v) { fontFX_->Assign(v); }

    // A rotated text needs an outline font: an angle set on another font
    // makes the font "Arial", another font set under an angle makes the angle 0.
    void FontChanged(QObject* sender) override;
    void DoAutoSize() override;
    bool IsPaintEmpty() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // What a status bar parent adds on the right.
    int StatusBarWidth() const;

    TStyBevel* bevel_;
    TStyFxCaption* fontFX_;
};

class TStyLabel : public TStyCustomLabel {
    Q_OBJECT
public:
    explicit TStyLabel(QWidget* parent = nullptr) : TStyCustomLabel(parent) {}
};

// What a click on a simple label does: open Jump (or the text) as an
// internet address or a program, nothing, or the ordinary click.
enum TStyJumpMode { jmInternet, jmApplication, jmNone, jmCustom };

// Opens a link target (an address, "mailto:", a file or program); true when
// it was opened. Replaceable for tests; an empty hook restores the desktop's
// opener. Returns the hook in place before.
using TStyOpenLinkHook = std::function<bool(const QString& target)>;
TStyOpenLinkHook StySetOpenLinkHook(TStyOpenLinkHook hook);
bool StyOpenLink(const QString& target);

// The light label: 3D text from Font3D, no bevel, optional link behaviour.
class TStyCustomSimpleLabel : public TStyBaseLabel {
    Q_OBJECT
public:
    explicit TStyCustomSimpleLabel(QWidget* parent = nullptr);
    ~TStyCustomSimpleLabel() override;

    TSty3DCaption* Font3D() const { return font3D_; }
    void SetFont3D(const TSty3DCaption* v) { font3D_->Assign(v); }

    // The link target; empty: the label's text.
    QString Jump() const { return jump_; }
    void SetJump(const QString& target) { jump_ = target; }
    // The font colour while the button is down, and otherwise of a link.
    TColor ActiveColor() const { return activeColor_; }
    void SetActiveColor(TColor c) { activeColor_ = c; }
    TColor InActiveColor() const { return inActiveColor_; }
    void SetInActiveColor(TColor c);
    bool JumpUnderline() const { return jumpUnderline_; }
    void SetJumpUnderline(bool on);
    TStyJumpMode JumpMode() const { return jumpMode_; }
    void SetJumpMode(TStyJumpMode m);
    // The stored switch of older forms; at the end of loading it makes the
    // label an internet link.
    bool UseAsJump() const { return useAsJump_; }
    void SetUseAsJump(bool on) { useAsJump_ = on; }
    // Presses of the left button since the link was set up.
    int ClickCount() const { return clicks_; }

    void DoAutoSize() override;
    void Click() override;
    void Loaded() override;

protected:
    bool WantsClicks() const override { return jumpMode_ != jmNone || TStyBaseLabel::WantsClicks(); }
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void SetUnderline(bool on);

    TSty3DCaption* font3D_;
    QString jump_;
    TColor activeColor_ = clPurple;
    TColor inActiveColor_ = clBlue;
    bool useAsJump_ = false;
    bool jumpUnderline_ = true;
    TStyJumpMode jumpMode_ = jmNone;
    int clicks_ = 0;
};

class TStySimpleLabel : public TStyCustomSimpleLabel {
    Q_OBJECT
public:
    explicit TStySimpleLabel(QWidget* parent = nullptr) : TStyCustomSimpleLabel(parent) {}
};
