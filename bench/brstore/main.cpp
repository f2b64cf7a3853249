// Stores and reloads 1,000 report pages (about 300 texts and 100 rectangles
// each) with and without compression: pages per second, bytes per page and
// random page access time; beside it the same pages recorded as QPicture data.
//   bench_brstore [PAGES]
#include "bench/common/bench_support.h"
#include "report/printer.h"
#include "tools/brtool/samplepage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPicture>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Each field holds one run's figures: pages stored per second, saved file bytes per page, pages
// loaded per second and the mean microseconds for one random page.
struct Result {
    double storePerSec, bytesPerPage, loadPerSec, randomMicros;
};

Result Run(int pages, bool compressed, const QString& file)
{
    Result r{};
    QElapsedTimer t;
    {
        // The writing printer lives only in this block, so the file is measured and reloaded by a
        // second printer only after this one is gone.
        TBRPrinter p;
        p.PageList().SetCompression(compressed);
        t.start();
        p.BeginDoc();
        for (int i = 1; i <= pages; ++i) {
            p.NewPage();
            brsample::DrawPage(p, i, pages, 300, 100);
        }
        p.EndDoc();
        // The store rate covers BeginDoc through EndDoc; Save comes after it and is not timed.
        r.storePerSec = pages / (t.nsecsElapsed() / 1e9);
        p.Save(file);
    }
    // The whole saved file's size is shared out over the pages.
    r.bytesPerPage = static_cast<double>(QFile(file).size()) / pages;
    TBRPrinter p;
    // The load rate takes in Load and the reading of every page in order, 1 to pages.
    t.start();
    p.Load(file);
    for (int i = 1; i <= pages; ++i)
        p.GetPage(i);
    r.loadPerSec = pages / (t.nsecsElapsed() / 1e9);
    // The fixed seed gives the plain and the compressed run the same 500 page numbers, each in
    // 1..pages.
    QRandomGenerator rng(1);
    const int probes = 500;
    t.start();
    for (int i = 0; i < probes; ++i)
        p.GetPage(1 + static_cast<int>(rng.bounded(pages)));
    // Nanoseconds divided by 1e3 give microseconds, then the total is averaged over the probes.
    r.randomMicros = t.nsecsElapsed() / 1e3 / probes;
    return r;
}

double PictureBytesPerPage(int pages)
{
    TBRPrinter conv; // only for the 0.1 mm conversions at the screen's resolution
    conv.BeginDoc();
    conv.NewPage();
    qint64 total = 0;
    for (int i = 1; i <= pages; ++i) {
        QPicture pic;
        {
            // The painter ends with this block, before pic.size() is read, so the recording is
            // complete.
            QPainter painter(&pic);
            // 2100 x 2970 tenths of a millimetre is an A4 page.
            TBRPainterCanvas c(painter, conv.XSize(2100), conv.YSize(2970), 96, 96);
            brsample::DrawPage(c, conv, i, pages, 300, 100);
        }
        total += pic.size();
    }
    conv.AbortDoc();
    return static_cast<double>(total) / pages;
}

} // namespace

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
    QApplication app(argc, argv);
    qv::SetPrinterFactory([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    const int pages = qvbench::CountArgument(argc, argv, 1000);
    QTemporaryDir dir;
    std::printf("%d pages of 300 texts and 100 rectangles\n", pages);
    std::printf("%-11s %12s %12s %12s %14s\n", "store", "store pg/s", "bytes/page", "load pg/s", "random page us");
    double plainBytes = 0;
    // The plain run comes first so plainBytes is set before the QPicture ratio is printed.
    for (bool compressed : {false, true}) {
        Result r = Run(pages, compressed, dir.filePath(compressed ? QStringLiteral("c.brp") : QStringLiteral("p.brp")));
        if (!compressed)
            plainBytes = r.bytesPerPage;
        std::printf("%-11s %12.0f %12.0f %12.0f %14.1f\n", compressed ? "compressed" : "plain", r.storePerSec,
                    r.bytesPerPage, r.loadPerSec, r.randomMicros);
    }
    double pic = PictureBytesPerPage(pages);
    std::printf("QPicture    %12s %12.0f   (%.2f x the plain page record)\n", "", pic, pic / plainBytes);
    return 0;
}
