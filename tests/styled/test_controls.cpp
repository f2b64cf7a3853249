// The control bases: control states and their controller, the window-less
// control's events, update count and image list, backgrounds copied from a
// provider, moving and sizing windowed controls by mouse, delayed focus
// notifications, and the bevel panel's layout rectangle and edges.
#include "styled/controls.h"

#include "styled/application.h"
#include "styled/labels.h"
#include "tests/styled/pixel_test.h"

#include <QCursor>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

using namespace qvtest;

namespace {

class ControlsTest : public PixelTest {};

TStyStateFlags Flags(std::initializer_list<TStyStateFlag> set)
{
    TStyStateFlags f = 0;
    for (TStyStateFlag s : set)
        f |= StyStateBit(s);
    return f;
}

// Sent rather than posted, so the control has handled the enter before the next check runs. The
// global point is mapped from the widget, so it agrees with the local (1,1).
void SendEnter(QWidget* w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
    QCoreApplication::sendEvent(w, &e);
}

// A bare Leave event carries no position. Any reaction to it depends only on the control, and in
// the state test also on where the real cursor has been put.
void SendLeave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// Only the global point is given. The local point comes from mapFromGlobal when the event is sent,
// so after a widget moves the same global point gives a new local one. `button` is the button that
// changed, and `buttons` is the set held after the event.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Presses the left button at `from`, moves by `by` and lets go.
void Drag(QWidget* w, const QPoint& from, const QPoint& by)
{
    // The start is mapped to global once. Move and release then go to the same global point plus
    // `by`, wherever the widget has got to. Example: from (50,30) by (10,7), the release lands 10
    // right and 7 down of the press on screen.
    const QPoint g = w->mapToGlobal(from);
    SendMouse(w, QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    // A move reports NoButton as the changed button and LeftButton as held, the way a drag looks
    // between press and release.
    SendMouse(w, QEvent::MouseMove, g + by, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, g + by, Qt::LeftButton, Qt::NoButton);
}

// A form background provider with a picture whose every pixel tells its place.
class FormBack : public QObject, public IStyBackground {
public:
    // Parented to the form, so it lives as long as the form. Pixel (x,y) is rgb(2x, 2y, 77), for
    // example (30,25) gives (60,50,77). On 120x90 every channel stays below 256, so each copied
    // pixel names its origin.
    explicit FormBack(QObject* form) : QObject(form), image(120, 90, QImage::Format_RGB32)
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(2 * x, 2 * y, 77));
    }
    QImage image;
    QObject* BackgroundObject() override { return this; }
    bool BackgroundActive() override { return true; }
    bool IsTransparent() override { return false; }
    // Returns the point unchanged, so a control's place maps straight onto the same place in the
    // picture.
    QPoint BackgroundOffset(const QPoint& p) override { return p; }
    const QImage* BackgroundChanged() override { return &image; }
    QObject* BackgroundClient(int) override { return nullptr; }
    int BackgroundClientCount() override { return 0; }

    // Converts a picture pixel to TColor, so it compares directly with pixels read from a rendered
    // control.
    TColor At(int x, int y) const { return StyFromQColor(image.pixelColor(x, y)); }
};

// Counts repaint requests and image-list changes.
class Probe : public TStyBaseGraphicControl {
public:
    using TStyBaseGraphicControl::TStyBaseGraphicControl;
    int requests = 0;
    int listChanges = 0;
    // Counts first, then forwards, so the base class still repaints and the counter sees every
    // request, including ones made from inside the base class.
    void RequestRepaint() override
    {
        ++requests;
        TStyBaseGraphicControl::RequestRepaint();
    }

protected:
    // Same pattern as RequestRepaint: count, then let the base react to the change.
    void ImageListChanged() override
    {
        ++listChanges;
        TStyBaseGraphicControl::ImageListChanged();
    }
};

// Logs focus changes and the delayed notifications after them.
class FocusProbe : public TStyCustomControl {
public:
    using TStyCustomControl::TStyCustomControl;
    QStringList log;

protected:
    void focusInEvent(QFocusEvent* e) override
    {
        log << QStringLiteral("in");
        TStyCustomControl::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        log << QStringLiteral("out");
        TStyCustomControl::focusOutEvent(e);
    }
    // Records whether focus is still held when the delayed notification finally runs. This shows
    // whether it came after the focus change it follows.
    void DoDelayedEnter() override { log << (hasFocus() ? QStringLiteral("enter, focused") : QStringLiteral("enter")); }
    void DoDelayedExit() override { log << (hasFocus() ? QStringLiteral("exit, focused") : QStringLiteral("exit")); }
};

} // namespace

TEST(ControlStates, FirstRegisteredMatchingStateWins)
{
    struct Case {
        std::initializer_list<TStyStateFlag> flags;
        const char* state;
    };
    // The order is Disabled, Error, Focused, ReadOnly, Hot, Pressed, Modified, then Normal. The
    // earliest state that matches decides. For example, {csFocused, csReadOnly} gives Focused, and
    // {csMouseAbove, csDown} gives Hot. An empty set matches none of them and falls to Normal.
    const Case cases[] = {
        {{}, "Normal"},
        {{csDisabled}, "Disabled"},
        {{csDisabled, csWrongData, csFocused, csMouseAbove}, "Disabled"},
        {{csWrongData}, "Error"},
        {{csWrongData, csFocused}, "Error"},
        {{csFocused}, "Focused"},
        {{csFocused, csMouseAbove, csDown}, "Focused"},
        {{csFocused, csReadOnly}, "Focused"},
        {{csReadOnly}, "ReadOnly"},
        {{csReadOnly, csMouseAbove}, "ReadOnly"},
        {{csMouseAbove}, "Hot"},
        {{csMouseAbove, csDown}, "Hot"},
        {{csMouseAbove, csModified}, "Hot"},
        {{csDown}, "Pressed"},
        {{csDown, csModified}, "Pressed"},
        {{csModified}, "Modified"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(StyControlStateName(Flags(k.flags)), QString::fromUtf8(k.state)) << k.state;

    // The lambda is invoked at once, so `names` can be const while still being built by a loop.
    const QStringList names = [] {
        QStringList n;
        for (const TStyControlState& s : StyControlStates())
            n << s.Name;
        return n;
    }();
    // Only the first eight are compared, so states appended by registration, such as TestHover
    // below, leave this check intact.
    EXPECT_EQ(names.mid(0, 8), (QStringList{"Disabled", "Error", "Focused", "ReadOnly", "Hot", "Pressed", "Modified",
                                            "Normal"}));

    // A later state loses wherever an earlier one matches too.
    const TStyStatePattern hover{0, 1, 0, 0, 0, 0, 0};
    // A new name is accepted. A name already known, even with another pattern, is refused and
    // nothing is appended.
    EXPECT_TRUE(StyRegisterControlState(QStringLiteral("TestHover"), hover));
    EXPECT_FALSE(StyRegisterControlState(QStringLiteral("Hot"), hover)) << "a known name";
    EXPECT_EQ(StyControlStates().last().Name, QStringLiteral("TestHover"));
    // TestHover sits last, so a mouse-above control still resolves to Hot. The two pattern checks
    // show TestHover would match whatever else is set, as long as csMouseAbove is.
    EXPECT_EQ(StyControlStateName(Flags({csMouseAbove})), QStringLiteral("Hot"));
    EXPECT_TRUE(StyStatePatternMatches(hover, Flags({csMouseAbove, csDisabled})));
    EXPECT_FALSE(StyStatePatternMatches(hover, Flags({csDisabled})));
}

TEST_F(ControlsTest, StateControllerGivesEachStateItsSettings)
{
    QWidget host;
    host.resize(200, 100);
    auto* panel = new TStyCustomPanel(&host);
    TStyStateController controller;
    auto* hot = new TStyColorObject;
    hot->SetColor(clRed);
    auto* normal = new TStyColorObject;
    normal->SetColor(clGreen);
    controller.Add(QStringLiteral("Hot"), hot);
    controller.Add(QStringLiteral("Normal"), normal);
    controller.Add(QStringLiteral("Normal"), new TStyColorObject);  // the first of a class counts
    panel->SetStateController(&controller);
    host.show();

    EXPECT_EQ(panel->ControlState(), QStringLiteral("Normal"));
    EXPECT_EQ(panel->StateColor(), clGreen);
    EXPECT_EQ(At(RenderWidget(*panel), 50, 20), clGreen);

    SendEnter(panel);
    EXPECT_TRUE(panel->MouseAbove());
    EXPECT_EQ(panel->ControlState(), QStringLiteral("Hot"));
    EXPECT_EQ(At(RenderWidget(*panel), 50, 20), clRed);

    QCursor::setPos(host.mapToGlobal(QPoint(190, 90)));
    SendLeave(panel);
    EXPECT_FALSE(panel->MouseAbove());
    EXPECT_EQ(panel->StateColor(), clGreen);

    panel->setEnabled(false);
    EXPECT_EQ(panel->ControlState(), QStringLiteral("Disabled"));
    EXPECT_EQ(panel->StateColor(), clBtnFace) << "no setting for the state: the panel's own colour";
    panel->setEnabled(true);
    panel->SetWrongData(true);
    EXPECT_EQ(panel->ControlState(), QStringLiteral("Error"));

    // A control-settings object makes the state transparent.
    auto* see = new TStyCtlSettings;
    see->SetTransparent(true);
    controller.Add(QStringLiteral("Error"), see);
    // The settings object changes only how the Error state looks. The panel's own Transparent
    // property stays false.
    EXPECT_TRUE(panel->StateTransparent());
    EXPECT_FALSE(panel->Transparent());

    // A controller that goes away is let go of.
    auto* gone = new TStyStateController;
    panel->SetStateController(gone);
    // Deleting the controller clears the panel's pointer. The colour then falls back to the
    // panel's own clBtnFace instead of reading a freed object.
    delete gone;
    EXPECT_EQ(panel->StateController(), nullptr);
    EXPECT_EQ(panel->StateColor(), clBtnFace);
}

TEST_F(ControlsTest, GraphicControlIsSmallTransparentAndNeverFocused)
{
    TStyBaseGraphicControl c;
    EXPECT_EQ(c.size(), QSize(30, 30));
    EXPECT_TRUE(c.Transparent());
    EXPECT_EQ(c.focusPolicy(), Qt::NoFocus);
    // A transparent control does not promise to paint every pixel, so Qt keeps what lies below it.
    // Turning transparency off sets the opaque attribute.
    EXPECT_FALSE(c.testAttribute(Qt::WA_OpaquePaintEvent));
    c.SetTransparent(false);
    EXPECT_TRUE(c.testAttribute(Qt::WA_OpaquePaintEvent));

    TStyCustomControl w;
    EXPECT_EQ(w.size(), QSize(100, 40));
    EXPECT_EQ(w.focusPolicy(), Qt::ClickFocus) << "focusable, but no tab stop";

    // a design view shows a dashed frame around an empty control
    TStyBaseGraphicControl d;
    // An empty control outside a design view draws no black at all, so the InkBox of black is
    // empty.
    EXPECT_EQ(InkBox(RenderWidget(d), clBlack), TRect());
    d.SetDesigning(true);
    const QImage framed = RenderWidget(d);
    // The dashed frame spans the whole 30x30 control, while the middle stays white.
    EXPECT_EQ(InkBox(framed, clBlack), TRect(0, 0, 30, 30));
    EXPECT_EQ(At(framed, 15, 15), clWhite);
}

TEST_F(ControlsTest, EnterAndExitFireOnlyWhenEnabled)
{
    Probe c;
    int enters = 0, exits = 0;
    c.OnMouseEnter = [&](QObject* s) {
        EXPECT_EQ(s, &c);
        ++enters;
    };
    c.OnMouseExit = [&](QObject*) { ++exits; };
    SendEnter(&c);
    SendLeave(&c);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);
    // Disabled, neither callback fires. `exits` is not rechecked because the counts were already
    // equal.
    c.setEnabled(false);
    SendEnter(&c);
    SendLeave(&c);
    EXPECT_EQ(enters, 1);
    c.setEnabled(true);
    // Enabled again but designing: enter is still suppressed.
    c.SetDesigning(true);
    SendEnter(&c);
    EXPECT_EQ(enters, 1) << "not in a design view";
}

TEST_F(ControlsTest, ImageListAndEffectChangesAskForARepaint)
{
    Probe c;
    auto list = std::make_unique<TStyBitmapList>();
    c.SetImageList(list.get());
    // Attaching a list counts as one change by itself. Adding an item counts as a second, because
    // the list notifies the control.
    EXPECT_EQ(c.listChanges, 1);
    list->Add();
    EXPECT_EQ(c.listChanges, 2) << "the list's change reaches the control";
    list.reset();
    EXPECT_EQ(c.ImageList(), nullptr) << "a freed list is let go of";

    // This name selects the global container's bitmap list. Any other name leaves the control with
    // no list.
    c.SetInternal(QString::fromLatin1(StyGlobalBitmapListName));
    EXPECT_EQ(c.ImageList(), StyGlobalContainer()->BitmapList());
    EXPECT_EQ(c.Internal(), QString::fromLatin1(StyGlobalBitmapListName));
    c.SetInternal(QStringLiteral("elsewhere"));
    EXPECT_EQ(c.ImageList(), nullptr);

    const int before = c.requests;
    // A single effect change asks for exactly one repaint.
    c.BitmapEffect()->SetGrayScale(true);
    EXPECT_EQ(c.requests, before + 1);
}

TEST_F(ControlsTest, UpdateCountHoldsBackRepaints)
{
    QWidget host;
    auto* c = new TStyCustomPanel(&host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Lets the paints caused by showing finish first, so the counter sees only those caused below.
    QCoreApplication::processEvents();
    PaintCounter paints(c);
    // Trace: two Begins make the count 2. The request at 2 is held. One End makes 1, and the
    // request at 1 is still held, so no paint yet. The last End to 0 yields one paint for both
    // requests. The extra End below leaves the count at 0.
    c->BeginUpdate();
    c->BeginUpdate();
    c->RequestRepaint();
    c->EndUpdate();
    c->RequestRepaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    c->EndUpdate();
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1);
    c->EndUpdate();
    EXPECT_EQ(c->UpdateCount(), 0) << "never below 0";
}

TEST_F(ControlsTest, TransparentControlsCopyTheProvidersPictureAtTheirPlace)
{
    QWidget form;
    form.resize(120, 90);
    auto* back = new FormBack(&form);

    // directly on the form
    auto* onForm = new TStyLabel(&form);
    onForm->SetLabelFont(BoxFont());
    onForm->SetAutoSize(false);
    onForm->SetBounds(10, 5, 30, 30);
    onForm->SetCaption(QStringLiteral("A"));
    EXPECT_TRUE(onForm->HasBackground());
    QImage img = RenderWidget(*onForm);
    // The label sits at (10,5), so its pixel (20,20) copies form pixel (30,25), and its corner
    // copies (10,5).
    EXPECT_EQ(At(img, 20, 20), back->At(30, 25));
    EXPECT_EQ(At(img, 0, 0), back->At(10, 5));

    // inside a transparent panel, which passes the picture on
    auto* panel = new TStyCustomPanel(&form);
    panel->SetBounds(20, 10, 80, 60);
    panel->SetTransparent(true);
    EXPECT_TRUE(panel->TransparentWithBackground());
    // The panel sits at (20,10), so its pixel (3,4) is form pixel (23,14).
    EXPECT_EQ(At(RenderWidget(*panel), 3, 4), back->At(23, 14));
    auto* inside = new TStyLabel(panel);
    inside->SetLabelFont(BoxFont());
    inside->SetAutoSize(false);
    inside->SetBounds(5, 5, 30, 30);
    inside->SetCaption(QStringLiteral("A"));
    img = RenderWidget(*inside);
    // Offsets add through the transparent panel: 20 + 5 + 20 = 45 and 20 + 5 + 10 = 35.
    EXPECT_EQ(At(img, 20, 20), back->At(45, 35));

    // an opaque panel gives its children nothing to copy
    panel->SetTransparent(false);
    EXPECT_FALSE(inside->HasBackground());
    // Without a background to copy, the label leaves pixel (20,20) as it was underneath. The lime
    // given to RenderWidget therefore shows, while the opaque panel itself paints Face.
    EXPECT_EQ(At(RenderWidget(*inside, clLime), 20, 20), clLime);
    EXPECT_EQ(At(RenderWidget(*panel), 3, 4), Face);
}

TEST_F(ControlsTest, HitTestCodes)
{
    struct Case {
        const char* name;
        std::function<void(TStyCustomControl&)> set;
        QPoint at;
        int code;
    };
    // The default control is 100x40. (98,20) is near the right edge, and (1,38) near the
    // bottom-left corner. At (50,1) the top border beats moving. With a 10-pixel border, x = 91 is
    // 9 from the right edge, so it still counts as border.
    const Case cases[] = {
        {"plain", [](TStyCustomControl&) {}, {50, 20}, htClient},
        {"moveable", [](TStyCustomControl& c) { c.SetMoveable(true); }, {50, 20}, htCaption},
        {"sizeable border", [](TStyCustomControl& c) { c.SetSizeable(true); }, {98, 20}, htRight},
        {"sizeable corner", [](TStyCustomControl& c) { c.SetSizeable(true); }, {1, 38}, htBottomLeft},
        {"sizeable inside", [](TStyCustomControl& c) { c.SetSizeable(true); }, {50, 20}, htClient},
        {"border before moving",
         [](TStyCustomControl& c) { c.SetSizeable(true), c.SetMoveable(true); }, {50, 1}, htTop},
        {"wider border",
         [](TStyCustomControl& c) { c.SetSizeable(true), c.SetSizingBorderWidth(10); }, {91, 20}, htRight},
        {"size grip only: the whole control is the grip",
         [](TStyCustomControl& c) { c.SetSizeable(true), c.SetSizeGripOnly(true); }, {50, 1}, htBottomRight},
        {"switched off",
         [](TStyCustomControl& c) { c.SetSizeable(true), c.SetMoveable(true), c.SetNoMovingOrSizing(true); },
         {1, 1}, htClient},
    };
    for (const Case& k : cases) {
        TStyCustomControl c;
        k.set(c);
        EXPECT_EQ(c.HitTest(k.at), k.code) << k.name;
    }
}

TEST_F(ControlsTest, MovingAndSizingByMouse)
{
    struct Case {
        const char* name;
        std::function<void(TStyCustomControl&)> set;
        QPoint from;
        QRect after;
    };
    const auto moveable = [](TStyCustomControl& c) { c.SetMoveable(true); };
    const auto sizeable = [](TStyCustomControl& c) { c.SetSizeable(true); };
    // The control starts at (50,50,100,60), and each drag goes by (10,7). A move shifts the
    // origin. The right edge grows the width to 110. The left edge moves x to 60 and shrinks the
    // width to 90. The top-left corner does both on each axis: (60,57), size 90x53.
    const Case cases[] = {
        {"moved", moveable, {50, 30}, {60, 57, 100, 60}},
        {"right edge", sizeable, {98, 30}, {50, 50, 110, 60}},
        {"bottom-right corner", sizeable, {98, 58}, {50, 50, 110, 67}},
        {"left edge", sizeable, {1, 30}, {60, 50, 90, 60}},
        {"top-left corner", sizeable, {1, 1}, {60, 57, 90, 53}},
        {"a child keeps its clicks",
         [](TStyCustomControl& c) {
             c.SetMoveable(true);
             // Press point (50,30) lies inside the child's (40,20,20,20), so with the switch set
             // the child keeps the click and nothing moves.
             c.SetKeepClicksOnChildControls(true);
             (new QWidget(&c))->setGeometry(40, 20, 20, 20);
         },
         {50, 30}, {50, 50, 100, 60}},
        {"a child's click moves without the switch",
         [](TStyCustomControl& c) {
             c.SetMoveable(true);
             (new QWidget(&c))->setGeometry(40, 20, 20, 20);
         },
         {50, 30}, {60, 57, 100, 60}},
        {"plain", [](TStyCustomControl&) {}, {50, 30}, {50, 50, 100, 60}},
    };
    for (const Case& k : cases) {
        QWidget host;
        host.resize(300, 200);
        auto* c = new TStyCustomControl(&host);
        c->SetBounds(50, 50, 100, 60);
        // Created after the control, so the sibling starts in front. Only a drag that changes the
        // bounds brings the control to the last place among the host's direct children.
        auto* sibling = new QWidget(&host);
        k.set(*c);
        host.show();
        int reports = 0;
        // Hooked up after show, so the setup's own geometry changes are not counted. A changed
        // drag must report exactly once.
        c->OnBoundsChanged = [&](QObject*, int) { ++reports; };
        Drag(c, k.from, QPoint(10, 7));
        EXPECT_EQ(c->geometry(), k.after) << k.name;
        const bool changed = k.after != QRect(50, 50, 100, 60);
        EXPECT_EQ(reports, changed ? 1 : 0) << k.name;
        if (changed)
            EXPECT_EQ(host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).last(), c)
                << k.name << ": brought to the front";
        else
            EXPECT_EQ(host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).last(), sibling) << k.name;
    }

    // In a layout the control stays where the layout puts it.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* c = new TStyCustomControl(&host);
    c->SetMoveable(true);
    layout->addWidget(c);
    host.show();
    // Inside a layout, a moveable control reports plain client area, so a press there starts no
    // move.
    EXPECT_EQ(c->HitTest(QPoint(10, 10)), htClient);
}

TEST_F(ControlsTest, DelayedFocusNotificationsFollowTheFocusChange)
{
    QWidget host;
    auto* a = new FocusProbe(&host);
    auto* b = new FocusProbe(&host);
    b->move(0, 50);
    host.show();
    host.activateWindow();
    // The window must really be active, or setFocus delivers no focus events to log.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    a->setFocus();
    EXPECT_EQ(a->log, QStringList{"in"}) << "the notification is posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(a->log, (QStringList{"in", "enter, focused"}));
    b->setFocus();
    QCoreApplication::processEvents();
    // a's exit runs after focus has already gone to b, so it logs "exit" without "focused".
    EXPECT_EQ(a->log, (QStringList{"in", "enter, focused", "out", "exit"}));
    EXPECT_EQ(b->log, (QStringList{"in", "enter, focused"}));
}

TEST_F(ControlsTest, BevelPanelLaysOutChildrenInsideItsBevel)
{
    TStyCustomBevelPanel p;
    p.resize(100, 60);
    p.Bevel()->SetStyleOuter(bvRaised);
    p.Bevel()->SetWidthOuter(2);
    p.Bevel()->SetBorderWidth(1);
    // The outer bevel of 2 plus the border of 1 take 3 pixels on each side of 100x60.
    EXPECT_EQ(p.AlignmentRect(), TRect(3, 3, 97, 57));
    EXPECT_EQ(p.AlignmentRect(), p.Bevel()->InnerRect(TRect(0, 0, 100, 60)));
    auto* layout = new QVBoxLayout(&p);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget(&p);
    layout->addWidget(child);
    p.show();
    layout->activate();
    // The child fills the alignment rectangle: 97 − 3 = 94 wide and 57 − 3 = 54 high.
    EXPECT_EQ(child->geometry(), QRect(3, 3, 94, 54));

    const int grip = p.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The grip is a square as wide as a scroll bar, sitting in the bottom-right corner of the
    // alignment rectangle rather than of the whole panel.
    EXPECT_EQ(p.SizeGripArea(), TRect(97 - grip, 57 - grip, 97, 57));
    p.SetSizeable(true);
    p.SetSizeGripOnly(true);
    EXPECT_EQ(p.HitTest(QPoint(95, 55)), htBottomRight);
    EXPECT_EQ(p.HitTest(QPoint(20, 20)), htClient);

    // The bevel is painted over the face colour without filling.
    p.Bevel()->SetBorderColor(clRed);
    const QImage img = RenderWidget(p);
    EXPECT_EQ(At(img, 0, 0), Highlight) << "raised: light at the top left";
    // x = 2 is the last pixel of the 2-pixel outer bevel's width, which the test takes as the
    // border colour.
    EXPECT_EQ(At(img, 2, 30), clRed) << "the frame inside the ring";
    EXPECT_EQ(At(img, 50, 30), Face);
}

TEST_F(ControlsTest, WindowsModeDrawsTheWindowEdge)
{
    struct Case {
        bool ctl3D;
        int edge;
        TColor corner;
    };
    const bool themes = StyThemesUsable();
    // With the 3D look and usable themes the edge is 2 pixels with a Shadow corner. Otherwise it
    // is 1 pixel with a DarkShadow corner.
    const Case cases[] = {{true, themes ? 2 : 1, themes ? Shadow : DarkShadow}, {false, 1, DarkShadow}};
    for (const Case& k : cases) {
        TStyCustomBevelPanel p;
        p.resize(50, 40);
        p.SetCtl3D(k.ctl3D);
        p.Bevel()->SetMode(bmWindows);
        p.Bevel()->SetBorderInnerWidth(1);
        EXPECT_EQ(p.Bevel()->TotalWidth(), 0) << "the panel draws the window edge, not the bevel";
        EXPECT_EQ(p.WindowEdgeWidth(), k.edge) << k.ctl3D;
        EXPECT_EQ(p.AlignmentRect(), TRect(k.edge, k.edge, 50 - k.edge, 40 - k.edge)) << k.ctl3D;
        // contentsRect matches the alignment rectangle, so Qt layouts also stay inside the window
        // edge.
        EXPECT_EQ(p.contentsRect(), p.AlignmentRect().ToQRect()) << k.ctl3D;
        EXPECT_EQ(At(RenderWidget(p), 0, 0), k.corner) << k.ctl3D;
    }
}

TEST_F(ControlsTest, PanelBackground)
{
    struct Case {
        const char* name;
        bool transparent;
        TColor center;
    };
    // Transparent without a provider: the visual style leaves the parent's
    // painting below; without the style the panel fills after all.
    const Case cases[] = {
        {"opaque", false, Face},
        {"transparent", true, StyApplication()->CtlXP() ? clLime : Face},
    };
    for (const Case& k : cases) {
        TStyCustomPanel p;
        p.SetTransparent(k.transparent);
        // Only an opaque panel promises to fill every pixel.
        EXPECT_EQ(p.testAttribute(Qt::WA_OpaquePaintEvent), !k.transparent) << k.name;
        EXPECT_EQ(At(RenderWidget(p, clLime), 50, 20), k.center) << k.name;
    }
    TStyCustomPanel own;
    own.SetColor(clNavy);
    // A panel colour set explicitly fills the face instead of the default Face.
    EXPECT_EQ(At(RenderWidget(own), 50, 20), clNavy);
}
