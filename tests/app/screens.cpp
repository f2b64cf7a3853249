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

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace qvtest {
namespace {

// Set in the child to its layout's name, so InScreens there finds its own layout and goes on with
// the checks instead of starting another child.
const char* kLayoutVar = "QV_TEST_SCREENS";
// Set to "1" in the child on the dummy X server; InDummyXServer only checks that it is set, not
// its value.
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

// Fixed 96 dpi and a pixel ratio of 1, so the rectangles are the screens' sizes in device pixels.
QJsonObject ScreenJson(const QString& name, const QRect& r)
{
    return QJsonObject{{"name", name}, {"x", r.x()}, {"y", r.y()}, {"width", r.width()},
                       {"height", r.height()}, {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
}

QByteArray LayoutJson(Screens s)
{
    // Layouts build on each other: One is Primary only, Two adds Second at x 1024, Three adds
    // Third at x 1824.
    QJsonArray screens{ScreenJson("Primary", kPrimaryScreen)};
    if (s != Screens::One)
        screens.append(ScreenJson("Second", kSecondScreen));
    if (s == Screens::Three)
        screens.append(ScreenJson("Third", kThirdScreen));
    // The array goes under the "screens" key, the shape of the file that "offscreen:configfile="
    // points to.
    return QJsonDocument(QJsonObject{{"screens", screens}}).toJson();
}

// Runs the current test again in a child process with `env` added.
void RunInChild(const QProcessEnvironment& env)
{
    // Only valid while a test is running, so RunInChild must be called from a test body.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString testName = QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name());
    QProcess child;
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert(env);
    child.setProcessEnvironment(all);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same binary runs with a filter naming only this test, so the child enters the same test
    // body and finds the environment variable set there.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    const bool finished = child.waitForFinished(240000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(finished) << "child did not finish:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matched nothing would pass silently.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The root window of 2304 x 1024 set here is the same size as the --fb that xrandr is later given.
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

} // namespace

int StartXServer(QProcess& server, const QString& program, const QStringList& args, const QString& messages,
                 QString* failure)
{
    failure->clear();
    // Numbers far above a desktop's own, spread by process so that tests
    // running side by side seldom meet.
    const int first = 100 + static_cast<int>(::getpid() % 300);
    for (int i = 0; i < 100; ++i) {
        // Display numbers wrap within 100..499. For example, pid 12345 gives first 145, and the
        // last attempt (i = 99) tries 244.
        const int display = 100 + (first - 100 + i) % 400;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        // Each attempt truncates the messages file, so after a failure it holds only that
        // attempt's output.
        server.setStandardErrorFile(messages);
        // should this test program die without ending it, the server ends too
        server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // -displayfd 1: the number on stdout once connections are taken
        server.start(program, QStringList{QStringLiteral(":%1").arg(display), QStringLiteral("-displayfd"),
                                          QStringLiteral("1"), QStringLiteral("-nolock"), QStringLiteral("-nolisten"),
                                          QStringLiteral("unix"), QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                                  args);
        if (!server.waitForStarted(60000)) {
            *failure = server.errorString();
            return -1;
        }
        QByteArray said;
        // Waits until a whole line has come, or until 120 s pass with nothing read.
        while (!said.contains('\n') && server.waitForReadyRead(120000))
            said += server.readAllStandardOutput();
        // With -displayfd 1 the server writes its display number; any other text, or none, counts
        // as a failed attempt.
        if (said.trimmed() == QByteArray::number(display))
            return display;
        // The failed server is ended and waited for before the same QProcess starts the next
        // attempt.
        server.kill();
        server.waitForFinished(60000);
        QFile log(messages);
        if (log.open(QIODevice::ReadOnly))
            *failure = QString::fromLocal8Bit(log.readAll()).right(400);
        // Only a number that is already taken moves on to the next one.
        if (!failure->contains(QStringLiteral("Cannot establish any listening sockets")))
            return -1;  // failed for another reason than its number
    }
    // All 100 numbers were taken; `failure` holds the last server's final 400 characters.
    return -1;
}

bool InScreens(Screens layout)
{
    if (qEnvironmentVariable(kLayoutVar) == LayoutName(layout))
        return true;

    // The folder, and the config file in it, must outlive the child, which reads the file at
    // start-up.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    EXPECT_TRUE(qvtest::WriteFile(config, LayoutJson(layout)));
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QString::fromLatin1(kLayoutVar), LayoutName(layout));
    RunInChild(env);
    // The child's failures have been reported here through RunInChild's expectations.
    return false;
}

void SetMonitors(const QList<Monitor>& monitors)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    ASSERT_NE(native, nullptr);
    using Get = QJsonObject (*)(QPlatformNativeInterface*);
    using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    // The offscreen platform hands out its configuration getter and setter as raw function
    // pointers; the casts assume these two signatures.
    auto get = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
    auto set = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
    // Any platform other than offscreen gives null here, and the test stops.
    ASSERT_TRUE(get && set) << "the offscreen platform cannot change its monitors";
    // The current configuration is kept, and only its "screens" array is replaced by the whole new
    // list.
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
    // In the child, which runs on the server, the checks go on.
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
    // The empty conf.d given as -configdir keeps any other configuration snippets out of this
    // server.
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("xorg.conf"));
    EXPECT_TRUE(qvtest::WriteFile(conf, kDummyXConfig));
    QDir(dir.path()).mkdir(QStringLiteral("conf.d"));
    QProcess server;
    // -noreset keeps the server from resetting when its last client leaves, which happens between
    // xrandr's exit and the child's connection.
    const int display = StartXServer(server, xorg,
                                     {QStringLiteral("-noreset"), QStringLiteral("-config"), conf,
                                      QStringLiteral("-configdir"), dir.filePath(QStringLiteral("conf.d")),
                                      QStringLiteral("-logfile"), dir.filePath(QStringLiteral("x.log"))},
                                     dir.filePath(QStringLiteral("x.err")), skip);
    if (display < 0) {
        *skip = QStringLiteral("the X server with the dummy driver did not start: ") + *skip;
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
    // A timeout is not checked here; the exit code check below catches a failed or unfinished run.
    setup.waitForFinished(120000);
    EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    RunInChild(env);
    // The server is asked to end first, and killed only if it has not ended within 30 s.
    server.terminate();
    if (!server.waitForFinished(30000)) {
        server.kill();
        server.waitForFinished(30000);
    }
    // The child ran, so `skip` stays empty: StartXServer cleared it and did not fill it on
    // success.
    return false;
}

// Uses the inherited environment, so in the child DISPLAY already names the dummy server.
bool Xrandr(const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xrandr"), args);
    // False on a timeout, a crash or a nonzero exit; the output is read in every case.
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

} // namespace qvtest
