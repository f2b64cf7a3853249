/*
 * Shows the setup dialog with a fresh data folder and settings read, then saves its screenshot as
 * setup.png.
 */
#include "app/uswahl.h"
#include "tests/common/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(SetupDialog, Screenshot)
{
    qvtest::ScopedDataDir dir;
    TSetup dlg;
    uswahl::ReadIni();
    dlg.show();
    QDir().mkpath(QV_BINARY_DIR "/screenshots");
    EXPECT_TRUE(dlg.grab().save(QV_BINARY_DIR "/screenshots/setup.png"));
}
