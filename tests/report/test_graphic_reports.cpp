// Shapes and pictures through whole report jobs: a report over pictures in
// a data set previewed into the page store and replayed, exported to the
// trace filter, printed to a 600-dpi PDF printer; blobs that are no picture
// end each job cleanly.
#include "platform/round.h"
#include "tests/report/graphics_test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace brtest;

// A 0.1-mm position or size on a 96-dpi page.
int X(double v)
{
    return static_cast<int>(qv::Round(v * 96 / 254));
}

// Detail bands of 30 mm from the 10-mm margins: a shape, a rule, both
// picture controls and a round figure per record.
const QByteArray Layout = R"({
  "Units": "Native",
  "Components": [
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 300}},
    {"Class": "Shape", "Name": "Box", "Parent": "D", "Brush": {"Color": "clRed"},
     "Size": {"Left": 0, "Top": 20, "Width": 400, "Height": 250}},
    {"Class": "HRule", "Name": "Rule", "Parent": "D", "Size": {"Left": 0, "Top": 270, "Width": 1800, "Height": 20}},
    {"Class": "DBImage", "Name": "Photo", "Parent": "D", "DataSet": "people", "DataField": "PHOTO",
     "Size": {"Left": 500, "Top": 20, "Width": 300, "Height": 250}},
    {"Class": "GrDBImage", "Name": "Fitted", "Parent": "D", "DataSet": "people", "DataField": "PHOTO",
     "FitMode": "fmInsideProp", "Size": {"Left": 900, "Top": 20, "Width": 400, "Height": 250}},
    {"Class": "PDFShape", "Name": "Ring", "Parent": "D", "ShapeType": "brsCircle",
     "Size": {"Left": 1400, "Top": 20, "Width": 250, "Height": 250}}
  ]})";

class GraphicReports : public MetricTest {
protected:
    // People with the pictures of `files` (an empty name: no picture).
    Data People(const std::vector<std::pair<QString, QByteArray>>& pictures)
    {
        QByteArray csv = "NAME:string,PHOTO:picture\n";
        int i = 0;
        for (const auto& [name, bytes] : pictures) {
            QString file;
            if (!bytes.isNull()) {
                file = dir.filePath(QStringLiteral("p%1.img").arg(++i));
                EXPECT_TRUE(qvtest::WriteFile(file, bytes));
            }
            csv += name.toUtf8() + "," + file.toUtf8() + "\n";
        }
        return Data({{"people", csv}});
    }

    // Preview on the worker, then every stored page as an image.
    static std::vector<QImage> StoredPages(TBandRep& report)
    {
        report.OnPreview = [](TBRPrinter*) {};
        report.Preview();
        report.WaitForJob();
        QCoreApplication::processEvents();
        std::vector<QImage> pages;
        if (TBRPrinter* p = report.BRPrinter())
            for (int n = 1; n <= p->PageCount(); ++n)
                pages.push_back(p->GetPage(n)->Picture());
        return pages;
    }

    QTemporaryDir dir;
};

// Detail band r starts at 10 mm + r * 30 mm.
double RowTop(int r)
{
    return 100 + 300.0 * r;
}

TEST_F(GraphicReports, EachRecordsPictureOnTheStoredPage)
{
    Data data = People({{"Anna", Encoded(EdgePicture({96, 48}, 3))},
                        {"Ben", Encoded(EdgePicture({40, 80}, 3))},
                        {"Cleo", QByteArray()}});
    brdemo::Layout layout = PlainLayout(Layout, data);
    const std::vector<QImage> pages = StoredPages(*layout.Report);
    ASSERT_EQ(pages.size(), 1u);
    const QImage& page = pages[0];
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const double top = RowTop(r);
        // The shape and the rule of every record.
        EXPECT_EQ(page.pixel(X(100), X(top + 100)), Black);
        EXPECT_EQ(page.pixel(X(300), X(top + 150)), Red);
        EXPECT_EQ(page.pixel(X(1000), X(top + 280)), Black);
        EXPECT_EQ(page.pixel(X(1525), X(top + 145)), White); // inside the ring

        // The database picture at its natural size, centred on its control.
        const int l = X(600), t = X(top + 20), cw = X(300), ch = X(250);
        const QSize sizes[] = {{96, 48}, {40, 80}};
        if (r == 2) {
            for (int y = t; y < t + ch; ++y)
                for (int x = l; x < l + cw; ++x)
                    ASSERT_EQ(page.pixel(x, y), White) << x << "," << y;
            continue;
        }
        const QSize s = sizes[r];
        const int dl = l + (cw - s.width()) / 2, dt = t + (ch - s.height()) / 2;
        ExpectProbes(page, {{dl - 1, dt + 20, 'W'}, {dl, dt + 20, 'R'}, {dl + s.width() - 1, dt + 20, 'G'},
                            {dl + s.width(), dt + 20, 'W'}, {dl + 20, dt, 'B'}, {dl + 20, dt + s.height() - 1, 'Y'},
                            {dl + 20, dt + s.height(), 'W'}});
        // The fitted picture inside its control: the first as wide as the
        // control, the second as high.
        const int fl = X(1000), fr = X(1400), ft = X(top + 20), fb = X(top + 270);
        const int midY = (ft + fb) / 2, midX = (fl + fr) / 2;
        if (r == 0)
            ExpectProbes(page, {{fl, midY, 'R'}, {fr - 1, midY, 'G'}, {midX, ft + 2, 'W'}, {midX, midY, 'g'}});
        else
            ExpectProbes(page, {{midX, ft, 'B'}, {midX, fb - 1, 'Y'}, {fl + 2, midY, 'W'}, {midX, midY, 'g'}});
    }
}

TEST_F(GraphicReports, TheTraceShowsWhatReachesTheFilter)
{
    Data data = People({{"Anna", Encoded(EdgePicture({96, 48}))}, {"Ben", QByteArray()}});
    brdemo::Layout layout = PlainLayout(Layout, data);
    for (bool pdf : {false, true}) {
        SCOPED_TRACE(pdf);
        TBRTraceFilter trace;
        trace.ActsAsPDF = pdf;
        ASSERT_TRUE(layout.Report->ExportToFilter(&trace));
        QStringList graphics;
        for (const QString& line : trace.Lines())
            if (line.startsWith(QLatin1String("graphic")) && !line.contains(QLatin1String(" psClear "))) // not band backgrounds
                graphics << line;
        QStringList expected;
        for (int r = 0; r < 2; ++r) {
            const QString y = QString::number(X(RowTop(r) + 20));
            expected << QStringLiteral("graphic TBRShape %1 %2 brsRectangle pen #000000 1 psSolid brush #FF0000 bsSolid")
                            .arg(X(100))
                            .arg(y);
            if (pdf)
                expected << QStringLiteral("graphic TBRHRule %1 %2 brsHorLine pen #000000 1 psSolid brush #FFFFFF bsSolid")
                                .arg(X(100))
                                .arg(X(RowTop(r) + 270));
            // The pictures go out with or without a picture in the record.
            expected << QStringLiteral("graphic TBRDBImage %1 %2").arg(X(600)).arg(y)
                     << QStringLiteral("graphic TBRGrDBImage %1 %2").arg(X(1000)).arg(y);
            if (pdf)
                expected << QStringLiteral("graphic TBRPDFShape %1 %2 brsCircle pen #000000 1 psSolid brush #FFFFFF bsSolid")
                                .arg(X(1500))
                                .arg(y);
        }
        EXPECT_EQ(graphics, expected);
    }
}

TEST_F(GraphicReports, ABlobThatIsNoPictureEndsEveryJobCleanly)
{
    Data data = People({{"Anna", Encoded(EdgePicture({96, 48}))}, {"Broken", QByteArray("kein Bild")}});
    brdemo::Layout layout = PlainLayout(Layout, data);
    TBandRep& report = *layout.Report;
    const QString message = QStringLiteral("The field PHOTO does not hold a picture that can be shown");

    TBRTraceFilter trace;
    try {
        report.ExportToFilter(&trace);
        ADD_FAILURE() << "no error";
    } catch (const EBRError& e) {
        EXPECT_TRUE(e.Message().startsWith(message)) << e.Message().toStdString();
    }
    EXPECT_TRUE(report.Ready());
    EXPECT_FALSE(trace.Active());
    EXPECT_FALSE(trace.Lines().contains(QStringLiteral("finish")));

    const QString pdf = dir.filePath(QStringLiteral("broken.pdf"));
    {
        ScopedFactory printer([pdf] { return std::make_unique<qv::PdfPlatformPrinter>(pdf); });
        EXPECT_THROW(report.Print(), EBRError);
    }
    EXPECT_TRUE(report.Ready());
    EXPECT_FALSE(QFile::exists(pdf));

    // On the preview's worker the text reaches the error display.
    qvtest::MessageRecorder messages;
    const std::vector<QImage> pages = StoredPages(report);
    QElapsedTimer t;
    t.start();
    while (messages.texts().isEmpty() && t.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(message));
    EXPECT_TRUE(report.Ready());
    EXPECT_EQ(report.BRPrinter()->State(), psFinished);
}

TEST_F(GraphicReports, APictureControlCanBeTheBackImage)
{
    Data data = People({{"Anna", Encoded(EdgePicture({20, 10}))}});
    brdemo::Layout layout = PlainLayout(R"({
      "Units": "Native", "BackImageControl": "Logo",
      "Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 100}},
        {"Class": "DBImage", "Name": "Logo", "DataSet": "people", "DataField": "PHOTO",
         "Size": {"Left": 254, "Top": 254, "Width": 508, "Height": 254}}
      ]})",
                                        data);
    const std::vector<QImage> pages = StoredPages(*layout.Report);
    ASSERT_EQ(pages.size(), 1u);
    // Stretched over the control: 192 x 96 from (96, 96).
    ExpectProbes(pages[0], {{96, 140, 'R'}, {287, 140, 'G'}, {288, 140, 'W'}, {150, 96, 'B'}, {150, 191, 'Y'},
                            {150, 192, 'W'}});
}

// ---- the same size on paper at 96 and 600 dpi ----

constexpr QRgb Magenta = 0xFFFF00FF;

// The bounding box of the pixels near `colour` (each channel within 60).
QRect BoxOf(const QImage& img, QRgb colour)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) < 60 && std::abs(qGreen(p) - qGreen(colour)) < 60 &&
                std::abs(qBlue(p) - qBlue(colour)) < 60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// How far the fill's second row stays away from the box's left edge.
int CornerGap(const QImage& img, const QRect& box)
{
    const int y = box.top() + 1;
    int x = box.left();
    auto fill = [&](int px) { return qGreen(img.pixel(px, y)) < 100 && qBlue(img.pixel(px, y)) > 200; };
    while (x < box.right() && !fill(x))
        ++x;
    return x - box.left();
}

TEST_F(GraphicReports, NaturalSizesAreTheSameOnPaperAt96And600Dpi)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/pdftoppm")))
        GTEST_SKIP() << "pdftoppm is not installed";
    // A picture of 96 x 48 pixels: one inch by half an inch on the screen.
    Data data = People({{"Anna", Encoded(EdgePicture({96, 48}, 4))}});
    brdemo::Layout layout = PlainLayout(R"({
      "Units": "Native",
      "Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 2000}},
        {"Class": "DBImage", "Name": "Photo", "Parent": "D", "DataSet": "people", "DataField": "PHOTO",
         "Center": false, "Size": {"Left": 154, "Top": 154, "Width": 1000, "Height": 1000}},
        {"Class": "Shape", "Name": "Round", "Parent": "D", "Shape": "brsRoundRect", "RoundFactor": 0.5,
         "Pen": {"Width": 0}, "Brush": {"Color": "#FF00FF"},
         "Size": {"Left": 154, "Top": 1424, "Width": 508, "Height": 508}}
      ]})",
                                        data);
    TBandRep& report = *layout.Report;
    const std::vector<QImage> pages = StoredPages(report);
    ASSERT_EQ(pages.size(), 1u);
    const QImage& stored = pages[0];

    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    {
        ScopedFactory printer([pdf] { return std::make_unique<qv::PdfPlatformPrinter>(pdf); });
        ASSERT_TRUE(report.Print());
    }
    const QImage printed = brtest::RenderPdf(brtest::ReadPdf(pdf, "printed page"));
    ASSERT_FALSE(printed.isNull());

    // The picture: its red left and green right edges span one inch.
    const QRect red96 = BoxOf(stored, Red), green96 = BoxOf(stored, Green);
    const QRect red600 = BoxOf(printed, Red), green600 = BoxOf(printed, Green);
    EXPECT_EQ(red96.left(), 96);
    EXPECT_EQ(green96.right(), 96 + 95);
    EXPECT_EQ(red96.height(), 48);
    EXPECT_NEAR(red600.left(), red96.left(), 1);
    EXPECT_NEAR(green600.right(), green96.right(), 1);
    EXPECT_NEAR(red600.height(), red96.height(), 1);

    // The round rectangle: its fill, and how far its top edge stays away from
    // the corner.
    const QRect fill96 = BoxOf(stored, Magenta), fill600 = BoxOf(printed, Magenta);
    EXPECT_EQ(fill96.width(), 190); // 192 less the outline
    EXPECT_NEAR(fill600.left(), fill96.left(), 1);
    EXPECT_NEAR(fill600.width(), fill96.width(), 2);
    const int gap96 = CornerGap(stored, fill96);
    EXPECT_GT(gap96, 25); // a corner of radius 48 units at 96 dpi
    EXPECT_NEAR(CornerGap(printed, fill600), gap96, 2);
}

} // namespace
