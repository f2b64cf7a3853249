// Exports a report of about 1,000 A4 pages (30 rows a page, 11 data texts a
// row of which 4 are framed: about 330 texts and 120 rectangles a page)
// through the PDF document filter, beside generating the same pages into the
// page store and replaying them through Qt's QPdfWriter. Each way runs three
// rounds; the figures are min / median / max, and the ratios compare the
// medians.
//   bench_pdfexport [ROWS]      (30,000 rows by default)
#include "bench/common/bench_support.h"
#include "platform/mem_dataset.h"
#include "platform/printer.h"
#include "report/band_report.h"
#include "report/pdf_writer.h"
#include "report/text_printables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Fields F0 to F10 of each row, each printed as one text.
constexpr int TextsPerRow = 11;
// Texts F1 to F4 of each row get a frame on all four sides.
constexpr int FramedPerRow = 4;

// Fills an in-memory dataset with `rows` rows and opens it before handing it over. F0 is "Müller
// n" with n counted from 1; every other field is "a,bb", e.g. row 0, field 1 gives 9 + 7 % 13 = 16
// and (0 + 3) % 100 = 3, so "16,03".
std::unique_ptr<qv::MemDataSet> Runs(int rows)
{
    auto ds = std::make_unique<qv::MemDataSet>(QStringLiteral("runs"));
    for (int f = 0; f < TextsPerRow; ++f)
        ds->AddField(QStringLiteral("F%1").arg(f), qv::FieldKind::String);
    for (int i = 0; i < rows; ++i) {
        std::vector<QVariant> row;
        row.push_back(QStringLiteral("Müller %1").arg(i + 1));
        for (int f = 1; f < TextsPerRow; ++f)
            row.push_back(QStringLiteral("%1,%2").arg(9 + (i * 7 + f) % 13).arg((i + f * 3) % 100, 2, 10, QLatin1Char('0')));
        ds->AppendRow(row);
    }
    ds->Open();
    return ds;
}

// A detail band of 9 mm on A4 with 10 mm margins: 30 rows a page.
TBandRep* MakeReport(TBRComponent* form, qv::MemDataSet* runs)
{
    auto* report = new TBandRep(form);
    report->SetUnits(TBRUnit::MM);
    report->Page().SetPaperSize(TBRPaperSize::A4);
    // The 10 mm margins are set as native value 100 each.
    for (auto m : {TBRPage::ixTopMargin, TBRPage::ixBottomMargin, TBRPage::ixLeftMargin, TBRPage::ixRightMargin})
        report->Page().SetNativeValue(m, 100);
    report->SetDataSet(runs);
    report->ShowProgress = false;
    auto* detail = new TBRBand(form);
    detail->SetBandType(rbDetail);
    detail->SetParent(report);
    detail->Size().SetHeight(9);
    for (int f = 0; f < TextsPerRow; ++f) {
        auto* t = new TBRDBText(form);
        t->SetParent(detail);
        t->SetDataSet(runs);
        t->SetDataField(QStringLiteral("F%1").arg(f));
        t->AutoSize = false;
        // F0 sits at 0 mm with 29 mm width; the others start at 30 mm in steps of 15.5 mm with 14
        // mm width, so F10 spans 169.5 to 183.5 mm, inside the 190 mm between the margins.
        t->Size().SetLeft(f == 0 ? 0 : 30 + (f - 1) * 15.5);
        t->Size().SetTop(1.5);
        t->Size().SetWidth(f == 0 ? 29 : 14);
        t->Size().SetHeight(6);
        // F0 is left-justified, odd fields centred, even fields right-justified.
        t->SetAlignment(f == 0 ? TAlignment::taLeftJustify : f % 2 ? TAlignment::taCenter : TAlignment::taRightJustify);
        if (f >= 1 && f <= FramedPerRow) {
            TBRFrame& frame = t->Frame();
            frame.DrawTop = frame.DrawBottom = frame.DrawLeft = frame.DrawRight = true;
        }
    }
    return report;
}

// Seconds and bytes of each round; `pages` holds the count of the last round.
struct Figures {
    std::vector<double> seconds, bytes;
    int pages = 0;
    void Add(double s, double b)
    {
        seconds.push_back(s);
        bytes.push_back(b);
    }
};

void Print(const char* what, const Figures& f, const char* unit = "s")
{
    const qvbench::Spread s = qvbench::SpreadOf(f.seconds);
    std::printf("%-44s %7.3f / %7.3f / %7.3f %s", what, s.min, s.median, s.max, unit);
    // A way whose byte median is zero (the page store) prints no size.
    if (qvbench::Median(f.bytes) > 0)
        std::printf(", %.2f MB", qvbench::Median(f.bytes) / 1e6);
    std::printf("\n");
}

// Returns -1 when the file can't be opened or no "/Type /Pages" with a later "/Count " is found;
// otherwise the integer in up to 10 bytes after "/Count ", cut at the first carriage return.
int PagesOf(const QString& pdfFile)
{
    // Counted in the file itself: the page tree's count.
    QFile f(pdfFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray all = f.readAll();
    const qsizetype at = all.indexOf("/Type /Pages");
    const qsizetype count = all.indexOf("/Count ", at);
    return at < 0 || count < 0 ? -1 : all.mid(count + 7, 10).split('\r').value(0).toInt();
}

} // namespace

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
    QApplication app(argc, argv);
    // Printers the report layer asks for come from this factory as PDF platform printers.
    qv::SetPrinterFactory([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    // 30,000 rows by default, which at 30 rows a page gives about 1,000 pages.
    const int rows = qvbench::CountArgument(argc, argv, 30000);
    std::unique_ptr<qv::MemDataSet> runs = Runs(rows);
    TBRComponent form;
    TBandRep* report = MakeReport(&form, runs.get());
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("filter.pdf"));
    const QString qts = dir.filePath(QStringLiteral("qpdfwriter.pdf"));

    Figures exported, generated, replayed, stored;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        {
            // The filter is destroyed at the end of this block, before the file's size is read
            // below.
            TBRPDFDocumentFilter pdf(ours);
            if (!report->ExportToFilter(&pdf))
                return 1;
            exported.pages = pdf.PageCount();
        }
        exported.Add(clock.nsecsElapsed() / 1e9, QFile(ours).size());

        // The same pages into the page store, as a preview makes them.
        clock.start();
        // An empty preview handler, so only the generation of pages into the store is timed.
        report->OnPreview = [](TBRPrinter*) {};
        report->Preview();
        // Waiting for the job and handling pending events keeps the whole generation inside the
        // timed span.
        report->WaitForJob();
        QCoreApplication::processEvents();
        const double generating = clock.nsecsElapsed() / 1e9;
        TBRPrinter* printer = report->BRPrinter();
        generated.Add(generating, 0); // the store keeps no file
        generated.pages = printer->PageCount();

        // Restarts the clock, so replay is timed apart from generation.
        clock.start();
        {
            // The painter and writer end with this block, before the file's size is read.
            QPdfWriter writer(qts);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF());
            // Each stored page is drawn into a rectangle of its own width and height, at the
            // screen resolution.
            writer.setResolution(ScreenPixelsPerInch());
            QPainter painter(&writer);
            for (int p = 1; p <= printer->PageCount(); ++p) {
                // A new page before every page but the first, since the writer starts on one.
                if (p > 1)
                    writer.newPage();
                const std::unique_ptr<TBRMetafile> page = printer->GetPage(p);
                page->Draw(painter, QRect(0, 0, page->Width(), page->Height()));
            }
        }
        const double replaying = clock.nsecsElapsed() / 1e9;
        replayed.Add(replaying, QFile(qts).size());
        // The combined way takes generation plus replay time and the size of the QPdfWriter file.
        stored.Add(generating + replaying, QFile(qts).size());
    }
    std::printf("%d rows: %d pages exported (%d in the file), %d pages in the store; %d texts and %d rectangles a row\n",
                rows, exported.pages, PagesOf(ours), generated.pages, TextsPerRow, FramedPerRow);
    std::printf("min / median / max of 3 rounds\n");
    Print("PDF document filter (ExportToFilter)", exported);
    Print("page store: generation", generated);
    Print("page store: replay through QPdfWriter", replayed);
    Print("page store and QPdfWriter together", stored);
    // Both ratios divide the filter's median by the combined way's median; above 1 means the
    // filter takes longer or writes more.
    const double t = qvbench::Median(exported.seconds) / qvbench::Median(stored.seconds);
    const double b = qvbench::Median(exported.bytes) / qvbench::Median(stored.bytes);
    std::printf("filter / (page store + QPdfWriter): %.2f x the time, %.2f x the size\n", t, b);
    // Pages per second from the last round's page count and the median time.
    std::printf("filter: %.0f pages/s\n", exported.pages / qvbench::Median(exported.seconds));
    return 0;
}
