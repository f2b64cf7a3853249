// brdemo: a report design from a JSON layout, driven without pages.
//   brdemo order LAYOUT [--csv [NAME=]FILE]...  the bands in print order, one name per line
//   brdemo loop LAYOUT [--csv [NAME=]FILE]...   runs the detail loop on the recording report:
//       one line per call: "NAME @ROW", "progress N", "newpage", "newcolumn"
// The first --csv file is the report's data set unless the layout names one
// (typed CSV, see qv::LoadTypedCsv). Exit code 0, or 2 with a message naming
// the place of the fault.
#include "tools/brdemo/layout.h"
#include "tools/brdemo/recording_report.h"

#include <QApplication>
#include <cstdio>

namespace {

int Usage()
{
    std::fputs("usage:\n"
               "  brdemo order LAYOUT [--csv [NAME=]FILE]...\n"
               "  brdemo loop LAYOUT [--csv [NAME=]FILE]...\n",
               stderr);
    return 2;
}

void PrintLines(const QStringList& lines)
{
    for (const QString& l : lines)
        std::printf("%s\n", l.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] != QLatin1String("order") && args[1] != QLatin1String("loop")))
        return Usage();
    try {
        brdemo::DataFiles data;
        for (int i = 3; i < args.size(); ++i) {
            if (args[i] != QLatin1String("--csv") || i + 1 >= args.size())
                return Usage();
            data.Add(args[++i]);
        }
        if (args[1] == QLatin1String("order")) {
            brdemo::Layout layout = brdemo::ReadLayout(args[2], data);
            QStringList names;
            for (TBRCustomBand* b : layout.Report->BandsInPrintOrder())
                names << TBRRecordingReport::BandLabel(b);
            PrintLines(names);
        } else {
            TBRRecordingReport* report = nullptr;
            brdemo::Layout layout = brdemo::ReadLayout(args[2], data, [&report](TBRComponent* owner) {
                return report = new TBRRecordingReport(owner);
            });
            report->RunLoop();
            PrintLines(report->Lines());
        }
    } catch (const qv::Exception& e) {
        std::fprintf(stderr, "brdemo: %s\n", e.Message().toUtf8().constData());
        return 2;
    }
    return 0;
}
