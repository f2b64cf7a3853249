// The standard preview window on a stored report of 12 pages and on a
// report's own preview job.
#include "report/preview.h"
#include "report/standard_preview.h"
#include "tests/common/temp_folder.h"
#include "tests/report/dialog_script.h"
#include "tests/report/report_test_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

using brtest::DialogScript;
using brtest::Innermost;
using brtest::PdfPages;
using brtest::StorePages;
using brtest::WaitFor;

namespace {

void Shot(QWidget* w, const char* name)
{
    // The picture is written only when the environment supplies a path.
    if (const QString path = qvtest::ScreenshotPath(QString::fromUtf8(name)); !path.isEmpty())
        w->grab().save(path);
}

class StandardPreview : public brtest::MetricTest {
protected:
    // Printing goes to a PDF printer writing into pdf, which PdfPages counts; dir and pdf are
    // declared before factory, so both exist when it is built.
    StandardPreview() : factory([this] { return std::make_unique<qv::PdfPlatformPrinter>(pdf); })
    {
        // The fixture's printer holds 12 stored pages, whose texts read "Seite 1" to "Seite 12".
        StorePages(printer, 12);
        // Clearing ShownTitle keeps a title from an earlier test out of this one.
        TBRStandardPreview::ShownTitle().clear();
    }

    // A form on the 12 pages, shown.
    std::unique_ptr<TBRStandardPreview> Show()
    {
        auto form = std::make_unique<TBRStandardPreview>(printer);
        form->show();
        // Processing events lets the shown form finish setting itself up before the test reads it.
        QCoreApplication::processEvents();
        return form;
    }

    static void Answer(const QString& text, bool confirm = true)
    {
        // The hook stands in for the input prompt: it fills in text and returns confirm, as if OK
        // or Cancel had been pressed.
        qv::SetInputHook([text, confirm](const QString&, const QString&, QString& value) {
            value = text;
            return confirm;
        });
    }

    QTemporaryDir dir;
    QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    brtest::ScopedFactory factory;
    TBRPrinter printer;
    qvtest::MessageRecorder messages;
};

} // namespace

TEST_F(StandardPreview, GoToPageAnswers)
{
    auto form = Show();
    QString caption, prompt, offered;
    // Records what the form offers in its page prompt and answers page 7.
    qv::SetInputHook([&](const QString& c, const QString& p, QString& value) {
        caption = c;
        prompt = p;
        offered = value;
        value = QStringLiteral("7");
        return true;
    });
    form->Button(QStringLiteral("GotoPageButton"))->click();
    EXPECT_EQ(caption, QStringLiteral("Select a page from 1 to 12"));
    EXPECT_EQ(prompt, QStringLiteral("Go to page >>"));
    EXPECT_EQ(offered, QStringLiteral("1"));
    EXPECT_EQ(form->BRPreview()->PageNumber(), 7);
    EXPECT_EQ(form->StatusText(1), QStringLiteral("Page 7 of 12"));
    EXPECT_EQ(form->ThumbGrid()->currentIndex().row(), 6);
    const struct {
        const char* answer;
        bool confirm;
        int page;
    } cases[] = {{"0", true, 1}, {"7", true, 7}, {"13", true, 1}, {"x", true, 1}, {"12", true, 12}, {"3", false, 12}};
    for (const auto& c : cases) {
        Answer(QString::fromUtf8(c.answer), c.confirm);
        form->Button(QStringLiteral("GotoPageButton"))->click();
        EXPECT_EQ(form->BRPreview()->PageNumber(), c.page) << c.answer;
    }
    // Removing the hook stops it answering prompts in later tests.
    qv::SetInputHook(nullptr);
}

TEST_F(StandardPreview, KeysAndPageButtons)
{
    auto form = Show();
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Keys go where a user's typing would: to the focused widget, or to the preview if nothing
        // has focus.
        QWidget* target = form->focusWidget() ? form->focusWidget() : form->BRPreview();
        QTest::keyClick(target, static_cast<Qt::Key>(k), m);
        return form->BRPreview()->PageNumber();
    };
    EXPECT_EQ(key(Qt::Key_PageDown), 2);
    EXPECT_EQ(key(Qt::Key_End), 12);
    EXPECT_EQ(key(Qt::Key_PageDown), 12); // stays on the last page
    EXPECT_EQ(key(Qt::Key_PageUp), 11);
    // Ctrl+PageUp jumps to the first page and Ctrl+PageDown to the last.
    EXPECT_EQ(key(Qt::Key_PageUp, Qt::ControlModifier), 1);
    EXPECT_EQ(key(Qt::Key_PageUp), 1);
    EXPECT_EQ(key(Qt::Key_PageDown, Qt::ControlModifier), 12);
    EXPECT_EQ(key(Qt::Key_Home), 1);
    // Keys reach the form first, also from the thumbnails.
    form->ThumbGrid()->setFocus();
    QTest::keyClick(form->ThumbGrid(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(form->BRPreview()->PageNumber(), 12);
    form->Button(QStringLiteral("FirstPage"))->click();
    // ToolButton2 after FirstPage leaves page 2, one step forward.
    form->Button(QStringLiteral("ToolButton2"))->click();
    EXPECT_EQ(form->BRPreview()->PageNumber(), 2);
    form->Button(QStringLiteral("LastPage"))->click();
    form->Button(QStringLiteral("PreviousPage"))->click();
    EXPECT_EQ(form->BRPreview()->PageNumber(), 11);
    // A thumbnail chosen by hand shows its page.
    form->ThumbGrid()->setCurrentIndex(form->ThumbGrid()->model()->index(4, 0));
    EXPECT_EQ(form->BRPreview()->PageNumber(), 5);
    EXPECT_EQ(form->StatusText(1), QStringLiteral("Page 5 of 12"));
    // Escape closes the form, which hides it.
    key(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(StandardPreview, ProgressPanel)
{
    auto form = Show();
    const struct {
        int value;
        const char* shown;
    } steps[] = {{0, ""}, {3, ""}, {5, "5%"}, {9, "5%"}, {10, "10%"}, {100, ""}};
    for (const auto& s : steps) {
        // The progress message goes straight to the preview widget, as the print job would send
        // it.
        TBRMessage m(BR_PROGRESS, s.value, nullptr);
        QCoreApplication::sendEvent(form->BRPreview(), &m);
        EXPECT_EQ(form->StatusText(0), QString::fromUtf8(s.shown)) << s.value;
    }
}

TEST_F(StandardPreview, SearchResults)
{
    auto form = Show();
    auto search = [&](const QString& text, bool matchCase) {
        // AskSearch replaces the search dialog; returning true counts as Search pressed.
        form->AskSearch = [=](QString& t, bool& mc) {
            t = text;
            mc = matchCase;
            return true;
        };
        form->Button(QStringLiteral("FindButton"))->click();
        QStringList lines;
        for (int i = 0; i < form->SearchResultBox()->count(); ++i)
            lines << form->SearchResultBox()->item(i)->text();
        return lines;
    };
    EXPECT_FALSE(form->SearchResultBox()->isEnabled());
    // Ignoring case, "seite 1" is found in "Seite 1" and in "Seite 10" to "Seite 12", one result
    // line per page.
    EXPECT_EQ(search(QStringLiteral("seite 1"), false),
              (QStringList{"Page 1", "Page 10", "Page 11", "Page 12"}));
    EXPECT_TRUE(form->SearchResultBox()->isEnabled());
    EXPECT_EQ(form->SearchTextLabel()->text(), QStringLiteral("seite 1"));
    // A click on a result goes to its page.
    QListWidget* box = form->SearchResultBox();
    // The third line is Page 11, so clicking its centre must move the preview there.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(2)).center());
    EXPECT_EQ(form->BRPreview()->PageNumber(), 11);
    Shot(form.get(), "preview-search.png");
    // With case kept, the lower-case s matches no page, and the list shows one disabled line.
    EXPECT_EQ(search(QStringLiteral("seite 1"), true), QStringList{"No matching text"});
    EXPECT_FALSE(form->SearchResultBox()->isEnabled());
    // A cancelled search changes nothing.
    form->AskSearch = [](QString&, bool&) { return false; };
    form->Button(QStringLiteral("FindButton"))->click();
    EXPECT_EQ(form->SearchResultBox()->item(0)->text(), QStringLiteral("No matching text"));
}

TEST_F(StandardPreview, SaveAndLoad)
{
    auto form = Show();
    qv::FileRequest asked;
    QString answer = dir.filePath(QStringLiteral("saved.brp"));
    // The chooser records the request and answers with whatever path answer holds at that moment.
    form->ChooseFile = [&](const qv::FileRequest& r) {
        asked = r;
        return qv::FileAnswer{answer, 0};
    };
    ASSERT_TRUE(form->Button(QStringLiteral("SaveReport"))->isEnabled());
    form->Button(QStringLiteral("SaveReport"))->click();
    EXPECT_EQ(asked.caption, QStringLiteral("Save report"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("BRP"));
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.filter, BRExportFilterLibrary().SaveDialogFilter());
    TBRPageList saved;
    saved.OpenFile(answer);
    EXPECT_EQ(saved.PageCount(), 12);
    // A file that cannot be made: the engine says so in English.
    answer = dir.filePath(QStringLiteral("no/folder/r3"));
    try {
        form->SaveClick();
        ADD_FAILURE() << "saved into a folder that is not there";
    } catch (const EBRError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The file \"") + answer + QStringLiteral("\" cannot be created: no such file or directory"));
    }

    // A name that does not exist, then a damaged file: the report stays.
    form->Button(QStringLiteral("LastPage"))->click();
    answer = dir.filePath(QStringLiteral("missing.brp"));
    form->Button(QStringLiteral("LoadReport"))->click();
    EXPECT_EQ(asked.caption, QStringLiteral("Load report"));
    EXPECT_EQ(asked.filter, QStringLiteral("Band report file (*.BRP)|*.BRP"));
    EXPECT_FALSE(asked.save);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("File does not exist")});
    answer = dir.filePath(QStringLiteral("junk.brp"));
    // 5000 'j' bytes are no page file: one message names the file, and the 12 pages and page 12
    // stay.
    ASSERT_TRUE(qvtest::WriteFile(answer, QByteArray(5000, 'j')));
    messages.clear();
    form->Button(QStringLiteral("LoadReport"))->click();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(answer)) << messages.texts()[0].toStdString();
    EXPECT_EQ(printer.PageCount(), 12);
    EXPECT_EQ(form->BRPreview()->PageNumber(), 12);
    ASSERT_TRUE(form->BRPreview()->Image()->HasPage());
    EXPECT_EQ(form->BRPreview()->Image()->Page()->Texts(), QStringList{QStringLiteral("Seite 12")});

    // A good file of 3 pages replaces the 12.
    {
        // Scoped so the 3-page file is complete and closed before it is loaded.
        TBRPrinter three;
        StorePages(three, 3);
        three.Save(dir.filePath(QStringLiteral("three.brp")));
    }
    answer = dir.filePath(QStringLiteral("three.brp"));
    form->Button(QStringLiteral("LoadReport"))->click();
    EXPECT_EQ(printer.PageCount(), 3);
    EXPECT_EQ(form->BRPreview()->PageNumber(), 1);
    EXPECT_EQ(form->BRPreview()->Image()->Page()->Texts(), QStringList{QStringLiteral("Seite 1")});
    EXPECT_EQ(form->StatusText(1), QStringLiteral("Page 1 of 3"));
    // After a load the third status panel holds the file path.
    EXPECT_EQ(form->StatusText(2), answer);
    EXPECT_EQ(form->ThumbGrid()->model()->rowCount(), 3);
    EXPECT_EQ(form->ThumbGrid()->currentIndex().row(), 0);
    EXPECT_TRUE(form->Button(QStringLiteral("Print"))->isEnabled());
    // Loading sets the global BRPreparedReportLoaded, which the report preview tests read.
    EXPECT_TRUE(BRPreparedReportLoaded);

    // Print after Load: the stored pages to the PDF printer.
    form->Button(QStringLiteral("Print"))->click();
    EXPECT_EQ(PdfPages(pdf), 3);
}

TEST_F(StandardPreview, SaveWaitsForTheLastPage)
{
    TBRPrinter busy;
    // BeginDoc and two NewPage calls leave page 1 stored and page 2 still open, so the job is
    // busy.
    busy.BeginDoc();
    busy.NewPage();
    busy.NewPage(); // page 1 stored, page 2 in hand
    TBRStandardPreview form(busy);
    form.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.Button(QStringLiteral("SaveReport"))->isEnabled());
    EXPECT_FALSE(form.Button(QStringLiteral("Print"))->isEnabled());
    bool asked = false;
    form.ChooseFile = [&](const qv::FileRequest&) {
        asked = true;
        return qv::FileAnswer{dir.filePath(QStringLiteral("half.brp")), 0};
    };
    // While the job is busy, SaveClick returns without asking for a file and writes nothing.
    form.SaveClick();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("half.brp"))));
    // EndDoc finishes the job; WaitFor polls until the form sees it and enables Save.
    busy.EndDoc();
    ASSERT_TRUE(WaitFor([&] { return form.Button(QStringLiteral("SaveReport"))->isEnabled(); }));
    EXPECT_TRUE(form.Button(QStringLiteral("Print"))->isEnabled());
    EXPECT_EQ(form.ThumbGrid()->model()->rowCount(), 2);
    EXPECT_EQ(form.StatusText(1), QStringLiteral("Page 1 of 2"));
}

TEST_F(StandardPreview, ThumbnailsDrawOnlyWhatIsSeen)
{
    TBRPrinter many;
    // With 1000 pages, the preview must fetch only the thumbnails in view: fewer than 20 at first,
    // and under 40 in all after jumping to the last page.
    StorePages(many, 1000);
    TBRStandardPreview form(many);
    form.resize(900, 700);
    form.show();
    QCoreApplication::processEvents();
    form.ThumbGrid()->viewport()->repaint();
    const int first = form.ThumbnailsFetched();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 20);
    form.Button(QStringLiteral("LastPage"))->click();
    form.ThumbGrid()->viewport()->repaint();
    EXPECT_EQ(form.ThumbGrid()->currentIndex().row(), 999);
    EXPECT_LT(form.ThumbnailsFetched(), 40);
    Shot(&form, "preview-thumbnails.png");
}

// ---- on a report's preview job ----

class ReportPreview : public StandardPreview {
protected:
    // data is declared before layout and layout before report, so each exists when the next is
    // built; report refers into layout.
    ReportPreview() : layout(brtest::PlainLayout(brtest::Results, data)), report(*layout.Report)
    {
        // pagesBegun counts every page the report starts, so a second generation shows up as a
        // rise.
        report.OnStartPage = [this](TBandRep*) { ++pagesBegun; };
    }
    brtest::Data data{{"people", brtest::People(80)}};
    brdemo::Layout layout;
    TBandRep& report;
    std::atomic<int> pagesBegun{0};
};

TEST_F(ReportPreview, TakesTheReportsSettingsAndPrintsAgainOrStoredPages)
{
    report.PreviewWidth = 640;
    report.PreviewHeight = 480;
    report.PrevShowThumbs = false;
    report.PrevShowSearch = false;
    report.PrevInitialZoom = brZoomToWidth;
    report.ReportTitle = QStringLiteral("Ergebnisse");
    // Cleared, so the first Print below runs the report again instead of printing stored pages.
    BRPreparedReportLoaded = false;
    int generations = 0;
    // The script's steps run in turn, each once its condition holds while Preview is running.
    DialogScript s(20000);
    s.When("preview", [] { return Innermost<TBRStandardPreview>() != nullptr; },
           [&] {
               TBRStandardPreview* f = Innermost<TBRStandardPreview>();
               EXPECT_EQ(f->windowTitle(), QStringLiteral("Ergebnisse"));
               EXPECT_EQ(f->size(), QSize(640, 480));
               EXPECT_FALSE(f->windowState() & Qt::WindowMaximized);
               EXPECT_EQ(f->Tabs()->isVisible(), false);
               EXPECT_FALSE(f->Button(QStringLiteral("FindButton"))->isVisible());
               EXPECT_TRUE(f->Button(QStringLiteral("ZoomToWidth"))->isChecked());
               EXPECT_FALSE(f->Button(QStringLiteral("ZoomFit"))->isChecked());
               EXPECT_EQ(f->StatusText(2), QStringLiteral("Ergebnisse"));
               EXPECT_EQ(f->Printer().Title, QStringLiteral("Ergebnisse"));
           })
        .When("all pages", [] {
             TBRStandardPreview* f = Innermost<TBRStandardPreview>();
             return f && f->Button(QStringLiteral("Print"))->isEnabled();
         },
              [&] {
                  TBRStandardPreview* f = Innermost<TBRStandardPreview>();
                  EXPECT_EQ(f->StatusText(1), QStringLiteral("Page 1 of 4"));
                  EXPECT_TRUE(f->Button(QStringLiteral("PrintSetup"))->isEnabled());
                  // Taken only once the preview has all four pages, so a reprint must add exactly
                  // four.
                  generations = pagesBegun;
                  // The report prints itself again, straight to the printer.
                  f->Button(QStringLiteral("Print"))->click();
                  EXPECT_EQ(pagesBegun, generations + 4);
                  EXPECT_EQ(PdfPages(pdf), 4);
                  // Removing the file makes the next page count come from the second print alone.
                  QFile::remove(pdf);
                  // Once a prepared report was loaded anywhere, the stored pages print.
                  BRPreparedReportLoaded = true;
                  f->Button(QStringLiteral("Print"))->click();
                  // With the flag set, no page is begun again, yet four pages still reach the PDF.
                  EXPECT_EQ(pagesBegun, generations + 4);
                  EXPECT_EQ(PdfPages(pdf), 4);
                  f->Button(QStringLiteral("ExitButton"))->click();
              });
    s.Start();
    report.Preview();
    EXPECT_TRUE(s.Finished());
    // The report lets go of its printer some time after Preview returns, so this is polled.
    EXPECT_TRUE(WaitFor([&] { return report.BRPrinter() == nullptr; }));
    // Reset, so other tests start with the flag cleared.
    BRPreparedReportLoaded = false;
}

TEST_F(ReportPreview, ClosingDuringALongGenerationCancelsAndCleansUp)
{
    brtest::Data many{{"people", brtest::People(400)}};
    brdemo::Layout big = brtest::PlainLayout(brtest::Results, many);
    TBandRep& r = *big.Report;
    r.PrinterSettings.MemoryLimit = 2000; // the pages spill to a temporary file
    r.OnEndPage = [](TBandRep* rep) {
        // Worker: from page 3 on the job runs until it is cancelled.
        while (rep->PageNumber() >= 3 && !rep->Cancelled())
            QThread::msleep(1);
    };
    // The QPointer turns null when the printer is deleted, which the final WaitFor watches for.
    QPointer<TBRPrinter> printer;
    qvtest::ScopedTempFolder temp;
    bool spilled = false;
    DialogScript s(20000);
    s.When("a few pages", [&] {
         TBRStandardPreview* f = Innermost<TBRStandardPreview>();
         return f && f->Printer().PageCount() >= 3;
     },
           [&] {
               TBRStandardPreview* f = Innermost<TBRStandardPreview>();
               printer = &f->Printer();
               // Spilling shows as a page stream that is not in memory and one file open in the
               // temporary folder.
               spilled = !printer->PageList().Stream()->InMemory() && temp.OpenFiles() == 1;
               EXPECT_EQ(printer->State(), psBusy);
               EXPECT_FALSE(f->Button(QStringLiteral("SaveReport"))->isEnabled());
               // Closing the form while the job is busy must cancel it.
               f->close();
           });
    s.Start();
    r.Preview();
    EXPECT_TRUE(s.Finished());
    EXPECT_FALSE(r.Busy());
    EXPECT_TRUE(WaitFor([&] { return printer.isNull(); }));
    EXPECT_TRUE(r.Cancelled());
    EXPECT_TRUE(spilled);
    EXPECT_EQ(temp.OpenFiles(), 0) << "the page file went with the printer";
    // The temporary folder must be left empty, not just without open files.
    EXPECT_EQ(temp.Entries(), QStringList());
}
