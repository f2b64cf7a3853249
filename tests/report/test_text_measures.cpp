// The kept text measures give exactly what Qt's metrics give for the same
// font and text, however they get there: the pages' bytes depend on every
// pixel of them.
#include "report/text_measures.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QTextLayout>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <gtest/gtest.h>

namespace {

TBRFontSpec Spec(const char* name, int height, uint8_t style = 0)
{
    TBRFontSpec s;
    s.name = QString::fromLatin1(name);
    s.height = height;
    s.style = style;
    return s;
}

TEST(TextMeasures, WidthsAreQtsForEveryFontAndText)
{
    const TBRFontSpec fonts[] = {
        Spec("Arial", 13),
        Spec("Arial", 16, fsBold),
        Spec("Times New Roman", 12, fsItalic | fsUnderline),
        Spec("Courier New", 13),
        Spec("No Such Font Here", 11),
    };
    const QString texts[] = {
        QString(),
        QStringLiteral("Runner 12345"),
        QStringLiteral("AVAWAY Te To Ty LTA 11 77"), // kerning pairs
        QStringLiteral("fi ffl office waffle"),       // ligatures where the face has them
        QStringLiteral("Ærøskøbing Müller Ñandú ß"),
        QStringLiteral("(12.345,67) -0,50"),
        QStringLiteral("first\nsecond"),
        QStringLiteral("e\u0301 a\u0308"),            // combining marks
        QStringLiteral("Wo\u00ADrd\u00A0end"),
        QStringLiteral("Zeit 12:34 \u65E5\u672C"),    // characters from another face
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12"), // right to left
        QStringLiteral("\u0141\u00F3d\u017A \u0219i \u021B"),
    };
    for (const int dpi : {96, 120}) {
        QImage device = brmeasure::ReferenceDevice(dpi);
        for (const TBRFontSpec& spec : fonts) {
            const QFont font = BRQFont(spec);
            const QFontMetrics screen(QFont(font, &device));
            QFont unhinted = font;
            unhinted.setHintingPreference(QFont::PreferNoHinting);
            const QFontMetricsF design(unhinted);
            for (const QString& text : texts) {
                SCOPED_TRACE((spec.name + QLatin1Char(' ') + QString::number(spec.height) + QStringLiteral(" at ")
                             + QString::number(dpi) + QStringLiteral(": ") + text).toStdString());
                // Twice: measured, then kept.
                for (int round = 0; round < 2; ++round) {
                    EXPECT_EQ(brmeasure::Width(dpi, spec, text), screen.horizontalAdvance(text));
                    EXPECT_EQ(brmeasure::DesignWidth(spec, text), design.horizontalAdvance(text));
                    EXPECT_EQ(brmeasure::PassingDesignWidth(spec, text), design.horizontalAdvance(text));
                    const brmeasure::Extent both = brmeasure::Extents(dpi, spec, text);
                    EXPECT_EQ(both.width, screen.horizontalAdvance(text));
                    EXPECT_EQ(both.design, design.horizontalAdvance(text));
                }
                if (brmeasure::FollowsDesign(dpi, spec, text))
                    EXPECT_EQ(brmeasure::Width(dpi, spec, text), qRound(brmeasure::DesignWidth(spec, text)));
            }
        }
    }
}

// A text that another face draws, or of another script, is measured with
// the screen metrics themselves.
TEST(TextMeasures, OnlyTheFontsOwnLatinGlyphsFollowTheDesignWidths)
{
    const TBRFontSpec arial = Spec("Arial", 13);
    EXPECT_FALSE(brmeasure::FollowsDesign(96, arial, QStringLiteral("Zeit \u65E5\u672C")));
    EXPECT_FALSE(brmeasure::FollowsDesign(96, arial, QStringLiteral("\u05E9\u05DC\u05D5\u05DD")));
    EXPECT_FALSE(brmeasure::FollowsDesign(96, arial, QStringLiteral("two\nlines")));
}

// More texts than a font keeps: the table starts again and every text,
// old or new, still measures as Qt does (texts that collide in one slot
// included).
TEST(TextMeasures, WidthsStayQtsPastAFullTable)
{
    const TBRFontSpec spec = Spec("Arial", 13);
    QImage device = brmeasure::ReferenceDevice(96);
    const QFont font = BRQFont(spec);
    const QFontMetrics screen(QFont(font, &device));
    QFont unhinted = font;
    unhinted.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF design(unhinted);
    auto text = [](int i) { return QStringLiteral("Runner %1").arg(i); };
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 10000; i += 1 + round * 6) {
            const QString t = text(i);
            const brmeasure::Extent e = brmeasure::Extents(96, spec, t);
            ASSERT_EQ(e.width, screen.horizontalAdvance(t)) << t.toStdString();
            ASSERT_EQ(e.design, design.horizontalAdvance(t)) << t.toStdString();
            ASSERT_EQ(brmeasure::DesignWidth(spec, t), e.design) << t.toStdString();
        }
}

// Texts of a face whose rules are pair kerning at most are summed pair by
// pair rather than shaped; for every face of the machine, in every style, the
// sums must be what shaping the whole text gives. The texts mix kerning
// pairs, digits, punctuation, accented letters and runs without any letter
// (which a face may kern by other rules than Latin text).
TEST(TextMeasures, DesignWidthsAreQtsForEveryInstalledFace)
{
    const QString letters = QStringLiteral("AVWYTLPFKRaefijlortvwy.,-:;'\"()/ 0123456789ÄÖÜäöüßéèçñøåÆŁłŒœŠšŸŽžĀĂąćĐ");
    const QString commons = QStringLiteral(" 0123456789.,-:;/()+%'\"*#&[]{}=<>?!|~@$€£×÷°±µ");
    std::mt19937 random(20261213);
    auto make = [&](const QString& from, int length) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += from.at(static_cast<qsizetype>(random() % from.size()));
        return t;
    };
    std::vector<QString> texts = {QStringLiteral("AVAWAY To Ty LT P. Yo 11 77 F, r. y."), QStringLiteral("(12.345,67) -0,50"),
                                  QStringLiteral("1.111 / 2.222"), QStringLiteral("T1 1T .T T. 7A"), QStringLiteral("x"),
                                  QStringLiteral("office waffle fjord fl ff")};
    for (int i = 0; i < 120; ++i)
        texts.push_back(make(i % 3 ? letters : commons, 1 + static_cast<int>(random() % 16)));

    int faces = 0;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        ++faces;
        for (const uint8_t style : {uint8_t(0), uint8_t(fsBold), uint8_t(fsItalic)}) {
            for (const int height : {11, 27}) {
                TBRFontSpec spec = Spec("", height, style);
                spec.name = family;
                QFont unhinted = BRQFont(spec);
                unhinted.setHintingPreference(QFont::PreferNoHinting);
                const QFontMetricsF design(unhinted);
                for (const QString& text : texts) {
                    ASSERT_EQ(brmeasure::DesignWidth(spec, text), design.horizontalAdvance(text))
                        << family.toStdString() << ' ' << height << " style " << int(style) << ": " << text.toStdString();
                    ASSERT_EQ(brmeasure::Extents(96, spec, text).design, design.horizontalAdvance(text))
                        << family.toStdString() << ' ' << height << " style " << int(style) << ": " << text.toStdString();
                }
            }
        }
    }
    EXPECT_GT(faces, 0);
}

// A face whose ligature rules join "ffi" or "fl" into one glyph: a text
// whose every pair was met before is still measured as shaping the whole
// text gives, in every face of the machine that has such rules, at several
// sizes. Summed pair by pair, "office" would come out a ligature short.
TEST(TextMeasures, LigaturesAreShapedWholeOnceTheirPairsAreKnown)
{
    const QString texts[] = {QStringLiteral("office"), QStringLiteral("waffle"), QStringLiteral("Schiffl"),
                             QStringLiteral("fjord"), QStringLiteral("affluent"), QStringLiteral("Griffin fifty")};
    // Glyphs of a text as Qt shapes it whole: fewer than its characters
    // where a ligature joins some.
    auto glyphs = [](const QFont& font, const QString& text) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        qsizetype n = 0;
        for (const QGlyphRun& run : layout.glyphRuns())
            n += run.glyphIndexes().size();
        return n;
    };
    QStringList faces; // with ligatures, by family
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin)) {
        for (const uint8_t style : {uint8_t(0), uint8_t(fsBold), uint8_t(fsItalic)}) {
            for (const int height : {11, 17, 27, 40}) {
                TBRFontSpec spec = Spec("", height, style);
                spec.name = family;
                QFont unhinted = BRQFont(spec);
                unhinted.setHintingPreference(QFont::PreferNoHinting);
                if (std::none_of(std::begin(texts), std::end(texts),
                                 [&](const QString& t) { return glyphs(unhinted, t) < t.size(); }))
                    continue;
                if (!faces.contains(family))
                    faces << family;
                const QFontMetricsF design(unhinted);
                for (const QString& text : texts) {
                    SCOPED_TRACE((family + QStringLiteral(" style ") + QString::number(style) + QStringLiteral(" at ") +
                                  QString::number(height) + QStringLiteral(": ") + text)
                                     .toStdString());
                    // every pair of the text first, on its own
                    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
                        const QString pair = text.mid(i, 2);
                        ASSERT_EQ(brmeasure::DesignWidth(spec, pair), design.horizontalAdvance(pair));
                    }
                    EXPECT_EQ(brmeasure::DesignWidth(spec, text), design.horizontalAdvance(text));
                    EXPECT_EQ(brmeasure::Extents(96, spec, text).design, design.horizontalAdvance(text));
                    EXPECT_EQ(brmeasure::PassingDesignWidth(spec, text), design.horizontalAdvance(text));
                }
            }
        }
    }
    if (faces.isEmpty())
        GTEST_SKIP() << "no installed face joins these texts into ligatures";
    std::cout << "faces with ligatures: " << faces.join(QStringLiteral(", ")).toStdString() << '\n';
}

} // namespace
