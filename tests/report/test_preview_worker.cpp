// Preview on the report's worker: the pages-done messages, the UI thread
// running meanwhile, cancelling, destroying the report mid-job, a second
// Preview, a fault on the worker, and the preview printer's end (1028 or
// detach) and its print request (1026). Handlers marked "worker" run there.
#include "tests/report/report_test_util.h"

#include "report/preview.h"
#include "report/text_printables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using brtest::Data;
using brtest::People;
using brtest::Results;
using brtest::WaitFor;

// On the worker: holds generation until `go`, the job is cancelled, or 10 s passed.
void Hold(TBandRep* report, const std::function<bool()>& go)
{
    QElapsedTimer t;
    t.start();
    while (!go() && !report->Cancelled() && t.elapsed() < 10000)
        QThread::msleep(1);
}

// What a preview control receives.
class Receiver : public QObject {
public:
    std::vector<int> done, progress;
    std::function<void(int done)> onDone;

protected:
    bool event(QEvent* e) override
    {
        BRTakeEvents();
        const auto* m = dynamic_cast<TBRMessage*>(e);
        if (m && e->type() == static_cast<QEvent::Type>(BR_PAGESDONE)) {
            done.push_back(static_cast<int>(m->wParam));
            if (onDone)
                onDone(done.back());
            return true;
        }
        if (m && e->type() == static_cast<QEvent::Type>(BR_PROGRESS)) {
            progress.push_back(static_cast<int>(m->wParam));
            return true;
        }
        return QObject::event(e);
    }
};

class PreviewWorker : public brtest::MetricTest {
protected:
    PreviewWorker() : layout(brtest::PlainLayout(Results, data)), report(*layout.Report)
    {
        report.OnPreview = [this](TBRPrinter* p) {
            ++previews;
            p->SetPreviewControl(&receiver);
            attached = true;
        };
        // Worker: nothing is generated before the receiver is attached.
        report.OnStartPage = [this](TBandRep* r) {
            ++pagesBegun;
            Hold(r, [this] { return attached.load(); });
        };
    }
    bool Finish()
    {
        const bool ended = WaitFor([this] { return !report.Busy(); });
        QCoreApplication::processEvents();
        return ended;
    }

    Data data{{"people", People(80)}};
    brdemo::Layout layout;
    TBandRep& report;
    Receiver receiver;
    std::atomic<bool> attached{false};
    std::atomic<int> pagesBegun{0};
    int previews = 0;
};

TEST_F(PreviewWorker, PagesDoneRiseToTheLastWhileTheUiThreadRuns)
{
    std::atomic<int> ticks{0};
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // Worker: page 2 ends only once the UI thread's timer has ticked meanwhile.
    std::atomic<int> ticksAtPageTwo{-1};
    report.OnEndPage = [&](TBandRep* r) {
        if (r->PageNumber() != 2)
            return;
        const int from = ticks;
        Hold(r, [&] { return ticks >= from + 3; });
        ticksAtPageTwo = ticks - from;
    };
    report.Options.Compression = true;
    report.Preview();
    EXPECT_EQ(previews, 1);
    ASSERT_TRUE(Finish());
    EXPECT_GE(ticksAtPageTwo, 3);
    TBRPrinter* printer = report.BRPrinter();
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->State(), psFinished);
    EXPECT_EQ(printer->PageCount(), 4);
    EXPECT_TRUE(printer->PageList().Compression());
    EXPECT_EQ(receiver.done, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_FALSE(receiver.progress.empty());
    EXPECT_TRUE(std::is_sorted(receiver.progress.begin(), receiver.progress.end()));
    EXPECT_EQ(receiver.progress.back(), 100);
    EXPECT_FALSE(report.Cancelled());
    // The stored pages read back as generated.
    EXPECT_TRUE(printer->GetPage(4)->Texts().contains("Count 80"));
}

TEST_F(PreviewWorker, CancelAfterTwoPagesEndsTheJobWithNoFurtherPage)
{
    receiver.onDone = [this](int done) {
        if (done == 1)
            report.Cancel();
    };
    // Worker: page 2 ends only after the UI thread cancelled.
    report.OnEndPage = [](TBandRep* r) {
        if (r->PageNumber() == 2)
            Hold(r, [] { return false; });
    };
    report.Preview();
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(report.Cancelled());
    EXPECT_TRUE(report.Ready());
    EXPECT_EQ(pagesBegun, 2);
    ASSERT_NE(report.BRPrinter(), nullptr);
    EXPECT_EQ(report.BRPrinter()->PageCount(), 2);
    ASSERT_FALSE(receiver.done.empty());
    EXPECT_EQ(receiver.done.back(), 2);
}

TEST_F(PreviewWorker, ACancelRightAfterPreviewReturnsEndsTheJob)
{
    // Worker: every page waits until cancelled, so a lost cancel holds the
    // job for seconds and begins all four pages.
    report.OnStartPage = [this](TBandRep* r) {
        ++pagesBegun;
        Hold(r, [] { return false; });
    };
    for (int round = 0; round < 20; ++round) {
        pagesBegun = 0;
        report.Preview();
        report.CancelAndWait();
        EXPECT_TRUE(report.Cancelled()) << round;
        EXPECT_TRUE(report.Ready()) << round;
        EXPECT_FALSE(report.Busy()) << round;
        EXPECT_LE(pagesBegun, 1) << round;
        QCoreApplication::processEvents();
    }
}

TEST_F(PreviewWorker, NoPageOfAFormerJobReachesTheNextPreview)
{
    TBRPreview preview;
    std::vector<std::pair<TBRPrinter*, int>> seen;
    preview.OnPageAvailable = [&](TBRPreview* p, int count) { seen.emplace_back(p->Printer(), count); };
    report.OnPreview = [&](TBRPrinter* p) {
        preview.AttachPrinter(p);
        attached = true;
    };
    // The first job runs to its end while its messages wait in the queue.
    report.Preview();
    TBRPrinter* first = report.BRPrinter();
    report.WaitForJob();
    ASSERT_EQ(first->PageCount(), 4);
    // The second holds before its first page until cancelled.
    report.OnStartPage = [](TBandRep* r) { Hold(r, [] { return false; }); };
    report.Preview();
    TBRPrinter* second = report.BRPrinter();
    ASSERT_NE(second, first);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty()) << seen.front().second << " pages of the former job";
    EXPECT_FALSE(preview.Image()->HasPage());
    report.CancelAndWait();
    QCoreApplication::processEvents();
    for (const auto& [printer, count] : seen)
        EXPECT_EQ(printer, second);
}

TEST_F(PreviewWorker, DestroyingTheReportMidJobCancelsAndJoins)
{
    for (bool wholeForm : {false, true}) {
        Data people({{"people", People(80)}});
        brdemo::Layout l = brtest::PlainLayout(Results, people);
        std::atomic<bool> atPageEnd{false}, left{false};
        std::atomic<int> begun{0};
        l.Report->OnPreview = [](TBRPrinter*) {};
        l.Report->OnStartPage = [&](TBandRep*) { ++begun; };
        // Worker: waits at the end of page 1 until cancelled.
        l.Report->OnEndPage = [&](TBandRep* r) {
            atPageEnd = true;
            Hold(r, [] { return false; });
            left = true;
        };
        l.Report->Preview();
        ASSERT_TRUE(WaitFor([&] { return atPageEnd.load(); }));
        if (wholeForm)
            l.Form.reset(); // the bands and printables go first
        else
            delete l.Report;
        EXPECT_TRUE(left) << wholeForm;
        EXPECT_EQ(begun, 1) << wholeForm;
        QCoreApplication::processEvents();
    }
}

TEST_F(PreviewWorker, ASecondPreviewMeanwhileDoesNothing)
{
    std::atomic<bool> go{false};
    report.OnEndPage = [&](TBandRep* r) { Hold(r, [&] { return go.load(); }); };
    report.Preview();
    TBRPrinter* first = report.BRPrinter();
    EXPECT_TRUE(report.Busy());
    report.Preview();
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(report.BRPrinter(), first);
    EXPECT_FALSE(report.Print());
    TBRTraceFilter trace;
    EXPECT_FALSE(report.ExportToFilter(&trace));
    go = true;
    ASSERT_TRUE(Finish());
    EXPECT_EQ(first->PageCount(), 4);
}

TEST_F(PreviewWorker, TheEndNoticeOfACancelledJobDoesNotWaitForTheNextOne)
{
    // Worker: every job holds at the end of page 1 until `go` or cancelled.
    std::atomic<bool> go{false};
    report.OnEndPage = [&](TBandRep* r) { Hold(r, [&] { return go.load(); }); };
    report.Preview();
    ASSERT_TRUE(WaitFor([&] { return pagesBegun.load() >= 1; }));
    report.CancelAndWait(); // its end notice is still on its way
    report.Preview();
    ASSERT_TRUE(report.Busy());
    // Delivering the first job's notice leaves the second one running: the
    // UI thread does not wait for it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(report.Busy());
    go = true;
    ASSERT_TRUE(Finish());
    ASSERT_NE(report.BRPrinter(), nullptr);
    EXPECT_EQ(report.BRPrinter()->PageCount(), 4);
}

TEST_F(PreviewWorker, APreviewControlAttachedFromOnPreviewFollowsTheJob)
{
    // The application's way: OnPreview attaches the printer to a preview
    // control, which reads the paper and the device factors at once and at
    // every zoom while the worker generates (ThreadSanitizer watches both).
    TBRPreview preview;
    preview.resize(400, 500);
    std::pair<double, double> paperAtAttach;
    report.OnPreview = [&](TBRPrinter* p) {
        paperAtAttach = p->PaperExtent();
        preview.AttachPrinter(p);
        attached = true;
    };
    report.Page().SetPaperSize(TBRPaperSize::A5);
    report.Preview();
    EXPECT_EQ(paperAtAttach, std::make_pair(1480.0, 2100.0)) << "the report's paper, before the worker began";
    for (int zoom = 20; report.Busy(); ++zoom) {
        preview.SetZoom(zoom);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(Finish());
    ASSERT_EQ(preview.Printer(), report.BRPrinter());
    EXPECT_EQ(preview.Printer()->PageCount(), report.PageNumber());
    EXPECT_EQ(preview.Printer()->PaperExtent(), std::make_pair(1480.0, 2100.0));
    EXPECT_TRUE(preview.Image()->HasPage());
}

TEST_F(PreviewWorker, AFaultOnTheWorkerReachesTheErrorDisplay)
{
    qvtest::MessageRecorder messages;
    auto* age = brtest::Find<TBRDBText>(layout, "Age");
    auto* boom = new TBRExpr(layout.Form.get());
    boom->SetParent(age->Parent());
    boom->SetExpression("2147483647 + AGE");
    report.Preview();
    ASSERT_TRUE(Finish());
    ASSERT_TRUE(WaitFor([&] { return !messages.texts().isEmpty(); }));
    EXPECT_EQ(messages.texts(), QStringList{"Integer-Überlauf"});
    EXPECT_TRUE(messages.messages().front().stopIcon);
    EXPECT_TRUE(report.Ready());
    // The preview learned that the job ended.
    ASSERT_NE(report.BRPrinter(), nullptr);
    EXPECT_EQ(report.BRPrinter()->State(), psFinished);
    ASSERT_FALSE(receiver.done.empty());
    EXPECT_EQ(receiver.done.back(), report.BRPrinter()->PageCount());

    // The next preview works. Its worker, too, waits for the receiver.
    delete boom;
    receiver.done.clear();
    attached = false;
    report.Preview();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(report.BRPrinter()->PageCount(), 4);
    ASSERT_FALSE(receiver.done.empty());
    EXPECT_EQ(receiver.done.back(), 4);
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST_F(PreviewWorker, ThePrinterIsFreedOnlyOnceTheWorkerEndedAndThePreviewLetItGo)
{
    // Closing the preview (1028) while the job runs cancels it; the printer
    // lives until the worker has ended.
    std::atomic<bool> atPageEnd{false};
    report.OnEndPage = [&](TBandRep* r) {
        atPageEnd = true;
        Hold(r, [] { return false; });
    };
    report.Preview();
    ASSERT_TRUE(WaitFor([&] { return atPageEnd.load(); }));
    QPointer<TBRPrinter> printer = report.BRPrinter();
    TBRMessage closed(BR_PREVIEWCLOSED, 0, printer.data());
    QCoreApplication::sendEvent(report.ReportWindow(), &closed);
    EXPECT_TRUE(report.Cancelled());
    EXPECT_FALSE(printer.isNull());
    ASSERT_TRUE(WaitFor([&] { return printer.isNull(); }));
    EXPECT_FALSE(report.Busy());
    EXPECT_EQ(report.BRPrinter(), nullptr);

    // After the job: 1028 frees it at once, and so does a preview that detaches.
    report.OnEndPage = nullptr;
    int afterPreview = 0;
    report.AfterPreview = [&](TBandRep*) { ++afterPreview; };
    for (bool detach : {false, true}) {
        attached = false;
        report.Preview();
        ASSERT_TRUE(Finish());
        printer = report.BRPrinter();
        ASSERT_FALSE(printer.isNull());
        if (detach) {
            printer->SetClient(true);
            printer->SetClient(false);
        } else {
            TBRMessage msg(BR_PREVIEWCLOSED, 0, printer.data());
            QCoreApplication::sendEvent(report.ReportWindow(), &msg);
        }
        EXPECT_TRUE(WaitFor([&] { return printer.isNull(); })) << detach;
        EXPECT_EQ(report.BRPrinter(), nullptr);
    }
    EXPECT_EQ(afterPreview, 1);
}

TEST_F(PreviewWorker, PrintFromThePreviewGeneratesAgainForThePrinter)
{
    report.Preview();
    ASSERT_TRUE(Finish());
    TBRPrinter* preview = report.BRPrinter();
    ASSERT_NE(preview, nullptr);
    brtest::RecordedPrinters printers;
    preview->Print(); // asks the report (1026)
    ASSERT_TRUE(WaitFor([&] { return printers.calls.contains("end"); }));
    EXPECT_EQ(printers.calls, (QStringList{"begin", "new", "new", "new", "end"}));
    // The preview's printer is the report's again.
    EXPECT_EQ(report.BRPrinter(), preview);

    // Told that page 1 is done, the report keeps a copy of it.
    TBRMessage pageOne(BR_PAGESDONE, 1, nullptr);
    QCoreApplication::sendEvent(report.ReportWindow(), &pageOne);
    ASSERT_NE(report.PageOneCopy(), nullptr);
    EXPECT_TRUE(report.PageOneCopy()->Texts().contains("Page 1"));
}

TEST_F(PreviewWorker, ThePreviewsPrinterCallsBackForSetupAndExport)
{
    report.Preview();
    ASSERT_TRUE(Finish());
    TBRPrinter* printer = report.BRPrinter();
    ASSERT_NE(printer, nullptr);
    ASSERT_TRUE(printer->PrintSetupCallback);
    EXPECT_EQ(printer->Title, "Results");
    // The print dialog installs the setup; its answer is left in the report's Tag.
    for (bool confirmed : {false, true}) {
        int asked = 0;
        SetBRPrintSetupHandler([&](TBandRep& r, TBRPrinter& p) {
            ++asked;
            EXPECT_EQ(&r, &report);
            EXPECT_EQ(&p, printer);
            return confirmed;
        });
        printer->PrintSetupCallback(printer);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(report.Tag, confirmed ? 0 : 1);
    }
    SetBRPrintSetupHandler(nullptr);
    // Exporting from the preview generates the report again through the filter.
    TBRTraceFilter trace;
    printer->ExportToFilter(&trace);
    EXPECT_EQ(trace.Lines().count("newpage"), 4);
    EXPECT_EQ(report.BRPrinter(), printer);
}

} // namespace
