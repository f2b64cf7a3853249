// A tty that exists but refuses the user's rights is told apart from one that
// is missing: the serial backend names the file and the group that owns it.
#include "platform/adapter_driver.h"
#include "tests/common/pseudo_terminal.h"
#include "tests/common/unprivileged.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using qvtest::PseudoTerminal;

FT_STATUS OpenAdapter(const std::string& tty, FT_HANDLE* h)
{
    qv::SetAdapterBackend(qv::MakeSerialBackend("Rozizarudev=" + tty));
    return FT_OpenEx("Rozizarudev", FT_OPEN_BY_DESCRIPTION, h);
}

} // namespace

TEST(AdapterAccess, ATtyWithoutRightsIsNamedWithItsGroup)
{
    bool here = false;
    qvtest::RunUnprivileged(&here);
    if (!here)
        return;
    PseudoTerminal locked, open;
    ASSERT_FALSE(locked.Tty().empty());
    ASSERT_FALSE(open.Tty().empty());
    ASSERT_EQ(::chmod(locked.Tty().c_str(), 0), 0);

    FT_HANDLE h = 0;
    EXPECT_EQ(OpenAdapter(locked.Tty(), &h), FT_DEVICE_NOT_OPENED) << "the handshake's own code stays";
    const auto denied = qv::LastOpenAccessDenied();
    ASSERT_TRUE(denied.has_value());
    EXPECT_EQ(denied->path, locked.Tty());
    EXPECT_EQ(QString::fromStdString(denied->group), QFileInfo(QString::fromStdString(locked.Tty())).group());
    EXPECT_FALSE(denied->group.empty());

    // any other outcome forgets the refusal: a missing tty, then one that opens
    const QTemporaryDir none;  // a tty path that is not there, in a folder of the test's own
    EXPECT_EQ(OpenAdapter(QFile::encodeName(none.filePath(QStringLiteral("ttyUSB0"))).toStdString(), &h),
              FT_DEVICE_NOT_OPENED);
    EXPECT_FALSE(qv::LastOpenAccessDenied().has_value());
    ASSERT_EQ(OpenAdapter(locked.Tty(), &h), FT_DEVICE_NOT_OPENED);
    ASSERT_EQ(OpenAdapter(open.Tty(), &h), FT_OK);
    EXPECT_FALSE(qv::LastOpenAccessDenied().has_value());
    FT_Close(h);
    qv::SetAdapterBackend(nullptr);
}
