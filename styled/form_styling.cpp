// The form fill, the back and the form styler: painting from the form's
// paint event, the frameless form with its own caption strip, and its
// restoration.
#include "styled/form_styling.h"

#include "styled/bevels.h"
#include "styled/button_faces.h"
#include "styled/gradient_paint.h"
#include "styled/system_info.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace {

// Returns the top-level window that holds the owner, or nullptr when the owner is not a widget.
QWidget* FormOf(QObject* owner)
{
    auto* w = qobject_cast<QWidget*>(owner);
    return w ? w->window() : nullptr;
}

// Collects only the form's direct widget children that are not windows of their own, in the order
// of children(). A null form gives an empty list.
QList<QWidget*> ChildControls(QWidget* form)
{
    QList<QWidget*> out;
    if (!form)
        return out;
    for (QObject* c : form->children())
        if (auto* w = qobject_cast<QWidget*>(c); w && !w->isWindow())
            out << w;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// TStyCustomFormFill

TStyCustomFormFill::TStyCustomFormFill(QObject* owner) : TStyWndProcComponent(owner)
{
    // Any change of the image list repaints the form, its hooked widget and its children.
    images_.OnChanged = [this] { ImageListChanged(); };
}

TStyCustomFormFill::~TStyCustomFormFill()
{
    // Marked as destroying first, so RepaintForm returns early from here on.
    MarkDestroying();
    // Cleared so that a change the list reports while it is torn down no longer reaches
    // ImageListChanged.
    images_.OnChanged = nullptr;
}

QWidget* TStyCustomFormFill::Form() const { return FormOf(Owner()); }

// The form's contents rectangle, which already excludes its contents margins. Without a form this
// is an empty rectangle.
TRect TStyCustomFormFill::ClientRect() const
{
    QWidget* form = Form();
    return form ? TRect::FromQRect(form->contentsRect()) : TRect();
}

void TStyCustomFormFill::SetPaintMode(TStyPaintMode mode)
{
    // Setting the same mode again causes no repaint.
    if (mode == paintMode_)
        return;
    paintMode_ = mode;
    RepaintForm();
}

bool TStyCustomFormFill::Paints() const
{
    // Every condition must hold: owner-draw mode, a paint handler, enabled, hooked, not destroyed,
    // and an owner window.
    return paintMode_ == pcOwnerDraw && OnPaint && Enabled() && IsHooked() && !Destroyed() && OwnerWindowAvailable();
}

bool TStyCustomFormFill::OwnerDrawBackground(TStyCanvas& canvas)
{
    // Returns false, drawing nothing, while loading or destroying, outside owner-draw mode, or
    // without a handler. The caller then knows the background was left alone.
    if (IsLoading() || IsDestroying() || paintMode_ != pcOwnerDraw || !OnPaint)
        return false;
    const TRect client = ClientRect();
    // With defaultFill_ the client area is first filled with the form's palette background colour.
    // The state scope gives OnPaint the canvas as it was before this fill.
    if (defaultFill_) {
        TStyCanvasStateScope keep(canvas);
        canvas.Brush = TStyBrush{StyFromQColor(Form()->palette().color(Form()->backgroundRole())), bsSolid, {}};
        canvas.FillRect(client);
    }
    OnPaint(this, canvas, client);
    return true;
}

bool TStyCustomFormFill::PaintBackground(TStyCanvas& canvas) { return OwnerDrawBackground(canvas); }

void TStyCustomFormFill::RepaintForm(bool pending)
{
    // With `pending` the cached background is rebuilt on the next BackgroundChanged, even when
    // there is no form to update yet.
    if (pending)
        repaintPending_ = true;
    QWidget* form = Form();
    if (!form || IsDestroying())
        return;
    // The form, a different hooked widget, the background clients and each child control are all
    // updated, since each may draw a part of the background.
    form->update();
    if (auto* hooked = qobject_cast<QWidget*>(HookedObject()); hooked && hooked != form)
        hooked->update();
    StyNotifyBackgroundClients(this);
    for (QWidget* w : ChildControls(form))
        w->update();
}

void TStyCustomFormFill::Scrolled()
{
    // Passes false: a scroll leaves the form-sized cache as it is and only redraws.
    if (Enabled() && IsHooked() && !Destroyed())
        RepaintForm(false);
}

void TStyCustomFormFill::DoHook()
{
    TStyWndProcComponent::DoHook();
    // Connections from an earlier hook are dropped first, so hooking again never connects the
    // scroll bars twice.
    for (const QMetaObject::Connection& c : std::as_const(scrollConnections_))
        disconnect(c);
    scrollConnections_.clear();
    if (!IsHooked())
        return;
    // A hooked viewport (an MDI parent's area) scrolls by its area's bars.
    auto* hooked = qobject_cast<QWidget*>(HookedObject());
    // Only a hooked viewport of a scroll area gets connections. Any other hooked widget relies on
    // the Scroll event in WndProc.
    auto* area = hooked ? qobject_cast<QAbstractScrollArea*>(hooked->parentWidget()) : nullptr;
    if (!area || area->viewport() != hooked)
        return;
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
        scrollConnections_ << connect(bar, &QScrollBar::valueChanged, this, [this] { Scrolled(); });
}

void TStyCustomFormFill::DoUnhook()
{
    // Disconnected before the base unhooks, so no scroll signal reaches an unhooked component.
    for (const QMetaObject::Connection& c : std::as_const(scrollConnections_))
        disconnect(c);
    scrollConnections_.clear();
    TStyWndProcComponent::DoUnhook();
}

void TStyCustomFormFill::ImageListChanged() { RepaintForm(); }

void TStyCustomFormFill::AfterEnabledChange()
{
    if (!Enabled())
        cache_ = QImage();
    RepaintForm();
}

bool TStyCustomFormFill::WndProc(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Paint:
        // Before the form's own painting, which draws over the background.
        if (Paints()) {
            TStyCanvas canvas(Form());
            PaintBackground(canvas);
        }
        break;
    // A new size or palette changes what the background looks like, so the form and its children
    // are redrawn.
    case QEvent::Resize:
    case QEvent::PaletteChange:
        RepaintForm();
        break;
    case QEvent::Scroll:
        Scrolled();
        break;
    default:
        break;
    }
    // Every event still goes on to the base handler, and its result is returned.
    return TStyWndProcComponent::WndProc(e);
}

const QImage* TStyCustomFormFill::BackgroundChanged()
{
    QWidget* form = Form();
    // Without a form, or when this component does not paint, the cache is freed and clients get
    // nullptr. They then draw their own background.
    if (!form || !Paints()) {
        cache_ = QImage();
        return nullptr;
    }
    // The cache is rebuilt only when marked pending or when the form's size differs. For example,
    // a form resized from 300x200 to 320x200 gets a new 320x200 RGB32 image, prefilled with the
    // palette colour before PaintBackground draws into it.
    if (repaintPending_ || cache_.size() != form->size()) {
        cache_ = QImage(form->size(), QImage::Format_RGB32);
        cache_.fill(form->palette().color(form->backgroundRole()));
        TStyCanvas canvas(&cache_);
        PaintBackground(canvas);
        repaintPending_ = false;
    }
    return &cache_;
}

// An index outside the child list gives nullptr, through QList::value.
QObject* TStyCustomFormFill::BackgroundClient(int index) { return ChildControls(Form()).value(index); }

// The child list is collected again on each call, so the count follows controls added or removed
// since.
int TStyCustomFormFill::BackgroundClientCount() { return static_cast<int>(ChildControls(Form()).size()); }

// ---------------------------------------------------------------------------
// TStyBack

bool TStyBack::Paints() const
{
    // In control mode with a picture, painting needs no OnPaint handler. Otherwise the base's
    // owner-draw rules apply.
    if (PaintMode() == pcControl && images_.HasPicture())
        return Enabled() && IsHooked() && !Destroyed() && OwnerWindowAvailable();
    return TStyCustomFormFill::Paints();
}

bool TStyBack::PaintBackground(TStyCanvas& canvas)
{
    if (PaintMode() == pcControl && images_.HasPicture()) {
        // The image-list picture is tiled over the client rectangle and always reports that it
        // drew.
        ImageList()->DrawMode(canvas, ClientRect(), ListIndex(), ImageIndex(), bmTile, dfPalette);
        return true;
    }
    return OwnerDrawBackground(canvas);
}

// ---------------------------------------------------------------------------
// TStyFormStyler

TStyFormStyler::TStyFormStyler(QObject* owner) : TStyWndProcComponent(owner), font3D_(new TSty3DCaption(this))
{
    // A change of the 3D caption font redraws only the caption strip.
    font3D_->OnChange = [this](QObject*) { RepaintCaption(); };
}

TStyFormStyler::~TStyFormStyler()
{
    // Marked as destroying first, so the RepaintCaption calls made by Restore and RestoreCaption
    // do nothing.
    MarkDestroying();
    // A form that is itself going away (closed before its children go) keeps its flags.
    if (QWidget* form = Form(); form && applied_)
        Restore(!form->isVisible());
    RestoreCaption();
}

QWidget* TStyFormStyler::Form() const { return FormOf(Owner()); }

void TStyFormStyler::SetAlignment(TStyCaptionAlignment a)
{
    if (a == alignment_)
        return;
    alignment_ = a;
    RepaintCaption();
}

void TStyFormStyler::SetColors(int n)
{
    // Clamped to 2..236: for example, 300 becomes 236 and 1 becomes 2. Owner-draw painting does
    // not use the count, so only control mode repaints.
    n = std::clamp(n, 2, 236);
    if (n == colors_)
        return;
    colors_ = n;
    if (paintMode_ == pcControl)
        RepaintCaption();
}

void TStyFormStyler::SetFont(const QFont& f)
{
    // There is no equality check, so each call repaints the caption.
    font_ = f;
    RepaintCaption();
}

void TStyFormStyler::SetFontColor(TColor c)
{
    fontColor_ = c;
    RepaintCaption();
}

void TStyFormStyler::SetPaintMode(TStyPaintMode mode)
{
    if (mode == paintMode_)
        return;
    paintMode_ = mode;
    // Styling is applied or removed so that the form always matches WantStyling.
    if (WantStyling() && !applied_)
        Apply();
    else if (!WantStyling() && applied_)
        Restore(false);
    RepaintCaption();
}

void TStyFormStyler::SetOptions(TStyFormStyleOptions options)
{
    if (options == options_)
        return;
    const bool formCaptionBefore = options_ & fsUseFormCaption;
    options_ = options;
    // When the component is active and fsUseFormCaption flips, the caption swaps. Turned on, the
    // form's own title comes back. Turned off, the title is saved and replaced by " ".
    if (Enabled() && IsHooked() && formCaptionBefore != bool(options_ & fsUseFormCaption)) {
        if (options_ & fsUseFormCaption)
            RestoreCaption();
        else
            SaveCaption();
    }
    RepaintCaption();
}

bool TStyFormStyler::WantStyling() const
{
    QWidget* form = Form();
    // Styling needs a form, enabled and hooked, neither destroyed nor destroying, and a paint mode
    // other than pcNone.
    return form && Enabled() && IsHooked() && !Destroyed() && !IsDestroying() && paintMode_ != pcNone;
}

void TStyFormStyler::AfterEnabledChange()
{
    if (Enabled() && IsHooked()) {
        if (!(options_ & fsUseFormCaption))
            SaveCaption();
        if (WantStyling())
            Apply();
        RepaintCaption();
    } else {
        // Disabling or unhooking takes the form back to its own frame and title.
        Restore(IsDestroying());
        RestoreCaption();
    }
}

void TStyFormStyler::Loaded()
{
    TStyWndProcComponent::Loaded();
    // Properties read while loading do not style the form, so the enable path runs once loading
    // ends.
    if (Enabled() && IsHooked())
        AfterEnabledChange();
}

void TStyFormStyler::SaveCaption()
{
    QWidget* form = Form();
    // Saved only once. Calling again while saved would overwrite the real title with " ".
    if (!form || captionSaved_)
        return;
    savedCaption_ = form->windowTitle();
    captionSaved_ = true;
    // settingTitle_ tells WndProc that this title change is its own, so " " is never taken as the
    // new caption.
    settingTitle_ = true;
    form->setWindowTitle(QStringLiteral(" "));
    settingTitle_ = false;
}

void TStyFormStyler::RestoreCaption()
{
    QWidget* form = Form();
    if (!captionSaved_)
        return;
    // The saved state is cleared even without a form, so a later SaveCaption starts fresh.
    captionSaved_ = false;
    if (!form)
        return;
    settingTitle_ = true;
    form->setWindowTitle(savedCaption_);
    settingTitle_ = false;
}

QString TStyFormStyler::CaptionText() const
{
    QWidget* form = Form();
    if (!form)
        return QString();
    // The saved title is what the strip shows, unless the form's own caption is used.
    return captionSaved_ && !(options_ & fsUseFormCaption) ? savedCaption_ : form->windowTitle();
}

void TStyFormStyler::Apply()
{
    QWidget* form = Form();
    if (!form || applied_)
        return;
    const QRect frame = form->frameGeometry();
    const bool visible = form->isVisible();
    TRect bar, text;
    int flags = 0;
    StyCaptionRect(form, bar, text, flags);
    // The frame around the client area: the strip's insets, the caption below them.
    insets_ = QMargins(bar.Left, bar.Bottom + StySystemMetric(smBorderY), bar.Left, bar.Top);
    // Flags and margins are saved before anything changes, so Restore can put them back.
    savedFlags_ = form->windowFlags();
    savedMargins_ = form->contentsMargins();
    applied_ = true;
    active_ = form->isActiveWindow();
    // Changing window flags hides a visible widget, which is why visibility was read beforehand
    // and the form is shown again below.
    form->setWindowFlags(savedFlags_ | Qt::FramelessWindowHint);
    form->setContentsMargins(savedMargins_ + insets_);
    // Controls placed by coordinates move below the strip; a layout follows the margins.
    movedChildren_ = !form->layout();
    // Only without a layout are children moved by hand, and Restore moves them back by the same
    // insets.
    if (movedChildren_)
        for (QWidget* w : ChildControls(form))
            w->move(w->pos() + QPoint(insets_.left(), insets_.top()));
    // The frame's old top-left is kept, and the size grows by the insets, so the client area keeps
    // its size.
    form->setGeometry(QRect(frame.topLeft(), form->size().grownBy(insets_)));
    if (visible)
        form->show();
    form->update();
}

void TStyFormStyler::Restore(bool destroying)
{
    QWidget* form = Form();
    if (!form || !applied_)
        return;
    applied_ = false;
    // Any pressed button or drag is dropped with the frameless frame.
    pressedButton_ = -1;
    dragging_ = false;
    if (movedChildren_)
        for (QWidget* w : ChildControls(form))
            w->move(w->pos() - QPoint(insets_.left(), insets_.top()));
    form->setContentsMargins(savedMargins_);
    const QPoint at = form->pos();
    // Both values are taken while the frameless geometry still holds.
    const QSize client = form->size().shrunkBy(insets_);
    // While destroying, only the children and margins are restored. The flags and size stay as
    // they are.
    if (destroying)
        return;
    const bool visible = form->isVisible();
    // Restoring the flags hides the form. It is resized to the old client size, moved back and
    // shown again if it was visible.
    form->setWindowFlags(savedFlags_);
    form->resize(client);
    form->move(at);
    if (visible)
        form->show();
}

TRect TStyFormStyler::CaptionRect() const
{
    TRect bar, text;
    int flags = 0;
    StyCaptionRect(Form(), bar, text, flags);
    return bar;
}

TRect TStyFormStyler::TextRect() const
{
    TRect bar, text;
    int flags = 0;
    StyCaptionRect(Form(), bar, text, flags);
    return text;
}

QList<TRect> TStyFormStyler::ButtonRects() const
{
    QList<TRect> out;
    QWidget* form = Form();
    if (!form)
        return out;
    const TRect bar = CaptionRect();
    // Tool windows use the small caption-button width.
    const int bw = StySystemMetric(form->windowType() == Qt::Tool ? smSmallCaptionButtonWidth : smCaptionButtonWidth);
    const int right = bar.Right - 2 * StySystemMetric(smBorderX);
    // Buttons run from the right edge leftward, with index 0 rightmost. For example, Right 400,
    // border 1 and width 18 put button 0 at 382..398 and button 1 at 364..380, with 2 pixels kept
    // at the top and bottom.
    for (int i = 0; i < StyCaptionButtonCount(form); ++i) {
        const int r = right - i * bw;
        out << TRect(r - bw + 2, bar.Top + 2, r, bar.Bottom - 2);
    }
    return out;
}

int TStyFormStyler::ButtonAt(const QPoint& p) const
{
    const QList<TRect> buttons = ButtonRects();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].ToQRect().contains(p))
            return i;
    // A point outside every button gives -1.
    return -1;
}

// A caption with three buttons is the only one that has a maximize button.
bool TStyFormStyler::CanMaximize() const { return StyCaptionButtonCount(Form()) == 3; }

void TStyFormStyler::PressButton(int index)
{
    QWidget* form = Form();
    // 0 closes, 1 toggles maximized, 2 minimizes, and any other index does nothing. The form is
    // not checked for null.
    switch (index) {
    case 0:
        form->close();
        break;
    case 1:
        if (form->isMaximized())
            form->showNormal();
        else
            form->showMaximized();
        break;
    case 2:
        form->showMinimized();
        break;
    default:
        break;
    }
}

void TStyFormStyler::RepaintCaption()
{
    QWidget* form = Form();
    // Only the caption strip is redrawn, and only while the frameless style is applied.
    if (applied_ && form && !IsDestroying())
        form->update(CaptionRect().ToQRect());
}

void TStyFormStyler::PaintFrame(TStyCanvas& canvas)
{
    QWidget* form = Form();
    const int w = form->width(), h = form->height();
    TStyCanvasStateScope keep(canvas);
    canvas.Brush = TStyBrush{clBtnFace, bsSolid, {}};
    // The four inset strips are filled with the button-face colour, then a raised edge is drawn
    // around the whole form.
    canvas.FillRect(TRect(0, 0, w, insets_.top()));
    canvas.FillRect(TRect(0, 0, insets_.left(), h));
    canvas.FillRect(TRect(w - insets_.right(), 0, w, h));
    canvas.FillRect(TRect(0, h - insets_.bottom(), w, h));
    TRect r(0, 0, w, h);
    canvas.DrawEdge(r, EDGE_RAISED, BF_RECT);
}

void TStyFormStyler::PaintCaption(TStyCanvas& canvas)
{
    QWidget* form = Form();
    TRect bar, text;
    int flags = 0;
    StyCaptionRect(form, bar, text, flags);
    TStyCanvasStateScope keep(canvas);
    // In owner-draw mode the handlers draw the bar and, with fsDrawCaptionEvent, the text
    // rectangle. The buttons below are drawn in every mode.
    if (paintMode_ == pcOwnerDraw) {
        if (OnPaint)
            OnPaint(this, canvas, bar);
        if ((options_ & fsDrawCaptionEvent) && OnCaptionPaint)
            OnCaptionPaint(this, canvas, text);
    } else {
        const TColor caption = active_ ? clActiveCaption : clInactiveCaption;
        // The active caption, or an inactive one with fsInactiveGradient, gets a gradient from
        // black to the caption colour. Above 8-bit colour, fsCheckSystemGradient uses the system's
        // caption gradient pair instead.
        if (active_ || (options_ & fsInactiveGradient)) {
            TColor from = clBlack, to = caption;
            if ((options_ & fsCheckSystemGradient) && StyColorDepth() > 8) {
                from = caption;
                to = active_ ? clGradientActiveCaption : clGradientInactiveCaption;
            }
            StyFillGradientRect(canvas, bar, from, 0, 0, gstHorizontal, colors_, to);
        } else {
            canvas.Brush = TStyBrush{caption, bsSolid, {}};
            canvas.FillRect(bar);
        }
        // The window icon is drawn at small-icon size, centred vertically, and only when
        // StyCaptionRect reports a system icon.
        if (flags & cfSystemIcon) {
            const int size = StySystemMetric(smSmallIconWidth);
            const QIcon icon = form->windowIcon();
            if (!icon.isNull())
                canvas.Painter().drawPixmap(bar.Left + 2 * StySystemMetric(smBorderX),
                                            bar.Top + (bar.Height() - size) / 2, icon.pixmap(size, size));
        }
        const QFont font =
            (options_ & fsUseDefaultFont) ? QFontDatabase::systemFont(QFontDatabase::TitleFont) : font_;
        const TColor color = (options_ & fsUseFontColor) ? fontColor_
                                                          : (active_ ? clCaptionText : clInactiveCaptionText);
        canvas.Font = TStyFont{font, color, 0};
        canvas.Brush.Style = bsClear;
        const unsigned align = alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT;
        StyDrawTextFx(canvas, CaptionText(), font3D_, &text, tsEnabled | tsClip,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align, text);
    }

    // The window's buttons: close, maximize, minimize from the right.
    const QList<TRect> buttons = ButtonRects();
    for (int i = 0; i < buttons.size(); ++i) {
        TRect r = buttons[i];
        const bool down = i == pressedButton_;
        StyDrawButtonFace(nullptr, canvas, r, false, clBtnFace, 0, down ? fdsDown : fdsNormal, ubsWin40);
        canvas.Pen = TStyPen{clBtnText, 1, psSolid};
        canvas.Brush = TStyBrush{clBtnText, bsClear, {}};
        // Glyphs are square, two pixels smaller than the button's shorter side, and centred.
        // Buttons too small for a glyph keep their bare face.
        const int s = std::min(r.Width(), r.Height()) - 2;
        const int x = r.Left + (r.Width() - s) / 2, y = r.Top + (r.Height() - s) / 2;
        if (s < 3)
            continue;
        switch (i) {
        case 0:
            canvas.MoveTo(x, y);
            canvas.LineTo(x + s, y + s);
            canvas.MoveTo(x + s - 1, y);
            canvas.LineTo(x - 1, y + s);
            break;
        case 1:
            canvas.Rectangle(x, y, x + s, y + s);
            canvas.MoveTo(x, y + 1);
            canvas.LineTo(x + s, y + 1);
            break;
        default:
            canvas.MoveTo(x, y + s - 1);
            canvas.LineTo(x + s, y + s - 1);
            break;
        }
    }
}

bool TStyFormStyler::WndProc(QEvent* e)
{
    QWidget* form = Form();
    switch (e->type()) {
    case QEvent::WindowTitleChange:
        // A new title while ours is " " becomes the caption shown.
        if (captionSaved_ && !settingTitle_ && form->windowTitle() != QLatin1String(" ")) {
            savedCaption_ = form->windowTitle();
            settingTitle_ = true;
            form->setWindowTitle(QStringLiteral(" "));
            settingTitle_ = false;
        }
        RepaintCaption();
        break;
    case QEvent::ActivationChange:
        active_ = form->isActiveWindow();
        RepaintCaption();
        break;
    case QEvent::Paint:
        if (applied_) {
            // The frame and the caption are painted before the base handler sees the event.
            TStyCanvas canvas(form);
            PaintFrame(canvas);
            PaintCaption(canvas);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        // Only left clicks inside the caption strip of a styled form are handled. Other clicks go
        // on to the base handler.
        if (!applied_ || me->button() != Qt::LeftButton || !CaptionRect().ToQRect().contains(p))
            break;
        if (const int b = ButtonAt(p); b >= 0) {
            // Pressing a button only shows it down. The action runs on release over the same
            // button.
            pressedButton_ = b;
            RepaintCaption();
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            if (CanMaximize())
                PressButton(1);
        } else if (!(form->windowHandle() && form->windowHandle()->startSystemMove())) {
            dragging_ = true;
            dragOffset_ = me->globalPosition().toPoint() - form->pos();
        }
        // A press handled in the caption is consumed.
        return true;
    }
    case QEvent::MouseMove:
        if (dragging_) {
            form->move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - dragOffset_);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (dragging_) {
            dragging_ = false;
            return true;
        }
        if (pressedButton_ >= 0) {
            const int b = pressedButton_;
            pressedButton_ = -1;
            RepaintCaption();
            // Releasing away from the pressed button cancels its action, but the release is still
            // consumed.
            if (ButtonAt(me->position().toPoint()) == b)
                PressButton(b);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return TStyWndProcComponent::WndProc(e);
}
