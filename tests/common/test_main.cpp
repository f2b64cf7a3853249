// One main for every test program: a headless application object, a private
// data folder and home, and message boxes answered by the recorder instead of
// a user.
#include "platform/application.h"
#include "tests/common/testenv.h"

#include <QDir>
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
    // Nor the user's home: what a test leaves in its home, settings, caches
    // or runtime folder stays in its own temporary folder.
    QTemporaryDir home;
    for (const auto& [variable, folder] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"},
                                           {"XDG_DATA_HOME", "/.local/share"}, {"XDG_STATE_HOME", "/.local/state"},
                                           {"XDG_CACHE_HOME", "/.cache"}, {"XDG_RUNTIME_DIR", "/runtime"}}) {
        const QString path = home.path() + QLatin1String(folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
    qv::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    qvtest::InstallDefaultHooks();
    return RUN_ALL_TESTS();
}
