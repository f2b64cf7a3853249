// Component bases, the window hook as an event filter, the theme manager,
// the background lookup of transparent controls and the border hit test.
#include "styled/component_base.h"

#include "styled/application.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlatformSurfaceEvent>
#include <QStyle>
#include <QWidget>

// ---------------------------------------------------------------------------
// TStyCustomComponent

TStyCustomComponent::TStyCustomComponent(QObject* owner) : QObject(owner) {}

// Clears the lock outright rather than counting, so the first EndUpdate ends every nested
// BeginUpdate. With `notify` set it reports once through NotifyChanges, which by then sees the
// lock cleared.
void TStyCustomComponent::EndUpdate(bool notify)
{
    locked_ = false;
    if (notify)
        NotifyChanges();
}

void TStyCustomComponent::NotifyChanges()
{
    // OnChange may be empty. Changes made while locked are dropped rather than queued, so a caller
    // that wants one report afterwards passes true to EndUpdate.
    if (!locked_ && OnChange)
        OnChange(this);
}

void TStyCustomComponent::Change() { NotifyChanges(); }

// Only clears the flag; descendants override this to act when loading ends.
void TStyCustomComponent::Loaded() { loading_ = false; }

// ---------------------------------------------------------------------------
// TStyWndProcComponent

// Sees the events of the application object itself (an application-wide
// filter, so it must tell those apart from everybody else's).
class TStyWndProcComponent::MainHook : public QObject {
public:
    explicit MainHook(TStyWndProcComponent* c) : component_(c) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Installed on the application object, this filter sees events addressed to every object.
        // Only the application's own events go to MainWndHook; all others pass through.
        return watched == QCoreApplication::instance() && component_->MainWndHook(e);
    }

private:
    TStyWndProcComponent* component_;
};

namespace {
QMdiArea* MdiAreaOf(QWidget* w)
{
    // Only a direct child counts, so a QMdiArea nested deeper inside the owner does not make it an
    // MDI parent.
    return w->findChild<QMdiArea*>(QString(), Qt::FindDirectChildrenOnly);
}

QMdiSubWindow* MdiSubWindowOf(QWidget* w)
{
    // The owner is an MDI child when it is the subwindow itself or when its immediate parent is
    // one.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
        return sub;
    return qobject_cast<QMdiSubWindow*>(w->parentWidget());
}
} // namespace

TStyWndProcComponent::TStyWndProcComponent(QObject* owner) : TStyCustomComponent(owner) {}

TStyWndProcComponent::~TStyWndProcComponent()
{
    // Set before Unhook so that OwnerWindowAvailable already answers false during teardown.
    MarkDestroying();
    Unhook();
}

TStyOwnerKind TStyWndProcComponent::OwnerKind() const
{
    auto* w = qobject_cast<QWidget*>(Owner());
    if (!w)
        return okOrdinary;
    // The child test comes first, so a subwindow's widget that also holds its own area counts as a
    // child.
    if (MdiSubWindowOf(w))
        return okMDIChild;
    if (MdiAreaOf(w))
        return okMDIForm;
    return okOrdinary;
}

QObject* TStyWndProcComponent::HookTarget() const
{
    auto* w = qobject_cast<QWidget*>(Owner());
    if (!w)
        return nullptr;
    switch (OwnerKind()) {
    case okMDIChild:
        return MdiSubWindowOf(w);
    case okMDIForm:
        // With FormHandle set, an MDI parent falls through and hooks its top-level window like an
        // ordinary owner.
        if (!formHandle_)
            return MdiAreaOf(w)->viewport();
        break;
    case okOrdinary:
        break;
    }
    return w->window();
}

bool TStyWndProcComponent::Hook()
{
    QObject* t = HookTarget();
    // A second call while hooked returns false instead of installing the filter twice.
    if (!t || hooked_)
        return false;
    destroyed_ = false;
    // The flag is read only here, so changing HookMainWindow while hooked takes effect only after
    // the next Unhook and Hook.
    if (mainWindowFlag_ && QCoreApplication::instance()) {
        mainHook_ = new MainHook(this);
        QCoreApplication::instance()->installEventFilter(mainHook_);
    }
    // The kind is remembered at hook time, so TargetDestroyed decides by how the target was hooked
    // even if the owner has moved since.
    hookedKind_ = OwnerKind();
    target_ = t;
    hooked_ = true;
    t->installEventFilter(this);
    // The connection is kept so that Unhook can cut it; the lambda captures `this`.
    destroyedConn_ = connect(t, &QObject::destroyed, this, [this] { TargetDestroyed(); });
    return true;
}

bool TStyWndProcComponent::Unhook()
{
    // target_ is a QPointer and is null once the target is gone, so a destroyed object is never
    // touched.
    if (target_)
        target_->removeEventFilter(this);
    disconnect(destroyedConn_);
    target_ = nullptr;
    delete mainHook_;  // a deleted filter leaves the application's list by itself
    mainHook_ = nullptr;
    hooked_ = false;
    destroyed_ = false;
    return true;
}

void TStyWndProcComponent::DoHook()
{
    // Hook itself does not look at enabled_; this wrapper is what keeps a disabled component
    // unhooked.
    if (enabled_ && !hooked_)
        Hook();
}

void TStyWndProcComponent::DoUnhook() { Unhook(); }

void TStyWndProcComponent::SetEnabled(bool on)
{
    // Setting the same value changes nothing and does not call AfterEnabledChange.
    if (on == enabled_)
        return;
    enabled_ = on;
    if (on)
        DoHook();
    else
        DoUnhook();
    AfterEnabledChange();
}

void TStyWndProcComponent::Loaded()
{
    TStyCustomComponent::Loaded();
    // Loading is cleared before hooking, so OwnerWindowAvailable is already true inside the hook.
    DoHook();
}

bool TStyWndProcComponent::OwnerWindowAvailable() const
{
    return qobject_cast<QWidget*>(Owner()) && !IsLoading() && !IsDestroying();
}

void TStyWndProcComponent::TargetDestroyed()
{
    // For other kinds the component stays marked hooked with destroyed_ set. eventFilter then
    // ignores everything until the next Unhook or Hook.
    destroyed_ = true;
    // An MDI child's frame goes while the component may live on: let go at once.
    if (hookedKind_ == okMDIChild)
        Unhook();
}

bool TStyWndProcComponent::WndProc(QEvent*) { return false; }

bool TStyWndProcComponent::MainWndHook(QEvent*) { return false; }

bool TStyWndProcComponent::eventFilter(QObject* watched, QEvent* e)
{
    // Events of any object other than the hooked target are let through untouched, as are all
    // events after the target's destruction.
    if (!hooked_ || destroyed_ || watched != target_)
        return false;
    return WndProc(e);
}

// ---------------------------------------------------------------------------
// Theme binding

bool StyThemesUsable()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // The comparison ignores case, so "Windows" also counts as the classic look.
    return QApplication::style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

bool TStyXPThemeManager::WndProc(QEvent* e)
{
    if (e->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
        // A newly created native surface for the hooked window makes the application re-read
        // whether themes are usable.
        StyApplication()->RefreshThemes();
    } else if (e->type() == QEvent::StyleChange && !passingOn_ && StyApplication()->CtlXP()) {
        // Switching off and on passes the change to every form, this one
        // included; that echo must not start the round again.
        passingOn_ = true;
        StyApplication()->SetCtlXP(false);
        StyApplication()->SetCtlXP(true);
        passingOn_ = false;
    }
    return TStyWndProcComponent::WndProc(e);
}

// ---------------------------------------------------------------------------
// Background lookup

namespace {
bool IsForm(QWidget* w) { return w && w->isWindow(); }
} // namespace

IStyBackground* StyFindFormProvider(QWidget* form)
{
    if (!form)
        return nullptr;
    for (QObject* c : form->children()) {
        if (c->isWidgetType())
            continue;
        if (auto* intf = StySupports<IStyBackground>(c))
            return intf;
    }
    return nullptr;
}

namespace {
// The provider a control's background comes from: its parent, or the form's provider.
IStyBackground* ProviderOf(QWidget* control)
{
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return nullptr;
    // A parent that is not a form is its own provider or none. Only a form delegates to a
    // component among its children.
    if (!IsForm(parent))
        return StySupports<IStyBackground>(parent);
    return StyFindFormProvider(parent);
}
} // namespace

QObject* StyGetBackgroundObject(QWidget* control)
{
    IStyBackground* p = ProviderOf(control);
    return p ? p->BackgroundObject() : nullptr;
}

bool StyIsOnBackground(QWidget* control)
{
    IStyBackground* self = StySupports<IStyBackground>(control);
    if (!self || !control->parentWidget())
        return false;
    IStyBackground* p = ProviderOf(control);
    if (!p)
        return false;
    // Under a styled parent, the control must be transparent and the parent painting. Under a
    // form, only the provider's activity counts.
    if (!IsForm(control->parentWidget()))
        return self->IsTransparent() && p->BackgroundActive();
    return p->BackgroundActive();
}

bool StyParentOffersBackground(QWidget* control)
{
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return false;
    IStyBackground* p = ProviderOf(control);
    if (!p)
        return false;
    // A styled parent always offers its background; a form offers one only while its provider
    // paints.
    return !IsForm(parent) || p->BackgroundActive();
}

QPoint StyBackgroundOffset(QWidget* control, const QPoint& point)
{
    QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return point;
    if (!IsForm(parent)) {
        if (IStyBackground* p = StySupports<IStyBackground>(parent))
            return point + p->BackgroundOffset(QPoint(0, 0));
        return point;
    }
    if (StyFindFormProvider(parent))
        return point + control->pos();
    return point;
}

const QImage* StyGetBackground(QWidget* control)
{
    if (!StyIsOnBackground(control))
        return nullptr;
    IStyBackground* p = ProviderOf(control);
    // On a provider, BackgroundChanged doubles as the query for its image.
    return p ? p->BackgroundChanged() : nullptr;
}

void StyNotifyBackgroundClients(QObject* sender, QObject* provider)
{
    IStyBackground* p = StySupports<IStyBackground>(provider);
    if (!p)
        p = StySupports<IStyBackground>(sender);
    if (!p)
        return;
    const int n = p->BackgroundClientCount();
    for (int i = 0; i < n; ++i) {
        QObject* client = p->BackgroundClient(i);
        // The sender is not told of its own change; clients without the interface are skipped.
        if (client == sender)
            continue;
        if (IStyBackground* c = StySupports<IStyBackground>(client))
            c->BackgroundChanged();
    }
}

// ---------------------------------------------------------------------------

int StyBorderHitTest(const QPoint& point, const TRect& rect, int borderWidth)
{
    const TRect in = rect.Shrunk(borderWidth);
    // The comparisons are strict, so points on the inside rectangle's edges count as inside. If
    // the inside runs 4..96 across, x 98 is on the right; a y within Top..Bottom then gives
    // htRight, and a y below Bottom gives htBottomRight.
    const bool right = point.x() > in.Right;
    const bool left = point.x() < in.Left;
    if (point.y() > in.Bottom)
        return right ? htBottomRight : left ? htBottomLeft : htBottom;
    if (point.y() >= in.Top)
        return right ? htRight : left ? htLeft : htNowhere;
    return right ? htTopRight : left ? htTopLeft : htTop;
}
