/*
 * Tests the report preview control: zoom limits and fit modes, centring, page selection, the drawn
 * frame and shadow, pages arriving while a printer is still generating, detaching, mouse
 * forwarding and hyperlink handling. The helpers draw numbered pages into a TBRPrinter whose
 * platform printer comes from a scoped factory building a PDF printer. ShownJob constructs
 * factory, printer and preview in that order and finishes the document before attaching it.
 * ShownText reads back the first text of the displayed page, which tells which page is on screen.
 * Send delivers synthetic mouse events synchronously, so handlers have run by the time it returns.
 */
#include "report/preview.h"

#include "platform/printer.h"
#include "tests/report/printer_test_util.h"
#include "tests/report/report_test_util.h"
#include "tests/common/testenv.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPainter>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using brtest::ScopedFactory;

ScopedFactory NoMachinePrinters()
{
    // Tests keep the returned object for their whole body, and the factory builds a
    // qv::PdfPlatformPrinter for each printer made meanwhile.
    return ScopedFactory([] { return std::make_unique<qv::PdfPlatformPrinter>(); });
}

// NewPage comes first, so each call both opens page n and draws on it; the text "Seite n" is what
// ShownText later finds.
void DrawPage(TBRPrinter& p, int n)
{
    p.NewPage();
    TBRCanvas& c = *p.Canvas();
    c.Rectangle(p.XPos(100), p.YPos(100), p.XPos(2000), p.YPos(400));
    c.TextOut(p.XPos(200), p.YPos(200), QStringLiteral("Seite %1").arg(n));
}

void WritePages(TBRPrinter& p, int pages)
{
    // BeginDoc and EndDoc bracket the pages, so the job is finished by the time this returns.
    p.BeginDoc();
    for (int i = 1; i <= pages; ++i)
        DrawPage(p, i);
    p.EndDoc();
}

// A finished job of `pages` pages shown in a preview (shown as a window when asked).
struct ShownJob {
    explicit ShownJob(int pages, bool visible = false)
    {
        // The document is complete before the preview attaches, and the window is shown before
        // AttachPrinter when visible is set.
        WritePages(p, pages);
        if (visible)
            v.show();
        v.AttachPrinter(&p);
    }
    // Members are built in declaration order, so the factory exists before p is constructed, and
    // it is destroyed after both p and v.
    ScopedFactory f = NoMachinePrinters();
    TBRPrinter p;
    TBRPreview v;
};

QString ShownText(const TBRPreview& v)
{
    const TBRMetafile* page = v.Image()->Page();
    // An empty string stands for no page or a page without texts, so a test can compare against
    // "Seite n" without a null check.
    return page && !page->Texts().isEmpty() ? page->Texts().first() : QString();
}

void Send(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // Release and move events report no held buttons, while press and double click report the
    // given button as held.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
    // The event's own button is NoButton only for moves, so a release still names the button that
    // went up; the global position is mapped from the target's local point.
    QMouseEvent e(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  buttons, Qt::NoModifier);
    // sendEvent dispatches directly instead of posting, so no event loop pass is needed before
    // checking the log.
    QCoreApplication::sendEvent(target, &e);
}

} // namespace

// Receives the URLs the preview hands to the desktop instead of opening them.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        // Registering these four schemes makes QDesktopServices hand each URL to the slot named
        // "Open" instead of any desktop application, so the slot name must match this string.
        for (const char* s : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, "Open");
    }
    ~UrlCatcher() override
    {
        // Unregistering in the destructor stops later tests from reaching a destroyed object.
        for (const char* s : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    }
    // Each URL is kept as a string in the order it arrived, so a test can compare the whole list.
    QStringList opened;
public slots:
    void Open(const QUrl& url) { opened << url.toString(); }
};

TEST(BRPreview, ZoomTakesOnlyTwoToTwoThousandPercent)
{
    TBRPreview v;
    // Values outside 2..2000 leave the zoom unchanged, so each expectation is the last accepted
    // value: 1 keeps the initial 100, 2001 keeps 100, 2 and 2000 are taken, then 0 and -5 keep
    // 2000.
    struct Case {
        int set, expect;
    } cases[] = {{1, 100}, {2001, 100}, {2, 2}, {2000, 2000}, {0, 2000}, {-5, 2000}, {150, 150}};
    for (const Case& c : cases) {
        v.SetZoom(c.set);
        EXPECT_EQ(v.Zoom(), c.expect) << c.set;
    }
    // Without a printer the page is Letter's millimetres taken as pixels.
    EXPECT_EQ(v.Image()->size(), QSize(324 + 4, 419 + 4));
}

TEST(BRPreview, FitAndWidthFollowTheViewAndTheResizes)
{
    // Two pages in a shown window, so resizes reach the preview as real resize events.
    ShownJob job(2, true);
    TBRPrinter& p = job.p;
    TBRPreview& v = job.v;
    // A4 at 96 pixels per inch: 794 x 1123.
    ASSERT_EQ(p.XSize(2100), 794);
    ASSERT_EQ(p.YSize(2970), 1123);

    // The control's width and height count, its frame included.
    v.resize(800, 600);
    v.ZoomToWidth();
    EXPECT_EQ(v.Zoom(), 91); // round(800 / 794 x 90)
    v.resize(800, 609);
    v.ZoomToFit();
    EXPECT_EQ(v.Zoom(), 52); // round(609 / 1123 x 95)
    v.resize(2000, 600);
    v.ZoomToFit();
    EXPECT_EQ(v.Zoom(), 51); // round(600 / 1123 x 95), the width allows more
    EXPECT_EQ(v.ZoomState(), brZoomToFit);
    v.resize(400, 2000);
    // With 400 x 2000 the height would allow round(2000 / 1123 x 95) = 169, so the width's 48
    // wins; the fit takes the smaller of the two.
    EXPECT_EQ(v.Zoom(), 48) << "a resize fits again"; // round(400 / 794 x 95)
    // The image is the page scaled by the zoom plus 4 pixels for frame and shadow.
    EXPECT_EQ(v.Image()->size(), QSize(p.XSize(2100 * 0.48) + 4, p.YSize(2970 * 0.48) + 4));

    v.ZoomToWidth();
    EXPECT_EQ(v.Zoom(), 45); // round(400 / 794 x 90)
    EXPECT_EQ(v.ZoomState(), brZoomToWidth);
    v.resize(800, 300);
    EXPECT_EQ(v.Zoom(), 91);

    v.SetZoom(120);
    EXPECT_EQ(v.ZoomState(), brZoomOther);
    v.resize(500, 500);
    EXPECT_EQ(v.Zoom(), 120) << "a fixed zoom stays";

    // A fit beyond the limits leaves the zoom as it was, but still fits from now on.
    v.resize(3, 3);
    // At 3 x 3 the fit gives round(3 / 1123 x 95) = 0, below the lower limit of 2, so SetZoom's
    // range rule keeps 120.
    v.ZoomToFit();
    EXPECT_EQ(v.Zoom(), 120);
    EXPECT_EQ(v.ZoomState(), brZoomToFit);

    // Without a printer: the Letter figures.
    TBRPreview none;
    none.show();
    none.resize(300, 300);
    none.ZoomToFit();
    EXPECT_EQ(none.Zoom(), 102); // round(300 / 279.4 x 95)
    none.ZoomToWidth();
    EXPECT_EQ(none.Zoom(), 132); // round(300 / 215.9 x 95)
}

TEST(BRPreview, ASmallerImageIsCentredALargerOneStartsAtTheCorner)
{
    ShownJob job(1, true);
    TBRPreview& v = job.v;
    v.resize(1200, 1300);
    v.SetZoom(100);
    const QSize image = v.Image()->size();
    EXPECT_EQ(image, QSize(794 + 4, 1123 + 4));
    const QSize view = v.viewport()->size();
    // Centred (the scroll area halves each size before subtracting: a pixel either way).
    EXPECT_NEAR(v.Image()->x(), (view.width() - image.width()) / 2, 1);
    EXPECT_NEAR(v.Image()->y(), (view.height() - image.height()) / 2, 1);

    // At 300 % the 1127-pixel-high image grows to about 3370 pixels, past the 1300-pixel view, so
    // the vertical scroll bar has room to move.
    v.SetZoom(300);
    v.verticalScrollBar()->setValue(200);
    v.SetZoom(250);
    EXPECT_EQ(v.verticalScrollBar()->value(), 0) << "a zoom change scrolls to the top";
    // A larger image is not centred; it sits at the viewport's corner.
    EXPECT_EQ(v.Image()->pos(), QPoint(0, 0));
}

TEST(BRPreview, PageNumberKeepsToThePagesThere)
{
    ShownJob job(3);
    TBRPreview& v = job.v;
    EXPECT_EQ(v.PageNumber(), 1);
    EXPECT_EQ(ShownText(v), QStringLiteral("Seite 1"));
    v.SetPageNumber(3);
    EXPECT_EQ(ShownText(v), QStringLiteral("Seite 3"));
    // Numbers past the last page or below 1 are ignored, leaving page 3 both numbered and shown.
    for (int n : {4, 0, -1}) {
        v.SetPageNumber(n);
        EXPECT_EQ(v.PageNumber(), 3) << n;
        EXPECT_EQ(ShownText(v), QStringLiteral("Seite 3")) << n;
    }
    // Zooming in first gives the scroll bar a range, so the reset to 0 after a page change can be
    // seen.
    v.SetZoom(300);
    v.verticalScrollBar()->setValue(500);
    v.SetPageNumber(2);
    EXPECT_EQ(v.verticalScrollBar()->value(), 0);

    TBRPreview none;
    // With no printer attached, setting a page number leaves the image without a page.
    none.SetPageNumber(1);
    EXPECT_FALSE(none.Image()->HasPage());
}

TEST(BRPreview, ThePageIsDrawnOneToOneInsideFrameAndShadow)
{
    ShownJob job(1);
    TBRPrinter& p = job.p;
    TBRPreview& v = job.v;
    v.SetZoom(100);
    // Converting to RGB32 gives the grab the same format as the expected image, so QImage equality
    // compares pixels only.
    const QImage shot = v.Image()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::unique_ptr<TBRMetafile> page = p.GetPage(1);
    const int w = page->Width(), h = page->Height();
    // The width is 1 frame pixel, w page pixels, 1 frame pixel and 2 shadow pixels: w + 4, and the
    // same for the height.
    ASSERT_EQ(shot.size(), QSize(w + 4, h + 4));
    QImage expected(w, h, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        page->Draw(painter, QRect(0, 0, w, h));
    }
    // At 100 % the page area starting at (1,1) matches the metafile drawn onto white at its own
    // size, pixel for pixel.
    EXPECT_EQ(shot.copy(1, 1, w, h), expected);
    const QRgb black = qRgb(0, 0, 0);
    // Frame pixels sit at column 0 and w + 1 and at row 0 and h + 1.
    for (QPoint frame : {QPoint(0, 0), QPoint(w + 1, 5), QPoint(5, h + 1), QPoint(w + 1, h + 1)})
        EXPECT_EQ(shot.pixel(frame), black) << frame.x() << "," << frame.y();
    // The shadow takes columns w + 2 and w + 3 and rows h + 2 and h + 3, starting 2 pixels in from
    // the top and the left.
    for (QPoint shadow : {QPoint(w + 2, 2), QPoint(w + 3, h + 3), QPoint(2, h + 3)})
        EXPECT_EQ(shot.pixel(shadow), black) << shadow.x() << "," << shadow.y();

    // pictures for a look at them, only where asked for
    const bool shots = !qvtest::ScreenshotPath(QString()).isEmpty();
    v.show();
    v.resize(900, 700);
    // Processing events lets the show and resize take effect before the window is grabbed.
    QCoreApplication::processEvents();
    if (shots)
        v.grab().save(qvtest::ScreenshotPath(QStringLiteral("preview_100.png")));
    v.ZoomToFit();
    QCoreApplication::processEvents();
    if (shots)
        v.grab().save(qvtest::ScreenshotPath(QStringLiteral("preview_fit.png")));
}

// A title band's bottom frame line right above a coloured detail band, at
// the zooms (and the fit) where the next band's fill used to take the line's
// only row of pixels: a dark row stays where the line falls.
TEST(BRPreview, AFrameLineStaysVisibleAboveAColouredBandAtEveryZoom)
{
    ScopedFactory f = NoMachinePrinters();
    brtest::Data data{{"rows", "N:string\na\nb\nc\n"}};
    // Title band heights in millimetres; the JSON gets them times 10, the units used by the A4
    // page of 2100 x 2970.
    for (int title : {15, 22, 25, 30}) {
        const QByteArray json = R"j({
          "Units": "Native",
          "Page": {"PaperSize": "A4", "TopMargin": 100, "BottomMargin": 100, "LeftMargin": 100, "RightMargin": 100},
          "Components": [
            {"Class": "Band", "Name": "T", "BandType": "rbTitle", "Size": {"Height": )j" + QByteArray::number(title * 10) + R"j(},
             "Frame": {"DrawBottom": true}},
            {"Class": "Band", "Name": "D", "BandType": "rbDetail", "Size": {"Height": 80}, "Color": "#E0E0FF"},
            {"Class": "DBText", "Name": "N", "Parent": "D", "DataSet": "rows", "DataField": "N"}
          ]})j";
        brdemo::Layout layout = brtest::PlainLayout(json, data);
        layout.Report->ShowProgress = false;
        TBRPreview preview;
        preview.resize(700, 600);
        // The preview gets the report's printer through OnPreview instead of opening a preview
        // window of its own.
        layout.Report->OnPreview = [&preview](TBRPrinter* printer) { preview.AttachPrinter(printer); };
        layout.Report->Preview();
        layout.Report->WaitForJob();
        QCoreApplication::processEvents();
        ASSERT_NE(preview.Printer(), nullptr);
        const std::unique_ptr<TBRMetafile> page = preview.Printer()->GetPage(1);
        ASSERT_TRUE(page);
        // The line is the title band's last row of the stored page.
        const int lineRow = preview.Printer()->YPos(100 + title * 10) - 1;
        // A zoom of 0 here stands for ZoomToFit, which the failure message marks as "(fit)".
        for (int zoom : {33, 50, 55, 60, 67, 0}) {
            if (zoom)
                preview.SetZoom(zoom);
            else
                preview.ZoomToFit();
            const QImage shot = preview.Image()->grab().toImage();
            // s is image pixels per stored page pixel, taken from the grabbed height without the
            // border.
            const double s = static_cast<double>(shot.height() - TBRPreviewImage::Border) / page->Height();
            // The centre of the line's row, scaled and shifted past the frame, gives the image row
            // where the line should fall.
            const int y = TBRPreviewImage::FrameWidth + static_cast<int>((lineRow + 0.5) * s);
            int lost = 0;
            // Every seventh column across the second quarter of the width counts as lost when none
            // of rows y - 1, y and y + 1 is darker than grey 100.
            for (int x = shot.width() / 4; x < shot.width() / 2; x += 7) {
                bool dark = false;
                for (int dy = -1; dy <= 1; ++dy)
                    dark = dark || qGray(shot.pixel(x, y + dy)) < 100;
                lost += !dark;
            }
            EXPECT_EQ(lost, 0) << "title " << title << " mm, zoom " << preview.Zoom() << (zoom ? "" : " (fit)");
        }
        // The standard preview's thumbnails draw the page the same way, smaller.
        for (int width : {90, 120, 160}) {
            const double s = static_cast<double>(width) / page->Width();
            // The thumbnail keeps the page's aspect ratio: the height is scaled by the same factor
            // as the width.
            QImage thumb(width, static_cast<int>(page->Height() * s), QImage::Format_RGB32);
            thumb.fill(Qt::white);
            {
                QPainter painter(&thumb);
                page->Draw(painter, thumb.rect());
            }
            const int y = static_cast<int>((lineRow + 0.5) * s);
            bool dark = false;
            for (int dy = -1; dy <= 1; ++dy)
                dark = dark || qGray(thumb.pixel(width / 3, y + dy)) < 100;
            EXPECT_TRUE(dark) << "title " << title << " mm, thumbnail " << width << " pixels wide";
        }
        // Detaching ends each pass before the next title height builds a new report and printer.
        preview.AttachPrinter(nullptr);
    }
}

TEST(BRPreview, ANotYetStoredPageShowsWhenThePrinterAnnouncesIt)
{
    auto f = NoMachinePrinters();
    TBRPrinter p;
    TBRPreview v;
    std::vector<int> available, progress;
    v.OnPageAvailable = [&](TBRPreview* sender, int n) {
        EXPECT_EQ(sender, &v);
        available.push_back(n);
    };
    v.OnProgressUpdate = [&](TBRPreview*, int percent) { progress.push_back(percent); };
    // The job is already running when the preview attaches, and no page exists yet.
    p.BeginDoc();
    v.AttachPrinter(&p);
    EXPECT_FALSE(v.Image()->HasPage());
    DrawPage(p, 1);
    DrawPage(p, 2);
    DrawPage(p, 3); // pages 1 and 2 are stored, 3 is in hand
    // Progress is announced once, so the preview reports exactly one value.
    p.SetProgress(40);
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownText(v), QStringLiteral("Seite 1"));
    // Page 3 is still in hand and not stored, so selecting it shows no page yet.
    v.SetPageNumber(3);
    EXPECT_FALSE(v.Image()->HasPage());
    // Starting page 4 stores page 3, and after the event loop runs the preview shows it.
    DrawPage(p, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownText(v), QStringLiteral("Seite 3"));
    // EndDoc stores the last page, so announcements cover all four pages in order.
    p.EndDoc();
    QCoreApplication::processEvents();
    EXPECT_EQ(available, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(progress, std::vector<int>{40});
}

TEST(BRPreview, PagesAppearWhileAWorkerGeneratesThem)
{
    auto f = NoMachinePrinters();
    TBRPrinter p;
    TBRPreview v;
    std::vector<int> available;
    bool shownAtFirstAnnouncement = false;
    v.OnPageAvailable = [&](TBRPreview*, int n) {
        // Records whether page 1 was already on display when the first announcement arrived.
        if (available.empty())
            shownAtFirstAnnouncement = ShownText(v) == QStringLiteral("Seite 1");
        available.push_back(n);
    };
    p.BeginDoc();
    v.AttachPrinter(&p); // before page 1 exists
    // Atomic because the worker writes it while the main thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= 6; ++i) {
            DrawPage(p, i);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        p.EndDoc();
        done = true;
    });
    QElapsedTimer t;
    t.start();
    // The main thread keeps processing events until the worker is done and six pages were
    // announced, giving up after 20 seconds.
    while ((!done || available.size() < 6) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Join before the final pass, so no drawing overlaps the last checks.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownAtFirstAnnouncement);
    EXPECT_EQ(available, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    v.SetPageNumber(6);
    EXPECT_EQ(ShownText(v), QStringLiteral("Seite 6"));
}

TEST(BRPreview, DetachingReleasesThePrinterAndCancelsABusyJob)
{
    auto f = NoMachinePrinters();
    TBRPrinter busy, other;
    int afterPreview = 0;
    // Counts how often the printer reports that its preview has ended.
    busy.AfterPreview = [&](TBRPrinter*) { ++afterPreview; };
    busy.BeginDoc();
    DrawPage(busy, 1);
    QTreeWidget outline;
    auto v = std::make_unique<TBRPreview>();
    v->SetOutline(&outline);
    v->AttachPrinter(&busy);
    EXPECT_TRUE(busy.Client());
    EXPECT_EQ(busy.PreviewControl(), v.get());
    // Attached again, the same printer keeps generating.
    v->AttachPrinter(&busy);
    EXPECT_FALSE(busy.Cancelled());
    EXPECT_EQ(afterPreview, 0);

    // Attaching another printer cancels the busy one, clears its client and preview control, and
    // ends its preview once.
    v->AttachPrinter(&other);
    EXPECT_TRUE(busy.Cancelled());
    EXPECT_FALSE(busy.Client());
    EXPECT_EQ(busy.PreviewControl(), nullptr);
    EXPECT_EQ(afterPreview, 1);
    EXPECT_TRUE(other.Client());

    // The outline view goes to the printer attached.
    other.PageList().Outline().Add({QStringLiteral("Kapitel"), 0, QRect(), 1, 7});
    // SetOutline fills the tree from the printer attached, here with the one entry added to
    // other's page list.
    v->SetOutline(&outline);
    EXPECT_EQ(outline.topLevelItemCount(), 1);

    // Destroying the preview detaches its printer just as attaching another one does.
    v.reset(); // destroying detaches too
    EXPECT_FALSE(other.Client());
    EXPECT_EQ(other.PreviewControl(), nullptr);
}

TEST(BRPreview, MouseActionsReachThePreviewsHandlers)
{
    ShownJob job(1);
    TBRPreview& v = job.v;
    v.resize(1200, 1300);
    v.SetZoom(50);
    QStringList log;
    // Maps the sender to a label, so the log shows whether the image or the preview itself raised
    // the event.
    auto name = [&](QObject* s) { return s == &v ? QStringLiteral("preview") : s == v.Image() ? QStringLiteral("image") : QStringLiteral("?"); };
    v.OnMouseDown = [&](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        log << QStringLiteral("down %1 %2 %3,%4").arg(name(s)).arg(b == Qt::LeftButton ? "left" : "right").arg(x).arg(y);
    };
    v.OnMouseUp = [&](QObject* s, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        log << QStringLiteral("up %1 %2,%3").arg(name(s)).arg(x).arg(y);
    };
    v.OnMouseMove = [&](QObject* s, Qt::KeyboardModifiers, int x, int y) {
        log << QStringLiteral("move %1 %2,%3").arg(name(s)).arg(x).arg(y);
    };
    v.OnClick = [&](QObject* s) { log << QStringLiteral("click %1").arg(name(s)); };
    v.OnDblClick = [&](QObject* s) { log << QStringLiteral("dblclick %1").arg(name(s)); };

    // Left press and release on the image give down, up and then click; the right button on the
    // viewport is reported with the preview as sender and gives no click.
    Send(v.Image(), QEvent::MouseButtonPress, {10, 20});
    Send(v.Image(), QEvent::MouseButtonRelease, {10, 20});
    Send(v.Image(), QEvent::MouseMove, {30, 40});
    Send(v.viewport(), QEvent::MouseButtonPress, {3, 4}, Qt::RightButton);
    Send(v.viewport(), QEvent::MouseButtonRelease, {3, 4}, Qt::RightButton);
    // A double click is logged as dblclick followed by a down at the same point.
    Send(v.Image(), QEvent::MouseButtonDblClick, {7, 8});
    EXPECT_EQ(log, (QStringList{"down image left 10,20", "up image 10,20", "click image", "move image 30,40",
                                "down preview right 3,4", "up preview 3,4", "dblclick image", "down image left 7,8"}));
}

TEST(BRPreview, LinkAreasGiveHyperlinkEventsAndOnlySafeLinksOpen)
{
    ShownJob job(1);
    TBRPrinter& p = job.p;
    TBRPreview& v = job.v;
    v.SetZoom(200);
    TBRPreviewImage* image = v.Image();
    // Page pixels at 100 %: at 200 % the area covers image pixels 201..301 and
    // 201..241 (the frame is pixel 0; halves round to even).
    image->SetLinks({{QRect(100, 100, 51, 21), QStringLiteral("EXT:https://example.org/a")}});
    QStringList events;
    bool handle = false;
    // The callback checks the sender is the printer and that handled starts false; it sets handled
    // from handle so each case decides whether the event consumes the link.
    v.SetOnHyperlink([&](TBRPrinter* sender, TBRHyperlinkEventType t, const QString& link, bool& handled) {
        EXPECT_EQ(sender, &p);
        EXPECT_FALSE(handled);
        static const char* names[] = {"over", "away", "goto", "newwindow"};
        // The names are indexed by the event type, so their order must follow the event type
        // values.
        events << QStringLiteral("%1 %2").arg(QLatin1String(names[t]), link);
        handled = handle;
    });
    // 199 lies left of the area that starts at 201, so no link is reported there.
    Send(image, QEvent::MouseMove, {199, 230});
    EXPECT_FALSE(image->OverLink());
    Send(image, QEvent::MouseMove, {201, 230});
    EXPECT_TRUE(image->OverLink());
    EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor);
    // (301, 241) is the area's last pixel and still a link; 303 is outside, so an away event
    // follows with an empty link.
    Send(image, QEvent::MouseMove, {301, 241});
    Send(image, QEvent::MouseMove, {303, 241});
    EXPECT_FALSE(image->OverLink());
    EXPECT_NE(image->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(events, (QStringList{"over EXT:https://example.org/a", "away "}));

    UrlCatcher urls;
    QStringList taken;
    // The handler for "page" receives the part of the link after that word, as in "2" for
    // INT:page2 and "7" for page7.
    RegisterBRLinkHandler(QStringLiteral("page"), [&](TBRPreviewImage* from, const QString& rest) {
        EXPECT_EQ(from, image);
        taken << rest;
    });
    struct Case {
        const char* link;
        bool handledByEvent;
        const char* opened; // "" = nothing opened
        const char* taken;  // "" = no handler called
    } cases[] = {
        {"EXT:https://example.org/a", false, "https://example.org/a", ""},
        {"ext:http://example.org/b", false, "http://example.org/b", ""},
        {"EXT:mailto:zeit@example.org", false, "mailto:zeit@example.org", ""},
        {"EXT:https://example.org/a", true, "", ""},
        {"EXT:file:///bin/sh", false, "", ""},
        {"EXT:/usr/bin/xterm", false, "", ""},
        {"EXT:page9", false, "", ""},
        {"INT:page2", false, "", "2"},
        {"INT:elsewhere", false, "", ""},
        {"page7", false, "", "7"},
        {"https://example.org/c", false, "https://example.org/c", ""},
        {"calc.exe", false, "", ""},
    };
    for (const Case& c : cases) {
        urls.opened.clear();
        taken.clear();
        events.clear();
        handle = c.handledByEvent;
        image->SetLinks({{QRect(100, 100, 51, 21), QString::fromLatin1(c.link)}});
        // Moving onto the link first makes the over event events[0], so the click's goto event is
        // events[1].
        Send(image, QEvent::MouseMove, {250, 230});
        Send(image, QEvent::MouseButtonPress, {250, 230});
        Send(image, QEvent::MouseButtonRelease, {250, 230});
        Send(image, QEvent::MouseMove, {5, 5});
        EXPECT_EQ(urls.opened, QString::fromLatin1(c.opened).isEmpty() ? QStringList() : QStringList{QString::fromLatin1(c.opened)})
            << c.link;
        EXPECT_EQ(taken, QString::fromLatin1(c.taken).isEmpty() ? QStringList() : QStringList{QString::fromLatin1(c.taken)})
            << c.link;
        EXPECT_EQ(events.value(1), QStringLiteral("goto ") + QString::fromLatin1(c.link));
    }
    // Unregistering the "page" handler keeps its captured references from outliving this test.
    UnregisterBRLinkHandler(QStringLiteral("page"));

    // Without a hyperlink handler nothing is followed.
    v.SetOnHyperlink(nullptr);
    urls.opened.clear();
    image->SetLinks({{QRect(100, 100, 51, 21), QStringLiteral("EXT:https://example.org/a")}});
    Send(image, QEvent::MouseMove, {250, 230});
    Send(image, QEvent::MouseButtonRelease, {250, 230});
    EXPECT_TRUE(urls.opened.isEmpty());
}

#include "test_preview.moc"
