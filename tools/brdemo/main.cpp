// brdemo: a report design from a JSON layout.
//   brdemo order LAYOUT [--csv [NAME=]FILE]...  the bands in print order, one name per line
//   brdemo loop LAYOUT [--csv [NAME=]FILE]...   runs the detail loop on the recording report:
//       one line per call: "NAME @ROW", "progress N", "newpage", "newcolumn"
//   brdemo run LAYOUT [--csv [NAME=]FILE]... MODE   generates the report's pages:
//       --trace [--trace-as-pdf] through the trace filter, the trace on stdout;
//                                the filter answers as the PDF filter when asked
//       --print-pdf OUT.pdf      printed to a PDF printer; "pages N"
//       --store OUT.brp [--cancel-after-pages N] [--png DIR]
//                                previewed on the worker and saved; "pages N",
//                                and "cancelled" when the job was cancelled;
//                                with --png each stored page replayed at 96 dpi
//                                into DIR/page-N.png
//       --png DIR                the same pages without saving them
// The first --csv file is the report's data set unless the layout names one
// (typed CSV, see qv::LoadTypedCsv). Exit code 0, 1 for a cancelled job, or 2
// with a message naming the place of the fault.
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/printer.h"
#include "report/export_filter.h"
#include "tools/brdemo/layout.h"
#include "tools/brdemo/recording_report.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

int Usage()
{
    std::fputs("usage:\n"
               "  brdemo order LAYOUT [--csv [NAME=]FILE]...\n"
               "  brdemo loop LAYOUT [--csv [NAME=]FILE]...\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --trace [--trace-as-pdf]\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --print-pdf OUT.pdf\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --store OUT.brp [--cancel-after-pages N] [--png DIR]\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --png DIR [--cancel-after-pages N]\n",
               stderr);
    return 2;
}

void PrintLines(const QStringList& lines)
{
    for (const QString& l : lines)
        std::printf("%s\n", l.toUtf8().constData());
}

struct RunOptions {
    enum Mode { None, Trace, PrintPdf, Store } mode = None;
    QString out;
    int cancelAfter = 0;
    bool traceAsPdf = false;
    QString pngDir;
};

// Every stored page at 96 dpi as DIR/page-N.png.
void WritePngs(TBRPrinter& printer, const QString& dir)
{
    if (!QDir().mkpath(dir))
        throw qv::Exception(QStringLiteral("cannot create the folder %1").arg(dir));
    for (int n = 1; n <= printer.PageCount(); ++n) {
        const QString file = QDir(dir).filePath(QStringLiteral("page-%1.png").arg(n));
        if (!printer.GetPage(n)->Picture(96).save(file, "PNG"))
            throw qv::Exception(QStringLiteral("cannot write %1").arg(file));
    }
}

// Counts the preview printer's pages-done messages, as a preview control would.
class PagesReceiver : public QObject {
public:
    int last = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(BR_PAGESDONE))
            last = static_cast<int>(static_cast<TBRMessage*>(e)->wParam);
        return QObject::event(e);
    }
};

int Run(TBandRep& report, const RunOptions& o)
{
    if (o.mode == RunOptions::Trace) {
        TBRTraceFilter trace;
        trace.ActsAsPDF = o.traceAsPdf;
        if (!report.ExportToFilter(&trace)) {
            std::printf("cancelled\n");
            return 1;
        }
        PrintLines(trace.Lines());
        return 0;
    }
    if (o.mode == RunOptions::PrintPdf) {
        const QString file = o.out;
        qv::SetPrinterFactory([file] { return std::make_unique<qv::PdfPlatformPrinter>(file); });
        const bool done = report.Print();
        std::printf("pages %d\n", report.PageNumber());
        if (!done) {
            std::printf("cancelled\n");
            return 1;
        }
        return 0;
    }
    PagesReceiver receiver;
    report.OnPreview = [&receiver](TBRPrinter* printer) { printer->SetPreviewControl(&receiver); };
    if (o.cancelAfter > 0) {
        const int n = o.cancelAfter;
        report.OnEndPage = [n](TBandRep* r) {
            if (r->PageNumber() >= n)
                r->Cancel();
        };
    }
    report.Preview();
    report.WaitForJob();
    QCoreApplication::processEvents(); // the messages the worker posted
    TBRPrinter* printer = report.BRPrinter();
    if (!printer || printer->State() != psFinished)
        throw qv::Exception(QStringLiteral("the preview made no pages"));
    if (!o.out.isEmpty())
        printer->Save(o.out);
    if (!o.pngDir.isEmpty())
        WritePngs(*printer, o.pngDir);
    std::printf("pages %d\n", printer->PageCount());
    if (report.Cancelled()) {
        std::printf("cancelled\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Messages (a fault on the preview's worker among them) go to stderr.
    static bool failed = false;
    qv::SetMessageHook([](const qv::MessageRequest& m) {
        std::fprintf(stderr, "brdemo: %s\n", m.text.toUtf8().constData());
        failed = true;
        return static_cast<int>(qv::mbOK);
    });
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (args.size() < 3 || (command != QLatin1String("order") && command != QLatin1String("loop")
                            && command != QLatin1String("run")))
        return Usage();
    try {
        brdemo::DataFiles data;
        RunOptions run;
        for (int i = 3; i < args.size(); ++i) {
            const QString& a = args[i];
            const bool hasValue = i + 1 < args.size();
            if (a == QLatin1String("--csv") && hasValue)
                data.Add(args[++i]);
            else if (command == QLatin1String("run") && a == QLatin1String("--trace") && run.mode == RunOptions::None)
                run.mode = RunOptions::Trace;
            else if (command == QLatin1String("run") && a == QLatin1String("--print-pdf") && hasValue && run.mode == RunOptions::None) {
                run.mode = RunOptions::PrintPdf;
                run.out = args[++i];
            } else if (command == QLatin1String("run") && a == QLatin1String("--store") && hasValue && run.mode == RunOptions::None) {
                run.mode = RunOptions::Store;
                run.out = args[++i];
            } else if (command == QLatin1String("run") && a == QLatin1String("--png") && hasValue) {
                run.pngDir = args[++i];
            } else if (command == QLatin1String("run") && a == QLatin1String("--trace-as-pdf")) {
                run.traceAsPdf = true;
            } else if (command == QLatin1String("run") && a == QLatin1String("--cancel-after-pages") && hasValue) {
                bool ok = false;
                run.cancelAfter = args[++i].toInt(&ok);
                if (!ok || run.cancelAfter < 1)
                    return Usage();
            } else
                return Usage();
        }
        // --png alone stores the pages without saving them.
        if (run.mode == RunOptions::None && !run.pngDir.isEmpty())
            run.mode = RunOptions::Store;
        if (command == QLatin1String("run") && (run.mode == RunOptions::None
                                                || (run.cancelAfter > 0 && run.mode != RunOptions::Store)
                                                || (!run.pngDir.isEmpty() && run.mode != RunOptions::Store)
                                                || (run.traceAsPdf && run.mode != RunOptions::Trace)))
            return Usage();
        if (command == QLatin1String("order")) {
            brdemo::Layout layout = brdemo::ReadLayout(args[2], data);
            QStringList names;
            for (TBRCustomBand* b : layout.Report->BandsInPrintOrder())
                names << TBRRecordingReport::BandLabel(b);
            PrintLines(names);
        } else if (command == QLatin1String("loop")) {
            TBRRecordingReport* report = nullptr;
            brdemo::Layout layout = brdemo::ReadLayout(args[2], data, [&report](TBRComponent* owner) {
                return report = new TBRRecordingReport(owner);
            });
            report->RunLoop();
            PrintLines(report->Lines());
        } else {
            brdemo::Layout layout = brdemo::ReadLayout(args[2], data);
            const int code = Run(*layout.Report, run);
            return failed ? 2 : code;
        }
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "brdemo: %s\n", e.Message().toUtf8().constData());
        return 2;
    }
    return 0;
}
