#pragma once
// Bases of the styled non-visual components: the update lock with its change
// event, the hook that sees the events of the owner's window, the theme
// manager, whether the visual style is usable, the background interface that
// transparent controls and background providers share, and the border hit test.
#include "styled/types.h"

#include <QEvent>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// The base of every styled non-visual component. The owner is the QObject
// parent. Components built in code that want the end-of-loading behaviour
// call BeginLoad() and Loaded() around their set-up.
class TStyCustomComponent : public QObject {
    Q_OBJECT
public:
    explicit TStyCustomComponent(QObject* owner = nullptr);

    QObject* Owner() const { return parent(); }

    // Informational text for tools.
    QString About;
    // Called with the component after a change, unless locked.
    TNotifyEvent OnChange;

    // Kept for the component's users; nothing here reads it.
    bool Stored() const { return stored_; }
    void SetStored(bool on) { stored_ = on; }

    void BeginUpdate() { locked_ = true; }
    // Unlocks (one call ends any number of BeginUpdate calls) and, when
    // `notify`, reports one change.
    void EndUpdate(bool notify);
    bool Locked() const { return locked_; }

    // The change report: OnChange with the component, unless locked.
    virtual void NotifyChanges();
    virtual void Change();

    void BeginLoad() { loading_ = true; }
    virtual void Loaded();
    bool IsLoading() const { return loading_; }
    bool IsDestroying() const { return destroying_; }

protected:
    // Called first by destructors that still do work (unhooking and the like).
    void MarkDestroying() { destroying_ = true; }
    // Stores a differing value and reports the change.
    template <typename T>
    void SetValue(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        NotifyChanges();
    }

private:
    bool stored_ = true;
    bool locked_ = false;
    bool loading_ = false;
    bool destroying_ = false;
};

// How the owner sits among MDI windows, decided when hooking.
enum TStyOwnerKind { okOrdinary = 0, okMDIChild = 1, okMDIForm = 2 };

// A component that sees the events of its owner's window before the window
// does: an event filter on the owner's window (an MDI parent: its area's
// viewport, unless FormHandle; an MDI child: its QMdiSubWindow). Letting an
// event through is the "forward"; the window's destruction counts as its
// last message.
class TStyWndProcComponent : public TStyCustomComponent {
    Q_OBJECT
public:
    explicit TStyWndProcComponent(QObject* owner = nullptr);
    ~TStyWndProcComponent() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);

    // Also see the events the application object itself receives (MainWndHook).
    bool HookMainWindow() const { return mainWindowFlag_; }
    void SetHookMainWindow(bool on) { mainWindowFlag_ = on; }
    bool MainWindowHooked() const { return mainHook_ != nullptr; }

    // For an MDI parent owner: hook the form itself instead of the area.
    bool FormHandle() const { return formHandle_; }
    void SetFormHandle(bool on) { formHandle_ = on; }

    TStyOwnerKind OwnerKind() const;
    // The object that would be hooked now; none without an owner widget.
    QObject* HookTarget() const;
    bool IsHooked() const { return hooked_; }
    QObject* HookedObject() const { return target_; }
    // The hooked window was destroyed; no more events are handled.
    bool Destroyed() const { return destroyed_; }

    // The owner's window can be painted on: it exists and the component is
    // neither loading nor being destroyed.
    bool OwnerWindowAvailable() const;

    // Ends loading and hooks.
    void Loaded() override;

protected:
    // Installs the filter; false without a target or when already hooked.
    bool Hook();
    // Removes the filter, leaving the window's other filters as they were.
    bool Unhook();
    virtual void DoHook();
    virtual void DoUnhook();
    // One event of the hooked window; true consumes it, false lets it through.
    // Descendants handle what they need and return the inherited result.
    virtual bool WndProc(QEvent* e);
    // One event the application object receives while HookMainWindow is set;
    // true consumes it. The base lets everything through.
    virtual bool MainWndHook(QEvent* e);
    virtual void AfterEnabledChange() {}

    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class MainHook;
    void TargetDestroyed();

    bool enabled_ = true;
    bool mainWindowFlag_ = false;
    bool formHandle_ = false;
    bool hooked_ = false;
    bool destroyed_ = false;
    TStyOwnerKind hookedKind_ = okOrdinary;
    QPointer<QObject> target_;
    QMetaObject::Connection destroyedConn_;
    MainHook* mainHook_ = nullptr;
};

// Keeps the application's visual-style switch in step with the style: a
// window that is created re-reads whether the style is usable, and a style
// change while the switch is on passes the change on to every form.
class TStyXPThemeManager : public TStyWndProcComponent {
    Q_OBJECT
public:
    explicit TStyXPThemeManager(QObject* owner = nullptr) : TStyWndProcComponent(owner) {}

protected:
    bool WndProc(QEvent* e) override;

private:
    bool passingOn_ = false;
};

// Whether the platform's visual styles are usable: the one place that
// decides it. Qt's "windows" style is the classic look without visual
// styles; every other style (fusion, windowsvista, macos, a desktop theme's
// style) draws the platform's themed parts, so it counts as visual styles,
// and themed faces are then drawn through it with QStyle. Without a widget
// application there is no style: not usable. The answer follows the
// application's current style, as the system's answer follows its theme.
bool StyThemesUsable();

// Sent to the child widgets of every visible form when the application's
// visual-style switch changes.
constexpr QEvent::Type StyThemeRefreshEvent = static_cast<QEvent::Type>(0xB0D6);

// Offered by controls that follow a form-wide visual-style switch: the
// dialogs hand their CtlXP to every such control on their form.
class IStyXPControl {
public:
    virtual ~IStyXPControl() = default;
    virtual bool CtlXP() const = 0;
    virtual void SetCtlXP(bool on) = 0;
};

// Answers whether `object` offers the interface I (a C++ abstract class).
template <typename I>
I* StySupports(QObject* object)
{
    return dynamic_cast<I*>(object);
}

// Offered by controls that can be transparent and by components that provide
// a background for them (the form background). The helpers below decide who
// paints what; what the background object and image are is the provider's.
class IStyBackground {
public:
    virtual ~IStyBackground() = default;
    // The provider's background object.
    virtual QObject* BackgroundObject() = 0;
    // The provider paints a background now.
    virtual bool BackgroundActive() = 0;
    // The control shows its parent's background.
    virtual bool IsTransparent() = 0;
    // Where `point` of the provider lies in its background.
    virtual QPoint BackgroundOffset(const QPoint& point) = 0;
    // The background changed. A provider also answers its background image
    // (none when it has none).
    virtual const QImage* BackgroundChanged() = 0;
    // The provider's clients.
    virtual QObject* BackgroundClient(int index) = 0;
    virtual int BackgroundClientCount() = 0;
};

// The first component of `form` (its non-widget children, in order) that
// offers the background interface; none when there is none.
IStyBackground* StyFindFormProvider(QWidget* form);
// The background object of a control's parent (a form: its provider).
QObject* StyGetBackgroundObject(QWidget* control);
// The control is transparent and its parent (or its form's provider) paints a background.
bool StyIsOnBackground(QWidget* control);
// The control's parent offers a background to show through the control: a
// styled parent (it paints what lies beneath its children), or a form whose
// background provider paints now. Qt composes that background beneath a
// control that does not fill itself.
bool StyParentOffersBackground(QWidget* control);
// `point` of the control moved into its provider's background.
QPoint StyBackgroundOffset(QWidget* control, const QPoint& point);
// The background image under a control, or none.
const QImage* StyGetBackground(QWidget* control);
// Tells every client of `provider` (or of `sender` when the provider offers
// no interface) except the sender that the background changed.
void StyNotifyBackgroundClients(QObject* sender, QObject* provider);
inline void StyNotifyBackgroundClients(QObject* sender) { StyNotifyBackgroundClients(sender, sender); }

// Which part of a sizable control's border `point` lies on: the rectangle
// shrunk by `borderWidth` is the inside; codes of TStyHitTest.
int StyBorderHitTest(const QPoint& point, const TRect& rect, int borderWidth);
