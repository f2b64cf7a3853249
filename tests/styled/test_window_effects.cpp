// Dialog placement (every position, never off the primary screen, also with
// two screens) and the frame sequences of the explode effects.
#include "styled/window_effects.h"

#include "styled/application.h"
#include "tests/common/testenv.h"
#include "tests/styled/pixel_test.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

using namespace qvtest;

TEST(StyPlacePoint, EveryPositionInTheRelateRectangle)
{
    // Positions from bpCustom to bpBottomRight index the expected array, so bpCustom must be 0.
    // Centre x is 100 + (400 - 100)/2 = 250 and right is 500 - 100 = 400. Centre y is 100 + (300 -
    // 50)/2 = 225 and bottom is 400 - 50 = 350.
    const TRect screen(0, 0, 1000, 800), relate(100, 100, 500, 400);
    const QSize size(100, 50);
    const QPoint expected[] = {{100, 100}, {100, 100}, {250, 100}, {400, 100}, {100, 225},
                               {250, 225}, {400, 225}, {100, 350}, {250, 350}, {400, 350}};
    for (int p = bpCustom; p <= bpBottomRight; ++p)
        EXPECT_EQ(StyPlacePoint(size, relate, static_cast<TStyDlgPosition>(p), screen), expected[p]) << p;
}

TEST(StyPlacePoint, NeverOffTheScreen)
{
    const TRect screen(0, 0, 1000, 800);
    // The relate rectangles overhang the bottom-right corner, overhang the top-left, equal the
    // screen, and lie wholly right of it.
    const TRect relates[] = {{900, 700, 1400, 1200}, {-300, -200, 100, 100}, {0, 0, 1000, 800}, {1200, 0, 2200, 800}};
    for (const TRect& relate : relates) {
        for (int p = bpCustom; p <= bpBottomRight; ++p) {
            // A dialog larger than the screen cannot fit, so only its origin is checked for being
            // non-negative.
            for (QSize size : {QSize(200, 100), QSize(1200, 900)}) {
                const QPoint at = StyPlacePoint(size, relate, static_cast<TStyDlgPosition>(p), screen);
                EXPECT_GE(at.x(), 0);
                EXPECT_GE(at.y(), 0);
                if (size.width() <= screen.Width()) {
                    EXPECT_LE(at.x() + size.width(), screen.Right) << p;
                    EXPECT_LE(at.y() + size.height(), screen.Bottom) << p;
                }
            }
        }
    }
}

TEST(StyRelateRect, WindowsOrTheScreen)
{
    EXPECT_EQ(StyRelateRect(brScreen), StyScreenRect());
    // The work area is the primary screen's available geometry.
    EXPECT_EQ(StyRelateRect(brScreenWorkArea),
              TRect::FromQRect(QGuiApplication::primaryScreen()->availableGeometry()));
    // Without a main window or an active window: the screen.
    EXPECT_EQ(StyRelateRect(brActiveWindow), StyScreenRect());
    QMainWindow main;
    main.setGeometry(50, 60, 300, 200);
    // brMainForm follows the main window's frame geometry, even though the window is never shown.
    EXPECT_EQ(StyRelateRect(brMainForm), TRect::FromQRect(main.frameGeometry()));
}

TEST(StyExplodeFrames, GrowFromTheCursorToTheWindow)
{
    const TRect window(300, 200, 500, 350);
    // Frames grow linearly from the point towards the window with fraction (i+1)/40. Frame 19 uses
    // 0.5: left 100 + 200·0.5 = 200, top 150, right 300, bottom 100 + 250·0.5 = 225. Frame 0 uses
    // 0.025, so its right edge is 100 + 400·0.025 = 110.
    const std::vector<TRect> frames = StyExplodeFrames(QPoint(100, 100), window, 40);
    ASSERT_EQ(frames.size(), 40u);
    // 102.5 rounds to the even 102; 3.75 to 4.
    EXPECT_EQ(frames[0], TRect(105, 102, 110, 106));
    EXPECT_EQ(frames[19], TRect(200, 150, 300, 225));
    EXPECT_EQ(frames.back(), window);
    // A request for only 3 frames still yields 40.
    EXPECT_EQ(StyExplodeFrames(QPoint(100, 100), window, 3).size(), 40u);
}

TEST(StyExplodeFrames, ExtendedTravelsThenGrows)
{
    const TRect window(300, 200, 500, 350);
    // The first 40 frames move a 20x10 box from the point to (200, 350) with fraction (i+1)/40, so
    // frame 0's top is 100 + 250·0.025. The last 40 frames grow into the window.
    const std::vector<TRect> frames = StyExplodeExtFrames(QPoint(100, 100), window, 40);
    ASSERT_EQ(frames.size(), 80u);
    EXPECT_EQ(frames[0], TRect(102, 106, 122, 116)); // 106.25 rounds down
    EXPECT_EQ(frames[39], TRect(200, 350, 220, 360));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(frames[i].Width(), 20);
        EXPECT_EQ(frames[i].Height(), 10);
    }
    EXPECT_EQ(frames.back(), window);
    // A count of 0 and a different start point still give 80 frames.
    EXPECT_EQ(StyExplodeExtFrames(QPoint(0, 0), window, 0).size(), 80u);
}

TEST(StyExplode, RunsAndLeavesNoWindowBehind)
{
    // The effect delay is global, so it is saved, set as low as allowed to keep the test short,
    // and restored at the end.
    const uint8_t delay = StyApplication()->EffectDelay();
    StyApplication()->SetEffectDelay(0); // below 1 counts as 1
    QWidget form;
    form.setGeometry(100, 100, 120, 80);
    const auto before = QApplication::topLevelWidgets().size();
    StyExplode(&form);
    StyExplodeExt(&form);
    // Both effects must remove any helper windows they create, leaving the number of top-level
    // widgets unchanged.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    StyApplication()->SetEffectDelay(delay);
}

// The placement on an offscreen platform with two screens runs in a child
// process of this program, which TwoScreens starts with that platform.
TEST(StyPlaceWindow, DISABLED_TwoScreensChild)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // This test only makes sense under the two-screen layout TwoScreens supplies; run on its own
    // it fails this count.
    ASSERT_EQ(screens.size(), 2);
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    QMainWindow main;
    main.setGeometry(screens[1]->geometry().adjusted(100, 100, -100, -100)); // on the second screen
    for (TStyDlgPosRel rel : {brScreen, brScreenWorkArea, brMainForm, brActiveWindow}) {
        for (int p = bpCustom; p <= bpBottomRight; ++p) {
            QWidget dialog;
            // Each dialog starts overhanging the primary screen's bottom-right corner. For every
            // relate mode and position, including a main window on the other screen, the placed
            // frame must lie inside the primary screen.
            dialog.setGeometry(primary.right() - 50, primary.bottom() - 40, 300, 200);
            StyPlaceWindow(&dialog, StyRelateRect(rel), static_cast<TStyDlgPosition>(p));
            const QRect r = dialog.frameGeometry();
            EXPECT_TRUE(primary.contains(r)) << "relate " << rel << " position " << p << " at " << r.x() << ","
                                             << r.y();
        }
    }
}

TEST(StyPlaceWindow, TwoScreens)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    // Two offscreen screens sit side by side: 1024x768 at the origin and 1280x1024 to its right.
    ASSERT_TRUE(WriteFile(config, R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},
        {"name": "right", "x": 1024, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96}]})"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform reads its screen layout from the configfile parameter of
    // QT_QPA_PLATFORM, so the child gets it through its environment.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this same binary, filtered to the disabled test, which the second flag allows
    // to run.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StyPlaceWindow.DISABLED_TwoScreensChild"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone does not show the test ran, since a filter that matches nothing also
    // exits 0. The PASSED line confirms that it did run.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
