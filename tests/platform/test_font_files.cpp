// Font files: which installed file draws a family, and the figures read from
// it, whichever release of the Liberation and DejaVu fonts the machine has.
#include "platform/font_files.h"

#include "platform/exceptions.h"
#include "tests/common/test_fonts.h"
#include "tests/common/truetype_tables.h"
#include "tests/common/testenv.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Folders from which the installed system fonts are read directly; each ends in a slash so a file
// name can be appended. When a file is not there, the test stops at its emptiness check.
const QString kLiberation = QStringLiteral("/usr/share/fonts/truetype/liberation/");
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

// A font collection holding the given single fonts: each font's table
// offsets are moved by where the font lands in the collection.
QByteArray MakeCollection(const QList<QByteArray>& fonts)
{
    // The collection header is a 4-byte tag, a 4-byte version and a 4-byte font count, then one
    // 4-byte offset per font; for two fonts that is 12 + 8 = 20 bytes.
    const int headerSize = 12 + 4 * static_cast<int>(fonts.size());
    QByteArray out(headerSize, '\0');
    std::memcpy(out.data(), "ttcf", 4);
    qToBigEndian<uint32_t>(0x00010000, out.data() + 4);
    qToBigEndian<uint32_t>(static_cast<uint32_t>(fonts.size()), out.data() + 8);
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        // Each face starts on a 4-byte boundary. The 20-byte header needs no padding, and the
        // second face starts at the first multiple of 4 after the first face's bytes.
        while (out.size() % 4)
            out.append('\0');
        const uint32_t base = static_cast<uint32_t>(out.size());
        // Stores this face's start in offset slot i of the header.
        qToBigEndian<uint32_t>(base, out.data() + 12 + 4 * i);
        // A copy, so shifting the offsets leaves the caller's font bytes unchanged.
        QByteArray f = fonts[i];
        // The table count is at byte 4 of the font's own header. Its table directory starts at
        // byte 12 with 16-byte records, and each record's offset field is at byte 8.
        const int tables = qFromBigEndian<uint16_t>(f.constData() + 4);
        for (int t = 0; t < tables; ++t) {
            char* entry = f.data() + 12 + 16 * t + 8;
            // Offsets in a single font count from that font's start, but in a collection they
            // count from the file's start. For example, a table at 1000 in a face placed at 20
            // moves to 1020.
            qToBigEndian<uint32_t>(qFromBigEndian<uint32_t>(entry) + base, entry);
        }
        out += f;
    }
    return out;
}

} // namespace

TEST(FontFiles, FamiliesAndStylesFindTheirFiles)
{
    // The family as asked, including odd spacing and case, the bold and italic flags, and the
    // expected file name without its folder.
    struct Case { const char* family; bool bold, italic; const char* file; };
    const Case cases[] = {
        {"Liberation Sans", false, false, "LiberationSans-Regular.ttf"},
        {"Liberation Sans", true, false, "LiberationSans-Bold.ttf"},
        {"Liberation Sans", false, true, "LiberationSans-Italic.ttf"},
        {"Liberation Sans", true, true, "LiberationSans-BoldItalic.ttf"},
        {"  liberation serif ", false, false, "LiberationSerif-Regular.ttf"},
        {"DejaVu Sans", false, true, "DejaVuSans-Oblique.ttf"},
        {"DejaVu Sans Mono", true, false, "DejaVuSansMono-Bold.ttf"},
        // Families a report names on another system get their metric twins.
        {"Arial", true, false, "LiberationSans-Bold.ttf"},
        {"Times New Roman", false, true, "LiberationSerif-Italic.ttf"},
        {"Courier New", false, false, "LiberationMono-Regular.ttf"},
    };
    // Only the file name is compared, so the folder the configuration found does not matter. The
    // index must be 0 because each of these files holds a single font.
    for (const Case& c : cases) {
        const qv::FontFileMatch m = qv::FindFontFile(QString::fromLatin1(c.family), c.bold, c.italic);
        EXPECT_EQ(QFileInfo(m.path).fileName(), QString::fromLatin1(c.file)) << c.family;
        EXPECT_EQ(m.index, 0) << c.family;
    }
    // A family nobody has still draws with something.
    const qv::FontFileMatch missing = qv::FindFontFile(QStringLiteral("No Such Family Qv"), false, false);
    // The fallback must be an existing file, and it must report a family other than the one asked
    // for.
    EXPECT_TRUE(QFileInfo(missing.path).isFile());
    EXPECT_NE(missing.family, QStringLiteral("No Such Family Qv"));
}

TEST(FontFiles, FiguresComeFromTheFontTables)
{
    // Whatever release of these families the machine has: the figures are
    // compared with the tables of the very file the configuration chose.
    struct Case { const char* family; bool bold, italic; };
    // Italic faces are included so that the check on the sign of the italic angle has both
    // outcomes.
    const Case cases[] = {
        {"Liberation Sans", false, false},
        {"Liberation Sans", true, true},
        {"Liberation Serif", false, false},
        {"DejaVu Sans", false, true},
    };
    // "A", "ü", "W", " ", "€", and a CJK character none of them has (the missing-glyph box)
    const char32_t chars[] = {U'A', U'\u00FC', U'W', U' ', U'\u20AC', U'\u4E00'};
    // The figures of the releases Debian 12 installs with the project's
    // dependencies, known by the file's checksum: they hold the reader above
    // to what the fonts' own tools print.
    struct Known {
        // Matched against the file's checksum adjustment to recognise one particular release. Rows
        // that match no installed file are skipped, so other releases are checked only against
        // their own tables.
        uint32_t checksum;
        int ascender, descender;
        qv::FontBox box;
        int familyClass;
        double italic;
        int advances[6];
    };
    const Known known[] = {
        {0x9199c761, 1854, -434, {-416, -621, 2151, 1864}, 0x805, 0.0, {1366, 1139, 1933, 569, 1139, 748}},
        {0x0b27a77d, 1854, -434, {-428, -621, 2311, 2109}, 0x805, -12.0, {1479, 1251, 1933, 569, 1139, 748}},
        {0x95d2924b, 1825, -443, {-362, -621, 2062, 2010}, 0x105, 0.0, {1479, 1024, 1933, 512, 1024, 748}},
        {0xc0b09bb8, 1901, -483, {-2080, -717, 3398, 2187}, 0, -11.0, {1401, 1298, 2025, 651, 1303, 1229}},
    };
    for (const Case& c : cases) {
        const qv::FontFileMatch m = qv::FindFontFile(QString::fromLatin1(c.family), c.bold, c.italic);
        SCOPED_TRACE(m.path.toStdString());
        // A second reader from the test helpers opens the same file and face. FontFile must give
        // the same answer as it for every figure.
        const qvtest::TrueTypeTables t(m.path, m.index);
        ASSERT_TRUE(t.ok());
        qv::FontFile f(m);
        EXPECT_EQ(f.UnitsPerEm(), t.unitsPerEm());
        EXPECT_EQ(f.Ascender(), t.ascender());
        EXPECT_EQ(f.Descender(), t.descender());
        EXPECT_LT(f.Descender(), 0);
        const qv::FontBox b = f.BBox();
        EXPECT_EQ(b.xMin, t.xMin());
        EXPECT_EQ(b.yMin, t.yMin());
        EXPECT_EQ(b.xMax, t.xMax());
        EXPECT_EQ(b.yMax, t.yMax());
        EXPECT_EQ(f.FamilyClass(), t.familyClass());
        EXPECT_DOUBLE_EQ(f.ItalicAngle(), t.italicAngle());
        // Italic faces lean with a negative angle and upright ones have angle 0, so the sign
        // follows the italic flag.
        EXPECT_EQ(f.ItalicAngle() < 0, c.italic);
        for (char32_t ch : chars) {
            EXPECT_EQ(f.Advance(ch), t.advance(ch)) << std::hex << static_cast<uint32_t>(ch);
            // Every character, including ones a font lacks, must give a positive width, because
            // unmapped characters are drawn with the missing-glyph box.
            EXPECT_GT(f.Advance(ch), 0) << std::hex << static_cast<uint32_t>(ch);
        }
        for (const Known& k : known) {
            if (k.checksum != t.checksumAdjustment())
                continue;
            EXPECT_EQ(t.unitsPerEm(), 2048);
            EXPECT_EQ(t.ascender(), k.ascender);
            EXPECT_EQ(t.descender(), k.descender);
            EXPECT_EQ(t.xMin(), k.box.xMin);
            EXPECT_EQ(t.yMin(), k.box.yMin);
            EXPECT_EQ(t.xMax(), k.box.xMax);
            EXPECT_EQ(t.yMax(), k.box.yMax);
            EXPECT_EQ(t.familyClass(), k.familyClass);
            EXPECT_DOUBLE_EQ(t.italicAngle(), k.italic);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(t.advance(chars[i]), k.advances[i]) << i;
        }
        // The CJK character maps to glyph 0 in each of these fonts, so its advance is the width of
        // the missing-glyph box.
        ASSERT_EQ(t.glyph(U'\u4E00'), 0);
        // Shows that 'A' is looked up through the character map and does not also fall to glyph 0.
        EXPECT_NE(f.Advance(U'A'), f.Advance(U'\u4E00')) << "A is a glyph of its own";
        EXPECT_TRUE(f.IsSingleTrueType());
        EXPECT_FALSE(f.SymbolEncoded());
    }
}

TEST(FontFiles, OnlyASingleTrueTypeFontCountsAsOne)
{
    // The folder and the files written into it are deleted when the test ends.
    QTemporaryDir dir;
    const QByteArray sans = qvtest::ReadFile(kLiberation + QStringLiteral("LiberationSans-Regular.ttf"));
    const QByteArray mono = qvtest::ReadFile(kDejaVu + QStringLiteral("DejaVuSansMono.ttf"));
    ASSERT_FALSE(sans.isEmpty());
    ASSERT_FALSE(mono.isEmpty());

    const QString ttc = dir.filePath(QStringLiteral("pair.ttc"));
    ASSERT_TRUE(qvtest::WriteFile(ttc, MakeCollection({sans, mono})));
    // Each face of the collection reads as its own font, yet none is a single file.
    qv::FontFile first(ttc, 0), second(ttc, 1);
    const qvtest::TrueTypeTables firstTables(ttc, 0), secondTables(ttc, 1);
    ASSERT_TRUE(firstTables.ok() && secondTables.ok());
    EXPECT_EQ(first.Advance(U'A'), firstTables.advance(U'A'));
    EXPECT_EQ(second.Advance(U'A'), secondTables.advance(U'A'));
    // The two faces have different widths for 'A', which proves that index 1 reaches the second
    // face's tables, whose offsets MakeCollection shifted.
    EXPECT_NE(first.Advance(U'A'), second.Advance(U'A')) << "each face answers for itself";
    EXPECT_FALSE(first.IsSingleTrueType());
    EXPECT_FALSE(second.IsSingleTrueType());
    // Bytes gives the whole collection file, not just the chosen face.
    EXPECT_EQ(first.Bytes().size(), QFileInfo(ttc).size());

    // Compact outlines are no TrueType outlines, though their figures read the same way.
    const QString otf = dir.filePath(QStringLiteral("compact.otf"));
    ASSERT_TRUE(qvtest::WriteFile(otf, qvtest::CompactFont()));
    qv::FontFile compact(otf);
    EXPECT_EQ(compact.UnitsPerEm(), 1000);
    EXPECT_EQ(compact.Advance(U'A'), 600);
    EXPECT_EQ(compact.Ascender(), 800);
    EXPECT_FALSE(compact.IsSingleTrueType());

    const QString plain = dir.filePath(QStringLiteral("copy.ttf"));
    ASSERT_TRUE(qvtest::WriteFile(plain, sans));
    qv::FontFile copy(plain);
    EXPECT_TRUE(copy.IsSingleTrueType());
    // A plain copy of a single font counts as single, and Bytes gives the file back unchanged.
    EXPECT_EQ(copy.Bytes(), sans);
}

TEST(FontFiles, SymbolFontsAnswerForTheirCodes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("symbol.otf"));
    ASSERT_TRUE(qvtest::WriteFile(path, qvtest::SymbolFont()));
    qv::FontFile f(path);
    EXPECT_TRUE(f.SymbolEncoded());
    // In a symbol-encoded font, plain character codes are looked up in its own encoding. So 'A'
    // and ' ' get their own widths, while 'B', which the font lacks, gets the missing glyph's
    // width.
    EXPECT_EQ(f.Advance(U'A'), 600);
    EXPECT_EQ(f.Advance(U' '), 250);
    EXPECT_EQ(f.Advance(U'B'), 500); // the missing-glyph box
}

TEST(FontFiles, WhatIsNoFontRaisesWithTheFileName)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.ttf"));
    // The first path exists but holds 400 bytes that are no font; the second path does not exist.
    // Both must raise.
    ASSERT_TRUE(qvtest::WriteFile(junk, QByteArray(400, 'x')));
    for (const QString& path : {junk, dir.filePath(QStringLiteral("absent.ttf"))}) {
        try {
            qv::FontFile f(path);
            // ADD_FAILURE, unlike FAIL, does not return from the test, so the loop still tries the
            // second path.
            ADD_FAILURE() << "opened " << path.toStdString();
        } catch (const qv::Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(path + QStringLiteral(": "))) << e.what();
            // The message must carry some text after the "path: " prefix, not just the prefix
            // itself.
            EXPECT_GT(e.Message().size(), path.size() + 2) << e.what();
        }
    }
}
