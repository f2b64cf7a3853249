// Print and ExportToFilter on the calling thread: the printed pages against
// the trace, the export's one-page printer, cancelling from the progress
// form, a failing job, and a report that answers BeforePrint with false.
#include "tests/report/report_test_util.h"

#include "report/progress_form.h"
#include "report/text_printables.h"

#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>
#include <tuple>

namespace {

using brtest::Data;
using brtest::FakePrinter;
using brtest::Only;
using brtest::People;
using brtest::ScopedFactory;

class ReportJobs : public brtest::MetricTest {
protected:
    QString File(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

using brtest::Results;

TEST_F(ReportJobs, PrintToPdfGivesTheTracesPagesAndTexts)
{
    Data data({{"people", People(80)}});
    brdemo::Layout layout = brtest::PlainLayout(Results, data);
    TBandRep& report = *layout.Report;
    const QStringList trace = brtest::Trace(report);
    const int pages = static_cast<int>(Only(trace, {"newpage"}).size());
    ASSERT_EQ(pages, 4);

    const QString pdf = File("results.pdf");
    ScopedFactory printer([pdf] { return std::make_unique<qv::PdfPlatformPrinter>(pdf); });
    int afterPrint = 0;
    report.AfterPrint = [&](TBandRep*) { ++afterPrint; };
    EXPECT_TRUE(report.Print());
    EXPECT_EQ(afterPrint, 1);
    EXPECT_EQ(report.PageNumber(), pages);
    EXPECT_EQ(report.BRPrinter(), nullptr); // the job's printer is gone, the former (none) is back
    EXPECT_EQ(brtest::PdfPages(pdf), pages);
    const QString text = brtest::PdfText(pdf);
    for (const char* expected : {"Results", "Page 1", "Page 4", "P1 ", "21.0", "P80", "100.0", "Count 80"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
}

TEST_F(ReportJobs, ExportAsksItsPrinterForOnePageOnly)
{
    Data data({{"people", People(80)}});
    brdemo::Layout layout = brtest::PlainLayout(Results, data);
    TBandRep& report = *layout.Report;
    std::vector<int> printerPages;
    report.OnEndPage = [&](TBandRep* r) { printerPages.push_back(r->BRPrinter()->PageCount()); };
    TBRTraceFilter trace;
    EXPECT_TRUE(report.ExportToFilter(&trace));
    EXPECT_EQ(printerPages, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(trace.Lines().last(), "finish");
    // The filter knew the report and the job's printer only while it ran.
    EXPECT_EQ(trace.Report(), nullptr);
    EXPECT_FALSE(report.Exporting());
    EXPECT_TRUE(report.DrawPages());
}

// Clicks the progress form's "Cancel" at the end of page 2.
void CancelAtPageTwo(TBandRep& report)
{
    report.OnEndPage = [](TBandRep* r) {
        if (r->PageNumber() != 2)
            return;
        auto* form = dynamic_cast<TBRProgressForm*>(r->BRPrinter()->PreviewControl());
        ASSERT_NE(form, nullptr);
        form->CancelButton()->click();
    };
}

TEST_F(ReportJobs, CancelFromTheProgressFormLeavesNothingBehind)
{
    Data data({{"people", People(80)}});
    brdemo::Layout layout = brtest::PlainLayout(Results, data);
    TBandRep& report = *layout.Report;
    CancelAtPageTwo(report);

    {
        ScopedFactory printer([] { return std::make_unique<FakePrinter>(); });
        EXPECT_FALSE(report.Print());
        EXPECT_TRUE(report.Cancelled());
        EXPECT_EQ(report.PageNumber(), 2); // no page after the cancel
    }

    const QString pdf = File("cancelled.pdf");
    {
        ScopedFactory printer([pdf] { return std::make_unique<qv::PdfPlatformPrinter>(pdf); });
        EXPECT_FALSE(report.Print());
        EXPECT_FALSE(QFile::exists(pdf));
    }

    const QString traceFile = File("trace.txt");
    TBRTraceFilter trace(traceFile);
    EXPECT_FALSE(report.ExportToFilter(&trace));
    EXPECT_TRUE(report.Cancelled());
    EXPECT_FALSE(QFile::exists(traceFile));
    EXPECT_FALSE(trace.Active());

    // The report is ready for the next job, which runs to its end.
    report.OnEndPage = nullptr;
    EXPECT_TRUE(report.ExportToFilter(&trace));
    EXPECT_FALSE(report.Cancelled());
    EXPECT_TRUE(QFile::exists(traceFile));
}

// Names of many widths, centred with an automatic width: each one printed
// moves the label round its middle, the rounding drifting it a pixel at times.
const QByteArray CentredNames = R"j({
  "Components": [
    {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 10}},
    {"Class": "DBText", "Name": "Who", "Parent": "D", "DataSet": "people", "DataField": "NAME",
     "Alignment": "taCenter", "Size": {"Left": 40, "Width": 30}},
    {"Class": "Band", "Name": "PF", "BandType": "rbPageFooter", "Size": {"Height": 10}}
  ]})j";

// The bytes of every page a preview of the report stores.
std::vector<QByteArray> PreviewPages(TBandRep& report)
{
    report.OnPreview = [](TBRPrinter*) {};
    report.Preview();
    report.WaitForJob();
    std::vector<QByteArray> pages;
    for (int n = 1; report.BRPrinter() && n <= report.BRPrinter()->PageCount(); ++n)
        pages.push_back(report.BRPrinter()->GetPage(n)->Bytes());
    return pages;
}

// How far a cancelled job got depends on when the user (or the next choice
// in the print window) cancels it; the next job must not.
TEST_F(ReportJobs, ACancelledOrFailedJobLeavesNoLabelMoved)
{
    Data data({{"people", People(200)}});
    // What a report that never ran a job exports, and then shows: each job
    // that runs to its end leaves the label where its last text put it.
    brdemo::Layout untouched = brtest::PlainLayout(CentredNames, data);
    const QStringList fresh = brtest::Trace(*untouched.Report);
    const std::vector<QByteArray> freshPages = PreviewPages(*untouched.Report);
    ASSERT_FALSE(freshPages.empty());

    for (const bool fails : {false, true}) {
        brdemo::Layout layout = brtest::PlainLayout(CentredNames, data);
        TBandRep& report = *layout.Report;
        auto* who = brtest::Find<TBRPrintable>(layout, QStringLiteral("Who"));
        const TBRPrintable::Placement before = who->SavedPlacement();
        if (fails) {
            report.OnEndPage = [](TBandRep* r) {
                if (r->PageNumber() == 2)
                    throw std::runtime_error("the printer went away");
            };
            ScopedFactory printer([] { return std::make_unique<FakePrinter>(); });
            EXPECT_THROW(report.Print(), std::runtime_error);
        } else {
            CancelAtPageTwo(report);
            ScopedFactory printer([] { return std::make_unique<FakePrinter>(); });
            EXPECT_FALSE(report.Print());
            EXPECT_EQ(report.PageNumber(), 2);
        }
        const TBRPrintable::Placement after = who->SavedPlacement();
        EXPECT_EQ(after.size, before.size) << (fails ? "failed" : "cancelled");
        EXPECT_EQ(std::tie(after.left, after.top, after.width, after.height),
                  std::tie(before.left, before.top, before.width, before.height));
        report.OnEndPage = nullptr;
        EXPECT_EQ(brtest::Trace(report), fresh) << (fails ? "failed" : "cancelled");
        EXPECT_TRUE(PreviewPages(report) == freshPages) << (fails ? "failed" : "cancelled") << ": the pages shown";
    }
}

TEST_F(ReportJobs, CancelledPrintEndsThePrinterJobWithoutAnotherPage)
{
    Data data({{"people", People(80)}});
    brdemo::Layout layout = brtest::PlainLayout(Results, data);
    CancelAtPageTwo(*layout.Report);
    brtest::RecordedPrinters printers;
    EXPECT_FALSE(layout.Report->Print());
    // The job began, had two pages and was aborted.
    EXPECT_EQ(printers.calls, (QStringList{"begin", "new", "abort"}));
}

TEST_F(ReportJobs, AFailingJobIsAbortedAndLeavesTheReportReady)
{
    Data data({{"people", People(3)}});
    brdemo::Layout layout = brtest::PlainLayout(R"j({"Components": [
        {"Class": "Band", "Name": "D", "BandType": "rbDetail"},
        {"Class": "Expr", "Name": "Boom", "Parent": "D", "Expression": "2147483647 + AGE"}]})j", data);
    TBandRep& report = *layout.Report;
    {
        brtest::RecordedPrinters printers;
        EXPECT_THROW(report.Print(), qv::EIntOverflow);
        EXPECT_EQ(printers.calls, (QStringList{"begin", "abort"}));
        EXPECT_TRUE(report.Ready());
        EXPECT_EQ(report.BRPrinter(), nullptr);
        EXPECT_EQ(report.Units(), TBRUnit::MM);
    }
    const QString traceFile = File("trace.txt");
    TBRTraceFilter trace(traceFile);
    EXPECT_THROW(report.ExportToFilter(&trace), qv::EIntOverflow);
    EXPECT_FALSE(QFile::exists(traceFile));
    EXPECT_FALSE(report.Exporting());
    // Nothing stays prepared: the next job runs.
    brtest::Find<TBRExpr>(layout, "Boom")->SetExpression("AGE + 1");
    EXPECT_TRUE(report.ExportToFilter(&trace));
    EXPECT_TRUE(QFile::exists(traceFile));
}

TEST_F(ReportJobs, BeforePrintFalseLeavesThePrinterUntouched)
{
    Data data({{"people", People(3)}});
    brdemo::Layout layout = brtest::PlainLayout(Results, data);
    layout.Report->BeforePrint = [](TBandRep*, bool& print) { print = false; };
    brtest::RecordedPrinters printers;
    EXPECT_TRUE(layout.Report->Print());
    EXPECT_TRUE(printers.calls.isEmpty());
}

TEST_F(ReportJobs, PrintWithoutAPrinterDoesNothing)
{
    Data data({{"people", People(3)}});
    brdemo::Layout layout = brtest::PlainLayout(Results, data);
    int asked = 0;
    layout.Report->BeforePrint = [&](TBandRep*, bool&) { ++asked; };
    EXPECT_FALSE(layout.Report->Print()); // the fixture's printers are not available
    EXPECT_EQ(asked, 0);
}

// The report's printer-settings handlers reach the printers of its jobs: a
// print hands the device the mode the apply handler left (or nothing when it
// took the step over); a preview's pages take the paper the read handler
// answered for a device-sized paper.
TEST_F(ReportJobs, PrinterSettingsHandlersSeeAndChangeTheJobsSettings)
{
    Data data({{"people", People(3)}});
    brdemo::Layout layout = brtest::PlainLayout(Results, data);
    TBandRep& report = *layout.Report;
    report.PrinterSettings.Copies = 2;
    std::vector<qv::DeviceMode> handedOver;
    ScopedFactory printers([&] {
        auto p = std::make_unique<FakePrinter>();
        p->deviceModes = &handedOver;
        return p;
    });

    for (const bool takeOver : {false, true}) {
        SCOPED_TRACE(takeOver);
        handedOver.clear();
        int seenCopies = 0, seenModeCopies = 0;
        report.OnApplyPrinterSettings = [&](TPrinterSettings& s, bool& handled, qv::DeviceMode& dm) {
            seenCopies = s.Copies;
            seenModeCopies = dm.copies;
            dm.copies = 5;
            handled = takeOver;
        };
        EXPECT_TRUE(report.Print());
        EXPECT_EQ(seenCopies, 2);
        EXPECT_EQ(seenModeCopies, 2);
        if (takeOver) {
            EXPECT_TRUE(handedOver.empty());
        } else {
            ASSERT_EQ(handedOver.size(), 1u);
            EXPECT_EQ(handedOver[0].copies, 5);
        }
    }
    report.OnApplyPrinterSettings = nullptr;

    report.Page().SetPaperSize(TBRPaperSize::Default);
    std::vector<TPrinterSettings*> read;
    QString device;
    report.OnGetPrinterSettings = [&](TPrinterSettings& s, bool& handled, qv::DeviceMode&) {
        read.push_back(&s);
        device = s.Device;
        s.PaperWidth = 1000; // 100 x 150 mm
        s.PaperLength = 1500;
        handled = true;
    };
    report.OnPreview = [](TBRPrinter*) {};
    report.Preview();
    report.WaitForJob();
    TBRPrinter* job = report.BRPrinter();
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], &job->Settings());
    EXPECT_EQ(device, "fake");
    std::unique_ptr<TBRMetafile> page = job->GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Width(), job->XSize(1000));
    EXPECT_EQ(page->Height(), job->YSize(1500));
}

} // namespace
