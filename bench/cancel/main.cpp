// How soon a report job ends once cancelled: the results report of a group
// of about 1,000 pages as preview (into the print window's preview), print
// (to a PDF printer), export (PDF filter) and store (into the page store,
// saved when not cancelled), each cancelled 0, 1, 10 and 100 ms after it
// started; and the print window when the selection changes from the large
// group to the small one 0, 1, 10 and 100 ms after the large one was chosen.
// Prints min / median / max of three rounds, in ms from the cancel (or the
// change) until the job has ended; a job that ended before its cancel is
// counted apart. Also counts the files a cancelled job left and the pages of
// a former job that reached the preview.
//   bench_cancel [RUNS]      (31,000 runs in the large group by default)
#include "app/data_module.h"
#include "app/print_window.h"
#include "app/results_report.h"
#include "bench/common/bench_support.h"
#include "bench/common/results_folder.h"
#include "platform/application.h"
#include "platform/printer.h"
#include "report/pdf_writer.h"
#include "report/preview.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <map>
#include <vector>

namespace {

enum Kind { Preview, Print, Export, Store, Selection };
const char* const kKindNames[] = {"preview", "print", "export", "store", "print window selection"};
const int kDelays[] = {0, 1, 10, 100};

QElapsedTimer Clock;

double Now() { return Clock.nsecsElapsed() / 1e6; }

// Lets the UI thread run for `ms`.
void RunFor(double ms)
{
    const double until = Now() + ms;
    while (Now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct Outcome {
    double ms = -1; // from the cancel to the job's end; -1: ended before it
};

class Bench {
public:
    Bench(TPrintWindow& w, const QString& scratch) : w_(w), report_(*w.Report()->Report), scratch_(scratch)
    {
        w_.Preview->OnPageAvailable = [this](TBRPreview*, int count) {
            if (count > latestPages_)
                latestPages_ = count;
        };
    }

    Outcome Run(Kind kind, int delay)
    {
        switch (kind) {
        case Preview:
            return OnWorker(delay, false);
        case Store:
            return OnWorker(delay, true);
        case Print:
        case Export:
            return OnUiThread(kind, delay);
        case Selection:
            return ChangeSelection(delay);
        }
        return {};
    }

    int leftFiles = 0, formerPages = 0;

private:
    void ChooseGroup(int entry)
    {
        w_.GroupList->setCurrentIndex(entry);
        w_.GroupListChange();
    }

    // Preview and store generate on the report's worker.
    Outcome OnWorker(int delay, bool store)
    {
        const TBandRep::PreviewEvent shown = report_.OnPreview;
        if (store)
            report_.OnPreview = [](TBRPrinter*) {};
        const double started = Now();
        if (store)
            report_.Preview();
        else
            ChooseGroup(1);
        RunFor(delay - (Now() - started));
        Outcome o;
        const bool running = report_.Busy();
        const double cancel = Now();
        report_.CancelAndWait();
        if (running)
            o.ms = Now() - cancel;
        const QString file = scratch_ + QStringLiteral("/store.brp");
        if (store) {
            TBRPrinter* printer = report_.BRPrinter();
            if (printer && !report_.Cancelled() && printer->State() == psFinished)
                printer->Save(file);
            else
                leftFiles += QFile::exists(file);
            QFile::remove(file);
            report_.OnPreview = shown;
        }
        QCoreApplication::processEvents();
        return o;
    }

    // Print and export generate on the calling thread, which lets the timer in.
    Outcome OnUiThread(Kind kind, int delay)
    {
        const QString file = scratch_ + (kind == Print ? QStringLiteral("/print.pdf") : QStringLiteral("/export.pdf"));
        double cancel = -1;
        QTimer::singleShot(delay, Qt::PreciseTimer, [&] {
            cancel = Now();
            report_.Cancel();
        });
        bool done = false;
        if (kind == Print) {
            qv::SetPrinterFactory([file] { return std::make_unique<qv::PdfPlatformPrinter>(file); });
            done = report_.Print();
        } else {
            TBRPDFDocumentFilter pdf(file);
            done = report_.ExportToFilter(&pdf);
        }
        Outcome o;
        if (!done && cancel >= 0)
            o.ms = Now() - cancel;
        else
            QCoreApplication::processEvents(); // the timer of a job that ended first
        if (!done)
            leftFiles += QFile::exists(file);
        QFile::remove(file);
        return o;
    }

    // The large group, then the small one `delay` ms later: the large group's
    // job must end at once and none of its pages reach the preview.
    Outcome ChangeSelection(int delay)
    {
        ChooseGroup(2);
        report_.WaitForJob();
        const double started = Now();
        ChooseGroup(1);
        RunFor(delay - (Now() - started));
        const bool running = report_.Busy();
        latestPages_ = 0;
        // The preview lets the large group's printer go once its job ended.
        double ended = -1;
        report_.AfterPreview = [&](TBandRep*) {
            if (ended < 0)
                ended = Now();
        };
        const double change = Now();
        ChooseGroup(2);
        while (report_.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        report_.WaitForJob();
        QCoreApplication::processEvents();
        report_.AfterPreview = nullptr;
        if (latestPages_ > w_.Preview->Printer()->PageCount())
            ++formerPages;
        Outcome o;
        if (running && ended >= 0)
            o.ms = ended - change;
        return o;
    }

    TPrintWindow& w_;
    TBandRep& report_;
    QString scratch_;
    int latestPages_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
    qv::Application app(argc, argv);
    qv::SetPrinterFactory([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    const int runs = qvbench::CountArgument(argc, argv, 31000);
    qvbench::ResultsWindow window(runs);
    TPrintWindow& w = window.Window;
    TResultsReport& results = window.Results;
    results.Report->ShowProgress = false;
    QTemporaryDir scratch;
    Clock.start();

    // The whole job once, for scale.
    w.GroupList->setCurrentIndex(1);
    double started = Now();
    w.GroupListChange();
    while (results.Report->Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    results.Report->WaitForJob();
    const double whole = Now() - started;
    const int pages = w.Preview->Printer()->PageCount();

    Bench bench(w, scratch.path());
    std::map<std::pair<int, int>, std::vector<double>> ms;
    std::map<std::pair<int, int>, int> endedFirst;
    for (int round = 0; round < 3; ++round)
        for (int kind = Preview; kind <= Selection; ++kind)
            for (int delay : kDelays) {
                // Every job reads the large group.
                if (kind != Selection && kind != Preview) {
                    w.GroupList->setCurrentIndex(1);
                    w.GroupListChange();
                    results.Report->CancelAndWait();
                }
                const Outcome o = bench.Run(static_cast<Kind>(kind), delay);
                if (o.ms < 0)
                    ++endedFirst[{kind, delay}];
                else
                    ms[{kind, delay}].push_back(o.ms);
            }

    std::printf("%d runs in the large group: %d pages, previewed whole in %.0f ms\n", runs, pages, whole);
    std::printf("from the cancel to the end of the job, ms: min / median / max of 3 rounds\n");
    for (int kind = Preview; kind <= Selection; ++kind)
        for (int delay : kDelays) {
            const std::vector<double>& v = ms[{kind, delay}];
            std::printf("%-24s %s after %3d ms: ", kKindNames[kind], kind == Selection ? "change" : "cancel", delay);
            if (v.empty()) {
                std::printf("ended before the cancel\n");
                continue;
            }
            const qvbench::Spread s = qvbench::SpreadOf(v);
            std::printf("%7.2f / %7.2f / %7.2f", s.min, s.median, s.max);
            if (int n = endedFirst[{kind, delay}])
                std::printf("  (%d ended before the cancel)", n);
            std::printf("\n");
        }
    std::printf("files left by cancelled jobs: %d; former jobs' pages in the new preview: %d\n", bench.leftFiles,
                bench.formerPages);
    return 0;
}
