// Generates a report of 20,000 rows in two groups (club, team) with data
// texts, expressions with sums and page headers and footers into the page
// store, the way a preview does (on the report's worker): pages per second
// and the time until the first page is available to the preview. Beside it
// the same texts and rectangles (taken from the report's export trace) drawn
// straight onto page records by a plain loop, and the ratio of the two.
//   bench_brgenerate [ROWS]
#include "bench/common/bench_support.h"
#include "platform/mem_dataset.h"
#include "platform/printer.h"
#include "report/band_report.h"
#include "report/export_filter.h"
#include "report/text_printables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The results list: club, team, name, seconds.
std::unique_ptr<qv::MemDataSet> Runs(int rows)
{
    auto ds = std::make_unique<qv::MemDataSet>(QStringLiteral("runs"));
    ds->AddField(QStringLiteral("CLUB"), qv::FieldKind::String);
    ds->AddField(QStringLiteral("TEAM"), qv::FieldKind::String);
    ds->AddField(QStringLiteral("NAME"), qv::FieldKind::String);
    ds->AddField(QStringLiteral("SECS"), qv::FieldKind::Float);
    for (int i = 0; i < rows; ++i)
        ds->AppendRow({QStringLiteral("Club %1").arg(i / 1000), QStringLiteral("Team %1").arg(i / 50),
                       QStringLiteral("Runner %1").arg(i + 1), 9.5 + (i % 37) * 0.137});
    ds->Open();
    return ds;
}

template <class T>
T* Put(TBRComponent* owner, TBRControl* parent, double left, double width)
{
    auto* c = new T(owner);
    c->SetParent(parent);
    c->Size().SetLeft(left);
    c->Size().SetTop(1);
    c->Size().SetWidth(width);
    return c;
}

TBRBand* AddBand(TBRComponent* form, TBandRep* report, TBRBandType type, double height)
{
    auto* b = new TBRBand(form);
    b->SetBandType(type);
    b->SetParent(report);
    b->Size().SetHeight(height);
    return b;
}

// Page header and footer, a club and a team group with sums, a detail per run.
TBandRep* MakeReport(TBRComponent* form, qv::MemDataSet* runs)
{
    auto* report = new TBandRep(form);
    report->SetName(QStringLiteral("Results"));
    report->SetUnits(TBRUnit::MM);
    report->Page().SetPaperSize(TBRPaperSize::A4);
    report->SetDataSet(runs);
    report->ReportTitle = QStringLiteral("Results");
    auto* header = AddBand(form, report, rbPageHeader, 12);
    Put<TBRExpr>(form, header, 0, 60)->SetExpression(QStringLiteral("REPORTTITLE + ' - page ' + STR(PAGENUMBER)"));
    auto* footer = AddBand(form, report, rbPageFooter, 8);
    Put<TBRLabel>(form, footer, 0, 60)->SetCaption(QStringLiteral("Quorvelstange"));
    auto text = [&](TBRControl* band, const QString& field, double left, const QString& mask = QString()) {
        auto* t = Put<TBRDBText>(form, band, left, 40);
        t->SetDataSet(runs);
        t->SetDataField(field);
        t->Mask = mask;
    };
    const char* groups[] = {"CLUB", "TEAM"};
    for (const char* g : groups) {
        auto* group = new TBRGroup(form);
        group->SetParent(report);
        group->Expression = QString::fromLatin1(g);
        group->Size().SetHeight(7);
        text(group, QString::fromLatin1(g), 0);
        auto* sum = AddBand(form, report, rbGroupFooter, 6);
        group->SetFooterBand(sum);
        auto* total = Put<TBRExpr>(form, sum, 120, 40);
        total->SetExpression(QStringLiteral("SUM(SECS)"));
        total->SetMask(QStringLiteral("0.00"));
        total->ResetAfterPrint = true;
    }
    auto* detail = AddBand(form, report, rbDetail, 5);
    text(detail, QStringLiteral("NAME"), 10);
    text(detail, QStringLiteral("SECS"), 120, QStringLiteral("0.00"));
    return report;
}

// Receives the preview printer's pages-done messages, as a preview would,
// and ends the wait when the printer has finished.
class Receiver : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    QEventLoop* loop = nullptr;
    TBRPrinter* printer = nullptr;
    qint64 firstPageNs = -1;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != static_cast<QEvent::Type>(BR_PAGESDONE))
            return QObject::event(e);
        if (firstPageNs < 0)
            firstPageNs = clock->nsecsElapsed();
        if (printer->State() == psFinished)
            loop->quit();
        return true;
    }
};

struct Generated {
    int pages = 0;
    double seconds = 0, firstPageMs = 0;
};

Generated GenerateIntoStore(TBandRep& report)
{
    Receiver receiver;
    QElapsedTimer clock;
    QEventLoop loop;
    receiver.clock = &clock;
    receiver.loop = &loop;
    report.OnPreview = [&receiver](TBRPrinter* p) {
        receiver.printer = p;
        p->SetPreviewControl(&receiver);
    };
    clock.start();
    report.Preview();
    // The worker posts its pages-done messages until the last.
    if (report.Busy())
        loop.exec();
    report.WaitForJob();
    Generated g;
    g.seconds = clock.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();
    g.pages = report.BRPrinter()->PageCount();
    g.firstPageMs = receiver.firstPageNs / 1e6;
    return g;
}

// What one page shows, in device units of the page store.
struct PageContent {
    std::vector<QRect> rects;
    std::vector<std::pair<QPoint, QString>> texts;
};

// The pages' texts and band backgrounds from the export trace.
std::vector<PageContent> Contents(TBandRep& report)
{
    TBRTraceFilter trace;
    report.ExportToFilter(&trace);
    std::vector<PageContent> pages;
    const double f = ScreenPixelsPerInch() / 254.0;
    for (const QString& line : trace.Lines()) {
        const QStringList w = line.split(QLatin1Char(' '));
        if (w[0] == QLatin1String("newpage"))
            pages.emplace_back();
        else if (w[0] == QLatin1String("graphic") && !pages.empty())
            pages.back().rects.emplace_back(w[2].toInt(), w[3].toInt(), 700, 20);
        else if (w[0] == QLatin1String("text") && !pages.empty())
            pages.back().texts.emplace_back(QPoint(qRound(w[1].toInt() * f), qRound(w[2].toInt() * f)),
                                            line.section(QLatin1Char(' '), 4));
    }
    return pages;
}

double DrawPlain(const std::vector<PageContent>& pages)
{
    const int dpi = ScreenPixelsPerInch();
    const TBRFontSpec font = TBRFont(QStringLiteral("Arial"), 10).Spec(dpi);
    QElapsedTimer clock;
    clock.start();
    TBRPageList store;
    store.SetStream(std::make_unique<TBRStream>(250000));
    for (const PageContent& page : pages) {
        TBRMetafile mf(794, 1123, dpi, dpi);
        TBRRecordCanvas c(mf);
        c.SetBrush({0xFFFFFFFF, TBRBrushStyle::Solid});
        for (const QRect& r : page.rects)
            c.FillRect(r.left(), r.top(), r.right(), r.bottom());
        c.SetFont(font);
        for (const auto& [at, text] : page.texts)
            c.TextOut(at.x(), at.y(), text);
        store.AddPage(mf);
    }
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
    QApplication app(argc, argv);
    // No system printer decides the paper.
    qv::SetPrinterFactory([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    const int rows = qvbench::CountArgument(argc, argv, 20000);
    std::unique_ptr<qv::MemDataSet> runs = Runs(rows);
    TBRComponent form;
    TBandRep* report = MakeReport(&form, runs.get());
    report->ShowProgress = false;

    const Generated g = GenerateIntoStore(*report);
    const std::vector<PageContent> contents = Contents(*report);
    size_t texts = 0, rects = 0;
    for (const PageContent& p : contents) {
        texts += p.texts.size();
        rects += p.rects.size();
    }
    const double plain = DrawPlain(contents);
    std::printf("%d rows, 2 groups: %d pages, %zu texts, %zu rectangles\n", rows, g.pages, texts, rects);
    std::printf("generated into the page store: %.0f pages/s, first page after %.1f ms, %.2f s in all\n",
                g.pages / g.seconds, g.firstPageMs, g.seconds);
    std::printf("plain loop onto page records:  %.0f pages/s, %.3f s in all\n", contents.size() / plain, plain);
    std::printf("generation / plain loop:       %.1f x the time\n", g.seconds / plain);
    return 0;
}
