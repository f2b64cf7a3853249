// One main for every test program: a headless application object, a private
// data folder, and message boxes answered by the recorder instead of a user.
#include "platform/application.h"
#include "tests/common/testenv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // Never the user's real data folder or a real device.
    QTemporaryDir dataDir;
    qputenv("QUORVEL_DATA_DIR", dataDir.path().toUtf8());
    qunsetenv("QUORVEL_ADAPTERS");
    qunsetenv("QUORVEL_DEVICE");
    qv::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    qvtest::InstallDefaultHooks();
    return RUN_ALL_TESTS();
}
