// Lines of the PDF export written glyph by glyph: which lines take that way,
// how they are laid out, and the TrueType subsets their faces are embedded as.
#include "report/pdf_glyph_fonts.h"

#include "platform/font_files.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QRawFont>
#include <gtest/gtest.h>

namespace {

bool Installed(const char* family)
{
    return qv::FindFontFile(QLatin1String(family), false, false).family == QLatin1String(family);
}

TBRFontSpec Spec(const char* name, int height = 16, uint8_t style = 0)
{
    TBRFontSpec s;
    s.name = QLatin1String(name);
    s.height = height;
    s.style = style;
    return s;
}

QString Joined(const TBRPdfLine& line)
{
    QString all;
    for (const TBRPdfGlyph& g : line.glyphs)
        all += g.text;
    return all;
}

} // namespace

TEST(PdfGlyphFonts, OnlyTabsSoftHyphensArabicAndFallbackCharactersAreLaidOut)
{
    for (const char* family : {"Liberation Sans", "DejaVu Sans", "WenQuanYi Micro Hei"})
        if (!Installed(family))
            GTEST_SKIP() << family << " is not installed";
    struct Case {
        const char* font;
        const char* text;
        bool laidOut;
    } cases[] = {
        {"Arial", "Müller Jonas 1.251", false},
        {"Arial", "Wiśniewska Иванова Παπαδοπούλου", false}, // the face has them all
        {"Arial", "Zeit:\t12,5 s", true},
        {"Arial", "Lauf\u00ADzeit", true},
        {"Arial", "Erledigt ✓", true},                      // from a fallback face
        {"DejaVu Sans", "山田 日本語", true},
        {"WenQuanYi Micro Hei", "כהן", true},
        {"DejaVu Sans", "כהן", false},
        {"DejaVu Sans", "فاطمة", true},                     // joined by the page
    };
    for (const Case& c : cases)
        EXPECT_EQ(BRPdfNeedsLayout(Spec(c.font), QString::fromUtf8(c.text)), c.laidOut) << c.font << ": " << c.text;
}

TEST(PdfGlyphFonts, ALaidOutLineHidesSoftHyphensAndMovesTabsToTheStops)
{
    if (!Installed("Liberation Sans"))
        GTEST_SKIP() << "Liberation Sans is not installed";
    const TBRFontSpec arial = Spec("Arial");
    // A tab goes on to the next stop, 80 pixels at 96 per inch apart.
    const TBRPdfLine tab = BRPdfLaidOutLine(arial, 96, QStringLiteral("ab\tc"), false);
    ASSERT_EQ(tab.glyphs.size(), 3u);
    EXPECT_DOUBLE_EQ(tab.glyphs[2].x, 80.0);
    EXPECT_EQ(Joined(tab), QStringLiteral("abc"));
    // At 192 per inch the stops are as far apart on paper.
    EXPECT_DOUBLE_EQ(BRPdfLaidOutLine(arial, 192, QStringLiteral("ab\tc"), false).glyphs[2].x, 160.0);

    // Soft hyphens take no room and show nowhere, not even at the end.
    const QString hyphenated = QString::fromUtf8("Lauf\u00ADzeit\u00ADmes\u00ADsung\u00AD");
    const TBRPdfLine soft = BRPdfLaidOutLine(arial, 96, hyphenated, false);
    const TBRPdfLine plain = BRPdfLaidOutLine(arial, 96, QStringLiteral("Laufzeitmessung"), false);
    ASSERT_EQ(soft.glyphs.size(), plain.glyphs.size());
    for (size_t i = 0; i < soft.glyphs.size(); ++i) {
        EXPECT_EQ(soft.glyphs[i].glyph, plain.glyphs[i].glyph) << i;
        EXPECT_NEAR(soft.glyphs[i].x, plain.glyphs[i].x, 1e-6) << i;
    }
    EXPECT_NEAR(soft.width, plain.width, 1e-6);
    EXPECT_EQ(Joined(soft), QStringLiteral("Laufzeitmessung"));
}

TEST(PdfGlyphFonts, EveryGlyphKeepsTheCharactersItStandsFor)
{
    for (const char* family : {"Liberation Sans", "DejaVu Sans", "WenQuanYi Micro Hei"})
        if (!Installed(family))
            GTEST_SKIP() << family << " is not installed";
    // Fallback faces, a ligature of two letters (lam and alef), and the
    // Hebrew run placed right to left: read in logical order per run.
    const QString text = QString::fromUtf8("ok ✓ 日本 لا");
    const TBRPdfLine line = BRPdfLaidOutLine(Spec("Arial"), 96, text, false);
    QString all = Joined(line);
    for (const char* part : {"ok", "✓", "日本", "لا"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(part))) << part << " in " << all.toStdString();
    QStringList faces;
    for (const TBRPdfGlyph& g : line.glyphs)
        if (!faces.contains(g.face.familyName()))
            faces << g.face.familyName();
    EXPECT_GE(faces.size(), 3) << faces.join(QLatin1Char(',')).toStdString();
    // Left to right on the page.
    for (size_t i = 1; i < line.glyphs.size(); ++i)
        EXPECT_LE(line.glyphs[i - 1].x, line.glyphs[i].x);
}

// The subset holds the glyphs asked for, in their order, and the parts of
// composite glyphs; each draws exactly as in the face.
TEST(PdfGlyphFonts, ASubsetDrawsItsGlyphsAsTheFaceDoes)
{
    if (!Installed("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const qv::FontFileMatch match = qv::FindFontFile(QStringLiteral("DejaVu Sans"), false, false);
    const QRawFont face(match.path, 100);
    ASSERT_TRUE(face.isValid());
    std::vector<uint32_t> glyphs{0};
    for (char32_t ch : {U'Ä', U'g', U'✓', U'ǻ', U'ש'})
        glyphs.push_back(face.glyphIndexesForString(QString::fromUcs4(&ch, 1)).value(0));
    const QByteArray subset =
        BRPdfTrueTypeSubset([&face](const char* tag) { return face.fontTable(tag); }, glyphs);
    ASSERT_FALSE(subset.isEmpty());
    EXPECT_LT(subset.size(), 64 * 1024) << "a few glyphs, not the whole face";
    const QRawFont small(subset, 100);
    ASSERT_TRUE(small.isValid());
    // The composite glyphs' parts come after the glyphs asked for.
    const QByteArray maxp = small.fontTable("maxp");
    ASSERT_GE(maxp.size(), 6);
    EXPECT_GT((uint8_t(maxp[4]) << 8) | uint8_t(maxp[5]), static_cast<int>(glyphs.size()));
    for (size_t i = 1; i < glyphs.size(); ++i) {
        ASSERT_NE(glyphs[i], 0u) << i;
        const QPainterPath want = face.pathForGlyph(glyphs[i]);
        const QPainterPath got = small.pathForGlyph(static_cast<quint32>(i));
        EXPECT_FALSE(want.isEmpty()) << i;
        EXPECT_EQ(got.elementCount(), want.elementCount()) << i;
        EXPECT_EQ(got.boundingRect(), want.boundingRect()) << i;
        const auto a = face.advancesForGlyphIndexes(QList<quint32>{glyphs[i]}, QRawFont::UseDesignMetrics);
        const auto b = small.advancesForGlyphIndexes(QList<quint32>{static_cast<quint32>(i)}, QRawFont::UseDesignMetrics);
        EXPECT_EQ(a, b) << i;
    }
    // A face without TrueType outlines gives no subset.
    EXPECT_TRUE(BRPdfTrueTypeSubset([](const char*) { return QByteArray(); }, glyphs).isEmpty());
}

// A glyph with two texts (a shared shape) gets two codes, so that each reads
// back as typed; the same glyph and text keep their code.
TEST(PdfGlyphFonts, CodesStandForAGlyphAndItsText)
{
    if (!Installed("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    const QRawFont face(qv::FindFontFile(QStringLiteral("DejaVu Sans"), false, false).path, 50);
    TBRPdfGlyphFont font(face, false, false);
    ASSERT_TRUE(font.Usable());
    const uint32_t a = face.glyphIndexesForString(QStringLiteral("A")).value(0);
    const uint16_t latin = font.Code(a, QStringLiteral("A"));
    const uint16_t greek = font.Code(a, QString::fromUtf8("Α"));
    EXPECT_NE(latin, greek);
    EXPECT_EQ(font.Code(a, QStringLiteral("A")), latin);
    EXPECT_GT(font.Advance(latin), 600);
    EXPECT_LT(font.Advance(latin), 750);
    const std::vector<QByteArray> objects = font.Objects(7, 20);
    ASSERT_EQ(objects.size(), static_cast<size_t>(TBRPdfGlyphFont::ObjectCount));
    EXPECT_TRUE(objects[0].contains("/Subtype /Type0")) << objects[0].constData();
    EXPECT_TRUE(objects[0].contains("/Name /F07")) << objects[0].constData();
    EXPECT_TRUE(objects[0].contains("/DescendantFonts [21 0 R]")) << objects[0].constData();
    EXPECT_TRUE(objects[0].contains("/ToUnicode 24 0 R")) << objects[0].constData();
    EXPECT_TRUE(objects[1].contains("/CIDToGIDMap /Identity")) << objects[1].constData();
    EXPECT_TRUE(objects[2].contains("/FontFile2 23 0 R")) << objects[2].constData();
    // A made-up style is told apart from the face's own.
    EXPECT_TRUE(TBRPdfGlyphFont(face, true, true).SyntheticBold());
    EXPECT_TRUE(TBRPdfGlyphFont(face, true, true).SyntheticItalic());
    EXPECT_FALSE(TBRPdfGlyphFont(face, false, false).SyntheticBold());
}
