// Generates a report of 20,000 rows in two groups (club, team) with data
// texts, expressions with sums and page headers and footers into the page
// store, the way a preview does (on the report's worker): pages per second
// and the time until the first page is available to the preview. Beside it
// the same texts and rectangles (taken from the report's export trace) drawn
// straight onto page records by a plain loop, and the ratio of the two. And a
// loop that does by hand what generation must do: reads the same rows from
// the same data set, formats the same values, measures each text once with
// the report's font metrics (the screen's and the unhinted ones an automatic
// width takes, one shaping for both where they agree) and writes the same
// page records (the records of the generated pages, sent again to a
// recording canvas); its pages are checked to be the generated pages byte
// for byte. The loop runs twice: shaping every text through Qt, and taking
// the unhinted widths as the engine does.
//   bench_brgenerate [ROWS]
#include "bench/common/bench_support.h"
#include "platform/convert.h"
#include "platform/mem_dataset.h"
#include "platform/printer.h"
#include "report/band_report.h"
#include "report/export_filter.h"
#include "report/text_measures.h"
#include "report/text_printables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <cmath>
#include <cstdio>
#include <memory>
#include <array>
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

// One drawing call of a page, kept to be made again.
struct Call {
    uint16_t type = 0;
    int v[6] = {};
    QString text;
    TBRFontSpec font;
    TBRPenSpec pen;
    TBRBrushSpec brush;
    QRgb color = 0;
};

// Keeps the calls a page record replays, in order.
class CallList : public TBRCanvas {
public:
    std::vector<Call> calls;
    void SetFont(const TBRFontSpec& f) override { Add(rtFont).font = f; }
    void SetPen(const TBRPenSpec& p) override { Add(rtPen).pen = p; }
    void SetBrush(const TBRBrushSpec& b) override { Add(rtBrush).brush = b; }
    void SetTextColor(QRgb c) override { Add(rtTextColor).color = c; }
    void SetBkMode(TBRBkMode mode, QRgb c) override
    {
        Call& k = Add(rtBkMode);
        k.v[0] = mode;
        k.color = c;
    }
    void SetTextAlign(uint16_t a) override { Add(rtTextAlign).v[0] = a; }
    void TextOut(int x, int y, const QString& t) override
    {
        Call& k = Ints(rtTextOut, {x, y});
        k.text = t;
    }
    void TextRect(const QRect& r, int x, int y, const QString& t) override
    {
        Call& k = Ints(rtTextRect, {r.left(), r.top(), r.right(), r.bottom(), x, y});
        k.text = t;
    }
    void Rectangle(int l, int t, int r, int b) override { Ints(rtRectangle, {l, t, r, b}); }
    void Ellipse(int l, int t, int r, int b) override { Ints(rtEllipse, {l, t, r, b}); }
    void RoundRect(int l, int t, int r, int b, int w, int h) override { Ints(rtRoundRect, {l, t, r, b, w, h}); }
    void MoveTo(int x, int y) override { Ints(rtMoveTo, {x, y}); }
    void LineTo(int x, int y) override { Ints(rtLineTo, {x, y}); }
    void FillRect(int l, int t, int r, int b) override { Ints(rtFillRect, {l, t, r, b}); }
    void StretchDraw(const QRect&, const QImage&) override {}
    void IntersectClipRect(int l, int t, int r, int b) override { Ints(rtIntersectClip, {l, t, r, b}); }
    void ResetClip() override { Add(rtResetClip); }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    int DpiX() const override { return 96; }
    int DpiY() const override { return 96; }

private:
    Call& Add(uint16_t type)
    {
        calls.emplace_back().type = type;
        return calls.back();
    }
    Call& Ints(uint16_t type, std::initializer_list<int> v)
    {
        Call& k = Add(type);
        std::copy(v.begin(), v.end(), k.v);
        return k;
    }
};

void Replay(const Call& k, TBRCanvas& c)
{
    const int* v = k.v;
    switch (k.type) {
    case rtFont: c.SetFont(k.font); break;
    case rtPen: c.SetPen(k.pen); break;
    case rtBrush: c.SetBrush(k.brush); break;
    case rtTextColor: c.SetTextColor(k.color); break;
    case rtBkMode: c.SetBkMode(static_cast<TBRBkMode>(v[0]), k.color); break;
    case rtTextAlign: c.SetTextAlign(static_cast<uint16_t>(v[0])); break;
    case rtTextOut: c.TextOut(v[0], v[1], k.text); break;
    case rtTextRect: c.TextRect(QRect(QPoint(v[0], v[1]), QPoint(v[2], v[3])), v[4], v[5], k.text); break;
    case rtRectangle: c.Rectangle(v[0], v[1], v[2], v[3]); break;
    case rtEllipse: c.Ellipse(v[0], v[1], v[2], v[3]); break;
    case rtRoundRect: c.RoundRect(v[0], v[1], v[2], v[3], v[4], v[5]); break;
    case rtMoveTo: c.MoveTo(v[0], v[1]); break;
    case rtLineTo: c.LineTo(v[0], v[1]); break;
    case rtFillRect: c.FillRect(v[0], v[1], v[2], v[3]); break;
    case rtIntersectClip: c.IntersectClipRect(v[0], v[1], v[2], v[3]); break;
    case rtResetClip: c.ResetClip(); break;
    default: break;
    }
}

struct LikeForLike {
    double seconds = 0;
    size_t texts = 0;
    bool samePages = false;
};

// Reads every row, formats its values and the group sums, measures each text
// once (width; the height once per font), then writes the generated pages'
// records again into a page store of its own.
// `engineWidths`: the unhinted widths as the engine finds them (summed by
// pairs where the face allows), else through Qt's shaping of every text.
LikeForLike DrawLikeForLike(TBandRep& report, qv::MemDataSet& runs, bool engineWidths)
{
    TBRPrinter& printer = *report.BRPrinter();
    const int pageCount = printer.PageCount();
    std::vector<std::vector<Call>> pages;
    std::vector<QByteArray> generated;
    std::vector<std::array<int, 4>> sizes;
    for (int n = 1; n <= pageCount; ++n) {
        std::unique_ptr<TBRMetafile> page = printer.GetPage(n);
        CallList list;
        page->PlayOn(list);
        pages.push_back(std::move(list.calls));
        generated.push_back(page->Bytes());
        sizes.push_back({page->Width(), page->Height(), page->DpiX(), page->DpiY()});
    }
    const int dpi = ScreenPixelsPerInch();
    const QString money = QStringLiteral("0.00");
    QImage device(1, 1, QImage::Format_RGB32);

    LikeForLike r;
    QElapsedTimer clock;
    clock.start();
    // An automatic width takes the text's advance on the screen and its
    // unhinted advance, which printers draw: both metrics, shaped once where
    // the screen's advances are the unhinted ones, as the engine does.
    const TBRFontSpec spec = TBRFont(QStringLiteral("Arial"), 10).Spec(dpi);
    QFont font = BRQFont(spec);
    const QFontMetrics fm(font, &device);
    font.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF design(font);
    int64_t widths = fm.height();
    auto measure = [&](const QString& text) {
        // The engine's unhinted table of the font (no device) is one the
        // generation does not fill: every text is new to it.
        const double d = engineWidths ? brmeasure::DesignWidth(spec, text) : design.horizontalAdvance(text);
        const int w = brmeasure::FollowsDesign(device.logicalDpiX(), spec, text) ? qRound(d) : fm.horizontalAdvance(text);
        widths += std::max(w + 1, static_cast<int>(std::ceil(d)) + 1);
        ++r.texts;
    };
    const int club = runs.FindField(QStringLiteral("CLUB"))->Index();
    const int team = runs.FindField(QStringLiteral("TEAM"))->Index();
    const int name = runs.FindField(QStringLiteral("NAME"))->Index();
    const int secs = runs.FindField(QStringLiteral("SECS"))->Index();
    QString lastClub, lastTeam;
    double clubSum = 0, teamSum = 0;
    bool first = true;
    for (runs.First(); !runs.Eof(); runs.Next()) {
        const QString c = runs.FieldByIndex(club)->AsString();
        const QString t = runs.FieldByIndex(team)->AsString();
        if (!first && t != lastTeam) {
            measure(qv::FormatFloat(money, teamSum));
            teamSum = 0;
        }
        if (!first && c != lastClub) {
            measure(qv::FormatFloat(money, clubSum));
            clubSum = 0;
        }
        if (first || c != lastClub)
            measure(c);
        if (first || t != lastTeam)
            measure(t);
        first = false;
        lastClub = c;
        lastTeam = t;
        measure(runs.FieldByIndex(name)->AsString());
        const double v = runs.FieldByIndex(secs)->AsFloat();
        measure(qv::FormatFloat(money, v));
        teamSum += v;
        clubSum += v;
    }
    measure(qv::FormatFloat(money, teamSum));
    measure(qv::FormatFloat(money, clubSum));
    for (int n = 1; n <= pageCount; ++n) {
        measure(report.ReportTitle + QStringLiteral(" - page ") + QString::number(n));
        measure(QStringLiteral("Quorvelstange"));
    }

    TBRPageList store;
    store.SetStream(std::make_unique<TBRStream>(250000));
    for (size_t n = 0; n < pages.size(); ++n) {
        TBRMetafile mf(sizes[n][0], sizes[n][1], sizes[n][2], sizes[n][3]);
        TBRRecordCanvas c(mf);
        for (const Call& k : pages[n])
            Replay(k, c);
        store.AddPage(mf);
    }
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.samePages = widths > 0;
    for (int n = 1; n <= pageCount && r.samePages; ++n)
        r.samePages = store.GetPage(n)->Bytes() == generated[n - 1];
    return r;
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
    const LikeForLike same = DrawLikeForLike(*report, *runs, false);
    const LikeForLike sums = DrawLikeForLike(*report, *runs, true);
    std::printf("%d rows, 2 groups: %d pages, %zu texts, %zu rectangles\n", rows, g.pages, texts, rects);
    std::printf("generated into the page store: %.0f pages/s, first page after %.1f ms, %.2f s in all\n",
                g.pages / g.seconds, g.firstPageMs, g.seconds);
    std::printf("plain loop onto page records:  %.0f pages/s, %.3f s in all\n", contents.size() / plain, plain);
    std::printf("generation / plain loop:       %.1f x the time\n", g.seconds / plain);
    std::printf("like-for-like loop (rows read, values formatted, %zu texts measured once, the same records):\n"
                "                               %.0f pages/s, %.3f s in all, its pages %s the generated ones\n",
                same.texts, g.pages / same.seconds, same.seconds, same.samePages ? "equal" : "DIFFER FROM");
    std::printf("generation / like-for-like:    %.2f x the time\n", g.seconds / same.seconds);
    std::printf("the same loop with the engine's own unhinted widths (pair sums where the face allows):\n"
                "                               %.0f pages/s, %.3f s in all, its pages %s the generated ones\n",
                g.pages / sums.seconds, sums.seconds, sums.samePages ? "equal" : "DIFFER FROM");
    std::printf("generation / that loop:        %.2f x the time\n", g.seconds / sums.seconds);
    return 0;
}
