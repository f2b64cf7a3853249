// The progress form: its look, the progress steps it shows, and its Cancel.
#include "report/progress_form.h"
#include "tests/report/printer_test_util.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Posts progress messages the way the printer does. The gauge and the text drop to the multiple of
// five at or below the percent: 3 shows 0 and no text, and 7 still shows 5. Clicking Cancel sets
// the printer's Cancelled flag.
TEST(ProgressForm, ShowsMultiplesOfFiveAndCancelsItsPrinter)
{
    brtest::ScopedFactory printers([] { return std::make_unique<brtest::FakePrinter>(); });
    TBRPrinter printer;
    TBRProgressForm form(printer);
    EXPECT_EQ(form.windowTitle(), "Printing progress");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.CancelButton()->text(), "Cancel");
    EXPECT_EQ(form.Info()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    struct Step {
        int percent, gauge;
        const char* info;
    } steps[] = {{3, 0, ""}, {5, 5, "5%  Completed"}, {7, 5, "5%  Completed"}, {10, 10, "10%  Completed"}};
    for (const Step& s : steps) {
        // As the printer sends it: a posted message.
        QCoreApplication::postEvent(&form, new TBRMessage(BR_PROGRESS, s.percent, nullptr));
        QCoreApplication::processEvents();
        EXPECT_EQ(form.Gauge()->value(), s.gauge) << s.percent;
        EXPECT_EQ(form.Info()->text(), s.info) << s.percent;
    }
    EXPECT_FALSE(printer.Cancelled());
    form.CancelButton()->click();
    EXPECT_TRUE(printer.Cancelled());
}

// BRProgressFormClass returns a factory; called with a printer, it must make a visible
// TBRProgressForm that refers to that same printer.
TEST(ProgressForm, PrintingStoredPagesShowsOne)
{
    // Registered for the printer's own printing of stored pages.
    ASSERT_TRUE(BRProgressFormClass());
    brtest::ScopedFactory printers([] { return std::make_unique<brtest::FakePrinter>(); });
    TBRPrinter printer;
    std::unique_ptr<QObject> form = BRProgressFormClass()(printer);
    auto* shown = dynamic_cast<TBRProgressForm*>(form.get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(&shown->Printer(), &printer);
    EXPECT_TRUE(shown->isVisible());
}

} // namespace
