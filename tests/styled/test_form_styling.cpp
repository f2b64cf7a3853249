// Form fill, back and styler: the background painted under the form, the
// children told of background changes, the frameless form with its caption
// strip, moving and closing through the strip, and the form given back.
#include "styled/form_styling.h"

#include "styled/system_info.h"
#include "tests/styled/pixel_test.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScrollEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace qvtest;

namespace {

class FormStylingTest : public PixelTest {
protected:
    static void Mouse(QWidget& w, QEvent::Type type, QPoint at, QPoint global)
    {
        // A release carries no pressed buttons, while a press or move carries the left button.
        QMouseEvent e(type, at, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // The event is delivered at once, so each effect can be checked right after the call.
        QApplication::sendEvent(&w, &e);
    }
    // Integer midpoint of a rectangle, used as a point to press on.
    static QPoint Center(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }
};

// A 10 x 10 tile: red top-left pixel, blue elsewhere.
std::unique_ptr<TStyImageList> TileList()
{
    auto list = std::make_unique<TStyImageList>();
    // Add returns the new item's index, which Items resolves to the item.
    auto* item = static_cast<TStyImageListItem*>(list->Items(list->Add()));
    item->SetWidth(10);
    item->SetHeight(10);
    QImage tile(10, 10, QImage::Format_RGB32);
    tile.fill(StyToQColor(clBlue));
    tile.setPixelColor(0, 0, StyToQColor(clRed));
    item->Add(tile);
    return list;
}

// A control that counts the background changes it is told of.
class Client : public QWidget, public IStyBackground {
public:
    using QWidget::QWidget;
    int changes = 0;
    QObject* BackgroundObject() override { return nullptr; }
    bool BackgroundActive() override { return false; }
    bool IsTransparent() override { return true; }
    QPoint BackgroundOffset(const QPoint& p) override { return p; }
    const QImage* BackgroundChanged() override
    {
        ++changes;
        return nullptr;
    }
    QObject* BackgroundClient(int) override { return nullptr; }
    int BackgroundClientCount() override { return 0; }
};

// A shown 80 x 60 form with a counting client and a back tiling the list.
struct TiledForm {
    // The client is created before the back, and Loaded runs before show.
    explicit TiledForm(TStyImageList* list)
    {
        form.resize(80, 60);
        client = new Client(&form);
        back = new TStyBack(&form);
        back->SetImageList(list);
        back->Loaded();
        form.show();
    }
    QWidget form;
    Client* client = nullptr;
    TStyBack* back = nullptr;
};

TEST_F(FormStylingTest, BackTilesThePictureOverTheClientArea)
{
    auto list = TileList();
    QWidget form;
    form.resize(95, 45);
    auto* back = new TStyBack(&form);
    back->SetImageList(list.get());
    back->Loaded();
    ASSERT_TRUE(back->IsHooked());
    EXPECT_TRUE(back->BackgroundActive());
    EXPECT_EQ(StyFindFormProvider(&form), back);

    // The 10 x 10 tile repeats from the client origin. Points that are multiples of 10 hit a
    // tile's red top-left pixel; the others are blue.
    const QImage img = form.grab().toImage();
    for (const QPoint p : {QPoint(0, 0), QPoint(10, 0), QPoint(90, 40), QPoint(30, 20)})
        EXPECT_EQ(At(img, p.x(), p.y()), clRed) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(5, 5), QPoint(94, 44), QPoint(11, 0)})
        EXPECT_EQ(At(img, p.x(), p.y()), clBlue) << p.x() << "," << p.y();
    // The same picture for transparent controls.
    const QImage* background = back->BackgroundChanged();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(At(*background, 20, 30), clRed);

    // No such picture, or switched off: the form's own background.
    back->SetImageIndex(3);
    EXPECT_FALSE(back->BackgroundActive());
    EXPECT_NE(At(form.grab().toImage(), 0, 0), clRed);
    back->SetImageIndex(0);
    // Disabling unhooks the back and withdraws the picture. Enabling it again restores both.
    back->SetEnabled(false);
    EXPECT_FALSE(back->IsHooked());
    EXPECT_EQ(back->BackgroundChanged(), nullptr);
    EXPECT_NE(At(form.grab().toImage(), 0, 0), clRed);
    back->SetEnabled(true);
    EXPECT_EQ(At(form.grab().toImage(), 0, 0), clRed);
}

TEST_F(FormStylingTest, OwnerDrawFill)
{
    QWidget form;
    form.resize(60, 40);
    auto* fill = new TStyCustomFormFill(&form);
    fill->Loaded();
    EXPECT_FALSE(fill->BackgroundActive());  // pcControl: the plain fill paints nothing
    TRect given;
    // The handler expects the fill itself as sender and the whole client rectangle as the area to
    // paint.
    fill->OnPaint = [&](QObject* sender, TStyCanvas& c, const TRect& r) {
        EXPECT_EQ(sender, fill);
        given = r;
        c.Brush = TStyBrush{clRed, bsSolid, {}};
        c.FillRect(TRect(10, 10, 20, 20));
    };
    fill->SetPaintMode(pcOwnerDraw);
    EXPECT_TRUE(fill->BackgroundActive());
    // A yellow window colour with auto-fill off, so yellow can only come from the fill's default
    // fill.
    form.setStyleSheet(QString());
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    form.setPalette(pal);
    form.setAutoFillBackground(false);
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::green);
    // The image is pre-filled with green (the same as clLime), so any pixel nothing paints stays
    // lime.
    form.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(given, TRect(0, 0, 60, 40));
    EXPECT_EQ(At(img, 15, 15), clRed);
    EXPECT_EQ(At(img, 2, 2), clYellow);  // DefaultFill with the form's colour
    fill->SetDefaultFill(false);
    img.fill(Qt::green);
    form.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(At(img, 2, 2), clLime);
}

TEST_F(FormStylingTest, SizeAndPaletteChangesReachTheChildren)
{
    auto list = TileList();
    TiledForm tiled(list.get());
    QWidget& form = tiled.form;
    Client* client = tiled.client;
    TStyBack* back = tiled.back;
    EXPECT_EQ(back->BackgroundClientCount(), 1);
    const int before = client->changes;
    form.resize(120, 70);
    // The resize is delivered through posted events, which must be flushed before counting.
    QApplication::sendPostedEvents();
    EXPECT_GT(client->changes, before);
    const int afterResize = client->changes;
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    form.setPalette(pal);
    EXPECT_GT(client->changes, afterResize);
    // An unchanged index is no change.
    const int afterPalette = client->changes;
    back->SetListIndex(0);
    EXPECT_EQ(client->changes, afterPalette);
}

TEST_F(FormStylingTest, ScrollingEitherWayReachesTheChildren)
{
    auto list = TileList();
    // An MDI parent: the fill hooks the area's viewport, which its bars scroll.
    QWidget mdiForm;
    mdiForm.resize(200, 150);
    auto* area = new QMdiArea(&mdiForm);
    area->resize(200, 150);
    auto* mdiClient = new Client(&mdiForm);
    auto* mdiBack = new TStyBack(&mdiForm);
    mdiBack->SetImageList(list.get());
    mdiBack->Loaded();
    mdiForm.show();
    // On a form holding an MDI area, the back hooks the area's viewport rather than the form.
    ASSERT_EQ(mdiBack->HookedObject(), area->viewport());
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        bar->setRange(0, 100);
        const int before = mdiClient->changes;
        bar->setValue(bar->value() + 10);
        // The message names the bar whose scroll went unreported.
        EXPECT_GT(mdiClient->changes, before) << (bar == area->horizontalScrollBar() ? "horizontal" : "vertical");
    }
    // Switched off, it no longer follows the bars.
    mdiBack->SetEnabled(false);
    const int off = mdiClient->changes;
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + 10);
    EXPECT_EQ(mdiClient->changes, off);

    // An ordinary form told that it scrolled.
    TiledForm tiled(list.get());
    QWidget& form = tiled.form;
    Client* client = tiled.client;
    const int before = client->changes;
    // A scroll event sent straight to an ordinary form must also reach its children.
    QScrollEvent scrolled(QPointF(0, 10), QPointF(0, 0), QScrollEvent::ScrollUpdated);
    QApplication::sendEvent(&form, &scrolled);
    EXPECT_GT(client->changes, before);
}

class StylerTest : public FormStylingTest {
protected:
    void SetUp() override
    {
        FormStylingTest::SetUp();
        // Title, size, position and the child's place are recorded here so the tests can check
        // they come back unchanged.
        form_.setWindowTitle(QStringLiteral("Hallo"));
        form_.resize(240, 120);
        form_.move(50, 60);
        child_ = new QLabel(QStringLiteral("x"), &form_);
        child_->move(10, 20);
        // The styler is created last. Loaded is left to each test, so options can be set first.
        styler_ = new TStyFormStyler(&form_);
    }

    QDialog form_;
    QLabel* child_ = nullptr;
    TStyFormStyler* styler_ = nullptr;
};

TEST_F(StylerTest, StripWithGradientAndTextThenTheFormRestored)
{
    styler_->SetOptions(styler_->Options() | fsInactiveGradient);
    // The flags are kept so the test can check they are given back exactly.
    const Qt::WindowFlags flags = form_.windowFlags();
    styler_->Loaded();
    ASSERT_TRUE(styler_->Styling());
    EXPECT_TRUE(form_.windowFlags() & Qt::FramelessWindowHint);
    const QMargins m = form_.contentsMargins();
    // The top margin holds the caption strip, so it is larger than the side border.
    EXPECT_GT(m.top(), m.left());
    // The form grows by the margins, so the area inside keeps its 240 x 120. The child moves by
    // the same margins.
    EXPECT_EQ(form_.size(), QSize(240, 120).grownBy(m));
    EXPECT_EQ(child_->pos(), QPoint(10 + m.left(), 20 + m.top()));
    EXPECT_EQ(form_.contentsRect().top(), m.top());
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("Hallo"));  // fsUseFormCaption

    const TRect bar = styler_->CaptionRect();
    const TRect text = styler_->TextRect();
    // The strip starts below the top border (whose width the bottom margin gives) and stays within
    // the top margin.
    EXPECT_EQ(bar.Top, m.bottom());
    EXPECT_LE(bar.Bottom, m.top());
    const QImage img = form_.grab().toImage();
    const TColor from = Graphics_ColorToRGB(clInactiveCaption);
    EXPECT_EQ(At(img, bar.Left, bar.Top + 1), from);
    // Three quarters of the way across the text area, the gradient has moved from the inactive
    // caption colour towards more red.
    const TColor mid = At(img, (text.Left + text.Right) * 3 / 4, bar.Bottom - 1);
    EXPECT_NE(mid, from);
    EXPECT_GT(StyRValue(mid), StyRValue(from));  // towards the lighter gradient colour
    const QImage strip = img.copy(text.ToQRect());
    EXPECT_FALSE(InkBox(strip, Graphics_ColorToRGB(clInactiveCaptionText)).IsEmpty());
    // A dialog gets only the close button.
    EXPECT_EQ(styler_->ButtonRects().size(), 1);  // a dialog: close only

    // Disabling gives back the flags, margins, size, position, child position and title.
    styler_->SetEnabled(false);
    EXPECT_FALSE(styler_->Styling());
    EXPECT_EQ(form_.windowFlags(), flags);
    EXPECT_EQ(form_.contentsMargins(), QMargins());
    EXPECT_EQ(form_.size(), QSize(240, 120));
    EXPECT_EQ(form_.pos(), QPoint(50, 60));
    EXPECT_EQ(child_->pos(), QPoint(10, 20));
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("Hallo"));
}

TEST_F(StylerTest, BlankTitleWithoutTheFormCaption)
{
    styler_->SetOptions(styler_->Options() & ~fsUseFormCaption);
    styler_->Loaded();
    // With the option off, the window title is a single blank and the real title lives only in
    // CaptionText. It keeps following later setWindowTitle calls.
    EXPECT_EQ(form_.windowTitle(), QStringLiteral(" "));
    EXPECT_EQ(styler_->CaptionText(), QStringLiteral("Hallo"));
    form_.setWindowTitle(QStringLiteral("Neu"));
    EXPECT_EQ(form_.windowTitle(), QStringLiteral(" "));
    EXPECT_EQ(styler_->CaptionText(), QStringLiteral("Neu"));
    styler_->SetOptions(styler_->Options() | fsUseFormCaption);
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("Neu"));
    styler_->SetOptions(styler_->Options() & ~fsUseFormCaption);
    EXPECT_EQ(form_.windowTitle(), QStringLiteral(" "));
    styler_->SetEnabled(false);
    // Disabling restores the latest title, not the one the styler first saw.
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("Neu"));
}

TEST_F(StylerTest, LayoutFormsKeepTheirChildrenInPlace)
{
    auto* layout = new QVBoxLayout(&form_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    form_.show();
    styler_->Loaded();
    // Posted events and an explicit activate apply the layout, so the child's geometry can be
    // read.
    QApplication::sendPostedEvents();
    form_.layout()->activate();
    EXPECT_EQ(child_->geometry().top(), form_.contentsMargins().top());
    styler_->SetEnabled(false);
    form_.layout()->activate();
    EXPECT_EQ(child_->geometry().top(), 0);
}

TEST_F(StylerTest, DraggingTheStripMovesTheFormAndTheButtonCloses)
{
    styler_->Loaded();
    form_.show();
    const QPoint start = form_.pos();
    const QPoint grip = Center(styler_->TextRect());
    // Pressing on the text area and moving the global point by (30, 20) drags the form by the same
    // amount.
    Mouse(form_, QEvent::MouseButtonPress, grip, start + grip);
    Mouse(form_, QEvent::MouseMove, grip, start + grip + QPoint(30, 20));
    Mouse(form_, QEvent::MouseButtonRelease, grip, start + grip + QPoint(30, 20));
    EXPECT_EQ(form_.pos(), start + QPoint(30, 20));

    // Pressed on the close button and let go elsewhere: nothing.
    const QPoint close = Center(styler_->ButtonRects().value(0));
    Mouse(form_, QEvent::MouseButtonPress, close, form_.mapToGlobal(close));
    // A press on the button followed by a release elsewhere does not close the form. A press and
    // release both on the button hides it.
    Mouse(form_, QEvent::MouseButtonRelease, grip, form_.mapToGlobal(grip));
    EXPECT_TRUE(form_.isVisible());
    Mouse(form_, QEvent::MouseButtonPress, close, form_.mapToGlobal(close));
    Mouse(form_, QEvent::MouseButtonRelease, close, form_.mapToGlobal(close));
    EXPECT_FALSE(form_.isVisible());
}

TEST_F(StylerTest, OwnerDrawnStripAndNoStripInPcNone)
{
    TRect strip, textArea;
    styler_->OnPaint = [&](QObject*, TStyCanvas& c, const TRect& r) {
        strip = r;
        c.Brush = TStyBrush{clRed, bsSolid, {}};
        c.FillRect(r);
    };
    styler_->OnCaptionPaint = [&](QObject*, TStyCanvas&, const TRect& r) { textArea = r; };
    styler_->SetPaintMode(pcOwnerDraw);
    // fsDrawCaptionEvent is needed for OnCaptionPaint to receive the text area.
    styler_->SetOptions(styler_->Options() | fsDrawCaptionEvent);
    styler_->Loaded();
    const QImage img = form_.grab().toImage();
    EXPECT_EQ(strip, styler_->CaptionRect());
    EXPECT_EQ(textArea, styler_->TextRect());
    EXPECT_EQ(At(img, strip.Left + 2, strip.Top + 2), clRed);
    // pcNone ends styling and gives the frame back; pcControl turns styling on again.
    styler_->SetPaintMode(pcNone);
    EXPECT_FALSE(styler_->Styling());
    EXPECT_FALSE(form_.windowFlags() & Qt::FramelessWindowHint);
    styler_->SetPaintMode(pcControl);
    EXPECT_TRUE(styler_->Styling());
}

TEST_F(StylerTest, DeletingTheStylerGivesTheFormBack)
{
    styler_->Loaded();
    form_.show();
    // Deleting the styler restores the frame, the size and the child position.
    delete styler_;
    EXPECT_FALSE(form_.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form_.size(), QSize(240, 120));
    EXPECT_EQ(child_->pos(), QPoint(10, 20));
}

TEST_F(StylerTest, FormDeletedWithItsStyler)
{
    auto* form = new QDialog;
    auto* styler = new TStyFormStyler(form);
    styler->Loaded();
    form->show();
    const QPointer<TStyFormStyler> watch(styler);
    // The form owns the styler, so deleting the form deletes the styler too, which the guarded
    // pointer observes.
    delete form;  // the styler goes with it without touching a dying form's flags
    EXPECT_TRUE(watch.isNull());
}

} // namespace
