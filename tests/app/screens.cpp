// Monitor layouts for tests: the offscreen platform's screen description
// written for the child process a test runs itself again in.
#include "tests/app/screens.h"
#include "tests/common/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qvtest {
namespace {

const char* kLayoutVar = "QV_TEST_SCREENS";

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

} // namespace

bool InScreens(Screens layout)
{
    if (qEnvironmentVariable(kLayoutVar) == LayoutName(layout))
        return true;

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString testName = QStringLiteral("%1.%2").arg(info->test_suite_name(), info->name());
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    EXPECT_TRUE(qvtest::WriteFile(config, LayoutJson(layout)));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QString::fromLatin1(kLayoutVar), LayoutName(layout));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    const bool finished = child.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(finished) << "child did not finish:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matched nothing would pass silently.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return false;
}

} // namespace qvtest
