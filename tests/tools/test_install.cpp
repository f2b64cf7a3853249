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


// A string value as the desktop entry format reads it: \s, \n, \t, \r and
// \\ stand for a space, a newline, a tab, a carriage return and a backslash.
QString DesktopString(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QChar('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar c = value[++i];
        out += c == QChar('s') ? QChar(' ') : c == QChar('n') ? QChar('\n') : c == QChar('t') ? QChar('\t')
               : c == QChar('r') ? QChar('\r') : c;
    }
    return out;
}

// The arguments of an Exec value (already read as a string) by the quoting
// rules of the desktop entry format: a quoted argument takes \", \`, \$ and
// \\ as the character itself; %% is a percent sign. Empty with `ok` false
// when the value breaks the rules.
QStringList ExecArguments(const QString& exec, bool& ok)
{
    ok = true;
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    QString arg;
    bool inArg = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == QChar(' ')) {
            if (inArg)
                args << arg;
            arg.clear();
            inArg = false;
        } else if (c == QChar('"')) {
            inArg = true;
            for (++i; i < exec.size() && exec[i] != QChar('"'); ++i) {
                if (exec[i] == QChar('\\')) {
                    if (++i == exec.size() || !QStringLiteral("\"`$\\").contains(exec[i])) {
                        ok = false;
                        return {};
                    }
                }
                if (exec[i] == QChar('%')) {
                    if (++i == exec.size() || exec[i] != QChar('%')) {
                        ok = false;
                        return {};
                    }
                }
                arg += exec[i];
            }
            if (i == exec.size()) {
                ok = false;
                return {};
            }
        } else if (reserved.contains(c)) {
            // outside quotes a reserved character breaks the rules
            ok = false;
            return {};
        } else {
            inArg = true;
            arg += c;
        }
    }
    if (inArg)
        args << arg;
    return args;
}

// The families the program reports drawing the stopwatch and the clock in.
QMap<QString, QString> ReportedFonts(const QString& file)
{
    QMap<QString, QString> fonts;
    for (const QString& line : QString::fromUtf8(qvtest::ReadFile(file)).split(QChar('\n'), Qt::SkipEmptyParts))
        if (const qsizetype eq = line.indexOf(QChar('=')); eq > 0)
            fonts.insert(line.left(eq), line.mid(eq + 1));
    return fonts;
}

} // namespace

// Installed under a prefix with a space in it, as a user's folder may have,
// the menu entry starts the installed program by its full path, which draws
// its stopwatch and clock in the display fonts installed with it.
TEST(Install, APrefixHoldsTheProgramItsToolsFontsAndAMenuEntry)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    ASSERT_FALSE(cmake.isEmpty());
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("with space"));
    const Done install = RunToEnd(cmake, {QStringLiteral("--install"), QStringLiteral(QV_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(install.code, 0) << install.out.toStdString();

    for (const char* file : {"bin/quorvelstange", "bin/qvsim", "bin/qvdemo", "bin/qvprint", "bin/brtool", "bin/brexpr",
                             "share/quorvelstange/fonts/DIGIRT__.TTF", "share/quorvelstange/fonts/digirtu.ttf",
                             "share/quorvelstange/fonts/LICENSE-fonts.txt",
                             "share/quorvelstange/70-quorvelstange-adapter.rules",
                             "share/icons/hicolor/scalable/apps/quorvelstange.svg",
                             "share/applications/quorvelstange.desktop"})
        EXPECT_TRUE(QFile::exists(prefix + QChar('/') + QString::fromLatin1(file))) << file;

    const QString entry = prefix + QStringLiteral("/share/applications/quorvelstange.desktop");
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing: scripts/install-deps.sh installs it";
    const Done valid = RunToEnd(validator, {entry});
    EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
    EXPECT_TRUE(valid.out.trimmed().isEmpty()) << "no hints either: " << valid.out.toStdString();

    // the menu starts the program from this prefix, whether or not it is on
    // PATH, and finds its icon whether or not the prefix is a data folder
    const QMap<QString, QString> keys = EntryKeys(entry);
    bool ok = false;
    const QStringList exec = ExecArguments(DesktopString(keys.value(QStringLiteral("Exec"))), ok);
    ASSERT_TRUE(ok) << keys.value(QStringLiteral("Exec")).toStdString();
    ASSERT_EQ(exec, QStringList{prefix + QStringLiteral("/bin/quorvelstange")});
    EXPECT_EQ(DesktopString(keys.value(QStringLiteral("Icon"))),
              prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/quorvelstange.svg"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Quorvelstange"));
    EXPECT_TRUE(keys.value(QStringLiteral("Comment")).contains(QStringLiteral("Lichtschranken")));

    // The program as the menu starts it, on the simulator and a data folder of
    // its own, with no data folder of the machine to find fonts in: once with
    // its fonts, once with them taken away, so a substitute cannot pass.
    struct Start {
        const char* what;
        bool fonts;
    };
    for (const Start& start : {Start{"with the installed fonts", true}, Start{"with the fonts taken away", false}}) {
        SCOPED_TRACE(start.what);
        const QString fonts = prefix + QStringLiteral("/share/quorvelstange/fonts");
        if (!start.fonts)
            ASSERT_TRUE(QDir().rename(fonts, fonts + QStringLiteral(".away")));
        QTemporaryDir data, runtime, nowhere;
        const QString report = nowhere.filePath(QStringLiteral("fonts.txt"));
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVEL_DATA_DIR"), data.path());
        env.insert(QStringLiteral("QUORVEL_DEVICE"), QStringLiteral("sim"));
        env.insert(QStringLiteral("QUORVEL_FONT_REPORT"), report);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), nowhere.path());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), nowhere.path());
        env.insert(QStringLiteral("HOME"), root.path());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(root.path());
        program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        program.start(exec.first(), exec.mid(1));
        ASSERT_TRUE(program.waitForStarted(60000));
        // up once its window is shown, its tables made and its fonts reported
        // (a loaded machine only makes that take longer)
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(report) && program.state() == QProcess::Running && waited.elapsed() < 200000)
            QThread::msleep(50);
        EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("sportler.db"))));
        EXPECT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();
        const QMap<QString, QString> drawn = ReportedFonts(report);
        if (start.fonts) {
            EXPECT_EQ(drawn.value(QStringLiteral("stopwatch")), QStringLiteral("Digital Readout Thick"));
            EXPECT_EQ(drawn.value(QStringLiteral("clock")), QStringLiteral("Digital Readout Thick Upright"));
        } else {
            EXPECT_FALSE(drawn.value(QStringLiteral("stopwatch")).isEmpty());
            EXPECT_FALSE(drawn.value(QStringLiteral("stopwatch")).startsWith(QStringLiteral("Digital Readout")));
            EXPECT_FALSE(drawn.value(QStringLiteral("clock")).startsWith(QStringLiteral("Digital Readout")));
        }
        program.terminate();
        program.waitForFinished(60000);
        if (!start.fonts)
            ASSERT_TRUE(QDir().rename(fonts + QStringLiteral(".away"), fonts));
    }
}

// Exec and Icon for any prefix: the entry reads back as the paths it was
// written from, and the desktop's own checker takes it.
TEST(Install, TheMenuEntryQuotesAnyPathAsTheFormatAsks)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    ASSERT_FALSE(cmake.isEmpty());
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing: scripts/install-deps.sh installs it";
    QTemporaryDir dir;
    const QString prefixes[] = {
        QStringLiteral("/usr/local"),
        QStringLiteral("/home/anna/with space"),
        QStringLiteral("/opt/\"quoted\""),
        QStringLiteral("/opt/back\\slash"),
        QStringLiteral("/opt/$HOME"),
        QStringLiteral("/opt/`id`"),
        QStringLiteral("/opt/100%u"),
        QStringLiteral("/opt/it's;here&(there)*?#~<>|"),
        QStringLiteral("/opt/two  spaces\tand a tab"),
        QStringLiteral("/opt/Läufe"),
    };
    for (const QString& prefix : prefixes) {
        SCOPED_TRACE(prefix.toStdString());
        const QString program = prefix + QStringLiteral("/bin/quorvelstange");
        const QString icon = prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/quorvelstange.svg");
        const QString entry = dir.filePath(QStringLiteral("quorvelstange.desktop"));
        const Done made = RunToEnd(cmake, {QStringLiteral("-DQV_DESKTOP_TEMPLATE=" QV_SOURCE_DIR "/res/quorvelstange.desktop.in"),
                                           QStringLiteral("-DQV_DESKTOP_OUT=") + entry,
                                           QStringLiteral("-DQV_INSTALLED_PROGRAM=") + program,
                                           QStringLiteral("-DQV_INSTALLED_ICON=") + icon, QStringLiteral("-P"),
                                           QStringLiteral(QV_SOURCE_DIR "/cmake/QvDesktopEntry.cmake")});
        ASSERT_EQ(made.code, 0) << made.out.toStdString();
        const Done valid = RunToEnd(validator, {entry});
        EXPECT_EQ(valid.code, 0) << valid.out.toStdString();
        EXPECT_TRUE(valid.out.trimmed().isEmpty()) << valid.out.toStdString();
        const QMap<QString, QString> keys = EntryKeys(entry);
        bool ok = false;
        EXPECT_EQ(ExecArguments(DesktopString(keys.value(QStringLiteral("Exec"))), ok), QStringList{program})
            << keys.value(QStringLiteral("Exec")).toStdString();
        EXPECT_TRUE(ok);
        EXPECT_EQ(DesktopString(keys.value(QStringLiteral("Icon"))), icon);
    }
}
