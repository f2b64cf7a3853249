// Finding a file whatever the case of its name, and the program's data files.
#include "platform/paths.h"
#include "tests/common/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FindFileNoCase, ExactOtherCaseMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("Sportler.DB")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("lauf.db"))));

    const QString spelled = dir.filePath(QStringLiteral("Sportler.DB"));
    EXPECT_EQ(qv::FindFileNoCase(dir.path() + QChar('/'), QStringLiteral("Sportler.DB")), spelled);
    EXPECT_EQ(qv::FindFileNoCase(dir.path(), QStringLiteral("sportler.db")), spelled);
    EXPECT_TRUE(qv::FindFileNoCase(dir.path(), QStringLiteral("ergebnis.db")).isEmpty());
    // a folder of that name is no table file
    EXPECT_TRUE(qv::FindFileNoCase(dir.path(), QStringLiteral("LAUF.db")).isEmpty());
}

// The display fonts and the other data files of an installed program: beside
// the executable of a build first, then under the prefix it was installed in,
// then in the user's and the system's data folders.
TEST(ProgramDataFolders, OrderOfTheFoldersLookedIn)
{
    qvtest::ScopedEnv home("XDG_DATA_HOME", "/home/anna/.data");
    qvtest::ScopedEnv dirs("XDG_DATA_DIRS", "/opt/share:relative/share::/usr/share/");
    EXPECT_EQ(qv::ProgramDataFolders(QStringLiteral("/opt/qv/bin/")),
              (QStringList{QStringLiteral("/opt/qv/share/quorvelstange/"), QStringLiteral("/home/anna/.data/quorvelstange/"),
                           QStringLiteral("/opt/share/quorvelstange/"), QStringLiteral("/usr/share/quorvelstange/")}));
    EXPECT_EQ(qv::DisplayFontFolders(QStringLiteral("/opt/qv/bin")).mid(0, 2),
              (QStringList{QStringLiteral("/opt/qv/bin/res/"), QStringLiteral("/opt/qv/share/quorvelstange/fonts/")}));

    // unset: the defaults of the base directory rules
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(qv::ProgramDataFolders(QStringLiteral("/usr/local/bin/")),
              (QStringList{QStringLiteral("/usr/local/share/quorvelstange/"),
                           QDir::homePath() + QStringLiteral("/.local/share/quorvelstange/"),
                           QStringLiteral("/usr/share/quorvelstange/")}));
}

TEST(ProgramDataFolders, AFontIsTakenFromTheFirstFolderThatHoldsIt)
{
    // the test program's own folder has no res/ and no share/ beside it
    ASSERT_FALSE(QFileInfo::exists(qv::ExecutableFolder() + QStringLiteral("res")));
    QTemporaryDir root;
    const QString user = root.filePath(QStringLiteral("user data"));
    const QString system1 = root.filePath(QStringLiteral("system1"));
    const QString system2 = root.filePath(QStringLiteral("system2"));
    qvtest::ScopedEnv home("XDG_DATA_HOME", QFile::encodeName(user));
    qvtest::ScopedEnv dirs("XDG_DATA_DIRS", QFile::encodeName(system1 + QChar(':') + system2));
    auto put = [](const QString& folder, const QString& name) {
        QDir().mkpath(folder + QStringLiteral("/quorvelstange/fonts"));
        QFile f(folder + QStringLiteral("/quorvelstange/fonts/") + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const QString font = QStringLiteral("DIGIRT__.TTF");
    EXPECT_TRUE(qv::DisplayFontFile(font).isEmpty());
    put(system2, font);
    EXPECT_EQ(qv::DisplayFontFile(font), system2 + QStringLiteral("/quorvelstange/fonts/") + font);
    put(system1, font);
    EXPECT_EQ(qv::DisplayFontFile(font), system1 + QStringLiteral("/quorvelstange/fonts/") + font);
    put(user, font);
    EXPECT_EQ(qv::DisplayFontFile(font), user + QStringLiteral("/quorvelstange/fonts/") + font);
    // each file on its own: the other font is only in the last folder
    put(system2, QStringLiteral("digirtu.ttf"));
    EXPECT_EQ(qv::DisplayFontFile(QStringLiteral("digirtu.ttf")),
              system2 + QStringLiteral("/quorvelstange/fonts/digirtu.ttf"));
    // a folder of that name is no font
    QDir().mkpath(system1 + QStringLiteral("/quorvelstange/fonts/digirtu.ttf"));
    EXPECT_EQ(qv::DisplayFontFile(QStringLiteral("digirtu.ttf")),
              system2 + QStringLiteral("/quorvelstange/fonts/digirtu.ttf"));
    // the other data files sit one level up
    QFile rule(user + QStringLiteral("/quorvelstange/rule.rules"));
    ASSERT_TRUE(rule.open(QIODevice::WriteOnly));
    EXPECT_EQ(qv::ProgramDataFile(QStringLiteral("rule.rules")), rule.fileName());
}
