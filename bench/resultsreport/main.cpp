// The results report through the print window, on a data folder whose group
// report has about 1,000 pages: (a) from the preview request to page 1
// painted in the preview, (b) to all pages done, (c) "Export *.pdf" in all.
// Beside (c), measured in the same run: the same rows, texts and boxes drawn
// with QPainter straight into QPdfWriter, and (c) as a multiple of it. Then
// (a) for a group report of about 10 pages: the first page must not wait for
// the whole report. The process's peak memory while the large preview is
// made, beside what it held before. Three rounds each; min / median / max.
//   bench_resultsreport [RUNS]      (31,000 runs in the large group by default)
#include "app/data_module.h"
#include "bench/common/bench_support.h"
#include "bench/common/results_folder.h"
#include "app/print_window.h"
#include "app/results_report.h"
#include "platform/application.h"
#include "platform/printer.h"
#include "report/preview.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

struct Series {
    std::vector<double> ms;
    void Add(double v) { ms.push_back(v); }
    double Median() const { return qvbench::Median(ms); }
    void Print(const char* what, const char* unit = "ms") const
    {
        const qvbench::Spread s = qvbench::SpreadOf(ms);
        std::printf("%-52s %9.1f / %9.1f / %9.1f %s\n", what, s.min, s.median, s.max, unit);
    }
};

// Notes when the preview's page image paints with a page in it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(TBRPreviewImage* image) : image_(image) { image->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && image_->HasPage())
            painted = true;
        return false;
    }

private:
    TBRPreviewImage* image_;
};

// Chooses group list entry `entry` as a click does; the times until page 1
// is painted and until the last page is done, in ms.
std::pair<double, double> PreviewGroup(TPrintWindow& w, int entry)
{
    PaintWatch watch(w.Preview->Image());
    QElapsedTimer clock;
    clock.start();
    w.GroupList->setCurrentIndex(entry);
    w.GroupListChange();
    double first = -1;
    TBandRep& report = *w.Report()->Report;
    while (first < 0 || report.Busy()) {
        QCoreApplication::processEvents(report.Busy() ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
        if (first < 0 && watch.painted)
            first = clock.nsecsElapsed() / 1e6;
    }
    report.WaitForJob();
    return {first, clock.nsecsElapsed() / 1e6};
}

// The report's page drawn by hand: the same rows, texts and boxes.
class PeerPdf {
public:
    explicit PeerPdf(const QString& file) : writer_(file)
    {
        writer_.setPageSize(QPageSize(QPageSize::A4));
        writer_.setPageMargins(QMarginsF());
        writer_.setResolution(96);
        painter_.begin(&writer_);
        title_.setFamily(QStringLiteral("Times New Roman"));
        title_.setPixelSize(27);
        heading_.setFamily(QStringLiteral("Arial"));
        heading_.setPixelSize(16);
        plain_.setFamily(QStringLiteral("Arial"));
        plain_.setPixelSize(13);
        time_ = plain_;
        time_.setBold(true);
        box_.setFamily(QStringLiteral("Arial"));
        box_.setPixelSize(11);
    }
    // Writes every row of `q`; returns the pages written.
    int Write(qv::TQuery& q)
    {
        const double margin = 100 * 96 / 254.0, bottom = 1123 - margin;
        int pages = 1;
        double y = margin;
        painter_.setFont(title_);
        painter_.drawText(QRectF(margin + 8, y + 8, 705, 32), Qt::AlignCenter, QStringLiteral("Auswertung"));
        y += 75;
        Headings(margin, y);
        for (q.First(); !q.Eof(); q.Next()) {
            if (y + 32 > bottom) {
                writer_.newPage();
                ++pages;
                y = margin;
                Headings(margin, y);
            }
            const double top = y + 8;
            painter_.setFont(plain_);
            painter_.drawText(QPointF(margin + 8, top + 13), q.FieldByName(QStringLiteral("Name"))->AsString());
            painter_.drawText(QPointF(margin + 80, top + 13), q.FieldByName(QStringLiteral("Vorname"))->AsString());
            painter_.setFont(time_);
            for (int k = 1; k <= 5; ++k)
                painter_.drawText(QRectF(margin + 85 + 100 * k, top, 70, 17), Qt::AlignCenter,
                                  q.FieldByName(QStringLiteral("FlZeit%1").arg(k))->AsString().left(5));
            painter_.setFont(box_);
            for (int d = 1; d <= 4; ++d) {
                qv::TField* f = q.FieldByName(QStringLiteral("Dif%1").arg(d));
                if (f->IsNull())
                    continue;
                const QRectF r(margin + 155 + 100 * d, top, 30, 17);
                painter_.drawRect(r);
                painter_.drawText(r, Qt::AlignCenter, f->AsString());
            }
            y += 32;
        }
        painter_.end();
        return pages;
    }

private:
    void Headings(double margin, double& y)
    {
        painter_.setFont(heading_);
        painter_.drawText(QPointF(margin + 8, y + 8 + 16), QStringLiteral("Name"));
        painter_.drawText(QPointF(margin + 80, y + 8 + 16), QStringLiteral("Vorname"));
        for (int k = 1; k <= 5; ++k)
            painter_.drawText(QRectF(margin + 85 + 100 * k, y + 8, 70, 19), Qt::AlignCenter, QStringLiteral("Etappe %1").arg(k));
        y += 40;
    }

    QPdfWriter writer_;
    QPainter painter_;
    QFont title_, heading_, plain_, time_, box_;
};

} // namespace

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
    qv::Application app(argc, argv);
    qv::SetPrinterFactory([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    const int runs = qvbench::CountArgument(argc, argv, 31000);
    qvbench::ResultsWindow results(runs);
    TPrintWindow& w = results.Window;
    qv::TQuery& printQuery = *results.Data.PrintQuery;
    const QTemporaryDir dir;

    Series firstPage, allPages, exported, peer, firstSmall, held, peak, growth;
    int pages = 0, smallPages = 0, peerPages = 0;
    const QString ours = dir.filePath(QStringLiteral("export.pdf"));
    const QString theirs = dir.filePath(QStringLiteral("qpdfwriter.pdf"));
    for (int round = 0; round < 3; ++round) {
        qvbench::ResetPeakMemory();
        held.Add(qvbench::PeakMemoryMB());
        const auto [a, b] = PreviewGroup(w, 1);
        peak.Add(qvbench::PeakMemoryMB());
        growth.Add(peak.ms.back() - held.ms.back());
        firstPage.Add(a);
        allPages.Add(b);
        pages = w.Preview->Printer()->PageCount();

        w.PdfFileChooser = [ours] { return ours; };
        QElapsedTimer clock;
        clock.start();
        w.ExportPdf();
        exported.Add(clock.nsecsElapsed() / 1e6);

        // The same rows of the open query, walked as the export walks them.
        clock.start();
        peerPages = PeerPdf(theirs).Write(printQuery);
        peer.Add(clock.nsecsElapsed() / 1e6);

        firstSmall.Add(PreviewGroup(w, 2).first);
        smallPages = w.Preview->Printer()->PageCount();
    }
    std::printf("%d runs in the large group: %d pages in the preview, %d drawn by QPdfWriter (%.1f MB and %.1f MB); "
                "small group: %d pages\n",
                runs, pages, peerPages, QFile(ours).size() / 1e6, QFile(theirs).size() / 1e6, smallPages);
    std::printf("min / median / max of 3 rounds\n");
    firstPage.Print("(a) request to page 1 painted, large report");
    allPages.Print("(b) request to all pages done, large report");
    exported.Print("(c) \"Export *.pdf\" in all, large report");
    peer.Print("peer: QPainter straight into QPdfWriter");
    std::printf("(c) / peer: %.2f x\n", exported.Median() / peer.Median());
    firstSmall.Print("(a) request to page 1 painted, small report");
    held.Print("memory held at the large preview's request", "MB");
    peak.Print("peak memory while the large preview is made", "MB");
    growth.Print("peak above what was held at the request", "MB");
    return 0;
}
