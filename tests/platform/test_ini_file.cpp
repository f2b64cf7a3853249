/*
 * Tests the settings-file layer at three levels: number parsing with StrToInt and TryStrToInt,
 * ini::FindValue and ini::SetValue on raw text, and IniFile on files on disk. Reads return the
 * caller's default whenever the file, section or key is missing or the value does not parse.
 * Writes change only one value's bytes or add one line, keeping comments, spacing, line breaks and
 * even non-text bytes elsewhere exactly as they were. Damaged, oversized or unreadable files, and
 * names or values that would break the line structure, must fail without changing anything on
 * disk.
 */
#include "platform/ini_file.h"
#include "platform/convert.h"
#include "platform/exceptions.h"
#include "tests/common/testenv.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using qv::IniFile;
namespace ini = qv::ini;

TEST(StrToInt, AcceptsWhatTheClassLibraryAccepts)
{
    struct Case { const char* text; std::optional<int> value; };
    const Case cases[] = {
        {"12", 12}, {"  12", 12}, {"+7", 7}, {"-7", -7}, {"007", 7}, {"0", 0},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"$FF", 255}, {"0x10", 16}, {"$FFFFFFFF", -1},
        {"", std::nullopt}, {" ", std::nullopt}, {"-", std::nullopt}, {"$", std::nullopt}, {"12abc", std::nullopt},
        {"12 ", std::nullopt}, {"1 2", std::nullopt}, {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"1.5", std::nullopt}, {"\xd9\xa3", std::nullopt},  // Arabic-Indic three
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        const bool ok = qv::TryStrToInt(QString::fromUtf8(c.text), v);
        // A failed parse compares as nullopt, so whatever value v holds after a failure is never
        // checked.
        EXPECT_EQ(ok ? std::optional<int>(v) : std::nullopt, c.value) << c.text;
    }
}

TEST(StrToInt, RaisesTheGermanConversionError)
{
    EXPECT_EQ(qv::StrToInt(QStringLiteral("400")), 400);
    EXPECT_EQ(qv::StrToIntDef(QStringLiteral("x"), 9), 9);
    try {
        qv::StrToInt(QStringLiteral("4OO"));
        FAIL() << "no error";
    } catch (const qv::EConvertError& e) {
        // The exact message, with the input in single quotes.
        EXPECT_EQ(e.Message(), QStringLiteral("'4OO' ist kein gültiger Integerwert"));
    }
}

TEST(IniText, FindsTheFirstKeyOfTheFirstSectionWithoutRegardToCase)
{
    // The section name is lower case, a commented-out copy of the key comes first, the real key
    // has blanks around its name and value, and a later duplicate follows.
    const QByteArray text =
        "\xEF\xBB\xBF[sonstiges]\r\n"
        "; Config=1\r\n"
        "  CONFIG =  141  \r\n"
        "Config=2\r\n"
        "Quoted=\"a b\"\r\n"
        "Empty=\r\n"
        "no equals sign\r\n"
        "[Other]\r\n"
        "Distanz1=99\r\n"
        "[Sonstiges]\r\n"
        "Distanz1=5\r\n";
    struct Case { const char* section; const char* key; std::optional<QByteArray> value; };
    const Case cases[] = {
        {"Sonstiges", "Config", QByteArray("141")},
        {"SONSTIGES", "quoted", QByteArray("a b")},
        {"Sonstiges", "Empty", QByteArray("")},
        {"Sonstiges", "Distanz1", std::nullopt},  // only in another section and a second copy
        {"Other", "Distanz1", QByteArray("99")},
        {"Missing", "Config", std::nullopt},
        {"Sonstiges", "no equals sign", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini::FindValue(text, c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST(IniText, LoneCarriageReturnsAndLineFeedsEndLinesToo)
{
    // A lone CR ends a line, and so does a mix of LF, CRLF and CR.
    EXPECT_EQ(ini::FindValue("[S]\rA=1\rB=2", "S", "B"), QByteArray("2"));
    EXPECT_EQ(ini::FindValue("[S]\nA=1\r\n\rB=2\n", "S", "B"), QByteArray("2"));
}

TEST(IniText, WritesChangeOnlyTheValueOrAddOneLine)
{
    struct Case { const char* name; QByteArray before; const char* key; QByteArray after; };
    // Each case writes Config=130 into [Sonstiges], and the name describes the rule it covers.
    const Case cases[] = {
        {"existing key keeps its spelling and spacing",
         "; top\r\n[Other]\r\nConfig=1\r\n[sonstiges]\r\n  config = 5\r\nX=1\r\n",
         "Config",
         "; top\r\n[Other]\r\nConfig=1\r\n[sonstiges]\r\n  config = 130\r\nX=1\r\n"},
        {"new key after the section's last key, blank lines and comments stay behind it",
         "[Sonstiges]\nA=1\n\n; about Other\n[Other]\nB=2",
         "Config",
         "[Sonstiges]\nA=1\nConfig=130\n\n; about Other\n[Other]\nB=2"},
        {"new key takes the line break of the line before it",
         "[Sonstiges]\rA=1\r\n[B]\n",
         "Config",
         "[Sonstiges]\rA=1\r\nConfig=130\r\n[B]\n"},
        {"section without keys gets it after its header",
         "[Sonstiges]\r\n[B]\r\n",
         "Config",
         "[Sonstiges]\r\nConfig=130\r\n[B]\r\n"},
        {"last line without a break",
         "[Sonstiges]\nA=1",
         "Config",
         "[Sonstiges]\nA=1\nConfig=130"},
        {"missing section appended in the file's line break",
         "[B]\r\nx=1",
         "Config",
         "[B]\r\nx=1\r\n[Sonstiges]\r\nConfig=130\r\n"},
        {"empty file",
         "",
         "Config",
         "[Sonstiges]\nConfig=130\n"},
        {"a key of the same name in another section is not touched",
         "[Other]\nConfig=1\n",
         "Config",
         "[Other]\nConfig=1\n[Sonstiges]\nConfig=130\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini::SetValue(c.before, "Sonstiges", c.key, "130"), c.after) << c.name;
}

TEST(IniFile, MissingFileSectionKeyOrBadNumberGiveTheDefault)
{
    qvtest::ScopedDataDir dir;
    IniFile missing(dir.path() + "none.ini");
    // All three readers fall back to their defaults when the file is missing.
    EXPECT_EQ(missing.ReadInteger("Sonstiges", "Config", 130), 130);
    EXPECT_EQ(missing.ReadString("Sonstiges", "Config", "d"), QStringLiteral("d"));
    EXPECT_TRUE(missing.ReadBool("Sonstiges", "manuell", true));

    const QString name = dir.path() + "app.ini";
    // "12abc" does not parse, " 25 " is trimmed to 25, an empty value gives the default, −3 and 0
    // are read as booleans, and 4294967296 does not fit and gives the default.
    ASSERT_TRUE(qvtest::WriteFile(name, "[Sonstiges]\nConfig=12abc\nDistanz1= 25 \nValid=\nmanuell=-3\nWettkampf=0\nBig=4294967296\n"));
    IniFile f(name);
    struct Case { const char* key; int def; int value; };
    const Case cases[] = {{"Config", 130, 130}, {"Distanz1", 10, 25}, {"Valid", 1, 1},
                          {"manuell", 0, -3}, {"Big", 7, 7}, {"Absent", 40, 40}};
    for (const auto& c : cases)
        EXPECT_EQ(f.ReadInteger("Sonstiges", c.key, c.def), c.value) << c.key;
    // Any nonzero number reads as true, including −3.
    EXPECT_TRUE(f.ReadBool("Sonstiges", "manuell", false));
    EXPECT_FALSE(f.ReadBool("Sonstiges", "Wettkampf", true));
    EXPECT_EQ(f.ReadInteger("Andere", "Distanz1", 10), 10);
}

TEST(IniFile, WritesKeepEverythingElseByteForByte)
{
    qvtest::ScopedDataDir dir;
    const QString name = dir.path() + "app.ini";
    // The file mixes CRLF, LF and lone CR line breaks, contains a tab-only line, and ends in
    // non-text bytes with no final line break.
    const QByteArray before =
        "; written by hand\r\n"
        "[Fenster]\r\n"
        "Config=7\r\n"
        "\r\n"
        "[Sonstiges]\n"
        "Distanz1=10\r"
        "Eigenes=ja ; bleibt\r\n"
        "Config=1\n"
        "\t\n"
        "[Ende]\r\n"
        "x=\xff\xfe";
    ASSERT_TRUE(qvtest::WriteFile(name, before));
    IniFile f(name);
    ASSERT_TRUE(f.WriteInteger("Sonstiges", "Config", 141));
    ASSERT_TRUE(f.WriteInteger("Sonstiges", "PlausMin", 250));
    ASSERT_TRUE(f.WriteBool("Sonstiges", "manuell", true));
    // Config changes in place and keeps its LF. The new keys follow the section's last key, take
    // its LF, and stay ahead of the tab-only line.
    const QByteArray expected =
        "; written by hand\r\n"
        "[Fenster]\r\n"
        "Config=7\r\n"
        "\r\n"
        "[Sonstiges]\n"
        "Distanz1=10\r"
        "Eigenes=ja ; bleibt\r\n"
        "Config=141\n"
        "PlausMin=250\n"
        "manuell=1\n"
        "\t\n"
        "[Ende]\r\n"
        "x=\xff\xfe";
    EXPECT_EQ(qvtest::ReadFile(name), expected);
    EXPECT_EQ(f.ReadInteger("Sonstiges", "Config", 0), 141);
    // The Config key in [Fenster] is untouched by the write to [Sonstiges].
    EXPECT_EQ(f.ReadInteger("Fenster", "Config", 0), 7);
}

TEST(IniFile, DamagedFilesNeverBreakReadingAndKeepTheirBytes)
{
    qvtest::ScopedDataDir dir;
    const QString name = dir.path() + "app.ini";
    // 64 KiB of random bytes, which differ on every run.
    QByteArray garbage(64 * 1024, '\0');
    auto* rng = QRandomGenerator::global();
    for (auto& c : garbage)
        c = static_cast<char>(rng->bounded(256));
    // A 3 MiB line must not hide the key that follows it; the check after the loop reads Distanz2
    // back as 33.
    const QByteArray hugeLine = "[Sonstiges]\n" + QByteArray(3 * 1024 * 1024, 'x') + "\nDistanz2=33\n";
    const QByteArray hugeValue = "[Sonstiges]\r\nConfig=" + QByteArray(2 * 1024 * 1024, '7') + "\r\n";
    // The explicit length keeps the embedded NUL bytes, which would otherwise end the literal.
    const QByteArray nulInKey = QByteArray("[Sonstiges]\nCon\0fig=5\nPlausMin=12\0\n", 34);
    for (const QByteArray& content : {garbage, hugeLine, hugeValue, nulInKey}) {
        ASSERT_TRUE(qvtest::WriteFile(name, content));
        IniFile f(name);
        EXPECT_EQ(f.ReadInteger("Sonstiges", "Config", 130), 130);
        EXPECT_EQ(f.ReadInteger("Sonstiges", "PlausMin", 400), 400);
        ASSERT_TRUE(f.WriteInteger("Sonstiges", "Valid", 1));
        const QByteArray after = qvtest::ReadFile(name);
        EXPECT_EQ(f.ReadInteger("Sonstiges", "Valid", 0), 1);
        // Each of these gets the key at its end; nothing before it moved.
        EXPECT_TRUE(after.startsWith(content));
        // The file grows by at most a full new section with CRLF breaks.
        EXPECT_LE(after.size() - content.size(), QByteArray("\r\n[Sonstiges]\r\nValid=1\r\n").size());
    }
    ASSERT_TRUE(qvtest::WriteFile(name, hugeLine));
    EXPECT_EQ(IniFile(name).ReadInteger("Sonstiges", "Distanz2", 20), 33);
}

TEST(IniFile, FilesItCannotReadAreNeitherReadNorReplaced)
{
    qvtest::ScopedDataDir dir;
    // A folder where the file should be.
    const QString folder = dir.path() + "app.ini";
    // A folder sits where the file should be, so reading gives the default and writing must fail
    // while leaving the folder in place.
    ASSERT_TRUE(QDir().mkpath(folder));
    IniFile f(folder);
    EXPECT_EQ(f.ReadInteger("Sonstiges", "Config", 130), 130);
    EXPECT_FALSE(f.WriteInteger("Sonstiges", "Config", 1));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // Too large to be a settings file.
    const QString big = dir.path() + "big.ini";
    // The section header pushes the content past kMaxFileSize, so the file is neither read nor
    // rewritten and its size stays the same.
    const QByteArray content = "[Sonstiges]\nConfig=5\n" + QByteArray(IniFile::kMaxFileSize, ';');
    ASSERT_TRUE(qvtest::WriteFile(big, content));
    IniFile b(big);
    EXPECT_EQ(b.ReadInteger("Sonstiges", "Config", 130), 130);
    EXPECT_FALSE(b.WriteInteger("Sonstiges", "Config", 1));
    EXPECT_EQ(QFileInfo(big).size(), content.size());

    // Names or values that would break the line structure are refused.
    IniFile g(dir.path() + "g.ini");
    // A line break in the value, "=" in the key and "]" in the section name are each refused, so
    // the file is never created.
    EXPECT_FALSE(g.WriteString("Sonstiges", "Config", "1\n[Evil]"));
    EXPECT_FALSE(g.WriteString("Sonstiges", "a=b", "1"));
    EXPECT_FALSE(g.WriteString("Son]stiges", "a", "1"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "g.ini"));
}
