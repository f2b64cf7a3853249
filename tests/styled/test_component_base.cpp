// Component bases: the update lock, the hook on the owner's window (plain
// forms and MDI windows), the theme manager, the background lookup and the
// border hit test.
#include "styled/application.h"
#include "styled/component_base.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A custom event type above QEvent::User, so no built-in handler reacts to it and the counters
// show only who received it.
const QEvent::Type Probe = static_cast<QEvent::Type>(QEvent::User + 17);

// Sees the hooked window's events and keeps the probe event to itself.
class SpyHook : public TStyWndProcComponent {
public:
    using TStyWndProcComponent::TStyWndProcComponent;
    // Probe events this hook received and kept to itself.
    int probes = 0;
    // Calls to AfterEnabledChange, which the tests expect only when SetEnabled really changes the
    // value.
    int enabledChanges = 0;
    // Makes the protected Hook callable, so the tests can check that a second hook, or one without
    // an owner window, is refused.
    bool TryHook() { return Hook(); }

protected:
    // Returning true for the probe stops it here, so a filter installed on the window before the
    // hook never sees it; every other event goes on to the base handler.
    bool WndProc(QEvent* e) override
    {
        if (e->type() == Probe) {
            ++probes;
            return true;
        }
        return TStyWndProcComponent::WndProc(e);
    }
    void AfterEnabledChange() override { ++enabledChanges; }
};

// A filter that was on the window before the hook.
class CountingFilter : public QObject {
public:
    int probes = 0;
    // Only counts; returning false lets each event go on, so this filter never changes what
    // reaches the window.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == Probe)
            ++probes;
        return false;
    }
};

// sendEvent delivers at once and does not take the event, so an event on the stack works and the
// counters can be checked right after the call.
void SendProbe(QObject* to)
{
    QEvent e(Probe);
    QCoreApplication::sendEvent(to, &e);
}

// Switches the application style for one test and back.
class StyleScope {
public:
    // Keeps the current style's name, because setStyle deletes the previous style object; the
    // destructor makes a new style from that name.
    explicit StyleScope(const char* name) : old_(QApplication::style()->name())
    {
        QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(name)));
    }
    ~StyleScope() { QApplication::setStyle(QStyleFactory::create(old_)); }

private:
    QString old_;
};

} // namespace

// A Change made while updating is not reported, EndUpdate(false) reports nothing, and
// EndUpdate(true) reports one change with the component as sender.
TEST(CustomComponent, UpdateLockAndChange)
{
    TStyCustomComponent c;
    int n = 0;
    c.OnChange = [&](QObject* s) {
        EXPECT_EQ(s, &c);
        ++n;
    };
    EXPECT_TRUE(c.Stored());
    c.Change();
    EXPECT_EQ(n, 1);
    c.BeginUpdate();
    c.BeginUpdate();
    c.Change();
    c.EndUpdate(false);
    EXPECT_EQ(n, 1);
    c.BeginUpdate();
    c.EndUpdate(true);
    EXPECT_EQ(n, 2);
}

// The hook is made when loading ends, not in the constructor, and switching it off must put the
// window's earlier filter back in front.
TEST(WndProcHook, OnOffOnRestoresAndReinstalls)
{
    QWidget form;
    CountingFilter before;
    form.installEventFilter(&before);
    SpyHook* hook = new SpyHook(&form);
    EXPECT_FALSE(hook->IsHooked()) << "made in code: hooks when loading ends";
    hook->Loaded();
    ASSERT_TRUE(hook->IsHooked());
    EXPECT_EQ(hook->HookedObject(), &form);
    EXPECT_EQ(hook->OwnerKind(), okOrdinary);
    EXPECT_FALSE(hook->TryHook()) << "a second hook is refused";

    SendProbe(&form);
    EXPECT_EQ(hook->probes, 1);
    EXPECT_EQ(before.probes, 0) << "the hook sees it first and keeps it";

    // SetEnabled with the value it already has does nothing; false removes the hook and true
    // installs it again on the same window.
    hook->SetEnabled(true);
    EXPECT_EQ(hook->enabledChanges, 0) << "same value: nothing";
    hook->SetEnabled(false);
    EXPECT_FALSE(hook->IsHooked());
    EXPECT_EQ(hook->enabledChanges, 1);
    SendProbe(&form);
    EXPECT_EQ(hook->probes, 1);
    EXPECT_EQ(before.probes, 1) << "the earlier filter is in place again";

    hook->SetEnabled(true);
    EXPECT_TRUE(hook->IsHooked());
    SendProbe(&form);
    EXPECT_EQ(hook->probes, 2);
    EXPECT_EQ(before.probes, 1);
    EXPECT_TRUE(hook->OwnerWindowAvailable());
}

// With no parent, or a parent that is not a widget, there is no owner window, so neither Loaded
// nor Hook installs anything.
TEST(WndProcHook, RefusedWithoutOwnerWindow)
{
    SpyHook orphan;
    orphan.Loaded();
    EXPECT_FALSE(orphan.IsHooked());
    EXPECT_FALSE(orphan.TryHook());
    EXPECT_FALSE(orphan.OwnerWindowAvailable());
    QObject notAWidget;
    SpyHook onObject(&notAWidget);
    EXPECT_FALSE(onObject.TryHook());
}

// A QMainWindow whose central widget is a QMdiArea counts as an MDI form: the hook goes on the
// area's viewport, so probes sent to the frame are not seen.
TEST(WndProcHook, MdiParentHooksTheAreaUnlessFormHandle)
{
    QMainWindow frame;
    auto* area = new QMdiArea;
    frame.setCentralWidget(area);
    auto* hook = new SpyHook(&frame);
    EXPECT_EQ(hook->OwnerKind(), okMDIForm);
    hook->Loaded();
    EXPECT_EQ(hook->HookedObject(), area->viewport());
    SendProbe(&frame);
    EXPECT_EQ(hook->probes, 0);
    SendProbe(area->viewport());
    EXPECT_EQ(hook->probes, 1);

    // The form-handle setting is changed while unhooked; the next hook then goes on the frame
    // itself instead of the viewport.
    hook->SetEnabled(false);
    hook->SetFormHandle(true);
    hook->SetEnabled(true);
    EXPECT_EQ(hook->HookedObject(), &frame);
}

// A form inside a QMdiSubWindow counts as an MDI child and hooks the sub-window frame.
TEST(WndProcHook, MdiChildLetsGoWhenItsFrameGoes)
{
    QMdiArea area;
    auto* form = new QWidget;
    QMdiSubWindow* sub = area.addSubWindow(form);
    auto* hook = new SpyHook(form);
    EXPECT_EQ(hook->OwnerKind(), okMDIChild);
    hook->Loaded();
    EXPECT_EQ(hook->HookedObject(), sub);
    SendProbe(sub);
    EXPECT_EQ(hook->probes, 1);

    // The frame goes while the form (and its component) lives on.
    sub->setWidget(nullptr);
    // Taking the form out of the frame first keeps delete sub from deleting it; unique_ptr deletes
    // it when the test ends.
    std::unique_ptr<QWidget> keep(form);
    // Deleting the frame must leave the component unhooked with no hooked object, while the
    // component itself is not destroyed.
    delete sub;
    EXPECT_FALSE(hook->IsHooked());
    EXPECT_EQ(hook->HookedObject(), nullptr);
    EXPECT_FALSE(hook->Destroyed());
}

// MainWndHook receives events sent to the application object and not those sent to the form; it is
// asked for before Loaded.
TEST(WndProcHook, MainWindowHookSeesTheApplicationsEvents)
{
    class AppSpy : public TStyWndProcComponent {
    public:
        using TStyWndProcComponent::TStyWndProcComponent;
        int appProbes = 0;

    protected:
        bool MainWndHook(QEvent* e) override
        {
            if (e->type() == Probe)
                ++appProbes;
            return TStyWndProcComponent::MainWndHook(e);
        }
    };
    QWidget form;
    auto* c = new AppSpy(&form);
    c->SetHookMainWindow(true);
    c->Loaded();
    EXPECT_TRUE(c->MainWindowHooked());
    SendProbe(qApp);
    SendProbe(&form);  // not the application's
    EXPECT_EQ(c->appProbes, 1);
    // Switching the component off also removes the application hook, so later probes to qApp are
    // not counted.
    c->SetEnabled(false);
    EXPECT_FALSE(c->MainWindowHooked());
    SendProbe(qApp);
    EXPECT_EQ(c->appProbes, 1);
}

// Themes are usable under Fusion but not under the plain Windows style, where the application's
// CtlXP switch reads as off.
TEST(ThemeBinding, UsableUnlessPlainWindowsStyle)
{
    {
        StyleScope s("Fusion");
        EXPECT_TRUE(StyThemesUsable());
    }
    {
        StyleScope s("Windows");
        EXPECT_FALSE(StyThemesUsable());
        EXPECT_FALSE(StyApplication()->CtlXP());
    }
}

namespace {
// Counts what the visual-style switch sends to a widget.
class StyleWatcher : public QWidget {
public:
    using QWidget::QWidget;
    int styleChanges = 0;
    int refreshes = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::StyleChange)
            ++styleChanges;
        // The library's own refresh event, counted apart from Qt's StyleChange.
        if (e->type() == StyThemeRefreshEvent)
            ++refreshes;
        return QWidget::event(e);
    }
};
} // namespace

// With the theme option off, RefreshThemes switches CtlXP on; each real change of CtlXP then
// reaches the shown form's tree, while a hidden top-level widget gets nothing.
TEST(ThemeBinding, SwitchPassesTheChangeToVisibleForms)
{
    StyleScope s("Fusion");
    TStyApplication* app = StyApplication();
    app->SetThemeOption(false);
    app->RefreshThemes();
    ASSERT_TRUE(app->CtlXP());

    StyleWatcher form;
    auto* child = new StyleWatcher(&form);
    auto* grandChild = new StyleWatcher(child);
    StyleWatcher hidden;
    form.show();

    // Only direct children of a shown form get the refresh event, while the style change reaches
    // the form, its children and grandchildren.
    app->SetCtlXP(false);
    EXPECT_FALSE(app->CtlXP());
    EXPECT_EQ(child->refreshes, 1) << "direct children get the refresh";
    EXPECT_EQ(grandChild->refreshes, 0);
    EXPECT_EQ(child->styleChanges, 1);
    EXPECT_EQ(grandChild->styleChanges, 1);
    EXPECT_EQ(form.styleChanges, 1);
    EXPECT_EQ(hidden.styleChanges, 0);

    app->SetCtlXP(false);
    EXPECT_EQ(child->styleChanges, 1) << "no change, nothing sent";
    // With the theme option on, a switch skips the form itself and only its children see the style
    // change.
    app->SetThemeOption(true);
    app->SetCtlXP(true);
    EXPECT_TRUE(app->CtlXP());
    EXPECT_EQ(child->styleChanges, 2);
    EXPECT_EQ(form.styleChanges, 1) << "the theme option spares the form itself";
    app->SetThemeOption(false);

    // Not usable: switching on is refused.
    app->SetCtlXP(false);
    {
        // Under the Windows style switching on is refused; once the scope restores Fusion,
        // RefreshThemes turns CtlXP on again.
        StyleScope windows("Windows");
        app->SetCtlXP(true);
    }
    EXPECT_FALSE(app->CtlXP());
    app->RefreshThemes();
    EXPECT_TRUE(app->CtlXP());
}

// A StyleChange reaching the managed form makes the manager switch CtlXP off and on, two refresh
// rounds; the StyleChange its own rounds send to the form must not start a third.
TEST(ThemeBinding, ManagerPassesAStyleChangeOnOnce)
{
    StyleScope s("Fusion");
    TStyApplication* app = StyApplication();
    app->SetThemeOption(false);
    app->RefreshThemes();

    StyleWatcher form;
    auto* child = new StyleWatcher(&form);
    auto* manager = new TStyXPThemeManager(&form);
    manager->Loaded();
    form.show();
    const int before = child->refreshes;

    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(&form, &change);
    // Off and on again: two rounds of refreshes, and the echo of its own
    // round does not start another.
    EXPECT_EQ(child->refreshes - before, 2);
    EXPECT_TRUE(app->CtlXP());

    // A switched-off application switch is left alone.
    app->SetCtlXP(false);
    // With CtlXP switched off on the application, the manager leaves it off and sends no refresh.
    const int afterOff = child->refreshes;
    QCoreApplication::sendEvent(&form, &change);
    EXPECT_EQ(child->refreshes, afterOff);
    app->RefreshThemes();
}

// CtlXP switched off after Loaded is on again once the form is shown, so the manager reads the
// style when its window is created.
TEST(ThemeBinding, ManagerRereadsTheStyleWhenItsWindowIsCreated)
{
    StyleScope s("Fusion");
    TStyApplication* app = StyApplication();
    QWidget form;
    auto* manager = new TStyXPThemeManager(&form);
    manager->Loaded();
    app->SetCtlXP(false);
    ASSERT_FALSE(app->CtlXP());
    form.show();
    EXPECT_TRUE(app->CtlXP());
}

// ---------------------------------------------------------------------------
// Background lookup

namespace {
// A background provider placed on a form (not a widget).
class FormBack : public QObject, public IStyBackground {
public:
    using QObject::QObject;
    bool active = true;
    QImage image{4, 4, QImage::Format_RGB32};
    std::vector<QObject*> clients;
    int changed = 0;
    // The provider is this object itself, a QObject and not a widget, which is what
    // StyFindFormProvider looks for.
    QObject* BackgroundObject() override { return this; }
    bool BackgroundActive() override { return active; }
    bool IsTransparent() override { return false; }
    // Identity offset: a control's offset on the form is then its position plus the given point.
    QPoint BackgroundOffset(const QPoint& p) override { return p; }
    const QImage* BackgroundChanged() override
    {
        ++changed;
        return &image;
    }
    // i runs from 0 to BackgroundClientCount() - 1; the list may hold objects without the
    // interface.
    QObject* BackgroundClient(int i) override { return clients[static_cast<size_t>(i)]; }
    int BackgroundClientCount() override { return static_cast<int>(clients.size()); }
};

// A control that can be transparent, or a panel that provides for its children.
class BackWidget : public QWidget, public IStyBackground {
public:
    using QWidget::QWidget;
    bool transparent = true;
    bool active = true;
    // Added by BackgroundOffset; in the panel test a control at (0,0) turns the point (1,1) into
    // (4,5).
    QPoint offset{3, 4};
    QImage image{2, 2, QImage::Format_RGB32};
    std::vector<QObject*> clients;
    int changed = 0;
    QObject* BackgroundObject() override { return this; }
    bool BackgroundActive() override { return active; }
    bool IsTransparent() override { return transparent; }
    QPoint BackgroundOffset(const QPoint& p) override { return p + offset; }
    const QImage* BackgroundChanged() override
    {
        ++changed;
        return &image;
    }
    QObject* BackgroundClient(int i) override { return clients[static_cast<size_t>(i)]; }
    int BackgroundClientCount() override { return static_cast<int>(clients.size()); }
};
} // namespace

// The form provider is the first child that implements IStyBackground and is not a widget: the
// BackWidget and the plain QObject are passed over, the second FormBack loses to the first, and a
// null form gives null.
TEST(Background, FormProviderIsTheFirstNonWidgetComponent)
{
    QWidget form;
    new BackWidget(&form);  // a control, not a provider
    new QObject(&form);
    EXPECT_EQ(StyFindFormProvider(&form), nullptr);
    auto* first = new FormBack(&form);
    new FormBack(&form);
    EXPECT_EQ(StyFindFormProvider(&form), static_cast<IStyBackground*>(first));
    EXPECT_EQ(StyFindFormProvider(nullptr), nullptr);
}

TEST(Background, ControlOnAForm)
{
    QWidget form;
    auto* control = new BackWidget(&form);
    control->move(10, 20);
    auto* plain = new QWidget(&form);
    EXPECT_FALSE(StyIsOnBackground(control)) << "no provider yet";
    EXPECT_EQ(StyBackgroundOffset(control, QPoint(1, 1)), QPoint(1, 1));

    auto* back = new FormBack(&form);
    EXPECT_TRUE(StyIsOnBackground(control));
    EXPECT_FALSE(StyIsOnBackground(plain)) << "the control must offer the interface";
    EXPECT_EQ(StyGetBackgroundObject(control), back);
    EXPECT_EQ(StyGetBackground(control), &back->image);
    // The provider's identity offset plus the control's position (10,20) turns (1,1) into (11,21);
    // with no provider the point came back as given.
    EXPECT_EQ(StyBackgroundOffset(control, QPoint(1, 1)), QPoint(11, 21));
    // An inactive provider counts as none: not on a background and no image.
    back->active = false;
    EXPECT_FALSE(StyIsOnBackground(control));
    EXPECT_EQ(StyGetBackground(control), nullptr);
}

// A transparent control on an active BackWidget panel takes the panel's image.
TEST(Background, ControlOnAPanel)
{
    QWidget form;
    auto* panel = new BackWidget(&form);
    auto* control = new BackWidget(panel);
    EXPECT_TRUE(StyIsOnBackground(control));
    EXPECT_EQ(StyGetBackground(control), &panel->image);
    // (1,1) at the control's position (0,0) plus one offset of (3,4) gives (4,5).
    EXPECT_EQ(StyBackgroundOffset(control, QPoint(1, 1)), QPoint(4, 5));
    control->transparent = false;
    EXPECT_FALSE(StyIsOnBackground(control)) << "an opaque control paints its own";
    control->transparent = true;
    panel->active = false;
    EXPECT_FALSE(StyIsOnBackground(control));

    // A BackWidget under a plain QWidget finds no panel above it and no form provider, since the
    // panel on the form is a widget, so the point is left unchanged.
    auto* onPlain = new BackWidget(new QWidget(&form));
    EXPECT_FALSE(StyIsOnBackground(onPlain));
    EXPECT_EQ(StyBackgroundOffset(onPlain, QPoint(2, 2)), QPoint(2, 2));
    EXPECT_EQ(StyGetBackgroundObject(onPlain), nullptr);
}

// The panel's clients are told of the change, except the sender and any client without the
// interface.
TEST(Background, NotifyClientsSkipsTheSender)
{
    QWidget form;
    auto* panel = new BackWidget(&form);
    auto* a = new BackWidget(panel);
    auto* b = new BackWidget(panel);
    auto* plain = new QWidget(panel);
    panel->clients = {a, plain, b};
    StyNotifyBackgroundClients(b, panel);
    EXPECT_EQ(a->changed, 1);
    EXPECT_EQ(b->changed, 0);
    // A provider without the interface: the sender's clients are told.
    QObject none;
    // The provider given here lacks the interface, so the clients of the sender, the panel, are
    // told instead: both a and b.
    StyNotifyBackgroundClients(panel, &none);
    EXPECT_EQ(a->changed, 2);
    EXPECT_EQ(b->changed, 1);
    // a has no clients of its own, so no one is told.
    StyNotifyBackgroundClients(a);
    EXPECT_EQ(a->changed, 2);
}

// Width 4 on a 100 by 100 rectangle: x or y below 4 is the left or top band, above 96 the right or
// bottom band, two bands make a corner; (4,4) and (96,96) fall inside, (97,96) is on the right
// edge.
TEST(BorderHitTest, EveryRegion)
{
    const TRect r(0, 0, 100, 100);
    struct Case {
        int x, y, expected;
    };
    const Case cases[] = {
        {2, 50, htLeft},      {98, 98, htBottomRight}, {50, 50, htNowhere}, {98, 50, htRight},
        {50, 98, htBottom},   {2, 98, htBottomLeft},   {2, 2, htTopLeft},   {50, 2, htTop},
        {98, 2, htTopRight},  {4, 4, htNowhere},       {96, 96, htNowhere}, {97, 96, htRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyBorderHitTest(QPoint(c.x, c.y), r, 4), c.expected) << c.x << "," << c.y;
}
