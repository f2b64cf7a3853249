// Reading and replacing regular files: the bound on a read, whatever size the
// file system reports, and a save that follows a link and keeps the mode.
#include "platform/regular_file.h"
#include "tests/common/hostile_files.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(RegularFile, AReadStopsOneBytePastItsBound)
{
    // The proc file system reports a size of 0 for files that hold more.
    const qv::TFileRead small = qv::ReadRegularFile(QStringLiteral("/proc/self/status"), 10);
    EXPECT_EQ(small.status, qv::FileStatus::TooLarge);
    EXPECT_EQ(small.size, 11);
    EXPECT_TRUE(small.bytes.isEmpty());

    const qv::TFileRead whole = qv::ReadRegularFile(QStringLiteral("/proc/self/status"), 1 << 20);
    EXPECT_EQ(whole.status, qv::FileStatus::Ok);
    EXPECT_TRUE(whole.bytes.startsWith("Name:"));

    EXPECT_EQ(qv::ReadRegularFile(QStringLiteral("/dev/zero"), 10).status, qv::FileStatus::NotRegular);
    EXPECT_EQ(qv::ReadRegularFile(QStringLiteral("/nonexistent/x"), 10).status, qv::FileStatus::Missing);
}

TEST(RegularFile, ASaveReplacesWhatALinkPointsAtAndKeepsItsMode)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real.ini"), link = dir.filePath("link.ini");
    ASSERT_TRUE(qv::WriteRegularFile(real, "old").ok);
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QFile::link(real, link));
    const qv::TFileWrite w = qv::WriteRegularFile(link, "new");
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_EQ(qvtest::KindAt(link), "link");
    EXPECT_EQ(qv::ReadRegularFile(real, 10).bytes, QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2) << "no temporary file left";

    {
        qvtest::FullDisk full;
        const qv::TFileWrite failed = qv::WriteRegularFile(real, "far more than four bytes");
        EXPECT_FALSE(failed.ok);
        EXPECT_FALSE(failed.error.isEmpty());
    }
    EXPECT_EQ(qv::ReadRegularFile(real, 100).bytes, QByteArray("new")) << "a failed save keeps the old file";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2) << "no temporary file left";
}

} // namespace
