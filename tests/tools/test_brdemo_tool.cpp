// The brdemo command-line program: print order, the detail loop, and the
// messages for layouts and files it cannot use.
#include "platform/dataset.h"
#include "tests/common/hostile_files.h"
#include "tests/common/testenv.h"
#include "tests/report/pdf_test_util.h"
#include "tests/tools/tool_run.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <clocale>
#include <string>
#include <gtest/gtest.h>

namespace {

using qvtest::ToolRun;

ToolRun Brdemo(const QStringList& args)
{
    return qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/brdemo/brdemo"), args);
}

class BrdemoTool : public testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(qvtest::WriteFile(path, text));
        return path;
    }
    // A data file of `count` people named NAME 1, NAME 2, ...
    QString PeopleCsv(const QByteArray& name, int count)
    {
        QByteArray csv = "NAME:string\n";
        for (int i = 1; i <= count; ++i)
            csv += name + ' ' + QByteArray::number(i) + "\n";
        return Write("people.csv", csv);
    }
    QTemporaryDir dir;
};

const QByteArray Layout = R"({
  "Bands": {"HasTitle": true, "HasDetail": true, "HasSummary": true},
  "Components": [
    {"Class": "Group", "Name": "Club", "Expression": "CLUB", "FooterBand": "ClubEnd"},
    {"Class": "Band", "Name": "ClubEnd", "HasChild": true},
    {"Class": "SubDetail", "Name": "Laps", "DataSet": "laps", "Bands": {"HasHeader": true}}
  ]
})";

TEST_F(BrdemoTool, OrderAndLoop)
{
    const QString layout = Write("layout.json", Layout);
    const QString people = Write("people.csv", "NAME:string,CLUB:string\nAnna,Nord\nBen,Sued\n");
    const QString laps = Write("laps.csv", "LAP:integer\n7\n");

    ToolRun r = Brdemo({"order", layout, "--csv", people, "--csv", laps});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "TitleBand1\nClub\nDetailBand1\nGroupHeaderBand1\nLaps\nClubEnd\n(ChildBand)\nSummaryBand1\n");

    r = Brdemo({"loop", layout, "--csv", people, "--csv", "laps=" + laps});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "TitleBand1 @1\nClub @1\nDetailBand1 @1\nGroupHeaderBand1 @1\nLaps @1\nClubEnd @1\n"
                     "progress 50\nClub @2\nDetailBand1 @2\nGroupHeaderBand1 @2\nLaps @2\nprogress 100\n"
                     "ClubEnd @2\nSummaryBand1 @2\n");

    // Without data the loop prints the empty report.
    const QString plain = Write("plain.json", R"({"Bands": {"HasDetail": true}})");
    r = Brdemo({"loop", plain});
    EXPECT_EQ(r.out, "DetailBand1 @-\n");
    EXPECT_EQ(r.code, 0);
}

TEST_F(BrdemoTool, FaultsNameTheirPlaceAndExitWithTwo)
{
    const QString people = Write("people.csv", "NAME:string,CLUB:string\nAnna,Nord\n");
    struct Case {
        const char* what;
        QByteArray layout;    // empty: no layout file
        QStringList extra;    // more arguments
        const char* message;  // part of the message
    } cases[] = {
        {"bad JSON", "{\n  \"Bands\": {\"HasTitle\": true,,}\n}", {}, "layout.json: line 2, column"},
        {"an unknown key", R"({"Components": [{"Class": "Band", "Size": {"Hieght": 3}}]})", {},
         "layout.json: .Components[0].Size.Hieght: unknown key"},
        {"an unknown class", R"({"Components": [{"Class": "Gauge"}]})", {}, "unknown class \"Gauge\""},
        {"a wrong value", R"({"Page": {"Orientation": "landscape"}})", {}, ".Page.Orientation: \"landscape\" is none of"},
        {"a name nobody has", R"({"Components": [{"Class": "Group", "FooterBand": "Nope"}]})", {},
         ".Components[0].FooterBand: no component is named Nope"},
        {"a circular link", R"({"Components": [{"Class": "Band", "Name": "A", "LinkBand": "B"},
                                               {"Class": "Band", "Name": "B", "LinkBand": "A"}]})", {},
         ".Components[1].LinkBand: refused"},
        {"an unknown data set", R"({"DataSet": "runs"})", {}, ".DataSet: no data set is named runs"},
        {"a missing layout", "", {}, "cannot open"},
        {"a missing data file", "{}", {"--csv", "missing.csv"}, "/missing.csv: "},
        {"a bad data file", "{}", {"--csv", "bad.csv"}, "bad.csv, line 2: field N: \"x\" is not a valid value"},
        // measures beyond what the engine places, in any unit; whole numbers beyond 32 bits
        {"a huge band", R"({"Components": [{"Class": "Band", "Size": {"Height": 1e55}}]})", {},
         ".Components[0].Size.Height: 1e+55 is out of range"},
        {"a huge negative position", R"({"Components": [{"Class": "Band", "Name": "D"},
                                          {"Class": "Label", "Parent": "D", "Size": {"Left": -1e300}}]})", {},
         ".Components[1].Size.Left: -1e+300 is out of range"},
        {"a page 100 m long in inches", R"({"Units": "Inches", "Page": {"Length": 3938}})", {},
         ".Page.Length: 3938 is out of range"},
        {"a margin in pixels", R"({"Units": "Pixels", "Page": {"TopMargin": 1e9}})", {}, ".Page.TopMargin: 1e+09 is out of range"},
        // sizes below 0, font sizes beyond any paper or none at all
        {"a band of negative height", R"({"Components": [{"Class": "Band", "Size": {"Height": -5}}]})", {},
         ".Components[0].Size.Height: -5 is negative"},
        {"a label of negative width", R"({"Components": [{"Class": "Band", "Name": "D"},
                                          {"Class": "Label", "Parent": "D", "Size": {"Width": -0.5}}]})", {},
         ".Components[1].Size.Width: -0.5 is negative"},
        {"a negative margin", R"({"Page": {"LeftMargin": -1}})", {}, ".Page.LeftMargin: -1 is negative"},
        {"a negative frame", R"({"Components": [{"Class": "Band", "Frame": {"Width": -2}}]})", {},
         ".Components[0].Frame.Width: -2 is out of range (0 to 2147483647)"},
        {"the smallest font size", R"({"Components": [{"Class": "Band", "Name": "D"},
                                        {"Class": "Label", "Parent": "D", "Font": {"Size": -2147483648}}]})", {},
         ".Components[1].Font.Size: -2147483648 is out of range (1 to 1000 points)"},
        {"a font size of 0", R"({"Components": [{"Class": "Band", "Name": "D"},
                                   {"Class": "Label", "Parent": "D", "Font": {"Size": 0}}]})", {},
         ".Components[1].Font.Size: 0 is out of range"},
        {"a font taller than any paper", R"({"Components": [{"Class": "Band", "Name": "D"},
                                              {"Class": "Label", "Parent": "D", "Font": {"Height": -2147483648}}]})", {},
         ".Components[1].Font.Height: -2147483648 is out of range"},
        {"a font height of 0", R"({"Components": [{"Class": "Band", "Name": "D"},
                                     {"Class": "Label", "Parent": "D", "Font": {"Height": 0}}]})", {},
         ".Components[1].Font.Height: a font height of 0 has no size"},
        {"a negative label font size", R"({"Components": [{"Class": "Band", "Name": "D"},
                                            {"Class": "Label", "Parent": "D", "FontSize": -3}]})", {},
         ".Components[1].FontSize: -3 is out of range (0 to 1000 points)"},
        {"a whole number past 32 bits", R"({"Page": {"Columns": 4294967297}})", {}, ".Page.Columns: a whole number expected"},
        {"a factor past float", R"({"Components": [{"Class": "Band", "Name": "D"},
                                    {"Class": "Shape", "Parent": "D", "RoundFactor": 1e300}]})", {},
         ".Components[1].RoundFactor: 1e+300 is out of range"},
    };
    Write("bad.csv", "N:integer\nx\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString layout = dir.path() + "/layout.json";
        QFile::remove(layout);
        if (!c.layout.isEmpty())
            Write("layout.json", c.layout);
        QStringList args{"loop", layout, "--csv", people};
        for (const QString& a : c.extra)
            args << (a.endsWith(".csv") ? dir.path() + '/' + a : a);
        const ToolRun r = Brdemo(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(Brdemo({"sort", "x"}).code, 2);
}

// A page header with the page number and a detail per person, on A4 with
// 10 mm margins whatever the machine's locale.
const QByteArray Pages = R"j({
  "Page": {"PaperSize": "A4", "TopMargin": 10, "BottomMargin": 10, "LeftMargin": 10, "RightMargin": 10},
  "Components": [
    {"Class": "Band", "Name": "PH", "BandType": "rbPageHeader", "Size": {"Height": 10}},
    {"Class": "Expr", "Name": "No", "Parent": "PH", "Expression": "'Seite ' + STR(PAGENUMBER)"},
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 30}},
    {"Class": "DBText", "Name": "Who", "Parent": "D", "DataSet": "people", "DataField": "NAME"}
  ]})j";

// Every --csv data set is on the report's form: an expression names the
// fields of one that is not the report's as DATASET.FIELD, in a traced job
// and in a preview generated on the worker.
TEST_F(BrdemoTool, ExpressionsNameTheFieldsOfTheFormsOtherDataSets)
{
    const QString layout = Write("cities.json", R"j({
  "Components": [
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
    {"Class": "Expr", "Name": "City", "Parent": "D", "Expression": "NAME + ' in ' + o.CITY"}
  ]})j");
    const QString people = PeopleCsv("Runner", 2);
    const QString cities = Write("cities.csv", "CITY:string\nBonn\nKiel\n");

    ToolRun r = Brdemo({"run", layout, "--csv", people, "--csv", "o=" + cities, "--trace"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(" left Runner 1 in Bonn\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(" left Runner 2 in Bonn\n")) << "the other data set stays where it stands";

    const QString brp = dir.path() + "/cities.brp";
    r = Brdemo({"run", layout, "--csv", people, "--csv", "o=" + cities, "--store", brp});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/brtool/brtool"), {"dump", brp})
                    .out.contains("Runner 2 in Bonn"));

    // Without the second file the name means nothing.
    r = Brdemo({"run", layout, "--csv", people, "--trace"});
    EXPECT_TRUE(r.out.contains("Unknown function : o.CITY")) << r.out.toStdString();
}

// The names a trace prints in the detail band D, in order.
QStringList DetailTexts(const QByteArray& trace)
{
    QStringList names;
    for (const QByteArray& line : trace.split('\n'))
        if (line.startsWith("text ") && line.contains(" left "))
            names << QString::fromUtf8(line.mid(line.indexOf(" left ") + 6));
    return names;
}

// A query's ":NAME" parameters take the report's variables of those names:
// another value prints other rows, in a traced job and in a preview made on
// the worker; a text full of quotes and semicolons stays one value.
TEST_F(BrdemoTool, QueryParametersTakeTheReportsVariables)
{
    const QString folder = dir.path() + "/tables/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString hostile = "O''Brien\"; delete from people; --";
    {
        qv::Database& db = qv::Database::ForFolder(folder);
        db.CreateTable({"people",
                        {{"ID", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"NAME", "VARCHAR(40)"}, {"AGE", "INTEGER"}},
                        {}});
        const std::pair<QString, int> rows[] = {{"Anna", 25}, {"Ben", 35}, {"Cleo", 45}, {hostile, 50}};
        for (const auto& [name, age] : rows) {
            qv::TQuery q(nullptr, "Insert");
            q.DatabaseName = folder;
            q.SQL.Add("insert into people (NAME, AGE) values (:NAME, :AGE)");
            q.Params.ParamByName("NAME").SetAsString(name);
            q.Params.ParamByName("AGE").SetAsInteger(age);
            q.ExecSQL();
        }
        db.DetachAll();
    }
    const QString layout = Write("query.json", R"j({
  "Functions": {"MINAGE": "0"},
  "Components": [
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
    {"Class": "DBText", "Name": "Who", "Parent": "D", "DataSet": "P", "DataField": "NAME"}
  ]})j");
    const QString byAge = "P=select NAME from people where AGE >= :MINAGE order by AGE";
    struct Case { QString query, define; QStringList names; };
    const Case cases[] = {
        {byAge, "MINAGE=0", {"Anna", "Ben", "Cleo", hostile}},
        {byAge, "MINAGE=30", {"Ben", "Cleo", hostile}},
        {byAge, "MINAGE=40 + 5", {"Cleo", hostile}},
        {"P=select NAME from people where NAME = :WHO", "WHO='" + hostile + "'", {hostile}},
        {"P=select NAME from people where NAME = :WHO", "WHO='Ben'", {"Ben"}},
        // The table is whole after all of it.
        {byAge, "MINAGE=0", {"Anna", "Ben", "Cleo", hostile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.define.toStdString());
        const ToolRun r = Brdemo({"run", layout, "--db", folder, "--query", c.query, "--define", c.define, "--trace"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(DetailTexts(r.out), c.names) << r.out.toStdString();
    }

    // On the preview's worker the query is reopened by the thread that owns it.
    const QString brp = dir.path() + "/query.brp";
    ToolRun r = Brdemo({"run", layout, "--db", folder, "--query", byAge, "--define", "MINAGE=40", "--store", brp});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray dump = qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/brtool/brtool"), {"dump", brp}).out;
    EXPECT_TRUE(dump.contains("Cleo"));
    EXPECT_FALSE(dump.contains("Ben"));

    // A query needs its folder.
    EXPECT_EQ(Brdemo({"run", layout, "--query", byAge, "--trace"}).code, 2);
}

TEST_F(BrdemoTool, RunTracesPrintsAndStores)
{
    const QString layout = Write("pages.json", Pages);
    const QString people = PeopleCsv("Runner", 24);

    // The trace: three pages of eight people (30 mm each from 20 mm down, above 287 mm).
    ToolRun r = Brdemo({"run", layout, "--csv", people, "--trace"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QList<QByteArray> trace = r.out.split('\n');
    EXPECT_EQ(trace.first(), "start 2100 2970");
    EXPECT_EQ(trace.count("newpage"), 3);
    EXPECT_TRUE(trace.contains("text 100 100 left Seite 3"));
    EXPECT_TRUE(trace.contains("band D 100 2300 0"));
    EXPECT_EQ(trace.at(trace.size() - 2), "finish");

    const QString pdf = dir.path() + "/pages.pdf";
    r = Brdemo({"run", layout, "--csv", people, "--print-pdf", pdf});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "pages 3\n");
    EXPECT_EQ(brtest::PdfPageCount(brtest::ReadPdf(pdf, "printed")), 3);

    const QString brp = dir.path() + "/pages.brp";
    r = Brdemo({"run", layout, "--csv", people, "--store", brp});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "pages 3\n");
    const ToolRun dump = qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/brtool/brtool"), {"dump", brp});
    EXPECT_EQ(dump.code, 0);
    EXPECT_TRUE(dump.out.contains("pages      3"));
    EXPECT_TRUE(dump.out.contains("Runner 24"));

    // Cancelled at the end of page 2: two pages kept, and the exit code says so.
    r = Brdemo({"run", layout, "--csv", people, "--store", brp, "--cancel-after-pages", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "pages 2\ncancelled\n");
    EXPECT_TRUE(qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/brtool/brtool"), {"dump", brp}).out.contains("pages      2"));

    // A fault on the preview's worker is reported and fails the run.
    const QString faulty = Write("faulty.json", R"j({"Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail"},
        {"Class": "Expr", "Name": "Boom", "Parent": "D", "Expression": "2147483647 + 1"}]})j");
    r = Brdemo({"run", faulty, "--store", brp});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("brdemo: Integer-")) << r.err.toStdString();

    // One mode, and --cancel-after-pages only with --store.
    EXPECT_EQ(Brdemo({"run", layout}).code, 2);
    EXPECT_EQ(Brdemo({"run", layout, "--trace", "--store", brp}).code, 2);
    EXPECT_EQ(Brdemo({"run", layout, "--trace", "--cancel-after-pages", "1"}).code, 2);
}

// The same report under a German locale and under C, with a fixed date:
// the same bytes.
// Two reports appended into one page store: the second's pages follow the
// first's, each report counting its own pages. The first closes its last
// page (Tag 999), the second leaves it to the job. A cancel in the second
// aborts the job with the pages made so far.
TEST_F(BrdemoTool, AppendedReportsShareOnePageStore)
{
    QByteArray first = Pages;
    first.replace("{\n  \"Page\"", "{\n  \"Tag\": 999,\n  \"Page\"");
    const QString layout = Write("first.json", first);
    const QString second = Write("second.json", R"j({
  "Components": [
    {"Class": "Band", "Name": "PH", "BandType": "rbPageHeader", "Size": {"Height": 10}},
    {"Class": "Expr", "Name": "No", "Parent": "PH", "Expression": "'Teil 2, Seite ' + STR(PAGENUMBER)"},
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 60}},
    {"Class": "DBText", "Name": "Who", "Parent": "D", "DataSet": "people", "DataField": "NAME"}
  ]})j");
    const QString people = PeopleCsv("Runner", 12);
    const QString brp = dir.path() + "/both.brp";
    const QString brtool = QStringLiteral(QV_BINARY_DIR "/tools/brtool/brtool");

    ToolRun r = Brdemo({"run", layout, "--csv", people, "--store", brp, "--append", second});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "pages 5\n");
    QList<QByteArray> heads;
    for (const QByteArray& line : qvtest::RunTool(brtool, {"dump", brp}).out.split('\n'))
        if (line.contains("Seite"))
            heads << line.trimmed();
    EXPECT_EQ(heads, QList<QByteArray>({"Seite 1", "Seite 2", "Teil 2, Seite 1", "Teil 2, Seite 2", "Teil 2, Seite 3"}));
    const QByteArray dump = qvtest::RunTool(brtool, {"dump", brp}).out;
    EXPECT_LT(dump.indexOf("Runner 12\n"), dump.indexOf("Teil 2, Seite 1")) << "the first report's rows come first";
    EXPECT_TRUE(dump.contains("page 3:"));

    // Cancelled at the end of the job's third page, the second report's first.
    r = Brdemo({"run", layout, "--csv", people, "--store", brp, "--append", second, "--cancel-after-pages", "3"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_EQ(r.out, "pages 3\ncancelled\n");
    EXPECT_TRUE(qvtest::RunTool(brtool, {"dump", brp}).out.contains("pages      3")) << "the aborted job was stored";

    EXPECT_EQ(Brdemo({"run", layout, "--csv", people, "--trace", "--append", second}).code, 2);
}

TEST_F(BrdemoTool, ExportsPdfTheSameWhateverTheLocale)
{
    {
        const std::string old = std::setlocale(LC_ALL, nullptr);
        const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        std::setlocale(LC_ALL, old.c_str());
        if (!german)
            GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/install-deps.sh does it)";
    }
    const QString layout = Write("pages.json", Pages);
    const QString people = PeopleCsv("M\xC3\xBCller", 20);
    const QString date = QStringLiteral("2024-03-05T14:07:09+01:00");
    const QByteArray oldLocale = qgetenv("LC_ALL");
    std::vector<QByteArray> files;
    for (const char* locale : {"de_DE.UTF-8", "C"}) {
        qputenv("LC_ALL", locale);
        const QString pdf = dir.path() + "/pages-" + locale + ".pdf";
        const ToolRun r = Brdemo({"run", layout, "--csv", people, "--export-pdf", pdf, "--date", date});
        EXPECT_EQ(r.code, 0) << locale << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, "pages 3\n") << locale;
        files.push_back(brtest::ReadPdf(pdf, locale));
    }
    qputenv("LC_ALL", oldLocale);
    ASSERT_FALSE(files[0].isEmpty());
    EXPECT_TRUE(files[0] == files[1]) << "the locale changed the file";
    EXPECT_TRUE(files[0].contains("/CreationDate (D:20240305140709+01'00')"));

    // Embedded fonts, pictures unpacked: the options reach the filter.
    const QString embedded = dir.path() + "/embedded.pdf";
    ToolRun r = Brdemo({"run", layout, "--csv", people, "--export-pdf", embedded, "--font-handling", "1",
                        "--no-image-compression"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(brtest::ReadPdf(embedded, "embedded").contains("/FontFile2 "));
    r = Brdemo({"run", layout, "--csv", people, "--export-pdf", embedded, "--font-handling", "0"});
    EXPECT_TRUE(brtest::ReadPdf(embedded, "standard fonts").contains("/BaseFont /Helvetica\r\n"));
}

TEST_F(BrdemoTool, PreviewShots)
{
    const QString layout = Write("pages.json", Pages);
    const QString people = PeopleCsv("Runner", 20);
    const QString shot = dir.path() + "/shot.png";

    // 100 %: the A4 page at 96 pixels per inch, with frame and shadow.
    ToolRun r = Brdemo({"run", layout, "--csv", people, "--preview", "--view", "900x700", "--zoom", "100",
                        "--page", "2", "--shot", shot});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "zoom 100\nimage 798x1127\npage 2\n");
    EXPECT_EQ(QImage(shot).size(), QSize(900, 700));

    // Fit and width are figured on the control's own width and height, frame
    // and all: round(H / 1123 x 95) or round(W / 794 x 95), the smaller, and
    // round(W / 794 x 90).
    struct Case {
        const char *view, *zoom;
        int expect;
    } cases[] = {
        {"600x800", "fit", 68},  {"800x609", "fit", 52},   {"800x600", "fit", 51},  {"300x900", "fit", 36},
        {"800x600", "width", 91}, {"1200x400", "width", 136}, {"640x480", "width", 73},
    };
    for (const Case& c : cases) {
        r = Brdemo({"run", layout, "--csv", people, "--preview", "--view", c.view, "--zoom", c.zoom, "--shot", shot});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QList<QByteArray> lines = r.out.split('\n');
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], "zoom " + QByteArray::number(c.expect)) << c.view << " " << c.zoom;
        // The paper (0.1 mm) at the zoom, in pixels at 96 per inch, and the frame.
        EXPECT_EQ(lines[1], "image " + QByteArray::number(qRound(2100 * c.expect / 100.0 * 96 / 254) + 4) + "x" +
                                QByteArray::number(qRound(2970 * c.expect / 100.0 * 96 / 254) + 4));
        EXPECT_EQ(lines[2], "page 1");
    }

    // Options only with their mode.
    for (const QStringList& bad : {QStringList{"--preview"}, QStringList{"--trace", "--shot", shot},
                                   QStringList{"--export-pdf", shot, "--font-handling", "3"},
                                   QStringList{"--export-pdf", shot, "--date", "gestern"},
                                   QStringList{"--preview", "--shot", shot, "--zoom", "halb"},
                                   QStringList{"--preview", "--shot", shot, "--view", "9x"},
                                   QStringList{"--trace", "--no-image-compression"}})
        EXPECT_EQ(Brdemo(QStringList{"run", layout} + bad).code, 2) << bad.join(' ').toStdString();
}

// A shape, a rule, both picture controls and a PDF figure per person.
const QByteArray Graphics = R"j({
  "Units": "Native",
  "Page": {"PaperSize": "A4", "TopMargin": 100, "BottomMargin": 100, "LeftMargin": 100, "RightMargin": 100},
  "Components": [
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 300}},
    {"Class": "Shape", "Name": "Box", "Parent": "D", "Brush": {"Color": "clRed", "Style": "bsCross"},
     "Pen": {"Color": "#102030", "Width": 2, "Style": "psInsideFrame"}, "Size": {"Width": 400, "Height": 250}},
    {"Class": "HRule", "Name": "Rule", "Parent": "D", "Size": {"Top": 270, "Width": 1800, "Height": 20}},
    {"Class": "DBImage", "Name": "Photo", "Parent": "D", "DataSet": "people", "DataField": "PHOTO",
     "Center": false, "Size": {"Left": 500, "Width": 300, "Height": 250}},
    {"Class": "GrDBImage", "Name": "Fitted", "Parent": "D", "DataSet": "people", "DataField": "PHOTO",
     "Stretch": true, "Size": {"Left": 900, "Width": 400, "Height": 250}},
    {"Class": "PDFShape", "Name": "Ring", "Parent": "D", "ShapeType": "brsCircle", "Size": {"Left": 1400, "Width": 250, "Height": 250}}
  ]})j";

TEST_F(BrdemoTool, RunDrawsShapesAndPicturesIntoPngs)
{
    QImage green(8, 4, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    ASSERT_TRUE(green.save(dir.path() + "/green.png"));
    const QString layout = Write("graphics.json", Graphics);
    const QString people = Write("people.csv", "NAME:string,PHOTO:picture\nAnna,green.png\nBen,\n");

    // Each stored page at 96 dpi.
    const QString pngs = dir.path() + "/pngs";
    const QString brp = dir.path() + "/g.brp";
    ToolRun r = Brdemo({"run", layout, "--csv", people, "--store", brp, "--png", pngs});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "pages 1\n");
    EXPECT_TRUE(QFile::exists(brp));
    QImage page(pngs + "/page-1.png");
    ASSERT_EQ(page.size(), QSize(794, 1123));
    // Anna's picture at its natural size from (600, 100) in 0.1 mm: (227, 38).
    EXPECT_EQ(page.pixel(227, 38), qRgb(0, 255, 0));
    EXPECT_EQ(page.pixel(234, 41), qRgb(0, 255, 0));
    EXPECT_EQ(page.pixel(235, 41), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(38, 60), qRgb(0x10, 0x20, 0x30)); // the shape's outline
    // --png alone stores nothing.
    QFile::remove(pngs + "/page-1.png");
    r = Brdemo({"run", layout, "--csv", people, "--png", pngs});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(pngs + "/page-1.png"));

    // The trace: figure, pen and brush; the rule and the PDF figure only for
    // a filter that answers as the PDF filter.
    r = Brdemo({"run", layout, "--csv", people, "--trace"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("graphic TBRShape 38 38 brsRectangle pen #102030 2 psInsideFrame brush #FF0000 bsCross\n"));
    EXPECT_TRUE(r.out.contains("graphic TBRDBImage 227 151\n"));
    EXPECT_TRUE(r.out.contains("graphic TBRGrDBImage 378 151\n"));
    EXPECT_FALSE(r.out.contains("TBRHRule"));
    EXPECT_FALSE(r.out.contains("TBRPDFShape"));
    r = Brdemo({"run", layout, "--csv", people, "--trace", "--trace-as-pdf"});
    EXPECT_TRUE(r.out.contains("graphic TBRHRule 38 140 brsHorLine"));
    EXPECT_TRUE(r.out.contains("graphic TBRPDFShape 567 38 brsCircle"));

    // A picture file that is no picture: a message naming the field, exit 2,
    // and no PDF.
    Write("broken.png", "kein Bild");
    const QString broken = Write("broken.csv", "NAME:string,PHOTO:picture\nAnna,broken.png\n");
    const QString pdf = dir.path() + "/broken.pdf";
    r = Brdemo({"run", layout, "--csv", "people=" + broken, "--print-pdf", pdf});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("brdemo: The field PHOTO does not hold a picture that can be shown")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));

    EXPECT_EQ(Brdemo({"run", layout, "--print-pdf", pdf, "--png", pngs}).code, 2);
    EXPECT_EQ(Brdemo({"run", layout, "--store", brp, "--trace-as-pdf"}).code, 2);
}

// A job that fails on its way (the second row's picture is no picture)
// leaves no file of any of its outputs.
TEST_F(BrdemoTool, AFailedRunWritesNoOutput)
{
    QImage green(8, 4, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    ASSERT_TRUE(green.save(dir.path() + "/green.png"));
    Write("broken.png", "kein Bild");
    const QString layout = Write("graphics.json", Graphics);
    const QString mix = Write("mix.csv", "NAME:string,PHOTO:picture\nAnna,green.png\nBen,broken.png\nCarl,green.png\n");
    const QString out = dir.path() + "/out", pngs = dir.path() + "/pngs";
    const QStringList modes[] = {
        {"--store", out},
        {"--store", out, "--png", pngs},
        {"--png", pngs},
        {"--preview", "--shot", out},
        {"--export-pdf", out},
        {"--print-pdf", out},
    };
    for (const QStringList& mode : modes) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        const ToolRun r = Brdemo(QStringList{"run", layout, "--csv", "people=" + mix} + mode);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains("PHOTO")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_TRUE(QDir(pngs).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 4)
            << "nothing written beside";
    }
}

// Every output refuses a target that is there and is no regular file: the
// message names it and it stays as it was.
TEST_F(BrdemoTool, OutputsRefuseWhatIsNoRegularFile)
{
    const QString layout = Write("layout.json", R"({"Bands": {"HasDetail": true}})");
    const QString people = PeopleCsv("P", 3);
    const QString fifo = dir.path() + "/f.out";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString pngs = dir.path() + "/pngs";
    ASSERT_TRUE(QDir().mkpath(pngs + "/page-1.png"));
    // the report engine's files and the tool's pictures say it in English, the
    // PDF printer (the system's printing) in the program's German
    const QByteArray engine = "it is not a regular file", tool = "not a regular file",
                     printer = QStringLiteral("keine gewöhnliche Datei").toUtf8();
    const struct {
        QStringList mode;
        QByteArray says;
    } cases[] = {
        {{"--store", fifo}, engine},
        {{"--export-pdf", fifo}, engine},
        {{"--print-pdf", fifo}, printer},
        {{"--preview", "--shot", fifo}, tool},
        {{"--png", pngs}, tool},
    };
    for (const auto& [mode, says] : cases) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        const ToolRun r = Brdemo(QStringList{"run", layout, "--csv", people} + mode);
        EXPECT_EQ(r.code, 2);
        const QString target = mode.first() == "--png" ? pngs + "/page-1.png" : fifo;
        EXPECT_TRUE(r.err.contains(target.toUtf8())) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString();
        EXPECT_EQ(qvtest::KindAt(fifo), "fifo");
        EXPECT_EQ(qvtest::KindAt(pngs + "/page-1.png"), "dir");
    }
}

// Every file brdemo reads (the layout, a data file, a picture a data file
// names) that is a fifo, a device, a folder or far too large is refused at
// once with a message naming it: nothing waits, nothing is read past its bound.
TEST_F(BrdemoTool, InputsRefuseWhatIsNoRegularFileOrTooLarge)
{
    const QString layout = Write("layout.json", R"({"Bands": {"HasDetail": true}})");
    const QString people = PeopleCsv("P", 3);
    const QString bad = dir.path() + "/bad";
    const QString pictures = Write("pictures.csv", "NAME:string,PIC:picture\nAnna,bad\n");
    struct Case {
        const char* what;
        QStringList args;
    } cases[] = {
        {"layout", {"run", bad, "--csv", people, "--trace"}},
        {"data file", {"run", layout, "--csv", bad, "--trace"}},
        {"picture", {"run", layout, "--csv", pictures, "--trace"}},
    };
    for (qvtest::Hostile h : {qvtest::Hostile::Fifo, qvtest::Hostile::DevZero, qvtest::Hostile::Directory,
                              qvtest::Hostile::Sparse1GB}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " is a " + qvtest::HostileName(h));
            ASSERT_TRUE(qvtest::MakeHostile(h, bad));
            qvtest::FifoRelease guard(bad);
            const ToolRun r = Brdemo(c.args);
            EXPECT_FALSE(guard.Released()) << "waited for a writer";
            EXPECT_EQ(r.code, 2) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains("bad")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(h == qvtest::Hostile::Sparse1GB ? "larger than" : "not a regular file"))
                << r.err.toStdString();
        }
    }
}

} // namespace
