// The report's print dialog: the request it builds and the answer it reads.
#include "report/print_dialog.h"
#include "tests/common/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every flag set built for the report's dialog carries both hook bits, so each expected value
// below is ORed with this mask before the comparison.
constexpr uint32_t kHooks = qv::PD_ENABLEPRINTHOOK | qv::PD_ENABLESETUPHOOK;

// Answers the print dialog through the real dialog: `fill` sets its widgets,
// then it is confirmed (or cancelled when `confirm` is false).
class DialogAnswer {
public:
    // Installs a global print-dialog hook that captures this, so the object must outlive the
    // Execute call it answers; the destructor removes the hook so that no later test is answered
    // by it.
    DialogAnswer(std::function<void(qv::PrintDialog&)> fill, bool confirm = true)
    {
        qv::SetPrintDialogHook([this, fill, confirm](qv::PrintDlgRequest& r, qv::PlatformPrinter& p) {
            // Copied before the dialog is built from r, so seen holds the request as
            // TBRPrintDialog made it, not as the dialog leaves it.
            seen = r;
            qv::PrintDialog d(r, p);
            fill(d);
            if (const QString shot = qvtest::ScreenshotPath(QStringLiteral("print-dialog.png")); !shot.isEmpty())
                d.grab().save(shot);
            if (confirm)
                d.accept();
            else
                d.reject();
            return confirm;
        });
    }
    ~DialogAnswer() { qv::SetPrintDialogHook(nullptr); }
    qv::PrintDlgRequest seen;
};

} // namespace

// Each option that is missing adds its hiding flag: no poPageNums gives PD_NOPAGENUMS, no
// poSelection PD_NOSELECTION, no poWarning PD_NOWARNING, no poPrintToFile PD_HIDEPRINTTOFILE. The
// range, collate and toFile each add their own positive flag. Case two, only poPageNums with all
// pages, therefore keeps the other three hiding flags and drops PD_NOPAGENUMS.
TEST(BRPrintDialog, OptionsRangeAndCollateGiveTheFlags)
{
    using namespace qv;
    const struct {
        uint8_t options;
        TBRPrintRange range;
        bool collate, toFile;
        uint32_t flags;
    } cases[] = {
        {0, prAllPages, false, false, PD_HIDEPRINTTOFILE | PD_NOPAGENUMS | PD_NOSELECTION | PD_NOWARNING},
        // Only "page numbers allowed": no PD_NOPAGENUMS.
        {poPageNums, prAllPages, false, false, PD_HIDEPRINTTOFILE | PD_NOSELECTION | PD_NOWARNING},
        {poPrintToFile | poPageNums | poSelection | poWarning, prPageNums, false, false, PD_PAGENUMS},
        {poPrintToFile | poPageNums | poSelection | poWarning, prSelection, true, false, PD_SELECTION | PD_COLLATE},
        {poPrintToFile | poDisablePrintToFile | poWarning, prAllPages, false, true,
         PD_DISABLEPRINTTOFILE | PD_PRINTTOFILE | PD_NOPAGENUMS | PD_NOSELECTION},
        {poHelp | poWarning, prAllPages, true, false,
         PD_SHOWHELP | PD_COLLATE | PD_HIDEPRINTTOFILE | PD_NOPAGENUMS | PD_NOSELECTION},
        {0x3F, prPageNums, true, true,
         PD_PAGENUMS | PD_COLLATE | PD_DISABLEPRINTTOFILE | PD_PRINTTOFILE | PD_SHOWHELP},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BRPrintDialogFlags(c.options, c.range, c.collate, c.toFile), c.flags | kHooks)
            << "options " << int(c.options) << " range " << int(c.range);
}

TEST(BRPrintDialog, RequestCarriesPagesCopiesAndThePrinter)
{
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.pdf"));
    qv::PdfPlatformPrinter pdf(file);
    TBRPrintDialog d(nullptr, &pdf);
    d.FromPage = 2;
    d.ToPage = 5;
    d.MinPage = 1;
    d.MaxPage = 9999;
    d.SetCopies(3);
    d.Options = poPageNums;
    d.PrintRange = prPageNums;
    qv::PrintDlgRequest r = d.MakeRequest();
    // PD_PAGENUMS comes from prPageNums; the three hiding flags come from Options lacking
    // print-to-file, selection and warning.
    EXPECT_EQ(r.flags, kHooks | qv::PD_PAGENUMS | qv::PD_HIDEPRINTTOFILE | qv::PD_NOSELECTION | qv::PD_NOWARNING);
    EXPECT_EQ(r.fromPage, 2);
    EXPECT_EQ(r.toPage, 5);
    EXPECT_EQ(r.minPage, 1);
    EXPECT_EQ(r.maxPage, 9999);
    EXPECT_EQ(r.copies, 3);
    // Setting Copies also set the printer's copy count.
    EXPECT_EQ(r.devMode.copies, 3);
    // The device names give the PDF printer as device and its output file as port.
    EXPECT_EQ(r.devNames.device, QStringLiteral("PDF file"));
    EXPECT_EQ(r.devNames.port, file);
}

TEST(BRPrintDialog, AnswerReadBackFromThePdfPrinter)
{
    qv::PdfPlatformPrinter pdf;
    TBRPrintDialog d(nullptr, &pdf);
    d.Options = poPageNums | poPrintToFile;
    d.MinPage = 1;
    d.MaxPage = 12;
    int shown = 0, closed = 0;
    d.OnShow = [&](TBRCommonDialog*) { ++shown; };
    d.OnClose = [&](TBRCommonDialog*) { ++closed; };
    DialogAnswer answer([](qv::PrintDialog& dlg) {
        dlg.CopiesBox()->setValue(4);
        dlg.CollateBox()->setChecked(true);
        dlg.Landscape()->setChecked(true);
        dlg.PaperBox()->setCurrentIndex(dlg.PaperBox()->findData(11)); // A5
        dlg.FromBox()->setValue(3);
        dlg.ToBox()->setValue(7);
    });
    // Execute calls OnShow and OnClose once each and returns the confirmation the hook gave.
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(closed, 1);
    // poPageNums in Options keeps PD_NOPAGENUMS out of the request the hook received.
    EXPECT_EQ(answer.seen.flags & qv::PD_NOPAGENUMS, 0u);
    // The PDF printer takes copies in its device mode: the dialog's count
    // comes back as 1 and Copies is the printer's.
    EXPECT_EQ(d.Copies(), 4);
    EXPECT_TRUE(d.Collate);
    EXPECT_EQ(d.PrintRange, prPageNums);
    EXPECT_EQ(d.FromPage, 3);
    EXPECT_EQ(d.ToPage, 7);
    // poPrintToFile only allows the box; the script never ticked it, so PrintToFile stays false.
    EXPECT_FALSE(d.PrintToFile);
    EXPECT_EQ(d.Orientation, 2);
    EXPECT_EQ(d.PaperSize, 11);
    // Picking the A5 entry sets PaperSize, and the width and length follow the chosen paper.
    EXPECT_EQ(d.Paperwidth, 1480);
    EXPECT_EQ(d.Paperlength, 2100);
    EXPECT_EQ(d.Fields, pdf.GetDeviceMode().fields);
    EXPECT_TRUE(d.Fields & qv::dmCopies);
    // Nothing touched duplex, so it reads 1 with DuplexCode false; compare the answer with duplex
    // 3 in the next test.
    EXPECT_EQ(d.Duplex, 1);
    EXPECT_FALSE(d.DuplexCode);
    EXPECT_EQ(pdf.GetDeviceMode().orientation, 2);
    EXPECT_EQ(pdf.GetDeviceMode().copies, 4);
}

TEST(BRPrintDialog, CopyCountAndDuplexFromTheAnswer)
{
    qv::PdfPlatformPrinter pdf;
    TBRPrintDialog d(nullptr, &pdf);
    // The answer is built from a request and edited by hand, so ReadAnswer is tested without any
    // dialog.
    qv::PrintDlgRequest a = d.MakeRequest();
    // A device that cannot take copies: the dialog's count is the answer.
    a.copies = 5;
    a.flags = qv::PD_SELECTION | qv::PD_PAGENUMS | qv::PD_PRINTTOFILE;
    a.devMode.duplex = 3;
    // With dmCollate taken out of the device mode, the collation can only come from PD_COLLATE in
    // the flags.
    a.devMode.fields &= ~qv::dmCollate;
    a.flags |= qv::PD_COLLATE;
    d.ReadAnswer(a);
    EXPECT_EQ(d.Copies(), 5);
    EXPECT_EQ(d.PrintRange, prSelection); // selection is tested first
    EXPECT_TRUE(d.PrintToFile);
    // Duplex 3 reads back with DuplexCode set, unlike the untouched 1 in the previous test.
    EXPECT_EQ(d.Duplex, 3);
    EXPECT_TRUE(d.DuplexCode);
    EXPECT_TRUE(d.Collate);
    // A count of 1 takes the printer's.
    qv::DeviceMode dm;
    dm.fields = qv::dmCopies;
    dm.copies = 6;
    pdf.SetDeviceMode(dm);
    a = d.MakeRequest();
    a.copies = 1;
    d.ReadAnswer(a);
    EXPECT_EQ(d.Copies(), 6);
}

TEST(BRPrintDialog, CancelKeepsTheProperties)
{
    qv::PdfPlatformPrinter pdf;
    TBRPrintDialog d(nullptr, &pdf);
    d.FromPage = 1;
    d.ToPage = 2;
    d.SetCopies(1);
    DialogAnswer answer([](qv::PrintDialog& dlg) { dlg.CopiesBox()->setValue(9); }, false);
    // The 9 copies of the rejected dialog reach neither the dialog object nor the printer's device
    // mode.
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.Copies(), 1);
    EXPECT_EQ(d.ToPage, 2);
    EXPECT_EQ(pdf.GetDeviceMode().copies, 1);
}

TEST(BRPrintDialog, CentredAThirdDown)
{
    QWidget w;
    w.resize(300, 200);
    // The frame, not the client area, is centred across and placed a third of the leftover height
    // down: on a screen 1080 pixels high with a frame of 240, the top is (1080 - 240) / 3 = 280
    // below the screen's top edge.
    TBRCommonDialog::CenterOnScreen(&w);
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    const QSize f = w.frameGeometry().size();
    EXPECT_EQ(w.frameGeometry().left(), s.left() + (s.width() - f.width()) / 2);
    EXPECT_EQ(w.frameGeometry().top(), s.top() + (s.height() - f.height()) / 3);
}
