// qvprint: the print window on a data folder, offscreen, driven through its
// own handlers as the user's clicks would drive it.
//
//   qvprint --data DIR (--athlete ID | --group P) [--sort K] [--sql] [--texts]
//           [--pdf FILE] [--print] [--store FILE] [--zoom-in N] [--zoom-out N] [--shot PNG]
//
// --athlete selects athlete ID in the main window's athlete query (0: none);
// --group P chooses "Gruppe" and entry P of the group list (0 = "alle");
// --sort K clicks "K.Etappe" (0: "-/-"). Once the preview is complete it
// prints "pages N", with --sql the print query's lines ("sql " + line), with
// --texts every page's text records under "--- page n", then "zoom N" after
// the show and again after the zoom steps. --pdf exports through "Export
// *.pdf" into FILE, --print presses "Drucken", --store saves the preview's
// pages as a prepared-report file, --shot saves a picture of the window.
// Every message box shows as "message: " + its text. Exit code 0, 1 when an
// error box was shown, 2 for wrong arguments or data. --help prints the usage.
#include "app/data_module.h"
#include "app/print_window.h"
#include "app/results_report.h"
#include "platform/application.h"
#include "platform/db_engine.h"
#include "platform/dialogs.h"
#include "report/preview.h"
#include "tools/tool_args.h"
#include "tools/tool_picture.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

struct Options {
    QString data;
    std::optional<int64_t> athlete;
    std::optional<int> group;
    std::optional<int> sort;
    bool sql = false, texts = false, print = false;
    QString pdf, shot, store;
    int zoomIn = 0, zoomOut = 0;
};

const char* const kUsage = "usage: qvprint --data DIR (--athlete ID | --group P) [--sort K] [--sql] [--texts] "
                           "[--pdf FILE] [--print] [--store FILE] [--zoom-in N] [--zoom-out N] [--shot PNG]";

[[noreturn]] void Fail(const QString& text)
{
    std::fprintf(stderr, "qvprint: %s\n", text.toLocal8Bit().constData());
    std::exit(2);
}

void Line(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

int Number(const QStringList& args, int& i)
{
    bool ok = false;
    const int n = args.value(++i).toInt(&ok);
    if (!ok || n < 0)
        Fail(QStringLiteral("%1 needs a number of 0 or more").arg(args[i - 1]));
    return n;
}

Options Parse(const QStringList& args)
{
    if (qvtool::AsksForHelp(args)) {
        std::printf("%s\n", kUsage);
        std::exit(0);
    }
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasPath = i + 1 < args.size() && qvtool::IsPathWord(args[i + 1]);
        if (a == QLatin1String("--data") && hasPath)
            o.data = args[++i];
        else if (a == QLatin1String("--athlete"))
            o.athlete = Number(args, i);
        else if (a == QLatin1String("--group"))
            o.group = Number(args, i);
        else if (a == QLatin1String("--sort"))
            o.sort = Number(args, i);
        else if (a == QLatin1String("--sql"))
            o.sql = true;
        else if (a == QLatin1String("--texts"))
            o.texts = true;
        else if (a == QLatin1String("--print"))
            o.print = true;
        else if (a == QLatin1String("--pdf") && hasPath)
            o.pdf = args[++i];
        else if (a == QLatin1String("--store") && hasPath)
            o.store = args[++i];
        else if (a == QLatin1String("--shot") && hasPath)
            o.shot = args[++i];
        else if (a == QLatin1String("--zoom-in"))
            o.zoomIn = Number(args, i);
        else if (a == QLatin1String("--zoom-out"))
            o.zoomOut = Number(args, i);
        else
            Fail(QString::fromLatin1(kUsage));
    }
    if (o.data.isEmpty() || o.athlete.has_value() == o.group.has_value())
        Fail(QString::fromLatin1(kUsage));
    if (o.sort && *o.sort > 5)
        Fail(QStringLiteral("--sort takes 0 to 5"));
    return o;
}

// Until the preview's generation has ended and its pages have arrived.
void WaitForPreview(const TPrintWindow& w)
{
    TBandRep& report = *w.Report()->Report;
    while (report.Busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    report.WaitForJob();
    QCoreApplication::processEvents();
}

void Run(TPrintWindow& w, const TDataModule& dm, const Options& o)
{
    WaitForPreview(w);
    const int shownZoom = w.Preview->Zoom();
    if (o.group) {
        if (*o.group >= w.GroupList->count())
            Fail(QStringLiteral("the group list has no entry %1").arg(*o.group));
        w.SetSelectionIndex(1);
        w.SelectionClick();
        w.GroupList->setCurrentIndex(*o.group);
        w.GroupListChange();
    }
    if (o.sort) {
        w.SetSortIndex(*o.sort);
        w.SortClick();
    }
    WaitForPreview(w);
    TBRPrinter* printer = w.Preview->Printer();
    const int pages = printer ? printer->PageCount() : 0;
    Line(QStringLiteral("pages %1").arg(pages));
    if (o.sql)
        for (int i = 0; i < dm.PrintQuery->SQL.Count(); ++i)
            Line(QStringLiteral("sql ") + dm.PrintQuery->SQL[i]);
    if (o.texts)
        for (int n = 1; n <= pages; ++n) {
            Line(QStringLiteral("--- page %1").arg(n));
            for (const QString& t : printer->GetPage(n)->Texts())
                Line(t);
        }
    Line(QStringLiteral("zoom %1").arg(shownZoom));
    if (o.zoomIn > 0 || o.zoomOut > 0) {
        for (int i = 0; i < o.zoomIn; ++i)
            w.ZoomIn();
        for (int i = 0; i < o.zoomOut; ++i)
            w.ZoomOut();
        Line(QStringLiteral("zoom %1").arg(w.Preview->Zoom()));
    }
    if (!o.store.isEmpty() && printer)
        printer->Save(o.store);
    if (!o.pdf.isEmpty()) {
        const QString file = o.pdf;
        w.PdfFileChooser = [file] { return file; };
        qv::Guarded([&w] { w.ExportPdf(); });
    }
    if (o.print)
        qv::Guarded([&w] { w.PrintResults(); });
    if (!o.shot.isEmpty())
        if (const QString error = qvtool::WritePicture(w.grab().toImage(), o.shot); !error.isEmpty())
            Fail(error);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qv::Application app(argc, argv);
    const Options o = Parse(app.arguments());
    const QString folder = QDir(o.data).absolutePath() + QChar('/');
    if (!QDir(folder).exists())
        Fail(QStringLiteral("no folder %1").arg(o.data));
    qputenv("QUORVEL_DATA_DIR", QFile::encodeName(folder));

    bool errorShown = false;
    qv::SetMessageHook([&errorShown](const qv::MessageRequest& m) {
        errorShown = errorShown || m.stopIcon;
        Line(QStringLiteral("message: ") + m.text);
        return static_cast<int>(qv::mbOK);
    });
    int rc = 0;
    try {
        TDataModule dm;
        dm.SetDataFolder(folder);
        dm.CreateMissingTables();
        dm.Groups->Open();
        if (o.athlete.value_or(0) > 0) {
            dm.Athletes->Open();
            if (!dm.Athletes->Locate(QStringLiteral("ID"), QVariant::fromValue<qlonglong>(*o.athlete)))
                Fail(QStringLiteral("no athlete with ID %1").arg(*o.athlete));
        }
        // In the program's order: the print window, then the report.
        TPrintWindow w(dm);
        TResultsReport report(dm, &w);
        QTimer::singleShot(0, &w, [&] {
            qv::Guarded([&] { Run(w, dm, o); });
            w.done(0);
        });
        w.exec();
        rc = errorShown ? 1 : 0;
    } catch (const std::exception& e) {
        Fail(QString::fromUtf8(e.what()));
    }
    qv::Database::CloseAll();
    return rc;
}
