// stytool from a shell's point of view: arguments in, lines out, exit codes.
#include "tests/tools/tool_run.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

const QString Stytool = QStringLiteral(QV_BINARY_DIR "/tools/stytool/stytool");

qvtest::ToolRun Sty(const QStringList& args) { return qvtest::RunTool(Stytool, args); }

QList<QByteArray> Lines(const QByteArray& out)
{
    QList<QByteArray> l = out.split('\n');
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

TEST(Stytool, TextEncodingRoundTrips)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    qvtest::ToolRun r = Sty({"textencode", "abc"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QByteArray("3:HF9S\n"));
    QRandomGenerator rng(5);
    for (int len = 0; len <= 10; ++len) {
        QByteArray text;
        for (int i = 0; i < len; ++i)
            text.append(static_cast<char>(33 + rng.bounded(94)));
        const QByteArray enc = Sty({"textencode", QString::fromLatin1(text)}).out.trimmed();
        qvtest::ToolRun dec = Sty({"textdecode", QString::fromLatin1(enc)});
        EXPECT_EQ(dec.code, 0);
        EXPECT_EQ(dec.out, text + '\n') << len;
    }
    qvtest::ToolRun bad = Sty({"textdecode", "7:HF9S"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("stytool: Invalid encoded text: 7:HF9S\n")) << bad.err.constData();
}

TEST(Stytool, ScrambleAndEncodeString)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    EXPECT_EQ(Sty({"scramble", "0x1234", "AB"}).out, QByteArray("5375\n"));
    const QString text = QString::fromUtf8("Zeit 12,5 s – Läufer");
    const QByteArray hex = Sty({"scramble", "27514", text}).out.trimmed();
    EXPECT_EQ(Sty({"unscramble", "27514", QString::fromLatin1(hex)}).out, text.toUtf8() + '\n');
    EXPECT_EQ(Sty({"unscramble", "1", "zz"}).code, 1);
    EXPECT_EQ(Sty({"scramble", "70000", "x"}).code, 1);

    EXPECT_EQ(Sty({"icm", "key", "0x1234", "AB"}).out, QByteArray("5375\n"));
    // The scrambled bytes 53 75 are "Su", then written as text.
    EXPECT_EQ(Sty({"icm", "textkey", "0x1234", "AB"}).out, Sty({"textencode", "Su"}).out);
    EXPECT_EQ(Sty({"icm", "custom", "1", "same"}).out, QByteArray("same\n"));
    EXPECT_EQ(Sty({"icm", "rot13", "1", "x"}).code, 1);
}

TEST(Stytool, PoolOnSimulatedTicks)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    qvtest::ToolRun r = Sty({"pool", "50", "700", "100", "--ticks", "28"});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    const QList<QByteArray> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 28);
    EXPECT_EQ(lines[0], QByteArray("1:"));
    EXPECT_EQ(lines[1], QByteArray("2: 2#1"));
    EXPECT_EQ(lines[13], QByteArray("14: 1#1 2#7"));
    EXPECT_EQ(lines[27], QByteArray("28: 1#2 2#14"));

    qvtest::ToolRun odd = Sty({"pool", "50", "75", "--ticks", "3"});
    EXPECT_EQ(odd.code, 1);
    EXPECT_TRUE(odd.err.contains("stytool: Interval not compatible with MinInterval property!\n"));
    EXPECT_EQ(Sty({"pool", "50", "100"}).code, 2);
}

TEST(Stytool, SystemFiguresAndVersion)
{
    ASSERT_TRUE(QFile::exists(Stytool)) << "build stytool first";
    qvtest::ToolRun r = Sty({"sysinfo"});
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("processors: "));
    EXPECT_TRUE(r.out.contains("free resources: 0\n"));
    EXPECT_TRUE(r.out.contains("user: "));
    const QByteArray expected = QByteArray::number(QV_VERSION_MAJOR) + '.' + QByteArray::number(QV_VERSION_MINOR)
                              + '.' + QByteArray::number(QV_VERSION_PATCH) + " (Build "
                              + QByteArray::number(QV_VERSION_TWEAK) + ")\n";
    EXPECT_EQ(Sty({"version", "9"}).out, expected);
    EXPECT_EQ(Sty({"version", "1"}).out, QByteArray("Quorvelstange\n"));
    EXPECT_EQ(Sty({"version", "10"}).code, 1);
    EXPECT_EQ(Sty({}).code, 2);
    EXPECT_EQ(Sty({"nonsense"}).code, 2);
}
