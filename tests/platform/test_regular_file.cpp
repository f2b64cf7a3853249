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

    QTemporaryDir dir;
    EXPECT_EQ(qv::ReadRegularFile(dir.filePath(QStringLiteral("missing")), 10).status, qv::FileStatus::Missing);
    if (const QString why = qvtest::DeviceNodesRefused(); !why.isEmpty())
        GTEST_SKIP() << "the device: " << why.toStdString();
    ASSERT_TRUE(qvtest::MakeHostile(qvtest::Hostile::DevZero, dir.filePath(QStringLiteral("zero"))));
    EXPECT_EQ(qv::ReadRegularFile(dir.filePath(QStringLiteral("zero")), 10).status, qv::FileStatus::NotRegular);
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

namespace {

// What a save may meet at its target: each refused, untouched, with nothing
// written beside it; a full disk fails the save without a trace.
TEST(RegularFile, AWriterRefusesWhatIsNoRegularFileAndLeavesNothingBeside)
{
    QStringList skipped;
    for (qvtest::BadTarget t : qvtest::AllBadTargets()) {
        SCOPED_TRACE(qvtest::BadTargetName(t));
        if (const QString why = qvtest::BadTargetMissing(t); !why.isEmpty()) {
            skipped << QString::fromLatin1(qvtest::BadTargetName(t)) + QStringLiteral(": ") + why;
            continue;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        bool refused = false;
        QString error;
        const bool saved = qvtest::SaveAgainst(t, path, [&] {
            qv::TRegularFileWriter w;
            if (!w.Open(path)) {
                refused = w.NotRegular();
                return false;
            }
            const QByteArray big(1 << 16, 'x');
            if (!w.Write(big.constData(), big.size()) || !w.Commit()) {
                error = w.ErrorString();
                return false;
            }
            return true;
        });
        EXPECT_FALSE(saved);
        const QString kind = qvtest::KindAt(path);
        if (t == qvtest::BadTarget::FullDisk) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(kind, "none") << "no partial file";
        } else {
            EXPECT_TRUE(refused);
            EXPECT_EQ(kind, t == qvtest::BadTarget::Directory ? "dir" : t == qvtest::BadTarget::Fifo ? "fifo" : "link");
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
                  kind == "none" ? 0 : 1)
            << "nothing written beside the target";
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.join(QStringLiteral("; ")).toStdString();
}

TEST(RegularFile, AWriteIsSeenOnlyWhenCommittedAndMayPatchItself)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    auto entries = [&] { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
    {
        qv::TRegularFileWriter w;
        ASSERT_TRUE(w.Open(path));
        ASSERT_TRUE(w.Write("hello", 5));
        EXPECT_EQ(entries(), QStringList()) << "nothing to see while it is written";
    }
    EXPECT_EQ(entries(), QStringList()) << "a dropped write leaves nothing";

    ASSERT_TRUE(qv::WriteRegularFile(path, "old").ok);
    {
        qv::TRegularFileWriter w;
        ASSERT_TRUE(w.Open(path));
        ASSERT_TRUE(w.Write("hello", 5));
        EXPECT_EQ(qv::ReadRegularFile(path, 10).bytes, QByteArray("old"));
    }
    EXPECT_EQ(qv::ReadRegularFile(path, 10).bytes, QByteArray("old"));

    qv::TRegularFileWriter w;
    ASSERT_TRUE(w.Open(path));
    ASSERT_TRUE(w.Write("hello", 5));
    EXPECT_EQ(w.Position(), 5);
    EXPECT_EQ(w.Seek(0), 0);
    ASSERT_TRUE(w.Write("J", 1));
    EXPECT_EQ(w.Size(), 5);
    ASSERT_TRUE(w.Commit()) << w.ErrorString().toStdString();
    EXPECT_EQ(qv::ReadRegularFile(path, 10).bytes, QByteArray("Jello"));
    EXPECT_EQ(entries(), QStringList{"out.txt"});
}

} // namespace
