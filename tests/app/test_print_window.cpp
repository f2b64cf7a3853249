// The print window and the results report on a seeded data folder: the SQL
// of each rule, the rows of every choice and order, the texts printed, the
// group key, zoom, the preview's printer freed at each new query, print and
// export (PDF printer, no printer, PDF files checked with the PDF tools),
// the empty difference box on the page and in the PDF, and screenshots.
#include "tests/app/main_window_fixture.h"
#include "tests/app/print_fixture.h"
#include "tests/app/screens.h"
#include "tests/report/pdf_test_util.h"
#include "tests/report/printer_test_util.h"

#include "platform/printer.h"
#include "report/progress_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QCryptographicHash>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using qvtest::PrintWindowTest;

const QString kSelect = QStringLiteral("select * from sportler s,units u ");

// Walks one window through athlete, sort and group choices and checks the three query lines after
// each, so each expectation depends on the choices made before it.
TEST_F(PrintWindowTest, TheSqlLinesOfEachRule)
{
    Show();
    // Shown fresh, the window reports on the current athlete, key 1, with no order, so the third
    // line is empty.
    EXPECT_EQ(Sql(), (QStringList{kSelect, QStringLiteral("where s.ID = 1 and u.REF_ID = s.ID"), QString()}));
    // Sort entry 2 orders by the second gate time; the athlete filter in the where line stays as
    // it was.
    ChooseSort(2);
    EXPECT_EQ(Sql(), (QStringList{kSelect, QStringLiteral("where s.ID = 1 and u.REF_ID = s.ID"),
                                  QStringLiteral("order by flZeit2")}));
    ChooseGroup(0); // "alle": no condition, two blanks before the join
    EXPECT_EQ(Sql(), (QStringList{kSelect, QStringLiteral("where  s.ID = u.REF_ID"), QStringLiteral("order by flZeit2")}));
    // Choosing a group turns the group list on; choosing the athlete again below turns it off.
    EXPECT_TRUE(window->GroupList->isEnabled());
    // With a group the where line starts with the group's condition, and the join term flips its
    // operands compared with the athlete form.
    ChooseGroup(2);
    EXPECT_EQ(Sql(), (QStringList{kSelect, QStringLiteral("where s.Gruppe = 2 and s.ID = u.REF_ID"),
                                  QStringLiteral("order by flZeit2")}));
    // GroupCondition holds only the prefix with its trailing "and"; the where line appends the
    // join term to it.
    EXPECT_EQ(window->GroupCondition, QStringLiteral("s.Gruppe = 2 and"));
    // Sort 0 drops the order line but keeps the group filter.
    ChooseSort(0);
    EXPECT_EQ(Sql(), (QStringList{kSelect, QStringLiteral("where s.Gruppe = 2 and s.ID = u.REF_ID"), QString()}));
    // Sort 5 is set only so the next step can show that choosing the athlete resets the sort to 0.
    ChooseSort(5);
    // Back to the current athlete: group "alle", sort "-/-" and no order.
    ChooseAthlete();
    EXPECT_EQ(Sql(), (QStringList{kSelect, QStringLiteral("where s.ID = 1 and u.REF_ID = s.ID"), QString()}));
    EXPECT_EQ(window->SortIndex(), 0);
    EXPECT_TRUE(window->SortClause.isEmpty());
    EXPECT_TRUE(window->GroupCondition.isEmpty());
    EXPECT_EQ(window->GroupList->currentIndex(), 0);
    EXPECT_FALSE(window->GroupList->isEnabled());

    // No athlete selected: the key reads as 0 and the report has no rows.
    window->hide();
    DataModule->Athletes->Close();
    // Show runs again after the hide, so the query is rebuilt from the closed table rather than
    // kept from the last showing.
    Show();
    EXPECT_EQ(Sql(), (QStringList{kSelect, QStringLiteral("where s.ID = 0 and u.REF_ID = s.ID"), QString()}));
    EXPECT_EQ(Rows(), QStringList());
}

// Runs each group and sort pair in turn on one window and compares the ordered "name time" keys of
// the report rows.
TEST_F(PrintWindowTest, RowsOfEveryChoiceAndOrder)
{
    struct Case {
        int group;  // -1: the current athlete (Abel)
        int sort;
        QStringList rows;
    };
    // With sort 0 the rows come in the query's own order; any other sort orders them by that
    // gate's time, so sort 1 puts 1.05 before 1.111.
    const Case cases[] = {
        {-1, 0, {"Abel 1.111", "Abel 1.05", "Abel 12.34"}},
        {-1, 1, {"Abel 1.05", "Abel 1.111", "Abel 12.34"}},
        {-1, 2, {"Abel 1.111", "Abel 1.05", "Abel 12.34"}},
        {-1, 3, {"Abel 1.111", "Abel 1.05", "Abel 12.34"}},
        {-1, 4, {"Abel 1.05", "Abel 1.111", "Abel 12.34"}}, // no gate 4 comes first
        {-1, 5, {"Abel 1.111", "Abel 1.05", "Abel 12.34"}},
        {1, 1, {"Abel 1.05", "Abel 1.111", "Claus 1.15", "Claus 1.3", "Abel 12.34"}},
        {2, 2, {"Berg 0.95", "Berg 1.2"}},
        {0, 1, {"Berg 0.95", "Abel 1.05", "Abel 1.111", "Claus 1.15", "Berg 1.2", "Claus 1.3", "Dorn 1.4", "Abel 12.34"}},
        // By the third stage: the run without gate 3 (0) first.
        {0, 3, {"Berg 1.2", "Berg 0.95", "Abel 1.111", "Claus 1.15", "Abel 1.05", "Claus 1.3", "Dorn 1.4", "Abel 12.34"}},
        {0, 5, {"Berg 0.95", "Abel 1.111", "Claus 1.15", "Berg 1.2", "Abel 1.05", "Claus 1.3", "Dorn 1.4", "Abel 12.34"}},
    };
    Show();
    for (const Case& c : cases) {
        if (c.group < 0)
            ChooseAthlete();
        else
            ChooseGroup(c.group);
        ChooseSort(c.sort);
        // The message names the pair, because the loop keeps going after a failed case.
        EXPECT_EQ(Rows(), c.rows) << "group " << c.group << " sort " << c.sort;
    }
    // Without an order every run of the choice is there.
    ChooseSort(0);
    // Without an order line the row order is not fixed, so both lists are sorted before they are
    // compared.
    QStringList all = Rows();
    all.sort();
    QStringList seeded = qvtest::kSeedRuns;
    seeded.sort();
    // Group 0 ("alle") must give every seeded run exactly once.
    EXPECT_EQ(all, seeded);
    // Group 1 keeps only the runs of that group's two athletes.
    ChooseGroup(1);
    all = Rows();
    all.sort();
    EXPECT_EQ(all, (QStringList{"Abel 1.05", "Abel 1.111", "Abel 12.34", "Claus 1.15", "Claus 1.3"}));
}

// Checks the exact printed texts in drawing order: the heading, the column captions, then the
// cells of each row.
TEST_F(PrintWindowTest, PrintedTextsOfARowAndTheTitleLine)
{
    Show();
    // Sort 1 fixes the row order, so the slices of the text list below line up with known runs.
    ChooseSort(1);
    // Gate times cut to five characters; differences as their field gives them.
    const QStringList texts = AllTexts();
    const QStringList head{QStringLiteral("Auswertung"), QStringLiteral("Name"), QStringLiteral("Vorname"),
                           QStringLiteral("Etappe 1"), QStringLiteral("Etappe 2"), QStringLiteral("Etappe 3"),
                           QStringLiteral("Etappe 4"), QStringLiteral("Etappe 5")};
    // The report heading and the seven column captions come first, with no group line for the
    // current athlete.
    EXPECT_EQ(texts.mid(0, head.size()), head);
    // Dropping the eight heading texts leaves only row cells. A full row has eleven: two names,
    // five gate times and four differences.
    const QStringList rows = texts.mid(head.size());
    EXPECT_EQ(rows.mid(0, 10), (QStringList{"Abel", "Anna", "1.05", "2.5", "3.75", "0", "6.25", "1.45", "1.25", "Abel"}))
        << "the run without gate 4 has neither the third nor the fourth difference";
    // The third row starts at index 20, because the first row prints nine texts and the second row
    // prints a full eleven.
    EXPECT_EQ(rows.mid(20), (QStringList{"Abel", "Anna", "12.34", "25.5", "60.12", "123.4", "130", "13.154", "34.625",
                                         "63.331", "6.544"}));

    // A group report has its title line; "alle" and the current athlete have none.
    ChooseGroup(2);
    // A group's report prints "Gruppe: " with the group's name right after the heading.
    EXPECT_EQ(AllTexts().mid(0, 2), (QStringList{"Auswertung", "Gruppe: Senioren"}));
    ChooseGroup(0);
    // With "alle" the second text is already the first column caption.
    EXPECT_EQ(AllTexts().mid(0, 2), (QStringList{"Auswertung", "Name"}));
    ChooseGroup(1);
    EXPECT_EQ(AllTexts().mid(0, 2), (QStringList{"Auswertung", "Gruppe: Jugend"}));
    // Shown again, "Gruppe" still chosen: the current athlete's report has no
    // group line, though the group condition is kept.
    window->hide();
    Show();
    // The selection is still the group choice it had before the hide, while the list is back at
    // "alle".
    EXPECT_EQ(window->SelectionIndex(), 1);
    EXPECT_EQ(window->GroupList->currentText(), QStringLiteral("alle"));
    // The where line is the athlete's own, so the kept selection does not reach the query.
    EXPECT_EQ(Sql().value(1), QStringLiteral("where s.ID = 1 and u.REF_ID = s.ID"));
    EXPECT_EQ(AllTexts().mid(0, 2), (QStringList{"Auswertung", "Name"}));
}

// Seeds group keys that no longer match the list positions, so a test can tell choosing by a row's
// key from choosing by the entry index.
class GroupKeysTest : public PrintWindowTest {
protected:
    void Seed() override
    {
        // The usual seed first; the statements below then change its group table and one athlete.
        qvtest::SeedResults(folder);
        // Keys no longer 1, 2, 3 in table order: Jugend goes, Masters (3) and Kinder (4) come.
        Exec(QStringLiteral("delete from BGruppen where Bezeichnung = 'Jugend'"));
        Exec(QStringLiteral("insert into BGruppen (Bezeichnung) values ('Masters')"));
        Exec(QStringLiteral("insert into BGruppen (Bezeichnung) values ('Kinder')"));
        // Moving one athlete to key 4 gives the new "Kinder" group a run, while "Masters" has
        // none.
        Exec(QStringLiteral("update sportler set Gruppe = 4 where Name = 'Dorn'"));
    }
    void Exec(const QString& sql) { qvtest::ExecSql(folder, sql); }
};

// Entry i must pick the key of the i-th group row in table order. For example, entry 1 is Senioren
// with key 2, because key 1 was deleted.
TEST_F(GroupKeysTest, TheEntryPicksTheGroupOfItsRowInTableOrder)
{
    Show();
    // Four entries: "alle" and the three groups left in the table.
    ASSERT_EQ(window->GroupList->count(), 4);
    struct Case {
        int entry;
        QString name;
        QString condition;
        QStringList rows;
    } const cases[] = {
        {1, "Senioren", "s.Gruppe = 2 and", {"Berg 0.95", "Berg 1.2"}},
        {2, "Masters", "s.Gruppe = 3 and", {}},
        {3, "Kinder", "s.Gruppe = 4 and", {"Dorn 1.4"}},
    };
    for (const auto& c : cases) {
        ChooseGroup(c.entry);
        EXPECT_EQ(window->GroupList->currentText(), c.name);
        EXPECT_EQ(window->GroupCondition, c.condition);
        EXPECT_EQ(Rows(), c.rows) << c.name.toStdString();
        // Even the empty Masters report prints its group title line.
        EXPECT_EQ(AllTexts().value(1), QStringLiteral("Gruppe: ") + c.name);
    }
}

TEST_F(PrintWindowTest, ZoomStepsAndTheirLimits)
{
    // The fit zoom depends on the window's size, so the size is fixed before showing.
    window->resize(900, 700);
    Show();
    // Shown zoomed to fit: the whole page in view.
    const int fit = window->Preview->Zoom();
    EXPECT_EQ(window->Preview->ZoomState(), brZoomToFit);
    EXPECT_LT(fit, 150);
    // Each button step moves the zoom by exactly 10.
    window->ZoomInButton->click();
    EXPECT_EQ(window->Preview->Zoom(), fit + 10);
    window->ZoomOutButton->click();
    window->ZoomOutButton->click();
    EXPECT_EQ(window->Preview->Zoom(), fit - 10);
    // Starting from fit - 10 below 140, twenty steps down are more than enough to reach the floor.
    for (int i = 0; i < 20; ++i)
        window->ZoomOutButton->click();
    // The preview takes nothing below 2 %: the last step that fits stays.
    EXPECT_EQ(window->Preview->Zoom(), (fit - 10) % 10 < 2 ? (fit - 10) % 10 + 10 : (fit - 10) % 10);
    // Fit goes back to the exact fit value, not to a multiple of the step.
    window->FitButton->click();
    EXPECT_EQ(window->Preview->Zoom(), fit);
}

TEST_F(PrintWindowTest, EachNewQueryFreesThePagesOfTheLastPreview)
{
    Show();
    // QPointer turns null once the printer object is deleted, so it can watch for deletion without
    // owning it.
    QPointer<TBRPrinter> first = Shown();
    ASSERT_FALSE(first.isNull());
    ChooseSort(3);
    // Deletion is deferred; flushing the DeferredDelete events makes it happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    QPointer<TBRPrinter> second = Shown();
    ASSERT_FALSE(second.isNull());
    window->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull()) << "closing the window lets its pages go";
    // Once hidden, the preview holds no printer at all.
    EXPECT_EQ(window->Preview->Printer(), nullptr);
}

TEST_F(PrintWindowTest, PrintGoesToThePrinterOrSaysThereIsNone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    Show();
    ChooseGroup(0);
    // The preview's page count, compared below with the pages of the printed PDF.
    const int pages = Pages();
    {
        // The factory here makes PDF printers that write to the file; the braces end it before the
        // file is read.
        brtest::ScopedFactory pdf([file] { return std::make_unique<qv::PdfPlatformPrinter>(file); });
        window->PrintButton->click();
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QChar('\n')).toStdString();
    ASSERT_TRUE(QFile::exists(file));
    const QByteArray printed = brtest::ReadPdf(file, "printed");
    // pdfinfo pads the value after "Pages:" with blanks, so the search string carries that exact
    // padding.
    EXPECT_TRUE(brtest::RunPdfTool("pdfinfo", printed).out.contains(QByteArray("Pages:           ") + QByteArray::number(pages)));
    EXPECT_TRUE(brtest::PdfText(printed).contains(QStringLiteral("Claus")));
    // Printing does not consume or rebuild the preview's pages.
    EXPECT_EQ(Pages(), pages) << "the preview keeps its pages";

    QStringList calls;
    {
        brtest::ScopedFactory none([&calls] {
            // A printer that says it is unavailable and records any calls made on it into calls.
            auto p = std::make_unique<brtest::FakePrinter>();
            p->available = false;
            p->sink = &calls;
            return p;
        });
        window->PrintButton->click();
    }
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Es ist kein Drucker eingerichtet. Der Bericht lässt sich mit "
                                                           "\u201EExport *.pdf\u201C als PDF-Datei speichern.")});
    // An empty call list shows the window stopped before starting any job.
    EXPECT_EQ(calls, QStringList()) << "no job began";
    // After the refusal the controls are usable again.
    EXPECT_TRUE(window->ControlPanel->isEnabled());
}

// A fake printer that notes the name each job begins under.
class JobNamePrinter : public brtest::FakePrinter {
public:
    explicit JobNamePrinter(QStringList* names) : names_(names) {}
    // Records the title the job carries when the document begins, then lets the fake printer do
    // its own begin.
    void BeginDoc() override
    {
        names_->push_back(Title());
        FakePrinter::BeginDoc();
    }

private:
    // Not owned: the list passed in must outlive the printer.
    QStringList* names_;
};

TEST_F(PrintWindowTest, APrintJobCarriesANameAndTheWindowSaysItWentOut)
{
    Show();
    EXPECT_TRUE(window->JobStatus->text().isEmpty());
    QStringList names;
    // Every printer made in this test records its job name into names.
    brtest::ScopedFactory printers([&names] { return std::make_unique<JobNamePrinter>(&names); });
    struct Case {
        QString reportTitle, jobName;
    } const cases[] = {
        {QString(), QStringLiteral("Quorvelstange")},
        {QStringLiteral("Saisonauswertung"), QStringLiteral("Saisonauswertung")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jobName.toStdString());
        names.clear();
        report->Report->ReportTitle = c.reportTitle;
        // A long status time keeps the notice visible while the checks run.
        window->JobStatusMs = 60000;
        window->PrintButton->click();
        EXPECT_EQ(names, QStringList{c.jobName});
        EXPECT_EQ(report->Report->ReportTitle, c.reportTitle) << "the report keeps its own title";
        EXPECT_EQ(window->JobStatus->text(), QStringLiteral("Druckauftrag gesendet"));
        EXPECT_TRUE(window->JobStatus->isVisible());
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QChar('\n')).toStdString();

    // the word goes again after its moment
    window->JobStatusMs = 10;
    window->PrintButton->click();
    // qWaitFor keeps processing events for up to 10 s until the label is empty.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window->JobStatus->text().isEmpty(); }, 10000));
}

TEST_F(PrintWindowTest, ExportWritesAPdfOfThePreviewsPages)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "poppler-utils and qpdf are needed";
    QTemporaryDir dir;
    struct Case {
        int group;
        QStringList words;
    } const cases[] = {
        {-1, {"Abel", "Anna", "12.34", "123.4", "13.154"}},
        {0, {"Berg", "Claus", "Dieter", "0.95", "4.75"}},
    };
    Show();
    for (const Case& c : cases) {
        if (c.group >= 0)
            ChooseGroup(c.group);
        // Each case gets its own file, named after its group: export-1.pdf, then export0.pdf.
        const QString file = dir.filePath(QStringLiteral("export%1.pdf").arg(c.group));
        // PdfFileChooser stands in for the file dialog, so the export writes to whatever path it
        // returns.
        window->PdfFileChooser = [file] { return file; };
        window->ExportButton->click();
        const QByteArray pdf = brtest::ReadPdf(file, "export");
        ASSERT_FALSE(pdf.isEmpty()) << file.toStdString();
        // The PDF must have as many pages as the preview shows.
        EXPECT_TRUE(brtest::RunPdfTool("pdfinfo", pdf).out.contains(QByteArray("Pages:           ") + QByteArray::number(Pages())));
        const QString text = brtest::PdfText(pdf);
        for (const QString& w : c.words)
            EXPECT_TRUE(text.contains(w)) << w.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_TRUE(messages.texts().isEmpty());

    // A cancelled chooser writes nothing.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    // An empty path is what a cancelled dialog returns.
    window->PdfFileChooser = [] { return QString(); };
    window->ExportButton->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);

    // A file that cannot be written: the engine's error names it, and the window goes on.
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/x.pdf"));
    window->PdfFileChooser = [bad] { return bad; };
    window->ExportButton->click();
    // Exactly one message, and it carries the stop icon.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.messages()[0].stopIcon);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("The file \"") + bad + QStringLiteral("\" cannot be created: no such file or directory"));
    EXPECT_TRUE(window->ControlPanel->isEnabled());
    EXPECT_FALSE(window->JobRunning());
    // A later export to a writable path still works after the failure.
    const QString good = dir.filePath(QStringLiteral("again.pdf"));
    window->PdfFileChooser = [good] { return good; };
    window->ExportButton->click();
    EXPECT_FALSE(brtest::ReadPdf(good, "exported again").isEmpty());
}

// Frame pixels at the left edge of difference box `d` (1..4) in row `row` of
// a page drawn at `dpi`, `origin` pixels from the image's corner.
int BoxEdgePixels(const QImage& page, const TResultsReport& r, int row, int d, double dpi, QPoint origin)
{
    // dpi / 254 turns native units, 254 to the inch, into pixels; at 96 dpi one unit is about
    // 0.378 px.
    const double px = dpi / 254.0;
    TBRDBText* box = r.DifferenceTexts[d - 1];
    // The box's top sums the top margin, the title and column header bands, the detail rows above
    // it, and the box's offset within its band.
    const double top = r.Report->Page().NativeValue(TBRPage::ixTopMargin)
                       + r.TitleBand->Size().NativeValue(TBRBandSize::ixHeight)
                       + r.ColumnHeaderBand->Size().NativeValue(TBRBandSize::ixHeight)
                       + row * r.DetailBand->Size().NativeValue(TBRBandSize::ixHeight)
                       + box->Size().NativeValue(TBRPrintableSize::ixTop);
    const double left = r.Report->Page().NativeValue(TBRPage::ixLeftMargin) + box->Size().NativeValue(TBRPrintableSize::ixLeft);
    // Native positions are scaled and then shifted by the origin where the page starts in the
    // image.
    const int x0 = origin.x() + static_cast<int>(left * px), y0 = origin.y() + static_cast<int>(top * px);
    const int h = static_cast<int>(box->Size().NativeValue(TBRPrintableSize::ixHeight) * px);
    int dark = 0;
    // Scans eight columns around the left edge, over the middle half of the box height, so the
    // corners and the text beside the edge stay out of the count.
    for (int x = x0 - 4; x <= x0 + 3; ++x)
        for (int y = y0 + h / 4; y <= y0 + 3 * h / 4; ++y)
            dark += qGray(page.pixel(x, y)) < 128;
    return dark;
}

TEST_F(PrintWindowTest, TheEmptyDifferenceBoxHasNoFrameOnThePageNorInThePdf)
{
    if (!brtest::HavePdfTools())
        GTEST_SKIP() << "poppler-utils and qpdf are needed";
    // Abel's second run (row 1) has no gate 4: boxes 3 and 4 empty and unframed.
    Show();
    // Zoom 100 gives a stable image; its scale is then measured from the width below.
    window->Preview->SetZoom(100);
    // Lets the preview repaint at the new zoom before it is grabbed.
    QCoreApplication::processEvents();
    const QImage shown = window->Preview->Image()->grab().toImage();
    // The image's frame offsets the page from the grab's corner.
    const QPoint inside(TBRPreviewImage::FrameWidth, TBRPreviewImage::FrameWidth);
    // Pixels per inch on screen: the page's width in pixels (the grab less Border) divided by its
    // width in inches (native width / 254).
    const double screen = (shown.width() - TBRPreviewImage::Border) * 254.0 / report->Report->Page().NativeValue(TBRPage::ixWidth);
    for (int row : {0, 1})
        for (int d = 1; d <= 4; ++d)
            EXPECT_EQ(BoxEdgePixels(shown, *report, row, d, screen, inside) > 0, row == 0 || d < 3)
                << "preview, row " << row << " box " << d;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("boxes.pdf"));
    window->PdfFileChooser = [file] { return file; };
    window->ExportButton->click();
    // The rendered PDF is measured at 96 dpi with the page at the image's corner.
    const QImage printed = brtest::RenderPdf(brtest::ReadPdf(file, "boxes"));
    ASSERT_FALSE(printed.isNull());
    for (int row : {0, 1})
        for (int d = 1; d <= 4; ++d)
            EXPECT_EQ(BoxEdgePixels(printed, *report, row, d, 96, QPoint()) > 0, row == 0 || d < 3)
                << "PDF, row " << row << " box " << d;
}

TEST_F(PrintWindowTest, ScreenshotsOfTheCurrentAthleteAndAGroup)
{
    window->resize(900, 700);
    Show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Druckvorschau"));
    // An empty path skips saving, so the checks still run without screenshots.
    if (const QString path = qvtest::ScreenshotPath(QStringLiteral("print-window-athlete.png")); !path.isEmpty()) {
        EXPECT_TRUE(window->grab().save(path));
    }
    ChooseGroup(1);
    ChooseSort(1);
    if (const QString path = qvtest::ScreenshotPath(QStringLiteral("print-window-group.png")); !path.isEmpty()) {
        EXPECT_TRUE(window->grab().save(path));
    }
    // Group 1 sorted by the first gate fits on one page.
    EXPECT_EQ(Pages(), 1);
}

} // namespace

// About 300 pages of Abel's runs (and the seeded runs of the others).
// The stored pages of the results report, byte for byte as the engine made
// them before its text measures were cached (the digests of the test
// machine's fonts), for every athlete and for one.
class ResultsPageBytesTest : public PrintWindowTest {
protected:
    // Adds batches of 240 and 170 runs to the seed, so both reports run to several pages.
    void Seed() override
    {
        qvtest::SeedResults(folder);
        qvtest::AddManyRuns(folder, 1, 240);
        qvtest::AddManyRuns(folder, 3, 170);
    }
    // Hashes the bytes of every stored page in order with SHA-256. It reports the page count and
    // the first 32 hex digits, so a change in any page or in the count changes the string.
    QString Digest() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (int n = 1; n <= Pages(); ++n)
            hash.addData(Shown()->GetPage(n)->Bytes());
        return QStringLiteral("%1 pages %2").arg(Pages()).arg(QString::fromLatin1(hash.result().toHex().left(32)));
    }
};

TEST_F(ResultsPageBytesTest, StayTheSame)
{
    Show();
    // Both the page count and the hash must match.
    EXPECT_EQ(Digest().toStdString(), "8 pages 6a5be29d33ce5413518c68d86257f06a") << "the current athlete";
    ChooseGroup(0);
    EXPECT_EQ(Digest().toStdString(), "14 pages b82611b7d6eeafc17cda912a21c13859") << "every athlete";
}

// Choosing a group queries twice: the first job may run on for pages before
// the second query cancels it, and the pages shown must not depend on how
// far it got.
TEST_F(ResultsPageBytesTest, StayTheSameWhenTheFirstJobOfAChoiceRanOnBeforeItWasCancelled)
{
    Show();
    // Worker: the first job of the choice holds at the end of page 3 until it
    // is cancelled.
    std::atomic<bool> holding{false};
    // Runs on the worker at each page end. Only the first job to reach page 3 holds, because
    // exchange returns the old flag. It spins until that job is cancelled.
    report->Report->OnEndPage = [&holding](TBandRep* r) {
        if (r->PageNumber() != 3 || holding.exchange(true))
            return;
        while (!r->Cancelled())
            QThread::msleep(1);
    };
    // Choosing "Gruppe" starts the first job of the choice.
    window->SetSelectionIndex(1);
    window->SelectionClick();
    // The main thread pumps events until the worker is held at page 3.
    while (!holding)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Switching to "alle" starts the second query, which cancels the held job and so frees the
    // worker.
    window->GroupList->setCurrentIndex(0);
    window->GroupListChange();
    Finish();
    // Cleared after Finish so no later job calls into the lambda, whose captured flag lives only
    // in this test.
    report->Report->OnEndPage = nullptr;
    // Same digest as the undisturbed "alle" report, however far the cancelled job got.
    EXPECT_EQ(Digest().toStdString(), "14 pages b82611b7d6eeafc17cda912a21c13859");
}

class LongReportTest : public PrintWindowTest {
protected:
    void Seed() override
    {
        qvtest::SeedResults(folder);
        // A batch of 9300 runs makes the preview long enough that clicks land while it still
        // generates.
        qvtest::AddManyRuns(folder, 1, 9300);
    }
    // Until the preview has stored `n` pages (false when it ended before).
    bool UntilPages(int n)
    {
        // Waits for events while a job runs and the shown printer has fewer than n pages. A true
        // result means the pages came while the job was still busy.
        while (report->Report->Busy() && (!Shown() || Shown()->PagesDone() < n))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return report->Report->Busy();
    }
    // The user picks group list entry `i`.
    void Pick(int i)
    {
        window->GroupList->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, so the signal is emitted here as a user's
        // pick would.
        emit window->GroupList->activated(i);
    }
    // The rows the query `sql` gives, keyed as the page rows are.
    QStringList ExpectedRows(const QStringList& sql)
    {
        // Runs the same SQL lines in a query of its own on the folder, outside the report.
        qv::TQuery q(nullptr, QStringLiteral("Check"));
        q.DatabaseName = folder;
        for (const QString& l : sql)
            q.SQL.Add(l);
        q.Open();
        QStringList keys;
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("Name"))->AsString() + QLatin1Char(' ')
                        + q.FieldByName(QStringLiteral("FlZeit1"))->AsString().left(5);
        return keys;
    }
};

// A temporary folder of the test's own for the page stores.
class ScopedTempPath {
public:
    // Points TMPDIR at its own folder for its lifetime; the destructor puts the old value back.
    ScopedTempPath() : old_(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir_.path().toLocal8Bit()); }
    ~ScopedTempPath() { qputenv("TMPDIR", old_); }
    // Files starting with BRP in that folder are the preview's page stores.
    QStringList PageStores() const { return QDir(dir_.path()).entryList({QStringLiteral("BRP*")}, QDir::Files); }

private:
    // Built before the constructor body changes TMPDIR, so this folder itself lies in the original
    // temporary location.
    QTemporaryDir dir_;
    QByteArray old_;
};

TEST_F(LongReportTest, ClicksDuringALongPreviewEndWithThePreviewOfTheLastChoice)
{
    // Made before the window shows, so every page store of this test lands in its folder.
    ScopedTempPath temp;
    window->show(); // Abel's runs: about 300 pages
    // Each click while the last one's preview still generates, some at
    // once, some after its first pages.
    const std::function<void()> clicks[] = {
        [&] { window->Sort->button(3)->click(); },
        [&] { window->Selection->button(1)->click(); }, // "Gruppe", "alle"
        [&] { window->Sort->button(1)->click(); },
        [&] { Pick(1); },                               // "Jugend"
        [&] { window->Sort->button(4)->click(); },
        [&] { Pick(0); },
        [&] { Pick(1); },
        [&] { window->Sort->button(5)->click(); },
    };
    int busy = 0, n = 0;
    for (const auto& click : clicks) {
        // The 2nd, 4th, 6th and 8th clicks wait until the running preview has two pages; the
        // others come at once.
        if (n++ % 2)
            UntilPages(2);
        // Counts the clicks made while a job ran; all eight must count.
        busy += report->Report->Busy();
        click();
    }
    EXPECT_EQ(busy, static_cast<int>(std::size(clicks))) << "every click came while a preview generated";
    Finish();
    // The last group pick (entry 1) and the last sort button (5) decide the final query.
    EXPECT_EQ(Sql(), (QStringList{kSelect, QStringLiteral("where s.Gruppe = 1 and s.ID = u.REF_ID"),
                                  QStringLiteral("order by flZeit5")}));
    EXPECT_EQ(report->GroupTitle(), QStringLiteral("Gruppe: Jugend"));
    ASSERT_NE(Shown(), nullptr) << "no preview is shown";
    EXPECT_EQ(Shown()->State(), psFinished);
    EXPECT_GT(Pages(), 290);
    // The pages hold exactly the rows the final query gives, in its order.
    EXPECT_EQ(Rows(), ExpectedRows(Sql()));
    EXPECT_EQ(PageTexts(Pages()).value(0), QStringLiteral("Name")) << "a later page has the column header only";
    EXPECT_EQ(PageTexts(1).value(1), QStringLiteral("Gruppe: Jugend"));

    window->hide();
    // Flushes deferred deletes so the closed preview's stores are removed before the folder is
    // listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(temp.PageStores(), QStringList()) << "no page store is left once the window is closed";
}

TEST_F(LongReportTest, ExportWaitsForThePreviewAndLocksTheWindowUntilItEnds)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.pdf"));
    window->show();
    // At least one page exists while the preview is still running.
    ASSERT_TRUE(UntilPages(1));
    QPointer<TBRPrinter> preview = Shown();
    // While the export runs: the controls are off, closing waits, and the
    // progress form's Cancel ends the job.
    bool seen = false, panelEnabled = true, stillBusy = true;
    QTimer probe;
    probe.setInterval(5);
    // Fires every 5 ms inside the export's event loop and acts only once, the first time
    // Exporting() is true.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (seen || !report->Report->Exporting())
            return;
        seen = true;
        panelEnabled = window->ControlPanel->isEnabled();
        stillBusy = preview && preview->State() != psFinished;
        // A sort click, close and reject are all tried during the export; the checks below expect
        // each to have no effect.
        window->Sort->button(2)->click();
        window->close();
        window->reject();
        // Cancelling through the visible progress form ends the export job.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TBRProgressForm*>(w); form && form->isVisible())
                form->CancelButton()->click();
    });
    probe.start();
    window->PdfFileChooser = [file] { return file; };
    // The click returns only after the export ends, so the probe runs inside it.
    window->ExportButton->click();
    probe.stop();
    ASSERT_TRUE(seen);
    EXPECT_FALSE(panelEnabled);
    // The export began only after the preview had finished.
    EXPECT_FALSE(stillBusy) << "the preview ended before the export began";
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview, Shown());
    EXPECT_GT(preview->PageCount(), 290) << "the preview was waited for, not cancelled";
    EXPECT_EQ(window->SortIndex(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(file)) << "a cancelled export leaves no file";
    EXPECT_TRUE(window->ControlPanel->isEnabled());
    EXPECT_FALSE(window->JobRunning());
}

class PrintActionTest : public MainWindowTest {};

TEST_F(PrintActionTest, DruckenShowsThePrintWindowOverTheMainWindow)
{
    // A single athlete, so the current key is 1.
    Exec(QStringLiteral("insert into sportler (Name, Vorname, Geschl) values ('Abel', 'Anna', 0)"));
    Show();
    // Window and report live on the stack here, and the main window is pointed at this print
    // window.
    TPrintWindow print(*DataModule, form);
    TResultsReport results(*DataModule, &print);
    form->Windows.print = &print;
    EXPECT_TRUE(form->Actions.Print->isEnabled());
    EXPECT_EQ(form->Actions.Print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(form->Actions.Print->text(), QStringLiteral("&Drucken"));
    bool shown = false, blocksMain = false;
    QString athleteLine;
    // singleShot(0) runs inside the modal loop that trigger enters; it records the state and
    // rejects so that trigger returns.
    QTimer::singleShot(0, [&] {
        shown = print.isVisible();
        blocksMain = QApplication::activeModalWidget() == &print && print.windowModality() == Qt::WindowModal;
        // The print query's where line, read while the window is up.
        athleteLine = DataModule->PrintQuery->SQL[1];
        print.reject();
    });
    form->Actions.Print->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(blocksMain);
    EXPECT_EQ(athleteLine, QStringLiteral("where s.ID = 1 and u.REF_ID = s.ID"));
    // Closing through reject also releases the preview's printer.
    EXPECT_EQ(print.Preview->Printer(), nullptr) << "closed, the window keeps no pages";
}
