// The platform print dialog: what the request's flags allow, the answer's
// copy rule, print to file, and a printer left as it was on cancel.
#include "platform/print_dialog.h"
#include "tests/common/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two system printers and the PDF entry: the first takes copies and
// collation in its device mode, the second takes neither.
class TwoPrinters : public qv::PlatformPrinter {
public:
    // Loads the first printer's device mode at once, so GetDeviceMode answers for index 0 before
    // any printer is selected.
    TwoPrinters() { Load(); }
    QStringList Printers() const override { return {QStringLiteral("Laser"), QStringLiteral("Nadel"), QStringLiteral("PDF file")}; }
    bool Available() const override { return true; }
    int PrinterIndex() const override { return index_; }
    // Choosing a printer reloads its device mode and drops copies or orientation set before; the
    // cancel test relies on the dialog putting them back.
    void SetPrinterIndex(int i) override
    {
        index_ = i;
        Load();
    }
    QString Device() const override { return Printers().value(index_); }
    QString Driver() const override { return QStringLiteral("drv%1").arg(index_); }
    // The PDF entry at index 2 reports the chosen PDF file name as its port; the others get "lpt"
    // plus the index, e.g. index 1 gives "lpt1".
    QString Port() const override { return index_ == 2 ? pdf_ : QStringLiteral("lpt%1").arg(index_); }
    qv::DeviceMode GetDeviceMode() const override { return dm_; }
    // Only the fields flagged in the incoming mode are copied, each on its own; the stored mode's
    // own field mask is left as Load set it.
    void SetDeviceMode(const qv::DeviceMode& dm) override
    {
        if (dm.fields & qv::dmOrientation)
            dm_.orientation = dm.orientation;
        if (dm.fields & qv::dmPaperSize)
            dm_.paperSize = dm.paperSize;
        if (dm.fields & qv::dmCopies)
            dm_.copies = dm.copies;
        if (dm.fields & qv::dmCollate)
            dm_.collate = dm.collate;
        if (dm.fields & qv::dmDuplex)
            dm_.duplex = dm.duplex;
        if (dm.fields & qv::dmDefaultSource)
            dm_.defaultSource = dm.defaultSource;
    }
    // Every capability query answers 300, whatever is asked.
    int DeviceCaps(qv::DeviceCap) const override { return 300; }
    std::vector<int> PaperCodes() const override { return {1, 9, 11}; }
    int PdfEntryIndex() const override { return 2; }
    void SetPdfFileName(const QString& n) override { pdf_ = n; }
    QString PdfFileName() const override { return pdf_; }
    void SetTitle(const QString&) override {}
    QString Title() const override { return {}; }
    void BeginDoc() override {}
    void NewPage() override {}
    void EndDoc() override {}
    void Abort() override {}
    bool Printing() const override { return false; }
    QPainter* Canvas() override { return nullptr; }
    int PageNumber() const override { return 0; }

private:
    // Resets to a default device mode: every entry reports orientation and paper size, and only
    // index 0 adds copies, collate, duplex and default source. With index 1 the bin box is
    // expected to be disabled.
    void Load()
    {
        dm_ = qv::DeviceMode();
        dm_.fields = qv::dmOrientation | qv::dmPaperSize;
        if (index_ == 0)
            dm_.fields |= qv::dmCopies | qv::dmCollate | qv::dmDuplex | qv::dmDefaultSource;
    }
    int index_ = 0;
    qv::DeviceMode dm_;
    QString pdf_;
};

// A range of 1 to 12 with from and to covering all of it, so the flags alone differ between cases.
qv::PrintDlgRequest Request(uint32_t flags)
{
    qv::PrintDlgRequest r;
    r.flags = flags;
    r.minPage = 1;
    r.maxPage = 12;
    r.fromPage = 1;
    r.toPage = 12;
    return r;
}

} // namespace

TEST(PrintDialog, FlagsDecideWhatCanBeChosen)
{
    TwoPrinters p;
    struct Case {
        uint32_t flags;
        // fileShown is checked with isVisibleTo, because the dialog is never shown on screen.
        bool fileShown, fileEnabled, pagesEnabled, selectionEnabled;
        int checkedRange; // 0 all, 1 selection, 2 pages
    } cases[] = {
        {0, true, true, true, true, 0},
        {qv::PD_HIDEPRINTTOFILE | qv::PD_NOSELECTION, false, true, true, false, 0},
        {qv::PD_DISABLEPRINTTOFILE | qv::PD_NOPAGENUMS, true, false, false, true, 0},
        {qv::PD_PAGENUMS, true, true, true, true, 2},
        {qv::PD_SELECTION, true, true, true, true, 1},
        // A range the request forbids is not chosen.
        {qv::PD_SELECTION | qv::PD_NOSELECTION, true, true, true, false, 0},
    };
    // Each case builds a fresh dialog over the same printer object, whose index stays 0 because no
    // case accepts.
    for (const Case& c : cases) {
        qv::PrintDlgRequest r = Request(c.flags);
        qv::PrintDialog d(r, p);
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(d.PrintToFileBox()->isVisibleTo(&d), c.fileShown);
        EXPECT_EQ(d.PrintToFileBox()->isEnabled(), c.fileEnabled);
        EXPECT_EQ(d.PageRange()->isEnabled(), c.pagesEnabled);
        EXPECT_EQ(d.Selection()->isEnabled(), c.selectionEnabled);
        // checkedRange indexes this array, e.g. 2 picks the page range button.
        QRadioButton* checked[] = {d.AllPages(), d.Selection(), d.PageRange()};
        EXPECT_TRUE(checked[c.checkedRange]->isChecked());
    }
}

// With the first printer, copies and collation go into the device mode and the request keeps 1
// copy with PD_COLLATE clear; with the second, the request carries both.
TEST(PrintDialog, CopiesGoWhereThePrinterTakesThem)
{
    TwoPrinters p;
    {
        // The first printer's device mode carries copies and collation.
        qv::PrintDlgRequest r = Request(0);
        qv::PrintDialog d(r, p);
        d.CopiesBox()->setValue(3);
        d.CollateBox()->setChecked(true);
        d.Landscape()->setChecked(true);
        d.FromBox()->setValue(4);
        d.ToBox()->setValue(6);
        d.accept();
        EXPECT_EQ(r.copies, 1);
        EXPECT_EQ(r.devMode.copies, 3);
        EXPECT_EQ(r.devMode.collate, 1);
        EXPECT_EQ(r.devMode.orientation, 2);
        // Masks out both flags: PD_COLLATE must be clear, and PD_PAGENUMS set because from 4 to 6
        // was entered.
        EXPECT_EQ(r.flags & (qv::PD_COLLATE | qv::PD_PAGENUMS), static_cast<uint32_t>(qv::PD_PAGENUMS));
        EXPECT_EQ(r.fromPage, 4);
        EXPECT_EQ(r.toPage, 6);
        EXPECT_EQ(r.devNames, (qv::DeviceNames{QStringLiteral("drv0"), QStringLiteral("Laser"), QStringLiteral("lpt0")}));
        // Accepting also writes the device mode back to the printer, not only into the request.
        EXPECT_EQ(p.GetDeviceMode().copies, 3);
    }
    {
        // The second printer takes neither: the request carries them.
        qv::PrintDlgRequest r = Request(0);
        qv::PrintDialog d(r, p);
        // Changing the combo box switches the printer, so after accept its index is 1.
        d.PrinterBox()->setCurrentIndex(1);
        EXPECT_FALSE(d.BinBox()->isEnabled());
        d.CopiesBox()->setValue(4);
        d.CollateBox()->setChecked(true);
        d.accept();
        EXPECT_EQ(r.copies, 4);
        EXPECT_TRUE(r.flags & qv::PD_COLLATE);
        EXPECT_EQ(r.devNames.device, QStringLiteral("Nadel"));
        EXPECT_EQ(p.PrinterIndex(), 1);
    }
}

TEST(PrintDialog, CancelLeavesThePrinterAsItWas)
{
    TwoPrinters p;
    qv::DeviceMode dm;
    dm.fields = qv::dmCopies | qv::dmOrientation;
    dm.copies = 2;
    dm.orientation = 2;
    // Both fields are flagged so SetDeviceMode stores copies 2 and landscape (orientation 2).
    p.SetDeviceMode(dm);
    qv::PrintDlgRequest r = Request(qv::PD_PAGENUMS);
    r.fromPage = 3;
    r.toPage = 3;
    {
        qv::PrintDialog d(r, p);
        // Switching to the second printer reloads its default mode; after reject, index 0 with
        // copies 2 and orientation 2 must be back.
        d.PrinterBox()->setCurrentIndex(1);
        d.reject();
    }
    EXPECT_EQ(p.PrinterIndex(), 0);
    EXPECT_EQ(p.GetDeviceMode().copies, 2);
    EXPECT_EQ(p.GetDeviceMode().orientation, 2);
    EXPECT_EQ(r.fromPage, 3); // the request is untouched
    // The flags keep only PD_PAGENUMS: the dialog adds nothing to them on cancel.
    EXPECT_EQ(r.flags, static_cast<uint32_t>(qv::PD_PAGENUMS));
}

TEST(PrintDialog, PrintToFileWritesPdfToTheNamedFile)
{
    TwoPrinters p;
    qv::PrintDlgRequest r = Request(0);
    qv::PrintDialog d(r, p);
    d.PrintToFileBox()->setChecked(true);
    // Printing to a file disables the printer choice.
    EXPECT_FALSE(d.PrinterBox()->isEnabled());
    d.FileNameEdit()->clear();
    d.accept(); // without a file name the dialog stays
    // The refused accept changes neither the printer index nor the request's flags.
    EXPECT_EQ(p.PrinterIndex(), 0);
    EXPECT_FALSE(r.flags & qv::PD_PRINTTOFILE);
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bericht.pdf"));
    d.FileNameEdit()->setText(file);
    d.accept();
    EXPECT_TRUE(r.flags & qv::PD_PRINTTOFILE);
    // A named file selects the PDF entry at index 2 and hands it the file name.
    EXPECT_EQ(p.PrinterIndex(), 2);
    EXPECT_EQ(p.PdfFileName(), file);
    EXPECT_EQ(r.devNames.device, QStringLiteral("PDF file"));
}

TEST(PrintDialog, HookAnswersInsteadOfTheDialog)
{
    TwoPrinters p;
    int calls = 0;
    // The hook is global and captures calls by reference, so it is cleared again before the test
    // ends.
    qv::SetPrintDialogHook([&](qv::PrintDlgRequest& r, qv::PlatformPrinter&) {
        ++calls;
        r.copies = 7;
        return false;
    });
    qv::PrintDlgRequest r = Request(0);
    // PrintDlg returns the hook's false, and the dialog is not built.
    EXPECT_FALSE(qv::PrintDlg(r, p));
    qv::SetPrintDialogHook(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.copies, 7); // the hook's answer is the request's
}
