#pragma once
// Styled push buttons: a QPushButton whose face, glyph and caption the
// library paints itself in one of the fourteen button styles (or the visual
// style), with mouse-over highlighting, auto-repeat while held down, and,
// in TStyButton, a drop-down menu.
#include "styled/button_faces.h"
#include "styled/lists.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

class TStyGlyph;
class TStyTimer;

// The owner-drawn push button. Clicks reach Click() (OnClick, then the
// dialog's done(ModalResult)); the Qt signal clicked() fires as usual. With
// an image list the glyph is a copy of its picture (made again whenever the
// list or the indexes change; none when there is no such picture).
class TStyCustomButton : public QPushButton, public IStyXPControl, public TStyImageListProperties {
    Q_OBJECT
public:
    explicit TStyCustomButton(QWidget* parent = nullptr);
    ~TStyCustomButton() override;

    TStyUserButtonStyle ButtonStyle() const { return buttonStyle_; }
    // The glyph is drawn grey until the mouse is above for ubsFlatUnColored,
    // ubsNavigator and ubsExplorer.
    void SetButtonStyle(TStyUserButtonStyle style);
    TStyButtonLayout* ButtonLayout() const { return layout_; }
    void SetButtonLayout(const TStyButtonLayout* layout);
    TStyFxCaption* FontFX() const { return fontFX_; }
    void SetFontFX(const TStyFxCaption* caption);

    // The glyph bitmap: up to five state images side by side (up, disabled,
    // down, exclusive, hot). Setting one detaches the image list.
    const QImage& Glyph() const;
    void SetGlyph(const QImage& bitmap);
    int NumGlyphs() const;
    void SetNumGlyphs(int n);
    TStyGlyph* GlyphObject() const { return glyph_; }


    bool UseCaption() const { return useCaption_; }
    void SetUseCaption(bool on) { SetAndRepaint(useCaption_, on); }
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool on) { SetAndRepaint(multiLine_, on); }
    // Drawn in the visual style when the application's switch is on too.
    bool CtlXP() const override { return ctlXP_; }
    void SetCtlXP(bool on) override { SetAndRepaint(ctlXP_, on); }
    // Leaving the button hides the tool tip.
    bool HideHint() const { return hideHint_; }
    void SetHideHint(bool on) { hideHint_ = on; }
    TColor Color() const { return color_; }
    void SetColor(TColor c) { SetAndRepaint(color_, c); }

    // Auto-repeat: held down, the button clicks after RepeatingDelay and then
    // every RepeatingInterval milliseconds, on its own timer or (with
    // UseGlobalTimer) on the application's timer pool.
    bool RepeatedClick() const { return repeatedClick_; }
    void SetRepeatedClick(bool on) { repeatedClick_ = on; }
    uint16_t RepeatingDelay() const { return repeatingDelay_; }
    void SetRepeatingDelay(uint16_t ms) { repeatingDelay_ = ms; }
    uint16_t RepeatingInterval() const { return repeatingInterval_; }
    void SetRepeatingInterval(uint16_t ms) { repeatingInterval_ = ms; }
    bool UseGlobalTimer() const { return useGlobalTimer_; }
    void SetUseGlobalTimer(bool on) { useGlobalTimer_ = on; }
    // The repeat timer runs (the button is held down).
    bool Repeating() const { return repeat_ != nullptr; }

    // Escape in the button's window clicks it.
    bool Cancel() const { return cancel_; }
    void SetCancel(bool on);
    // A click closes the button's dialog with this result (0: it does not).
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r) { modalResult_ = r; }

    // The action the button shows and triggers: its text, enabled and visible
    // state, tool tip and, drawn on clFuchsia, its icon as the glyph (a
    // button whose action has no icon loses its glyph).
    QAction* Action() const { return action_; }
    void SetAction(QAction* action);

    // Older stored forms: "Style" (identifier or "nbsAutoDetect") and
    // "ExtStyle" (which may switch CtlXP on); false for an unknown identifier.
    bool ReadStoredStyle(const QString& identifier);

    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;

    bool MouseAbove() const { return mouseAbove_; }
    // 0 normal, 1 disabled, 2 mouse above, 4 pressed.
    int DrawingState() const;
    // The face flags the next painting passes (see StyDrawButtonFace).
    unsigned FaceFlags() const;
    // Drawn by the visual style: CtlXP, the application's switch and a usable style.
    bool Themed() const;

    void setVisible(bool visible) override;
    QSize sizeHint() const override;

public slots:
    // OnClick, then the modal result.
    virtual void Click();

protected:
    // Repaint request.
    virtual void Repaint() { update(); }
    // Glyph and caption into the content rectangle.
    virtual void DrawContent(TStyCanvas& canvas, const TRect& rect, unsigned textFlags);
    // The whole button.
    virtual void DrawItem(TStyCanvas& canvas);
    // One tick of the repeat timer: the next tick after RepeatingInterval, and a click.
    virtual void RepeatTick();
    // The glyph state the content is drawn in.
    int GlyphState() const;
    void FireOnClick();

    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    template <typename T>
    void SetAndRepaint(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Repaint();
    }
    void StopRepeat();
    void LoadListGlyph();
    void ActionChanged();
    void ApplyFontRule(bool fontChanged);
    void WatchWindow();

    TStyUserButtonStyle buttonStyle_ = ubsWin40;
    TStyButtonLayout* layout_;
    TStyFxCaption* fontFX_;
    TStyGlyph* glyph_;
    bool useCaption_ = true;
    bool multiLine_ = false;
    bool ctlXP_ = true;
    bool hideHint_ = true;
    bool repeatedClick_ = false;
    uint16_t repeatingDelay_ = 500;
    uint16_t repeatingInterval_ = 100;
    bool useGlobalTimer_ = false;
    bool cancel_ = false;
    int modalResult_ = 0;
    TColor color_ = clBtnFace;
    bool mouseAbove_ = false;
    TStyTimer* repeat_ = nullptr;
    bool inRepeatTick_ = false;
    QPointer<QAction> action_;
    QMetaObject::Connection actionChanged_, actionTrigger_;
    QPointer<QWidget> watchedWindow_;
};

// The styled button with a drop-down menu: a click pops the menu up at the
// bottom-left corner (DropDownRight: the top-right corner), moved down by
// DropDownIndent, while the button shows pressed.
class TStyButton : public TStyCustomButton {
    Q_OBJECT
public:
    explicit TStyButton(QWidget* parent = nullptr) : TStyCustomButton(parent) {}

    // Forgotten when the menu is destroyed.
    QMenu* DropDownMenu() const { return menu_; }
    void SetDropDownMenu(QMenu* menu) { menu_ = menu; }
    int DropDownIndent() const { return dropDownIndent_; }
    void SetDropDownIndent(int v) { dropDownIndent_ = v; }
    bool DropDownRight() const { return dropDownRight_; }
    void SetDropDownRight(bool on) { dropDownRight_ = on; }
    // Called after OnClick, before the menu shows.
    TNotifyEvent OnDropDown;

    // Where the menu's top-left corner goes, in screen coordinates.
    QPoint DropDownPoint() const;
    bool DroppedDown() const { return dropped_; }

    void Click() override;

private:
    QPointer<QMenu> menu_;
    int dropDownIndent_ = 0;
    bool dropDownRight_ = false;
    bool dropped_ = false;
};
