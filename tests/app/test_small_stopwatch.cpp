// The small stopwatch window: its shape, its display, the hot spot and dragging.
#include "app/small_stopwatch.h"
#include "app/main_window.h"
#include "tests/app/screens.h"
#include "styled/labels.h"
#include "tests/app/sim_run.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A pixel is cut only on an exact match with the top-left colour; the other colour differs by one
// in blue. The bounding rectangle stays 5×5 because rows 0 and 4 and columns 0 and 4 each hold a
// kept pixel.
TEST(RegionBuilder, CutsEveryKeyColourRunOut)
{
    // K = key (the top-left colour), . = anything else
    const char* rows[] = {
        "KK..K",
        "K...K",
        ".....",
        "KKKKK",
        "K.K.K",
    };
    QImage img(5, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            img.setPixel(x, y, rows[y][x] == 'K' ? qRgb(10, 200, 30) : qRgb(10, 200, 31));
    const QRegion r = BitmapToRegion(img);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(r.contains(QPoint(x, y)), rows[y][x] != 'K') << x << "," << y;
    EXPECT_EQ(r.boundingRect(), QRect(0, 0, 5, 5));
}

TEST(RegionBuilder, WholeRectangleWithoutKeyColourInsideTheImage)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(qRgb(1, 2, 3));
    // Only the top-left pixel differs, so it alone has the key colour and is the only pixel cut
    // from the full rectangle.
    img.setPixel(0, 0, qRgb(9, 9, 9));
    const QRegion r = BitmapToRegion(img);
    EXPECT_EQ(r, QRegion(0, 0, 4, 3) - QRegion(0, 0, 1, 1));
}

class SmallStopwatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form_ = std::make_unique<TSmallStopwatch>();
    }
    void TearDown() override { form_.reset(); }
    std::unique_ptr<TSmallStopwatch> form_;
};

TEST_F(SmallStopwatchTest, WindowTakesTheOutlineOfTheWatch)
{
    const QImage pic = StopwatchPicture();
    ASSERT_EQ(pic.size(), QSize(250, 318));
    EXPECT_EQ(pic.pixel(0, 0), kStopwatchKeyColour);
    // The window is one pixel taller than the picture.
    EXPECT_EQ(form_->size(), QSize(250, 319));
    EXPECT_EQ(form_->Display->geometry(), QRect(55, 96, 140, 89));
    EXPECT_EQ(form_->CloseSpot->geometry(), QRect(168, 216, 41, 41));
    EXPECT_EQ(form_->PusherSpot->geometry(), QRect(184, 8, 57, 57));

    const QRegion mask = form_->mask();
    for (const QPoint p : {QPoint(0, 0), QPoint(249, 0), QPoint(0, 317), QPoint(249, 317), QPoint(2, 150)}) {
        EXPECT_FALSE(mask.contains(p)) << p.x() << "," << p.y();
        EXPECT_EQ(pic.pixel(p), kStopwatchKeyColour);
    }
    // the watch, its display, the hot spot and the pusher belong to the window
    for (const QRect& r : {form_->Display->geometry(), QRect(178, 226, 21, 21), QRect(205, 35, 10, 10)})
        EXPECT_EQ(mask.intersected(r), QRegion(r)) << r.x() << "," << r.y();
    // no stray key-coloured pixel inside the watch
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x)
            ASSERT_EQ(mask.contains(QPoint(x, y)), pic.pixel(x, y) != kStopwatchKeyColour) << x << "," << y;
}

TEST_F(SmallStopwatchTest, DisplayShowsTheGivenTimeAndNotItsPaintCount)
{
    QString zero;
    ConvertTime(2, zero, 0.0);
    EXPECT_EQ(form_->DisplayText(), zero);

    form_->UpdateTime(75.25);
    EXPECT_EQ(form_->ShownTime, 75.25);
    const int32_t before = form_->PaintCount;
    QImage shot = form_->grab().toImage();
    // Painting raises PaintCount but leaves ShownTime and the text alone, so the display shows the
    // given time rather than a paint count.
    EXPECT_GT(form_->PaintCount, before);
    EXPECT_EQ(form_->ShownTime, 75.25);
    QString expected;
    ConvertTime(2, expected, 75.25);
    EXPECT_EQ(form_->DisplayText(), expected);
    // the display is painted in its LCD colour with dark text on it
    const QRect display = form_->Display->geometry();
    EXPECT_EQ(shot.pixel(display.topLeft() + QPoint(3, 3)), kStopwatchDisplayColour);
    bool dark = false;
    // Scans from 35 px in along the top 23 rows of the display for a pixel with a grey value below
    // 80, which is taken as drawn text.
    for (int x = display.left() + 35; x < display.right(); ++x)
        for (int y = display.top() + 1; y < display.top() + 24; ++y)
            dark = dark || qGray(shot.pixel(x, y)) < 80;
    EXPECT_TRUE(dark);

    const QString path = qvtest::ScreenshotPath(QStringLiteral("small-stopwatch.png"));
    if (!path.isEmpty()) {
        // as the desktop sees it: outside the outline stays the desktop's colour
        QImage desk(form_->size(), QImage::Format_RGB32);
        desk.fill(qRgb(70, 110, 160));
        QPainter p(&desk);
        // Only the masked part of the grab is drawn onto a flat desktop colour.
        p.setClipRegion(form_->mask());
        p.drawImage(0, 0, shot);
        p.end();
        desk.save(path);
    }
}

TEST_F(SmallStopwatchTest, HotSpotClosesTheWindow)
{
    form_->show();
    ASSERT_TRUE(form_->isVisible());
    // The pusher spot does not close the window; only the close spot does.
    QTest::mouseClick(form_->PusherSpot, Qt::LeftButton);
    EXPECT_TRUE(form_->isVisible());
    QTest::mouseClick(form_->CloseSpot, Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
    // Ctrl+F2 shows it again with its outline
    form_->show();
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(form_->mask().isEmpty());
}

TEST_F(SmallStopwatchTest, DraggedByTheMouse)
{
    form_->move(100, 100);
    form_->show();
    QCoreApplication::processEvents();
    const QPoint start = form_->pos();
    const QPoint grip(120, 30);  // on the picture above the display
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Events go to the child under the grip if there is one; the local position is mapped back
        // from global so that child gets its own coordinates.
        QWidget* target = form_->childAt(grip) ? form_->childAt(grip) : form_.get();
        const QPoint global = form_->mapToGlobal(local);
        QMouseEvent e(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    };
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, grip + QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
    // A move with the left button held shifts the window by the same 40, 25 as the mouse.
    EXPECT_EQ(form_->pos(), start + QPoint(40, 25));
    // moving without a pressed button does not drag
    send(QEvent::MouseMove, grip + QPoint(80, 80), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form_->pos(), start + QPoint(40, 25));
}

using SmallStopwatchInARun = SimRunTest;

TEST_F(SmallStopwatchInARun, ShowsTheRunningTimeInHundredths)
{
    TSmallStopwatch watch;
    form->Windows.smallStopwatch = &watch;
    // Ctrl+F2 is handled by the main window and shows the small watch.
    EXPECT_TRUE(form->HandleHotKey(Qt::Key_F2, Qt::ControlModifier));
    EXPECT_TRUE(watch.isVisible());
    Start(7);
    PassAt(1.0, 1);
    dev->AdvanceClock(5.29);
    Tick();
    const QString S{QChar(kTimeSeparator)};
    // 5.29 s after the start pass: the watch shows hundredths (29), while the main display shows
    // tenths, 29 hundredths appearing as 3.
    EXPECT_EQ(watch.DisplayText(), "00:00" + S + "05" + S + S + "29");
    EXPECT_EQ(form->StopwatchDisplay->Caption(), "00:00" + S + "05" + S + S + "3");
    // The watch lives on the stack, so the main window's pointer is cleared before it goes away.
    form->Windows.smallStopwatch = nullptr;
}

} // namespace
