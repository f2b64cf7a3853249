#pragma once
// Components that style the form they sit on through its events: the form
// fill paints the client background (owner-drawn), the back tiles an
// image-list picture over it, and the form styler replaces the window
// manager's title bar by a caption strip of its own (gradient, icon, 3D
// text, the window's buttons), through which the form is also moved.
//
// Built in code, they start working when Loaded() is called or Enabled is
// switched on.
#include "styled/canvas.h"
#include "styled/component_base.h"
#include "styled/lists.h"

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <functional>

class QWidget;

enum TStyPaintMode { pcNone, pcControl, pcOwnerDraw };

// Paints into `rect` of `canvas` on behalf of `sender`.
using TStyPaintEvent = std::function<void(QObject* sender, TStyCanvas& canvas, const TRect& rect)>;

// Paints the form's client background before the form paints itself: in
// pcOwnerDraw through OnPaint (after a fill with the form's colour when
// DefaultFill). A size or palette change, and scrolling the hooked window
// either way, repaints the form and tells its children that the background
// changed. It is the form's background provider for transparent controls.
class TStyCustomFormFill : public TStyWndProcComponent, public IStyBackground, public TStyImageListProperties {
    Q_OBJECT
public:
    explicit TStyCustomFormFill(QObject* owner = nullptr);
    ~TStyCustomFormFill() override;

    bool DefaultFill() const { return defaultFill_; }
    void SetDefaultFill(bool on) { defaultFill_ = on; }
    TStyPaintMode PaintMode() const { return paintMode_; }
    void SetPaintMode(TStyPaintMode mode);

    TStyPaintEvent OnPaint;

    QWidget* Form() const;
    // The form's client area: inside a styled caption and frame.
    TRect ClientRect() const;

    // Paints the background now; false when there is nothing to paint.
    virtual bool PaintBackground(TStyCanvas& canvas);
    // It would paint (enabled and hooked, with something to paint).
    virtual bool Paints() const;

    // Background interface
    QObject* BackgroundObject() override { return this; }
    bool BackgroundActive() override { return Paints(); }
    bool IsTransparent() override { return false; }
    QPoint BackgroundOffset(const QPoint& point) override { return point; }
    // The background as painted on the whole form (made again after a
    // change); none while it does not paint.
    const QImage* BackgroundChanged() override;
    QObject* BackgroundClient(int index) override;
    int BackgroundClientCount() override;

protected:
    // The list, an index or the list's content changed: repaint the form.
    virtual void ImageListChanged();
    bool OwnerDrawBackground(TStyCanvas& canvas);
    // Repaints the form and its children and tells them that the
    // background changed; `pending` also marks the cached background stale.
    void RepaintForm(bool pending = true);

    bool WndProc(QEvent* e) override;
    void AfterEnabledChange() override;
    void DoHook() override;
    void DoUnhook() override;

private:
    // The hooked window scrolled, horizontally or vertically.
    void Scrolled();

    QList<QMetaObject::Connection> scrollConnections_;
    bool defaultFill_ = true;
    TStyPaintMode paintMode_ = pcControl;
    bool repaintPending_ = true;
    QImage cache_;
};

// The form fill that tiles a picture of an image list (ListIndex,
// ImageIndex) over the client area in pcControl; without that picture it
// paints as the form fill.
class TStyBack : public TStyCustomFormFill {
    Q_OBJECT
public:
    explicit TStyBack(QObject* owner = nullptr) : TStyCustomFormFill(owner) {}

    bool PaintBackground(TStyCanvas& canvas) override;
    bool Paints() const override;
};

// Options of the form styler.
enum TStyFormStyleOption : unsigned {
    fsAdjustRect = 0x1,
    fsUseDefaultFont = 0x2,       // the system's title font, else Font
    fsUseFontColor = 0x4,         // FontColor, else the caption text colour
    fsInactiveGradient = 0x8,     // the gradient also while the form is inactive
    fsDrawCaptionEvent = 0x10,    // pcOwnerDraw: OnCaptionPaint draws the text area
    fsUseFormCaption = 0x20,      // draw the form's title (else it is " " and the saved one is drawn)
    fsCheckSystemGradient = 0x40, // the system's gradient colours on displays above 8 bits
};
using TStyFormStyleOptions = unsigned;

enum TStyCaptionAlignment { taLeftJustify, taRightJustify, taCenter };

// The caption strip of the form: while enabled (and PaintMode is not
// pcNone) the form is frameless and the styler draws its frame and caption
// strip (StyCaptionRect) and moves the form when the strip is dragged; the
// caption buttons close, minimize and maximize it. Switching off gives the
// form its window flags, size, margins and title back.
class TStyFormStyler : public TStyWndProcComponent {
    Q_OBJECT
public:
    explicit TStyFormStyler(QObject* owner = nullptr);
    ~TStyFormStyler() override;

    TStyCaptionAlignment Alignment() const { return alignment_; }
    void SetAlignment(TStyCaptionAlignment a);
    // Gradient steps, 2..236.
    int Colors() const { return colors_; }
    void SetColors(int n);
    QFont Font() const { return font_; }
    void SetFont(const QFont& f);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor c);
    TSty3DCaption* Font3D() const { return font3D_; }
    void SetFont3D(const TSty3DCaption* caption) { font3D_->Assign(caption); }
    TStyPaintMode PaintMode() const { return paintMode_; }
    void SetPaintMode(TStyPaintMode mode);
    TStyFormStyleOptions Options() const { return options_; }
    void SetOptions(TStyFormStyleOptions options);

    // pcOwnerDraw: the strip, and with fsDrawCaptionEvent its text area.
    TStyPaintEvent OnPaint;
    TStyPaintEvent OnCaptionPaint;

    QWidget* Form() const;
    // The form is frameless with our strip now.
    bool Styling() const { return applied_; }
    bool Active() const { return active_; }
    // The strip and its text area in form coordinates.
    TRect CaptionRect() const;
    TRect TextRect() const;
    // The text the strip shows.
    QString CaptionText() const;
    // The caption buttons, right to left: close, then maximize and minimize.
    QList<TRect> ButtonRects() const;
    void RepaintCaption();

    // Hooks the form and applies the caption rule and the strip.
    void Loaded() override;

protected:
    bool WndProc(QEvent* e) override;
    void AfterEnabledChange() override;

private:
    bool WantStyling() const;
    void Apply();
    void Restore(bool destroying);
    void SaveCaption();
    void RestoreCaption();
    void PaintFrame(TStyCanvas& canvas);
    void PaintCaption(TStyCanvas& canvas);
    int ButtonAt(const QPoint& p) const;
    void PressButton(int index);
    bool CanMaximize() const;

    TStyCaptionAlignment alignment_ = taLeftJustify;
    int colors_ = 32;
    QFont font_;
    TColor fontColor_ = clCaptionText;
    TSty3DCaption* font3D_;
    TStyPaintMode paintMode_ = pcControl;
    TStyFormStyleOptions options_ = fsAdjustRect | fsUseDefaultFont | fsUseFormCaption | fsCheckSystemGradient;

    bool applied_ = false;
    bool captionSaved_ = false;
    bool settingTitle_ = false;
    bool active_ = false;
    QString savedCaption_;
    Qt::WindowFlags savedFlags_;
    QMargins savedMargins_;
    QMargins insets_;
    bool movedChildren_ = false;
    int pressedButton_ = -1;
    bool dragging_ = false;
    QPoint dragOffset_;
};
