/*
 * Tests the report printer's job states, its page storage and loading, and its printing of stored
 * pages. Each test installs a platform-printer factory through ScopedFactory, so TBRPrinter builds
 * either a PDF printer or a FakePrinter that logs its calls. A job runs BeginDoc, NewPage and
 * EndDoc or AbortDoc, and the printer then stays finished until ResetPrinter. Save and Load move
 * the stored pages through .brp files. Progress and pages-done messages reach the preview control
 * as posted events, which Collector records, and Print sends a stored range of pages to the
 * platform printer.
 */
#include "report/resource_strings.h"
#include "report/printer.h"
#include "report/canvas.h"
#include "tests/common/testenv.h"
#include "tests/report/printer_test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using brtest::FakePrinter;
using brtest::PdfPages;
using brtest::ScopedFactory;
using brtest::ScopedNoProgressForm;
using brtest::StorePages;

// Records the wParam of each progress and pages-done message posted to it as preview control; any
// other event goes on to QObject::event so normal handling stays intact.
class Collector : public QObject {
public:
    bool event(QEvent* e) override
    {
        BRTakeEvents();
        // The BR message numbers are custom event types, so an event of that type is a TBRMessage
        // and its wParam carries the percent or the page number.
        if (e->type() == static_cast<QEvent::Type>(BR_PROGRESS))
            progress.push_back(static_cast<int>(static_cast<TBRMessage*>(e)->wParam));
        else if (e->type() == static_cast<QEvent::Type>(BR_PAGESDONE))
            done.push_back(static_cast<int>(static_cast<TBRMessage*>(e)->wParam));
        else
            return QObject::event(e);
        return true;
    }
    std::vector<int> progress, done;
};

} // namespace

// NewPage before BeginDoc and a second BeginDoc throw with the messages shown. After EndDoc both
// calls stay illegal until ResetPrinter returns the printer to psReady with no pages.
TEST(BRPrinter, JobStateErrors)
{
    ScopedFactory f([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    TBRPrinter p;
    try {
        p.NewPage();
        ADD_FAILURE();
    } catch (const EBRError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Illegal call to NewPage"));
    }
    p.BeginDoc();
    try {
        p.BeginDoc();
        ADD_FAILURE();
    } catch (const EBRError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("BRPrinter not ready"));
    }
    p.NewPage();
    p.EndDoc();
    EXPECT_EQ(p.State(), psFinished);
    EXPECT_THROW(p.NewPage(), EBRError);
    EXPECT_THROW(p.BeginDoc(), EBRError);
    p.ResetPrinter();
    EXPECT_EQ(p.State(), psReady);
    EXPECT_EQ(p.GetPage(1), nullptr);
}

// 4000 bytes of 0x01 are not a report file; the error must name the file, and the printer must
// stay ready with nothing loaded.
TEST(BRPrinter, ADamagedFileLeavesThePrinterReady)
{
    ScopedFactory f([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("junk.brp"));
    ASSERT_TRUE(qvtest::WriteFile(file, QByteArray(4000, '\x01')));
    TBRPrinter p;
    try {
        p.Load(file);
        ADD_FAILURE();
    } catch (const EBRError& e) {
        EXPECT_TRUE(e.Message().contains(file)) << e.what();
    }
    EXPECT_EQ(p.State(), psReady);
    EXPECT_FALSE(p.Loaded());
    EXPECT_EQ(p.GetPage(1), nullptr);
}

TEST(BRPrinter, AFileThatFailsToLoadKeepsThePagesShown)
{
    ScopedFactory f([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.brp"));
    ASSERT_TRUE(qvtest::WriteFile(junk, QByteArray(4000, '\x01')));
    // A file of ours whose last page is cut off.
    const QString cut = dir.filePath(QStringLiteral("cut.brp"));
    {
        TBRPrinter src;
        StorePages(src, 3);
        src.Save(cut);
    }
    QByteArray bytes = qvtest::ReadFile(cut);
    // Dropping the last 40 bytes cuts into the final page's data.
    bytes.chop(40);
    ASSERT_TRUE(qvtest::WriteFile(cut, bytes));

    TBRPrinter p;
    StorePages(p, 5);
    // Junk, a cut file and a missing file must each leave the five stored pages in place and the
    // printer finished but not loaded.
    for (const QString& bad : {junk, cut, dir.filePath(QStringLiteral("missing.brp"))}) {
        try {
            p.Load(bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const EBRError& e) {
            EXPECT_TRUE(e.Message().contains(bad)) << e.what();
        }
        EXPECT_EQ(p.State(), psFinished);
        EXPECT_FALSE(p.Loaded());
        ASSERT_EQ(p.PageCount(), 5);
        std::unique_ptr<TBRMetafile> page = p.GetPage(4);
        ASSERT_NE(page, nullptr);
        // Page 4's text shows that the pages are the earlier ones, not a partly read file.
        EXPECT_EQ(page->Texts(), QStringList{QStringLiteral("Seite 4")});
    }
    // A good file then replaces them.
    const QString good = dir.filePath(QStringLiteral("good.brp"));
    p.Save(good);
    TBRPrinter q;
    // The two pages stored here must be replaced by the five loaded ones, not added to them.
    StorePages(q, 2);
    q.Load(good);
    EXPECT_EQ(q.PageCount(), 5);
    EXPECT_TRUE(q.Loaded());
}

TEST(BRPrinter, StoresPagesAndAnnouncesThem)
{
    ScopedFactory f([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    // The preview control sees the posted messages only after processEvents runs.
    Collector c;
    TBRPrinter p;
    p.SetPreviewControl(&c);
    // No page: no header either, but the end of the job is announced.
    p.BeginDoc();
    p.EndDoc();
    EXPECT_EQ(p.PageList().Stream()->Size(), 0);
    QCoreApplication::processEvents();
    // A job with no pages still posts one pages-done message, carrying 1.
    EXPECT_EQ(c.done, std::vector<int>{1});
    EXPECT_EQ(p.GetPage(1), nullptr);
    c.done.clear();
    // Saved, it is still a report file: one without pages.
    QTemporaryDir dir;
    p.Save(dir.filePath(QStringLiteral("empty.brp")));
    TBRPrinter q;
    q.Load(dir.filePath(QStringLiteral("empty.brp")));
    EXPECT_EQ(q.PageCount(), 0);
    EXPECT_EQ(q.State(), psFinished);
    // EndDoc left the printer finished, so it must be reset before the next job can store pages.
    p.ResetPrinter();
    StorePages(p, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.done, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(p.PageCount(), 4);
    EXPECT_EQ(p.GetPage(3)->Texts(), QStringList{QStringLiteral("Seite 3")});
    // A4 at the screen's resolution.
    EXPECT_EQ(p.GetPage(1)->Width(), p.XSize(2100));
    EXPECT_EQ(p.GetPage(1)->Height(), p.YSize(2970));
    // The size above comes from the conversion under test; the headless test
    // screen runs at 96 dpi, where it must also be the known A4 page.
    ASSERT_EQ(ScreenPixelsPerInch(), 96);
    // At 96 dpi, 210 mm is 210 / 25.4 * 96 ≈ 793.7, which rounds to 794; 297 mm gives ≈ 1122.5,
    // which rounds to 1123.
    EXPECT_EQ(p.GetPage(1)->Width(), 794);
    EXPECT_EQ(p.GetPage(1)->Height(), 1123);
}

// AbortDoc after three NewPage calls still leaves a header counting three pages, which a page list
// opened straight from the saved file reads back.
TEST(BRPrinter, AbortedStoreKeepsAHeaderThatCountsItsPages)
{
    ScopedFactory f([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    QTemporaryDir dir;
    TBRPrinter p;
    p.BeginDoc();
    for (int i = 0; i < 3; ++i)
        p.NewPage();
    p.AbortDoc();
    p.Save(dir.filePath(QStringLiteral("a.brp")));
    TBRPageList list;
    list.OpenFile(dir.filePath(QStringLiteral("a.brp")));
    EXPECT_EQ(list.PageCount(), 3);
}

// With qdPrinter and pages 3 to 5, each page in range goes to the job's printer as it is made:
// begin for page 3, a new sheet before pages 4 and 5, and end after page 5.
TEST(BRPrinter, RangeStraightToThePrinter)
{
    FakePrinter* fake = nullptr;
    // Only the first printer the factory makes is kept in fake; later ones are not checked.
    ScopedFactory f([&] {
        auto p = std::make_unique<FakePrinter>();
        if (!fake)
            fake = p.get(); // the job's own printer is made first
        return p;
    });
    TBRPrinter p;
    ASSERT_TRUE(fake);
    p.Destination = qdPrinter;
    p.FirstPage = 3;
    p.LastPage = 5;
    StorePages(p, 10);
    // Pages 1, 2 and 6..10 go to scratch; no new sheet follows page 5.
    EXPECT_EQ(fake->log, (QStringList{QStringLiteral("begin"), QStringLiteral("new"), QStringLiteral("new"),
                                      QStringLiteral("end")}));
    ASSERT_EQ(fake->pages.size(), 3u);
    EXPECT_NE(fake->pages[0].pixel(0, 0), 0u);
}

TEST(BRPrinter, TooLowAResolutionGetsTheFallbackFactorEverywhere)
{
    ScopedFactory f([] { return std::make_unique<FakePrinter>(20); });
    TBRPrinter p;
    p.Destination = qdPrinter;
    p.BeginDoc();
    EXPECT_DOUBLE_EQ(p.XFactor(), 0.37795);
    EXPECT_DOUBLE_EQ(p.YFactor(), 0.37795);
    p.NewPage();
    EXPECT_DOUBLE_EQ(p.XFactor(), 0.37795);
    EXPECT_DOUBLE_EQ(p.YFactor(), 0.37795);
    p.EndDoc();
}

// The FakePrinter lists two paper codes: A5 is accepted, Legal is refused and leaves A5 in place,
// and Default is taken as well.
TEST(BRPrinter, PaperSizeKeepsOnlyListedSizes)
{
    ScopedFactory f([] { return std::make_unique<FakePrinter>(300, std::vector<int>{9, 11}); });
    TBRPrinter p;
    p.SetPaperSize(TBRPaperSize::A5);
    EXPECT_EQ(p.Settings().PaperSize, TBRPaperSize::A5);
    p.SetPaperSize(TBRPaperSize::Legal);
    EXPECT_EQ(p.Settings().PaperSize, TBRPaperSize::A5);
    p.SetPaperSize(TBRPaperSize::Default);
    EXPECT_EQ(p.Settings().PaperSize, TBRPaperSize::Default);
    // BRPaperCode and BRBinCode map enum values to fixed numeric codes, checked here for three
    // values.
    EXPECT_EQ(BRPaperCode(TBRPaperSize::Custom), 256);
    EXPECT_EQ(BRPaperCode(TBRPaperSize::A2), 66);
    EXPECT_EQ(BRBinCode(TBRBin::Cassette), 14);
}

TEST(BRPrinter, LoadMatchesThePaperOfPageOne)
{
    QTemporaryDir dir;
    struct Case { std::vector<int> listed; int orientation; TBRPaperSize expected; };
    // 210 x 297 mm matches A4 and then A4Small; the later one wins when listed.
    const Case cases[] = {{{9, 10}, 0, TBRPaperSize::A4Small}, {{9}, 0, TBRPaperSize::A4},
                          {{9, 10}, 1, TBRPaperSize::A4Small}};
    for (const Case& c : cases) {
        QString file = dir.filePath(QStringLiteral("p.brp"));
        {
            ScopedFactory f([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
            TBRPrinter w;
            // Both orientations must still match page one against the listed paper.
            w.Settings().Orientation = c.orientation;
            StorePages(w, 2);
            w.Save(file);
        }
        // The reading printer lists c.listed; Load must replace Letter with the paper that matches
        // page one and keep the saved orientation.
        ScopedFactory f([&] { return std::make_unique<FakePrinter>(300, c.listed); });
        TBRPrinter r;
        r.Settings().PaperSize = TBRPaperSize::Letter;
        r.Load(file);
        EXPECT_EQ(r.State(), psFinished);
        EXPECT_TRUE(r.Loaded());
        EXPECT_EQ(r.PageCount(), 2);
        EXPECT_EQ(r.Settings().PaperSize, c.expected);
        EXPECT_EQ(r.Settings().Orientation, c.orientation);
    }
}

TEST(BRPrinter, PrintsARangeOfStoredPagesToPdf)
{
    // pdfinfo is needed to count the PDF's pages, so the test is skipped without it.
    if (!QFile::exists(QStringLiteral("/usr/bin/pdfinfo")))
        GTEST_SKIP() << "pdfinfo is not installed";
    ScopedFactory f([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    ScopedNoProgressForm noForm;
    QTemporaryDir dir;
    QString brp = dir.filePath(QStringLiteral("ten.brp"));
    {
        TBRPrinter w;
        // The pages are stored compressed, so both loading and printing read compressed pages.
        w.PageList().SetCompression(true);
        StorePages(w, 10);
        w.Save(brp);
    }
    // Loaded from a file, without a report: the pages take the printer's paper.
    TBRPrinter p;
    QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    p.Platform()->SetPdfFileName(pdf);
    p.Load(brp);
    p.FirstPage = 3;
    p.LastPage = 5;
    Collector c;
    p.SetPreviewControl(&c);
    // Pages 3 to 5 print, three in all, so progress is 1/3, 2/3 and 3/3 rounded: 33, 67 and 100.
    p.Print();
    QCoreApplication::processEvents();
    EXPECT_EQ(PdfPages(pdf), 3);
    // Counted from the first printed page.
    EXPECT_EQ(c.progress, (std::vector<int>{33, 67, 100}));

    // A bad output file is a clear error; nothing half-printed stays behind.
    p.Platform()->SetPdfFileName(dir.filePath(QStringLiteral("no/such/folder/out.pdf")));
    // The missing folder makes the PDF output fail; Printing must then be false so that the next
    // Print can begin.
    EXPECT_THROW(p.Print(), qv::Exception);
    EXPECT_FALSE(p.Platform()->Printing());
    p.Platform()->SetPdfFileName(pdf);

    // A range beyond the pages prints what exists.
    p.FirstPage = 9;
    p.LastPage = 40;
    p.Print();
    EXPECT_EQ(PdfPages(pdf), 2);
}

TEST(BRPrinter, CancelledPrintLeavesNoPdf)
{
    ScopedFactory f([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
    ScopedNoProgressForm noForm;
    QTemporaryDir dir;
    QString brp = dir.filePath(QStringLiteral("five.brp"));
    {
        TBRPrinter w;
        StorePages(w, 5);
        w.Save(brp);
    }
    TBRPrinter p;
    QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    p.Platform()->SetPdfFileName(pdf);
    p.Load(brp);
    p.Cancel(); // left over from an earlier job: must not stop this one
    p.Print();
    EXPECT_EQ(PdfPages(pdf), 5);
    // The file is removed so that the later check shows whether the cancelled job leaves one
    // behind.
    QFile::remove(pdf);

    // Cancels the job at its first progress message, so that job stops after its first page and
    // its PDF must not remain.
    class Canceller : public QObject {
    public:
        explicit Canceller(TBRPrinter& p) : p_(p) {}
        bool event(QEvent* e) override
        {
            BRTakeEvents();
            if (e->type() != static_cast<QEvent::Type>(BR_PROGRESS))
                return QObject::event(e);
            p_.Cancel();
            return true;
        }
        TBRPrinter& p_;
    } canceller(p);
    p.SetPreviewControl(&canceller);
    p.Print();
    EXPECT_FALSE(p.Platform()->Printing());
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST(BRPrinter, ThePdfEntryCanBeChosenOnAnyMachine)
{
    // With no factory, the real platform printer list is used; it ends with the PDF entry, and
    // choosing that entry sets A4 paper and the PDF resolution.
    qv::SetPrinterFactory(nullptr); // the system's list plus the PDF entry
    TBRPrinter p;
    const QStringList names = p.Platform()->Printers();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), QStringLiteral("PDF file"));
    p.SetPrinterIndex(static_cast<int>(names.size()) - 1);
    EXPECT_TRUE(p.Available());
    EXPECT_EQ(p.Settings().Device, QStringLiteral("PDF file"));
    EXPECT_EQ(p.Settings().PaperSize, TBRPaperSize::A4);
    // 2100 tenths of a millimetre is A4's 210 mm width.
    EXPECT_EQ(p.Settings().PaperWidth, 2100);
    EXPECT_EQ(p.Settings().XResolution, qv::QtPlatformPrinter::PdfResolution);
}

TEST(BRPrinter, WithoutASystemPrinterPrintingIsRefusedUnlessThePdfEntryIsChosen)
{
    qv::QtPlatformPrinter platform;
    const QStringList names = platform.Printers();
    // A list longer than one holds a system printer besides the PDF entry.
    if (names.size() > 1)
        GTEST_SKIP() << "this machine has a system printer";
    // An unasked file would land in the home folder: keep that one private.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is swapped so that a file written without a chosen name would land in the temporary
    // folder, where the later check would find it.
    qputenv("HOME", home.path().toUtf8());
    EXPECT_FALSE(platform.Available());
    platform.SetTitle(QStringLiteral("Ergebnisliste"));
    try {
        platform.BeginDoc();
        ADD_FAILURE() << "printing started without a printer";
    } catch (const qv::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Es ist kein Drucker eingerichtet."))) << e.what();
    }
    EXPECT_FALSE(platform.Printing());
    // Abort after a failed BeginDoc must not leave a file either.
    platform.Abort();
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files).isEmpty());
    // The real HOME is restored before the rest of the test.
    qputenv("HOME", oldHome);

    // A job on such a printer stops with that error at its first page.
    ScopedFactory f([] { return std::make_unique<qv::QtPlatformPrinter>(); });
    TBRPrinter p;
    if (!p.Available()) { // unless the shared printer has the PDF entry chosen
        p.Destination = qdPrinter;
        p.BeginDoc();
        EXPECT_THROW(p.NewPage(), qv::Exception);
        p.AbortDoc();
    }

    // Chosen explicitly, the PDF entry prints to its file.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
    // The PDF entry is last in the list, so names.size() - 1 selects it.
    platform.SetPrinterIndex(static_cast<int>(names.size()) - 1);
    EXPECT_TRUE(platform.Available());
    platform.SetPdfFileName(pdf);
    platform.BeginDoc();
    EXPECT_TRUE(platform.Printing());
    platform.EndDoc();
    // BeginDoc and EndDoc with no NewPage still give a one-page PDF.
    EXPECT_EQ(PdfPages(pdf), 1);
}
