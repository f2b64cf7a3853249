// A generated report two ways: exported through the PDF document filter and
// drawn by pdftoppm, and shown by the preview at 100 %. Both must show the
// same page: dark pixels near each other, fills in the same colours.
#include "report/pdf_writer.h"
#include "report/preview.h"
#include "report/bidi_text.h"
#include "report/text_printables.h"
#include "platform/font_files.h"

#include "tests/common/testenv.h"
#include "tests/report/pdf_test_util.h"
#include "tests/report/printer_test_util.h"
#include "tools/brdemo/layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Texts in three alignments and three families, frames round labels and
// bands, coloured backgrounds; 30 runners fill two pages.
const QByteArray Results = R"j({
  "Page": {"PaperSize": "A4", "TopMargin": 15, "BottomMargin": 15, "LeftMargin": 15, "RightMargin": 15},
  "Components": [
    {"Class": "Band", "Name": "Title", "BandType": "rbTitle", "Size": {"Height": 30},
     "Frame": {"DrawBottom": true, "Width": 2}},
    {"Class": "Label", "Name": "Heading", "Parent": "Title", "Caption": "Auswertung", "Alignment": "taCenter",
     "AutoSize": false, "Size": {"Left": 0, "Top": 4, "Width": 180, "Height": 12},
     "Font": {"Name": "Times New Roman", "Size": 20, "Style": ["fsBold"]}},
    {"Class": "Label", "Name": "Group", "Parent": "Title", "Caption": "Gruppe: Läufer (alle) \\ 2024",
     "Size": {"Left": 2, "Top": 20, "Width": 90, "Height": 6}, "Font": {"Name": "Arial", "Size": 10}},
    {"Class": "Label", "Name": "Stamp", "Parent": "Title", "Caption": "Seite rechts", "Alignment": "taRightJustify",
     "AutoSize": false, "Size": {"Left": 120, "Top": 20, "Width": 58, "Height": 6},
     "Font": {"Name": "Courier New", "Size": 10, "Style": ["fsItalic"]}},
    {"Class": "Band", "Name": "Detail", "BandType": "rbDetail", "Size": {"Height": 8}},
    {"Class": "DBText", "Name": "Who", "Parent": "Detail", "DataSet": "runs", "DataField": "NAME",
     "Size": {"Left": 2, "Top": 1, "Width": 60, "Height": 6}, "Font": {"Name": "Arial", "Size": 11}},
    {"Class": "DBText", "Name": "Time", "Parent": "Detail", "DataSet": "runs", "DataField": "TIME",
     "Alignment": "taCenter", "AutoSize": false, "Size": {"Left": 70, "Top": 1, "Width": 40, "Height": 6},
     "Font": {"Name": "Arial", "Size": 11, "Style": ["fsBold"]},
     "Frame": {"DrawTop": true, "DrawBottom": true, "DrawLeft": true, "DrawRight": true, "Width": 1}},
    {"Class": "DBText", "Name": "Club", "Parent": "Detail", "DataSet": "runs", "DataField": "CLUB",
     "Alignment": "taRightJustify", "AutoSize": false, "Transparent": false, "Color": "#FFD890",
     "Size": {"Left": 120, "Top": 1, "Width": 58, "Height": 6}, "Font": {"Name": "Times New Roman", "Size": 11}},
    {"Class": "Label", "Name": "Mark", "Parent": "Detail", "Caption": "", "Transparent": false, "Color": "#3050C0",
     "AutoSize": false, "Size": {"Left": 112, "Top": 2, "Width": 5, "Height": 4},
     "Frame": {"DrawLeft": true, "DrawRight": true, "Width": 1, "Color": "clRed"}}
  ]})j";

QString RunnersCsv(const QString& dir)
{
    QByteArray csv = "NAME:string,TIME:string,CLUB:string\n";
    for (int i = 1; i <= 30; ++i)
        csv += (i % 3 == 0 ? "Müller " : i % 3 == 1 ? "Öztürk " : "Weiß ") + QByteArray::number(i) + "," +
               "\"" + QByteArray::number(10 + i % 7) + "," + QByteArray::number(i % 10) + " s\",LG Nord (" +
               QByteArray::number(i % 4) + ")\n";
    const QString file = dir + QStringLiteral("/runs.csv");
    EXPECT_TRUE(qvtest::WriteFile(file, csv));
    return file;
}

// The page shown by the preview, without its frame and shadow.
QImage PreviewPage(TBRPreview& preview, int page)
{
    preview.SetPageNumber(page);
    const QImage shot = preview.Image()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int border = TBRPreviewImage::Border;
    return shot.copy(TBRPreviewImage::FrameWidth, TBRPreviewImage::FrameWidth, shot.width() - border, shot.height() - border);
}

// Every figure filled and outlined, a rule, PDF figures, pictures cut,
// stretched and fitted; measures in 0.1 mm.
const QByteArray Graphics = R"j({
  "Units": "Native",
  "Page": {"PaperSize": "A4", "TopMargin": 100, "BottomMargin": 100, "LeftMargin": 100, "RightMargin": 100},
  "Components": [
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 1300}},
    {"Class": "Shape", "Name": "S0", "Parent": "D", "Shape": "brsRectangle", "Size": {"Left": 0, "Top": 50, "Width": 200, "Height": 200}, "Brush": {"Color": "#80A0FF"}},
    {"Class": "Shape", "Name": "S1", "Parent": "D", "Shape": "brsCircle", "Size": {"Left": 250, "Top": 50, "Width": 200, "Height": 200}, "Brush": {"Color": "#80A0FF"}},
    {"Class": "Shape", "Name": "S2", "Parent": "D", "Shape": "brsVertLine", "Size": {"Left": 500, "Top": 50, "Width": 200, "Height": 200}, "Brush": {"Color": "#80A0FF"}},
    {"Class": "Shape", "Name": "S3", "Parent": "D", "Shape": "brsHorLine", "Size": {"Left": 750, "Top": 50, "Width": 200, "Height": 200}, "Brush": {"Color": "#80A0FF"}},
    {"Class": "Shape", "Name": "S4", "Parent": "D", "Shape": "brsTopAndBottom", "Size": {"Left": 1000, "Top": 50, "Width": 200, "Height": 200}, "Brush": {"Color": "#80A0FF"}},
    {"Class": "Shape", "Name": "S5", "Parent": "D", "Shape": "brsRightAndLeft", "Size": {"Left": 1250, "Top": 50, "Width": 200, "Height": 200}, "Brush": {"Color": "#80A0FF"}},
    {"Class": "Shape", "Name": "S6", "Parent": "D", "Shape": "brsRoundRect", "RoundFactor": 0.3, "Size": {"Left": 1500, "Top": 50, "Width": 200, "Height": 200}, "Brush": {"Color": "#80A0FF"}},
    {"Class": "Shape", "Name": "O0", "Parent": "D", "Shape": "brsRectangle", "Size": {"Left": 0, "Top": 300, "Width": 200, "Height": 150}, "Brush": {"Style": "bsClear"}, "Pen": {"Color": "clGreen", "Width": 2}},
    {"Class": "Shape", "Name": "O1", "Parent": "D", "Shape": "brsCircle", "Size": {"Left": 250, "Top": 300, "Width": 300, "Height": 150}, "Brush": {"Style": "bsClear"}},
    {"Class": "Shape", "Name": "O6", "Parent": "D", "Shape": "brsRoundRect", "Size": {"Left": 600, "Top": 300, "Width": 300, "Height": 150}, "Brush": {"Color": "clYellow"}, "Pen": {"Style": "psClear"}},
    {"Class": "HRule", "Name": "Rule", "Parent": "D", "Size": {"Left": 0, "Top": 500, "Width": 1800, "Height": 20}},
    {"Class": "PDFShape", "Name": "P0", "Parent": "D", "ShapeType": "brsRectangle", "Size": {"Left": 0, "Top": 560, "Width": 300, "Height": 150}, "Brush": {"Color": "#FFC080"}},
    {"Class": "PDFShape", "Name": "P1", "Parent": "D", "ShapeType": "brsCircle", "Size": {"Left": 350, "Top": 560, "Width": 300, "Height": 150}, "Brush": {"Color": "#FFC080"}},
    {"Class": "PDFShape", "Name": "P6", "Parent": "D", "ShapeType": "brsRoundRect", "Size": {"Left": 700, "Top": 560, "Width": 300, "Height": 150}, "Brush": {"Color": "#FFC080"}},
    {"Class": "DBImage", "Name": "Cut", "Parent": "D", "DataSet": "pics", "DataField": "PHOTO", "Size": {"Left": 0, "Top": 800, "Width": 300, "Height": 250}},
    {"Class": "DBImage", "Name": "Stretched", "Parent": "D", "DataSet": "pics", "DataField": "PHOTO", "Stretch": true, "Size": {"Left": 400, "Top": 800, "Width": 300, "Height": 250}, "Color": "#C0FFC0"},
    {"Class": "GrDBImage", "Name": "Fitted", "Parent": "D", "DataSet": "pics", "DataField": "PHOTO", "Size": {"Left": 800, "Top": 800, "Width": 400, "Height": 250}},
    {"Class": "GrDBImage", "Name": "Clipped", "Parent": "D", "DataSet": "pics", "DataField": "PHOTO", "FitMode": "fmKeepWidth", "ClipImage": true, "Size": {"Left": 1300, "Top": 800, "Width": 400, "Height": 150}}
  ]})j";

// A picture whose edges have their own colours round a blue middle.
QImage EdgedPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(40, 60, 220));
    for (int x = 0; x < w; ++x) {
        img.setPixel(x, 0, qRgb(255, 0, 0));
        img.setPixel(x, h - 1, qRgb(0, 160, 0));
    }
    for (int y = 0; y < h; ++y) {
        img.setPixel(0, y, qRgb(200, 0, 200));
        img.setPixel(w - 1, y, qRgb(0, 0, 0));
    }
    return img;
}

// The report generated on the preview's worker and shown at 100 %.
std::unique_ptr<TBRPreview> Previewed(TBandRep& report)
{
    auto preview = std::make_unique<TBRPreview>();
    report.OnPreview = [p = preview.get()](TBRPrinter* printer) { p->AttachPrinter(printer); };
    report.Preview();
    report.WaitForJob();
    QCoreApplication::processEvents();
    preview->SetZoom(100);
    return preview;
}

// Every page of the document drawn by pdftoppm against the preview's; page 1
// of both saved as shots/NAME_pdf.png and shots/NAME_preview.png.
void ExpectSamePages(TBRPreview& preview, const QByteArray& pdf, const std::string& name)
{
    ASSERT_NE(preview.Printer(), nullptr) << name;
    for (int page = 1; page <= preview.Printer()->PageCount(); ++page) {
        const QImage shown = PreviewPage(preview, page);
        const QImage drawn = brtest::RenderPdf(pdf, 96, page);
        ASSERT_EQ(drawn.size(), shown.size()) << name << ", page " << page;
        EXPECT_GE(brtest::NearShare(drawn, shown), 0.99) << name << ", page " << page;
        EXPECT_GE(brtest::NearShare(shown, drawn), 0.99) << name << ", page " << page;
        // for a look at them, only where asked for
        if (page == 1 && !qvtest::ScreenshotPath(QString()).isEmpty()) {
            shown.save(qvtest::ScreenshotPath(QString::fromStdString(name) + QStringLiteral("_preview.png")));
            drawn.save(qvtest::ScreenshotPath(QString::fromStdString(name) + QStringLiteral("_pdf.png")));
        }
    }
}

} // namespace

TEST(BRPdfRendering, ShapesAndPicturesLookAsOnThePage)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    brtest::ScopedFactory noPrinters([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    QTemporaryDir dir;
    ASSERT_TRUE(EdgedPicture(160, 120).save(dir.filePath(QStringLiteral("photo.png"))));
    const QString csv = dir.filePath(QStringLiteral("pics.csv"));
    // A picture, then an empty field (a stretched control fills its colour).
    ASSERT_TRUE(qvtest::WriteFile(csv, "NAME:string,PHOTO:picture\nA,photo.png\nB,\n"));
    brdemo::DataFiles data;
    data.Add(QStringLiteral("pics=") + csv);
    brdemo::Layout layout = brdemo::ParseLayout(Graphics, QStringLiteral("graphics"), data);
    const std::unique_ptr<TBRPreview> preview = Previewed(*layout.Report);
    TBRPDFDocumentFilter filter;
    ASSERT_TRUE(layout.Report->ExportToFilter(&filter));
    ASSERT_EQ(filter.PageCount(), 1);
    ExpectSamePages(*preview, brtest::CheckedBuffer(filter, "graphics"), "graphics");
}

TEST(BRPdfRendering, TheExportedPageLooksLikeThePreview)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    brtest::ScopedFactory noPrinters([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    QTemporaryDir dir;
    brdemo::DataFiles data;
    data.Add(QStringLiteral("runs=") + RunnersCsv(dir.path()));
    brdemo::Layout layout = brdemo::ParseLayout(Results, QStringLiteral("results"), data);
    TBandRep& report = *layout.Report;

    const std::unique_ptr<TBRPreview> previewed = Previewed(report);
    TBRPreview& preview = *previewed;
    ASSERT_NE(preview.Printer(), nullptr);
    ASSERT_EQ(preview.Printer()->PageCount(), 2);
    for (TBRPdfFontHandling handling : {pfhStandard, pfhNameTrueType, pfhEmbedTrueType}) {
        TBRPDFDocumentFilter filter;
        filter.FontHandling = handling;
        ASSERT_TRUE(report.ExportToFilter(&filter));
        const std::string what = "results-" + std::to_string(handling);
        const QByteArray pdf = brtest::CheckedBuffer(filter, what.c_str());
        ASSERT_EQ(filter.PageCount(), 2) << what;
        ExpectSamePages(preview, pdf, what);
        // The coloured backgrounds: the club's at the right of row 1, the blue mark.
        const QImage shown = PreviewPage(preview, 1);
        const QImage drawn = brtest::RenderPdf(pdf, 96, 1);
        const int rowTop = qRound((15 + 30 + 1) * 96 / 25.4);
        for (const QPoint p : {QPoint(qRound((15 + 121) * 96 / 25.4), rowTop + 3), QPoint(qRound((15 + 114.5) * 96 / 25.4), rowTop + 8)}) {
            const QRgb a = shown.pixel(p), b = drawn.pixel(p);
            EXPECT_NEAR(qRed(a), qRed(b), 4) << what << " at " << p.x() << "," << p.y();
            EXPECT_NEAR(qGreen(a), qGreen(b), 4) << what;
            EXPECT_NEAR(qBlue(a), qBlue(b), 4) << what;
            EXPECT_NE(a, qRgb(255, 255, 255)) << what << ": a background, not paper";
        }
    }
    preview.AttachPrinter(nullptr);
}

namespace {

// The x runs of dark columns in a box of rows: [first, last] each.
std::vector<std::pair<int, int>> DarkRuns(const QImage& img, int x0, int x1, int y0, int y1)
{
    std::vector<std::pair<int, int>> runs;
    for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x) {
        bool dark = false;
        for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1) && !dark; ++y)
            dark = qGray(img.pixel(x, y)) < 160;
        if (!dark)
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// Some dark pixel in the rows from..to (inclusive) of column x.
bool DarkBetween(const QImage& img, int x, int from, int to)
{
    for (int y = std::max(0, from); y <= std::min(img.height() - 1, to); ++y)
        if (qGray(img.pixel(x, y)) < 160)
            return true;
    return false;
}

} // namespace

// A framed title of every height the faults showed at, then opaque details
// with a framed, centred, automatically sized difference box, and a page
// header underlined on every page. The stored page and the PDF drawn at 96
// and 300 dpi each show every line, and every box holds its value in its
// middle.
TEST(BRPdfRendering, EveryFrameLineAndBoxInTheStoreAndThePdf)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    brtest::ScopedFactory noPrinters([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    QTemporaryDir dir;
    QByteArray csv = "DIF:string\n";
    for (int i = 0; i < 60; ++i)
        csv += QByteArray(i % 3 == 0 ? "1.722" : i % 3 == 1 ? "111.11" : "7.044") + "\n";
    const QString file = dir.filePath(QStringLiteral("difs.csv"));
    ASSERT_TRUE(qvtest::WriteFile(file, csv));
    for (int title : {10, 12, 15, 18, 20, 22, 25, 30}) {
        const QByteArray json = R"j({
          "Units": "Native",
          "Page": {"PaperSize": "A4", "TopMargin": 100, "BottomMargin": 100, "LeftMargin": 100, "RightMargin": 100},
          "Components": [
            {"Class": "Band", "Name": "PH", "BandType": "rbPageHeader", "Size": {"Height": 100}, "Frame": {"DrawBottom": true}},
            {"Class": "Band", "Name": "T", "BandType": "rbTitle", "Size": {"Height": )j" + QByteArray::number(title * 10) + R"j(},
             "Frame": {"DrawTop": true, "DrawBottom": true}},
            {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 80}, "Color": "#E0E0FF"},
            {"Class": "DBText", "Name": "Dif", "Parent": "D", "DataSet": "difs", "DataField": "DIF", "Alignment": "taCenter",
             "Size": {"Left": 700, "Top": 20, "Width": 79, "Height": 45}, "Font": {"Name": "Arial", "Height": 11},
             "Frame": {"DrawTop": true, "DrawBottom": true, "DrawLeft": true, "DrawRight": true}}
          ]})j";
        brdemo::DataFiles data;
        data.Add(QStringLiteral("difs=") + file);
        brdemo::Layout layout = brdemo::ParseLayout(json, QStringLiteral("frames"), data);
        const std::unique_ptr<TBRPreview> preview = Previewed(*layout.Report);
        TBRPDFDocumentFilter filter;
        ASSERT_TRUE(layout.Report->ExportToFilter(&filter));
        const QByteArray pdf = brtest::CheckedBuffer(filter, "frames");
        TBRPrinter& printer = *preview->Printer();
        ASSERT_GE(printer.PageCount(), 2);
        for (int page = 1; page <= printer.PageCount(); ++page) {
            const std::unique_ptr<TBRMetafile> stored = printer.GetPage(page);
            for (int dpi : {96, 300}) {
                const QImage store = stored->Picture(dpi), drawn = brtest::RenderPdf(pdf, dpi, page);
                const std::string at = "title " + std::to_string(title) + " mm, page " + std::to_string(page) + ", " +
                                       std::to_string(dpi) + " dpi";
                // The paper in whole pixels either way.
                ASSERT_LE(std::abs(store.width() - drawn.width()), 1) << at;
                ASSERT_LE(std::abs(store.height() - drawn.height()), 1) << at;
                EXPECT_GE(brtest::NearShare(drawn, store, dpi / 48), 0.99) << at;
                EXPECT_GE(brtest::NearShare(store, drawn, dpi / 48), 0.99) << at;
                const double s = dpi / 254.0;
                auto px = [s](double v) { return qRound(v * s); };
                const int reach = std::max(2, dpi / 48);
                // The lines just inside each band's edge (0.1 mm from the top).
                std::vector<std::pair<const char*, int>> edges{{"page header underline", 200}};
                if (page == 1)
                    edges.insert(edges.end(), {{"title top", 200}, {"title bottom", 200 + title * 10}});
                const int firstRow = page == 1 ? 200 + title * 10 : 200;
                for (const QImage* img : {&store, &drawn}) {
                    const char* which = img == &store ? "store" : "pdf";
                    for (const auto& [what, edge] : edges) {
                        const bool below = std::string(what) == "title top";
                        const int e = px(edge);
                        for (int x : {150, 1000, 1900})
                            EXPECT_TRUE(below ? DarkBetween(*img, px(x), e, e + reach)
                                              : DarkBetween(*img, px(x), e - reach, e - 1))
                                << what << " at " << x << ", " << which << ", " << at;
                    }
                    // The box of the page's first row: its two side lines, the value
                    // between them with paper on both sides, in the middle.
                    const auto runs = DarkRuns(*img, px(600), px(900), px(firstRow + 30), px(firstRow + 55));
                    ASSERT_GE(runs.size(), 3u) << which << ", " << at;
                    const int gapLeft = runs[1].first - runs.front().second - 1;
                    const int gapRight = runs.back().first - runs[runs.size() - 2].second - 1;
                    EXPECT_GE(gapLeft, 1) << which << ", " << at;
                    EXPECT_GE(gapRight, 1) << which << ", " << at;
                    EXPECT_LE(std::abs(gapLeft - gapRight), 2 * reach) << which << ", " << at;
                }
            }
        }
        preview->AttachPrinter(nullptr);
    }
}

namespace {

// A Hebrew and an Arabic line reading right to left, their alignment
// mirrored to the right edge, and a Hebrew line in a left-to-right report.
const QByteArray RightToLeft = R"j({
  "Page": {"PaperSize": "A4", "TopMargin": 15, "BottomMargin": 15, "LeftMargin": 15, "RightMargin": 15},
  "BiDiMode": "bdRightToLeft",
  "Components": [
    {"Class": "Band", "Name": "Title", "BandType": "rbTitle", "Size": {"Height": 60}},
    {"Class": "Label", "Name": "Hebrew", "Parent": "Title", "Caption": "שלום עולם 2024 (תוצאות)",
     "AutoSize": false, "Size": {"Left": 0, "Top": 4, "Width": 180, "Height": 10},
     "Font": {"Name": "DejaVu Sans", "Size": 16, "Charset": "HEBREW_CHARSET"}},
    {"Class": "Label", "Name": "Arabic", "Parent": "Title", "Caption": "مرحبا بالعالم",
     "AutoSize": false, "Size": {"Left": 0, "Top": 20, "Width": 180, "Height": 10},
     "Font": {"Name": "DejaVu Sans", "Size": 16, "Charset": "ARABIC_CHARSET"}},
    {"Class": "Label", "Name": "Plain", "Parent": "Title", "Caption": "Zeit: זמן 12,5 s", "BiDiMode": "bdLeftToRight",
     "AutoSize": false, "Size": {"Left": 0, "Top": 36, "Width": 180, "Height": 10},
     "Font": {"Name": "DejaVu Sans", "Size": 16}}
  ]})j";

// The dark pixels of the rows top..bottom, as one picture of that strip.
QImage Strip(const QImage& page, int top, int bottom)
{
    return page.copy(0, top, page.width(), bottom - top);
}

} // namespace

// The preview and the PDF drawn by pdftoppm show the same lines: the letters
// in reading order, at the right edge. Reversed letters would not match: the
// same Hebrew line written the wrong way round is told apart.
TEST(BRPdfRendering, RightToLeftLinesReadTheSameInThePdfAsInThePreview)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    if (qv::FindFontFile(QStringLiteral("DejaVu Sans"), false, false).family != QLatin1String("DejaVu Sans"))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    brtest::ScopedFactory noPrinters([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    brdemo::DataFiles data;
    brdemo::Layout layout = brdemo::ParseLayout(RightToLeft, QStringLiteral("rtl"), data);
    const std::unique_ptr<TBRPreview> preview = Previewed(*layout.Report);
    const QImage shown = PreviewPage(*preview, 1);
    const double mm = 96 / 25.4;
    const int hebrewTop = qRound((15 + 4) * mm), hebrewBottom = qRound((15 + 14) * mm);
    for (TBRPdfFontHandling handling : {pfhEmbedTrueType, pfhNameTrueType}) {
        TBRPDFDocumentFilter filter;
        filter.FontHandling = handling;
        ASSERT_TRUE(layout.Report->ExportToFilter(&filter));
        const std::string what = "rtl-" + std::to_string(handling);
        ExpectSamePages(*preview, filter.Buffer(), what);
        const QImage drawn = brtest::RenderPdf(filter.Buffer(), 96, 1);
        // The Hebrew line glyph by glyph, a pixel of reach at most.
        const QImage a = Strip(shown, hebrewTop, hebrewBottom), b = Strip(drawn, hebrewTop, hebrewBottom);
        EXPECT_GE(brtest::NearShare(a, b, 1), 0.97) << what;
        EXPECT_GE(brtest::NearShare(b, a, 1), 0.97) << what;
        // Right-aligned: the line ends near the right margin.
        int right = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (qGray(a.pixel(x, y)) < 160)
                    right = std::max(right, x);
        EXPECT_NEAR(right, qRound((210 - 15) * mm), 6) << what;
        // The code page of the Hebrew font names the letters.
        EXPECT_TRUE(filter.Buffer().contains("/afii57664")) << what;
    }

    // The same letters written the wrong way round draw another line.
    TBRPDFDocumentFilter wrong;
    wrong.FontHandling = pfhEmbedTrueType;
    auto* hebrew = dynamic_cast<TBRLabel*>(layout.Form->FindComponent(QStringLiteral("Hebrew")));
    ASSERT_NE(hebrew, nullptr);
    // Already in the page's order, the export turns it round once more.
    hebrew->SetCaption(BRVisualLine(hebrew->Caption(), true));
    ASSERT_TRUE(layout.Report->ExportToFilter(&wrong));
    const QImage wrongDrawn = Strip(brtest::RenderPdf(wrong.Buffer(), 96, 1), hebrewTop, hebrewBottom);
    EXPECT_LT(brtest::NearShare(wrongDrawn, Strip(shown, hebrewTop, hebrewBottom), 1), 0.9);
    preview->AttachPrinter(nullptr);
}

namespace {

// Athletes named in many scripts (double names of 30 characters and more
// among them) in a results list, and lines with tabs, soft hyphens and
// characters the font lacks, which the page draws from a fallback face.
const QByteArray Scripts = R"j({
  "Page": {"PaperSize": "A4", "TopMargin": 15, "BottomMargin": 15, "LeftMargin": 15, "RightMargin": 15},
  "Components": [
    {"Class": "Band", "Name": "Title", "BandType": "rbTitle", "Size": {"Height": 50}},
    {"Class": "Label", "Name": "Tabs", "Parent": "Title", "Caption": "Zeit:\t12,5 s\tPlatz 1",
     "AutoSize": false, "Size": {"Left": 0, "Top": 2, "Width": 180, "Height": 8}, "Font": {"Name": "Arial", "Size": 12}},
    {"Class": "Label", "Name": "Hyphens", "Parent": "Title", "Caption": "Lauf\u00ADzeit\u00ADmes\u00ADsung",
     "Alignment": "taCenter", "AutoSize": false, "Size": {"Left": 60, "Top": 12, "Width": 60, "Height": 8},
     "Font": {"Name": "Arial", "Size": 12},
     "Frame": {"DrawTop": true, "DrawBottom": true, "DrawLeft": true, "DrawRight": true, "Width": 1}},
    {"Class": "Label", "Name": "Fallback", "Parent": "Title", "Caption": "Start\t✓ 日本語",
     "Alignment": "taRightJustify", "AutoSize": false, "Size": {"Left": 0, "Top": 22, "Width": 180, "Height": 8},
     "Font": {"Name": "DejaVu Sans", "Size": 12}},
    {"Class": "Label", "Name": "Hebrew", "Parent": "Title", "Caption": "Sieger: שלום ✓ 1.",
     "AutoSize": false, "Size": {"Left": 0, "Top": 32, "Width": 180, "Height": 8},
     "Font": {"Name": "WenQuanYi Micro Hei", "Size": 12, "Style": ["fsBold"]}},
    {"Class": "Band", "Name": "Detail", "BandType": "rbDetail", "Size": {"Height": 8}},
    {"Class": "DBText", "Name": "Surname", "Parent": "Detail", "DataSet": "athletes", "DataField": "NAME",
     "Size": {"Left": 2, "Top": 1, "Width": 80, "Height": 6}, "Font": {"Name": "Arial", "Size": 10}},
    {"Class": "DBText", "Name": "First", "Parent": "Detail", "DataSet": "athletes", "DataField": "FIRST",
     "Size": {"Left": 90, "Top": 1, "Width": 50, "Height": 6}, "Font": {"Name": "Arial", "Size": 10, "Style": ["fsBold"]}},
    {"Class": "DBText", "Name": "Time", "Parent": "Detail", "DataSet": "athletes", "DataField": "TIME",
     "Alignment": "taRightJustify", "AutoSize": false, "Size": {"Left": 150, "Top": 1, "Width": 28, "Height": 6},
     "Font": {"Name": "Times New Roman", "Size": 10}}
  ]})j";

const char* const Athletes[][2] = {
    {"Müller-Lüdenscheidt-Großkreutz", "Jörg-Björn"},
    {"Wiśniewska-Szczepańska-Żółkiewska", "Małgorzata"},
    {"Szőkefalvi-Nagyváradi-Kőrösi", "Erzsébet"},
    {"Dvořáková-Šťastná-Přibylová", "Kateřina"},
    {"Иванова-Петровская-Ковалевская", "Екатерина"},
    {"Παπαδοπούλου-Κωνσταντινίδου", "Αικατερίνη"},
    {"כהן-לוי", "שרה"},
    {"عبد الرحمن-الهاشمي", "فاطمة"},
    {"ศรีสุวรรณ-วงศ์ใหญ่", "สมชาย"},
    {"欧阳", "小明"},
    {"山田", "花子"},
};

QString AthletesCsv(const QString& dir)
{
    QByteArray csv = "NAME:string,FIRST:string,TIME:string\n";
    int i = 0;
    for (const auto& a : Athletes)
        csv += QByteArray(a[0]) + ',' + a[1] + ",\"" + QByteArray::number(10 + i) + "," + QByteArray::number(i++) + " s\"\n";
    const QString file = dir + QStringLiteral("/athletes.csv");
    EXPECT_TRUE(qvtest::WriteFile(file, csv));
    return file;
}

bool Installed(const char* family)
{
    return qv::FindFontFile(QLatin1String(family), false, false).family == QLatin1String(family);
}

// pdftotext's words, without the marks it puts round right-to-left runs.
QString PlainText(const QByteArray& pdf)
{
    QString text = brtest::PdfText(pdf);
    for (char16_t mark : {u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E'})
        text.remove(QChar(mark));
    return text;
}

} // namespace

// Every name and every character of the page reads back from the PDF as it
// was typed, and the exported page looks like the preview, under every font
// handling: tabs land on the page's tab stops, soft hyphens take no room and
// show nowhere, characters the font lacks come from the page's fallback face.
TEST(BRPdfRendering, NamesInEveryScriptTabsAndSoftHyphensAsOnThePage)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    for (const char* family : {"DejaVu Sans", "WenQuanYi Micro Hei", "Garuda"})
        if (!Installed(family))
            GTEST_SKIP() << family << " is not installed (scripts/install-deps.sh)";
    brtest::ScopedFactory noPrinters([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    QTemporaryDir dir;
    brdemo::DataFiles data;
    data.Add(QStringLiteral("athletes=") + AthletesCsv(dir.path()));
    brdemo::Layout layout = brdemo::ParseLayout(Scripts, QStringLiteral("scripts"), data);
    const std::unique_ptr<TBRPreview> preview = Previewed(*layout.Report);
    const QImage shown = PreviewPage(*preview, 1);
    const double mm = 96 / 25.4;
    for (TBRPdfFontHandling handling : {pfhStandard, pfhNameTrueType, pfhEmbedTrueType}) {
        TBRPDFDocumentFilter filter;
        filter.FontHandling = handling;
        ASSERT_TRUE(layout.Report->ExportToFilter(&filter));
        const std::string what = "scripts-" + std::to_string(handling);
        const QByteArray pdf = brtest::CheckedBuffer(filter, what.c_str());
        ExpectSamePages(*preview, pdf, what);

        const QString text = PlainText(pdf);
        EXPECT_FALSE(text.contains(QLatin1Char('?'))) << what << "\n" << text.toStdString();
        for (const auto& a : Athletes)
            for (const char* name : a) {
                const QString n = QString::fromUtf8(name);
                // Right-to-left names read word by word: the tool orders
                // the words of a mixed line its own way.
                const bool rtl = n.isRightToLeft();
                for (const QString& part : rtl ? n.split(QRegularExpression(QStringLiteral("[ -]"))) : QStringList{n})
                    EXPECT_TRUE(text.contains(part)) << what << ": " << part.toStdString() << "\n" << text.toStdString();
            }
        for (const char* typed : {"Zeit:", "12,5 s", "Platz 1", "Laufzeitmessung", "✓", "日本語", "שלום"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(typed))) << what << ": " << typed << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Lauf-"))) << what;

        // The four lines of tabs, soft hyphens and fallback characters glyph
        // by glyph, a pixel of reach at most.
        const QImage drawn = brtest::RenderPdf(pdf, 96, 1);
        for (int row = 0; row < 4; ++row) {
            const int top = qRound((15 + 2 + 10 * row) * mm), bottom = qRound((15 + 10 + 10 * row) * mm);
            const QImage a = Strip(shown, top, bottom), b = Strip(drawn, top, bottom);
            EXPECT_GE(brtest::NearShare(a, b, 1), 0.97) << what << ", line " << row;
            EXPECT_GE(brtest::NearShare(b, a, 1), 0.97) << what << ", line " << row;
        }
    }
    preview->AttachPrinter(nullptr);
}

namespace {

// Faces of every outline kind behind laid-out lines: Type 1 outlines (drawn
// as outlines), compact outlines (embedded whole), TrueType with a made-up
// bold italic, and an underline across a fallback character.
const QByteArray Faces = R"j({
  "Page": {"PaperSize": "A4", "TopMargin": 15, "BottomMargin": 15, "LeftMargin": 15, "RightMargin": 15},
  "Components": [
    {"Class": "Band", "Name": "Title", "BandType": "rbTitle", "Size": {"Height": 50}},
    {"Class": "Label", "Name": "TypeOne", "Parent": "Title", "Caption": "Nimbus:\tType one ✓",
     "AutoSize": false, "Size": {"Left": 0, "Top": 2, "Width": 180, "Height": 8}, "Font": {"Name": "Nimbus Sans", "Size": 12}},
    {"Class": "Label", "Name": "Compact", "Parent": "Title", "Caption": "Gothic:\tCompact ✓",
     "Alignment": "taRightJustify", "AutoSize": false, "Size": {"Left": 0, "Top": 12, "Width": 180, "Height": 8},
     "Font": {"Name": "URW Gothic", "Size": 12}},
    {"Class": "Label", "Name": "MadeUp", "Parent": "Title", "Caption": "Micro Hei\t日本語 שלום",
     "AutoSize": false, "Size": {"Left": 0, "Top": 22, "Width": 180, "Height": 8},
     "Font": {"Name": "WenQuanYi Micro Hei", "Size": 12, "Style": ["fsBold", "fsItalic"]}},
    {"Class": "Label", "Name": "Lined", "Parent": "Title", "Caption": "Erledigt\t✓ 2024",
     "AutoSize": false, "Size": {"Left": 0, "Top": 32, "Width": 180, "Height": 8},
     "Font": {"Name": "Arial", "Size": 12, "Style": ["fsUnderline"]}}
  ]})j";

} // namespace

TEST(BRPdfRendering, LaidOutLinesInFacesOfEveryOutlineKind)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    for (const char* family : {"DejaVu Sans", "WenQuanYi Micro Hei", "Nimbus Sans", "URW Gothic"})
        if (!Installed(family))
            GTEST_SKIP() << family << " is not installed";
    brtest::ScopedFactory noPrinters([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    brdemo::DataFiles data;
    brdemo::Layout layout = brdemo::ParseLayout(Faces, QStringLiteral("faces"), data);
    const std::unique_ptr<TBRPreview> preview = Previewed(*layout.Report);
    const QImage shown = PreviewPage(*preview, 1);
    const double mm = 96 / 25.4;
    for (TBRPdfFontHandling handling : {pfhStandard, pfhEmbedTrueType}) {
        TBRPDFDocumentFilter filter;
        filter.FontHandling = handling;
        ASSERT_TRUE(layout.Report->ExportToFilter(&filter));
        const std::string what = "faces-" + std::to_string(handling);
        const QByteArray pdf = brtest::CheckedBuffer(filter, what.c_str());
        ExpectSamePages(*preview, pdf, what);
        const QString text = PlainText(pdf);
        for (const char* typed : {"Nimbus:", "Type one ✓", "Gothic:", "Compact ✓", "Micro Hei", "日本語", "שלום",
                                  "Erledigt", "✓ 2024"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(typed))) << what << ": " << typed << "\n" << text.toStdString();
        const QImage drawn = brtest::RenderPdf(pdf, 96, 1);
        for (int row = 0; row < 4; ++row) {
            const int top = qRound((15 + 2 + 10 * row) * mm), bottom = qRound((15 + 10 + 10 * row) * mm);
            const QImage a = Strip(shown, top, bottom), b = Strip(drawn, top, bottom);
            EXPECT_GE(brtest::NearShare(a, b, 1), 0.97) << what << ", line " << row;
            EXPECT_GE(brtest::NearShare(b, a, 1), 0.97) << what << ", line " << row;
        }
    }
    preview->AttachPrinter(nullptr);
}

namespace {

// Characters whose glyph-list names the fonts a reader puts in place of a
// named font do not carry: a Greek name ending in a final sigma, through the
// font's further encodings and through the Greek code page, in each family;
// old Cyrillic letters and a square the font has, then with signs it lacks.
const QByteArray FinalSigma = R"j({
  "Page": {"PaperSize": "A4", "TopMargin": 15, "BottomMargin": 15, "LeftMargin": 15, "RightMargin": 15},
  "Components": [
    {"Class": "Band", "Name": "Title", "BandType": "rbTitle", "Size": {"Height": 60}},
    {"Class": "Label", "Name": "Sans", "Parent": "Title", "Caption": "Παπαδόπουλος Γεώργιος",
     "AutoSize": false, "Size": {"Left": 0, "Top": 2, "Width": 180, "Height": 8}, "Font": {"Name": "Arial", "Size": 12}},
    {"Class": "Label", "Name": "Greek", "Parent": "Title", "Caption": "Παπαδόπουλος Γεώργιος",
     "AutoSize": false, "Size": {"Left": 0, "Top": 12, "Width": 180, "Height": 8},
     "Font": {"Name": "Times New Roman", "Size": 12, "Charset": "GREEK_CHARSET"}},
    {"Class": "Label", "Name": "Mono", "Parent": "Title", "Caption": "Παπαδόπουλος Γεώργιος",
     "AutoSize": false, "Size": {"Left": 0, "Top": 22, "Width": 180, "Height": 8},
     "Font": {"Name": "Courier New", "Size": 12, "Style": ["fsBold"]}},
    {"Class": "Label", "Name": "Cyrillic", "Parent": "Title", "Caption": "Ѳеодоровъ Ѳома ѳ □ 1.",
     "AutoSize": false, "Size": {"Left": 0, "Top": 32, "Width": 180, "Height": 8}, "Font": {"Name": "Arial", "Size": 12}},
    {"Class": "Label", "Name": "SignsSerif", "Parent": "Title", "Caption": "Ѳѳ Ѣѣ Ѵѵ □ ℞ a∧b a∨b ⊕",
     "AutoSize": false, "Size": {"Left": 0, "Top": 42, "Width": 180, "Height": 8},
     "Font": {"Name": "Times New Roman", "Size": 12, "Style": ["fsItalic"]}}
  ]})j";

} // namespace

// Every letter of these lines prints in the PDF as on the page under every
// font handling (a final sigma named "sigma1" printed as nothing where the
// reader draws the named font from its own fonts), and reads back as typed.
TEST(BRPdfRendering, FinalSigmaAndSignsWhoseListNamesReadersLackPrint)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "PDF tools are not installed";
    brtest::ScopedFactory noPrinters([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    brdemo::DataFiles data;
    brdemo::Layout layout = brdemo::ParseLayout(FinalSigma, QStringLiteral("sigma"), data);
    const std::unique_ptr<TBRPreview> preview = Previewed(*layout.Report);
    const QImage shown = PreviewPage(*preview, 1);
    const double mm = 96 / 25.4;
    for (TBRPdfFontHandling handling : {pfhStandard, pfhNameTrueType, pfhEmbedTrueType}) {
        TBRPDFDocumentFilter filter;
        filter.FontHandling = handling;
        ASSERT_TRUE(layout.Report->ExportToFilter(&filter));
        const std::string what = "sigma-" + std::to_string(handling);
        const QByteArray pdf = brtest::CheckedBuffer(filter, what.c_str());
        ExpectSamePages(*preview, pdf, what);
        const QString text = PlainText(pdf);
        EXPECT_EQ(text.count(QStringLiteral("Παπαδόπουλος Γεώργιος")), 3) << what << "\n" << text.toStdString();
        for (const QString& typed : {QStringLiteral("Ѳеодоровъ Ѳома ѳ □ 1."), QStringLiteral("Ѳѳ Ѣѣ Ѵѵ □ ℞ a∧b a∨b ⊕")})
            EXPECT_TRUE(text.contains(typed)) << what << ": " << typed.toStdString() << "\n" << text.toStdString();
        // Line by line, a pixel of reach: one missing letter fails a line.
        const QImage drawn = brtest::RenderPdf(pdf, 96, 1);
        for (int row = 0; row < 5; ++row) {
            const int top = qRound((15 + 2 + 10 * row) * mm), bottom = qRound((15 + 10 + 10 * row) * mm);
            const QImage a = Strip(shown, top, bottom), b = Strip(drawn, top, bottom);
            EXPECT_GE(brtest::NearShare(a, b, 1), 0.97) << what << ", line " << row;
            EXPECT_GE(brtest::NearShare(b, a, 1), 0.97) << what << ", line " << row;
        }
    }
    preview->AttachPrinter(nullptr);
}
