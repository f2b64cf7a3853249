// Styled buttons: faces per style and state as painted by the widget, glyph
// and caption, the image-list glyph, auto-repeat over the pool, the
// drop-down menu, Escape and the modal result, the action link, and the
// stored style names with their older forms.
#include "styled/buttons.h"

#include "styled/application.h"
#include "styled/button_style_names.h"
#include "styled/form_styling.h"
#include "styled/glyphs.h"
#include "styled/timer_pool.h"
#include "tests/styled/pixel_test.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QtTest/QTest>

using namespace qvtest;

namespace {

// Helpers that drive a button by sending events and read back the picture it paints.
class ButtonTest : public PixelTest {
protected:
    // The button painted on a green background.
    static QImage Paint(QWidget& w)
    {
        // The image is pre-filled green, so pixels the button leaves unpainted read as clLime.
        QImage img(w.size(), QImage::Format_RGB32);
        img.fill(Qt::green);
        w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    }

    static void Enter(QWidget& w)
    {
        // Sends the enter event directly, so the hover state changes without moving the real
        // pointer.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&w, &e);
    }

    static void Leave(QWidget& w)
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(&w, &e);
    }

    static void Mouse(QWidget& w, QEvent::Type type, QPoint at)
    {
        // A press holds the left button. A release names it as the cause but holds no buttons.
        QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }

    // A 40 x 20 classic button without caption.
    static std::unique_ptr<TStyCustomButton> Classic(TStyUserButtonStyle style)
    {
        // SetCtlXP(false) selects classic drawing, so the pixels do not depend on the platform's
        // visual style.
        auto b = std::make_unique<TStyCustomButton>();
        b->resize(40, 20);
        b->SetCtlXP(false);
        b->SetButtonStyle(style);
        return b;
    }

    // An 8 x 6 red glyph with fuchsia (transparent) left corners.
    static QImage RedGlyph()
    {
        // The pixels at (0, 0) and (0, 5) carry the fuchsia used as the transparent colour.
        QImage g(8, 6, QImage::Format_RGB32);
        g.fill(StyToQColor(clRed));
        g.setPixelColor(0, 0, StyToQColor(clFuchsia));
        g.setPixelColor(0, 5, StyToQColor(clFuchsia));
        return g;
    }
};

TEST_F(ButtonTest, FacesFollowTheButtonsState)
{
    const TColor face = Face;
    struct Case {
        const char* name;
        TStyUserButtonStyle style;
        std::function<void(TStyCustomButton&)> setup;
        std::vector<std::pair<QPoint, TColor>> pixels;
    };
    // These repeat the face-level reference pixels, now reached through widget state. setDown
    // gives the checker, setDefault the focus frame, and a disabled button looks raised. A hovered
    // flat face rises, and a pressed one sinks without the checker, so (5, 5) stays the face
    // colour.
    const Case cases[] = {
        {"win40 up", ubsWin40, [](TStyCustomButton&) {},
         {{{0, 10}, Highlight}, {{39, 10}, DarkShadow}, {{20, 10}, face}}},
        {"win40 pressed", ubsWin40, [](TStyCustomButton& b) { b.setDown(true); },
         {{{0, 10}, clBlack}, {{1, 10}, clGray}, {{4, 5}, face}, {{5, 5}, clWhite}}},
        {"win40 default", ubsWin40, [](TStyCustomButton& b) { b.setDefault(true); },
         {{{0, 10}, DarkShadow}, {{1, 10}, Highlight}, {{3, 3}, face ^ 0xFFFFFF}}},
        {"win40 disabled", ubsWin40, [](TStyCustomButton& b) { b.setEnabled(false); },
         {{{0, 10}, Highlight}, {{39, 10}, DarkShadow}}},
        {"flat", ubsFlat, [](TStyCustomButton&) {}, {{{0, 10}, face}, {{39, 10}, face}}},
        {"flat under the mouse", ubsFlat, [](TStyCustomButton& b) { Enter(b); },
         {{{0, 10}, Highlight}, {{39, 10}, Shadow}}},
        {"flat pressed under the mouse keeps its colour", ubsFlat,
         [](TStyCustomButton& b) {
             Enter(b);
             b.setDown(true);
         },
         {{{0, 10}, Shadow}, {{39, 10}, Highlight}, {{5, 5}, face}}},
        {"explorer without a parent's background shows Color", ubsExplorer, [](TStyCustomButton&) {},
         {{{20, 10}, face}}},
        {"quillan", ubsQuillan, [](TStyCustomButton&) {}, {{{0, 10}, clBlack}, {{1, 10}, Highlight}}},
        {"office under the mouse", ubsOffice, [](TStyCustomButton& b) { Enter(b); },
         {{{0, 10}, 0xC66931}, {{20, 10}, 0xEFD3C6}}},
    };
    for (const Case& k : cases) {
        auto b = Classic(k.style);
        // Every case builds a fresh button, so no state carries over.
        k.setup(*b);
        const QImage img = Paint(*b);
        for (const auto& [p, color] : k.pixels)
            EXPECT_EQ(At(img, p.x(), p.y()), color) << k.name << " at " << p.x() << "," << p.y();
    }
}

TEST_F(ButtonTest, StateAndFlagsFromTheWidget)
{
    auto b = Classic(ubsWin40);
    // Drawing states observed here are 0 at rest, 2 hovered, 4 pressed and 1 disabled. FaceFlags
    // keep bfRoundCorners, gain bfHot while hovered and bfFocusRect for the default button.
    EXPECT_EQ(b->DrawingState(), 0);
    EXPECT_EQ(b->FaceFlags(), unsigned(bfRoundCorners));
    Enter(*b);
    EXPECT_TRUE(b->MouseAbove());
    EXPECT_EQ(b->DrawingState(), 2);
    EXPECT_EQ(b->FaceFlags(), unsigned(bfRoundCorners | bfHot));
    b->setDown(true);
    EXPECT_EQ(b->DrawingState(), 4);
    b->setDown(false);
    b->setDefault(true);
    EXPECT_EQ(b->FaceFlags(), unsigned(bfRoundCorners | bfHot | bfFocusRect));
    Leave(*b);
    EXPECT_FALSE(b->MouseAbove());
    b->setEnabled(false);
    EXPECT_EQ(b->DrawingState(), 1);
    b->SetCtlXP(true);
    // With CtlXP on, Themed follows the application-wide setting.
    EXPECT_EQ(b->Themed(), StyApplication()->CtlXP());
}

TEST_F(ButtonTest, MouseEnterAndExitEvents)
{
    auto b = Classic(ubsWin40);
    int enters = 0, exits = 0;
    b->OnMouseEnter = [&](QObject* s) {
        EXPECT_EQ(s, b.get());
        ++enters;
    };
    b->OnMouseExit = [&](QObject*) { ++exits; };
    Enter(*b);
    Leave(*b);
    b->setEnabled(false);
    Enter(*b);  // not in the normal state: no enter event, but the flag
    EXPECT_TRUE(b->MouseAbove());
    EXPECT_EQ(enters, 1);
    b->setVisible(false);
    // Hiding clears MouseAbove.
    EXPECT_FALSE(b->MouseAbove());
    Leave(*b);
    // Two exits are counted over the first Leave, the hide and the last Leave.
    EXPECT_EQ(exits, 2);
}

TEST_F(ButtonTest, ComboWithoutVisualStyleDrawsOnlyItsArrow)
{
    auto b = Classic(ubsCombo);
    b->setText(QStringLiteral("AA"));
    b->setFont(BoxFont());
    // Inside the face's frames (the outer one is black): a 7 x 4 arrow
    // (size 4) in the middle of the content rectangle, no text.
    auto content = [&] { return Paint(*b).copy(3, 3, 34, 14); };
    // The copy is the content rectangle (3,3)-(37,17), inside the face's frames.
    const TRect arrow = InkBox(content(), clBlack);
    // Size 4 gives a 2 * 4 - 1 = 7 wide, 4 high arrow near the middle (17) of the 34-pixel
    // content.
    EXPECT_EQ(arrow.Width(), 7);
    EXPECT_EQ(arrow.Height(), 4);
    EXPECT_NEAR((arrow.Left + arrow.Right) / 2.0, 17.0, 2.0);
    Enter(*b);
    EXPECT_EQ(InkBox(content(), clBlack), TRect());
    // Hovered, the same arrow is drawn in the highlight colour.
    EXPECT_EQ(InkBox(content(), Graphics_ColorToRGB(clHighlight)), arrow);
}

TEST_F(ButtonTest, FacesThatShowTheParentShowColorWithoutABackground)
{
    auto themed = Classic(ubsFlat);
    themed->SetCtlXP(true);
    // Only checked where a visual style is actually available.
    if (themed->Themed())
        EXPECT_NE(At(Paint(*themed), 1, 1), clLime) << "visual style, no parent: Color under the face";

    // On a form whose back paints, what lies beneath shows through.
    QWidget form;
    form.resize(80, 60);
    auto* onBack = new TStyCustomButton(&form);
    onBack->resize(40, 20);
    onBack->SetCtlXP(false);
    onBack->SetButtonStyle(ubsExplorer);
    auto* back = new TStyBack(&form);
    back->SetPaintMode(pcOwnerDraw);
    back->OnPaint = [](QObject*, TStyCanvas&, const TRect&) {};
    // Owner-draw mode with an OnPaint handler makes the back count as painting the form. Loaded()
    // completes its setup before the check.
    back->Loaded();
    form.show();
    ASSERT_TRUE(StyParentOffersBackground(onBack));
    // The explorer face leaves its centre unpainted, so the green under it shows.
    EXPECT_EQ(At(Paint(*onBack), 20, 10), clLime);
    // On a plain form: Color again.
    back->SetEnabled(false);
    EXPECT_FALSE(StyParentOffersBackground(onBack));
    // With the back disabled the form offers no background, and the face fills with its Color.
    EXPECT_EQ(At(Paint(*onBack), 20, 10), Face);
}

TEST_F(ButtonTest, ThemedComboFaceShowsTheDropDownArrow)
{
    auto b = std::make_unique<TStyCustomButton>();
    b->resize(20, 22);
    b->SetButtonStyle(ubsCombo);
    b->SetCtlXP(true);
    if (!b->Themed())
        GTEST_SKIP() << "no visual style here";
    // Dark arrow pixels in the middle of the face, not a blank box.
    const QImage img = Paint(*b);
    int dark = 0;
    // Counts pixels darker than grey 110 in a central 12 x 10 area. Five or more mean an arrow was
    // drawn rather than a blank face.
    for (int y = 6; y < 16; ++y)
        for (int x = 4; x < 16; ++x)
            if (qGray(img.pixel(x, y)) < 110)
                ++dark;
    EXPECT_GE(dark, 5);
}

TEST_F(ButtonTest, GlyphAndCaption)
{
    auto b = Classic(ubsWin40);
    b->setFont(BoxFont());
    b->setText(QStringLiteral("A"));
    b->SetGlyph(RedGlyph());
    // taRight places the text to the right of the glyph.
    b->ButtonLayout()->SetAlignText2Glyph(taRight);
    QImage img = Paint(*b);
    const TRect glyph = InkBox(img, clRed);
    const TRect text = InkBox(img, clBlack);
    EXPECT_EQ(glyph.Width(), 8);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_GT(text.Left, glyph.Right);
    // The glyph's bottom-left pixel is transparent, so the face colour shows there.
    EXPECT_EQ(At(img, glyph.Left, glyph.Bottom - 1), Face);  // the transparent corner

    // Glyph only: centred in the content rectangle (3, 3, 37, 17).
    b->SetUseCaption(false);
    img = Paint(*b);
    EXPECT_EQ(InkBox(img, clBlack), TRect());
    // Centred in the 34 x 14 content: (34-8)/2 = 13 and (14-6)/2 = 4 from (3, 3) give (16, 7).
    EXPECT_EQ(InkBox(img, clRed), TRect(16, 7, 24, 13));

    // Pressed, the content moves by one pixel.
    b->setDown(true);
    img = Paint(*b);
    // Pressed, everything inside moves down-right by one.
    EXPECT_EQ(InkBox(img, clRed), TRect(17, 8, 25, 14));
}

TEST_F(ButtonTest, FlatUncolouredGlyphTurnsColouredUnderTheMouse)
{
    for (TStyUserButtonStyle style : {ubsFlatUnColored, ubsNavigator, ubsExplorer}) {
        auto b = Classic(style);
        b->SetGlyph(RedGlyph());
        // These styles draw the glyph grey until the mouse enters, so no red appears before Enter.
        EXPECT_TRUE(b->GlyphObject()->GrayUp()) << style;
        EXPECT_EQ(InkBox(Paint(*b), clRed), TRect()) << style;
        Enter(*b);
        EXPECT_FALSE(InkBox(Paint(*b), clRed).IsEmpty()) << style;
    }
    auto b = Classic(ubsFlat);
    EXPECT_FALSE(b->GlyphObject()->GrayUp());
}

TEST_F(ButtonTest, GlyphFromAnImageListItem)
{
    TStyImageList list;
    auto* item = static_cast<TStyImageListItem*>(list.Items(list.Add()));
    // The 8-wide strip holds two 4 x 3 pictures: 0 is red and 1 is blue.
    item->SetWidth(4);
    item->SetHeight(3);
    item->SetMasked(true);
    QImage strip(8, 3, QImage::Format_RGB32);
    strip.fill(StyToQColor(clRed));
    for (int x = 4; x < 8; ++x)
        for (int y = 0; y < 3; ++y)
            strip.setPixelColor(x, y, StyToQColor(clBlue));
    strip.setPixelColor(4, 2, Qt::white);  // see-through in image 1
    // AddMasked treats white as transparent, so (4, 2) becomes picture 1's see-through bottom-left
    // pixel.
    item->AddMasked(strip, clWhite);

    auto b = Classic(ubsWin40);
    b->SetImageList(&list);
    b->SetImageIndex(1);
    ASSERT_EQ(b->Glyph().size(), QSize(4, 3));
    QImage img = Paint(*b);
    const TRect blue = InkBox(img, clBlue);
    // Centring 4 x 3 in the 34 x 14 content gives 3 + 15 = 18 and 3 + 5 = 8, since 11 / 2 rounds
    // down.
    EXPECT_EQ(blue, TRect(18, 8, 22, 11));
    // (18, 10) is the see-through pixel, so the face colour shows.
    EXPECT_EQ(At(img, 18, 10), Face);

    b->SetImageIndex(-1);  // ignored
    EXPECT_EQ(b->ImageIndex(), 1);
    b->SetImageIndex(5);  // no such picture: no glyph
    EXPECT_TRUE(b->Glyph().isNull());
    b->SetImageIndex(0);
    EXPECT_EQ(InkBox(Paint(*b), clRed), TRect(18, 8, 22, 11));

    // A bitmap of its own detaches the list; list changes no longer reach it.
    b->SetGlyph(RedGlyph());
    // SetGlyph cuts the link to the list, so clearing the item leaves the 8 x 6 glyph in place.
    EXPECT_EQ(b->ImageList(), nullptr);
    item->Clear();
    EXPECT_EQ(b->Glyph().size(), QSize(8, 6));
}

TEST_F(ButtonTest, ImageListThatGoesAwayIsForgotten)
{
    auto list = std::make_unique<TStyImageList>();
    auto* item = static_cast<TStyImageListItem*>(list->Items(list->Add()));
    item->SetWidth(4);
    item->SetHeight(3);
    QImage strip(4, 3, QImage::Format_RGB32);
    strip.fill(StyToQColor(clRed));
    item->Add(strip);
    auto b = Classic(ubsWin40);
    b->SetImageList(list.get());
    EXPECT_FALSE(b->Glyph().isNull());
    // Destroying the list clears the button's pointer to it and its glyph.
    list.reset();
    EXPECT_EQ(b->ImageList(), nullptr);
    EXPECT_TRUE(b->Glyph().isNull());
}

class ButtonRepeatTest : public ButtonTest {
protected:
    void SetUp() override
    {
        ButtonTest::SetUp();
        // Baseline count of pool entries, so each test can check that the button's timer left the
        // pool again.
        poolItems_ = Pool()->Count();
        Prepare();
    }
    // A fresh repeating button and no clicks yet.
    void Prepare()
    {
        clicks_ = 0;
        b_ = Classic(ubsWin40);
        b_->SetRepeatedClick(true);
        b_->SetUseGlobalTimer(true);
        // With a 500 ms delay and a 100 ms interval at 50 ms per tick, the first click comes after
        // 10 ticks and then one every 2 ticks.
        b_->SetRepeatingDelay(500);
        b_->SetRepeatingInterval(100);
        b_->OnClick = [this](QObject*) { ++clicks_; };
    }
    static TStyTimerPool* Pool() { return StyApplication()->TimerPool(); }
    // `n` ticks of the 50 ms pool.
    static void Ticks(int n)
    {
        // Runs the pool's dispatch `n` times, one 50 ms tick each.
        for (int i = 0; i < n; ++i)
            Pool()->Dispatch();
    }

    std::unique_ptr<TStyCustomButton> b_;
    int clicks_ = 0;
    int poolItems_ = 0;
};

TEST_F(ButtonRepeatTest, ClicksAfterTheDelayThenEveryInterval)
{
    Mouse(*b_, QEvent::MouseButtonPress, QPoint(10, 10));
    ASSERT_TRUE(b_->Repeating());
    // Pressing alone puts the button in drawing state 4.
    EXPECT_EQ(b_->DrawingState(), 4);
    Ticks(9);
    EXPECT_EQ(clicks_, 0);
    Ticks(1);  // 500 ms
    EXPECT_EQ(clicks_, 1);
    Ticks(10);  // then every 100 ms
    // 10 more ticks at 2 ticks per click add 5, giving 6.
    EXPECT_EQ(clicks_, 6);
    Mouse(*b_, QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_FALSE(b_->Repeating());
    EXPECT_EQ(clicks_, 7);  // the release is a click of its own
    Ticks(20);
    EXPECT_EQ(clicks_, 7);
    // The pool count is back at baseline, so the repeat timer was removed.
    EXPECT_EQ(Pool()->Count(), poolItems_);
}

TEST_F(ButtonRepeatTest, EndsWhenReleasedOutsideHiddenDisabledOrDestroyed)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<TStyCustomButton>&)> stop;
        int clicksAfter;
    };
    // Each stop comes after the first repeated click, and no further click may follow.
    const Case cases[] = {
        {"released outside",
         [](auto& b) { Mouse(*b, QEvent::MouseButtonRelease, QPoint(-20, -20)); }, 1},
        {"hidden", [](auto& b) { b->setVisible(false); }, 1},
        {"disabled", [](auto& b) { b->setEnabled(false); }, 1},
        {"destroyed", [](auto& b) { b.reset(); }, 1},
    };
    for (const Case& k : cases) {
        Prepare();
        b_->show();
        Mouse(*b_, QEvent::MouseButtonPress, QPoint(10, 10));
        Ticks(10);
        ASSERT_EQ(clicks_, 1) << k.name;
        // "destroyed" resets b_, so only a live button is asked whether it still repeats.
        k.stop(b_);
        if (b_) {
            EXPECT_FALSE(b_->Repeating()) << k.name;
        }
        Ticks(30);
        EXPECT_EQ(clicks_, k.clicksAfter) << k.name;
        EXPECT_EQ(Pool()->Count(), poolItems_) << k.name;
    }
}

TEST_F(ButtonRepeatTest, HidingFromTheClickHandlerStopsTheRepeat)
{
    b_->OnClick = [this](QObject*) {
        ++clicks_;
        // Hides the button from inside OnClick, while the pool is dispatching.
        b_->hide();
    };
    b_->show();
    Mouse(*b_, QEvent::MouseButtonPress, QPoint(10, 10));
    Ticks(10);
    EXPECT_EQ(clicks_, 1);
    EXPECT_FALSE(b_->Repeating());
    Ticks(30);
    EXPECT_EQ(clicks_, 1);
    // Deferred deletions are processed before the pool count is compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Pool()->Count(), poolItems_);
}

TEST_F(ButtonRepeatTest, WithoutRepeatedClickNoTimer)
{
    // Without repeated click, a press starts no timer and the release gives the single click.
    b_->SetRepeatedClick(false);
    Mouse(*b_, QEvent::MouseButtonPress, QPoint(10, 10));
    EXPECT_FALSE(b_->Repeating());
    Mouse(*b_, QEvent::MouseButtonRelease, QPoint(10, 10));
    EXPECT_EQ(clicks_, 1);
}

// A window with a drop-down button at (30, 40) of size 60 x 20.
class DropDownTest : public ButtonTest {
protected:
    void SetUp() override
    {
        ButtonTest::SetUp();
        window_.setGeometry(100, 100, 200, 150);
        button_ = new TStyButton(&window_);
        button_->setGeometry(30, 40, 60, 20);
        menu_ = new QMenu(&window_);
        menu_->addAction(QStringLiteral("Eins"));
        button_->SetDropDownMenu(menu_);
        window_.show();
    }

    // Clicks the button; while the menu shows, `whileShown` runs with it.
    void ClickAndClose(const std::function<void(QMenu*)>& whileShown)
    {
        // The zero-delay timer runs while click() is still showing the menu, so it can read the
        // open popup and the button's state. `whileShown` then closes or deletes the menu.
        QTimer::singleShot(0, &window_, [this, whileShown] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            shownAt_ = popup ? popup->pos() : QPoint(-1, -1);
            // Records whether the button stayed pressed and marked dropped down while the menu was
            // open.
            downWhileShown_ = button_->isDown() && button_->DroppedDown();
            whileShown(popup);
        });
        button_->click();
    }

    QWidget window_;
    TStyButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
    QPoint shownAt_;
    bool downWhileShown_ = false;
};

TEST_F(DropDownTest, MenuAtTheBottomLeftOrTopRightCorner)
{
    struct Case {
        bool right;
        int indent;
        QPoint corner;
    };
    // Left: the bottom-left corner (0, 20) moved down by the indent. Right: the top-right corner
    // (60, 0) moved down by the indent.
    const Case cases[] = {{false, 0, QPoint(0, 20)}, {true, 0, QPoint(60, 0)}, {false, 5, QPoint(0, 25)},
                          {true, 7, QPoint(60, 7)}};
    for (const Case& k : cases) {
        button_->SetDropDownRight(k.right);
        button_->SetDropDownIndent(k.indent);
        const QPoint expected = button_->mapToGlobal(QPoint(0, 0)) + k.corner;
        EXPECT_EQ(button_->DropDownPoint(), expected);
        ClickAndClose([](QMenu* m) {
            if (m)
                m->close();
        });
        // The menu appears at DropDownPoint; afterwards the button is released and no longer
        // dropped down.
        EXPECT_EQ(shownAt_, expected) << k.right << " " << k.indent;
        EXPECT_TRUE(downWhileShown_);
        EXPECT_FALSE(button_->isDown());
        EXPECT_FALSE(button_->DroppedDown());
    }
}

TEST_F(DropDownTest, OnClickThenOnDropDownThenTheMenu)
{
    QStringList order;
    button_->OnClick = [&](QObject*) { order << QStringLiteral("click"); };
    button_->OnDropDown = [&](QObject*) { order << QStringLiteral("dropdown"); };
    ClickAndClose([&](QMenu* m) {
        order << QStringLiteral("menu");
        m->close();
    });
    // OnClick fires first, then OnDropDown, then the menu shows.
    EXPECT_EQ(order, QStringList({"click", "dropdown", "menu"}));
}

TEST_F(DropDownTest, MenuDestroyedWhileShown)
{
    // Deleting the menu while it shows makes the button drop its pointer and release itself.
    ClickAndClose([](QMenu* m) { delete m; });
    EXPECT_TRUE(downWhileShown_);
    EXPECT_EQ(button_->DropDownMenu(), nullptr);
    EXPECT_FALSE(button_->isDown());
    EXPECT_FALSE(button_->DroppedDown());
    // Without a menu the click is a plain one.
    int clicks = 0;
    button_->OnClick = [&](QObject*) { ++clicks; };
    button_->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, EscapeAndModalResult)
{
    struct Case {
        const char* name;
        bool escape;
        int expected;
    };
    // Escape pressed on the other, focused button reaches the cancel button, and the dialog ends
    // with its modal result 7. A click ends it with Accepted. Either way OnClick runs once.
    for (const Case& k : {Case{"OK by click", false, QDialog::Accepted}, Case{"OK by Escape", true, 7}}) {
        QDialog dialog;
        auto* ok = new TStyButton(&dialog);
        ok->setText(QStringLiteral("OK"));
        ok->SetModalResult(k.escape ? 7 : QDialog::Accepted);
        ok->SetCancel(true);
        auto* edit = new TStyButton(&dialog);  // has the focus, takes no Escape
        edit->move(0, 30);
        int clicks = 0;
        ok->OnClick = [&](QObject*) { ++clicks; };
        // Posted so the key or the click happens inside the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            if (k.escape)
                QTest::keyClick(edit, Qt::Key_Escape);
            else
                ok->click();
        });
        EXPECT_EQ(dialog.exec(), k.expected) << k.name;
        EXPECT_EQ(clicks, 1) << k.name;
    }
}

TEST_F(ButtonTest, ActionGivesTextGlyphAndClick)
{
    QWidget parent;
    auto* b = new TStyCustomButton(&parent);
    QAction action(QStringLiteral("Los"));
    QPixmap icon(12, 10);
    icon.fill(Qt::red);
    action.setIcon(QIcon(icon));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    b->SetAction(&action);
    EXPECT_EQ(b->text(), QStringLiteral("Los"));
    // The glyph comes from the action's icon at its 12 x 10 size, with fuchsia as the transparent
    // colour.
    ASSERT_EQ(b->Glyph().size(), QSize(12, 10));
    EXPECT_EQ(b->GlyphObject()->TransparentColor(), clFuchsia);
    b->click();
    EXPECT_EQ(triggered, 1);
    // Enabled state and icon keep following the action while it is linked. After
    // SetAction(nullptr), text changes no longer reach the button.
    action.setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
    action.setIcon(QIcon());
    EXPECT_TRUE(b->Glyph().isNull());
    b->SetAction(nullptr);
    action.setText(QStringLiteral("Halt"));
    EXPECT_EQ(b->text(), QStringLiteral("Los"));
}

TEST_F(ButtonTest, StoredStyleIdentifiers)
{
    TStyCustomButton b;
    b.SetCtlXP(false);
    // An older identifier maps to the explorer style and turns CtlXP on, even though it was off.
    EXPECT_TRUE(b.ReadStoredStyle(QStringLiteral("ubsWinXPTool")));
    EXPECT_EQ(b.ButtonStyle(), ubsExplorer);
    EXPECT_TRUE(b.CtlXP());
    EXPECT_TRUE(b.ReadStoredStyle(QStringLiteral("nbsAutoDetect")));
    EXPECT_EQ(b.ButtonStyle(), ubsWin40);
    EXPECT_TRUE(b.ReadStoredStyle(QStringLiteral("ubsOffice")));
    EXPECT_EQ(b.ButtonStyle(), ubsOffice);
    // An unknown name returns false and leaves the style as it was.
    EXPECT_FALSE(b.ReadStoredStyle(QStringLiteral("nonsense")));
    EXPECT_EQ(b.ButtonStyle(), ubsOffice);
}

TEST(StyButtonStyleNames, OlderIdentifiers)
{
    struct Case {
        const char* id;
        std::optional<TStyUserButtonStyle> style;
        bool ctlXP;
    };
    // Names match case by case. "ubsWinxp" and the empty string give no style and leave ctlXP
    // false. The XP names set ctlXP and map to their classic counterparts.
    const Case cases[] = {
        {"ubsWinXP", ubsWin40, true},          {"ubsWinXPCombo", ubsCombo, true},
        {"ubsWinXPTool", ubsExplorer, true},   {"ubsWin31", ubsWin31, false},
        {"ubsWin40Ext", ubsWin40Ext, false},   {"ubsOfficeTransp", ubsOfficeTransp, false},
        {"ubsWinxp", std::nullopt, false},     {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        bool ctlXP = false;
        EXPECT_EQ(StyReadButtonStyle(QString::fromLatin1(c.id), ctlXP), c.style) << c.id;
        EXPECT_EQ(ctlXP, c.ctlXP) << c.id;
    }
    // Round trip: every style from ubsWin31 through ubsWin40Ext must read back from its own stored
    // name.
    for (int s = ubsWin31; s <= ubsWin40Ext; ++s) {
        bool ctlXP = false;
        EXPECT_EQ(StyReadButtonStyle(StyButtonStyleName(static_cast<TStyUserButtonStyle>(s)), ctlXP),
                  static_cast<TStyUserButtonStyle>(s));
    }
}

TEST_F(ButtonTest, DefaultsAndSize)
{
    TStyButton b;
    // A new button starts at 75 x 25 with the defaults below.
    EXPECT_EQ(b.size(), QSize(75, 25));
    EXPECT_EQ(b.ButtonStyle(), ubsWin40);
    EXPECT_EQ(b.ButtonLayout()->Alignment(), agCenter);
    EXPECT_TRUE(b.UseCaption());
    EXPECT_TRUE(b.CtlXP());
    EXPECT_TRUE(b.HideHint());
    EXPECT_EQ(b.RepeatingDelay(), 500);
    EXPECT_EQ(b.RepeatingInterval(), 100);
    EXPECT_EQ(b.NumGlyphs(), 1);
    EXPECT_EQ(b.DropDownIndent(), 0);
    EXPECT_FALSE(b.DropDownRight());
    // The button must answer the IStyXPControl query through StySupports.
    EXPECT_NE(StySupports<IStyXPControl>(&b), nullptr);
}

} // namespace
