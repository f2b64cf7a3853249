// The main of the window-free tests: a plain QCoreApplication, so that no
// widget can be made, a private data folder and no real device.
#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir dataDir;
    qputenv("QUORVEL_DATA_DIR", dataDir.path().toUtf8());
    qunsetenv("QUORVEL_ADAPTERS");
    qunsetenv("QUORVEL_DEVICE");
    QCoreApplication app(argc, argv);
    // a message box would need widgets: a message fails the test that caused it
    qv::SetMessageHook([](const qv::MessageRequest& m) {
        ADD_FAILURE() << "message: " << m.text.toStdString();
        return static_cast<int>(qv::mbOK);
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
