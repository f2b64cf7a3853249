// The page flow of generation, seen through the trace filter: where every
// band lands, page and column breaks, headers and footers by the report's
// options, bottom alignment, and the page and column numbers expressions see.
#include "tests/report/report_test_util.h"

#include "report/text_printables.h"

#include <gtest/gtest.h>

namespace {

using brtest::Data;
using brtest::Only;
using brtest::People;

class PageFlow : public brtest::MetricTest {};

// A4 with 10 mm margins: 2100 x 2970, bands of 10 mm (100) unless said.
// The report's bands by name: PH page header, T title (20 mm), CH column
// header, D detail, S summary, PF page footer.
QByteArray Layout(const QByteArray& report, const QByteArray& components)
{
    return "{" + report + (report.isEmpty() ? "" : ",") + R"("Components": [)" + components + "]}";
}
const QByteArray PH = R"({"Class": "Band", "Name": "PH", "BandType": "rbPageHeader", "Size": {"Height": 10}})";
const QByteArray T = R"({"Class": "Band", "Name": "T", "BandType": "rbTitle", "Size": {"Height": 20}})";
const QByteArray CH = R"({"Class": "Band", "Name": "CH", "BandType": "rbColumnHeader", "Size": {"Height": 10}})";
const QByteArray D = R"({"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}})";
const QByteArray S = R"({"Class": "Band", "Name": "S", "BandType": "rbSummary", "Size": {"Height": 10}})";
const QByteArray PF = R"({"Class": "Band", "Name": "PF", "BandType": "rbPageFooter", "Size": {"Height": 10}})";

// One line per band and page, for readable differences.
std::string Text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

std::string Bands(const QByteArray& json, const Data& data)
{
    brdemo::Layout layout = brtest::PlainLayout(json, data);
    return Text(Only(brtest::Trace(*layout.Report), {"band", "newpage"}));
}

QStringList Rows(const QString& band, int x, int firstY, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("band %1 %2 %3 0").arg(band).arg(x).arg(firstY + 100 * i);
    return out;
}

TEST_F(PageFlow, OneShortPage)
{
    Data three({{"people", People(3)}});
    Data none({{"people", People(0)}});
    const QByteArray all = PH + "," + T + "," + D + "," + S + "," + PF;
    struct Case {
        const char* what;
        QByteArray report;
        const Data& data;
        QStringList bands;
    } cases[] = {
        {"default options", "", three,
         QStringList{"newpage", "band PH 100 100 0", "band T 100 200 0"} + Rows("D", 100, 400, 3)
             + QStringList{"band S 100 700 0", "band PF 100 2770 0"}},
        {"no options: no header on the first page, no footer on the last", R"("Options": [])", three,
         QStringList{"newpage", "band T 100 100 0"} + Rows("D", 100, 300, 3) + QStringList{"band S 100 600 0"}},
        {"empty data printed: the detail once", "", none,
         {"newpage", "band PH 100 100 0", "band T 100 200 0", "band D 100 400 0", "band S 100 500 0",
          "band PF 100 2770 0"}},
        {"empty data not printed: no page at all", R"("PrintIfEmpty": false)", none, {}},
        {"margins wider than the paper are given up",
         R"("Page": {"LeftMargin": 150, "RightMargin": 100, "TopMargin": 200, "BottomMargin": 150})", three,
         QStringList{"newpage", "band PH 0 0 0", "band T 0 100 0"} + Rows("D", 0, 300, 3)
             + QStringList{"band S 0 600 0", "band PF 0 2870 0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bands(Layout(c.report, all), c.data), Text(c.bands)) << c.what;
}

TEST_F(PageFlow, TwoColumnsOverEightyRowsWithPageAndColumnNumbers)
{
    Data data({{"people", People(80)}});
    const QByteArray json = Layout(R"("Page": {"Columns": 2, "ColumnSpace": 10})",
                                   PH + "," + T + "," + CH + "," + D + "," + S + "," + PF + R"j(,
        {"Class": "Expr", "Name": "Page", "Parent": "PH", "Expression": "'page ' + STR(PAGENUMBER) + ' column ' + STR(COLUMNNUMBER)"},
        {"Class": "Expr", "Name": "Column", "Parent": "CH", "Expression": "'column ' + STR(COLUMNNUMBER)"})j");
    brdemo::Layout layout = brtest::PlainLayout(json, data);
    const QStringList trace = brtest::Trace(*layout.Report);
    // Column 2 starts at the first one's edge plus the column width (1900 - 100) / 2 plus the space,
    // below the page header and, on page 1, below the title.
    const QStringList expected =
        QStringList{"newpage", "band PH 100 100 0", "band T 100 200 0", "band CH 100 400 0"} + Rows("D", 100, 500, 22)
        + QStringList{"band CH 1100 400 0"} + Rows("D", 1100, 500, 22)
        + QStringList{"band PF 100 2770 0", "newpage", "band PH 100 100 0", "band CH 100 200 0"} + Rows("D", 100, 300, 24)
        + QStringList{"band CH 1100 200 0"} + Rows("D", 1100, 300, 12)
        + QStringList{"band S 1100 1500 0", "band PF 100 2770 0"};
    EXPECT_EQ(Text(Only(trace, {"band", "newpage"})), Text(expected));
    QStringList texts;
    for (const QString& l : Only(trace, {"text"}))
        texts << l.section(QLatin1Char(' '), 4);
    // The page header sees the column its page starts with.
    EXPECT_EQ(texts, (QStringList{"page 1 column 1", "column 1", "column 2", "page 2 column 1", "column 1", "column 2"}));
}

TEST_F(PageFlow, ForcedBreaks)
{
    Data data({{"people", People(7)}}); // clubs C0: 1-3, C1: 4-6, C2: 7
    const QByteArray group = R"({"Class": "Group", "Name": "G", "Expression": "CLUB", "Size": {"Height": 10}, )";
    struct Case {
        const char* what;
        QByteArray json;
        QStringList bands;
    } cases[] = {
        {"a forced page after the title does not leave it alone; the next one breaks",
         Layout("", T + "," + group + R"("ForceNewPage": true},)" + D),
         QStringList{"newpage", "band T 100 100 0", "band G 100 300 0"} + Rows("D", 100, 400, 3)
             + QStringList{"newpage", "band G 100 100 0"} + Rows("D", 100, 200, 3)
             + QStringList{"newpage", "band G 100 100 0", "band D 100 200 0"}},
        {"a forced page after details breaks, even with a title before them",
         Layout("", T + "," + D + R"(, {"Class": "Band", "Name": "S", "BandType": "rbSummary", "ForceNewPage": true})"),
         QStringList{"newpage", "band T 100 100 0"} + Rows("D", 100, 300, 7) + QStringList{"newpage", "band S 100 100 0"}},
        {"the first forced column, at the top of page 1, does not break; the later ones do",
         Layout(R"("Page": {"Columns": 2, "ColumnSpace": 10})", group + R"("ForceNewColumn": true},)" + D),
         QStringList{"newpage", "band G 100 100 0"} + Rows("D", 100, 200, 3) + QStringList{"band G 1100 100 0"}
             + Rows("D", 1100, 200, 3) + QStringList{"newpage", "band G 100 100 0", "band D 100 200 0"}},
        {"a forced column after the title does not break; the next one does",
         Layout(R"("Page": {"Columns": 2, "ColumnSpace": 10})", T + "," + group + R"("ForceNewColumn": true},)" + D),
         QStringList{"newpage", "band T 100 100 0", "band G 100 300 0"} + Rows("D", 100, 400, 3)
             + QStringList{"band G 1100 300 0"} + Rows("D", 1100, 400, 3)
             + QStringList{"newpage", "band G 100 100 0", "band D 100 200 0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bands(c.json, data), Text(c.bands)) << c.what;
}

// Every record once on the paper, whatever room the forced break finds: a
// title of every height from 5 to 275 mm pushes the first forced band to
// every position down the page, in one and in two columns.
TEST_F(PageFlow, ForcedBreaksAtEveryPositionKeepEveryRecordOnThePaper)
{
    const int records = 7;
    Data data({{"people", People(records)}});
    const int bottom = 2970 - 100; // the printable area ends at the bottom margin
    struct Where {
        const char* what;
        QByteArray report, force;
        bool onGroup;
    } wheres[] = {
        {"new page on the detail", "", R"("ForceNewPage": true)", false},
        {"new column on the detail", R"("Page": {"Columns": 2, "ColumnSpace": 10})", R"("ForceNewColumn": true)", false},
        {"new page on the group", "", R"("ForceNewPage": true)", true},
        {"new column on the group", R"("Page": {"Columns": 2, "ColumnSpace": 10})", R"("ForceNewColumn": true)", true},
        {"new column in one column", "", R"("ForceNewColumn": true)", false},
    };
    for (const Where& w : wheres) {
        for (int title = 5; title <= 275; title += 5) {
            const QByteArray t = R"({"Class": "Band", "Name": "T", "BandType": "rbTitle", "Size": {"Height": )"
                                 + QByteArray::number(title) + "}}";
            const QByteArray detail = R"({"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 20})"
                                      + (w.onGroup ? QByteArray() : ", " + w.force) + "}";
            const QByteArray group = R"({"Class": "Group", "Name": "G", "Expression": "CLUB", "Size": {"Height": 20})"
                                     + (w.onGroup ? ", " + w.force : QByteArray()) + "},";
            const QByteArray json = Layout(w.report, t + "," + group + detail + R"(,
                {"Class": "DBText", "Name": "Who", "Parent": "D", "DataSet": "people", "DataField": "NAME",
                 "Size": {"Top": 15, "Height": 4}})");
            brdemo::Layout layout = brtest::PlainLayout(json, data);
            const QStringList trace = brtest::Trace(*layout.Report);
            const std::string at = std::string(w.what) + ", title " + std::to_string(title) + " mm";
            QStringList names;
            for (const QString& l : Only(trace, {"text"})) {
                names << l.section(QLatin1Char(' '), 4);
                EXPECT_LE(l.section(QLatin1Char(' '), 2, 2).toDouble() + 40, bottom) << at << ": " << l.toStdString();
            }
            for (const QString& l : Only(trace, {"band"})) {
                const double y = l.section(QLatin1Char(' '), 3, 3).toDouble();
                const double h = l.section(QLatin1Char(' '), 1, 1) == QLatin1String("T") ? title * 10 : 200;
                EXPECT_LE(y + h, bottom) << at << ": " << l.toStdString();
            }
            QStringList expected;
            for (int i = 1; i <= records; ++i)
                expected << QStringLiteral("P%1").arg(i);
            EXPECT_EQ(names, expected) << at << "\n" << Text(trace);
            // The same records on the pages the preview stores.
            layout.Report->OnPreview = [](TBRPrinter*) {};
            layout.Report->Preview();
            layout.Report->WaitForJob();
            QCoreApplication::processEvents();
            QStringList stored;
            if (TBRPrinter* p = layout.Report->BRPrinter())
                for (int n = 1; n <= p->PageCount(); ++n)
                    stored << p->GetPage(n)->Texts();
            EXPECT_EQ(stored, expected) << at;
        }
    }
}

TEST_F(PageFlow, TallBands)
{
    Data data({{"people", People(3)}});
    const QByteArray tall = R"({"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 100}})";
    const QByteArray huge = R"({"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 300}})";
    // Two fit; the third finds 770 left and starts a new page.
    EXPECT_EQ(Bands(Layout("", tall), data),
              Text({"newpage", "band D 100 100 0", "band D 100 1100 0", "newpage", "band D 100 100 0"}));
    // Taller than a page: printed where it is, one per page, never below the paper.
    EXPECT_EQ(Bands(Layout("", huge), data),
              Text({"newpage", "band D 100 100 0", "newpage", "band D 100 100 0", "newpage", "band D 100 100 0"}));
    // After a short band a tall one starts on the same page.
    EXPECT_EQ(Bands(Layout("", T + "," + huge), Data({{"people", People(1)}})),
              Text({"newpage", "band T 100 100 0", "band D 100 300 0"}));
}

TEST_F(PageFlow, BottomAlignedSummaryAndFooters)
{
    Data data({{"people", People(2)}});
    const QByteArray bottom = R"({"Class": "Band", "Name": "S", "BandType": "rbSummary", "AlignToBottom": true, "Size": {"Height": 10}})";
    // Above the footer room, or, without a last page footer, on the bottom margin.
    EXPECT_EQ(Bands(Layout("", D + "," + bottom + "," + PF), data),
              Text({"newpage", "band D 100 100 0", "band D 100 200 0", "band S 100 2670 0", "band PF 100 2770 0"}));
    EXPECT_EQ(Bands(Layout(R"("Options": ["FirstPageHeader"])", D + "," + bottom + "," + PF), data),
              Text({"newpage", "band D 100 100 0", "band D 100 200 0", "band S 100 2770 0"}));
    // A page footer's child prints as a page footer and counts in the footer room.
    const QByteArray child = R"({"Class": "ChildBand", "Name": "PFC", "ParentBand": "PF", "Size": {"Height": 10}})";
    QStringList twoPages = QStringList{"newpage"} + Rows("D", 100, 100, 25);
    twoPages << "band PF 100 2670 0" << "band PFC 100 2770 0" << "newpage" << "band D 100 100 0" << "band PF 100 2670 0"
             << "band PFC 100 2770 0";
    EXPECT_EQ(Bands(Layout("", D + "," + PF + "," + child), Data({{"people", People(26)}})), Text(twoPages));
}

TEST_F(PageFlow, GroupHeaderReprintedOnANewPage)
{
    Data data({{"people", People(30, "Nord")}});
    for (bool reprint : {true, false}) {
        const QByteArray json =
            Layout("", PH + ",{\"Class\": \"Group\", \"Name\": \"G\", \"Expression\": \"CLUB\", \"Size\": {\"Height\": 10},"
                            " \"ReprintOnNewPage\": " + QByteArray(reprint ? "true" : "false") + "}," + D);
        const QStringList page2 = reprint ? QStringList{"newpage", "band PH 100 100 0", "band G 100 200 0"} + Rows("D", 100, 300, 5)
                                          : QStringList{"newpage", "band PH 100 100 0"} + Rows("D", 100, 200, 5);
        const QStringList page1 = QStringList{"newpage", "band PH 100 100 0", "band G 100 200 0"} + Rows("D", 100, 300, 25);
        EXPECT_EQ(Bands(json, data), Text(page1 + page2)) << reprint;
    }
}

TEST_F(PageFlow, AGroupHeaderReprintedInABreakDoesNotForceAnotherPage)
{
    // The header asks for a new page of its own and to be printed again on
    // every page of its group; inside the break a detail started it prints
    // on the new page right away.
    Data data({{"people", People(30, "Nord")}});
    const QByteArray json = Layout("", PH + R"(,{"Class": "Group", "Name": "G", "Expression": "CLUB", "Size": {"Height": 10},
                                              "ReprintOnNewPage": true, "ForceNewPage": true},)" + D);
    const QStringList page1 = QStringList{"newpage", "band PH 100 100 0", "band G 100 200 0"} + Rows("D", 100, 300, 25);
    const QStringList page2 = QStringList{"newpage", "band PH 100 100 0", "band G 100 200 0"} + Rows("D", 100, 300, 5);
    EXPECT_EQ(Bands(json, data), Text(page1 + page2));
}

TEST_F(PageFlow, KeepOnOnePageMovesABandThatWouldGrowPastThePage)
{
    QByteArray csv = "TEXT:string\n";
    for (int i = 0; i < 20; ++i)
        csv += "short\n";
    csv += QByteArray("word ").repeated(60) + "\n";
    Data data({{"notes", csv}});
    for (bool keep : {false, true}) {
        const QByteArray json = Layout("", R"({"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10},
                                             "KeepOnOnePage": )" + QByteArray(keep ? "true" : "false") + R"(},
            {"Class": "DBText", "Name": "Note", "Parent": "D", "DataSet": "notes", "DataField": "TEXT",
             "AutoSize": false, "Size": {"Left": 0, "Top": 0, "Width": 20, "Height": 5}})");
        const QStringList bands = QString::fromStdString(Bands(json, data)).split(QLatin1Char('\n'));
        ASSERT_EQ(bands.size(), keep ? 23 : 22) << keep;
        EXPECT_EQ(bands.last(), keep ? "band D 100 100 0" : "band D 100 2100 0");
    }
}

TEST_F(PageFlow, LinkedBandsStayTogetherAndLandscapeTurnsThePage)
{
    Data data({{"people", People(2, "Nord")}});
    // 15 mm are left below the title: the group header fits, with its linked detail it does not.
    const QByteArray tall = R"({"Class": "Band", "Name": "T", "BandType": "rbTitle", "Size": {"Height": 262}})";
    const QByteArray group = R"({"Class": "Group", "Name": "G", "Expression": "CLUB", "Size": {"Height": 10}, "LinkBand": "D"})";
    EXPECT_EQ(Bands(Layout("", tall + "," + group + "," + D), data),
              Text({"newpage", "band T 100 100 0", "newpage", "band G 100 100 0", "band D 100 200 0", "band D 100 300 0"}));
    // In landscape the page is 2970 wide and 2100 long: the 20th row starts a new page.
    const QStringList bands = QString::fromStdString(Bands(Layout(R"("Page": {"Orientation": "poLandscape"})", D),
                                                           Data({{"people", People(20)}})))
                                  .split(QLatin1Char('\n'));
    EXPECT_EQ(bands.mid(19), (QStringList{"band D 100 1900 0", "newpage", "band D 100 100 0"}));
    brdemo::Layout landscape = brtest::PlainLayout(Layout(R"("Page": {"Orientation": "poLandscape"})", D), data);
    EXPECT_EQ(brtest::Trace(*landscape.Report).first(), "start 2970 2100");
}

// A picture on the report, drawn behind every page.
class Backdrop : public TBRPrintable, public TBRPictureSource {
public:
    using TBRPrintable::TBRPrintable;
    const char* ClassName() const override { return "Backdrop"; }
    QImage PictureImage() const override
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
    void Print(int, int) override { ++printed; }
    int printed = 0;
};

TEST_F(PageFlow, BackImageAndTheReportFrameOnEveryPage)
{
    Data data({{"people", People(30)}});
    brdemo::Layout layout = brtest::PlainLayout(Layout(R"("BackImageControl": "Paper", "Frame": {"DrawTop": true})", D), data);
    auto* paper = new Backdrop(layout.Form.get());
    paper->SetName("Paper");
    paper->SetParent(layout.Report);
    paper->Size().SetLeft(0);
    paper->Size().SetTop(0);
    // A printable on the report that is not the back image prints at every page end.
    auto* stamp = new Backdrop(layout.Form.get());
    stamp->SetParent(layout.Report);
    const QStringList trace = brtest::Trace(*layout.Report);
    const QStringList pages = trace.join(QLatin1Char('\n')).split(QStringLiteral("newpage\n")).mid(1);
    ASSERT_EQ(pages.size(), 2);
    for (const QString& page : pages) {
        EXPECT_TRUE(page.startsWith(QStringLiteral("graphic Backdrop 0 0\n"))) << page.left(80).toStdString();
        // The frame's top line just below the top margin (37.8 device units)
        // closes the page: its middle half its width of a point further down.
        EXPECT_TRUE(page.contains(QStringLiteral("graphic TBRShape 38 39 brsHorLine pen #000000 1 psSolid brush #000000 bsClear\nendpage"))) << page.right(120).toStdString();
    }
    EXPECT_EQ(paper->printed, 0);
    EXPECT_EQ(stamp->printed, 2);

    // On stored pages the picture is drawn.
    layout.Report->OnPreview = [](TBRPrinter*) {};
    layout.Report->Preview();
    layout.Report->WaitForJob();
    int pictures = 0;
    layout.Report->BRPrinter()->GetPage(2)->ForEachRecord([&](uint16_t type, const char*, int) {
        pictures += type == rtStretchImage;
    });
    EXPECT_EQ(pictures, 1);
}

TEST_F(PageFlow, WithoutAPrinterTheReportsPaperCounts)
{
    // Letter is 2794 long: 25 rows of 10 mm fit between 10 mm margins, not 27 as on A4.
    brtest::ScopedLocale us(QLocale::English, QLocale::UnitedStates);
    Data data({{"people", People(27)}});
    brdemo::Layout layout = brtest::PlainLayout(Layout(R"("Page": {"PaperSize": "Letter", "TopMargin": 10, "BottomMargin": 10})", D), data);
    const QStringList trace = brtest::Trace(*layout.Report);
    EXPECT_EQ(trace.first(), "start 2159 2794");
    const QStringList bands = Only(trace, {"band", "newpage"});
    EXPECT_EQ(bands.mid(25, 3), (QStringList{"band D 127 2500 0", "newpage", "band D 127 100 0"}));
}

TEST_F(PageFlow, BeforePrintFalseGeneratesNothing)
{
    Data data({{"people", People(3)}});
    brdemo::Layout layout = brtest::PlainLayout(Layout("", D), data);
    int asked = 0;
    layout.Report->BeforePrint = [&](TBandRep*, bool& print) {
        ++asked;
        print = false;
    };
    TBRTraceFilter trace;
    EXPECT_TRUE(layout.Report->ExportToFilter(&trace));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(trace.Lines().isEmpty()); // not even started
    EXPECT_TRUE(layout.Report->Ready());
    EXPECT_EQ(layout.Report->PageNumber(), 0);
}

} // namespace
