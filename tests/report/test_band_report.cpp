// The report component: its defaults, zoom and unit hand-down, its
// variables, and a page flow that does nothing while no job runs.
#include "tests/report/report_test_util.h"

#include <QGuiApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using brtest::MetricTest;

class BandReport : public MetricTest {};

TEST_F(BandReport, Defaults)
{
    TBRComponent form;
    auto* report = new TBandRep(&form);
    EXPECT_EQ(report->Options, (TBROptions{true, true, false}));
    EXPECT_TRUE(report->PrintIfEmpty());
    EXPECT_TRUE(report->ShowProgress);
    EXPECT_TRUE(report->ReportTitle.isEmpty());
    EXPECT_EQ(report->PreviewWidth, 500);
    EXPECT_EQ(report->PreviewHeight, 500);
    EXPECT_TRUE(report->PrevShowThumbs && report->PrevShowSearch && report->SnapToGrid);
    EXPECT_EQ(report->Color(), clWhite);
    EXPECT_EQ(report->Left(), 0);
    EXPECT_EQ(report->Top(), 0);
    EXPECT_EQ(report->Font().Name, "Arial");
    EXPECT_EQ(report->Font().Size(), 10);
    EXPECT_EQ(report->Zoom(), 100);
    EXPECT_EQ(report->Units(), TBRUnit::MM);
    EXPECT_EQ(report->DataSet(), nullptr);
    // The controller belongs to the report and names it as its master identity.
    EXPECT_EQ(report->Controller().Owner(), report);
    EXPECT_EQ(report->Controller().MasterIdentity(), report);
    EXPECT_EQ(report->Controller().ParentReport(), report);
    // No job: nothing has begun and there is no room.
    EXPECT_TRUE(report->Ready());
    EXPECT_EQ(report->PageNumber(), 0);
    EXPECT_EQ(report->CursorY(), -1);
    EXPECT_EQ(report->AvailableSpace(), 0);
    EXPECT_FALSE(report->Exporting());
    EXPECT_TRUE(report->DrawPages());
    EXPECT_EQ(report->DataSets(), nullptr);
}

TEST_F(BandReport, TheThreeVariables)
{
    TBandRep report;
    TBREvEnvironment& env = report.Functions();
    ASSERT_EQ(env.Count(), 3);
    env.PrepareAll();
    TBREvValue v;
    env.VariableValue("PAGENUMBER", v);
    EXPECT_EQ(v.Kind, TBREvKind::Integer);
    EXPECT_EQ(v.IntValue, 0);
    env.VariableValue("COLUMNNUMBER", v);
    EXPECT_EQ(v.IntValue, 0);
    env.VariableValue("REPORTTITLE", v);
    EXPECT_EQ(v.Kind, TBREvKind::String);
    EXPECT_EQ(v.Text, "");
    env.ReleaseAll();
}

// A band with a shape, and a shape on the report itself.
class Placed : public BandReport {
protected:
    Placed()
    {
        band = new TBRBand(&report);
        band->SetParent(&report);
        onBand = new TBRShape(&report);
        onBand->SetParent(band);
        onReport = new TBRShape(&report);
        onReport->SetParent(&report);
    }
    TBandRep report;
    TBRBand* band;
    TBRShape *onBand, *onReport;
};

TEST_F(Placed, ZoomTakesOneToThreeHundredAndReachesEveryControl)
{
    for (auto [zoom, expected] : {std::pair{0, 100}, {301, 100}, {-5, 100}, {300, 300}, {1, 1}, {150, 150}}) {
        report.SetZoom(zoom);
        EXPECT_EQ(report.Zoom(), expected) << zoom;
        EXPECT_EQ(band->Zoom(), expected);
        EXPECT_EQ(band->Size().Zoom(), expected);
        EXPECT_EQ(onBand->Size().Zoom(), expected);
        EXPECT_EQ(onReport->Size().Zoom(), expected);
    }
    // A band that arrives later takes the zoom in force.
    auto* late = new TBRBand(&report);
    late->SetParent(&report);
    EXPECT_EQ(late->Size().Zoom(), 150);
}

TEST_F(Placed, UnitsReachThePageBandsAndPrintables)
{
    band->Size().SetHeight(12.7);
    report.SetUnits(TBRUnit::Inches);
    EXPECT_EQ(report.Page().Units(), TBRUnit::Inches);
    EXPECT_EQ(band->Size().Units(), TBRUnit::Inches);
    EXPECT_EQ(onBand->Size().Units(), TBRUnit::Inches);
    EXPECT_EQ(onReport->Size().Units(), TBRUnit::Inches);
    EXPECT_DOUBLE_EQ(band->Size().Height(), 0.5);
    // A band placed on the report later takes them too, with what sits on it.
    auto* late = new TBRBand;
    auto* onLate = new TBRShape(late);
    onLate->SetParent(late);
    late->SetParent(&report);
    EXPECT_EQ(late->Size().Units(), TBRUnit::Inches);
    EXPECT_EQ(onLate->Size().Units(), TBRUnit::Inches);
    EXPECT_EQ(onLate->ParentReport(), &report);
    delete late;
}

TEST_F(BandReport, ThePageFlowDoesNothingWhileReady)
{
    brtest::Data data({{"people", "NAME:string\nAnna\n"}});
    brdemo::Layout layout = brdemo::ParseLayout(R"({"Bands": {"HasTitle": true, "HasDetail": true}})",
                                                 "layout", data.files);
    TBandRep& report = *layout.Report;
    report.NewPage();
    report.NewColumn();
    report.EndPage();
    report.PrintBand(report.BandOfType(rbTitle));
    report.Cancel();
    EXPECT_FALSE(report.Cancelled());
    EXPECT_EQ(report.PageNumber(), 0);
    EXPECT_EQ(report.CursorY(), -1);
    // A controller run against a report without a job places nothing either.
    report.BandsInPrintOrder();
    report.Controller().Execute();
    EXPECT_EQ(report.PageNumber(), 0);
}

// A filter that lets every page use its whole paper length.
class WholePage : public TBRExportFilter {
public:
    bool WholePageAvailable() const override { return true; }
};

TEST_F(BandReport, AvailableSpaceIsThePaperLeftBelowTheCursor)
{
    brtest::JobReport report;
    TBRPrinter printer; // no device: A4 from the paper table
    report.SetJob(&printer, nullptr, true); // the cursor at 0
    EXPECT_EQ(report.AvailableSpace(), 2970 - 100);
    // A landscape page of a table size counts the paper's upright width.
    report.Page().SetOrientation(TPrinterOrientation::poLandscape);
    EXPECT_EQ(report.AvailableSpace(), 2100 - 100);
    WholePage whole;
    report.SetJob(&printer, &whole, false);
    EXPECT_EQ(report.AvailableSpace(), 2970);
    report.EndJob();
    EXPECT_EQ(report.AvailableSpace(), 0);
}

// A data set that is also a window's child.
class ChildData : public QObject, public qv::MemDataSet {
public:
    ChildData(QObject* parent, const QString& name) : QObject(parent), qv::MemDataSet(name) {}
};

// The data sets a job offers to expressions: those on the report's form and
// on its controls (searched down through controls only), those among the
// children of the windows that stand for them and of their widgets, and the
// report's own active one, each once.
TEST_F(BandReport, DataSetsComeFromTheFormItsControlsAndTheirWindows)
{
    TBRComponent form;
    auto* report = new TBandRep(&form);
    auto* band = new TBRBand(&form);
    band->SetParent(report);
    qv::MemDataSet onForm(QStringLiteral("onForm")), onBand(QStringLiteral("onBand")),
        underPlain(QStringLiteral("underPlain")), own(QStringLiteral("own"));
    new TBRDataSetLink(&form, &onForm);
    new TBRDataSetLink(band, &onBand);
    auto* plain = new TBRComponent(&form); // not a control: not searched
    new TBRDataSetLink(plain, &underPlain);
    own.Open();
    report->SetDataSet(&own);
    new TBRDataSetLink(&form, &own);

    QWidget window;
    auto* panel = new QWidget(&window);
    new ChildData(panel, QStringLiteral("inPanel"));
    auto* helper = new QObject(&window); // not a widget: not searched
    new ChildData(helper, QStringLiteral("underHelper"));
    form.Window = &window;
    QWidget bandWindow;
    new ChildData(&bandWindow, QStringLiteral("inBandWindow"));
    band->Window = &bandWindow;

    QStringList names;
    report->BeforePrint = [&names](TBandRep* r, bool& print) {
        for (qv::DataSetRead* ds : *r->DataSets())
            names << ds->Name();
        print = false;
    };
    TBRTraceFilter trace;
    report->ExportToFilter(&trace);
    names.sort();
    EXPECT_EQ(names, QStringList({"inBandWindow", "inPanel", "onBand", "onForm", "own"}));
    EXPECT_EQ(report->DataSets(), nullptr) << "the list lives for the job only";

    // A data set that went away is not offered.
    {
        qv::MemDataSet gone(QStringLiteral("gone"));
        new TBRDataSetLink(&form, &gone);
    }
    names.clear();
    report->ExportToFilter(&trace);
    EXPECT_FALSE(names.contains(QStringLiteral("gone")));
}

TEST(BandReportLocale, JapaneseKeepsThePlatformFont)
{
    brtest::ScopedLocale ja(QLocale::Japanese, QLocale::Japan);
    brtest::ScopedNoPrinter noPrinter;
    TBandRep report;
    EXPECT_EQ(report.Font().Name, QGuiApplication::font().family());
}

} // namespace
