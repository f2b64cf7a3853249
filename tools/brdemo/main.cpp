// brdemo: a report design from a JSON layout.
//   brdemo order LAYOUT [--csv [NAME=]FILE]...  the bands in print order, one name per line
//   brdemo loop LAYOUT [--csv [NAME=]FILE]...   runs the detail loop on the recording report:
//       one line per call: "NAME @ROW", "progress N", "newpage", "newcolumn"
//   brdemo run LAYOUT [--csv [NAME=]FILE]... MODE   generates the report's pages:
//       --trace [--trace-as-pdf] through the trace filter, the trace on stdout;
//                                the filter answers as the PDF filter when asked
//       --print-pdf OUT.pdf      printed to a PDF printer; "pages N"
//       --print                  printed on the system's default printer; "pages N"
//       --store OUT.brp [--cancel-after-pages N] [--png DIR]
//                                previewed on the worker and saved; "pages N",
//                                and "cancelled" when the job was cancelled;
//                                with --png each stored page replayed at 96 dpi
//                                into DIR/page-N.png
//       --store OUT.brp --append LAYOUT2 [--cancel-after-pages N] [--png DIR]
//                                both reports, one after the other, into one
//                                page store (each appended to the job on the
//                                calling thread); N counts the job's pages
//       --png DIR                the same pages without saving them
//       --export-pdf OUT.pdf [--font-handling 0|1|2] [--no-image-compression] [--date ISO-DATE]
//                                through the PDF document filter; "pages N"
//       --preview --shot OUT.png [--view WxH] [--zoom N|fit|width] [--page N]
//                                previewed on the worker into a preview control
//                                of WxH pixels (800x600), shot offscreen;
//                                "zoom N", "image WxH", "page N"
// Data sets: --csv [NAME=]FILE (typed CSV, see qv::LoadTypedCsv) and
// --db DIR --query [NAME=]SQL (a query on the tables of DIR; its ":NAME"
// parameters take the values of the report's variables of those names);
// the first is the report's data set unless the layout names one.
// --define NAME=EXPR adds a variable to the report's Functions (or gives one
// a new expression). Exit code 0, 1 for a cancelled job, or 2
// with a message naming the place of the fault; a failed job writes no file.
// --help prints the usage.
#include "platform/dialogs.h"
#include "platform/printer.h"
#include "report/export_filter.h"
#include "report/pdf_writer.h"
#include "report/preview.h"
#include "tools/brdemo/layout.h"
#include "tools/brdemo/recording_report.h"
#include "tools/tool_args.h"
#include "tools/tool_picture.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <atomic>
#include <climits>
#include <cstdio>

namespace {

// Set by any message, a fault on the preview's worker among them: the job
// failed and writes nothing.
std::atomic<bool> Failed{false};

int Usage(bool asked = false)
{
    return qvtool::PrintUsage("usage (DATA: --csv [NAME=]FILE, --db DIR --query [NAME=]SQL, --define NAME=EXPR):\n"
               "  brdemo order LAYOUT [--csv [NAME=]FILE]...\n"
               "  brdemo loop LAYOUT [--csv [NAME=]FILE]...\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --trace [--trace-as-pdf]\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --print-pdf OUT.pdf\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --print\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --store OUT.brp [--append LAYOUT2]\n"
               "      [--cancel-after-pages N] [--png DIR]\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --png DIR [--cancel-after-pages N]\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --export-pdf OUT.pdf [--font-handling 0|1|2]\n"
               "      [--no-image-compression] [--date ISO-DATE]\n"
               "  brdemo run LAYOUT [--csv [NAME=]FILE]... --preview --shot OUT.png [--view WxH]\n"
               "      [--zoom N|fit|width] [--page N]\n",
               asked);
}

void PrintLines(const QStringList& lines)
{
    for (const QString& l : lines)
        std::printf("%s\n", l.toUtf8().constData());
}

struct RunOptions {
    enum Mode { None, Trace, PrintPdf, Print, Store, ExportPdf, Preview } mode = None;
    QString out;
    int cancelAfter = 0;
    QString append; // a second layout appended to the stored job
    bool traceAsPdf = false;
    QString pngDir;
    // --export-pdf
    int fontHandling = -1;
    bool noImageCompression = false;
    QDateTime date;
    // --preview
    QSize view{800, 600};
    QString zoom;
    int page = 0;
    QString shot;
};

// Every stored page at 96 dpi as DIR/page-N.png.
void WritePngs(TBRPrinter& printer, const QString& dir)
{
    if (!QDir().mkpath(dir))
        throw qv::Exception(QStringLiteral("cannot create the folder %1").arg(dir));
    for (int n = 1; n <= printer.PageCount(); ++n) {
        const QString file = QDir(dir).filePath(QStringLiteral("page-%1.png").arg(n));
        if (const QString error = qvtool::WritePicture(printer.GetPage(n)->Picture(96), file); !error.isEmpty())
            throw qv::Exception(error);
    }
}

// Generates on the preview's worker into a preview control and shoots it.
int PreviewShot(TBandRep& report, const RunOptions& o)
{
    TBRPreview preview;
    report.OnPreview = [&preview](TBRPrinter* printer) { preview.AttachPrinter(printer); };
    preview.resize(o.view);
    preview.show();
    report.Preview();
    report.WaitForJob();
    QCoreApplication::processEvents(); // the pages the worker announced
    if (o.zoom == QLatin1String("fit")) {
        preview.ZoomToFit();
    } else if (o.zoom == QLatin1String("width")) {
        preview.ZoomToWidth();
    } else if (!o.zoom.isEmpty()) {
        preview.SetZoom(o.zoom.toInt());
    }
    if (o.page > 0)
        preview.SetPageNumber(o.page);
    QCoreApplication::processEvents(); // scroll bars follow the image's size
    if (Failed)
        return 2;
    if (const QString error = qvtool::WritePicture(preview.grab().toImage(), o.shot); !error.isEmpty())
        throw qv::Exception(error);
    std::printf("zoom %d\nimage %dx%d\npage %d\n", preview.Zoom(), preview.Image()->width(),
                preview.Image()->height(), preview.PageNumber());
    return report.Cancelled() ? 1 : 0;
}

int ExportPdf(TBandRep& report, const RunOptions& o)
{
    TBRPDFDocumentFilter pdf(o.out);
    if (o.fontHandling >= 0)
        pdf.FontHandling = static_cast<TBRPdfFontHandling>(o.fontHandling);
    pdf.ImageCompression = !o.noImageCompression;
    if (o.date.isValid())
        pdf.CreationDate = o.date;
    if (!report.ExportToFilter(&pdf)) {
        std::printf("cancelled\n");
        return 1;
    }
    std::printf("pages %d\n", pdf.PageCount());
    return 0;
}

// The job's stored pages into the options' file and folder, with their count.
void KeepPages(TBRPrinter& printer, const RunOptions& o)
{
    if (Failed)
        return;
    if (!o.out.isEmpty())
        printer.Save(o.out);
    if (!o.pngDir.isEmpty())
        WritePngs(printer, o.pngDir);
    std::printf("pages %d\n", printer.PageCount());
}

// The reports one after the other into one page store, each appended to the
// job that this function begins and ends.
int StoreAppended(const std::vector<TBandRep*>& reports, const RunOptions& o)
{
    TBRPrinter job(reports.front(), nullptr);
    job.Destination = qdPageStore;
    reports.front()->CopyPrinterSettingsTo(job);
    if (o.cancelAfter > 0)
        for (TBandRep* r : reports)
            r->OnEndPage = [&job, n = o.cancelAfter](TBandRep* sender) {
                if (job.PageCount() >= n)
                    sender->Cancel();
            };
    job.BeginDoc();
    bool done = true;
    for (TBandRep* r : reports)
        if (!r->AppendToJob(job)) {
            done = false; // the report aborted the job
            break;
        }
    if (done)
        job.EndDoc();
    KeepPages(job, o);
    if (!done) {
        std::printf("cancelled\n");
        return 1;
    }
    return 0;
}

// Counts the preview printer's pages-done messages, as a preview control would.
class PagesReceiver : public QObject {
public:
    int last = 0;

protected:
    bool event(QEvent* e) override
    {
        BRTakeEvents();
        if (e->type() == static_cast<QEvent::Type>(BR_PAGESDONE))
            last = static_cast<int>(static_cast<TBRMessage*>(e)->wParam);
        return QObject::event(e);
    }
};

int Run(TBandRep& report, const RunOptions& o)
{
    if (o.mode == RunOptions::ExportPdf)
        return ExportPdf(report, o);
    if (o.mode == RunOptions::Preview)
        return PreviewShot(report, o);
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
    if (o.mode == RunOptions::PrintPdf || o.mode == RunOptions::Print) {
        const QString file = o.out;
        if (o.mode == RunOptions::PrintPdf)
            qv::SetPrinterFactory([file] { return std::make_unique<qv::PdfPlatformPrinter>(file); });
        const bool done = report.Print();
        if (!done && report.PageNumber() == 0 && o.mode == RunOptions::Print)
            throw qv::Exception(QStringLiteral("no printer to print on"));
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
    KeepPages(*printer, o);
    if (report.Cancelled()) {
        std::printf("cancelled\n");
        return 1;
    }
    return 0;
}

// One option of "run" at args[i] (moving i past its value); false when it
// is unknown, lacks its value or names a second mode.
bool ParseRunOption(const QStringList& args, int& i, RunOptions& run)
{
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    const bool hasPath = hasValue && qvtool::IsPathWord(args[i + 1]);
    auto mode = [&](RunOptions::Mode m, bool withFile) {
        if (run.mode != RunOptions::None || (withFile && !hasPath))
            return false;
        run.mode = m;
        if (withFile)
            run.out = args[++i];
        return true;
    };
    auto number = [&](int low, int high, int& target) {
        bool ok = false;
        target = hasValue ? args[++i].toInt(&ok) : 0;
        return ok && target >= low && target <= high;
    };
    if (a == QLatin1String("--trace"))
        return mode(RunOptions::Trace, false);
    if (a == QLatin1String("--print-pdf"))
        return mode(RunOptions::PrintPdf, true);
    if (a == QLatin1String("--print"))
        return mode(RunOptions::Print, false);
    if (a == QLatin1String("--store"))
        return mode(RunOptions::Store, true);
    if (a == QLatin1String("--export-pdf"))
        return mode(RunOptions::ExportPdf, true);
    if (a == QLatin1String("--preview"))
        return mode(RunOptions::Preview, false);
    if (a == QLatin1String("--cancel-after-pages"))
        return number(1, INT_MAX, run.cancelAfter);
    if (a == QLatin1String("--font-handling"))
        return number(0, 2, run.fontHandling);
    if (a == QLatin1String("--page"))
        return number(1, INT_MAX, run.page);
    if (a == QLatin1String("--no-image-compression"))
        return run.noImageCompression = true;
    if (a == QLatin1String("--trace-as-pdf"))
        return run.traceAsPdf = true;
    if (a == QLatin1String("--append") && hasPath) {
        run.append = args[++i];
        return true;
    }
    if (a == QLatin1String("--png") && hasPath) {
        run.pngDir = args[++i];
        return true;
    }
    if (a == QLatin1String("--date") && hasValue) {
        run.date = QDateTime::fromString(args[++i], Qt::ISODate);
        return run.date.isValid();
    }
    if (a == QLatin1String("--shot") && hasPath) {
        run.shot = args[++i];
        return true;
    }
    if (a == QLatin1String("--zoom") && hasValue) {
        run.zoom = args[++i];
        bool ok = false;
        run.zoom.toInt(&ok);
        return ok || run.zoom == QLatin1String("fit") || run.zoom == QLatin1String("width");
    }
    if (a == QLatin1String("--view") && hasValue) {
        const QStringList wh = args[++i].split(QLatin1Char('x'));
        run.view = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        return wh.size() == 2 && run.view.width() > 0 && run.view.height() > 0;
    }
    return false;
}

// One mode, and only the options of that mode.
bool RunOptionsFit(const RunOptions& run)
{
    const RunOptions plain;
    const bool exportOptions = run.fontHandling != plain.fontHandling || run.noImageCompression || run.date.isValid();
    const bool previewOptions = run.view != plain.view || !run.zoom.isEmpty() || run.page != 0 || !run.shot.isEmpty();
    if (run.mode == RunOptions::None)
        return false;
    if ((run.cancelAfter > 0 || !run.append.isEmpty()) && run.mode != RunOptions::Store)
        return false;
    if (exportOptions && run.mode != RunOptions::ExportPdf)
        return false;
    if ((!run.pngDir.isEmpty() && run.mode != RunOptions::Store) || (run.traceAsPdf && run.mode != RunOptions::Trace))
        return false;
    if (run.mode == RunOptions::Preview)
        return !run.shot.isEmpty();
    return !previewOptions;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Messages (a fault on the preview's worker among them) go to stderr.
    qv::SetMessageHook([](const qv::MessageRequest& m) {
        std::fprintf(stderr, "brdemo: %s\n", m.text.toUtf8().constData());
        Failed = true;
        return static_cast<int>(qv::mbOK);
    });
    const QStringList args = app.arguments();
    if (qvtool::AsksForHelp(args))
        return Usage(true);
    const QString command = args.value(1);
    if (args.size() < 3 || (command != QLatin1String("order") && command != QLatin1String("loop")
                            && command != QLatin1String("run"))
        || !qvtool::IsPathWord(args[2]))
        return Usage();
    try {
        brdemo::DataFiles data;
        RunOptions run;
        QString dbFolder;
        QStringList queries, defines;
        for (int i = 3; i < args.size(); ++i) {
            const QString& a = args[i];
            const bool hasValue = i + 1 < args.size();
            if (a == QLatin1String("--csv") && hasValue && qvtool::IsPathWord(args[i + 1]))
                data.Add(args[++i]);
            else if (a == QLatin1String("--db") && hasValue)
                dbFolder = args[++i];
            else if (a == QLatin1String("--query") && hasValue)
                queries << args[++i];
            else if (a == QLatin1String("--define") && hasValue && args[i + 1].indexOf(QLatin1Char('=')) > 0)
                defines << args[++i];
            else if (command != QLatin1String("run") || !ParseRunOption(args, i, run))
                return Usage();
        }
        if (!queries.isEmpty() && dbFolder.isEmpty())
            return Usage();
        for (const QString& q : queries)
            data.AddQuery(q, dbFolder);
        // Variables of the command line over those of the layout.
        auto define = [&defines](TBandRep& report) {
            for (const QString& d : defines) {
                const qsizetype eq = d.indexOf(QLatin1Char('='));
                report.Functions().RemoveVariable(d.left(eq));
                report.Functions().DefineVariable(d.left(eq), d.mid(eq + 1));
            }
        };
        // --png alone stores the pages without saving them.
        if (run.mode == RunOptions::None && !run.pngDir.isEmpty())
            run.mode = RunOptions::Store;
        if (command == QLatin1String("run") && !RunOptionsFit(run))
            return Usage();
        if (command == QLatin1String("order")) {
            brdemo::Layout layout = brdemo::ReadLayout(args[2], data);
            define(*layout.Report);
            QStringList names;
            for (TBRCustomBand* b : layout.Report->BandsInPrintOrder())
                names << TBRRecordingReport::BandLabel(b);
            PrintLines(names);
        } else if (command == QLatin1String("loop")) {
            TBRRecordingReport* report = nullptr;
            brdemo::Layout layout = brdemo::ReadLayout(args[2], data, [&report](TBRComponent* owner) {
                return report = new TBRRecordingReport(owner);
            });
            define(*report);
            report->RunLoop();
            PrintLines(report->Lines());
        } else {
            brdemo::Layout layout = brdemo::ReadLayout(args[2], data);
            define(*layout.Report);
            int code = 0;
            if (!run.append.isEmpty()) {
                brdemo::Layout second = brdemo::ReadLayout(run.append, data);
                define(*second.Report);
                code = StoreAppended({layout.Report, second.Report}, run);
            } else {
                code = Run(*layout.Report, run);
            }
            return Failed ? 2 : code;
        }
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "brdemo: %s\n", e.Message().toUtf8().constData());
        return 2;
    }
    return 0;
}
