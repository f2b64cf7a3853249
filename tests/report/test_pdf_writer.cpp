// The PDF document filter driven directly through the export calls, its
// documents read back by the PDF tools.
#include "report/pdf_writer.h"

#include "platform/font_files.h"
#include "platform/format.h"
#include "platform/round.h"
#include "report/shapes.h"
#include "tests/common/testenv.h"
#include "tests/report/pdf_test_util.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <clocale>
#include <gtest/gtest.h>
#include <functional>
#include <random>

namespace {

using brtest::ExpectQpdfClean;
using brtest::PdfObjects;
using brtest::PageContent;
using brtest::RunPdfTool;

// The zone offset of 3600 seconds must show as +01'00' in the information dictionary. A fixed date
// keeps the bytes of every run the same, which the locale test relies on when it compares whole
// documents.
const QDateTime FixedDate(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(3600));

// A4, started, page 1 opened, with a fixed date.
struct Doc {
    // The handling defaults to pfhStandard, unlike the filter's own default of pfhNameTrueType,
    // which NamesAndDescription checks. The file name goes straight to the filter; tests that read
    // the bytes back leave it empty.
    explicit Doc(TBRPdfFontHandling handling = pfhStandard, const QString& file = QString()) : f(file)
    {
        f.FontHandling = handling;
        f.CreationDate = FixedDate;
        // 2100 × 2970 is A4 in tenths of a millimetre. 2100 / 254 × 72 ≈ 595.3 and 2970 / 254 × 72
        // ≈ 841.9 give the 595 × 842 media box that the smallest-document test expects.
        f.Start(2100, 2970, TBRFont());
        // Page 1 is opened here so that items can go straight onto it.
        f.NewPage();
    }
    void Text(double x, double y, const QString& text, TAlignment a = TAlignment::taLeftJustify,
              const TBRFont& font = TBRFont())
    {
        // Every text goes through TextOut, with the default font unless one is given. The one-text
        // test shows that default as /F00 at 9.75 points.
        f.TextOut(x, y, font, clWhite, a, text, false);
    }
    void Shape(TBRShapeType kind, QRect r, TBRPenSpec pen, TBRBrushSpec brush)
    {
        TBRShape s;
        s.Shape = kind;
        s.Pen = pen;
        s.Brush = brush;
        // The bounds come from the rectangle, and GraphicItem also gets its top-left corner, so
        // each test states the rectangle only once.
        s.SetBounds(r.x(), r.y(), r.width(), r.height());
        f.GraphicItem(r.x(), r.y(), &s);
    }
    QByteArray Finish()
    {
        f.Finish();
        // The document is finished before its bytes are taken through CheckedBuffer, with
        // "document" as the label it is given.
        return brtest::CheckedBuffer(f, "document");
    }
    TBRPDFDocumentFilter f;
};

// Style takes flags such as fsBold or fsItalic; zero means plain.
TBRFont Font(const char* name, int size, uint8_t style = 0)
{
    TBRFont font(QString::fromUtf8(name), size);
    font.Style = style;
    return font;
}

// A picture whose bytes hardly repeat: its LZW codes run through every width
// and past a table reset.
QImage Noise(int w, int h, unsigned seed)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The seeded generator gives the same picture on every run, so expectations stay stable. Each
    // pixel takes three draws, one per channel.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF));
    return img;
}

// Rows of pdffonts: name, type, embedded.
struct FontRow {
    QString name, type;
    bool embedded = false;
};

std::vector<FontRow> Fonts(const QByteArray& pdf)
{
    // pdffonts prints a heading, a line of dashes and one row per font.
    const QStringList lines = QString::fromUtf8(RunPdfTool("pdffonts", pdf).out).split(QLatin1Char('\n'));
    std::vector<FontRow> rows;
    // With fewer than two lines there is no dash line, so no row can be read.
    if (lines.size() < 2)
        return rows;
    // Columns as the dashes under the heading mark them.
    std::vector<std::pair<int, int>> cols;
    const QString dashes = lines[1];
    // Each run of dashes gives a column's start and width. Values with spaces inside, such as the
    // type "Type 1", then stay in one column, where splitting on blanks would cut them.
    for (int i = 0; i < dashes.size();) {
        if (dashes[i] != QLatin1Char('-')) {
            ++i;
            continue;
        }
        int j = i;
        while (j < dashes.size() && dashes[j] == QLatin1Char('-'))
            ++j;
        cols.emplace_back(i, j - i);
        i = j;
    }
    for (int l = 2; l < lines.size(); ++l) {
        // Blank lines are skipped. So is a table with fewer than four columns, since column 3
        // holds the embedded flag.
        if (lines[l].trimmed().isEmpty() || cols.size() < 4)
            continue;
        auto col = [&](int c) { return lines[l].mid(cols[c].first, cols[c].second).trimmed(); };
        // Columns 0, 1 and 3 are the name, the type and the embedded yes/no. Column 2 is not read.
        rows.push_back({col(0), col(1), col(3) == QLatin1String("yes")});
    }
    return rows;
}

} // namespace

TEST(BRPdfWriter, OneTextMakesTheSmallestDocument)
{
    Doc d;
    d.Text(200, 300, QStringLiteral("Hallo"));
    const QByteArray pdf = d.Finish();
    const auto objects = PdfObjects(pdf);
    // One text in one standard font gives eight objects. The catalog points to outlines 2 and page
    // tree 3, the tree lists page 4, whose content is 5, the font /F00 is 6 and the procedure set
    // is 8.
    ASSERT_EQ(objects.size(), 8u);
    EXPECT_EQ(objects.at(1), QByteArray("<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/Outlines 2 0 R\r\n"
                                        "/ViewerPreferences << /HideToolbar false /FitWindow true >>\r\n>>\r\n"));
    EXPECT_EQ(objects.at(2), QByteArray("<<\r\n/Type /Outlines\r\n/Count 0\r\n>>\r\n"));
    EXPECT_EQ(objects.at(3), QByteArray("<<\r\n/Type /Pages\r\n/Count 1\r\n/Kids [4 0 R]\r\n/MediaBox [0 0 595 842]\r\n"
                                        "/Resources << \r\n/Font << \r\n  /F00 6 0 R \r\n  >>\r\n/ProcSet 8 0 R\r\n>>\r\n>>\r\n"));
    EXPECT_EQ(objects.at(4), QByteArray("<<\r\n/Type /Page\r\n/Parent 3 0 R\r\n/Contents 5 0 R\r\n"
                                        "/MediaBox [0 0 595 842]\r\n>>\r\n"));
    // The font object is checked only for its subtype, resource name and base font, not in full.
    EXPECT_TRUE(objects.at(6).contains("/Subtype /Type1\r\n/Name /F00\r\n/BaseFont /Helvetica\r\n"));
    EXPECT_EQ(objects.at(8), QByteArray("[/PDF /Text]\r\n"));
    const QByteArray content = PageContent(objects, 0);
    // The position numbers are left open. The pattern pins one BT/ET block with a black fill
    // colour, /F00 at 9.75 points, a plain text matrix and a single Tj.
    static const QRegularExpression text(QStringLiteral(
        "^BT\r\n0.00 0.00 0.00 rg\r\n/F00 9.75 Tf\r\n 1 0 0 1 [\\d.]+ [\\d.]+ Tm \\(Hallo\\) Tj\r\nET\r\n$"));
    EXPECT_TRUE(text.match(QString::fromLatin1(content)).hasMatch()) << content.constData();
    ExpectQpdfClean(pdf, "one text");
}

TEST(BRPdfWriter, AReportWithoutItemsStillHasAPage)
{
    struct Case {
        const char* what;
        int newPages;
        bool start;
        int pages;
    } cases[] = {{"started, no new page", 0, true, 1},
                 {"one empty page", 1, true, 1},
                 {"three empty pages", 3, true, 3},
                 {"never started", 0, false, 1}};
    // Objects count as two per page plus five: one page gives 7, three empty pages give 11. Every
    // case's first page must hold an empty BT/ET content stream.
    for (const Case& c : cases) {
        TBRPDFDocumentFilter f;
        f.CreationDate = FixedDate;
        // Without Start the filter is only finished, and that still has to give a valid one-page
        // document.
        if (c.start)
            f.Start(2100, 2970, TBRFont());
        for (int i = 0; i < c.newPages; ++i)
            f.NewPage();
        f.Finish();
        const QByteArray pdf = brtest::CheckedBuffer(f, c.what);
        const auto objects = PdfObjects(pdf);
        EXPECT_EQ(objects.size(), static_cast<size_t>(2 * c.pages + 5)) << c.what;
        EXPECT_TRUE(objects.at(3).contains("/Count " + QByteArray::number(c.pages) + "\r\n")) << c.what;
        EXPECT_EQ(PageContent(objects, 0), QByteArray("BT\r\nET\r\n")) << c.what;
        ExpectQpdfClean(pdf, c.what);
    }
}

TEST(BRPdfWriter, FontHandlingsGiveStandardNamedAndEmbeddedFonts)
{
    // The test is skipped, not failed, when the tools are missing, since pdffonts and text
    // extraction do the checking here.
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    struct Case {
        TBRPdfFontHandling handling;
        const char* names[3];
        const char* type;
        bool embedded;
    } cases[] = {
        {pfhStandard, {"Helvetica", "Times-Bold", "Courier-Oblique"}, "Type 1", false},
        {pfhNameTrueType, {"Arial", "TimesNewRoman,Bold", "CourierNew,Italic"}, "TrueType", false},
        {pfhEmbedTrueType, {"Arial", "TimesNewRoman,Bold", "CourierNew,Italic"}, "TrueType", true},
    };
    // Standard handling maps the three fonts to base names such as Times-Bold. Both TrueType
    // handlings drop the spaces and add the style after a comma. Only pfhEmbedTrueType embeds.
    for (const Case& c : cases) {
        Doc d(c.handling);
        // Three texts in three fonts must give three font rows. The second text holds a backslash
        // and parentheses that must survive escaping; the first holds ü from code page 1252.
        d.Text(200, 200, QStringLiteral("Müller 12,5 s"), TAlignment::taLeftJustify, Font("Arial", 12));
        d.Text(200, 400, QStringLiteral("a\\b (c) d"), TAlignment::taLeftJustify, Font("Times New Roman", 12, fsBold));
        d.Text(200, 600, QStringLiteral("Zeit: 9,87 s"), TAlignment::taLeftJustify, Font("Courier New", 12, fsItalic));
        const QByteArray pdf = d.Finish();
        // The enumerator appears as its number in the failure messages.
        const std::string what = "handling " + std::to_string(c.handling);
        ExpectQpdfClean(pdf, what.c_str());
        const QString text = brtest::PdfText(pdf);
        for (const char* t : {"Müller 12,5 s", "a\\b (c) d", "Zeit: 9,87 s"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << what << ": " << t << "\n" << text.toStdString();
        const std::vector<FontRow> fonts = Fonts(pdf);
        ASSERT_EQ(fonts.size(), 3u) << what;
        for (int i = 0; i < 3; ++i) {
            // An embedded font is named with a subset-free name; pdffonts shows it as is.
            EXPECT_EQ(fonts[i].name, QString::fromLatin1(c.names[i])) << what;
            EXPECT_EQ(fonts[i].type, QString::fromLatin1(c.type)) << what;
            EXPECT_EQ(fonts[i].embedded, c.embedded) << what << " " << c.names[i];
        }
    }
}

TEST(BRPdfWriter, TextsAreEscapedAfterConversionToTheirCodePage)
{
    Doc d;
    d.Text(100, 100, QStringLiteral("a\\b (c) d"));
    d.Text(100, 200, QStringLiteral("Müller €5 ł"));
    const QByteArray content = PageContent(PdfObjects(d.Finish()), 0);
    // In a PDF string a backslash and both parentheses are escaped with a backslash, so a\b (c) d
    // is written a\\b \(c\) d.
    EXPECT_TRUE(content.contains(" Tm (a\\\\b \\(c\\) d) Tj\r\n")) << content.constData();
    // Code page 1252: ü FC, € 80; ł is not there: the font's second
    // encoding has it at its first code, 33.
    EXPECT_TRUE(content.contains(" Tm (M\xFCller \x80" "5 ) Tj\r\n /F01 ")) << content.constData();
    // After the switch to /F01, ł is shown as "!", the character with code 33.
    EXPECT_TRUE(content.contains(" Tf (!) Tj\r\n")) << content.constData();
}

// Athletes' names beyond the code page, under every font handling: the
// document passes the check, the text comes back with its exact characters,
// each font gets one further font resource for them (shared by all pages).
TEST(BRPdfWriter, NamesOutsideTheCodePageShowAndExtractAsWritten)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    const QString lacking = QString::fromUcs4(U"\U0010FFFD"); // no font draws this
    for (TBRPdfFontHandling h : {pfhStandard, pfhNameTrueType, pfhEmbedTrueType}) {
        // Each failure is stamped with the handling's number, since the loop runs the same checks
        // three times.
        SCOPED_TRACE(static_cast<int>(h));
        Doc d(h);
        d.Text(100, 100, QStringLiteral("Łukasz Wróbel, Łódź"), TAlignment::taLeftJustify, Font("Arial", 12));
        d.Text(100, 200, QStringLiteral("Erdős ✓ 9,87 s"), TAlignment::taLeftJustify, Font("DejaVu Sans", 12));
        d.Text(100, 300, QStringLiteral("Zoë Ωmega ") + lacking, TAlignment::taLeftJustify, Font("Times New Roman", 12, fsBold));
        // A second page with Arial's characters again checks that the further encoding made on
        // page 1 is reused.
        d.f.NewPage();
        d.Text(100, 100, QStringLiteral("Łukasz Müller"), TAlignment::taLeftJustify, Font("Arial", 12));
        const QByteArray pdf = d.Finish();
        ExpectQpdfClean(pdf, "names");
        const std::map<int, QByteArray> objects = PdfObjects(pdf);

        // The check mark is drawn from the face the page takes it from, under
        // every handling; a character no face draws shows the page's box for
        // a missing glyph and still reads as written.
        const QString text = brtest::PdfText(pdf);
        for (const QString& t : {QStringLiteral("Łukasz Wróbel, Łódź"), QStringLiteral("Erdős ✓ 9,87 s"),
                                 QStringLiteral("Zoë Ωmega ") + lacking, QStringLiteral("Łukasz Müller")})
            EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();

        // Arial and its further encoding; DejaVu Sans and its further
        // encoding, or under the standard fonts, which have no check mark,
        // the page's face embedded; the line with a character no face draws
        // embedded as the page lays it out. The resources are numbered in
        // the order the texts asked for them; page 2 uses Arial's two again.
        const std::vector<FontRow> fonts = Fonts(pdf);
        // The standard fonts give four rows and the TrueType handlings give five. Either way, the
        // page tree must list /F00 up to the last one.
        const size_t count = h == pfhStandard ? 4 : 5;
        EXPECT_EQ(fonts.size(), count);
        const QByteArray tree = objects.at(3);
        for (size_t i = 0; i < count; ++i)
            EXPECT_TRUE(tree.contains("/F0" + QByteArray::number(i) + ' ')) << tree.constData();
        // Page 2 uses only /F00 and /F01, Arial and its further encoding. A /F02 there would mean
        // a third resource for a page that needs only Arial's two.
        const QByteArray second = PageContent(objects, 1);
        EXPECT_TRUE(second.contains("/F00 ") && second.contains("/F01 ")) << second.constData();
        EXPECT_FALSE(second.contains("/F02 ")) << second.constData();
    }
}

TEST(BRPdfWriter, NumbersKeepTheirPointWhateverTheSeparatorOrLocale)
{
    // make builds the same small document every time: a centred text, a filled circle, an outlined
    // rectangle and a 3 × 3 picture. With the fixed date, any difference in bytes can only come
    // from how numbers are formatted.
    auto make = [] {
        Doc d(pfhNameTrueType);
        d.Text(123, 456, QStringLiteral("x"), TAlignment::taCenter, Font("Arial", 11));
        d.Shape(brsCircle, QRect(20, 30, 41, 27), {qRgb(10, 20, 30), 1, TBRPenStyle::Solid}, {qRgb(200, 100, 50), TBRBrushStyle::Solid});
        d.Shape(brsRectangle, QRect(120, 30, 41, 27), {qRgb(10, 20, 30), 2, TBRPenStyle::Solid}, {0, TBRBrushStyle::Clear});
        d.f.ImageItem(10, 10, 20, 20, Noise(3, 3, 1));
        return d.Finish();
    };
    const QByteArray plain = make();
    // qRgb(10, 20, 30) gives 10/255 ≈ 0.039, 20/255 ≈ 0.078 and 30/255 ≈ 0.118, written 0.04 0.08
    // 0.12. Decimals must appear, or the later comparisons would prove nothing.
    ASSERT_TRUE(plain.contains("0.04 0.08 0.12 RG")) << "a colour with decimals";
    {
        // The program's decimal separator is a comma until this block ends. The check inside the
        // block confirms it really was in force while the document was made.
        qv::DecimalSeparatorScope comma(QLatin1Char(','));
        EXPECT_EQ(make(), plain);
        EXPECT_EQ(qv::DecimalSeparator(), QLatin1Char(','));
    }
    // The locale name is copied into a std::string first, since the pointer setlocale returns may
    // be overwritten by the next call.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    const QByteArray german = make();
    // The old locale is restored before the comparison, so a failed expectation does not leave
    // later tests running under de_DE.
    std::setlocale(LC_ALL, old.c_str());
    EXPECT_EQ(german, plain);
}

TEST(BRPdfWriter, TextsAndPicturesSitWhereThePreviewPutsThem)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    // 96 device units an inch, as the page store draws at the test screen's resolution.
    auto dev = [](double tenthMm) { return static_cast<int>(qv::Round(tenthMm * 96 / 254)); };
    struct Case {
        const char* what;
        TAlignment align;
        uint16_t canvasAlign;
        int xOffset, yOffset, shift; // points
    } cases[] = {
        {"left", TAlignment::taLeftJustify, taLeft, 0, 0, 0},
        {"right", TAlignment::taRightJustify, taRight, 0, 0, 0},
        {"centre", TAlignment::taCenter, taCenter, 0, 0, 0},
        {"offsets", TAlignment::taLeftJustify, taLeft, 30, 45, 0},
        {"shifted up", TAlignment::taLeftJustify, taLeft, 0, 0, 24},
    };
    const TBRFont font = Font("Arial", 20);
    for (const Case& c : cases) {
        // Each case gets a fresh filter, with its offsets and shift set before Start.
        TBRPDFDocumentFilter f;
        f.XOffset = c.xOffset;
        f.YOffset = c.yOffset;
        f.VerticalShift = c.shift;
        f.Start(2100, 2970, TBRFont());
        f.NewPage();
        f.TextOut(1000, 500, font, clWhite, c.align, QStringLiteral("Gate"), false);
        f.Finish();
        // The rendered PDF and the canvas drawing both go through DarkBox, so like is compared
        // with like.
        const QRect pdf = brtest::DarkBox(brtest::RenderPdf(brtest::CheckedBuffer(f, c.what)));
        const QRect preview = brtest::DarkBox(brtest::RenderPage([&](TBRCanvas& canvas) {
            canvas.SetFont(font.Spec(96));
            // taTop anchors the top of the canvas text at the point, combined with each case's
            // horizontal alignment.
            canvas.SetTextAlign(c.canvasAlign | taTop);
            canvas.TextOut(dev(1000), dev(500), QStringLiteral("Gate"));
        }));
        // Offsets move right and down, the shift moves up; points to pixels.
        const QRect expected = preview.translated(c.xOffset * 4 / 3, (c.yOffset - c.shift) * 4 / 3);
        // Each edge may differ from the preview by 2 pixels.
        EXPECT_NEAR(pdf.left(), expected.left(), 2) << c.what;
        EXPECT_NEAR(pdf.right(), expected.right(), 2) << c.what;
        EXPECT_NEAR(pdf.top(), expected.top(), 2) << c.what;
        EXPECT_NEAR(pdf.bottom(), expected.bottom(), 2) << c.what;
    }
    // A picture covers its rectangle, not one height above it.
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    Doc d;
    // ImageItem takes left, top, width and height. QRect's right and bottom are inclusive, so a 40
    // × 30 picture at 100, 200 should end at 139 and 229.
    d.f.ImageItem(100, 200, 40, 30, red);
    const QRect box = brtest::DarkBox(brtest::RenderPdf(d.Finish()));
    EXPECT_NEAR(box.left(), 100, 2);
    EXPECT_NEAR(box.top(), 200, 2);
    EXPECT_NEAR(box.right(), 139, 2);
    EXPECT_NEAR(box.bottom(), 229, 2);
}

TEST(BRPdfWriter, PicturesComeBackPixelForPixel)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    // 120 x 90 noise is 32400 bytes: LZW passes 9 to 12 bits and resets its table.
    const QImage noise = Noise(120, 90, 7);
    // Channel values x × 5 and y × 6 stay below 256 over 50 × 40, at most 245 and 234. Alpha is
    // 255 throughout.
    QImage gradient(50, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            gradient.setPixel(x, y, qRgba(x * 5, y * 6, 128, 255));
    Doc d;
    d.f.ImageItem(10, 10, 120, 90, noise);
    // ImageCompression is read per picture: the noise above was written with LZW, the gradient
    // below with ASCII85 only.
    d.f.ImageCompression = false;
    d.f.ImageItem(10, 200, 50, 40, gradient);
    // An empty image must produce no picture, so two pictures are extracted and no /Width 0
    // appears.
    d.f.ImageItem(10, 300, 0, 0, QImage()); // nothing to draw
    const QByteArray pdf = d.Finish();
    ExpectQpdfClean(pdf, "pictures");
    const QByteArray content = PageContent(PdfObjects(pdf), 0);
    // The pictures sit in the page's content stream, which is why their filter arrays are searched
    // for there.
    EXPECT_TRUE(content.contains("/Filter [/ASCII85Decode /LZWDecode]\r\n"));
    EXPECT_TRUE(content.contains("/Filter [/ASCII85Decode]\r\n"));
    EXPECT_FALSE(content.contains("/Width 0"));
    const std::vector<QByteArray> pictures = brtest::ExtractedPictures(pdf);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(pictures[0] == brtest::RgbBytes(noise));
    EXPECT_TRUE(pictures[1] == brtest::RgbBytes(gradient));
}

TEST(BRPdfWriter, ShapesBecomeTheirFigures)
{
    const TBRPenSpec pen{qRgb(0, 0, 255), 1, TBRPenStyle::Solid}, noPen{0, 1, TBRPenStyle::Clear};
    const TBRBrushSpec brush{qRgb(255, 0, 0), TBRBrushStyle::Solid}, noBrush{0, TBRBrushStyle::Clear};
    struct Case {
        const char* what;
        TBRShapeType kind;
        TBRPenSpec pen;
        TBRBrushSpec brush;
        const char* expect; // operators in order: F fill, S stroke, C curve, R re, L line
    } cases[] = {
        {"rectangle filled and outlined", brsRectangle, pen, brush, "RF RS"},
        {"rectangle outlined", brsRectangle, pen, noBrush, "RS"},
        {"rectangle filled only", brsRectangle, noPen, brush, "RF"},
        {"circle filled with the brush, then outlined", brsCircle, pen, brush, "CF CS"},
        {"circle filled only", brsCircle, noPen, brush, "CF"},
        {"horizontal line: the fill draws nothing", brsHorLine, pen, brush, "LS"},
        {"vertical line with a clear pen: nothing", brsVertLine, noPen, brush, ""},
        {"top and bottom", brsTopAndBottom, pen, noBrush, "LLS"},
        {"left and right", brsRightAndLeft, pen, noBrush, "LLS"},
        {"round rectangle, square corners", brsRoundRect, pen, brush, "RF RS"},
    };
    for (const Case& c : cases) {
        Doc d;
        d.Shape(c.kind, QRect(40, 60, 80, 50), c.pen, c.brush);
        const QByteArray content = PageContent(PdfObjects(d.Finish()), 0);
        // ops gets one code per fill or stroke: the path words before it on the same content line,
        // then F or S, separated by spaces.
        QString ops;
        for (const QByteArray& line : content.split('\n')) {
            // step starts empty on each line, so a fill or stroke takes only the path words of its
            // own line.
            QString step;
            for (const QByteArray& w : line.trimmed().split(' ')) {
                // A curve sets step to C however many c operators the line has, while each l adds
                // an L. That is how two edges give LLS.
                if (w == "c")
                    step = QStringLiteral("C");
                else if (w == "re")
                    step = QStringLiteral("R");
                else if (w == "l")
                    step += QStringLiteral("L");
                else if (w == "f")
                    ops += (ops.isEmpty() ? QString() : QStringLiteral(" ")) + step + QStringLiteral("F");
                else if (w == "s")
                    ops += (ops.isEmpty() ? QString() : QStringLiteral(" ")) + step + QStringLiteral("S");
            }
        }
        EXPECT_EQ(ops.toStdString(), c.expect) << c.what << "\n" << content.constData();
        // The pure red brush 255, 0, 0 must appear as the fill colour 1.00 0.00 0.00.
        if (QByteArray(c.expect).contains('F')) {
            EXPECT_TRUE(content.contains("1.00 0.00 0.00 rg\r\n")) << c.what << ": filled with the brush";
        }
    }
    // Lines lie where the kind says: horizontal through the middle, vertical through the middle.
    Doc d;
    d.Shape(brsHorLine, QRect(40, 60, 80, 40), pen, noBrush);
    d.Shape(brsVertLine, QRect(40, 60, 80, 40), pen, noBrush);
    const QByteArray content = PageContent(PdfObjects(d.Finish()), 0);
    // Each match is one segment of the form x y m x y l s. The horizontal line was added first, so
    // it is the first match.
    static const QRegularExpression line(QStringLiteral("(\\d+) (\\d+) m (\\d+) (\\d+) l s"));
    auto it = line.globalMatch(QString::fromLatin1(content));
    ASSERT_TRUE(it.hasNext());
    auto h = it.next();
    EXPECT_EQ(h.captured(2), h.captured(4)) << "horizontal";
    // 0.75 points a device unit: 841.89 - (60 + 40 / 2) x 0.75.
    EXPECT_EQ(h.captured(2).toInt(), 782) << "at the middle";
    ASSERT_TRUE(it.hasNext());
    auto v = it.next();
    EXPECT_EQ(v.captured(1), v.captured(3)) << "vertical";
    EXPECT_EQ(v.captured(1).toInt(), 60) << "at the middle"; // (40 + 80 / 2) x 0.75
}

TEST(BRPdfWriter, ShapesLookAsOnThePage)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    const TBRPenSpec pen{qRgb(0, 0, 0), 1, TBRPenStyle::Solid};
    const TBRBrushSpec fill{qRgb(90, 90, 200), TBRBrushStyle::Solid}, none{0, TBRBrushStyle::Clear};
    Doc d;
    std::vector<std::function<void(TBRCanvas&)>> drawn;
    // Each kind from brsRectangle to brsRightAndLeft gets a column at 60 + k × 110. The unfilled
    // shape has its top at 120, the filled one at 300.
    for (int k = brsRectangle; k <= brsRightAndLeft; ++k)
        for (bool filled : {false, true}) {
            const QRect r(60 + k * 110, filled ? 300 : 120, 90, 120);
            const auto kind = static_cast<TBRShapeType>(k);
            d.Shape(kind, r, pen, filled ? fill : none);
            // As the shape prints itself on the page (device units, right and bottom exclusive).
            drawn.push_back([=](TBRCanvas& c) {
                const int L = r.x(), T = r.y(), R = r.x() + r.width(), B = r.y() + r.height();
                // XM and YM are the midpoints used by the single lines. For k = 0 the 90-wide
                // rectangle from 60 has its vertical line at x 105.
                const int XM = (L + R) / 2, YM = (T + B) / 2;
                c.SetPen(pen);
                c.SetBrush(filled ? fill : none);
                auto line = [&](int x1, int y1, int x2, int y2) {
                    c.MoveTo(x1, y1);
                    c.LineTo(x2, y2);
                };
                switch (kind) {
                case brsRectangle: c.Rectangle(L, T, R, B); break;
                case brsCircle: c.Ellipse(L, T, R, B); break;
                case brsVertLine: line(XM, T, XM, B); break;
                case brsHorLine: line(L, YM, R, YM); break;
                case brsTopAndBottom: line(L, T, R, T); line(L, B, R, B); break;
                case brsRightAndLeft: line(L, T, L, B); line(R, T, R, B); break;
                case brsRoundRect: break;
                }
            });
        }
    const QImage pdf = brtest::RenderPdf(d.Finish());
    const QImage page = brtest::RenderPage([&](TBRCanvas& c) {
        for (const auto& f : drawn)
            f(c);
    });
    // The near share is checked in both directions, each image measured against the other.
    EXPECT_GE(brtest::NearShare(pdf, page), 0.99);
    EXPECT_GE(brtest::NearShare(page, pdf), 0.99);
    // Filled with the brush's colour inside.
    for (int k = brsRectangle; k <= brsCircle; ++k) {
        // The centre of each filled shape: 45 is half the width of 90, and 60 is half the height
        // of 120, measured from top 300.
        const QPoint inside(60 + k * 110 + 45, 300 + 60);
        for (const QImage* img : {&pdf, &page}) {
            const QRgb c = img->pixel(inside);
            EXPECT_NEAR(qRed(c), 90, 3);
            EXPECT_NEAR(qBlue(c), 200, 3);
        }
    }
    // Screenshots are written only when a screenshot path is configured.
    if (!qvtest::ScreenshotPath(QString()).isEmpty()) {
        pdf.save(qvtest::ScreenshotPath(QStringLiteral("pdf_shapes.png")));
        page.save(qvtest::ScreenshotPath(QStringLiteral("page_shapes.png")));
    }
}

TEST(BRPdfWriter, HatchedBrushesDrawLinesInsideTheFigure)
{
    for (TBRBrushStyle style : {TBRBrushStyle::Horizontal, TBRBrushStyle::Vertical, TBRBrushStyle::FDiagonal,
                                TBRBrushStyle::BDiagonal, TBRBrushStyle::Cross, TBRBrushStyle::DiagCross}) {
        for (TBRShapeType kind : {brsRectangle, brsCircle}) {
            Doc d;
            // The pen is clear, so every stroked line in the content comes from the hatching.
            d.Shape(kind, QRect(40, 60, 80, 50), {0, 1, TBRPenStyle::Clear}, {qRgb(0, 128, 0), style});
            const QByteArray pdf = d.Finish();
            const QByteArray content = PageContent(PdfObjects(pdf), 0);
            const std::string what = std::string(BRBrushStyleName(style)) + " " + BRShapeTypeName(kind);
            // Clipped to the figure, lines of the brush's colour; no solid fill.
            EXPECT_TRUE(content.contains(" W n\r\n")) << what;
            // 128/255 ≈ 0.502 is written 0.50: the hatch lines are stroked in the brush colour.
            EXPECT_TRUE(content.contains("0.00 0.50 0.00 RG\r\n")) << what;
            EXPECT_FALSE(content.contains(" f\r\n")) << what;
            EXPECT_GE(content.count(" l\r\n"), 6) << what; // 6 points apart over 37.5 points or more
            ExpectQpdfClean(pdf, what.c_str());
        }
    }
}

TEST(BRPdfWriter, RoundRectanglesGetRoundCorners)
{
    Doc d;
    // The item is built directly and handed to ShapeItem, without a TBRShape, so that a corner
    // size of 20 can be given.
    TBRPdfShapeItem item;
    item.kind = pskRoundRect;
    item.x = 40;
    item.y = 60;
    item.width = 80;
    item.height = 50;
    item.corner = 20;
    item.filled = true;
    d.f.ShapeItem(item);
    const QByteArray pdf = d.Finish();
    const QByteArray content = PageContent(PdfObjects(pdf), 0);
    // Four c operators are expected, one curve per corner, and the filled flag must give a fill.
    EXPECT_EQ(content.count(" c"), 4) << content.constData();
    EXPECT_TRUE(content.contains(" f\r\n"));
    ExpectQpdfClean(pdf, "round rectangle");
}

TEST(BRPdfWriter, ManyPagesWithEveryKindOfItemPassTheCheck)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    for (TBRPdfFontHandling handling : {pfhStandard, pfhEmbedTrueType, pfhNameTrueType}) {
        Doc d(handling);
        for (int page = 1; page <= 4; ++page) {
            if (page > 1)
                d.f.NewPage();
            d.Text(100, 100, QStringLiteral("Seite %1").arg(page), TAlignment::taLeftJustify, Font("Arial", 14, fsBold));
            d.Text(1050, 200, QStringLiteral("Mitte"), TAlignment::taCenter, Font("Times New Roman", 10));
            d.Text(2000, 300, QStringLiteral("rechts"), TAlignment::taRightJustify, Font("Courier New", 10, fsItalic));
            // Every kind from brsRectangle to brsRoundRect appears twice. The first is filled and
            // has a black pen of width 1; the second is outlined only, with a green pen of width
            // 0.
            for (int k = brsRectangle; k <= brsRoundRect; ++k) {
                const QRect r(40 + k * 100, 400, 80, 60);
                d.Shape(static_cast<TBRShapeType>(k), r, {qRgb(0, 0, 0), 1, TBRPenStyle::Solid},
                        {qRgb(200, 220, 255), TBRBrushStyle::Solid});
                d.Shape(static_cast<TBRShapeType>(k), r.translated(0, 100), {qRgb(0, 128, 0), 0, TBRPenStyle::Solid},
                        {0, TBRBrushStyle::Clear});
            }
            // Even pages use LZW and odd pages ASCII85 only, so both forms of picture appear in
            // one document.
            d.f.ImageCompression = page % 2 == 0;
            d.f.ImageItem(40, 700, 60, 45, Noise(30, 20, page));
        }
        const QByteArray pdf = d.Finish();
        const std::string what = "handling " + std::to_string(handling);
        ExpectQpdfClean(pdf, what.c_str());
        const auto objects = PdfObjects(pdf);
        // Pages 4..11, then the three fonts: 1 object each, 4 embedded, 2 named.
        const int perFont = handling == pfhStandard ? 1 : handling == pfhEmbedTrueType ? 4 : 2;
        EXPECT_EQ(objects.size(), static_cast<size_t>(3 + 8 + 3 * perFont + 2)) << what;
        for (int n = 0; n < 3; ++n)
            EXPECT_TRUE(objects.at(3).contains("  /F0" + QByteArray::number(n) + ' ' +
                                               QByteArray::number(12 + n * perFont) + " 0 R \r\n"))
                << what << "\n" << objects.at(3).constData();
        EXPECT_TRUE(objects.at(3).contains("/ProcSet " + QByteArray::number(13 + 3 * perFont) + " 0 R\r\n")) << what;
        const QString text = brtest::PdfText(pdf);
        for (const char* t : {"Seite 4", "Mitte", "rechts"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(t))) << what << " " << t;
    }
}

TEST(BRPdfWriter, InformationIsEscapedAndDated)
{
    Doc d;
    // The arguments fill Creator, Author, Title and Subject in that order, as the expectations
    // show. The empty fourth one must be written as a single space.
    d.f.SetDocumentInfo(QStringLiteral("Zeit (Lauf) \\ 1"), QStringLiteral("Jürgen"), QStringLiteral("Ωmega"), QString());
    const QByteArray pdf = d.Finish();
    const auto objects = PdfObjects(pdf);
    // The information dictionary is expected as the last object.
    const QByteArray info = objects.at(static_cast<int>(objects.size()) - 1);
    EXPECT_TRUE(info.contains("/CreationDate (D:20240305140709+01'00')\r\n")) << info.constData();
    EXPECT_TRUE(info.contains("/Producer (BandReport PDF Export)\r\n"));
    EXPECT_TRUE(info.contains("/Subject ( )\r\n"));
    EXPECT_TRUE(info.contains("/Creator (Zeit \\(Lauf\\) \\\\ 1)\r\n"));
    EXPECT_TRUE(info.contains("/Author (J\xFCrgen)\r\n"));
    // The explicit length of 23 keeps the zero bytes, which would otherwise end the literal. Ωmega
    // has a character outside code page 1252, so the title is expected in its 16-bit form.
    EXPECT_TRUE(info.contains(QByteArray("/Title (\xFE\xFF\x03\xA9\x00m\x00" "e\x00g\x00" "a)\r\n", 23)));
    ExpectQpdfClean(pdf, "info");
    // pdfinfo decodes both forms, so the shown values must match the strings passed in.
    const QString shown = QString::fromUtf8(RunPdfTool("pdfinfo", pdf).out);
    EXPECT_TRUE(shown.contains(QStringLiteral("Ωmega"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Jürgen")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Zeit (Lauf) \\ 1")));
}

TEST(BRPdfWriter, TheFileAppearsOnlyWhenTheDocumentIsComplete)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Auswertung.pdf"));
    {
        Doc d(pfhStandard, name);
        d.Text(100, 100, QStringLiteral("eins"));
        EXPECT_FALSE(QFileInfo::exists(name)) << "nothing before Finish";
        d.f.Finish();
        EXPECT_TRUE(QFileInfo::exists(name));
        EXPECT_TRUE(d.f.IsFinished());
        EXPECT_FALSE(d.f.Active());
        ExpectQpdfClean(qvtest::ReadFile(name), "file");
    }
    const QByteArray first = qvtest::ReadFile(name);
    {
        // A cancelled export leaves the earlier file as it was.
        Doc d(pfhStandard, name);
        d.Text(100, 100, QStringLiteral("zwei"));
        // Abort drops the document in progress. The file from the first block must stay byte for
        // byte as it was.
        d.f.Abort();
        EXPECT_EQ(qvtest::ReadFile(name), first);
    }
    {
        const QString other = dir.filePath(QStringLiteral("unterdrueckt.pdf"));
        Doc d(pfhStandard, other);
        // With Suppress set, Finish must write no file.
        d.f.Suppress = true;
        d.f.Finish();
        EXPECT_FALSE(QFileInfo::exists(other));
    }
    // The directory does not exist, so the target cannot be written. The error may come from Start
    // or from Finish, and its message must name the path.
    const QString unreachable = dir.filePath(QStringLiteral("fehlt/Auswertung.pdf"));
    TBRPDFDocumentFilter f(unreachable);
    try {
        f.Start(2100, 2970, TBRFont());
        f.Finish();
        ADD_FAILURE() << "no error";
    } catch (const EBRError& e) {
        EXPECT_TRUE(e.Message().contains(unreachable)) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(unreachable));
    // Only the first file may remain; the listing includes hidden files, so no scratch files from
    // the failed export can slip through.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Auswertung.pdf")})
        << "no scratch files left";
}

TEST(BRPdfWriter, NamesAndDescription)
{
    TBRPDFDocumentFilter f;
    EXPECT_EQ(f.Description(), QStringLiteral("PDF document filter"));
    EXPECT_EQ(f.FileExtension(), QStringLiteral("PDF"));
    EXPECT_EQ(f.FilterName(), QStringLiteral("PDF document"));
    // Doc overrides the font handling, so the filter's own default is visible only in this test.
    EXPECT_FALSE(f.WholePageAvailable());
    EXPECT_EQ(f.FontHandling, pfhNameTrueType);
    EXPECT_TRUE(f.ImageCompression);
    EXPECT_EQ(f.VerticalShift, 0);
}

TEST(BRPdfWriter, AFontWithoutANameTakesTheReportFont)
{
    for (TBRPdfFontHandling handling : {pfhStandard, pfhNameTrueType}) {
        TBRPDFDocumentFilter f;
        f.FontHandling = handling;
        f.Start(2100, 2970, Font("Times New Roman", 10));
        f.NewPage();
        // A font with an empty name must fall back to the report font given to Start, here Times
        // New Roman, rather than giving an empty /BaseFont.
        f.TextOut(100, 100, Font("", 10), clWhite, TAlignment::taLeftJustify, QStringLiteral("ohne"), false);
        f.Finish();
        const QByteArray pdf = brtest::CheckedBuffer(f, "no name");
        EXPECT_FALSE(pdf.contains("/BaseFont /\r\n"));
        EXPECT_TRUE(pdf.contains(handling == pfhStandard ? "/BaseFont /Times-Roman\r\n" : "/BaseFont /TimesNewRoman\r\n"));
        ExpectQpdfClean(pdf, "no name");
    }
}
