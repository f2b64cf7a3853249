// scripts/run.sh without a timing device: the demonstration data folder it
// prepares beside (never in) the real one, and the one line it says.
#include "tests/common/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// code stays -1 when the script did not finish within the time allowed or did not exit normally.
struct ScriptRun {
    int code = -1;
    // Standard output split into lines, with empty lines dropped.
    QStringList lines;
    QString err;
};

// The real script with the build as it is, in a home of its own.
ScriptRun RunScript(const QString& home, const QStringList& extraEnv = {})
{
    // Runs the script with --prepare-only, so it prepares its folders and says what it would start
    // without starting it.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables are removed so the machine's own device, data folder and data home cannot
    // change which folder the script picks.
    for (const char* v : {"QUORVEL_DATA_DIR", "QUORVEL_DEVICE", "QUORVEL_ADAPTERS", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(v));
    // With HOME set to a temporary folder, every default data folder is created inside it.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QV_BUILD_DIR"), QStringLiteral(QV_BINARY_DIR));
    for (const QString& kv : extraEnv)
        env.insert(kv.section(QChar('='), 0, 0), kv.section(QChar('='), 1));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/run.sh"), QStringLiteral("--prepare-only")});
    ScriptRun r;
    // After 60 seconds, or on a crash, the run is returned with code -1 and no output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QChar('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Counts the rows of the sportler table in folder + "sportler.db". folder must end with '/', since
// it is concatenated as it is. Returns -1 when the file cannot be opened or the query fails.
int Athletes(const QString& folder)
{
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(QFile::encodeName(folder + "sportler.db").constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from sportler", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    // sqlite3_close is called even when the open failed, because sqlite may hand back a handle on
    // failure; with a null handle the call does nothing.
    sqlite3_close(db);
    return n;
}

// Writes text to path and makes it readable, writable and executable by its owner only, so it can
// be run when its folder is on PATH.
bool WriteScript(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text);
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Lines without the empty ones, including the one a trailing newline would leave.
QStringList Lines(const QByteArray& text) { return QString::fromUtf8(text).split(QChar('\n'), Qt::SkipEmptyParts); }

} // namespace

// A whole first start of run.sh in a fresh build folder, with the package
// manager stubbed and the build step recorded instead of run: what it would
// build must be the program and the demonstration tool, nothing of the tests
// or benchmarks, and the program starts after it.
TEST(RunScript, AFirstStartBuildsOnlyTheProgramAndWhatItNeeds)
{
    // The real cmake and ninja must be installed: configuring runs for real, and ninja later lists
    // what the chosen targets need.
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    const QString ninja = QStandardPaths::findExecutable(QStringLiteral("ninja"));
    ASSERT_FALSE(cmake.isEmpty());
    ASSERT_FALSE(ninja.isEmpty());
    // bin holds scripts found before the system's on PATH, build is an empty build folder, and
    // work receives the records and the demo data.
    QTemporaryDir bin, build, work;
    const QString started = work.filePath(QStringLiteral("started"));
    const QString recorded = work.filePath(QStringLiteral("build-args"));
    // apt-get succeeds without doing anything, sudo simply runs its arguments, and locale reports
    // a German UTF-8 locale, so the script's setup steps pass without changing the machine.
    ASSERT_TRUE(WriteScript(bin.filePath(QStringLiteral("apt-get")), "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(WriteScript(bin.filePath(QStringLiteral("sudo")), "#!/bin/sh\nexec \"$@\"\n"));
    ASSERT_TRUE(WriteScript(bin.filePath(QStringLiteral("locale")), "#!/bin/sh\necho de_DE.utf8\n"));
    // configuring is real; building records its arguments and leaves a stand-in program
    ASSERT_TRUE(WriteScript(bin.filePath(QStringLiteral("cmake")),
                            "#!/bin/bash\n"
                            "if [ \"$1\" = --build ]; then\n"
                            "  printf '%s\\n' \"$@\" > '" + recorded.toUtf8() + "'\n"
                            "  mkdir -p \"$2/app\"\n"
                            "  printf '#!/bin/sh\\necho started > \"%s\"\\n' '" + started.toUtf8() + "' > \"$2/app/quorvelstange\"\n"
                            "  chmod +x \"$2/app/quorvelstange\"\n"
                            "  exit 0\n"
                            "fi\n"
                            "exec '" + cmake.toUtf8() + "' \"$@\"\n"));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // bin goes first on PATH, so its apt-get, sudo, locale and cmake are found before the
    // system's.
    env.insert(QStringLiteral("PATH"), bin.path() + QChar(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QV_BUILD_DIR"), build.path());
    // The simulated device and the work folder as data folder take device detection out of this
    // run.
    env.insert(QStringLiteral("QUORVEL_DEVICE"), QStringLiteral("sim"));
    env.insert(QStringLiteral("QUORVEL_DATA_DIR"), work.path());
    p.setProcessEnvironment(env);
    // Without --prepare-only the script goes on to start the program, which the recorded build has
    // left as a script that writes "started".
    p.start(QStringLiteral("bash"), {QStringLiteral(QV_SOURCE_DIR "/scripts/run.sh")});
    ASSERT_TRUE(p.waitForFinished(120000)) << "run.sh did not finish";
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(qvtest::ReadFile(started), QByteArray("started\n")) << "the program starts after the build";

    const QStringList args = Lines(qvtest::ReadFile(recorded));
    const qsizetype target = args.indexOf(QStringLiteral("--target"));
    ASSERT_GE(target, 0) << args.join(' ').toStdString();
    // The targets are every argument after --target, in the order the script gives them.
    const QStringList targets = args.mid(target + 1);
    EXPECT_EQ(targets, (QStringList{QStringLiteral("quorvelstange"), QStringLiteral("qvdemo")}));

    // everything those targets need, as the build tool sees it in the fresh folder
    QProcess plan;
    // ninja's "commands" tool lists the command of each step the named targets depend on, in the
    // folder that cmake really configured.
    plan.start(ninja, QStringList{QStringLiteral("-C"), build.path(), QStringLiteral("-t"), QStringLiteral("commands")} + targets);
    ASSERT_TRUE(plan.waitForFinished(60000));
    ASSERT_EQ(plan.exitCode(), 0) << plan.readAllStandardError().toStdString();
    const QStringList steps = Lines(plan.readAllStandardOutput());
    QStringList outputs;
    for (const QString& step : steps) {
        // The output is the first word after " -o ": "c++ … -o app/quorvelstange main.o" gives
        // "app/quorvelstange".
        const qsizetype o = step.indexOf(QStringLiteral(" -o "));
        if (o >= 0)
            outputs << step.mid(o + 4).section(QChar(' '), 0, 0);
    }
    EXPECT_TRUE(outputs.contains(QStringLiteral("app/quorvelstange")));
    EXPECT_TRUE(outputs.contains(QStringLiteral("tools/qvdemo/qvdemo")));
    // No step may write under tests/, bench/ or fuzz/, so none of the test, benchmark or fuzz code
    // is built.
    for (const QString& out : outputs)
        for (const char* other : {"tests/", "bench/", "fuzz/"})
            EXPECT_FALSE(out.startsWith(QString::fromLatin1(other))) << out.toStdString();
}

TEST(RunScript, WithoutADeviceItPreparesTheDemonstrationFolderOnce)
{
    // The script runs qvdemo from the build tree, so it must be built before this test.
    ASSERT_TRUE(QFile::exists(QStringLiteral(QV_BINARY_DIR "/tools/qvdemo/qvdemo"))) << "build qvdemo first";
    QTemporaryDir home;
    // Both paths end with '/' so that Athletes can append the file name. The messages name them
    // through QDir::cleanPath, which drops that slash.
    const QString demo = home.path() + QStringLiteral("/.local/share/Ordan/QV-Demo/");
    const QString real = home.path() + QStringLiteral("/.local/share/Ordan/QV/");

    ScriptRun first = RunScript(home.path());
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // With --prepare-only the script prints exactly two lines; a third line would show up here as
    // a failure with the full output.
    ASSERT_EQ(first.lines.size(), 2) << first.lines.join('\n').toStdString();
    // one line for the user; the second is what --prepare-only adds
    EXPECT_TRUE(first.lines[0].startsWith(QStringLiteral("No timing device found: starting on the simulated device")));
    EXPECT_TRUE(first.lines[0].contains(QStringLiteral("new demonstration data folder, ") + QDir::cleanPath(demo)));
    EXPECT_TRUE(first.lines[0].contains(QStringLiteral("sockets 1 to 3")));
    EXPECT_TRUE(first.lines[1].startsWith(QStringLiteral("would start: ")));
    // Only the demonstration folder may appear; the data folder beside it must not exist after the
    // run.
    EXPECT_FALSE(QFile::exists(real)) << "the real data folder is never made or touched";
    QSettings ini(demo + QStringLiteral("app.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Sonstiges/Config")).toInt(), 7);
    // A new demonstration folder starts with one athlete.
    EXPECT_EQ(Athletes(demo), 1);

    // the next start finds the folder as the user left it
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(demo + "sportler.db").constData(), &db), SQLITE_OK);
    // A second row is added the way a user would add one, to show whether the next run keeps it.
    sqlite3_exec(db, "insert into sportler (Name, Vorname) values ('Zweite', 'Zoe')", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ScriptRun second = RunScript(home.path());
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    ASSERT_EQ(second.lines.size(), 2);
    EXPECT_EQ(second.lines[0], QStringLiteral("No timing device found: starting on the simulated device (QUORVEL_DEVICE=sim) "
                                              "with the demonstration data folder ") + QDir::cleanPath(demo) + QChar('.'));
    // Two rows afterwards means the existing folder was kept, not prepared again.
    EXPECT_EQ(Athletes(demo), 2);

    // a data folder of the user's own choice is used as it is
    QTemporaryDir own;
    // A folder chosen through QUORVEL_DATA_DIR is named in the message and left empty.
    ScriptRun chosen = RunScript(home.path(), {QStringLiteral("QUORVEL_DATA_DIR=") + own.path()});
    ASSERT_EQ(chosen.code, 0);
    EXPECT_TRUE(chosen.lines[0].endsWith(QStringLiteral("with the data folder ") + own.path() + QChar('.')));
    EXPECT_TRUE(QDir(own.path()).isEmpty());

    // a device named by the user: no simulator, no demonstration
    QTemporaryDir other;
    // A separate home is used, so a folder made by this run cannot be confused with the earlier
    // ones.
    ScriptRun device = RunScript(other.path(), {QStringLiteral("QUORVEL_ADAPTERS=Rozizarudev=") + other.path() +
                                                QStringLiteral("/ttyUSB0")});
    ASSERT_EQ(device.code, 0);
    // When the user names a device, only one line is printed and nothing is created under that
    // home's .local/share.
    EXPECT_EQ(device.lines.size(), 1);
    EXPECT_FALSE(QFile::exists(other.path() + QStringLiteral("/.local/share/Ordan")));
}

TEST(RunScript, QvdemoRefusesTheRealDataFolder)
{
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With XDG_DATA_HOME removed, the real data folder is looked up under the temporary HOME,
    // which is the path passed here.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("HOME"), home.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QV_BINARY_DIR "/tools/qvdemo/qvdemo"), {home.path() + QStringLiteral("/.local/share/Ordan/QV")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // Exit code 2 and a message naming the real data folder, with nothing created there.
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("real data folder"));
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/.local/share/Ordan")));
}
