// Path, string, encoding and rectangle helpers of the styled controls.
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "styled/utilities.h"

#include <QRandomGenerator>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(StyUtilities, BlanksAndSeparators)
{
    // A null string and a string of spaces both count as blank. StyTrim strips tabs, CR and LF as
    // well as spaces.
    EXPECT_TRUE(StyIsBlank(QString()));
    EXPECT_TRUE(StyIsBlank(QStringLiteral("   ")));
    EXPECT_FALSE(StyIsBlank(QStringLiteral(" a ")));
    EXPECT_EQ(StyTrim(QStringLiteral(" \t a b \r\n")), QStringLiteral("a b"));

    struct Case {
        const char* in;
        const char* added;
        const char* removed;
    };
    // The separator handled is '/'. AddBackslash appends one unless the string already ends with
    // it, so "" becomes "/". RemoveBackslash drops one trailing '/', so "/" becomes "". Strings of
    // blanks are kept otherwise unchanged.
    const Case cases[] = {
        {"/usr/lib", "/usr/lib/", "/usr/lib"},
        {"/usr/lib/", "/usr/lib/", "/usr/lib"},
        {"", "/", ""},
        {"  ", "  /", "  "},
        {"/", "/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StyAddBackslash(QString::fromLatin1(c.in)), QString::fromLatin1(c.added)) << c.in;
        EXPECT_EQ(StyRemoveBackslash(QString::fromLatin1(c.in)), QString::fromLatin1(c.removed)) << c.in;
    }
}

TEST(StyUtilities, AnyPath)
{
    // With true the path ends in '/'; with false it is the same path without the slash.
    EXPECT_EQ(StyAnyPath(ppProgram, true), qv::ExecutableFolder());
    EXPECT_EQ(StyAnyPath(ppProgram, false) + QChar('/'), qv::ExecutableFolder());
    // ppSystem maps to /usr/lib/ and ppWindows to the generic config location; ppFixed yields no
    // path at all.
    EXPECT_EQ(StyAnyPath(ppSystem, true), QStringLiteral("/usr/lib/"));
    EXPECT_EQ(StyAnyPath(ppWindows, false),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    EXPECT_EQ(StyAnyPath(ppFixed, false), QString());
}

TEST(StyUtilities, ScrambleStepsWithDecimalFactors)
{
    // 'A' ^ 0x12 = 0x53; key = (0x53 + 0x1234) * 5618 + 41061 mod 2^16 = 0x3703; 'B' ^ 0x37 = 0x75.
    EXPECT_EQ(StyScramble(QByteArray("AB"), 0x1234), QByteArray::fromHex("5375"));
    EXPECT_EQ(StyUnscramble(QByteArray::fromHex("5375"), 0x1234), QByteArray("AB"));
    // The QString overload gives the same bytes as the QByteArray one for this ASCII text.
    EXPECT_EQ(StyScramble(QString::fromUtf8("AB"), 0x1234), QByteArray::fromHex("5375"));

    // A fixed seed makes the random data identical on every run. Each length from 0 to 300 must
    // keep its size and come back through StyUnscramble with the same key.
    QRandomGenerator rng(23);
    for (int len : {0, 1, 2, 17, 300}) {
        QByteArray data(len, Qt::Uninitialized);
        for (char& ch : data)
            ch = static_cast<char>(rng.bounded(256));
        const auto key = static_cast<uint16_t>(rng.bounded(65536));
        const QByteArray s = StyScramble(data, key);
        EXPECT_EQ(s.size(), data.size());
        EXPECT_EQ(StyUnscramble(s, key), data) << len;
    }
}

TEST(StyUtilities, TextEncoding)
{
    // The output is the decimal byte count, a colon, then the body. Even the empty and one-byte
    // inputs produce four body characters.
    EXPECT_EQ(StyTextEncode(QByteArray("abc")), QByteArray("3:HF9S"));
    // Empty: two blanks and the terminating zero.
    EXPECT_EQ(StyTextEncode(QByteArray()), QByteArray("0:8200"));
    EXPECT_EQ(StyTextEncode(QByteArray("a")), QByteArray("1:HB0P"));
    EXPECT_EQ(StyTextDecode(QByteArray("3:HF9S")), QByteArray("abc"));

    QRandomGenerator rng(7);
    for (int len = 0; len <= 10; ++len) {
        QByteArray data(len, Qt::Uninitialized);
        for (char& ch : data)
            ch = static_cast<char>(rng.bounded(256));
        const QByteArray enc = StyTextEncode(data);
        // Every body character must lie between 48 and 111, a span of 64 values.
        for (char ch : enc.mid(enc.indexOf(':') + 1))
            EXPECT_TRUE(ch >= 48 && ch <= 111);
        EXPECT_EQ(StyTextDecode(enc), data) << len;
    }
    const QString umlauts = QString::fromUtf8("Größe");
    // The QString overloads round-trip non-ASCII text as well.
    EXPECT_EQ(StyTextDecode(StyTextEncode(umlauts)), umlauts);
}

TEST(StyUtilities, TextDecodeRefusesWhatItDidNotMake)
{
    // Each malformed input must raise EConvertError rather than return partial data. The body is
    // read in groups of four characters, so bodies of three or five are refused, and the last
    // length does not fit in an int.
    const char* const bad[] = {
        "HF9S",      // no length
        ":HF9S",     // empty length
        "x:HF9S",    // not a number
        "4:HF9S",    // longer than the bytes
        "3:HF9",     // a group of three
        "3:HF9SH",   // a trailing part group
        "3:HF9s",    // 's' is above 111
        "3:HF9/",    // '/' is below 48
        "99999999999:HF9S",
    };
    for (const char* s : bad)
        EXPECT_THROW(StyTextDecode(QByteArray(s)), qv::EConvertError) << s;
    // A length shorter than the decoded bytes cuts the result to that many bytes.
    EXPECT_EQ(StyTextDecode(QByteArray("1:HF9S")), QByteArray("a")) << "shorter length cuts";
}

TEST(StyUtilities, Rectangles)
{
    TRect r(1, 2, 10, 20);
    // The values go to left, top, bottom and right in that order. Adding 1, 2, 3 and 4 to
    // (1,2,10,20) gives (2,4,14,23).
    StyRectAdd(r, 1, 2, 3, 4);  // bottom before right
    EXPECT_EQ(r, TRect(2, 4, 14, 23));
    int w = 0, h = 0;
    // Width is right minus left and height is bottom minus top: 14-2=12 and 23-4=19.
    StyRectSize(r, w, h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 19);
    EXPECT_EQ(TRect::FromQRect(r.ToQRect()), r);

    EXPECT_EQ(StyMaxInt({3, 9, -2}), 9);
    EXPECT_EQ(StyMinInt({3, 9, -2}), -2);
    EXPECT_EQ(StyMaxInt({5}), 5);
    EXPECT_EQ(StyMinExt({2.5, -1.25}), -1.25);
    // An empty span yields 0.
    EXPECT_EQ(StyMaxInt(std::span<const int>()), 0);

    struct Fit {
        TRect source, target, expected;
    };
    // StyFitRect scales the source by the smaller of the width and height ratios and places it at
    // the target's top-left. 200x100 into 100x100 uses 0.5, giving 100x50. 4x2 into 5x5 uses 1.25,
    // giving 5x2.5.
    const Fit fits[] = {
        {{0, 0, 200, 100}, {10, 10, 110, 110}, {10, 10, 110, 60}},
        {{0, 0, 50, 100}, {0, 0, 100, 100}, {0, 0, 50, 100}},
        {{0, 0, 4, 2}, {0, 0, 5, 5}, {0, 0, 5, 2}},    // 2.5 rounds to even
        {{0, 0, 4, 6}, {0, 0, 5, 20}, {0, 0, 5, 8}},   // 7.5 rounds to even
        {{0, 0, 0, 10}, {7, 8, 50, 50}, {7, 8, 7, 8}},  // empty source: no division by zero
        {{5, 5, 5, 5}, {7, 8, 50, 50}, {7, 8, 7, 8}},
    };
    for (const Fit& f : fits)
        EXPECT_EQ(StyFitRect(f.source, f.target), f.expected)
            << f.source.Width() << "x" << f.source.Height();
}

TEST(StyUtilities, RotatedBounds)
{
    struct Case {
        TRect in;
        int angle;
        TRect expected;
    };
    // 90 and 270 degrees swap width and height, while 180 and 0 keep the size. At 0 an offset
    // rectangle stays where it is. At 45 degrees a 100x100 square becomes 140x140.
    const Case cases[] = {
        {{0, 0, 100, 20}, 90, {0, 0, 20, 100}},
        {{0, 0, 100, 20}, 180, {0, 0, 100, 20}},
        {{0, 0, 100, 20}, 270, {0, 0, 20, 100}},
        {{5, 5, 105, 25}, 0, {5, 5, 105, 25}},
        {{0, 0, 100, 100}, 45, {0, 0, 140, 140}},
    };
    for (const Case& c : cases) {
        TRect r = c.in;
        StyRotateRectBounds(r, c.angle);
        EXPECT_EQ(r, c.expected) << c.angle << ": " << r.Right << "," << r.Bottom;
    }
}
