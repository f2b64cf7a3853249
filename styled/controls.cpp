// The control bases, the panels and the registry of control states.
#include "styled/controls.h"

#include "styled/application.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QWindow>

namespace {

// Half-open: Right and Bottom are outside. A rect with Left 0 and Right 10 holds x from 0 to 9.
bool Contains(const TRect& r, const QPoint& p)
{
    return p.x() >= r.Left && p.x() < r.Right && p.y() >= r.Top && p.y() < r.Bottom;
}

// Delivered synchronously through sendEvent, so the target has handled the event before this
// returns.
void SendTo(QObject* target, QEvent::Type type)
{
    QEvent e(type);
    QCoreApplication::sendEvent(target, &e);
}

// Direct children only. A grandchild hears of a notification only if its own parent passes it on.
QList<QWidget*> ChildWidgets(const QWidget* w)
{
    return w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// ---------------------------------------------------------------------------
// TStyControl

TStyControl::TStyControl(QWidget* parent) : QWidget(parent), bounds_(geometry()) {}

TStyControl::~TStyControl() { MarkDestroying(); }

// With parentColor_ and a parent, the parent's background-role colour is returned and color_ is
// left unused. Without a parent, color_ is returned even while parentColor_ is set.
TColor TStyControl::Color() const
{
    const QWidget* p = parentWidget();
    if (parentColor_ && p)
        return StyFromQColor(p->palette().color(p->backgroundRole()));
    return color_;
}

// Setting the current colour still matters while the parent colour is in use: it switches that off
// and repaints.
void TStyControl::SetColor(TColor c)
{
    if (c == color_ && !parentColor_)
        return;
    color_ = c;
    parentColor_ = false;
    RequestRepaint();
}

void TStyControl::SetParentColor(bool on)
{
    if (on == parentColor_)
        return;
    parentColor_ = on;
    RequestRepaint();
}

// Clamped at zero, so an unmatched EndUpdate cannot drive the count negative. A repaint is
// requested only when the outermost update ends.
void TStyControl::EndUpdate(bool repaint)
{
    updateCount_ = std::max(0, updateCount_ - 1);
    if (updateCount_ == 0 && repaint)
        RequestRepaint();
}

// Either way, the change only asks RepaintIfNeeded, which updates when NeedsRepaint says so.
void TStyControl::SetAutoRepaint(bool on)
{
    if (on == autoRepaint_)
        return;
    autoRepaint_ = on;
    RepaintIfNeeded();
}

// While loading_ is set, RequestRepaint and the BoundsChanged report in SyncBounds are both
// suppressed.
void TStyControl::Loaded() { loading_ = false; }

void TStyControl::SetDesigning(bool on)
{
    if (on == designing_)
        return;
    designing_ = on;
    update();
}

// inSetBounds_ stops the Move and Resize events raised by setGeometry from syncing one at a time.
// The single SyncBounds afterwards then reports a move plus resize as bcPosition | bcSize in one
// call.
void TStyControl::SetBounds(int left, int top, int width, int height)
{
    inSetBounds_ = true;
    setGeometry(left, top, width, height);
    inSetBounds_ = false;
    SyncBounds();
}

// bounds_ is updated even while loading, so a change made during loading is never reported later.
void TStyControl::SyncBounds()
{
    const QRect now = geometry();
    const int flags = (now.topLeft() != bounds_.topLeft() ? bcPosition : 0) | (now.size() != bounds_.size() ? bcSize : 0);
    bounds_ = now;
    if (flags != 0 && !loading_)
        BoundsChanged(flags);
}

void TStyControl::RepaintIfNeeded()
{
    if (NeedsRepaint())
        update();
}

void TStyControl::BoundsChanged(int flags)
{
    if (OnBoundsChanged)
        OnBoundsChanged(this, flags);
}

void TStyControl::DoMouseEnter()
{
    if (isEnabled() && OnMouseEnter)
        OnMouseEnter(this);
}

void TStyControl::DoMouseExit()
{
    if (isEnabled() && OnMouseExit)
        OnMouseExit(this);
}

// Dropped inside a BeginUpdate/EndUpdate pair, during loading and during destruction. EndUpdate
// requests the repaint once the count is back at zero.
void TStyControl::RequestRepaint()
{
    if (updateCount_ > 0 || loading_ || destroying_)
        return;
    update();
}

void TStyControl::Click()
{
    if (OnClick)
        OnClick(this);
}

// Without a background, nullptr. Otherwise a styled parent's ProvidedBackground, or the background
// looked up for this control.
const QImage* TStyControl::BackBitmap()
{
    if (!HasBackground())
        return nullptr;
    // A styled parent hands on what it shows itself; asking it through the
    // interface would tell it that its background changed.
    if (auto* p = qobject_cast<TStyControl*>(parentWidget()))
        return p->ProvidedBackground();
    return StyGetBackground(this);
}

bool TStyControl::HasBackground() { return StyIsOnBackground(this); }

bool TStyControl::CopyBackground(TStyCanvas& canvas, const TRect& rect, const QPoint& offset)
{
    const QImage* back = BackBitmap();
    if (!back || back->isNull())
        return false;
    canvas.CopyRect(rect, *back, rect.Translated(offset.x(), offset.y()));
    return true;
}

QObject* TStyControl::BackgroundObject() { return StyGetBackgroundObject(this); }

QPoint TStyControl::BackgroundOffset(const QPoint& point)
{
    if (!HasBackground())
        return point;
    // A form's provider places its children by their position; any other
    // provider adds where its own origin lies.
    const QWidget* parent = parentWidget();
    const QPoint origin = parent->isWindow() ? StyBackgroundOffset(this, QPoint(0, 0)) : StyBackgroundOffset(this, pos());
    return point + origin;
}

// The base control provides no background of its own to children, hence nullptr.
const QImage* TStyControl::BackgroundChanged()
{
    if (IsTransparent() && !loading_ && !destroying_)
        RequestRepaint();
    return nullptr;
}

// Enter and Leave run the base handler first; the mouse callbacks are skipped in design mode. Move
// and Resize resync bounds_ unless SetBounds is in progress.
bool TStyControl::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter: {
        const bool r = QWidget::event(e);
        if (!designing_)
            DoMouseEnter();
        return r;
    }
    case QEvent::Leave: {
        const bool r = QWidget::event(e);
        if (!designing_)
            DoMouseExit();
        return r;
    }
    case QEvent::Move:
    case QEvent::Resize: {
        const bool r = QWidget::event(e);
        if (!inSetBounds_)
            SyncBounds();
        return r;
    }
    default:
        break;
    }
    if (e->type() == StyCMRepaintIfNeeded) {
        RepaintIfNeeded();
        return true;
    }
    if (e->type() == StyCMBackgroundChanged) {
        BackgroundChanged();
        return true;
    }
    return QWidget::event(e);
}

// An ignored press travels on to the parent widget, so a control that wants no clicks leaves them
// to what lies below.
void TStyControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !WantsClicks()) {
        e->ignore();
        return;
    }
    pressed_ = true;
    e->accept();
}

// Click fires only for a press that began here and a release inside the rect. Releasing elsewhere
// clears pressed_ without a click.
void TStyControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed_) {
        e->ignore();
        return;
    }
    pressed_ = false;
    if (rect().contains(e->position().toPoint()))
        Click();
}

// Setting pressed_ makes the release after a double-click count as a Click too. Qt sends press,
// release, double-click, release, so a double-click gives two OnClick and one OnDblClick.
void TStyControl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !WantsClicks()) {
        e->ignore();
        return;
    }
    pressed_ = true;
    if (OnDblClick)
        OnDblClick(this);
}

// bounds_ takes the new geometry here, so a later SyncBounds does not report the initial size as a
// change.
void TStyControl::InitBounds(int width, int height)
{
    resize(width, height);
    bounds_ = geometry();
}

// ---------------------------------------------------------------------------
// TStyBaseControl

TStyBaseControl::TStyBaseControl(QWidget* parent) : TStyControl(parent), effect_(new TStyBitmapEffectObject(this))
{
    // The list's change and disappearance, and any change to the effect, all lead back to a
    // repaint of this control.
    list_.OnChange = [this](QObject*) { ImageListChanged(); };
    list_.OnGone = [this] { RequestRepaint(); };
    effect_->OnChange = [this](QObject*) { RequestRepaint(); };
}

TStyBaseControl::~TStyBaseControl()
{
    MarkDestroying();
    list_.SetList(nullptr);
    delete effect_;
}

// While loading, the change is not acted on here; Loaded calls ImageListChanged once loading ends.
void TStyBaseControl::SetImageList(TStyCustomImageList* list)
{
    if (list_.SetList(list) && !IsLoading())
        ImageListChanged();
}

QString TStyBaseControl::Internal() const { return StyGlobalListName(ImageList()); }

void TStyBaseControl::SetInternal(const QString& name) { SetImageList(StyGlobalListByName(name)); }

void TStyBaseControl::Loaded()
{
    TStyControl::Loaded();
    if (ImageList())
        ImageListChanged();
}

bool TStyBaseControl::event(QEvent* e)
{
    // Showing or hiding in the parent drops the effect's buffer. Only showing asks for a repaint,
    // and only outside loading and when ChangeRepaintNeeded says so.
    if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent) {
        const bool r = TStyControl::event(e);
        if (e->type() == QEvent::ShowToParent && !IsLoading() && ChangeRepaintNeeded())
            RequestRepaint();
        effect_->InvalidateBuffer();
        return r;
    }
    return TStyControl::event(e);
}

// ---------------------------------------------------------------------------
// TStyBaseGraphicControl

TStyBaseGraphicControl::TStyBaseGraphicControl(QWidget* parent) : TStyBaseControl(parent)
{
    // Defaults to 30 x 30 and takes no focus. It is not marked opaque, so the parent's painting
    // shows through.
    InitBounds(30, 30);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TStyBaseGraphicControl::SetTransparent(bool on)
{
    if (on == transparent_)
        return;
    // The opaque attribute is always the inverse of transparent_. The event sent next is handled
    // synchronously by event() below.
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    transparent_ = on;
    SendTo(this, StyCMTransparencyChanged);
}

// A transparent control defers with update() so the parent repaints beneath it; an opaque one
// repaints at once. Nothing happens while an update is in progress.
void TStyBaseGraphicControl::RepaintNow()
{
    if (UpdateCount() > 0)
        return;
    if (transparent_)
        update();
    else
        repaint();
}

bool TStyBaseGraphicControl::event(QEvent* e)
{
    if (e->type() == StyCMTransparencyChanged) {
        if (isVisible())
            RepaintNow();
        return true;
    }
    return TStyBaseControl::event(e);
}

void TStyBaseGraphicControl::paintEvent(QPaintEvent*)
{
    // Outside design mode this control paints nothing itself; in design mode it draws only a
    // dashed frame.
    if (!Designing())
        return;
    TStyCanvas canvas(this);
    PaintDesignFrame(canvas);
}

void TStyBaseGraphicControl::PaintDesignFrame(TStyCanvas& canvas)
{
    if (!Designing())
        return;
    TStyCanvasStateScope keep(canvas);
    canvas.Pen = TStyPen{clBlack, 1, psDash};
    canvas.Brush.Style = bsClear;
    canvas.Rectangle(ClientRect());
}

// ---------------------------------------------------------------------------
// Control states

namespace {

// A pattern written as seven characters in flag order: '.' any, 'x' set, '-' not set.
TStyStatePattern Pattern(const char* p)
{
    // Code 1 means set, 2 not set, 0 any. For example "x....--" gives {1,0,0,0,0,2,2}. `p` must
    // hold StyStateFlagCount characters.
    TStyStatePattern r{};
    for (int i = 0; i < StyStateFlagCount; ++i)
        r[static_cast<size_t>(i)] = p[i] == 'x' ? 1 : p[i] == '-' ? 2 : 0;
    return r;
}

// StyControlStateName returns the first match, so the order decides the result. Flags Focused plus
// MouseAbove give "Focused", because Hot needs Focused unset. Disabled wins over everything.
QList<TStyControlState>& Registry()
{
    //                                                            FMDMRWD
    static QList<TStyControlState> states{{QStringLiteral("Disabled"), Pattern("......x")},
                                          {QStringLiteral("Error"), Pattern(".....x-")},
                                          {QStringLiteral("Focused"), Pattern("x....--")},
                                          {QStringLiteral("ReadOnly"), Pattern("-...x--")},
                                          {QStringLiteral("Hot"), Pattern("-x..---")},
                                          {QStringLiteral("Pressed"), Pattern("--x.---")},
                                          {QStringLiteral("Modified"), Pattern("---x---")},
                                          {QStringLiteral("Normal"), Pattern("-------")}};
    return states;
}

} // namespace

bool StyStatePatternMatches(const TStyStatePattern& pattern, TStyStateFlags flags)
{
    // A code other than 1 or 2 places no condition on its flag.
    for (int i = 0; i < StyStateFlagCount; ++i) {
        const uint8_t want = pattern[static_cast<size_t>(i)];
        const bool set = flags & StyStateBit(static_cast<TStyStateFlag>(i));
        if ((want == 1 && !set) || (want == 2 && set))
            return false;
    }
    return true;
}

const QList<TStyControlState>& StyControlStates() { return Registry(); }

// A duplicate name is refused with false. New states go after Normal, so every built-in state is
// tried before them.
bool StyRegisterControlState(const QString& name, const TStyStatePattern& pattern)
{
    for (const TStyControlState& s : Registry())
        if (s.Name == name)
            return false;
    Registry().append({name, pattern});
    return true;
}

QString StyControlStateName(TStyStateFlags flags)
{
    for (const TStyControlState& s : Registry())
        if (StyStatePatternMatches(s.Pattern, flags))
            return s.Name;
    return QString();
}

// An object without IStyControlState gives an empty name.
QString StyControlStateOf(QObject* control)
{
    auto* c = StySupports<IStyControlState>(control);
    return c ? StyControlStateName(c->ControlStateFlags()) : QString();
}

// Takes ownership by reparenting to the controller, and replaces the object's OnChange. One state
// can hold several objects, kept in the order they were added.
void TStyStateController::Add(const QString& state, TStyObject* object)
{
    if (!object)
        return;
    object->setParent(this);
    object->OnChange = [this](QObject*) { NotifyChanges(); };
    objects_[state].append(object);
    NotifyChanges();
}

// Deletes every object added, since Add made the controller their owner.
void TStyStateController::Clear()
{
    for (const QList<TStyObject*>& list : std::as_const(objects_))
        qDeleteAll(list);
    objects_.clear();
    NotifyChanges();
}

// ---------------------------------------------------------------------------
// TStyCustomControl

TStyCustomControl::TStyCustomControl(QWidget* parent) : TStyBaseControl(parent)
{
    // Mouse tracking delivers moves without a pressed button, which mouseMoveEvent needs to set
    // the sizing cursors.
    InitBounds(100, 40);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAutoFillBackground(false);
    SetAutoRepaint(true);
    controllerLink_.OnChange = [this](QObject*) { update(); };
    UpdateOpaque();
}

// Unregisters from the controller so it will not call back into this destroyed control.
TStyCustomControl::~TStyCustomControl()
{
    MarkDestroying();
    if (controller_)
        controller_->UnregisterChanges(&controllerLink_);
}

// UpdateOpaque reads StateTransparent, so a controller's TStyCtlSettings can overrule the value
// set here.
void TStyCustomControl::SetTransparent(bool on)
{
    if (on == transparent_)
        return;
    transparent_ = on;
    UpdateOpaque();
    SendTo(this, StyCMTransparencyChanged);
}

void TStyCustomControl::SetCtlXP(bool on)
{
    if (on == ctlXP_)
        return;
    ctlXP_ = on;
    RepaintAll();
}

void TStyCustomControl::SetCtl3D(bool on)
{
    if (on == ctl3D_)
        return;
    ctl3D_ = on;
    RepaintAll();
}

void TStyCustomControl::SetStateField(bool& field, bool on)
{
    if (field == on)
        return;
    field = on;
    if (controller_)
        update();
}

void TStyCustomControl::UpdateOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, !StateTransparent()); }

void TStyCustomControl::SetStateController(TStyStateController* c)
{
    if (controller_ == c)
        return;
    if (controller_)
        controller_->UnregisterChanges(&controllerLink_);
    controller_ = c;
    if (c)
        c->RegisterChanges(&controllerLink_);
    UpdateOpaque();
    update();
}

// Focus and enabled state come from Qt; the other flags come from fields kept by the mouse
// handlers and the setters. The bit order follows the FMDMRWD columns of the registry.
TStyStateFlags TStyCustomControl::ControlStateFlags()
{
    TStyStateFlags f = 0;
    const auto add = [&f](bool on, TStyStateFlag flag) {
        if (on)
            f |= StyStateBit(flag);
    };
    add(hasFocus(), csFocused);
    add(mouseAbove_, csMouseAbove);
    add(down_, csDown);
    add(modified_, csModified);
    add(readOnly_, csReadOnly);
    add(wrongData_, csWrongData);
    add(!isEnabled(), csDisabled);
    return f;
}

QFont TStyCustomControl::StateFont()
{
    // Like the other State accessors below: the current state's object from the controller wins,
    // otherwise the control's own setting.
    if (TStyFontSetting* f = StateObject<TStyFontSetting>())
        return f->Font();
    return font();
}

TColor TStyCustomControl::StateFontColor()
{
    if (TStyFontSetting* f = StateObject<TStyFontSetting>())
        return f->Color();
    return StyFromQColor(palette().color(foregroundRole()));
}

TSty3DCaption* TStyCustomControl::State3DCaption() { return StateObject<TSty3DCaption>(); }

bool TStyCustomControl::StateTransparent()
{
    if (TStyCtlSettings* s = StateObject<TStyCtlSettings>())
        return s->Transparent();
    return transparent_;
}

bool TStyCustomControl::StateCtlXP()
{
    if (TStyCtlSettings* s = StateObject<TStyCtlSettings>())
        return s->CtlXP();
    return ctlXP_;
}

TColor TStyCustomControl::StateColor()
{
    if (TStyColorObject* c = StateObject<TStyColorObject>())
        return c->Color();
    return Color();
}

TStyFillObject* TStyCustomControl::StateFill() { return StateObject<TStyFillObject>(); }

TStyBitmapEffectObject* TStyCustomControl::StateBitmapEffect()
{
    if (TStyBitmapEffectObject* e = StateObject<TStyBitmapEffectObject>())
        return e;
    return BitmapEffect();
}

const TStyBevel* TStyCustomControl::StateBevel() { return StateObject<TStyBevel>(); }

// Children repaint through StyCMRepaintIfNeeded, which TStyControl::event turns into
// RepaintIfNeeded.
void TStyCustomControl::RepaintAll()
{
    update();
    NotifyChildren(StyCMRepaintIfNeeded);
}

bool TStyCustomControl::UseThemedTransparency()
{
    // True only when the state is transparent, XP drawing is on both application-wide and in the
    // state, and no background provider applies.
    return StateTransparent() && StyApplication()->CtlXP() && StateCtlXP() && !HasBackground();
}

bool TStyCustomControl::XPDrawingActive() { return SupportsThemedDrawing() && StyApplication()->CtlXP() && StateCtlXP(); }

void TStyCustomControl::Notify()
{
    if (OnNotify)
        OnNotify(this);
}

// A control placed by its parent's layout is never dragged by its move area (see HitTest).
bool TStyCustomControl::InLayout() const
{
    const QWidget* p = parentWidget();
    return p && p->layout() && p->layout()->indexOf(this) >= 0;
}

// noMoving_ turns off both sizing and moving. Sizing is tested before moving, so a border wins
// over an overlapping move area. With keepClicks_, a child under the point keeps its clicks.
int TStyCustomControl::HitTest(const QPoint& point)
{
    if (noMoving_)
        return htClient;
    if (sizeable_ && rect().contains(point)) {
        if (sizeGripOnly_) {
            if (Contains(SizeGripArea(), point))
                return htBottomRight;
        } else if (const int code = StyBorderHitTest(point, ClientRect(), sizingBorder_); code != htNowhere) {
            return code;
        }
    }
    if (!InLayout() && moveable_ && Contains(MoveArea(), point)) {
        QWidget* child = childAt(point);
        if (!(child && keepClicks_))
            return htCaption;
    }
    return htClient;
}

// Three ways, in order: leave the themed parent background, copy the provider's bitmap, or fill
// with the state colour.
void TStyCustomControl::PaintBackground(TStyCanvas& canvas)
{
    // The visual style leaves the parent's painting below.
    if (UseThemedTransparency() && CanDrawThemedParentBackground())
        return;
    const TRect client = ClientRect();
    if (TransparentWithBackground() && CopyBackground(canvas, client, BackgroundOffset(QPoint(0, 0))))
        return;
    TStyCanvasStateScope keep(canvas);
    canvas.Brush = TStyBrush{StateColor(), bsSolid, {}};
    canvas.FillRect(client);
}

void TStyCustomControl::BevelChanged()
{
    if (AutoRepaint())
        update();
}

// Passing false stops the base from requesting its own repaint. The repaint goes through
// BevelChanged instead, which honours AutoRepaint.
void TStyCustomControl::EndUpdate(bool repaint)
{
    TStyControl::EndUpdate(false);
    if (UpdateCount() == 0 && repaint)
        BevelChanged();
}

const QImage* TStyCustomControl::ProvidedBackground() { return TransparentWithBackground() ? BackBitmap() : nullptr; }

// A non-window parent counts only if it supports IStyBackground; for a window, the form's provider
// is looked up.
QObject* TStyCustomControl::BackgroundProvider()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    if (!parent->isWindow())
        return StySupports<IStyBackground>(parent) ? parent : nullptr;
    return dynamic_cast<QObject*>(StyFindFormProvider(parent));
}

// Passes the change down to direct children and returns what this control now provides them.
const QImage* TStyCustomControl::BackgroundChanged()
{
    if (!IsLoading() && !IsDestroying()) {
        BitmapEffect()->InvalidateBuffer();
        update();
        NotifyChildren(StyCMBackgroundChanged);
    }
    return ProvidedBackground();
}

// value() yields nullptr for an index out of range.
QObject* TStyCustomControl::BackgroundClient(int index) { return ChildWidgets(this).value(index); }

int TStyCustomControl::BackgroundClientCount() { return static_cast<int>(ChildWidgets(this).size()); }

// Unlike the base, this runs OnMouseEnter even when disabled. mouseAbove_ changes only while a
// state controller is set.
void TStyCustomControl::DoMouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
    if (controller_ && !mouseAbove_) {
        mouseAbove_ = true;
        update();
        BevelChanged();
        BackgroundChanged();
    }
    mouseInside_ = true;
}

// Leave also arrives when the cursor moves onto a child, so mouseAbove_ is cleared only once the
// cursor is truly outside the rect.
void TStyCustomControl::DoMouseExit()
{
    mouseInside_ = false;
    if (controller_ && !rect().contains(mapFromGlobal(QCursor::pos()))) {
        mouseAbove_ = false;
        update();
        BevelChanged();
        BackgroundChanged();
    }
    if (OnMouseExit)
        OnMouseExit(this);
}

void TStyCustomControl::NotifyChildren(QEvent::Type type)
{
    for (QWidget* child : ChildWidgets(this))
        SendTo(child, type);
}

bool TStyCustomControl::event(QEvent* e)
{
    const QEvent::Type t = e->type();
    if (t == StyCMDelayedEnter) {
        DoDelayedEnter();
        return true;
    }
    if (t == StyCMDelayedExit) {
        DoDelayedExit();
        return true;
    }
    if (t == StyCMTransparencyChanged) {
        RepaintAll();
        NotifyChildren(StyCMBackgroundChanged);
        return true;
    }
    if (t == StyCMRepaintChildren) {
        RepaintAll();
        return true;
    }
    if (t == StyCMBevelBorderChanged) {
        BevelChanged();
        return true;
    }
    if (t == QEvent::StyleChange) {
        const bool r = TStyBaseControl::event(e);
        RepaintAll();
        return r;
    }
    return TStyBaseControl::event(e);
}

// A transparent control's buffer is dropped on every paint, since what lies below may have
// changed.
void TStyCustomControl::paintEvent(QPaintEvent*)
{
    // What shows through may have changed below a transparent control.
    if (transparent_)
        BitmapEffect()->InvalidateBuffer();
    TStyCanvas canvas(this);
    PaintBackground(canvas);
    Paint(canvas);
}

void TStyCustomControl::resizeEvent(QResizeEvent* e)
{
    TStyBaseControl::resizeEvent(e);
    BitmapEffect()->InvalidateBuffer();
    update();
    if (transparent_)
        NotifyChildren(StyCMBackgroundChanged);
}

void TStyCustomControl::focusInEvent(QFocusEvent* e)
{
    TStyBaseControl::focusInEvent(e);
    // Posted, not sent, so DoDelayedEnter runs from the event loop after the focus change has
    // finished.
    QCoreApplication::postEvent(this, new QEvent(StyCMDelayedEnter));
    if (controller_)
        update();
}

void TStyCustomControl::focusOutEvent(QFocusEvent* e)
{
    TStyBaseControl::focusOutEvent(e);
    QCoreApplication::postEvent(this, new QEvent(StyCMDelayedExit));
    if (controller_)
        update();
}

// A top-level window is moved or resized by the window system, and dragCode_ stays htNowhere. Any
// other control records the start point and geometry for mouseMoveEvent.
void TStyCustomControl::StartDrag(int code, const QPoint& globalPos)
{
    if (isWindow() && windowHandle()) {
        if (code == htCaption) {
            windowHandle()->startSystemMove();
        } else {
            Qt::Edges edges;
            if (code == htLeft || code == htTopLeft || code == htBottomLeft)
                edges |= Qt::LeftEdge;
            if (code == htRight || code == htTopRight || code == htBottomRight)
                edges |= Qt::RightEdge;
            if (code == htTop || code == htTopLeft || code == htTopRight)
                edges |= Qt::TopEdge;
            if (code == htBottom || code == htBottomLeft || code == htBottomRight)
                edges |= Qt::BottomEdge;
            windowHandle()->startSystemResize(edges);
        }
        return;
    }
    dragCode_ = code;
    dragStart_ = globalPos;
    dragBounds_ = geometry();
}

void TStyCustomControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const int code = HitTest(e->position().toPoint());
        // Every hit code from htLeft upward is a sizing code here.
        if (code == htCaption || code >= htLeft) {
            if (bringToFront_)
                raise();
            StartDrag(code, e->globalPosition().toPoint());
            e->accept();
            return;
        }
        down_ = true;
        if (controller_)
            update();
    }
    TStyBaseControl::mousePressEvent(e);
    // Accepting the press keeps it from passing to the parent even when the base ignored it.
    e->accept();  // a windowed control keeps its clicks
}

void TStyCustomControl::mouseMoveEvent(QMouseEvent* e)
{
    if (dragCode_ == htNowhere) {
        static const QHash<int, Qt::CursorShape> shapes{
            {htLeft, Qt::SizeHorCursor},      {htRight, Qt::SizeHorCursor},     {htTop, Qt::SizeVerCursor},
            {htBottom, Qt::SizeVerCursor},    {htTopLeft, Qt::SizeFDiagCursor}, {htBottomRight, Qt::SizeFDiagCursor},
            {htTopRight, Qt::SizeBDiagCursor}, {htBottomLeft, Qt::SizeBDiagCursor}};
        // Without a drag, only the cursor shape follows the hit code.
        if (sizeable_ && !noMoving_) {
            if (auto it = shapes.find(HitTest(e->position().toPoint())); it != shapes.end())
                setCursor(it.value());
            else
                unsetCursor();
        }
        TStyBaseControl::mouseMoveEvent(e);
        return;
    }
    // Offsets are applied to the geometry at press time, not to the current one, so small errors
    // do not add up over a drag.
    const QPoint d = e->globalPosition().toPoint() - dragStart_;
    int l = dragBounds_.left(), t = dragBounds_.top(), r = l + dragBounds_.width(), b = t + dragBounds_.height();
    // The least width and height. With sizingBorder_ 4 it is 9: dragging the left edge of a
    // 50-wide control 100 to the right leaves it 9 wide.
    const int least = 2 * sizingBorder_ + 1;
    switch (dragCode_) {
    case htCaption:
        l += d.x(), r += d.x(), t += d.y(), b += d.y();
        break;
    default:
        if (dragCode_ == htLeft || dragCode_ == htTopLeft || dragCode_ == htBottomLeft)
            l = std::min(l + d.x(), r - least);
        if (dragCode_ == htRight || dragCode_ == htTopRight || dragCode_ == htBottomRight)
            r = std::max(r + d.x(), l + least);
        if (dragCode_ == htTop || dragCode_ == htTopLeft || dragCode_ == htTopRight)
            t = std::min(t + d.y(), b - least);
        if (dragCode_ == htBottom || dragCode_ == htBottomLeft || dragCode_ == htBottomRight)
            b = std::max(b + d.y(), t + least);
        break;
    }
    SetBounds(l, t, r - l, b - t);
    e->accept();
}

void TStyCustomControl::mouseReleaseEvent(QMouseEvent* e)
{
    // The release that ends a drag is consumed, so it never reaches the click handling below.
    if (dragCode_ != htNowhere && e->button() == Qt::LeftButton) {
        dragCode_ = htNowhere;
        e->accept();
        return;
    }
    if (e->button() == Qt::LeftButton) {
        down_ = false;
        if (controller_)
            update();
    }
    TStyBaseControl::mouseReleaseEvent(e);
    e->accept();
}

// ---------------------------------------------------------------------------
// Panels

TStyCustomPanel::TStyCustomPanel(QWidget* parent) : TStyCustomControl(parent) { SetColor(clBtnFace); }

TStyCustomBevelPanel::TStyCustomBevelPanel(QWidget* parent)
    : TStyCustomPanel(parent), bevel_(new TStyBevel(this))
{
    // The panel draws the window edge itself.
    bevel_->SetNoWindowsBorder(true);
    // Margins are updated before the bevel-changed event, so its repaint already sees the new
    // inner rect.
    bevel_->OnChange = [this](QObject*) {
        UpdateMargins();
        SendTo(this, StyCMBevelBorderChanged);
    };
    UpdateMargins();
}

// The edge exists only for the Windows bevel mode without XP drawing: 2 for a sunken 3D edge with
// usable themes and Ctl3D, otherwise a 1-pixel frame.
int TStyCustomBevelPanel::WindowEdgeWidth()
{
    if (bevel_->Mode() != bmWindows || XPDrawingActive())
        return 0;
    return StyThemesUsable() && Ctl3D() ? 2 : 1;
}

TRect TStyCustomBevelPanel::AlignmentRect()
{
    const int e = WindowEdgeWidth();
    const TRect client = ClientRect();
    return bevel_->InnerRect(client.Shrunk(e));
}

// A square, the size of a scroll bar's width, in the bottom-right corner of the inner rect.
TRect TStyCustomBevelPanel::SizeGripArea()
{
    const TRect inner = AlignmentRect();
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return TRect(inner.Right - w, inner.Bottom - w, inner.Right, inner.Bottom);
}

void TStyCustomBevelPanel::UpdateMargins()
{
    const TRect inner = AlignmentRect();
    // The layout's children then sit inside the edge and bevel. Right and Bottom are exclusive, so
    // width() - Right is the right margin.
    setContentsMargins(inner.Left, inner.Top, width() - inner.Right, height() - inner.Bottom);
}

void TStyCustomBevelPanel::RepaintAll()
{
    UpdateMargins();
    TStyCustomPanel::RepaintAll();
}

void TStyCustomBevelPanel::Paint(TStyCanvas& canvas)
{
    TRect r = ClientRect();
    // The frame case shrinks r itself, so the bevel paints inside the frame.
    switch (WindowEdgeWidth()) {
    case 2:
        canvas.DrawEdge(r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        break;
    case 1: {
        TStyCanvasStateScope keep(canvas);
        canvas.Brush = TStyBrush{clWindowFrame, bsSolid, {}};
        canvas.FrameRect(r);
        r = r.Shrunk(1);
        break;
    }
    default:
        break;
    }
    bevel_->Paint(canvas, r, true);
}
