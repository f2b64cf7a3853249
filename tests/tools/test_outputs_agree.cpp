// One design through every output of the programs: the pages brdemo and
// qvprint keep in the page store, the PDF they export (drawn by pdftoppm at
// 96 and 300 dpi) and the page they print on a CUPS PDF queue. Every line,
// text and shape of one output is found in each of the others, and the
// texts come back from the PDFs with their exact characters.
#include "tests/app/print_fixture.h"
#include "tests/report/pdf_test_util.h"
#include "tests/tools/cups_queue.h"
#include "tests/tools/tool_run.h"

#include "report/printer.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using qvtest::ToolRun;

// Every band type the engine prints (page header and footer, title with a
// child, column header, group header and footer, detail, sub-detail,
// summary), frames of every width, colour and pen style, shapes with every
// pen style and brush, and texts bold, italic, underlined and struck out,
// with names beyond the code page. Measures in mm.
const QByteArray Everything = R"j({
  "Page": {"PaperSize": "A4", "TopMargin": 10, "BottomMargin": 10, "LeftMargin": 10, "RightMargin": 10},
  "Components": [
    {"Class": "Band", "Name": "PageHead", "BandType": "rbPageHeader", "Size": {"Height": 10},
     "Frame": {"DrawBottom": true}},
    {"Class": "Label", "Name": "HeadText", "Parent": "PageHead", "Caption": "Vereinsmeisterschaft",
     "Size": {"Left": 2, "Top": 2, "Height": 6}, "Font": {"Name": "Arial", "Size": 10, "Style": ["fsUnderline"]}},
    {"Class": "Band", "Name": "Title", "BandType": "rbTitle", "Size": {"Height": 20},
     "Frame": {"DrawTop": true, "DrawBottom": true, "DrawLeft": true, "DrawRight": true, "Width": 2, "Color": "clNavy"}},
    {"Class": "Label", "Name": "Heading", "Parent": "Title", "Caption": "Auswertung Łódź", "Alignment": "taCenter",
     "AutoSize": false, "Size": {"Left": 0, "Top": 4, "Width": 190, "Height": 10},
     "Font": {"Name": "Times New Roman", "Size": 18, "Style": ["fsBold", "fsItalic"]}},
    {"Class": "ChildBand", "Name": "TitleMore", "ParentBand": "Title", "Size": {"Height": 8}, "Color": "#FFF0C0"},
    {"Class": "Label", "Name": "Struck", "Parent": "TitleMore", "Caption": "gestrichen: Zőld",
     "Size": {"Left": 2, "Top": 1, "Height": 6}, "Font": {"Name": "Arial", "Size": 10, "Style": ["fsStrikeOut"]}},
    {"Class": "Label", "Name": "Both", "Parent": "TitleMore", "Caption": "beides ✓", "Transparent": true,
     "Size": {"Left": 100, "Top": 1, "Height": 6},
     "Font": {"Name": "DejaVu Sans", "Size": 10, "Style": ["fsUnderline", "fsStrikeOut"]}},
    {"Class": "Band", "Name": "ColHead", "BandType": "rbColumnHeader", "Size": {"Height": 8},
     "Frame": {"DrawBottom": true, "Style": "psDash"}},
    {"Class": "Label", "Name": "ColName", "Parent": "ColHead", "Caption": "Name", "Size": {"Left": 2, "Top": 1, "Height": 6},
     "Font": {"Name": "Arial", "Size": 10, "Style": ["fsBold", "fsUnderline"]}},
    {"Class": "Label", "Name": "ColTime", "Parent": "ColHead", "Caption": "Zeit", "Alignment": "taCenter",
     "AutoSize": false, "Size": {"Left": 80, "Top": 1, "Width": 30, "Height": 6},
     "Font": {"Name": "Arial", "Size": 10, "Style": ["fsBold"]}},
    {"Class": "Group", "Name": "Club", "Expression": "CLUB", "FooterBand": "ClubEnd", "Size": {"Height": 8},
     "Color": "#E0FFE0", "Frame": {"DrawTop": true, "Style": "psDot"}},
    {"Class": "DBText", "Name": "ClubName", "Parent": "Club", "DataSet": "runs", "DataField": "CLUB",
     "Size": {"Left": 2, "Top": 1, "Height": 6}, "Font": {"Name": "Arial", "Size": 10, "Style": ["fsItalic"]}},
    {"Class": "Band", "Name": "ClubEnd", "Size": {"Height": 6},
     "Frame": {"DrawBottom": true, "Style": "psDashDot", "Width": 2, "Color": "clGreen"}},
    {"Class": "Band", "Name": "Detail", "BandType": "rbDetail", "Size": {"Height": 8}, "Color": "#F0F0FF"},
    {"Class": "DBText", "Name": "Who", "Parent": "Detail", "DataSet": "runs", "DataField": "NAME",
     "Size": {"Left": 2, "Top": 1, "Height": 6}, "Font": {"Name": "Arial", "Size": 10}},
    {"Class": "DBText", "Name": "Time", "Parent": "Detail", "DataSet": "runs", "DataField": "TIME",
     "Alignment": "taCenter", "Size": {"Left": 85, "Top": 1, "Width": 20, "Height": 6}, "Font": {"Name": "Arial", "Size": 9},
     "Frame": {"DrawTop": true, "DrawBottom": true, "DrawLeft": true, "DrawRight": true}},
    {"Class": "SubDetail", "Name": "Laps", "DataSet": "laps", "Size": {"Height": 5}},
    {"Class": "DBText", "Name": "Lap", "Parent": "Laps", "DataSet": "laps", "DataField": "LAP",
     "Size": {"Left": 20, "Top": 0.5, "Height": 4}, "Font": {"Name": "Courier New", "Size": 9}},
    {"Class": "Band", "Name": "Sum", "BandType": "rbSummary", "Size": {"Height": 70},
     "Frame": {"DrawTop": true, "DrawBottom": true, "DrawLeft": true, "DrawRight": true, "Width": 3, "Color": "clMaroon",
               "Style": "psDashDotDot"}},
    {"Class": "Shape", "Name": "P0", "Parent": "Sum", "Shape": "brsRectangle", "Size": {"Left": 5, "Top": 5, "Width": 30, "Height": 15}, "Brush": {"Style": "bsClear"}, "Pen": {"Style": "psSolid"}},
    {"Class": "Shape", "Name": "P1", "Parent": "Sum", "Shape": "brsRectangle", "Size": {"Left": 40, "Top": 5, "Width": 30, "Height": 15}, "Brush": {"Style": "bsClear"}, "Pen": {"Style": "psDash"}},
    {"Class": "Shape", "Name": "P2", "Parent": "Sum", "Shape": "brsRectangle", "Size": {"Left": 75, "Top": 5, "Width": 30, "Height": 15}, "Brush": {"Style": "bsClear"}, "Pen": {"Style": "psDot"}},
    {"Class": "Shape", "Name": "P3", "Parent": "Sum", "Shape": "brsCircle", "Size": {"Left": 110, "Top": 5, "Width": 30, "Height": 15}, "Brush": {"Style": "bsClear"}, "Pen": {"Style": "psDashDot"}},
    {"Class": "Shape", "Name": "P4", "Parent": "Sum", "Shape": "brsRoundRect", "Size": {"Left": 145, "Top": 5, "Width": 30, "Height": 15}, "Brush": {"Style": "bsClear"}, "Pen": {"Style": "psDashDotDot", "Width": 2, "Color": "clBlue"}},
    {"Class": "Shape", "Name": "B0", "Parent": "Sum", "Shape": "brsRectangle", "Size": {"Left": 5, "Top": 25, "Width": 20, "Height": 15}, "Brush": {"Color": "clTeal"}},
    {"Class": "Shape", "Name": "B1", "Parent": "Sum", "Shape": "brsRectangle", "Size": {"Left": 30, "Top": 25, "Width": 20, "Height": 15}, "Brush": {"Color": "clBlue", "Style": "bsHorizontal"}},
    {"Class": "Shape", "Name": "B2", "Parent": "Sum", "Shape": "brsRectangle", "Size": {"Left": 55, "Top": 25, "Width": 20, "Height": 15}, "Brush": {"Color": "clBlue", "Style": "bsVertical"}},
    {"Class": "Shape", "Name": "B3", "Parent": "Sum", "Shape": "brsRectangle", "Size": {"Left": 80, "Top": 25, "Width": 20, "Height": 15}, "Brush": {"Color": "clBlue", "Style": "bsFDiagonal"}},
    {"Class": "Shape", "Name": "B4", "Parent": "Sum", "Shape": "brsRectangle", "Size": {"Left": 105, "Top": 25, "Width": 20, "Height": 15}, "Brush": {"Color": "clBlue", "Style": "bsBDiagonal"}},
    {"Class": "Shape", "Name": "B5", "Parent": "Sum", "Shape": "brsCircle", "Size": {"Left": 130, "Top": 25, "Width": 20, "Height": 15}, "Brush": {"Color": "clBlue", "Style": "bsCross"}},
    {"Class": "Shape", "Name": "B6", "Parent": "Sum", "Shape": "brsRoundRect", "Size": {"Left": 155, "Top": 25, "Width": 20, "Height": 15}, "Brush": {"Color": "clBlue", "Style": "bsDiagCross"}},
    {"Class": "Shape", "Name": "L0", "Parent": "Sum", "Shape": "brsHorLine", "Size": {"Left": 5, "Top": 45, "Width": 50, "Height": 6}, "Pen": {"Style": "psDot", "Width": 2}},
    {"Class": "Shape", "Name": "L1", "Parent": "Sum", "Shape": "brsVertLine", "Size": {"Left": 60, "Top": 45, "Width": 6, "Height": 20}, "Pen": {"Style": "psDash", "Color": "clRed"}},
    {"Class": "Shape", "Name": "L2", "Parent": "Sum", "Shape": "brsTopAndBottom", "Size": {"Left": 70, "Top": 45, "Width": 40, "Height": 20}},
    {"Class": "Shape", "Name": "L3", "Parent": "Sum", "Shape": "brsRightAndLeft", "Size": {"Left": 115, "Top": 45, "Width": 20, "Height": 20}, "Pen": {"Width": 3}},
    {"Class": "HRule", "Name": "Rule", "Parent": "Sum", "Size": {"Left": 140, "Top": 50, "Width": 45, "Height": 2}},
    {"Class": "Label", "Name": "SumText", "Parent": "Sum", "Caption": "Łukasz Kőrösi ✓", "Size": {"Left": 140, "Top": 58, "Height": 6},
     "Font": {"Name": "DejaVu Sans", "Size": 10, "Style": ["fsBold", "fsUnderline"]}},
    {"Class": "Band", "Name": "Foot", "BandType": "rbPageFooter", "Size": {"Height": 8}, "Frame": {"DrawTop": true}},
    {"Class": "Label", "Name": "FootText", "Parent": "Foot", "Caption": "Fußzeile", "Alignment": "taRightJustify",
     "AutoSize": false, "Size": {"Left": 100, "Top": 1, "Width": 88, "Height": 6}, "Font": {"Name": "Arial", "Size": 8}}
  ]})j";

// Each table is CSV text whose first line names the fields as NAME:type; the field names must
// match the DataField values in the layout, and the values repeat names and times that
// EverythingTexts expects to find again.
const QByteArray Runners = "NAME:string,TIME:string,CLUB:string\n"
                           "Łukasz Wróbel,1.722,LG Łódź\n"
                           "Zoë Kőrösi,111.11,LG Łódź\n"
                           "Ödön Erdős,7.044,TV Süd\n"
                           "Anna Weiß,12.34,TV Süd\n";
// Two lap rows, so the sub-detail band prints once for each lap under each runner; only "Runde 2"
// is checked in the texts.
const QByteArray Laps = "LAP:string\nRunde 1\nRunde 2\n";

// The texts every output must give back exactly.
const QStringList EverythingTexts{
    QStringLiteral("Vereinsmeisterschaft"), QStringLiteral("Auswertung Łódź"), QStringLiteral("gestrichen: Zőld"),
    QStringLiteral("beides ✓"), QStringLiteral("Łukasz Wróbel"), QStringLiteral("Zoë Kőrösi"),
    QStringLiteral("Ödön Erdős"), QStringLiteral("Anna Weiß"), QStringLiteral("LG Łódź"), QStringLiteral("111.11"),
    QStringLiteral("Runde 2"), QStringLiteral("Łukasz Kőrösi ✓"), QStringLiteral("Fußzeile")};

// Every page of the stored job against the same page of a PDF, both drawn
// at `dpi`: every dark pixel of one has one of the other near it. A pen of
// width 1 prints one printer pixel wide, so a printed page is drawn without
// antialiasing, which would grey such a line away.
void ExpectSamePages(TBRPrinter& store, const QByteArray& pdf, int dpi, const std::string& what, bool printed = false)
{
    // The page counts must agree before any drawing is compared; with a mismatch the whole helper
    // stops, so no page is compared against a missing partner.
    const int pages = brtest::PdfPageCount(pdf);
    ASSERT_EQ(pages, store.PageCount()) << what;
    for (int page = 1; page <= store.PageCount(); ++page) {
        // Each failure message names the output, the page and the resolution, e.g.
        // "everything-export, page 1, 300 dpi".
        const std::string at = what + ", page " + std::to_string(page) + ", " + std::to_string(dpi) + " dpi";
        // The stored page is drawn directly by the engine, while the PDF page goes through the
        // renderer; antialiasing is switched off only for printed PDFs.
        const QImage stored = store.GetPage(page)->Picture(dpi), drawn = brtest::RenderPdf(pdf, dpi, page, !printed);
        // Rounding the page size to whole pixels may differ by one between the two renderers, so
        // up to one pixel is accepted in each direction; more than that stops the comparison of
        // this page.
        ASSERT_LE(std::abs(stored.width() - drawn.width()), 1) << at;
        ASSERT_LE(std::abs(stored.height() - drawn.height()), 1) << at;
        // The search radius grows with resolution so that it covers about the same distance on
        // paper: at 96 dpi, 96/48 gives 2 pixels, and at 300 dpi the integer division gives 6; it
        // never drops below 2.
        const int reach = std::max(2, dpi / 48);
        // Both directions are needed: stored marks that are missing from the PDF fail this check,
        // and extra marks that appear only in the PDF fail the next one.
        EXPECT_GE(brtest::NearShare(stored, drawn, reach), 0.99) << at;
        EXPECT_GE(brtest::NearShare(drawn, stored, reach), 0.99) << at;
        // Only the first page of each output is saved as a picture pair, under names such as
        // everything-export_96_store.png and everything-export_96_pdf.png, so the two can be
        // compared by eye after a failure.
        if (page == 1) {
            const QString shots = QStringLiteral(QV_BINARY_DIR "/shots/");
            // The shots folder may not exist yet in the build tree; mkpath creates it, and the
            // call returns harmlessly when the folder is already there.
            QDir().mkpath(shots);
            stored.save(shots + QString::fromStdString(what) + QStringLiteral("_%1_store.png").arg(dpi));
            drawn.save(shots + QString::fromStdString(what) + QStringLiteral("_%1_pdf.png").arg(dpi));
        }
    }
}

// Each test gets its own temporary folder for layouts, data, stored pages and PDFs, so runs do not
// see each other's files.
class OutputsAgree : public testing::Test {
protected:
    void SetUp() override
    {
        // Without the PDF tools nothing can be rendered or read back, so every test of this
        // fixture is skipped rather than failed.
        if (!brtest::HavePdfTools())
            GTEST_SKIP() << "poppler-utils and qpdf are needed";
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // A failed write is reported but does not stop the test; the path is returned either way,
        // and the tool run that uses it then fails.
        EXPECT_TRUE(qvtest::WriteFile(path, bytes));
        return path;
    }
    // A prepared-report file read back into a printer of its own.
    std::unique_ptr<TBRPrinter> Stored(const QString& file)
    {
        // The loaded printer is returned on its own, with no link to the tool run that wrote the
        // file, so its pages reflect only what the file holds.
        auto p = std::make_unique<TBRPrinter>();
        p->Load(file);
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(OutputsAgree, EveryBandFramePenBrushAndFontStyleThroughBrdemo)
{
    // The tool is taken from the build tree, so the test checks the binary that was just built.
    const QString brdemo = QStringLiteral(QV_BINARY_DIR "/tools/brdemo/brdemo");
    // The argument list is shared by every run below: the layout path, then one --csv pair per
    // dataset, named "runs" and "laps" to match the DataSet values in the layout.
    const QStringList data{Write(QStringLiteral("layout.json"), Everything), QStringLiteral("--csv"),
                           QStringLiteral("runs=") + Write(QStringLiteral("runs.csv"), Runners), QStringLiteral("--csv"),
                           QStringLiteral("laps=") + Write(QStringLiteral("laps.csv"), Laps)};
    const QString brp = dir.filePath(QStringLiteral("pages.brp")), pdf = dir.filePath(QStringLiteral("pages.pdf"));
    // The same data is run twice, once storing prepared pages and once exporting a PDF, so the two
    // outputs come from separate runs that must still agree.
    ToolRun r = qvtest::RunTool(brdemo, QStringList{QStringLiteral("run")} << data << QStringLiteral("--store") << brp);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    r = qvtest::RunTool(brdemo, QStringList{QStringLiteral("run")} << data << QStringLiteral("--export-pdf") << pdf);
    ASSERT_EQ(r.code, 0) << r.err.constData();
    // The stored pages are the reference that both the export and the printed copy are compared
    // against.
    const std::unique_ptr<TBRPrinter> store = Stored(brp);
    const QByteArray exported = brtest::ReadPdf(pdf, "export");
    const QString text = brtest::PdfText(exported);
    // The whole extracted text is printed with any missing string, so a failure shows which
    // characters came back changed.
    for (const QString& t : EverythingTexts)
        EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    for (int dpi : {96, 300})
        ExpectSamePages(*store, exported, dpi, "everything-export");

    // An empty socket means the queue could not start; the skip comes after the export checks, so
    // those still count as passed.
    qvtest::CupsQueue cups;
    if (cups.socket.isEmpty())
        GTEST_SKIP() << cups.reason.toStdString();
    // CUPS_SERVER is set to the queue's socket while `server` exists, which covers the printing
    // run below.
    qvtest::ScopedEnv server("CUPS_SERVER", cups.socket.toLocal8Bit());
    r = qvtest::RunTool(brdemo, QStringList{QStringLiteral("run")} << data << QStringLiteral("--print"));
    ASSERT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
    // With --print the whole standard output must be the single page-count line, equal to the
    // stored page count.
    EXPECT_EQ(r.out, "pages " + QByteArray::number(store->PageCount()) + "\n");
    // Whatever the queue wrote is compared like the export, with antialiasing off for the rendered
    // pages.
    const QByteArray printed = cups.TakePrinted();
    ASSERT_FALSE(printed.isEmpty()) << "the queue wrote no PDF";
    for (int dpi : {96, 300})
        ExpectSamePages(*store, printed, dpi, "everything-printed", true);
}

// The results report of every athlete, one of them with names beyond the
// code page: the difference boxes, gate times and the title as stored, as
// exported and as printed.
TEST_F(OutputsAgree, TheResultsReportThroughQvprint)
{
    // The trailing slash is part of the folder string that every later call receives.
    const QString folder = dir.path() + QLatin1Char('/');
    {
        // The data module lives only inside this block, so it is destroyed after the tables are
        // created and before the seeding functions and the tool open the folder.
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.CreateMissingTables();
    }
    qvtest::SeedResults(folder);
    // The added athlete is in Gruppe 2, yet the text check below expects "Kőrösi" from a --group 0
    // run, so group 0 must take in that athlete.
    qvtest::ExecSql(folder, QStringLiteral("insert into sportler (Name, Vorname, Geschl, Gruppe) values ('Kőrösi', 'Łukasz', 0, 2)"));
    qvtest::ExecSql(folder, QStringLiteral("insert into units (Ref_ID, Datum, Nummer, Distanz1, Distanz2, Distanz3, Distanz4, "
                                           "Distanz5, FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5) values "
                                           "(5, '2024-05-01 10:00:00.000', 130, 10, 10, 10, 10, 10, 1.278, 3, 114.11, 121.154, 122.9)"));
    // The database for the folder is detached before qvprint runs as its own process on the same
    // folder.
    qv::Database::ForFolder(folder).DetachAll();

    // The queue is started before the arguments are built, because --print is added only when a
    // socket is available.
    qvtest::CupsQueue cups;
    const QString brp = dir.filePath(QStringLiteral("results.brp")), pdf = dir.filePath(QStringLiteral("results.pdf"));
    // One qvprint run writes the stored pages and the PDF, and prints as well when a queue is
    // available.
    QStringList args{QStringLiteral("--data"), folder, QStringLiteral("--group"), QStringLiteral("0"),
                     QStringLiteral("--store"), brp, QStringLiteral("--pdf"), pdf};
    if (!cups.socket.isEmpty())
        args << QStringLiteral("--print");
    // Without a queue, CUPS_SERVER points at a socket path that does not exist, so the tool cannot
    // reach a server.
    const qvtest::ScopedEnv server("CUPS_SERVER", cups.socket.isEmpty() ? QByteArray("/nonexistent/cups.sock")
                                                                          : cups.socket.toLocal8Bit());
    const ToolRun r = qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/qvprint/qvprint"), args);
    ASSERT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
    const std::unique_ptr<TBRPrinter> store = Stored(brp);
    // At least one page is required; the exact count depends on the seeded data, and the page
    // helper later checks that the export has the same count.
    ASSERT_GE(store->PageCount(), 1);
    const QByteArray exported = brtest::ReadPdf(pdf, "results export");
    const QString text = brtest::PdfText(exported);
    // The checked strings mix the report title, the added athlete's names and seeded time values,
    // each passed through fromUtf8 so the non-ASCII letters match.
    for (const char* t : {"Auswertung", "Kőrösi", "Łukasz", "Abel", "12.34", "1.722", "111.11", "7.044"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
    for (int dpi : {96, 300})
        ExpectSamePages(*store, exported, dpi, "results-export");

    // The printed copy is checked only after the export checks have run, so a missing queue skips
    // just this last part.
    if (cups.socket.isEmpty())
        GTEST_SKIP() << cups.reason.toStdString();
    const QByteArray printed = cups.TakePrinted();
    ASSERT_FALSE(printed.isEmpty()) << "the queue wrote no PDF";
    for (int dpi : {96, 300})
        ExpectSamePages(*store, printed, dpi, "results-printed", true);
}

// Athletes whose names hold letters a reader draws from its own font in
// place of the named one (a final sigma, a fita): the name column of the
// exported results looks as on the stored page, letter by letter, and the
// names read back as typed.
TEST_F(OutputsAgree, GreekAndOldCyrillicNamesPrintWhole)
{
    // Unlike the results test, this folder is not seeded; it holds only the group and the three
    // athletes inserted below.
    const QString folder = dir.path() + QLatin1Char('/');
    {
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.CreateMissingTables();
    }
    qvtest::ExecSql(folder, QStringLiteral("insert into BGruppen (Bezeichnung) values ('Sprint')"));
    // Each row holds a surname and a first name; every part is checked separately in the extracted
    // text.
    const char* const names[][2] = {{"Παπαδόπουλος", "Γεώργιος"}, {"Ѳеодоровъ", "Ѳома"}, {"Νικολαΐδης", "Ἀθανάσιος"}};
    for (int a = 0; a < 3; ++a) {
        // The names are put into the SQL text as they are; none of them contains a quote, which
        // would break the statement.
        qvtest::ExecSql(folder, QStringLiteral("insert into sportler (Name, Vorname, Geschl, Gruppe) values ('%1', '%2', 0, 1)")
                                    .arg(QString::fromUtf8(names[a][0]), QString::fromUtf8(names[a][1])));
        // Ref_ID a+1 links each unit to the athlete inserted in the same loop step, assuming the
        // new athletes get IDs 1, 2 and 3 in order; all three get the same times, so only the
        // names differ.
        qvtest::ExecSql(folder, QStringLiteral("insert into units (Ref_ID, Datum, Nummer, Distanz1, Distanz2, Distanz3, "
                                               "Distanz4, Distanz5, FlZeit1, FlZeit2, FlZeit3, FlZeit4, FlZeit5) values "
                                               "(%1, '2024-05-01 10:00:00.000', 130, 10, 10, 10, 10, 10, 1.25, 2.5, 3.75, 5, 6.25)")
                                    .arg(a + 1));
    }
    qv::Database::ForFolder(folder).DetachAll();
    const QString brp = dir.filePath(QStringLiteral("names.brp")), pdf = dir.filePath(QStringLiteral("names.pdf"));
    const ToolRun r = qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/qvprint/qvprint"),
                                      {QStringLiteral("--data"), folder, QStringLiteral("--group"), QStringLiteral("1"),
                                       QStringLiteral("--store"), brp, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.code, 0) << r.out.constData() << r.err.constData();
    const std::unique_ptr<TBRPrinter> store = Stored(brp);
    // Three athletes must fit on exactly one page, so page 1 below is the only page.
    ASSERT_EQ(store->PageCount(), 1);
    const QByteArray exported = brtest::ReadPdf(pdf, "names export");
    const QString text = brtest::PdfText(exported);
    for (const auto& n : names)
        for (const char* part : n)
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    // The whole page is compared at 96 dpi only; the finer check below looks at the names.
    ExpectSamePages(*store, exported, 96, "names-export");
    // The names' column alone, where a lost letter is a large share.
    const QImage stored = store->GetPage(1)->Picture(150), drawn = brtest::RenderPdf(exported, 150);
    // The crop keeps the left 27% of the width and the top quarter of the height, the same
    // rectangle in both images; for a page 1240 pixels wide that is 334 pixels. This relies on the
    // two images being aligned at the top-left.
    const QRect column(0, 0, stored.width() * 27 / 100, stored.height() / 4);
    // The limit is 0.98 here, against 0.99 for whole pages; a radius of 2 pixels is used in both
    // directions.
    EXPECT_GE(brtest::NearShare(stored.copy(column), drawn.copy(column), 2), 0.98);
    EXPECT_GE(brtest::NearShare(drawn.copy(column), stored.copy(column), 2), 0.98);
}

} // namespace
