// Finding a file whatever the case of its name.
#include "platform/paths.h"

#include <QDir>
#include <QFile>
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
