#pragma once
// Bases of the styled controls. The window-less chain (TStyControl,
// TStyBaseControl, TStyBaseGraphicControl) gives the labels their repaint
// discipline, enter and exit events, transparency and the background they
// copy from their parent. The windowed chain (TStyCustomControl and the
// panels) adds focus, moving and sizing by mouse at run time, delayed focus
// notifications, themed transparency and the settings of control states.
// Also the library's control messages and the registry of control states.
//
// Both chains are QWidgets. A window-less control never takes the focus and,
// when transparent, leaves its background to the parent (no opaque-paint
// attribute); an opaque one fills itself with Color. "Repaint at once" is
// repaint(), "invalidate" is update().
#include "styled/fill_objects.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <functional>

// ---------------------------------------------------------------------------
// Control messages: custom events numbered from the library's base.

constexpr int StyCMBase = 0xB000;
// Sent to a control whose Transparent changed.
constexpr QEvent::Type StyCMTransparencyChanged = static_cast<QEvent::Type>(StyCMBase + 205);
// Sent to the child controls of a control whose background changed.
constexpr QEvent::Type StyCMBackgroundChanged = static_cast<QEvent::Type>(StyCMBase + 206);
// Posted to a windowed control after it lost or got the focus.
constexpr QEvent::Type StyCMDelayedExit = static_cast<QEvent::Type>(StyCMBase + 207);
constexpr QEvent::Type StyCMDelayedEnter = static_cast<QEvent::Type>(StyCMBase + 208);
// Sent to a control whose bevel changed its border.
constexpr QEvent::Type StyCMBevelBorderChanged = static_cast<QEvent::Type>(StyCMBase + 209);
// Repaints a windowed control and its children.
constexpr QEvent::Type StyCMRepaintChildren = static_cast<QEvent::Type>(StyCMBase + 212);
// A control repaints when it thinks it needs to (also the visual-style refresh).
constexpr QEvent::Type StyCMRepaintIfNeeded = StyThemeRefreshEvent;
static_assert(StyCMRepaintIfNeeded == StyCMBase + 214);

// What BoundsChanged reports: the size, the position, or both (3).
enum : int { bcSize = 1, bcPosition = 2 };
using TStyBoundsChangedEvent = std::function<void(QObject* sender, int flags)>;

// ---------------------------------------------------------------------------
// The window-less chain

// The base of every styled control: enter/exit and bounds events, an update
// count, loading, the colour, and the background a transparent control shows.
class TStyControl : public QWidget, public IStyBackground {
    Q_OBJECT
public:
    explicit TStyControl(QWidget* parent = nullptr);
    ~TStyControl() override;

    // Informational text for tools; nothing reads it.
    QString About;

    // Fired when enabled.
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;
    // A press and release of the left button inside the control, and a double click.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TStyBoundsChangedEvent OnBoundsChanged;

    // The background colour; with ParentColor the parent's background colour.
    TColor Color() const;
    // Also clears ParentColor.
    void SetColor(TColor c);
    void SetColor(const QColor& c) { SetColor(StyFromQColor(c)); }
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool on);

    // While the count is above 0 repaint requests reach nothing.
    int UpdateCount() const { return updateCount_; }
    void BeginUpdate() { ++updateCount_; }
    // One less (never below 0); at 0, when `repaint`, a repaint request.
    virtual void EndUpdate(bool repaint = true);

    // The option whose change asks the control whether it must repaint.
    bool AutoRepaint() const { return autoRepaint_; }
    void SetAutoRepaint(bool on);

    // Controls set up in code that want the end-of-loading behaviour call
    // BeginLoad() and Loaded() around their set-up.
    void BeginLoad() { loading_ = true; }
    virtual void Loaded();
    bool IsLoading() const { return loading_; }
    bool IsDestroying() const { return destroying_; }
    // Shown in a design view: window-less controls draw a dashed frame.
    bool Designing() const { return designing_; }
    void SetDesigning(bool on);

    // Moves and sizes at once; BoundsChanged then reports both changes in
    // one call. Moves and resizes by other means are reported one by one.
    void SetBounds(int left, int top, int width, int height);

    // Invalidates when NeedsRepaint answers true.
    virtual void RepaintIfNeeded();
    virtual bool NeedsRepaint() const { return false; }
    // Fires OnBoundsChanged with bcSize and/or bcPosition.
    virtual void BoundsChanged(int flags);
    virtual void DoMouseEnter();
    virtual void DoMouseExit();
    // Invalidates, unless the update count is above 0 or the control is
    // loading or being destroyed.
    virtual void RequestRepaint();
    virtual bool IsPaintEmpty() const { return true; }
    // Fires OnClick.
    virtual void Click();

    // The background image the control shows when transparent over a
    // background provider, and whether it has one.
    virtual const QImage* BackBitmap();
    virtual bool HasBackground();
    // Copies `rect` of the back bitmap, moved by `offset`, onto `rect` of
    // the canvas; false when there is no back bitmap.
    virtual bool CopyBackground(TStyCanvas& canvas, const TRect& rect, const QPoint& offset);
    // The background this control gives its own children (none here).
    virtual const QImage* ProvidedBackground() { return nullptr; }

    // The background interface. A window-less control is a client only.
    QObject* BackgroundObject() override;
    bool BackgroundActive() override { return false; }
    bool IsTransparent() override { return false; }
    // `point` of the control in the back bitmap; itself without a background.
    QPoint BackgroundOffset(const QPoint& point) override;
    // Repaints a transparent control; answers no image.
    const QImage* BackgroundChanged() override;
    QObject* BackgroundClient(int) override { return nullptr; }
    int BackgroundClientCount() override { return 0; }

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // A press is taken (and a click can follow) only when this answers true;
    // otherwise the press goes on to the parent.
    virtual bool WantsClicks() const { return OnClick || OnDblClick; }
    // Called first by destructors that still do work.
    void MarkDestroying() { destroying_ = true; }
    // The control's rectangle from (0, 0).
    TRect ClientRect() const { return TRect(0, 0, width(), height()); }
    // The size a constructor gives, not reported as a change.
    void InitBounds(int width, int height);

private:
    void SyncBounds();

    TColor color_ = clWindow;
    bool parentColor_ = true;
    int updateCount_ = 0;
    bool autoRepaint_ = false;
    bool loading_ = false;
    bool destroying_ = false;
    bool designing_ = false;
    bool inSetBounds_ = false;
    bool pressed_ = false;
    QRect bounds_;
};

// Adds an image list (whose changes repaint) and a bitmap effect object.
class TStyBaseControl : public TStyControl {
    Q_OBJECT
public:
    explicit TStyBaseControl(QWidget* parent = nullptr);
    ~TStyBaseControl() override;

    TStyCustomImageList* ImageList() const { return list_.List(); }
    // A list that is freed is let go of.
    void SetImageList(TStyCustomImageList* list);
    // The stored reference to a list of the global container ("StyBML30",
    // "StyIML30"); empty for any other list.
    QString Internal() const;
    void SetInternal(const QString& name);

    TStyBitmapEffectObject* BitmapEffect() const { return effect_; }
    void SetBitmapEffect(const TStyBitmapEffectObject* v) { effect_->Assign(v); }

    // Ends loading; an assigned list is taken up.
    void Loaded() override;

protected:
    // Whether a shown control must repaint for a change around it.
    virtual bool ChangeRepaintNeeded() { return false; }
    // The image list or the effect changed.
    virtual void ImageListChanged() { RequestRepaint(); }
    bool event(QEvent* e) override;

private:
    TStyImageListLink list_;
    TStyBitmapEffectObject* effect_;
};

// A window-less control: 30 x 30, transparent, never focused, repainting at
// once when opaque.
class TStyBaseGraphicControl : public TStyBaseControl {
    Q_OBJECT
public:
    explicit TStyBaseGraphicControl(QWidget* parent = nullptr);

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);

    // Nothing while the update count is above 0; a transparent control is
    // invalidated (its parent paints below it), an opaque one paints now.
    void RepaintNow();
    void RequestRepaint() override { RepaintNow(); }
    bool IsTransparent() override { return transparent_; }

protected:
    bool ChangeRepaintNeeded() override { return transparent_ && HasBackground(); }
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // The dashed frame of a design view.
    void PaintDesignFrame(TStyCanvas& canvas);

private:
    bool transparent_ = true;
};

// ---------------------------------------------------------------------------
// Control states

enum TStyStateFlag { csFocused, csMouseAbove, csDown, csModified, csReadOnly, csWrongData, csDisabled };
constexpr int StyStateFlagCount = 7;
// The flags that are set, one bit per TStyStateFlag.
using TStyStateFlags = uint8_t;
constexpr TStyStateFlags StyStateBit(TStyStateFlag f) { return static_cast<TStyStateFlags>(1u << f); }

// Per flag, in TStyStateFlag order: 0 any, 1 set, 2 not set.
using TStyStatePattern = std::array<uint8_t, StyStateFlagCount>;
bool StyStatePatternMatches(const TStyStatePattern& pattern, TStyStateFlags flags);

struct TStyControlState {
    QString Name;
    TStyStatePattern Pattern;
};

// The named states in the order they were registered: first "Disabled",
// "Error", "Focused", "ReadOnly", "Hot", "Pressed", "Modified", "Normal".
const QList<TStyControlState>& StyControlStates();
// Appends a state; a name already registered is refused (false).
bool StyRegisterControlState(const QString& name, const TStyStatePattern& pattern);
// The first registered state whose pattern matches; empty when none does.
QString StyControlStateName(TStyStateFlags flags);

// Offered by controls that report their state flags.
class IStyControlState {
public:
    virtual ~IStyControlState() = default;
    virtual TStyStateFlags ControlStateFlags() = 0;
};
// The current state of a control offering the interface; empty otherwise.
QString StyControlStateOf(QObject* control);

// Keeps, per state name, a list of setting objects; a control asks for the
// first object of a class in its current state. A change of any object is
// the controller's change.
class TStyStateController : public TStyBaseController {
    Q_OBJECT
public:
    explicit TStyStateController(QObject* owner = nullptr) : TStyBaseController(owner) {}

    // Takes `object` over (the controller owns it) into the list of `state`.
    void Add(const QString& state, TStyObject* object);
    QList<TStyObject*> Objects(const QString& state) const { return objects_.value(state); }
    void Clear();

    template <typename T>
    T* Find(const QString& state) const
    {
        for (TStyObject* o : objects_.value(state))
            if (auto* t = qobject_cast<T*>(o))
                return t;
        return nullptr;
    }
    // The object of class T for the control's current state.
    template <typename T>
    T* ObjectFor(QObject* control) const
    {
        return Find<T>(StyControlStateOf(control));
    }

private:
    QHash<QString, QList<TStyObject*>> objects_;
};

// ---------------------------------------------------------------------------
// The windowed chain

// Further codes of the hit test: inside the control, and on its moving area.
enum : int { htClient = 1, htCaption = 2 };

// A control that takes the focus (but is no tab stop), can be moved and
// sized by mouse at run time, announces focus changes once more after the
// fact, draws with the settings of its current state, and can be
// transparent over a background provider or with the visual style.
class TStyCustomControl : public TStyBaseControl, public IStyControlState, public IStyXPControl {
    Q_OBJECT
public:
    explicit TStyCustomControl(QWidget* parent = nullptr);
    ~TStyCustomControl() override;

    TNotifyEvent OnNotify;

    // Moving and sizing by mouse.
    bool Moveable() const { return moveable_; }
    void SetMoveable(bool on) { moveable_ = on; }
    bool Sizeable() const { return sizeable_; }
    void SetSizeable(bool on) { sizeable_ = on; }
    // Sized only at the size grip.
    bool SizeGripOnly() const { return sizeGripOnly_; }
    void SetSizeGripOnly(bool on) { sizeGripOnly_ = on; }
    // A press on a child control stays the child's.
    bool KeepClicksOnChildControls() const { return keepClicks_; }
    void SetKeepClicksOnChildControls(bool on) { keepClicks_ = on; }
    // Switches moving and sizing off whatever the other settings say.
    bool NoMovingOrSizing() const { return noMoving_; }
    void SetNoMovingOrSizing(bool on) { noMoving_ = on; }
    int SizingBorderWidth() const { return sizingBorder_; }
    void SetSizingBorderWidth(int w) { sizingBorder_ = std::max(0, w); }
    bool BringToFrontOnMove() const { return bringToFront_; }
    void SetBringToFrontOnMove(bool on) { bringToFront_ = on; }

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    // Own XP (visual style) switch.
    bool CtlXP() const override { return ctlXP_; }
    void SetCtlXP(bool on) override;
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on);

    // The control's own state flags.
    bool Modified() const { return modified_; }
    void SetModified(bool on) { SetStateField(modified_, on); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { SetStateField(readOnly_, on); }
    bool WrongData() const { return wrongData_; }
    void SetWrongData(bool on) { SetStateField(wrongData_, on); }
    bool MouseInside() const { return mouseInside_; }
    bool MouseAbove() const { return mouseAbove_; }

    // The settings of control states; none by default.
    TStyStateController* StateController() const { return controller_; }
    void SetStateController(TStyStateController* c);
    TStyStateFlags ControlStateFlags() override;
    QString ControlState() { return StyControlStateOf(this); }

    // The settings in force, the current state's where the controller has one.
    QFont StateFont();
    TColor StateFontColor();
    TSty3DCaption* State3DCaption();
    bool StateTransparent();
    bool StateCtlXP();
    TColor StateColor();
    TStyFillObject* StateFill();
    TStyBitmapEffectObject* StateBitmapEffect();
    const TStyBevel* StateBevel();

    // Invalidates and asks every child control to repaint if it needs to.
    virtual void RepaintAll();
    virtual bool CanDrawThemedParentBackground() { return true; }
    virtual bool SupportsThemedDrawing() { return false; }
    // Transparent through the visual style: transparent, XP drawing of the
    // application and of the control on, and no background provider.
    virtual bool UseThemedTransparency();
    // The visual style draws the control.
    bool XPDrawingActive();
    // Fires OnNotify.
    virtual void Notify();
    // Where a press moves the control, and where the size grip is.
    virtual TRect MoveArea() { return ClientRect(); }
    virtual TRect SizeGripArea() { return ClientRect(); }
    // The hit-test code of a point: a border code (TStyHitTest) while
    // sizeable, htCaption on the moving area, else htClient.
    virtual int HitTest(const QPoint& point);
    virtual bool TransparentWithBackground() { return StateTransparent() && HasBackground(); }
    // Copies the background, or fills the control with the state colour;
    // nothing when the style shows the parent through.
    virtual void PaintBackground(TStyCanvas& canvas);
    // Invalidates when AutoRepaint is on.
    virtual void BevelChanged();
    void EndUpdate(bool repaint = true) override;

    // Copies nothing (the panels do).
    bool CopyBackground(TStyCanvas&, const TRect&, const QPoint&) override { return false; }
    const QImage* ProvidedBackground() override;
    // The object that provides this control's background (its parent or the
    // form's provider); none without one.
    QObject* BackgroundProvider();

    // As a provider for its children: active when transparent over a
    // background; a change repaints and passes on to the children.
    bool BackgroundActive() override { return TransparentWithBackground(); }
    bool IsTransparent() override { return transparent_; }
    const QImage* BackgroundChanged() override;
    QObject* BackgroundClient(int index) override;
    int BackgroundClientCount() override;

    void DoMouseEnter() override;
    void DoMouseExit() override;

protected:
    // Called by the posted focus notifications.
    virtual void DoDelayedEnter() {}
    virtual void DoDelayedExit() {}
    // Paints on top of the background.
    virtual void Paint(TStyCanvas&) {}
    void ImageListChanged() override { BevelChanged(); }

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The controller's object of class T for the current state; none without a controller.
    template <typename T>
    T* StateObject()
    {
        return controller_ ? controller_->ObjectFor<T>(this) : nullptr;
    }
    void SetStateField(bool& field, bool on);
    void UpdateOpaque();
    void NotifyChildren(QEvent::Type type);
    bool InLayout() const;
    void StartDrag(int code, const QPoint& globalPos);

    bool moveable_ = false;
    bool sizeable_ = false;
    bool sizeGripOnly_ = false;
    bool keepClicks_ = false;
    bool noMoving_ = false;
    int sizingBorder_ = 4;
    bool bringToFront_ = true;
    bool ctlXP_ = true;
    bool ctl3D_ = true;
    bool transparent_ = false;
    bool modified_ = false;
    bool readOnly_ = false;
    bool wrongData_ = false;
    bool mouseInside_ = false;
    bool mouseAbove_ = false;
    bool down_ = false;
    QPointer<TStyStateController> controller_;
    TStyChangeLink controllerLink_;
    // A drag under way: the hit code, where it started, and the bounds then.
    int dragCode_ = htNowhere;
    QPoint dragStart_;
    QRect dragBounds_;
};

// A container with the face colour, painting its background.
class TStyCustomPanel : public TStyCustomControl {
    Q_OBJECT
public:
    explicit TStyCustomPanel(QWidget* parent = nullptr);

    bool CopyBackground(TStyCanvas& canvas, const TRect& rect, const QPoint& offset) override
    {
        return TStyControl::CopyBackground(canvas, rect, offset);
    }
};

// A panel inside a bevel; its children are laid out in the bevel's inner
// rectangle. In bmWindows mode the panel draws the window's own edge: the
// client edge (2 pixels) with visual styles and Ctl3D, else a 1-pixel
// border, neither while the visual style draws the control.
class TStyCustomBevelPanel : public TStyCustomPanel {
    Q_OBJECT
public:
    explicit TStyCustomBevelPanel(QWidget* parent = nullptr);

    TStyBevel* Bevel() const { return bevel_; }
    void SetBevel(const TStyBevel* v) { bevel_->Assign(v); }

    // The window edge of bmWindows mode: 2, 1 or 0 pixels.
    int WindowEdgeWidth();
    // Where child controls are laid out: the bevel's inner rectangle.
    TRect AlignmentRect();
    // The bottom-right corner of the inner rectangle, one scroll-bar wide and high.
    TRect SizeGripArea() override;

    void RepaintAll() override;

protected:
    void Paint(TStyCanvas& canvas) override;

private:
    void UpdateMargins();

    TStyBevel* bevel_;
};

// A bevel panel for status lines.
class TStyCustomStatusBar : public TStyCustomBevelPanel {
    Q_OBJECT
public:
    explicit TStyCustomStatusBar(QWidget* parent = nullptr) : TStyCustomBevelPanel(parent) {}

    // The width a child label adds to its auto-size and paint rectangle.
    virtual int LabelExtraWidth() const { return 0; }
};
