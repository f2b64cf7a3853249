// The detail loop: what the report's controller asks the (recording) report
// to print for a layout and its data, as one table; then the print order.
#include "platform/convert.h"
#include "platform/dataset.h"
#include "platform/round.h"
#include "tests/report/report_test_util.h"

#include <gtest/gtest.h>

namespace {

using brtest::Data;
using brtest::MetricTest;
using brtest::Recording;
using brtest::RecordingLayout;

// Anna and Ben share the club Nord and Carl is in Sued, so a group on CLUB changes value once,
// just before the third record. Laps has two records. Empty declares a field but has no rows.
const QByteArray People = "NAME:string,CLUB:string\nAnna,Nord\nBen,Nord\nCarl,Sued\n";
const QByteArray Laps = "LAP:integer\n1\n2\n";
const QByteArray Empty = "LAP:integer\n";

// Title, detail and summary, with `components` added.
QByteArray Layout(const QByteArray& components, const QByteArray& extra = "")
{
    // The pieces are joined as raw text, so `extra` must end in a comma and `components` must be
    // objects separated by commas, with no trailing comma. For example, Layout("",
    // R"("PrintIfEmpty": false,)") gives {"Bands": {...}, "PrintIfEmpty": false, "Components":
    // []}.
    return R"({"Bands": {"HasTitle": true, "HasDetail": true, "HasSummary": true},)" + extra +
           R"( "Components": [)" + components + "]}";
}

// One row of the table. Each `data` entry pairs a data set name with text whose first line
// declares NAME:type fields. `setup` runs on the built report before the loop, and a null `setup`
// is skipped. `expected` is the whole list of recorded lines, in order.
struct LoopCase {
    const char* what;
    QByteArray layout;
    std::vector<std::pair<QString, QByteArray>> data;
    std::function<void(TBRRecordingReport&, const brdemo::Layout&)> setup;
    QStringList expected;
};

// gtest calls this to print a parameter, so a failing case is named by its `what` text instead of
// a byte dump.
void PrintTo(const LoopCase& c, std::ostream* os)
{
    *os << c.what;
}

class Loop : public MetricTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(Loop, PrintsTheBandsInOrder)
{
    const LoopCase& c = GetParam();
    // The data sets are built from the case's text first, so that the layout built next can refer
    // to them by name.
    Data data(c.data);
    brdemo::Layout layout = RecordingLayout(c.layout, data);
    TBRRecordingReport& report = Recording(layout);
    // Setup comes before RunLoop, so handlers it installs and data sets it closes are in force for
    // the whole run, including the first request for data.
    if (c.setup)
        c.setup(report, layout);
    report.RunLoop();
    // Comparing the whole list checks the order of the bands as well as which bands print.
    EXPECT_EQ(report.Lines(), c.expected);
    // Ready is expected after every run, including the cancelled one and the ones that print
    // nothing.
    EXPECT_TRUE(report.Ready());
}

// The footer band is a separate component that the group names in FooterBand.
const QByteArray ByClub = R"({"Class": "Group", "Name": "Club", "Expression": "CLUB", "FooterBand": "ClubEnd"},
    {"Class": "Band", "Name": "ClubEnd"})";
const QByteArray ByName = R"({"Class": "Group", "Name": "Person", "Expression": "NAME", "FooterBand": "PersonEnd"},
    {"Class": "Band", "Name": "PersonEnd"})";

// The "progress" lines give records done as a percentage of the total, truncated: with three
// records 1/3 gives 33, 2/3 gives 66 and 3/3 gives 100; with two records they are 50 and 100. When
// the group value changes mid-loop, the footer comes before that record's progress line ("ClubEnd
// @2", "progress 66"). The last record's progress line comes before the closing footers. "@-"
// marks lines printed with no current record.
LoopCase Cases[] = {
    {"one record: all headers, the detail, footers innermost first, the summary",
     Layout(ByClub + "," + ByName),
     {{"people", "NAME:string,CLUB:string\nAnna,Nord\n"}},
     nullptr,
     {"TitleBand1 @1", "Club @1", "Person @1", "DetailBand1 @1", "progress 100", "PersonEnd @1", "ClubEnd @1",
      "SummaryBand1 @1"}},
    {"records A, A, B: the footer of A sees the second A",
     Layout(ByClub),
     {{"people", People}},
     nullptr,
     {"TitleBand1 @1", "Club @1", "DetailBand1 @1", "progress 33", "DetailBand1 @2", "ClubEnd @2", "progress 66",
      "Club @3", "DetailBand1 @3", "progress 100", "ClubEnd @3", "SummaryBand1 @3"}},
    {"an expression that is always an error starts one group",
     Layout(R"({"Class": "Group", "Name": "Broken", "Expression": "NAME - 1", "FooterBand": "BrokenEnd"},
               {"Class": "Band", "Name": "BrokenEnd"})"),
     {{"people", People}},
     nullptr,
     {"TitleBand1 @1", "Broken @1", "DetailBand1 @1", "progress 33", "DetailBand1 @2", "progress 66",
      "DetailBand1 @3", "progress 100", "BrokenEnd @3", "SummaryBand1 @3"}},
    {"an inner group restarts with its outer group even at the same value",
     Layout(R"({"Class": "Group", "Name": "Club", "Expression": "CLUB"},
               {"Class": "Group", "Name": "Kind", "Expression": "'same'", "FooterBand": "KindEnd"},
               {"Class": "Band", "Name": "KindEnd"})"),
     {{"people", People}},
     nullptr,
     {"TitleBand1 @1", "Club @1", "Kind @1", "DetailBand1 @1", "progress 33", "DetailBand1 @2", "KindEnd @2",
      "progress 66", "Club @3", "Kind @3", "DetailBand1 @3", "progress 100", "KindEnd @3", "SummaryBand1 @3"}},
    {"empty data with PrintIfEmpty: title, one empty detail, summary",
     Layout(ByClub),
     {{"people", "NAME:string,CLUB:string\n"}},
     nullptr,
     {"TitleBand1 @-", "DetailBand1 @-", "SummaryBand1 @-"}},
    {"empty data without PrintIfEmpty: nothing",
     Layout(ByClub, R"("PrintIfEmpty": false,)"),
     {{"people", "NAME:string,CLUB:string\n"}},
     nullptr,
     {}},
    {"an inactive data set counts as no data",
     Layout(""),
     {{"people", People}},
     [](TBRRecordingReport& r, const brdemo::Layout&) { r.DataSet()->Close(); },
     {"TitleBand1 @-", "DetailBand1 @-", "SummaryBand1 @-"}},
    {"no data set at all, without PrintIfEmpty",
     Layout("", R"("PrintIfEmpty": false,)"),
     {},
     nullptr,
     {}},
    {"sub-details before and after the detail, with their own header, footer and empty data",
     Layout(R"({"Class": "SubDetail", "Name": "Before", "DataSet": "laps", "PrintBefore": true,
                "Bands": {"HasHeader": true, "HasFooter": true}},
               {"Class": "SubDetail", "Name": "After", "DataSet": "none"},
               {"Class": "SubDetail", "Name": "Quiet", "DataSet": "none", "PrintIfEmpty": false})"),
     {{"people", "NAME:string,CLUB:string\nAnna,Nord\nBen,Sued\n"}, {"laps", Laps}, {"none", Empty}},
     nullptr,
     {"TitleBand1 @1", "GroupHeaderBand1 @1", "Before @1", "Before @1", "GroupFooterBand1 @1", "DetailBand1 @1",
      "After @1", "progress 50", "GroupHeaderBand1 @2", "Before @2", "Before @2", "GroupFooterBand1 @2",
      "DetailBand1 @2", "After @2", "progress 100", "SummaryBand1 @2"}},
    {"a sub-detail's walk leaves the report's progress alone",
     Layout(R"({"Class": "SubDetail", "Name": "Sub", "DataSet": "laps"})"),
     {{"people", People}, {"laps", Laps}},
     nullptr,
     {"TitleBand1 @1", "DetailBand1 @1", "Sub @1", "Sub @1", "progress 33", "DetailBand1 @2", "Sub @2", "Sub @2",
      "progress 66", "DetailBand1 @3", "Sub @3", "Sub @3", "progress 100", "SummaryBand1 @3"}},
    {"OnNeedData without a data set: asked before the title, one detail per yes",
     Layout(""),
     {},
     [](TBRRecordingReport& r, const brdemo::Layout&) {
         // `calls` is captured by value and is mutable, so it counts across calls of this one
         // handler. The report is captured so the first call can check that nothing was printed
         // yet.
         r.OnNeedData = [&r, calls = 0](TBRComponent* sender, bool& more) mutable {
             EXPECT_EQ(sender, &r);
             // The first call is the one before the title, and `more` arrives true. The later
             // calls expect `more` to arrive false.
             if (++calls == 1)
                 EXPECT_TRUE(more && r.Lines().isEmpty()); // before the title, starting from true
             else
                 EXPECT_FALSE(more);
             // Calls 1 to 3 answer yes and the fourth answers no. That gives the three DetailBand1
             // lines between the title and the summary.
             more = calls <= 3;
         };
     },
     {"TitleBand1 @-", "DetailBand1 @-", "DetailBand1 @-", "DetailBand1 @-", "SummaryBand1 @-"}},
    {"OnNeedData answering no at once prints nothing, PrintIfEmpty or not",
     Layout(""),
     {},
     [](TBRRecordingReport& r, const brdemo::Layout&) { r.OnNeedData = [](TBRComponent*, bool& more) { more = false; }; },
     {}},
    {"at a new page only the group asking for it is printed again, after the column header",
     Layout(R"({"Class": "Group", "Name": "Club", "Expression": "CLUB"},
               {"Class": "Group", "Name": "Kind", "Expression": "'x'", "ReprintOnNewPage": true})",
            R"("Bands": {"HasTitle": true, "HasDetail": true, "HasSummary": true, "HasColumnHeader": true},)"),
     {{"people", People}},
     [](TBRRecordingReport& r, const brdemo::Layout&) {
         // This counts detail bands and asks for a new column at the second one. The expected
         // lines then show newcolumn, newpage and the column header. Only Kind, the group with
         // ReprintOnNewPage, is printed again; Club is not.
         r.OnBand = [&r, details = 0](TBRCustomBand* b) mutable {
             if (b->BandType() == rbDetail && ++details == 2)
                 r.NewColumn();
         };
     },
     {"TitleBand1 @1", "ColumnHeaderBand1 @1", "Club @1", "Kind @1", "DetailBand1 @1", "progress 33",
      "DetailBand1 @2", "newcolumn", "newpage", "ColumnHeaderBand1 @2", "Kind @2", "progress 66", "Club @3",
      "Kind @3", "DetailBand1 @3", "progress 100", "SummaryBand1 @3"}},
    {"cancelled in mid-loop: no group footers, no summary",
     Layout(ByClub),
     {{"people", People}},
     [](TBRRecordingReport& r, const brdemo::Layout&) {
         r.OnBand = [&r](TBRCustomBand* b) {
             // The cancel comes inside the second record's detail. Its ClubEnd, due because Carl
             // starts another club, and its progress line still appear. After that come no third
             // record, no closing footers and no summary.
             if (b->BandType() == rbDetail && r.DataSet()->RecNo() == 2)
                 r.Cancel();
         };
     },
     {"TitleBand1 @1", "Club @1", "DetailBand1 @1", "progress 33", "DetailBand1 @2", "ClubEnd @2", "progress 66"}},
    {"a summary on no page yet begins one; one taller than the room breaks first",
     Layout("", R"("PrintIfEmpty": false,)"),
     {{"people", "NAME:string,CLUB:string\nAnna,Nord\n"}},
     [](TBRRecordingReport& r, const brdemo::Layout&) {
         // These three settings build the case the name describes. The expected tail shows a
         // newpage, a newcolumn and a second newpage before the summary is printed.
         r.StartPage = 0;
         r.Space = 5;
         r.BandOfType(rbSummary)->Size().SetHeight(2);
     },
     {"TitleBand1 @1", "DetailBand1 @1", "progress 100", "newpage", "newcolumn", "newpage", "SummaryBand1 @1"}},
};

// Tests are named Case0, Case1 and so on by index, because the `what` texts hold blanks and
// punctuation that gtest names cannot take.
INSTANTIATE_TEST_SUITE_P(Controller, Loop, testing::ValuesIn(Cases), [](const auto& info) {
    return "Case" + std::to_string(info.index);
});

class ControllerTrace : public MetricTest {};

TEST_F(ControllerTrace, BandNoticesAndTheCursorGoToTheTraceFilter)
{
    Data data({{"people", "NAME:string,CLUB:string\nAnna,Nord\nBen,Nord\n"}});
    // The margins are given in mm and show up in the trace in 0.1 mm: left 20 becomes 200 and top
    // 15 becomes 150. The detail's 8.25 becomes 82.5.
    brdemo::Layout layout = RecordingLayout(
        R"({"Page": {"TopMargin": 15, "LeftMargin": 20}, "Bands": {"HasTitle": true},
            "Components": [{"Class": "Band", "Name": "Detail", "BandType": "rbDetail", "Size": {"Height": 8.25}}]})",
        data);
    TBRRecordingReport& report = Recording(layout);
    report.RunLoop();
    // In 0.1 mm from the margins: the title's height comes from its first
    // sizing (40 pixels), the detail's 82.5 rounds to 82.
    const int title = static_cast<int>(qv::Round(report.BandOfType(rbTitle)->Size().NativeValue(TBRBandSize::ixHeight)));
    // The page arrives as 2100 by 2970. Each band line gives the name, the left edge and the top.
    // The detail's top moves down by the height of the band before it: first 150+title, then
    // 150+title+82.
    EXPECT_EQ(report.Trace().Lines(),
              (QStringList{"start 2100 2970", "band TitleBand1 200 150 0",
                           QStringLiteral("band Detail 200 %1 0").arg(150 + title),
                           QStringLiteral("band Detail 200 %1 0").arg(150 + title + 82), "finish"}));
    EXPECT_EQ(report.Units(), TBRUnit::MM); // back after the run
}

TEST_F(ControllerTrace, ACancelledRunDropsItsTrace)
{
    Data data({{"people", People}});
    brdemo::Layout layout = RecordingLayout(Layout(""), data);
    TBRRecordingReport& report = Recording(layout);
    // Cancelling at the very first band, the title, stops the run before any detail.
    report.OnBand = [&report](TBRCustomBand*) { report.Cancel(); };
    report.RunLoop();
    EXPECT_TRUE(report.Cancelled());
    // The cancelled run leaves the trace inactive and with no lines at all, not even "start".
    EXPECT_FALSE(report.Trace().Active());
    EXPECT_TRUE(report.Trace().Lines().isEmpty());
    // The title that triggered the cancel is the only band recorded.
    EXPECT_EQ(report.Lines(), QStringList{"TitleBand1 @1"});
}

class PrintOrder : public MetricTest {};

TEST_F(PrintOrder, AddBandsToReportWithChildChains)
{
    Data data({{"laps", Laps}});
    brdemo::Layout layout = RecordingLayout(
        R"({"Bands": {"HasTitle": true, "HasDetail": true, "HasSummary": true, "HasPageHeader": true},
            "Components": [
              {"Class": "Group", "Name": "Outer", "Expression": "1", "FooterBand": "OuterEnd", "HasChild": true},
              {"Class": "Group", "Name": "Inner", "Expression": "2", "FooterBand": "InnerEnd"},
              {"Class": "Band", "Name": "OuterEnd"},
              {"Class": "Band", "Name": "InnerEnd", "HasChild": true},
              {"Class": "ChildBand", "Name": "TitleMore", "ParentBand": "TitleBand1"},
              {"Class": "ChildBand", "Name": "TitleLast", "ParentBand": "TitleMore"},
              {"Class": "SubDetail", "Name": "Before", "PrintBefore": true, "HeaderBand": "BeforeHead"},
              {"Class": "Band", "Name": "BeforeHead"},
              {"Class": "SubDetail", "Name": "After", "FooterBand": "AfterEnd"},
              {"Class": "Band", "Name": "AfterEnd"},
              {"Class": "SubDetail", "Name": "Nested", "Master": "After"},
              {"Class": "Group", "Name": "NestedGroup", "Expression": "3", "Master": "Nested"}
            ]})",
        data);
    QStringList names;
    // BandLabel is used for every band, so unnamed child bands appear under the label
    // "(ChildBand)".
    for (TBRCustomBand* b : layout.Report->BandsInPrintOrder())
        names << TBRRecordingReport::BandLabel(b);
    // Expected order: the title and its chain of children; then group headers from outer to inner,
    // with Outer's child band right after it. Next come the print-before sub-detail's header and
    // body, the detail, and the after sub-detail behind its nested group and nested sub-detail.
    // Then AfterEnd, the group footers from inner to outer (InnerEnd followed by its child), and
    // the summary.
    EXPECT_EQ(names, (QStringList{"TitleBand1", "TitleMore", "TitleLast", "Outer", "(ChildBand)", "Inner",
                                  "BeforeHead", "Before", "DetailBand1", "After", "NestedGroup", "Nested",
                                  "AfterEnd", "InnerEnd", "(ChildBand)", "OuterEnd", "SummaryBand1"}));
    // The page header is no controller's and stays out.
    EXPECT_FALSE(names.contains("PageHeaderBand1"));
}

class QueryParameterTest : public MetricTest {};

// A query parameter named like a report variable takes the variable's value
// when the value's kind fits the parameter's type, and keeps its value
// otherwise; a parameter of no declared type takes the value as it is.
// Only a query whose parameter names a variable is reopened.
TEST_F(QueryParameterTest, QueryParametersTakeFittingVariableValues)
{
    QTemporaryDir tables;
    const QString folder = tables.path() + "/";
    // The folder gets a `people` table so the query `P` below has something to select from.
    qv::Database::ForFolder(folder).CreateTable({"people", {{"NAME", "VARCHAR(20)"}}, {}});
    using qv::FieldKind;
    // 45000 seconds is 12.5 hours, so april.addSecs(45000) is 1.4.1990 at 12:30, the DateTime
    // case.
    const QDateTime april(QDate(1990, 4, 1), QTime(0, 0));
    struct Case { FieldKind type; const char* expression; QVariant expected; };
    // A value none of the expressions yields. Seeing it afterwards shows the parameter was left
    // alone.
    const QVariant kept = QStringLiteral("as it was");
    // A value must match the parameter's kind: "5" for a String, "'5'" or "2.5" for an Integer,
    // and "5" for a Float are all kept. Integer results come back as 64-bit values (5LL). Unknown
    // takes the value whatever it is.
    const Case cases[] = {
        {FieldKind::String, "'abc'", QStringLiteral("abc")},   {FieldKind::String, "5", kept},
        {FieldKind::Integer, "2 + 3", 5LL},                     {FieldKind::Integer, "'5'", kept},
        {FieldKind::SmallInt, "7", 7LL},                        {FieldKind::Integer, "2.5", kept},
        {FieldKind::Float, "2.5", 2.5},                         {FieldKind::Float, "5", kept},
        {FieldKind::Boolean, "1 = 1", true},                    {FieldKind::Boolean, "1", kept},
        {FieldKind::Date, "'01.04.1990'", qv::ToTDateTime(april)}, {FieldKind::Date, "'no date'", kept},
        {FieldKind::DateTime, "'1.4.1990 12:30'", qv::ToTDateTime(april.addSecs(45000))},
        {FieldKind::Unknown, "7", 7LL},                         {FieldKind::Unknown, "'text'", QStringLiteral("text")},
    };
    // Each case builds its own data, query and layout, so no parameter value or open query carries
    // over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Data data;
        // The query is named P and has one parameter, V. V is also the variable defined below, so
        // the parameter is linked to it.
        data.files.AddQuery("P=select NAME from people where NAME <> :V", folder);
        brdemo::Layout layout = brtest::PlainLayout(
            R"({"Components": [{"Class": "Band", "Name": "D", "BandType": "rbDetail"}]})", data);
        layout.Report->Functions().DefineVariable("V", QString::fromUtf8(c.expression));
        auto* query = dynamic_cast<qv::TQuery*>(data.files.Find("P"));
        ASSERT_NE(query, nullptr);
        qv::TParam& p = query->Params.ParamByName("V");
        // DataType is set again after SetAsString. That way the type this case names is the one in
        // force, whatever SetAsString did to it.
        p.DataType = c.type;
        // A value the variable would not give: whether it stays tells.
        p.SetAsString("as it was");
        p.DataType = c.type;
        brtest::Trace(*layout.Report);
        // QueryParameters reports true here because the query names the variable V.
        EXPECT_TRUE(layout.Report->Controller().QueryParameters());
        EXPECT_EQ(p.Value(), c.expected);
        // The query is open after the run, so it was reopened.
        EXPECT_TRUE(query->Active());
    }
    // This runs after every case so the folder's tables are detached before QTemporaryDir removes
    // it.
    qv::Database::ForFolder(folder).DetachAll();
}

} // namespace
