// The about box on a real X server without a compositor (Xvfb): its explode
// animation never blacks out the screen, and a double or triple click on
// "Info" opens exactly one box. The checks run in a child process of this
// program on the xcb platform on an Xvfb of the test's own, the child in a
// process group of its own that is killed as a whole when the test ends, and
// the server ended with it, so no server outlives it.
#include "app/about_form.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "styled/about_dialog.h"
#include "styled/application.h"
#include "styled/system_info.h"
#include "styled/window_effects.h"
#include "tests/app/screens.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int BlackPixels(const QImage& shot)
{
    const QImage img = shot.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qRed(row[x]) < 16 && qGreen(row[x]) < 16 && qBlue(row[x]) < 16)
                ++n;
    }
    return n;
}

int DifferentPixels(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return x.width() * x.height();
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            if (x.pixel(c, r) != y.pixel(c, r))
                ++n;
    return n;
}

QImage Screenshot() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

QList<QWidget*> Shown(const char* objectName)
{
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            out << w;
    return out;
}

// Answers every dialog as soon as it shows (a modal box would otherwise wait
// for its OK for ever) and remembers each about box it answered.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QDialog*>(w);
                if (!box || !box->isVisible())
                    continue;
                // Accepting hides the box: each showing is counted once.
                if (box->objectName() == QLatin1String("StyAboutForm"))
                    ++aboutBoxes_;
                box->accept();
            }
        });
        timer_.start();
    }
    int AboutBoxes() const { return aboutBoxes_; }
    void Reset() { aboutBoxes_ = 0; }

private:
    QTimer timer_;
    int aboutBoxes_ = 0;
};

// xvfb-run with its server and our child, in a process group of their own:
// whatever way the test leaves, the whole group is ended.
class ProcessGroup {
public:
    explicit ProcessGroup(QProcess& p) : p_(p)
    {
        p_.setChildProcessModifier([] {
            ::setpgid(0, 0);
            // Should this test program die without its clean-up, the group
            // leader goes too.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
    }
    ~ProcessGroup()
    {
        const pid_t group = static_cast<pid_t>(p_.processId());
        if (group <= 0)
            return;
        ::kill(-group, SIGTERM);
        if (!p_.waitForFinished(3000))
            ::kill(-group, SIGKILL);
        p_.waitForFinished(3000);
        // Members other than the leader may still be on their way out.
        for (int i = 0; i < 60 && ::kill(-group, 0) == 0; ++i)
            QThread::msleep(50);
        ::kill(-group, SIGKILL);
    }

private:
    QProcess& p_;
};

} // namespace

TEST(AboutBoxOnX11, DISABLED_Child)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Never outlive a parent that has given up waiting.
    QTimer::singleShot(100000, [] {
        std::cerr << "the child ran out of time\n";
        std::_Exit(3);
    });
    BoxAnswerer answerer;
    RegisterVersionRecord();
    TAboutForm about;
    TMeasurementSettings settings;
    TMainWindow form(settings);
    form.Windows.about = &about;
    form.move(120, 90);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 60000));
    const uint8_t delay = StyApplication()->EffectDelay();
    StyApplication()->SetEffectDelay(8);

    int opened = 0;
    about.Dialog->OnCustomize = [&](QDialog*) { ++opened; };
    QMenuBar* bar = form.menuBar();
    const QPoint inWindow = bar->mapTo(&form, bar->actionGeometry(form.Actions.About).center());
    QWindow* window = form.windowHandle();
    QCursor::setPos(form.mapToGlobal(inWindow));

    // Steps of the animation looked at, each as the effect shows it (frames
    // growing, all of them, the first ones gone, the last one gone), taken
    // from the effect itself: a slow machine only makes it take longer.
    const QList<int> looked = {1, 16, 32, 40, 47, 64, 80};
    for (int clicks : {2, 3}) {
        SCOPED_TRACE(clicks);
        opened = 0;
        answerer.Reset();
        // The desktop the frames are compared with: the screen once it has
        // settled (two pictures alike), however long the window takes to paint.
        QImage desktop = Screenshot();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QImage next = Screenshot();
                std::swap(desktop, next);
                return next == desktop;
            },
            60000));
        const int desktopBlack = BlackPixels(desktop);
        const int pixels = desktop.width() * desktop.height();
        int boxesSeen = -1, boxesAtEnd = -1, changed = 0, animations = 0, clicked = 0;
        QList<int> seen;
        QStringList shots;
        StySetEffectStepObserver([&](QWidget* overlay, int step, int steps) {
            if (step == 1)
                ++animations;
            EXPECT_EQ(steps, 80);
            if (!looked.contains(step))
                return;
            seen << step;
            // Painted now, as it is at this step; the picture comes over the
            // same connection to the server, after the painted frame.
            overlay->repaint();
            const QImage shot = Screenshot();
            const int black = BlackPixels(shot) - desktopBlack;
            const int different = DifferentPixels(shot, desktop);
            changed = std::max(changed, different);
            shots << QStringLiteral("step %1 of %2: %3 black pixels beyond the desktop, %4 changed")
                         .arg(step)
                         .arg(steps)
                         .arg(black)
                         .arg(different);
            EXPECT_TRUE(overlay->isVisible()) << shots.last().toStdString();
            EXPECT_LE(black, pixels / 20) << shots.last().toStdString();
            if (!qEnvironmentVariableIsEmpty("QV_SCREENSHOT_DIR"))
                shot.save(qvtest::ScreenshotPath(QStringLiteral("explode_%1_%2.png").arg(clicks).arg(step)));
        });
        QEventLoop done;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < clicks; ++i)
            QTimer::singleShot(70 * i, [&] {
                QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
                ++clicked;
            });
        // Every box is answered as it shows: a second one after the first
        // OK would be counted here. The checks end 1.2 s after the first box
        // was answered and every click was made, or after 60 s without.
        QTimer poll;
        QElapsedTimer sinceAnswered;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (answerer.AboutBoxes() > 0 && clicked == clicks && !sinceAnswered.isValid())
                sinceAnswered.start();
            if ((sinceAnswered.isValid() && sinceAnswered.elapsed() >= 1200) || clock.elapsed() > 60000) {
                boxesSeen = answerer.AboutBoxes();
                boxesAtEnd = static_cast<int>(Shown("StyAboutForm").size());
                done.quit();
            }
        });
        poll.start();
        done.exec();
        StySetEffectStepObserver(nullptr);
        EXPECT_EQ(boxesSeen, 1);
        EXPECT_EQ(boxesAtEnd, 0);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(animations, 1);
        EXPECT_EQ(seen, looked) << "every step looked at was shown";
        EXPECT_GT(changed, 40) << "the frames are seen over the desktop";
        for (const QString& s : shots)
            std::cout << s.toStdString() << '\n';
        EXPECT_TRUE(Shown("StyExplodeOverlay").isEmpty());
    }
    StyApplication()->SetEffectDelay(delay);
    StyUnregisterVersionInfo();
}

TEST(AboutBoxOnX11, OneBoxAndNoBlackScreenWithoutCompositor)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    QProcess server;
    QString failure;
    const int display =
        qvtest::StartXServer(server, xvfb, {QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                            QStringLiteral("-wr")},
                             dir.filePath(QStringLiteral("xvfb.log")), &failure);
    ASSERT_GE(display, 0) << "Xvfb did not start: " << failure.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QString out;
    int exitCode = -1;
    {
        QProcess child;
        const ProcessGroup group(child);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=AboutBoxOnX11.DISABLED_Child"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        const bool finished = child.waitForFinished(120000);
        out = QString::fromLocal8Bit(child.readAll());
        ASSERT_TRUE(finished) << out.toStdString();
        exitCode = child.exitCode();
    }
    server.terminate();
    if (!server.waitForFinished(30000)) {
        server.kill();
        server.waitForFinished(30000);
    }
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}
