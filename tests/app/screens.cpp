// Monitor layouts for tests: the offscreen platform's screen description
// written for the child process a test runs itself again in.
#include "tests/app/screens.h"
#include "tests/common/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <qpa/qplatformnativeinterface.h>

#include <unistd.h>

namespace qvtest {
namespace {

const char* kLayoutVar = "QV_TEST_SCREENS";
const char* kXServerVar = "QV_TEST_XSERVER";

QString LayoutName(Screens s)
{
    switch (s) {
    case Screens::One: return QStringLiteral("one");
    case Screens::Two: return QStringLiteral("two");
    case Screens::Three: return QStringLiteral("three");
    }
    return {};
}

QJsonObject ScreenJson(const QString& name, const QRect& r)
{
    return QJsonObject{{"name", name}, {"x", r.x()}, {"y", r.y()}, {"width", r.width()},
                       {"height", r.height()}, {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
}

QByteArray LayoutJson(Screens s)
{
    QJsonArray screens{ScreenJson("Primary", kPrimaryScreen)};
    if (s != Screens::One)
        screens.append(ScreenJson("Second", kSecondScreen));
    if (s == Screens::Three)
        screens.append(ScreenJson("Third", kThirdScreen));
    return QJsonDocument(QJsonObject{{"screens", screens}}).toJson();
}

// Runs the current test again in a child process with `env` added.
void RunInChild(const QProcessEnvironment& env)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString testName = QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name());
    QProcess child;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(env);
    child.setProcessEnvironment(all);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    const bool finished = child.waitForFinished(240000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(finished) << "child did not finish:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matched nothing would pass silently.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

const char* kDummyXConfig = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 2304 1024
  EndSubSection
EndSection
)";

// A display number nobody uses.
int FreeDisplay()
{
    for (int n = 71; n < 200; ++n)
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))
            && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return n;
    return -1;
}

} // namespace

bool InScreens(Screens layout)
{
    if (qEnvironmentVariable(kLayoutVar) == LayoutName(layout))
        return true;

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    EXPECT_TRUE(qvtest::WriteFile(config, LayoutJson(layout)));
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QString::fromLatin1(kLayoutVar), LayoutName(layout));
    RunInChild(env);
    return false;
}

void SetMonitors(const QList<Monitor>& monitors)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    ASSERT_NE(native, nullptr);
    using Get = QJsonObject (*)(QPlatformNativeInterface*);
    using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    auto get = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
    auto set = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
    ASSERT_TRUE(get && set) << "the offscreen platform cannot change its monitors";
    QJsonObject config = get(native);
    QJsonArray screens;
    for (const Monitor& m : monitors)
        screens.append(ScreenJson(m.name, m.rect));
    config[QStringLiteral("screens")] = screens;
    set(config, native);
    // Geometry changes arrive as queued window-system events; the program's
    // own reaction waits for the event loop once more.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

bool InDummyXServer(QString* skip)
{
    skip->clear();
    if (qEnvironmentVariableIsSet(kXServerVar))
        return true;
    const QString xorg = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
    const QString xrandr = QStandardPaths::findExecutable(QStringLiteral("xrandr"));
    const QString driver = QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so");
    if (xorg.isEmpty() || xrandr.isEmpty() || !QFile::exists(driver)) {
        *skip = QStringLiteral("no X server with the dummy video driver and xrandr here "
                               "(packages xserver-xorg-core, xserver-xorg-video-dummy, x11-xserver-utils)");
        return false;
    }
    if (geteuid() != 0) {
        // The server's wrapper lets only root, or a console user, start it.
        *skip = QStringLiteral("the X server with the dummy driver needs root here");
        return false;
    }
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("xorg.conf"));
    EXPECT_TRUE(qvtest::WriteFile(conf, kDummyXConfig));
    QDir(dir.path()).mkdir(QStringLiteral("conf.d"));
    const int display = FreeDisplay();
    if (display < 0) {
        *skip = QStringLiteral("no free X display number");
        return false;
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(xorg, {QStringLiteral(":%1").arg(display), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-config"), conf, QStringLiteral("-configdir"),
                        dir.filePath(QStringLiteral("conf.d")), QStringLiteral("-logfile"),
                        dir.filePath(QStringLiteral("x.log"))});
    server.waitForStarted(10000);
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    QDeadlineTimer ready(20000);
    while (!QFile::exists(socket) && server.state() == QProcess::Running && !ready.hasExpired())
        QThread::msleep(50);
    if (!QFile::exists(socket)) {
        server.kill();
        server.waitForFinished(5000);
        *skip = QStringLiteral("the X server with the dummy driver did not start: ")
                + QString::fromLocal8Bit(server.readAll()).right(400);
        return false;
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kXServerVar), QStringLiteral("1"));
    // One monitor of 1024 x 768 at the origin, room for a second beside it.
    QProcess setup;
    setup.setProcessEnvironment(env);
    setup.start(xrandr, {QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"),
                         QStringLiteral("1024x768"), QStringLiteral("--fb"), QStringLiteral("2304x1024")});
    setup.waitForFinished(20000);
    EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    RunInChild(env);
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished(5000);
    }
    return false;
}

bool Xrandr(const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xrandr"), args);
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

} // namespace qvtest
