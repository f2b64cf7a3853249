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

#include "platform/ini_file.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <sys/file.h>
#include <sys/prctl.h>

namespace {

QStringList EntriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A save cut off after its side file got its name leaves that file; the
// next save of the same target removes it, and nothing else: not a side file
// of another target, not a user's file of a like name, not a side file a save
// running now holds.
TEST(RegularFile, TheNextSaveRemovesTheSideFilesOfAnInterruptedOne)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("app.ini");
    ASSERT_TRUE(qv::WriteRegularFile(target, "old").ok);
    const QStringList left = {"app.ini.qvsave-vqlidt", "app.ini.qvsave-Ab3xYz"};
    const QStringList kept = {"app.ini.backup",           "app.ini.vqlidt",        "app.ini.qvsave-abcde",
                              "app.ini.qvsave-abcdefg",   "app.ini.qvsave-ab.def", "out.pdf.qvsave-iknc5k",
                              "xapp.ini.qvsave-vqlidt",   "app.ini.qvsave-linked"};
    for (const QString& f : left + kept.mid(0, kept.size() - 1))
        ASSERT_TRUE(qv::WriteRegularFile(dir.filePath(f), "x").ok);
    // a link of the pattern is no file of ours
    ASSERT_TRUE(QFile::link(dir.filePath("app.ini.backup"), dir.filePath("app.ini.qvsave-linked")));
    // a save that runs now holds its side file locked
    ASSERT_TRUE(qv::WriteRegularFile(dir.filePath("app.ini.qvsave-runnin"), "x").ok);
    const int held = ::open(QFile::encodeName(dir.filePath("app.ini.qvsave-runnin")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(qv::WriteRegularFile(target, "new").ok);
    EXPECT_EQ(qv::ReadRegularFile(target, 10).bytes, QByteArray("new"));
    QStringList expected = kept;
    expected << "app.ini" << "app.ini.qvsave-runnin";
    expected.sort();
    EXPECT_EQ(EntriesOf(dir.path()), expected);

    ::close(held);
    ASSERT_TRUE(qv::WriteRegularFile(target, "newer").ok);
    expected.removeOne("app.ini.qvsave-runnin");
    EXPECT_EQ(EntriesOf(dir.path()), expected);
}

// The saver the test below kills: app.ini saved over and over with one of two
// sets of values, a line on stdout after each save.
TEST(KilledSaveChild, DISABLED_SavesUntilKilled)
{
    const QString target = qEnvironmentVariable("QV_KILLED_SAVE_TARGET");
    if (target.isEmpty())
        GTEST_SKIP();
    for (int i = 0;; ++i) {
        qv::IniFile ini(target);
        const QString v = QString::number(i % 2 == 0 ? 1000 : 7);
        std::vector<std::pair<QString, QString>> values;
        for (int k = 1; k <= 40; ++k)
            values.emplace_back(QStringLiteral("Key%1").arg(k), v + QString(k * 50, QChar('0')));
        if (!ini.WriteValues(QStringLiteral("Sonstiges"), values))
            return;
        std::printf("saved\n");
        std::fflush(stdout);
    }
}

// A process killed at any moment of a save leaves the old file or the whole
// new one, and after the next save nothing beside it.
TEST(RegularFile, ASaveKilledAtAnyMomentLeavesAWholeFileAndTheNextSaveNoSideFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("app.ini");
    const QString tmp = dir.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    auto values = [](const QString& v) {
        QByteArray text = "[Sonstiges]\n";
        for (int k = 1; k <= 40; ++k)
            text += QStringLiteral("Key%1=%2\n").arg(k).arg(v + QString(k * 50, QChar('0'))).toUtf8();
        return text;
    };
    const QByteArray a = values("1000"), b = values("7");
    ASSERT_TRUE(qv::WriteRegularFile(target, a).ok);
    int killedInASave = 0;
    for (int i = 0; i < 40; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QV_KILLED_SAVE_TARGET", target);
        env.insert("TMPDIR", tmp);  // the child's own data folder goes here too
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=KilledSaveChild.DISABLED_SavesUntilKilled"});
        ASSERT_TRUE(child.waitForStarted(60000));
        // a different number of finished saves each time, then the kill
        // lands somewhere in the next one
        const int saves = 1 + i % 7;
        QByteArray out;
        while (out.count("saved\n") < saves && child.waitForReadyRead(120000))
            out += child.readAllStandardOutput();
        ASSERT_GE(out.count("saved\n"), saves) << child.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        // gone for sure, with its lock on the side file, before the next save
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray now = qv::ReadRegularFile(target, 1 << 20).bytes;
        EXPECT_TRUE(now == a || now == b) << "kill " << i << ": " << now.left(80).toStdString();
        killedInASave += EntriesOf(dir.path()).size() > 2 ? 1 : 0;

        qv::IniFile ini(target);
        ASSERT_TRUE(ini.WriteString("Sonstiges", "Key1", "1000" + QString(50, QChar('0'))));
        EXPECT_EQ(EntriesOf(dir.path()), (QStringList{"app.ini", "tmp"})) << "kill " << i;
        ASSERT_TRUE(qv::WriteRegularFile(target, a).ok);
        QDir(tmp).removeRecursively();
        QDir().mkpath(tmp);
    }
    // how many kills met the moment between naming and renaming depends on
    // the machine; the checks above hold for every one
    RecordProperty("side_files_left_by_kills", killedInASave);
}

} // namespace
