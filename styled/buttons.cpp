// Styled push buttons: painting, mouse-over, auto-repeat, Escape for the
// cancel button, the action link and the drop-down menu.
#include "styled/buttons.h"

#include "platform/application.h"
#include "styled/application.h"
#include "styled/button_style_names.h"
#include "styled/glyphs.h"
#include "styled/timer_pool.h"

#include <QAction>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

// The glyph is created without a parent and attached on the next line. The default 75 x 25 size is
// the same minimum that sizeHint keeps.
TStyCustomButton::TStyCustomButton(QWidget* parent)
    : QPushButton(parent), layout_(new TStyButtonLayout(this)), fontFX_(new TStyFxCaption(this)),
      glyph_(new TStyGlyph)
{
    glyph_->setParent(this);
    resize(75, 25);
    layout_->OnChange = [this](QObject*) { Repaint(); };
    // A new FontFX angle on a font that is not TrueType replaces the font family, through
    // ApplyFontRule(false), before the repaint.
    fontFX_->OnChange = [this](QObject*) {
        ApplyFontRule(false);
        Repaint();
    };
    glyph_->OnChange = [this](QObject*) { Repaint(); };
    // Any change of the image list or its indexes rebuilds the glyph from the list.
    images_.OnChanged = [this] { LoadListGlyph(); };
    // Every clicked signal, including the ones RepeatTick emits, runs Click inside qv::Guarded.
    connect(this, &QAbstractButton::clicked, this, [this] { qv::Guarded([this] { Click(); }); });
}

// The image-list callback is cleared first, then any repeat timer is freed, then the Escape filter
// comes off the watched window. That last step only happens if the window still exists, since
// watchedWindow_ is a QPointer.
TStyCustomButton::~TStyCustomButton()
{
    images_.OnChanged = nullptr;
    StopRepeat();
    if (watchedWindow_)
        watchedWindow_->removeEventFilter(this);
}

void TStyCustomButton::SetButtonStyle(TStyUserButtonStyle style)
{
    buttonStyle_ = style;
    glyph_->SetGrayUp(style == ubsFlatUnColored || style == ubsNavigator || style == ubsExplorer);
    Repaint();
}

void TStyCustomButton::SetButtonLayout(const TStyButtonLayout* layout) { layout_->Assign(layout); }

void TStyCustomButton::SetFontFX(const TStyFxCaption* caption) { fontFX_->Assign(caption); }

const QImage& TStyCustomButton::Glyph() const { return glyph_->Glyph(); }

void TStyCustomButton::SetGlyph(const QImage& bitmap)
{
    // Detached first, so the list no longer rebuilds the glyph over this bitmap.
    images_.Detach();
    glyph_->SetGlyph(bitmap);
}

int TStyCustomButton::NumGlyphs() const { return glyph_->NumGlyphs(); }

void TStyCustomButton::SetNumGlyphs(int n) { glyph_->SetNumGlyphs(n); }

void TStyCustomButton::LoadListGlyph()
{
    TStyCustomImageList* list = images_.ImageList();
    QImage bitmap;
    // With no list, or when AssignTo fails, the glyph becomes empty. The transparent colour below
    // is set only for a picture the list marks transparent; otherwise the glyph keeps its earlier
    // colour.
    if (!list || !list->AssignTo(images_.ListIndex(), images_.ImageIndex(), bitmap)) {
        glyph_->SetGlyph(QImage());
        return;
    }
    glyph_->SetGlyph(bitmap);
    if (list->ImageTransparent(images_.ListIndex(), images_.ImageIndex()))
        glyph_->SetTransparentColor(list->ImageTransparentColor(images_.ListIndex(), images_.ImageIndex()));
}

void TStyCustomButton::SetCancel(bool on)
{
    cancel_ = on;
    WatchWindow();
}

// The filter stays on the current top-level window only while cancel_ is set. It is dropped when
// the window changes or Cancel is turned off. It is not installed when the button is its own
// window. Called from SetCancel, ParentChange and setVisible(true).
void TStyCustomButton::WatchWindow()
{
    QWidget* w = window();
    if (watchedWindow_ && (watchedWindow_ != w || !cancel_)) {
        watchedWindow_->removeEventFilter(this);
        watchedWindow_ = nullptr;
    }
    if (cancel_ && w != this && !watchedWindow_) {
        w->installEventFilter(this);
        watchedWindow_ = w;
    }
}

bool TStyCustomButton::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == watchedWindow_ && e->type() == QEvent::KeyPress && cancel_ && isVisible() && isEnabled()) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Only Escape with no modifiers clicks. The event is consumed, so the window does not also
        // handle it. Shift+Escape and the like pass through.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            click();
            return true;
        }
    }
    return QPushButton::eventFilter(watched, e);
}

void TStyCustomButton::SetAction(QAction* action)
{
    // Both old connections go first, so a previous action neither updates the button nor is
    // triggered by it. A null action keeps the current text and glyph.
    disconnect(actionChanged_);
    disconnect(actionTrigger_);
    action_ = action;
    if (!action)
        return;
    actionChanged_ = connect(action, &QAction::changed, this, [this] { ActionChanged(); });
    actionTrigger_ = connect(this, &QAbstractButton::clicked, action, [this] {
        if (action_)
            action_->trigger();
    });
    ActionChanged();
}

void TStyCustomButton::ActionChanged()
{
    if (!action_)
        return;
    setText(action_->text());
    setEnabled(action_->isEnabled());
    setToolTip(action_->toolTip());
    // Only with a parent: setVisible on a parentless widget would show it as a window of its own.
    if (parentWidget())
        setVisible(action_->isVisible());
    const QIcon icon = action_->icon();
    if (icon.isNull()) {
        SetGlyph(QImage());
        return;
    }
    // The first size the icon lists, or 16 x 16 when it lists none.
    const QSize size = icon.availableSizes().value(0, QSize(16, 16));
    // The icon is painted over clFuchsia, and clFuchsia then becomes the transparent colour. Icon
    // pixels that are exactly that colour vanish too.
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(StyToQColor(clFuchsia));
    {
        QPainter p(&bitmap);
        icon.paint(&p, QRect(QPoint(0, 0), size));
    }
    SetGlyph(bitmap);
    glyph_->SetTransparentColor(clFuchsia);
}

bool TStyCustomButton::ReadStoredStyle(const QString& identifier)
{
    // Maps to ubsWin40 and leaves CtlXP as it is.
    if (identifier == QLatin1String("nbsAutoDetect")) {
        SetButtonStyle(ubsWin40);
        return true;
    }
    // Starting from the current ctlXP_ means a plain face name keeps CtlXP unchanged. An unknown
    // identifier changes nothing.
    bool xp = ctlXP_;
    const std::optional<TStyUserButtonStyle> style = StyReadButtonStyle(identifier, xp);
    if (!style)
        return false;
    SetButtonStyle(*style);
    SetCtlXP(xp);
    return true;
}

// Disabled outranks pressed, which outranks hover. A disabled button under the mouse returns 1.
int TStyCustomButton::DrawingState() const
{
    if (!isEnabled())
        return 1;
    if (isDown())
        return 4;
    return mouseAbove_ ? 2 : 0;
}

// Maps drawing states to the glyph's image order (up, disabled, down, exclusive, hot): 1→1, 4→2,
// 2→4, 0→0. Image 3 (exclusive) is never chosen.
int TStyCustomButton::GlyphState() const
{
    switch (DrawingState()) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 2:
        return 4;
    default:
        return 0;
    }
}

bool TStyCustomButton::Themed() const { return ctlXP_ && StyApplication()->CtlXP(); }

unsigned TStyCustomButton::FaceFlags() const
{
    // Round corners are always requested. Per the flag definitions, a default button gets
    // bfFocusRect and a focused one gets bfDefault.
    unsigned flags = bfRoundCorners;
    if (isDefault())
        flags |= bfFocusRect;
    if (mouseAbove_)
        flags |= bfHot;
    if (hasFocus())
        flags |= bfDefault;
    if (Themed())
        flags |= bfThemed;
    return flags;
}

void TStyCustomButton::DrawItem(TStyCanvas& canvas)
{
    TRect r(0, 0, width(), height());
    const unsigned flags = FaceFlags();
    // The styles that show the parent through the face leave what the
    // parent painted beneath the button (Qt composes it there already) when
    // the parent offers a background; else the face shows Color.
    const bool showsParent = buttonStyle_ == ubsExplorer || buttonStyle_ == ubsExplorerColored
                             || buttonStyle_ == ubsOfficeTransp || (flags & bfThemed);
    // Without a parent background to show through, these styles get a solid Color fill first.
    if (showsParent && !StyParentOffersBackground(this)) {
        canvas.Brush = TStyBrush{color_, bsSolid, {}};
        canvas.FillRect(r);
    }
    StyDrawButtonFace(this, canvas, r, mouseAbove_, color_, flags, DrawingState(), buttonStyle_);
    // The themed combo face is complete as drawn. Otherwise only a down arrow is drawn (size 4,
    // indent -1, highlight colour when hovered), with no caption or glyph.
    if (buttonStyle_ == ubsCombo) {
        if (flags & bfThemed)
            return;
        TStyButtonLayout arrow;
        arrow.SetArrow(true);
        arrow.SetArrowSize(4);
        arrow.SetArrowIndent(-1);
        if (mouseAbove_)
            arrow.SetArrowColor(clHighlight);
        StyDrawGlyphText(canvas, QString(), QImage(), clNone, arrow, 0, r, nullptr, isEnabled(), false);
        return;
    }
    // The caption always uses the Active ButtonText colour; disabled drawing is left to the glyph
    // and text code through isEnabled().
    canvas.Font = TStyFont{font(), StyFromQColor(palette().color(QPalette::Active, QPalette::ButtonText)), 0};
    DrawContent(canvas, r, 0);
}

void TStyCustomButton::DrawContent(TStyCanvas& canvas, const TRect& rect, unsigned textFlags)
{
    glyph_->Draw(canvas, rect, useCaption_ ? text() : QString(), *layout_, GlyphState(), 0, fontFX_, isEnabled(),
                 multiLine_, textFlags);
}

void TStyCustomButton::paintEvent(QPaintEvent*)
{
    TStyCanvas canvas(this);
    DrawItem(canvas);
}

// Checked before mouseAbove_ is set, so OnMouseEnter fires only for an enabled, unpressed button
// that was not already hovered.
void TStyCustomButton::enterEvent(QEnterEvent* e)
{
    QPushButton::enterEvent(e);
    if (DrawingState() == 0 && OnMouseEnter)
        OnMouseEnter(this);
    mouseAbove_ = true;
    Repaint();
}

void TStyCustomButton::leaveEvent(QEvent* e)
{
    QPushButton::leaveEvent(e);
    // Fires even on a disabled button.
    if (OnMouseExit)
        OnMouseExit(this);
    mouseAbove_ = false;
    Repaint();
    if (hideHint_)
        QToolTip::hideText();
}

void TStyCustomButton::mousePressEvent(QMouseEvent* e)
{
    QPushButton::mousePressEvent(e);
    // A timer is made only for a left press that left the button down, and only if none is
    // running. For example, 500/100 gives the first click at 500 ms, then one every 100 ms.
    if (e->button() == Qt::LeftButton && repeatedClick_ && !repeat_ && isDown())
        repeat_ = new TStyTimer(repeatingDelay_, useGlobalTimer_, true, [this](QObject*) { RepeatTick(); });
}

void TStyCustomButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Wherever the mouse is let go, the repeating ends before the last click.
    StopRepeat();
    QPushButton::mouseReleaseEvent(e);
}

void TStyCustomButton::RepeatTick()
{
    if (!repeat_)
        return;
    // After the first tick the delay becomes the interval, whether or not this tick clicks.
    repeat_->SetInterval(repeatingInterval_);
    // Dragged off the button, it waits until the mouse comes back.
    if (!isDown())
        return;
    // A clicked handler may delete the button, so the flag is written back only if it survived.
    // While the flag is set, StopRepeat defers freeing the timer that is running this tick.
    QPointer<TStyCustomButton> self(this);
    inRepeatTick_ = true;
    emit clicked(false);
    if (self)
        inRepeatTick_ = false;
}

void TStyCustomButton::StopRepeat()
{
    if (!repeat_)
        return;
    TStyTimer* timer = repeat_;
    // Cleared before freeing, so a re-entrant StopRepeat returns at once.
    repeat_ = nullptr;
    if (inRepeatTick_) {
        // Its own tick is still running: silence it now, free it afterwards.
        timer->OnTimer = nullptr;
        timer->SetEnabled(false);
        timer->deleteLater();
    } else {
        delete timer;
    }
}

void TStyCustomButton::setVisible(bool visible)
{
    if (!visible) {
        // Hiding drops the hover state and any repeat. Showing re-attaches the Escape filter,
        // because window() may have changed meanwhile.
        mouseAbove_ = false;
        StopRepeat();
    }
    QPushButton::setVisible(visible);
    if (visible)
        WatchWindow();
}

void TStyCustomButton::hideEvent(QHideEvent* e)
{
    // Also covers hiding through a hidden parent, which does not call setVisible here.
    StopRepeat();
    QPushButton::hideEvent(e);
}

void TStyCustomButton::changeEvent(QEvent* e)
{
    QPushButton::changeEvent(e);
    switch (e->type()) {
    case QEvent::EnabledChange:
        if (!isEnabled())
            StopRepeat();
        Repaint();
        break;
    case QEvent::FontChange:
        // A font that cannot be turned resets the FontFX angle to 0 instead of changing the font.
        ApplyFontRule(true);
        Repaint();
        break;
    case QEvent::ParentChange:
        WatchWindow();
        break;
    default:
        break;
    }
}

// Does nothing unless the text is turned and the font is not TrueType. A font change drops the
// angle; an FX change swaps the font family to Arial.
void TStyCustomButton::ApplyFontRule(bool fontChanged)
{
    // Turned text needs an outline font.
    if (fontFX_->Angle() == 0 || StyIsTrueTypeFont(font()))
        return;
    if (fontChanged) {
        fontFX_->SetAngle(0);
    } else {
        QFont f = font();
        f.setFamily(QStringLiteral("Arial"));
        setFont(f);
    }
}

QSize TStyCustomButton::sizeHint() const
{
    QSize s = QPushButton::sizeHint();
    // A glyph widens the hint by its width plus the layout spacing. The result is never smaller
    // than 75 x 25.
    if (!glyph_->Glyph().isNull())
        s.rwidth() += glyph_->Width() + layout_->Spacing();
    return s.expandedTo(QSize(75, 25));
}

void TStyCustomButton::FireOnClick()
{
    if (OnClick)
        OnClick(this);
}

void TStyCustomButton::Click()
{
    FireOnClick();
    // Only a nonzero result inside a QDialog closes it.
    if (modalResult_ != 0)
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->done(modalResult_);
}

// ---------------------------------------------------------------------------
// TStyButton

QPoint TStyButton::DropDownPoint() const
{
    // For example, with a 75 x 25 button and an indent of 2, the point is (0, 27) by default and
    // (75, 2) with DropDownRight, mapped to the screen.
    const QPoint corner = dropDownRight_ ? QPoint(width(), 0) : QPoint(0, height());
    return mapToGlobal(corner) + QPoint(0, dropDownIndent_);
}

void TStyButton::Click()
{
    // With no menu, or while the menu is already open, the button behaves as a plain one, modal
    // result included. A menu click never applies ModalResult.
    if (!menu_ || dropped_) {
        TStyCustomButton::Click();
        return;
    }
    FireOnClick();
    QPointer<TStyButton> self(this);
    // OnClick may have deleted the button or cleared the menu.
    if (!self || !menu_)
        return;
    setDown(true);
    dropped_ = true;
    if (OnDropDown)
        OnDropDown(this);
    // The menu may go while it is shown, the button with it.
    if (QPointer<QMenu> menu = menu_; self && menu)
        menu->exec(DropDownPoint());
    // The button may be gone after the menu closes, so its state is not touched then.
    if (!self)
        return;
    setDown(false);
    dropped_ = false;
}
