// Fonts of the PDF export: standard font names, glyph names and /Differences,
// TrueType figures in 1/1000 em from the installed Liberation and DejaVu
// fonts, and the exact object texts.
#include "report/pdf_fonts.h"
#include "report/pdf_glyph_names.h"

#include "report/error.h"
#include "platform/code_pages.h"
#include "platform/font_files.h"
#include "tests/common/mini_pdf.h"
#include "tests/common/test_fonts.h"
#include "tests/common/truetype_tables.h"
#include "tests/common/testenv.h"
#include "tests/tools/tool_run.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

// The codes and names of a /Differences array, checking its form on the way.
std::map<int, QByteArray> DifferencesMap(const QByteArray& encoding)
{
    // Parses the body between the fixed head and tail. A number sets the current code, and each
    // following name takes that code and moves it on by one. For example, "32 /space /exclam"
    // yields 32 -> space and 33 -> exclam. A malformed head or tail returns an empty map, which
    // then fails any comparison the caller makes.
    std::map<int, QByteArray> names;
    // The head starts with a blank and ends with one, so the body cut out below begins directly
    // with the first number.
    const QByteArray head = " <</Type/Encoding /Differences [ ";
    // Only encodings built on WinAnsi carry this tail. The custom encoding in
    // CustomWidthsAndEncodingsAreTakenAsGiven has none, so it is compared as text rather than
    // parsed here.
    const QByteArray tail = "]/BaseEncoding /WinAnsiEncoding>>";
    EXPECT_TRUE(encoding.startsWith(head)) << encoding.left(60).constData();
    EXPECT_TRUE(encoding.endsWith(tail)) << encoding.right(60).constData();
    if (!encoding.startsWith(head) || !encoding.endsWith(tail))
        return names;
    // The body's length is the whole text minus head and tail. Splitting on blanks below leaves
    // empty words where blanks repeat, and those words are skipped.
    const QByteArray body = encoding.mid(head.size(), encoding.size() - head.size() - tail.size());
    // Stays -1 until the first number is read, so a name that comes first fails the check below
    // instead of being stored silently.
    int code = -1;
    for (const QByteArray& word : body.split(' ')) {
        if (word.isEmpty())
            continue;
        if (word.startsWith('/')) {
            EXPECT_GE(code, 0) << "a name before any code";
            // A code that gets a second name means two runs overlap. The check reports this, and
            // the later name overwrites the earlier one in the map.
            EXPECT_FALSE(names.count(code)) << "code named twice: " << code;
            // The post-increment gives each following name the next code, which is how one number
            // covers a whole run of names.
            names[code++] = word.mid(1);
        } else {
            bool ok = false;
            // A word that is not a number fails the check, and toInt leaves the code at 0, so the
            // names after it land from 0 on.
            code = word.toInt(&ok);
            EXPECT_TRUE(ok) << word.constData();
        }
    }
    return names;
}

// Builds a font request with regular style by default. The tests pass 204 as the charset only
// together with code page 1251 fonts.
TBRPdfFontSpec Spec(const char* name, bool bold = false, bool italic = false, int charset = 1)
{
    TBRPdfFontSpec s;
    s.name = QString::fromUtf8(name);
    s.bold = bold;
    s.italic = italic;
    s.charset = charset;
    return s;
}

// A report font's name and style, and what the file calls it.
struct StyledName {
    const char* name;
    bool bold, italic;
    const char* pdf;
};

// Returns the numbers 1 to count joined by blanks. With 256 it is a complete custom width list;
// with 255 it is one short. The number at each place makes it visible which entries the font took.
QString Widths256(int count)
{
    QStringList w;
    for (int i = 1; i <= count; ++i)
        w << QString::number(i);
    return w.join(QLatin1Char(' '));
}

} // namespace

TEST(PdfFonts, ReportFontsBecomeStandardFonts)
{
    // Family matching ignores case and spaces ("ARIAL", "TimesNewRoman") and accepts more after a
    // known family ("arial black"). Bold and italic choose the standard variant, and any family
    // not recognised, the empty one included, falls back to Courier with its style kept.
    const StyledName cases[] = {
        {"Arial", false, false, "Helvetica"},
        {"arial black", true, false, "Helvetica-Bold"},
        {"ARIAL", false, true, "Helvetica-Oblique"},
        {"Arial", true, true, "Helvetica-BoldOblique"},
        {"Times New Roman", true, true, "Times-BoldItalic"},
        {"Times New Roman", false, true, "Times-Italic"},
        {"TimesNewRoman", false, false, "Times-Roman"},
        {"Courier New", false, true, "Courier-Oblique"},
        {"Courier New", true, false, "Courier-Bold"},
        {"Verdana", false, false, "Courier"},
        {"Liberation Sans", true, false, "Courier-Bold"},
        {"", false, false, "Courier"},
    };
    for (const StyledName& c : cases)
        EXPECT_EQ(PdfStandardFontName(QString::fromLatin1(c.name), c.bold, c.italic), QString::fromLatin1(c.pdf))
            << c.name << " " << c.bold << c.italic;

    // A map of one's own: its right side must name a standard family.
    const QStringList map = {QStringLiteral("no colon here"), QStringLiteral("Dings:zapfdingbats"),
                             QStringLiteral("Sym:SYMBOL"), QStringLiteral("Swiss:Helvetica"),
                             QStringLiteral("Fancy:Garamond"), QStringLiteral("Sw:Times")};
    // A map entry matches the family name case-insensitively. ZapfDingbats has no styled variants,
    // so bold and italic are dropped, and an entry without a colon is passed over without an
    // error.
    EXPECT_EQ(PdfStandardFontName(QStringLiteral("Dings"), true, true, map), QStringLiteral("ZapfDingbats"));
    EXPECT_EQ(PdfStandardFontName(QStringLiteral("Symbol"), false, false, map), QStringLiteral("Symbol"));
    // "Swiss 721" matches the earlier "Swiss" entry rather than "Sw", so an entry that starts the
    // family name is enough and the first such entry wins.
    EXPECT_EQ(PdfStandardFontName(QStringLiteral("Swiss 721"), false, true, map), QStringLiteral("Helvetica-Oblique"));
    // Garamond is no standard family, so the entry does not count and the family falls back to
    // Courier, keeping the bold.
    EXPECT_EQ(PdfStandardFontName(QStringLiteral("Fancy"), true, false, map), QStringLiteral("Courier-Bold"));
}

TEST(PdfFonts, NamesInTheFileAreValidPdfNames)
{
    // Blanks are removed, including leading and trailing ones, and the style follows a comma.
    // Bytes outside plain ASCII and the delimiters ( ) / # % become #XX. For example, ü is UTF-8
    // C3 BC, giving M#C3#BCller.
    const StyledName cases[] = {
        {"Arial", false, false, "Arial"},
        {"Arial", false, true, "Arial,Italic"},
        {" Times New Roman ", true, true, "TimesNewRoman,BoldItalic"},
        {"Courier New", true, false, "CourierNew,Bold"},
        {"M\xc3\xbcller Grotesk", false, false, "M#C3#BCllerGrotesk"},
        {"A(b)/c#d%", false, false, "A#28b#29#2Fc#23d#25"},
    };
    for (const StyledName& c : cases)
        EXPECT_EQ(PdfFontName(QString::fromUtf8(c.name), c.bold, c.italic), QByteArray(c.pdf)) << c.name;
}

TEST(PdfFonts, ShortNumbersDropTrailingZerosAndNegativeZero)
{
    struct Case { double v; const char* text; };
    // At most two decimals, rounded: 2.346 gives 2.35 and 2.004 gives 2. A value that rounds to
    // -0.00, such as -0.001, prints as 0 rather than -0.
    const Case cases[] = {
        {10, "10"}, {100, "100"}, {9.75, "9.75"}, {-11.5, "-11.5"}, {-12, "-12"}, {0.1, "0.1"},
        {-0.001, "0"}, {-0.0, "0"}, {0, "0"}, {2.004, "2"}, {2.346, "2.35"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfShortNumber(c.v), QByteArray(c.text)) << c.v;
}

TEST(PdfFonts, GlyphNamesComeFromTheListOrTheCharacterValue)
{
    struct Case { char32_t ch; const char* name; };
    // A character missing from the list is named uniXXXX inside the basic plane and uXXXXX above
    // it, so U+1F600 becomes u1F600.
    const Case cases[] = {
        {U' ', "space"}, {U'A', "A"}, {U'\u00E4', "adieresis"}, {U'\u00DF', "germandbls"},
        {U'\u20AC', "Euro"}, {U'\u201E', "quotedblbase"}, {U'\u0160', "Scaron"},
        {U'\u0410', "afii10017"}, {U'\u05D0', "afii57664"}, {U'\u0627', "afii57415"}, {U'\uF761', "Asmall"},
        // A name that stands for two values names the one readers take it
        // for; the other goes by its number.
        {U'\u2206', "Delta"}, {U'\u0394', "uni0394"}, {U'\u00A0', "uni00A0"}, {U'\u00B5', "mu"},
        {U'\u03BC', "uni03BC"}, {U'\u03A9', "uni03A9"},
        // List names the fonts readers draw named fonts from do not carry.
        {U'\u03C2', "uni03C2"}, {U'\u03C3', "sigma"}, {U'\u2126', "uni2126"}, {U'\u0472', "uni0472"},
        {U'\u25A1', "uni25A1"}, {U'\u25A0', "filledbox"},
        {U'\u007F', "uni007F"}, {U'\u05EF', "uni05EF"}, {U'\U0001F600', "u1F600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfGlyphName(c.ch), QByteArray(c.name)) << static_cast<uint32_t>(c.ch);
}

TEST(PdfFonts, TheGlyphListIsSortedByNameWithOneNamePerValue)
{
    // The list holds 1051 entries and 1039 distinct names (checked below). The difference of 12 is
    // made up entirely of the 12 names that appear twice.
    ASSERT_EQ(kGlyphNameCount, 1051);
    EXPECT_STREQ(kGlyphNames[0].name, "A");
    EXPECT_STREQ(kGlyphNames[kGlyphNameCount - 1].name, "zeta");
    std::set<uint32_t> values;
    std::map<std::string, int> uses;
    for (int i = 0; i < kGlyphNameCount; ++i) {
        if (i > 0) {
            // Neighbours may be equal because each doubled name sits next to its twin in a list
            // sorted with strcmp, that is by byte value, so capitals come before lower case.
            EXPECT_LE(std::strcmp(kGlyphNames[i - 1].name, kGlyphNames[i].name), 0) << kGlyphNames[i].name;
        }
        // The insert fails for a value already seen, so no Unicode value has two names.
        EXPECT_TRUE(values.insert(kGlyphNames[i].unicode).second) << kGlyphNames[i].name;
        ++uses[kGlyphNames[i].name];
    }
    int twice = 0;
    for (const auto& [name, n] : uses)
        twice += n == 2;
    // 12 names used twice and 1039 names in all account for 1039 + 12 = 1051 entries, so no name
    // occurs three times.
    EXPECT_EQ(twice, 12);
    EXPECT_EQ(uses.size(), 1039u);
}

TEST(PdfFonts, DifferencesNameEveryCodeAtItsOwnPlace)
{
    // Western: four runs broken at the codes the page leaves undefined.
    const std::map<int, QByteArray> w = DifferencesMap(PdfDifferences(1252));
    // Codes 32 to 255 are 224 codes, less the five the page leaves undefined, which gives 219
    // named codes.
    EXPECT_EQ(w.size(), 224u - 5u);
    for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(w.count(undefined), 0u) << undefined;
    // Samples from each run, including code 127. The glyph list has no name for that code, so it
    // goes by its number as uni007F.
    const std::map<int, QByteArray> expect = {
        {32, "space"}, {65, "A"}, {126, "asciitilde"}, {127, "uni007F"}, {128, "Euro"}, {130, "quotesinglbase"},
        {142, "Zcaron"}, {145, "quoteleft"}, {158, "zcaron"}, {159, "Ydieresis"}, {196, "Adieresis"},
        {223, "germandbls"}, {228, "adieresis"}, {252, "udieresis"}, {255, "ydieresis"}};
    for (const auto& [code, name] : expect)
        EXPECT_EQ(w.count(code) ? w.at(code) : QByteArray("(none)"), name) << code;
    // The exact start also checks the spacing: a blank after the bracket and the first run
    // beginning at 32.
    EXPECT_TRUE(PdfDifferences(1252).startsWith(" <</Type/Encoding /Differences [ 32 /space /exclam "));

    const std::map<int, QByteArray> cyr = DifferencesMap(PdfDifferences(1251));
    // The Cyrillic page places А to я at 0xC0 to 0xFF, named by their afii entries from the list.
    EXPECT_EQ(cyr.at(0xC0), QByteArray("afii10017"));
    EXPECT_EQ(cyr.at(0xFF), QByteArray("afii10097"));
    const std::map<int, QByteArray> greek = DifferencesMap(PdfDifferences(1253));
    // The Greek page holds the final sigma at 0xF2 and sigma at 0xF3. The final sigma goes by its
    // number because of the list-name rule in GlyphNamesComeFromTheListOrTheCharacterValue.
    EXPECT_EQ(greek.at(0xF2), QByteArray("uni03C2"));
    EXPECT_EQ(greek.at(0xF3), QByteArray("sigma"));
    const std::map<int, QByteArray> hebrew = DifferencesMap(PdfDifferences(1255));
    EXPECT_EQ(hebrew.at(0xE0), QByteArray("afii57664"));
    EXPECT_EQ(hebrew.at(0xFA), QByteArray("afii57690"));
    // Shift-JIS: lead bytes stand for nothing by themselves.
    const std::map<int, QByteArray> sjis = DifferencesMap(PdfDifferences(932));
    // Byte 0x88 only opens a double-byte character in Shift-JIS, so it gets no name. The
    // single-byte halfwidth katakana at 0xB1 does get one.
    EXPECT_EQ(sjis.count(0x88), 0u);
    EXPECT_EQ(sjis.at(0xB1), QByteArray("uniFF71"));
    // Limits are kept, and a page that cannot be converted keeps the base encoding.
    const std::map<int, QByteArray> part = DifferencesMap(PdfDifferences(1252, 65, 67));
    // Codes outside the given first and last code are left out, here 65 to 67 only.
    EXPECT_EQ(part, (std::map<int, QByteArray>{{65, "A"}, {66, "B"}, {67, "C"}}));
    // Code page 437 yields the bare name instead of a dictionary. DifferencesMap would reject that
    // form, so it is compared as text.
    EXPECT_EQ(PdfDifferences(437), QByteArray("/WinAnsiEncoding"));
}

TEST(PdfFonts, FlagsFollowTheFamilyClass)
{
    struct Case { int familyClass; bool symbol; int flags; };
    // The flags are PDF font descriptor bits: 2 serif, 4 symbolic, 8 script and 32 nonsymbolic.
    // The high byte of the class decides: 0x08 gives 32, 0x01 and 0x03 give 2 + 32 = 34, 0x0A
    // gives 8 + 32 = 40, and 0x0C gives 4 whatever the symbol flag says.
    const Case cases[] = {
        {0x0805, false, 32}, {0x0800, false, 32}, {0x0105, false, 34}, {0x0300, false, 34},
        {0x0A01, false, 40}, {0x0C00, false, 4},  {0x0C00, true, 4},
        // No class given: a text font unless it only maps symbol codes.
        {0x0000, false, 32}, {0x0000, true, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfFontFlags(c.familyClass, c.symbol), c.flags) << std::hex << c.familyClass;
}

TEST(PdfFonts, TrueTypeFiguresAreThousandthsOfAnEm)
{
    struct Case {
        TBRPdfFontSpec spec;
        const char* name;
        const char* file;
        int codePage;
        std::map<int, char32_t> chars; // code -> the character the page has there
        // The figures of the release Debian 12 installs with the project's
        // dependencies, known by the file's checksum.
        uint32_t checksum;
        int ascent, descent, flags;
        std::array<int, 4> bbox;
        double italic;
        std::map<int, int> widths; // code -> width
    };
    // U+FFFF stands for a code the page leaves undefined: the missing-glyph box.
    const Case cases[] = {
        // Advances 569, 1366, 1933, 1139 and the missing glyph's 748 of 2048.
        {Spec("Arial"), "Arial", "LiberationSans-Regular.ttf", 1252,
         {{32, U' '}, {65, U'A'}, {87, U'W'}, {0xFC, U'\u00FC'}, {0x80, U'\u20AC'}, {0x81, U'\uFFFF'}},
         0x9199c761, 905, -212, 32, {-203, -303, 1050, 910}, 0.0,
         {{32, 278}, {65, 667}, {87, 944}, {0xFC, 556}, {0x80, 556}, {0x81, 365}}},
        {Spec("Times New Roman", true, true), "TimesNewRoman,BoldItalic", "LiberationSerif-BoldItalic.ttf", 1252,
         {{32, U' '}, {65, U'A'}, {0xE4, U'\u00E4'}}, 0x829cfbcd, 891, -216, 34, {-178, -303, 1150, 981},
         -16.3330078125, {{32, 250}, {65, 667}, {0xE4, 500}}},
        {Spec("DejaVu Sans", false, true, 204), "DejaVuSans,Italic", "DejaVuSans-Oblique.ttf", 1251,
         {{32, U' '}, {65, U'A'}, {0xC0, U'\u0410'}, {0xFF, U'\u044F'}}, 0xc0b09bb8, 928, -236, 32,
         {-1016, -350, 1659, 1068}, -11.0, {{32, 318}, {65, 684}, {0xC0, 684}, {0xFF, 602}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Naming the TrueType font looks up the installed file but does not embed it.
        const TBRPdfTrueTypeFont f = PdfTrueTypeFont(c.spec, pfhNameTrueType);
        EXPECT_EQ(f.name, QByteArray(c.name));
        EXPECT_EQ(QFileInfo(f.file).fileName(), QString::fromLatin1(c.file));
        // Whatever the page, the font covers codes 32 to 255, which gives 224 widths indexed by
        // code - 32.
        EXPECT_EQ(f.firstChar, 32);
        EXPECT_EQ(f.lastChar, 255);
        ASSERT_EQ(f.widths.size(), 224u);
        // Expected figures from the tables of the file the configuration chose.
        const qvtest::TrueTypeTables t(f.file, f.fileIndex);
        ASSERT_TRUE(t.ok()) << f.file.toStdString();
        // Rounds to the nearest thousandth of an em, the same rounding the font code has to use
        // for the figures to match exactly.
        auto perMille = [&t](int units) { return static_cast<int>(std::nearbyint(units * 1000.0 / t.unitsPerEm())); };
        for (const auto& [code, ch] : c.chars)
            EXPECT_EQ(f.widths[code - 32], perMille(t.advance(ch))) << "code " << code;
        EXPECT_EQ(f.ascent, perMille(t.ascender()));
        EXPECT_EQ(f.descent, perMille(t.descender()));
        // The symbol argument is false because every font here maps text codes, so the flags
        // depend only on the family class.
        EXPECT_EQ(f.flags, PdfFontFlags(t.familyClass(), false));
        EXPECT_EQ(f.bbox, (std::array<int, 4>{perMille(t.xMin()), perMille(t.yMin()), perMille(t.xMax()),
                                              perMille(t.yMax())}));
        EXPECT_DOUBLE_EQ(f.italicAngle, t.italicAngle());
        // The fixed figures are checked only against the known release. A different build of the
        // font keeps the table-based checks above and skips these.
        if (t.checksumAdjustment() == c.checksum) {
            for (const auto& [code, width] : c.widths)
                EXPECT_EQ(f.widths[code - 32], width) << "code " << code;
            EXPECT_EQ(f.ascent, c.ascent);
            EXPECT_EQ(f.descent, c.descent);
            EXPECT_EQ(f.flags, c.flags);
            EXPECT_EQ(f.bbox, c.bbox);
            EXPECT_DOUBLE_EQ(f.italicAngle, c.italic);
        }
        EXPECT_EQ(f.codePage, c.codePage);
        // Compares the parsed maps rather than the text, so the order of runs and the blanks
        // within them do not matter.
        EXPECT_EQ(DifferencesMap(f.encoding), DifferencesMap(PdfDifferences(c.codePage)));
        EXPECT_FALSE(f.Embedded());
        // A named font takes two objects: the font dictionary and its descriptor.
        EXPECT_EQ(f.ObjectCount(), 2);
    }
}

TEST(PdfFonts, OnlyASingleTrueTypeFileIsEmbedded)
{
    // Embedding adds two more objects, the font file stream and its length, and the stream holds
    // the file's bytes unchanged.
    const TBRPdfTrueTypeFont embedded = PdfTrueTypeFont(Spec("Arial", true), pfhEmbedTrueType);
    EXPECT_TRUE(embedded.Embedded());
    EXPECT_EQ(embedded.ObjectCount(), 4);
    EXPECT_EQ(embedded.fontFile, qvtest::ReadFile(embedded.file));
    EXPECT_TRUE(embedded.file.endsWith(QStringLiteral("LiberationSans-Bold.ttf")));

    // Compact outlines cannot go in as a TrueType file: the font is named only.
    QTemporaryDir dir;
    const QString otf = dir.filePath(QStringLiteral("compact.otf"));
    ASSERT_TRUE(qvtest::WriteFile(otf, qvtest::CompactFont()));
    // Known to the font configuration of this test program only, and only
    // while the guard lives (no other test here registers fonts).
    ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(otf.toUtf8().constData())));
    // The destructor runs even when an ASSERT below returns early, so the registered file never
    // outlives this test.
    struct Unregister {
        ~Unregister() { FcConfigAppFontClear(nullptr); }
    } unregister;
    const TBRPdfTrueTypeFont compact = PdfTrueTypeFont(Spec("Qv Compact"), pfhEmbedTrueType);
    // The configuration does resolve the family to the compact file, so the font is named rather
    // than embedded by choice. The widths and ascent still come from that file's tables.
    EXPECT_EQ(compact.file, otf);
    EXPECT_FALSE(compact.Embedded());
    EXPECT_EQ(compact.ObjectCount(), 2);
    EXPECT_EQ(compact.widths[65 - 32], 600);
    EXPECT_EQ(compact.widths[32 - 32], 250);
    EXPECT_EQ(compact.ascent, 800);
}

TEST(PdfFonts, CustomWidthsAndEncodingsAreTakenAsGiven)
{
    // Widths are looked up under the font's name in the file, such as "Arial,Bold". The encoding
    // lookup finds "arial" for Arial, so its keys match regardless of case.
    TDictionary widths, encodings;
    widths.Add(QStringLiteral("Arial"), Widths256(256));
    widths.Add(QStringLiteral("Arial,Bold"), Widths256(255));
    // The word "x" ends the number list after 100 entries, so the 200 numbers behind it are never
    // counted.
    widths.Add(QStringLiteral("Arial,Italic"), Widths256(100) + QStringLiteral(" x ") + Widths256(200));
    encodings.Add(QStringLiteral("arial"), QStringLiteral("32 /space /A"));

    const TBRPdfTrueTypeFont f = PdfTrueTypeFont(Spec("Arial"), pfhNameTrueType, &widths, &encodings);
    ASSERT_EQ(f.widths.size(), 224u);
    // Of the 256 custom entries, the first 224 become the widths of codes 32 to 255, so they run
    // from 1 to 224.
    EXPECT_EQ(f.widths.front(), 1);
    EXPECT_EQ(f.widths.back(), 224);
    // A custom encoding is placed into the Differences array verbatim, with no base encoding
    // added.
    EXPECT_EQ(f.encoding, QByteArray(" <</Type/Encoding /Differences [ 32 /space /A ]>>"));

    struct Bad { TBRPdfFontSpec spec; const char* message; };
    const Bad bad[] = {
        {Spec("Arial", true), "Not enough Custom widths (255 < 256) for font \"Arial,Bold\"  "},
        {Spec("Arial", false, true), "Not enough Custom widths (100 < 256) for font \"Arial,Italic\"  "},
    };
    for (const Bad& b : bad) {
        try {
            PdfTrueTypeFont(b.spec, pfhNameTrueType, &widths, &encodings);
            // Reached only if no error was thrown, which would mean a short list had been
            // accepted.
            ADD_FAILURE() << "no error for " << b.message;
        } catch (const EBRError& e) {
            // The message text is matched exactly, including its two trailing blanks.
            EXPECT_EQ(e.Message(), QString::fromLatin1(b.message));
        }
    }
}

TEST(PdfFonts, ObjectTextsAreExact)
{
    // The resource name is /F followed by at least two digits, and every line ends in CR LF.
    EXPECT_EQ(PdfType1FontObject(3, QStringLiteral("Helvetica-Bold")),
              QByteArray("<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Name /F03\r\n/BaseFont /Helvetica-Bold\r\n"
                         "/Encoding /WinAnsiEncoding\r\n>>\r\n"));

    TBRPdfTrueTypeFont f;
    f.name = "Arial,Bold";
    f.firstChar = 32;
    f.lastChar = 34;
    f.widths = {278, 333, 474};
    f.encoding = "/WinAnsiEncoding";
    f.ascent = 905;
    f.descent = -212;
    f.flags = 32;
    f.bbox = {-628, -376, 2000, 1010};
    f.italicAngle = -11.5;
    // The arguments are 12 for the resource name and 40 for the first object number. The
    // descriptor then takes the next number, 41, which the font dictionary refers to.
    const std::vector<QByteArray> named = PdfTrueTypeFontObjects(f, 12, 40);
    ASSERT_EQ(named.size(), 2u);
    // The widths are each followed by a blank, so two blanks come before the closing bracket.
    EXPECT_EQ(named[0], QByteArray("<<\r\n/Type /Font\r\n/Subtype /TrueType\r\n/Name /F12\r\n/BaseFont /Arial,Bold\r\n"
                                   "/FirstChar 32\r\n/LastChar 34\r\n/Widths [ 278 333 474  ]\r\n"
                                   "/Encoding /WinAnsiEncoding\r\n/FontDescriptor 41 0 R\r\n>>\r\n"));
    EXPECT_EQ(named[1], QByteArray("<<\r\n/Type /FontDescriptor\r\n/Ascent 905\r\n/Descent -212\r\n/Flags 32\r\n"
                                   "/FontBBox [ -628 -376 2000 1010 ]\r\n/FontName /Arial,Bold\r\n"
                                   "/ItalicAngle -11.5\r\n>>\r\n"));

    // A non-empty font file makes the font embedded. The 8 bytes include a zero byte, which the
    // length constructor keeps.
    f.fontFile = QByteArray("\0\1\0\0FONT", 8);
    f.italicAngle = 0;
    // With the first object 7, the descriptor is 8, the file stream 9 and the length object 10,
    // each referred to by the one before.
    const std::vector<QByteArray> embedded = PdfTrueTypeFontObjects(f, 100, 7);
    ASSERT_EQ(embedded.size(), 4u);
    EXPECT_TRUE(embedded[0].contains("/Name /F100\r\n"));
    EXPECT_TRUE(embedded[0].contains("/FontDescriptor 8 0 R\r\n"));
    EXPECT_TRUE(embedded[1].endsWith("/ItalicAngle 0\r\n/FontFile2 9 0 R\r\n>>\r\n"));
    EXPECT_EQ(embedded[2], QByteArray("<<\r\n/Length 10 0 R /Length1 8\r\n>>\r\nstream\r\n") + f.fontFile +
                               QByteArray("\r\nendstream\r\n"));
    // The length object holds the stream's byte count, the same 8 that /Length1 states.
    EXPECT_EQ(embedded[3], QByteArray("8\r\n"));
}

TEST(PdfFonts, PdfToolsReadTheFontsBack)
{
    // One page with a text in each kind of font, assembled around the font objects.
    struct Line { TBRPdfFontSpec spec; TBRPdfFontHandling handling; QString text; };
    const Line lines[] = {
        {Spec("Arial"), pfhStandard, QStringLiteral("M\u00fcller 12,5 s (Standard)")},
        {Spec("Arial"), pfhEmbedTrueType, QStringLiteral("M\u00fcller 12,5 s \u20ac (eingebettet)")},
        {Spec("Times New Roman", true), pfhNameTrueType, QStringLiteral("Stra\u00dfe \u00c4rger (benannt)")},
        {Spec("DejaVu Sans", false, false, 204), pfhEmbedTrueType, QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")},
    };
    qvtest::MiniPdf doc;
    QByteArray fonts = "<< /Font << ", content = "BT\n";
    int y = 800;
    // Each font's objects must have numbers before Objects() is called, because the bodies refer
    // to one another by those numbers.
    for (int n = 0; n < static_cast<int>(std::size(lines)); ++n) {
        const Line& l = lines[n];
        const TBRPdfFont font = PdfFont(l.spec, l.handling);
        // Reserve is expected to hand out consecutive numbers, since the bodies address the second
        // and later objects as first + 1 and so on.
        const int first = doc.Reserve();
        for (int i = 1; i < font.ObjectCount(); ++i)
            doc.Reserve();
        const std::vector<QByteArray> bodies = font.Objects(n, first);
        ASSERT_EQ(static_cast<int>(bodies.size()), font.ObjectCount());
        for (size_t i = 0; i < bodies.size(); ++i)
            doc.Set(first + static_cast<int>(i), bodies[i]);
        // The text is converted to the font's own code page, so the Cyrillic line becomes 1251
        // bytes and the others become Western bytes.
        QByteArray text = qv::ToCodePage(l.text, font.CodePage());
        // The parentheses in texts like "(Standard)" would otherwise close the PDF string literal
        // too early.
        text.replace("(", "\\(").replace(")", "\\)");
        // Gives /F00, /F01 and so on, matching the /Name that Objects(n, ...) wrote into each
        // font.
        const QByteArray res = "/F" + QByteArray::number(n).rightJustified(2, '0');
        fonts += res + ' ' + qvtest::MiniPdf::Ref(first) + ' ';
        // Each line is drawn at 14 point from x 50, starting at y 800 and moving 30 down per line.
        content += res + " 14 Tf 1 0 0 1 50 " + QByteArray::number(y) + " Tm (" + text + ") Tj\n";
        y -= 30;
    }
    content += "ET";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("fonts.pdf"));
    ASSERT_TRUE(qvtest::WriteFile(pdf, doc.Build(doc.AddOnePageDocument(fonts + ">> >>", content))));

    // qpdf checks the file's structure and cross references, and pdftotext writes the extracted
    // text to standard output because of "-".
    const qvtest::ToolRun check = qvtest::RunTool(QStringLiteral("/usr/bin/qpdf"), {"--check", pdf});
    EXPECT_EQ(check.code, 0) << check.out.constData() << check.err.constData();
    const qvtest::ToolRun text = qvtest::RunTool(QStringLiteral("/usr/bin/pdftotext"), {pdf, "-"});
    ASSERT_EQ(text.code, 0) << text.err.constData();
    for (const Line& l : lines)
        EXPECT_TRUE(QString::fromUtf8(text.out).contains(l.text)) << l.text.toStdString() << "\n" << text.out.constData();
    const qvtest::ToolRun listed = qvtest::RunTool(QStringLiteral("/usr/bin/pdffonts"), {pdf});
    ASSERT_EQ(listed.code, 0) << listed.err.constData();
    // name, type, encoding, embedded: one row per font.
    const char* const expect[][4] = {{"Helvetica", "Type 1", "WinAnsi", "no"},
                                     {"Arial", "TrueType", "Custom", "yes"},
                                     {"TimesNewRoman,Bold", "TrueType", "Custom", "no"},
                                     {"DejaVuSans", "TrueType", "Custom", "yes"}};
    // The first two lines of pdffonts output are its header and rule.
    const QList<QByteArray> rows = listed.out.split('\n').mid(2);
    ASSERT_GE(rows.size(), 4) << listed.out.constData();
    for (int i = 0; i < 4; ++i) {
        const QList<QByteArray> words = rows[i].simplified().split(' ');
        // "Type 1" splits into two words, which shifts the encoding column from 2 to 3. For
        // example, "Helvetica Type 1 WinAnsi no" gives words[3] = WinAnsi and words[4] = no.
        const QByteArray name = words.value(0), type = words.value(1) == "Type" ? "Type 1" : words.value(1);
        const int at = type == "Type 1" ? 3 : 2;
        EXPECT_EQ(name, QByteArray(expect[i][0])) << rows[i].constData();
        EXPECT_EQ(type, QByteArray(expect[i][1])) << rows[i].constData();
        EXPECT_EQ(words.value(at), QByteArray(expect[i][2])) << rows[i].constData();
        EXPECT_EQ(words.value(at + 1), QByteArray(expect[i][3])) << rows[i].constData();
    }
    // Copies the file out before the temporary directory is removed with it at the end of the
    // test.
    if (qEnvironmentVariableIsSet("QV_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("QV_KEEP_PDF"));
}

namespace {

// The runs of a text as "encoding:bytes" words.
QStringList Runs(TBRPdfFont& font, const QString& text)
{
    QStringList out;
    // Each run becomes "encoding:hex". For example, "Hallo" in the base encoding gives
    // "0:48616c6c6f".
    for (const TBRPdfTextRun& r : font.Encode(text))
        out << QString::number(r.encoding) + QLatin1Char(':') + QString::fromLatin1(r.bytes.toHex());
    return out;
}

// The /Encoding value of a font object.
QByteArray EncodingOf(const QByteArray& object)
{
    // 10 is the length of "/Encoding ", and the value runs to the end of its line.
    const qsizetype at = object.indexOf("/Encoding ") + 10;
    return object.mid(at, object.indexOf("\r\n", at) - at);
}

} // namespace

// Characters outside the font's code page get the codes of a further
// encoding of the same font, from 33 on in the order they first come, kept
// for later texts; the page's own characters keep their bytes, and only what
// the font itself lacks becomes "?". The same under every font handling.
TEST(PdfFonts, CharactersOutsideTheCodePageGoThroughAFurtherEncoding)
{
    // A character from the private use area of plane 16.
    const QString lacking = QString::fromUcs4(U"\U0010FFFD"); // no font draws this
    for (TBRPdfFontHandling h : {pfhStandard, pfhNameTrueType, pfhEmbedTrueType}) {
        SCOPED_TRACE(static_cast<int>(h));
        TBRPdfFont f = PdfFont(Spec("Arial"), h);
        // Encoding 0 is the font's own code page, and text that fits it stays one run.
        EXPECT_EQ(Runs(f, QStringLiteral("Hallo")), QStringList{"0:" + QByteArray("Hallo").toHex()});
        EXPECT_EQ(Runs(f, QString()), QStringList());
        EXPECT_EQ(f.EncodingCount(), 1);
        // Ł ó d ź, blank, ő, " Müller" and the lacking one; ó, ü in the page.
        EXPECT_EQ(Runs(f, QStringLiteral("Łódź ő Müller") + lacking),
                  (QStringList{"1:21", "0:f364", "1:22", "0:20", "1:23", "0:204dfc6c6c65723f"}));
        // Ł again, and an ó written as o plus its accent.
        EXPECT_EQ(Runs(f, QStringLiteral("Łukasz o\u0301")), (QStringList{"1:21", "0:756b61737a20f3"}));
        // Even after the extra characters, one further encoding was enough; Ł reused its code
        // 0x21.
        ASSERT_EQ(f.EncodingCount(), 2);
        // The characters of encoding 1 are listed in the order they were first met: Ł at 33, ź at
        // 34 and ő at 35.
        EXPECT_EQ(f.EncodingChars(1), (std::vector<char32_t>{U'Ł', U'ź', U'ő'}));

        // The arguments are 5 for the resource name /F05 and 40 as the font's first object, whose
        // descriptor at 41 the further encoding shares.
        const QByteArray object = f.EncodingObject(1, 5, 40);
        EXPECT_TRUE(object.startsWith("<<\r\n/Type /Font\r\n")) << object.constData();
        EXPECT_TRUE(object.contains("\r\n/Name /F05\r\n")) << object.constData();
        EXPECT_EQ(DifferencesMap(EncodingOf(object)),
                  (std::map<int, QByteArray>{{33, "Lslash"}, {34, "zacute"}, {35, "ohungarumlaut"}}));
        if (h == pfhStandard) {
            EXPECT_TRUE(object.contains("/Subtype /Type1\r\n/Name /F05\r\n/BaseFont /Helvetica\r\n")) << object.constData();
        } else {
            // The same font, its descriptor shared: widths only for the codes used.
            EXPECT_TRUE(object.contains("/BaseFont /Arial\r\n/FirstChar 33\r\n/LastChar 35\r\n/Widths [ 556 500 556  ]\r\n"))
                << object.constData();
            EXPECT_TRUE(object.contains("/FontDescriptor 41 0 R\r\n")) << object.constData();
        }
    }
    // A Cyrillic font keeps its page's letters and adds the Latin ones it lacks.
    TBRPdfFont cyrillic = PdfFont(Spec("DejaVu Sans", false, false, 204), pfhNameTrueType);
    // Привет is cf f0 e8 e2 e5 f2 in code page 1251. The page lacks ó as well, so Ł and ó take
    // 0x21 and 0x22, d stays 0x64, and ź takes 0x23.
    EXPECT_EQ(Runs(cyrillic, QStringLiteral("Привет Łódź")), (QStringList{"0:cff0e8e2e5f220", "1:2122", "0:64", "1:23"}));
    EXPECT_EQ(cyrillic.EncodingChars(1), (std::vector<char32_t>{U'Ł', U'ó', U'ź'}));
}

// A further encoding holds the 223 codes 33..255; the next character
// begins another, and a character keeps its code however often it comes.
TEST(PdfFonts, AFullEncodingStartsAnother)
{
    TBRPdfFont f = PdfFont(Spec("DejaVu Sans"), pfhNameTrueType);
    // Opens the very file the font resolved to, so the glyph test below matches what the font can
    // draw.
    const qv::FontFile face(f.trueType.file, f.trueType.fileIndex);
    const qv::CodePageTable& page = qv::CodePageChars(1252);
    QString text;
    int count = 0;
    // Collects the characters from Latin Extended-A up to the end of Cyrillic that the font draws
    // but code page 1252 lacks, so each one needs a code in a further encoding.
    for (char32_t ch = 0x100; ch < 0x530; ++ch)
        if (face.HasGlyph(ch) && std::find(page.begin(), page.end(), ch) == page.end()) {
            text += QString::fromUcs4(&ch, 1);
            ++count;
        }
    // More than two encodings' worth of characters, so at least three further encodings are
    // needed.
    ASSERT_GT(count, 2 * TBRPdfFont::ExtraCodes);
    const std::vector<TBRPdfTextRun> runs = f.Encode(text.normalized(QString::NormalizationForm_C));
    // A ceiling division. With 500 characters and 223 codes per encoding, (500 + 222) / 223 = 3
    // further encodings, which makes 4 with the base.
    EXPECT_EQ(f.EncodingCount(), 1 + (count + TBRPdfFont::ExtraCodes - 1) / TBRPdfFont::ExtraCodes);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].encoding, 1);
    // The first run fills encoding 1 completely, from code 33 to 255, before the next character
    // moves on to encoding 2.
    EXPECT_EQ(runs[0].bytes.size(), TBRPdfFont::ExtraCodes);
    EXPECT_EQ(static_cast<uint8_t>(runs[0].bytes.front()), 33);
    EXPECT_EQ(static_cast<uint8_t>(runs[0].bytes.back()), 255);
    EXPECT_EQ(runs[1].encoding, 2);
    EXPECT_EQ(static_cast<uint8_t>(runs[1].bytes.front()), 33);
    // Once more: the same codes, no further encoding.
    const int encodings = f.EncodingCount();
    // Encoding the same characters again finds their stored codes, so it gives the same bytes and
    // no new encoding.
    std::vector<TBRPdfTextRun> again = f.Encode(text);
    EXPECT_EQ(f.EncodingCount(), encodings);
    ASSERT_EQ(again.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(again[i].bytes, runs[i].bytes);
    EXPECT_EQ(f.EncodingChars(1).size(), static_cast<size_t>(TBRPdfFont::ExtraCodes));
}

// The standard fonts keep the characters every reader has widths for: code
// page 1252, most of Latin Extended-A and a few signs; the rest of a text in
// such a font is embedded instead.
TEST(PdfFonts, TheStandardFontsDrawTheirOwnCharactersOnly)
{
    struct Case {
        char32_t ch;
        bool drawn;
    } cases[] = {
        {U'A', true},  {U'ü', true},  {U'€', true},  {U'Ÿ', true},  {U'ł', true},  {U'ő', true},
        {U'ř', true},  {U'Ş', true},  {U'Ș', true},  {U'≤', true},  {U'Ĉ', false}, {U'ŀ', false},
        {U'Ж', false}, {U'Ω', false}, {U'✓', false}, {U'日', false}, {U'\t', false}, {0x00AD, true},
    };
    // Latin-1 characters, the 1252 extras, Latin Extended-A characters like ł, ő and ř, and signs
    // like ≤ and the soft hyphen are drawn. Ĉ, ŀ, other scripts and control characters like the
    // tab are not.
    for (const Case& c : cases)
        EXPECT_EQ(PdfStandardFontsDraw(c.ch), c.drawn) << std::hex << static_cast<uint32_t>(c.ch);
}
