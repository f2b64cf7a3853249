#pragma once
// Root opens any file whatever its mode, so a check of missing rights runs as
// an ordinary user: under root the current test runs again in a child process
// that has dropped to "nobody".
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace qvtest {

// *here becomes true when the test's body is to run in this process: not
// root, or already the child. Otherwise the child runs it (its failures become
// this test's) and the caller returns; where no child can drop its rights the
// test is skipped with the reason.
//
//     bool here = false;
//     qvtest::RunUnprivileged(&here);
//     if (!here)
//         return;
inline void RunUnprivileged(bool* here)
{
    *here = ::geteuid() != 0 || qEnvironmentVariableIsSet("QV_TEST_UNPRIVILEGED");
    if (*here)
        return;
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "runs as root and there is no user \"nobody\" to drop to";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    QTemporaryDir home;
    if (!home.isValid() || ::chown(QFile::encodeName(home.path()).constData(), uid, gid) != 0) {
        ADD_FAILURE() << "no home folder for the unprivileged child";
        return;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    constexpr int kCannotDrop = 97;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_TEST_UNPRIVILEGED"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QUORVEL_DATA_DIR"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0)
            ::_exit(kCannotDrop);
        // after the change of user, which clears it: the child dies with the test
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                            QString::fromUtf8(info->name()))});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(3000);
        ADD_FAILURE() << "the unprivileged child did not finish";
        return;
    }
    const QByteArray out = child.readAll();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kCannotDrop)
        GTEST_SKIP() << "runs as root and cannot drop to the user \"nobody\"";
    if (out.contains("[  SKIPPED ]") && child.exitCode() == 0)
        GTEST_SKIP() << "skipped as \"nobody\": " << out.toStdString();
    EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        << "as the user \"nobody\":\n" << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace qvtest
