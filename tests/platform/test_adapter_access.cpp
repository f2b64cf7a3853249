// A tty that exists but refuses the user's rights is told apart from one that
// is missing: the serial backend names the file, the group that owns it and
// whether joining that group would open it.
#include "platform/adapter_driver.h"
#include "tests/common/pseudo_terminal.h"
#include "tests/common/unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <string>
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
    EXPECT_EQ(OpenAdapter("/dev/quorvel-no-such-tty", &h), FT_DEVICE_NOT_OPENED);
    EXPECT_FALSE(qv::LastOpenAccessDenied().has_value());
    ASSERT_EQ(OpenAdapter(locked.Tty(), &h), FT_DEVICE_NOT_OPENED);
    ASSERT_EQ(OpenAdapter(open.Tty(), &h), FT_OK);
    EXPECT_FALSE(qv::LastOpenAccessDenied().has_value());
    FT_Close(h);
    qv::SetAdapterBackend(nullptr);
}

namespace {

// A group other than root's that has a name, and a number that names none.
gid_t NamedGroup()
{
    if (const group* g = ::getgrnam("dialout"))
        return g->gr_gid;
    for (gid_t gid = 1; gid < 70000; ++gid)
        if (::getgrgid(gid))
            return gid;
    return 0;
}

gid_t UnnamedGroup()
{
    for (gid_t gid = 54321; gid < 70000; ++gid)
        if (!::getgrgid(gid))
            return gid;
    return 0;
}

} // namespace

// Joining the tty's group is offered only where it would open the tty: the
// group may read and write it, is not root's, has a name, and the user is not
// the owner (whose own rights decide). Fed with a temporary file's status,
// changed case by case, so no case needs root or a real device.
TEST(AdapterAccess, JoiningTheGroupHelpsOnlyWhereTheGroupMayReadAndWrite)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("ttyUSB0")).toStdString();
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    struct stat real {};
    ASSERT_EQ(::stat(path.c_str(), &real), 0);
    const gid_t named = NamedGroup();
    const gid_t unnamed = UnnamedGroup();
    ASSERT_NE(named, 0u) << "no group with a name besides root's";
    ASSERT_NE(unnamed, 0u);
    const uid_t user = 1000, other = 0;
    const std::string groupName = ::getgrgid(named)->gr_name;

    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool helps;
        std::string shownGroup;
    };
    const Case cases[] = {
        {"the usual adapter: root:dialout 0660", other, named, 0660, true, groupName},
        {"the group may also only read", other, named, 0640, false, groupName},
        {"the group may only write", other, named, 0620, false, groupName},
        {"the group may do nothing", other, named, 0600, false, groupName},
        {"no one may do anything", other, named, 0000, false, groupName},
        {"root's group, even with its rights", other, 0, 0660, false, "root"},
        {"root:root 000", other, 0, 0000, false, "root"},
        {"the user owns it without owner rights", user, named, 0060, false, groupName},
        {"a group without a name", other, unnamed, 0660, false, std::to_string(unnamed)},
        {"a character device with the rights", other, named, S_IFCHR | 0660, true, groupName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat st = real;
        st.st_uid = c.owner;
        st.st_gid = c.group;
        st.st_mode = (c.mode & S_IFMT) ? c.mode : (S_IFREG | c.mode);
        const qv::TtyAccessDenied d = qv::DescribeRefusal(path, st, user);
        EXPECT_EQ(d.path, path);
        EXPECT_EQ(d.joiningGroupHelps, c.helps);
        EXPECT_EQ(d.group, c.shownGroup);
    }
}
