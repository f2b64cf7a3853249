// `cmake --install` into a prefix of its own: the program, its tools, its
// fonts and a menu entry the desktop accepts, and the installed program starts.
#include "tests/common/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace {

struct Done {
    int code = -1;
    QString out;
};

Done RunToEnd(const QString& exe, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    Done d;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        d.code = p.exitCode();
    d.out = QString::fromUtf8(p.readAll());
    return d;
}

// The keys of a desktop entry's main group, as the menu reads them.
QMap<QString, QString> EntryKeys(const QString& file)
{
    QMap<QString, QString> keys;
    for (const QString& line : QString::fromUtf8(qvtest::ReadFile(file)).split(QChar('\n')))
        if (const qsizetype eq = line.indexOf(QChar('=')); eq > 0 && !line.startsWith(QChar('#')))
            keys.insert(line.left(eq), line.mid(eq + 1));
    return keys;
}

} // namespace

TEST(Install, APrefixHoldsTheProgramItsToolsFontsAndAMenuEntry)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    ASSERT_FALSE(cmake.isEmpty());
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("prefix"));
    const Done install = RunToEnd(cmake, {QStringLiteral("--install"), QStringLiteral(QV_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(install.code, 0) << install.out.toStdString();

    for (const char* file : {"bin/quorvelstange", "bin/qvsim", "bin/qvdemo", "bin/qvprint", "bin/brtool", "bin/brexpr",
                             "share/quorvelstange/fonts/DIGIRT__.TTF", "share/quorvelstange/fonts/digirtu.ttf",
                             "share/quorvelstange/fonts/LICENSE-fonts.txt",
                             "share/icons/hicolor/scalable/apps/quorvelstange.svg",
                             "share/applications/quorvelstange.desktop"})
        EXPECT_TRUE(QFile::exists(prefix + QChar('/') + QString::fromLatin1(file))) << file;

    const QString entry = prefix + QStringLiteral("/share/applications/quorvelstange.desktop");
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing: scripts/install-deps.sh installs it";
    const Done valid = RunToEnd(validator, {entry});
    EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
    EXPECT_TRUE(valid.out.trimmed().isEmpty()) << "no hints either: " << valid.out.toStdString();

    // the menu starts the program from this prefix, whether or not it is on PATH
    const QMap<QString, QString> keys = EntryKeys(entry);
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), prefix + QStringLiteral("/bin/quorvelstange"));
    EXPECT_EQ(keys.value(QStringLiteral("Icon")), QStringLiteral("quorvelstange"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Quorvelstange"));
    EXPECT_TRUE(keys.value(QStringLiteral("Comment")).contains(QStringLiteral("Lichtschranken")));

    // the installed program on the simulator and a data folder of its own
    QTemporaryDir data, runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_DATA_DIR"), data.path());
    env.insert(QStringLiteral("QUORVEL_DEVICE"), QStringLiteral("sim"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HOME"), root.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(root.path());
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    program.start(prefix + QStringLiteral("/bin/quorvelstange"), QStringList());
    ASSERT_TRUE(program.waitForStarted(10000));
    // up once its tables are made
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(data.filePath(QStringLiteral("sportler.db"))) && program.state() == QProcess::Running &&
           waited.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("sportler.db"))));
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
    program.terminate();
    program.waitForFinished(10000);
}
