/*
 * Checks the two seven-segment display fonts under res/: registering and removing each file
 * through the program's font calls, and the shapes and widths of their glyphs. Each registration
 * test pairs every AddFontResource with a RemoveFontResource, either directly or through the
 * Registered guard, so no family is left registered for later tests; the first test asserts both
 * families are absent before it starts. The glyph tests load the files through QRawFont without
 * registering them, then compare advance widths and test the outline at the centre of each
 * segment. The last test draws sample lines in each registered family and can keep the pictures.
 */
#include "platform/fonts.h"
#include "tests/common/testenv.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtMath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

struct DisplayFont {
    const char* file;    // below the source tree's res/
    const char* family;
    // The lean in degrees that the segment test uses to shift its probe points; it is 0 for the
    // upright file.
    double slantDeg;     // the thick face leans like a stopwatch display
};

const DisplayFont kFonts[] = {
    {"DIGIRT__.TTF", "Digital Readout Thick", 8.0},
    {"digirtu.ttf", "Digital Readout Thick Upright", 0.0},
};

QString FontPath(const DisplayFont& f)
{
    // QV_SOURCE_DIR is fixed at build time, so the path is absolute whatever the working
    // directory.
    return QStringLiteral(QV_SOURCE_DIR "/res/") + QLatin1String(f.file);
}

// Every character the displays write in these fonts: times, dash texts,
// separators, "-UNGUELTIG-", "FEHLER", the unused-stage "X" and speeds.
const QString kDisplayChars = QStringLiteral(
    "0123456789:\u2019'.,- XUNGLTIEQVKeindatvorhd/mkKFHR");

// Segments a..g of a digit, as the usual letters of a seven-segment cell.
const char* const kDigitSegments[10] = {
    "abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg",
};

// Centre of each segment in font units (baseline y = 0, y upwards), in the
// upright cell the fonts are drawn on.
QPointF SegmentCentre(char seg)
{
    // The cell spans x 120..480 with its centre at 300; horizontal bars sit at y 50, 360 and 670,
    // and vertical bars at the midpoints between them. For example, 'b' is at (480, 515) and 'c'
    // is at (480, 205).
    const double l = 120, r = 480, c = 300, bottom = 50, mid = 360, top = 670;
    switch (seg) {
    case 'a': return {c, top};
    case 'b': return {r, (mid + top) / 2};
    case 'c': return {r, (bottom + mid) / 2};
    case 'd': return {c, bottom};
    case 'e': return {l, (bottom + mid) / 2};
    case 'f': return {l, (mid + top) / 2};
    // Only 'g', the middle bar, reaches here; its centre is (300, 360).
    default:  return {c, mid};
    }
}

// One registration for the length of a test, removed even when it fails.
class Registered {
public:
    // count_ keeps what AddFontResource returned, which is 0 when the file could not be
    // registered.
    explicit Registered(const QString& path) : path_(path), count_(qv::AddFontResource(path)) {}
    ~Registered()
    {
        // Removes only when this guard added something, so a failed registration removes nothing.
        if (count_ > 0)
            qv::RemoveFontResource(path_);
    }
    int count() const { return count_; }

private:
    QString path_;
    int count_;
};

} // namespace

TEST(Fonts, EachFileRegistersExactlyItsFamilyAndGoesAgain)
{
    for (const auto& f : kFonts) {
        SCOPED_TRACE(f.file);
        const QString family = QLatin1String(f.family);
        // Precondition: the family must be neither installed on the machine nor left registered by
        // an earlier test, or the removal checks below would prove nothing.
        ASSERT_FALSE(qv::FontFamilyAvailable(family));

        // One file adds exactly one family, matching the single-entry list on the next line.
        ASSERT_EQ(qv::AddFontResource(FontPath(f)), 1);
        EXPECT_EQ(qv::RegisteredFontFamilies(FontPath(f)), QStringList{family});
        EXPECT_TRUE(qv::FontFamilyAvailable(family));
        EXPECT_TRUE(qv::FontFamilyAvailable(family.toUpper()));
        // A font asked for by family name is this one, not a substitute.
        EXPECT_EQ(QFontInfo(QFont(family, 20)).family(), family);

        EXPECT_TRUE(qv::RemoveFontResource(FontPath(f)));
        EXPECT_FALSE(qv::FontFamilyAvailable(family));
        EXPECT_TRUE(qv::RegisteredFontFamilies(FontPath(f)).isEmpty());
        // With the only registration gone, a second removal finds nothing and returns false.
        EXPECT_FALSE(qv::RemoveFontResource(FontPath(f)));
        // Once removed, the family falls back to a substitute.
        EXPECT_NE(QFontInfo(QFont(family, 20)).family(), family);
    }
}

TEST(Fonts, BothFamiliesCanBeRegisteredTogether)
{
    // Destructors run in reverse order at the end of the scope, even after a failed assertion, so
    // both registrations are undone.
    Registered thick(FontPath(kFonts[0]));
    Registered upright(FontPath(kFonts[1]));
    ASSERT_EQ(thick.count(), 1);
    ASSERT_EQ(upright.count(), 1);
    EXPECT_TRUE(qv::FontFamilyAvailable(QLatin1String(kFonts[0].family)));
    EXPECT_TRUE(qv::FontFamilyAvailable(QLatin1String(kFonts[1].family)));
}

TEST(Fonts, RegisteringTwiceNeedsTwoRemovals)
{
    const QString path = FontPath(kFonts[1]);
    const QString family = QLatin1String(kFonts[1].family);
    // Adding the same file again still returns 1, and registrations are counted: the first removal
    // leaves the family available, and only the second takes it away.
    ASSERT_EQ(qv::AddFontResource(path), 1);
    ASSERT_EQ(qv::AddFontResource(path), 1);
    EXPECT_TRUE(qv::RemoveFontResource(path));
    EXPECT_TRUE(qv::FontFamilyAvailable(family));
    EXPECT_TRUE(qv::RemoveFontResource(path));
    EXPECT_FALSE(qv::FontFamilyAvailable(family));
}

TEST(Fonts, RemovalFindsTheFileUnderAnotherSpelling)
{
    const QString family = QLatin1String(kFonts[0].family);
    ASSERT_EQ(qv::AddFontResource(FontPath(kFonts[0])), 1);
    // The doubled slash and "./" spell the same file differently, so removal must compare
    // normalised paths.
    EXPECT_TRUE(qv::RemoveFontResource(QStringLiteral(QV_SOURCE_DIR "//res/./DIGIRT__.TTF")));
    EXPECT_FALSE(qv::FontFamilyAvailable(family));
}

TEST(Fonts, MissingOrBrokenFilesAddNothingAndBreakNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notAFont = dir.filePath(QStringLiteral("broken.ttf"));
    ASSERT_TRUE(qvtest::WriteFile(notAFont, "this is no font at all\n"));
    const QString truncated = dir.filePath(QStringLiteral("truncated.ttf"));
    {
        QFile in(FontPath(kFonts[1]));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(qvtest::WriteFile(truncated, in.read(64)));
    }
    // Empty path, missing file, a folder, a text file and the first 64 bytes of a real font: each
    // must register nothing.
    const QString cases[] = {
        QString(),
        dir.filePath(QStringLiteral("res/DIGIRT__.TTF")),  // missing
        dir.path(),                                        // a folder
        notAFont,
        truncated,
    };
    // Comparing the family count before and after shows that the failed calls left no partial
    // entry behind.
    const int familiesBefore = QFontDatabase::families().size();
    for (const auto& path : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(qv::AddFontResource(path), 0);
        EXPECT_FALSE(qv::RemoveFontResource(path));
        EXPECT_TRUE(qv::RegisteredFontFamilies(path).isEmpty());
    }
    EXPECT_EQ(QFontDatabase::families().size(), familiesBefore);
    EXPECT_FALSE(qv::FontFamilyAvailable(QStringLiteral("Digital Readout Thick")));
    EXPECT_FALSE(qv::FontFamilyAvailable(QString()));

    // The display still draws its text, in whatever the substitute is.
    QFont substitute(QStringLiteral("Digital Readout Thick"));
    substitute.setPixelSize(33);
    // Text asked for in the missing family still gets a positive width from whatever font
    // substitutes for it.
    EXPECT_GT(QFontMetrics(substitute).horizontalAdvance(QStringLiteral("00:00'00''000")), 0);
}

TEST(Fonts, EveryDisplayCharacterHasAGlyph)
{
    for (const auto& f : kFonts) {
        SCOPED_TRACE(f.file);
        // QRawFont reads the file directly at 100 px, so no registration is needed.
        const QRawFont raw(FontPath(f), 100);
        ASSERT_TRUE(raw.isValid());
        EXPECT_EQ(raw.familyName(), QLatin1String(f.family));
        for (QChar ch : kDisplayChars) {
            SCOPED_TRACE(QString(ch).toStdString());
            EXPECT_TRUE(raw.supportsCharacter(ch));
        }
        // Every letter and digit is drawn, not just mapped to an empty glyph.
        for (char32_t ch = 0x21; ch < 0x7f; ++ch) {
            const auto glyphs = raw.glyphIndexesForString(QString(QChar(ch)));
            ASSERT_EQ(glyphs.size(), 1);
            EXPECT_NE(glyphs[0], 0u) << char(ch);
            EXPECT_FALSE(raw.pathForGlyph(glyphs[0]).isEmpty()) << char(ch);
        }
    }
}

TEST(Fonts, DigitsShareOneWidthAndSeparatorsAreNarrow)
{
    // Equal digit widths keep a running time from jittering.
    for (const auto& f : kFonts) {
        SCOPED_TRACE(f.file);
        const QRawFont raw(FontPath(f), 100);
        // Width of a single character: the x part of the first glyph's advance.
        auto advance = [&](QChar ch) {
            const auto g = raw.glyphIndexesForString(QString(ch));
            return raw.advancesForGlyphIndexes(g).at(0).x();
        };
        const qreal digit = advance(QLatin1Char('0'));
        // The dash and the space share the digits' width, so placeholder lines such as "--:--"
        // line up with real times.
        for (QChar ch : QStringLiteral("123456789- "))
            EXPECT_DOUBLE_EQ(advance(ch), digit) << QString(ch).toStdString();
        // Separators must be narrower than half a digit, for example under 30 px if a digit is 60
        // px wide.
        for (QChar ch : QStringLiteral(":.,'\u2019"))
            EXPECT_LT(advance(ch), digit / 2) << QString(ch).toStdString();
    }
}

TEST(Fonts, DigitsLightTheirSevenSegments)
{
    for (const auto& f : kFonts) {
        SCOPED_TRACE(f.file);
        // At 1000 px one pixel is one font unit.
        const QRawFont raw(FontPath(f), 1000);
        ASSERT_TRUE(raw.isValid());
        // Horizontal shift per font unit of height; tan(8°) ≈ 0.1405 for the thick face and 0 for
        // the upright one.
        const double slant = qTan(qDegreesToRadians(f.slantDeg));
        for (int digit = 0; digit < 10; ++digit) {
            const auto glyph = raw.glyphIndexesForString(QString::number(digit)).at(0);
            const QPainterPath path = raw.pathForGlyph(glyph);
            for (char seg : QByteArray("abcdefg")) {
                const QPointF c = SegmentCentre(seg);
                // The path is y-down from the baseline; the lean is about mid-height.
                const QPointF at(c.x() + (c.y() - 360) * slant, -c.y());
                // Digit 1 lists "bc", so only b and c must lie inside the outline, and a, d, e, f
                // and g must lie outside it.
                const bool lit = std::strchr(kDigitSegments[digit], seg) != nullptr;
                EXPECT_EQ(path.contains(at), lit) << "digit " << digit << " segment " << seg;
            }
        }
    }
}

TEST(Fonts, StopwatchSampleRendersInTheRegisteredFamily)
{
    // QV_FONT_SAMPLE_DIR keeps the pictures for a look by eye.
    const QString sampleDir = qEnvironmentVariable("QV_FONT_SAMPLE_DIR");
    const QString text = QStringLiteral("00:01\u201915\u2019\u2019250");
    for (const auto& f : kFonts) {
        SCOPED_TRACE(f.file);
        Registered reg(FontPath(f));
        ASSERT_EQ(reg.count(), 1);
        // Checks that the registered family itself is matched, not a substitute, before anything
        // is drawn.
        QFont font(QLatin1String(f.family));
        font.setPixelSize(120);
        ASSERT_EQ(QFontInfo(font).family(), QLatin1String(f.family));

        const QStringList lines = {text, QStringLiteral("--:--\u2019--\u2019\u2019---"),
                                   QStringLiteral("-UNGUELTIG- FEHLER X"),
                                   QStringLiteral("0123456789 ABCDEFGHIJKLM"),
                                   QStringLiteral("NOPQRSTUVWXYZ abcdefghijklm"),
                                   QStringLiteral("nopqrstuvwxyz .,:'\"!?+=/%")};
        const QFontMetrics fm(font);
        int width = 0;
        for (const auto& l : lines)
            width = std::max(width, fm.horizontalAdvance(l));
        // The widest line plus 20 px of margin on each side, and every line's height plus 40 px in
        // total.
        QImage img(width + 40, int(lines.size()) * fm.height() + 40, QImage::Format_RGB32);
        img.fill(Qt::black);
        {
            QPainter p(&img);
            p.setFont(font);
            p.setPen(QColor(0, 200, 0));
            // The first baseline is one ascent below the 20 px top margin.
            int y = 20 + fm.ascent();
            for (const auto& l : lines) {
                p.drawText(20, y, l);
                y += fm.height();
            }
        }
        // Something green was drawn on the first line.
        bool drawn = false;
        // Scans the row halfway between the top of the first line and its baseline for a green
        // value above 100. The pen is green 200 on a black background, so any drawn pixel passes.
        for (int x = 0; x < img.width() && !drawn; ++x)
            drawn = QColor(img.pixel(x, 20 + fm.ascent() / 2)).green() > 100;
        EXPECT_TRUE(drawn);
        // Pictures are saved only when the environment variable names a folder.
        if (!sampleDir.isEmpty())
            img.save(sampleDir + QLatin1Char('/') + QLatin1String(f.file) + QStringLiteral(".png"));
    }
}
