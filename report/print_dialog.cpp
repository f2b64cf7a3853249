/*
 * Runs the platform print dialog for a report. TBRPrintDialog turns its properties into a request
 * with BRPrintDialogFlags and MakeRequest, passes it to the platform dialog inside TaskModal, and
 * on confirmation ReadAnswer copies the answer back into the printer and the properties. The same
 * request object is read back as the answer, so ReadAnswer must come after the dialog returns.
 * BRStandardPrintSetup fills such a dialog from the report's printer settings and page
 * orientation, runs it, and writes the choices back into the report and then into the TBRPrinter.
 */
#include "report/print_dialog.h"

#include "report/band_report.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

void TBRCommonDialog::CenterOnScreen(QWidget* dialog)
{
    // A dialog not yet placed on a screen uses the primary screen; with no screen at all it stays
    // where it is.
    QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = dialog->frameGeometry().size();
    // Integer division: a 600x400 dialog on a 1920x1080 screen at the origin goes to x 660 and y
    // (1080 - 400) / 3 = 226.
    dialog->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 3);
}

void TBRCommonDialog::InitDialog(QWidget* dialog)
{
    handle_ = dialog;
    CenterOnScreen(dialog);
}

bool TBRCommonDialog::TaskModal(const std::function<bool()>& run)
{
    // A QPointer, so a window destroyed while the dialog runs reads as null and is not activated
    // again.
    QPointer<QWidget> active = QApplication::activeWindow();
    if (OnShow)
        OnShow(this);
    bool ok = false;
    try {
        ok = run();
    } catch (...) {
        // Handle() must not outlive the dialog even when run throws; OnClose and the reactivation
        // are skipped in that case.
        handle_ = nullptr;
        throw;
    }
    handle_ = nullptr;
    if (OnClose)
        OnClose(this);
    if (active)
        active->activateWindow();
    return ok;
}

TBRBasePrintDialog::TBRBasePrintDialog(QWidget* owner, qv::PlatformPrinter* printer)
    : TBRCommonDialog(owner), printer_(printer ? printer : &qv::GlobalPrinter())
{
}

uint32_t BRPrintDialogFlags(uint8_t options, TBRPrintRange range, bool collate, bool printToFile)
{
    // Both hooks are always set. For example, options poPageNums with range prPageNums gives the
    // hooks plus PAGENUMS, HIDEPRINTTOFILE, NOSELECTION and NOWARNING.
    uint32_t f = qv::PD_ENABLEPRINTHOOK | qv::PD_ENABLESETUPHOOK;
    switch (range) {
    case prSelection: f |= qv::PD_SELECTION; break;
    case prPageNums: f |= qv::PD_PAGENUMS; break;
    default: f |= qv::PD_ALLPAGES; break;
    }
    if (collate)
        f |= qv::PD_COLLATE;
    if (!(options & poPrintToFile))
        f |= qv::PD_HIDEPRINTTOFILE;
    if (!(options & poPageNums))
        f |= qv::PD_NOPAGENUMS;
    if (!(options & poSelection))
        f |= qv::PD_NOSELECTION;
    if (options & poDisablePrintToFile)
        f |= qv::PD_DISABLEPRINTTOFILE;
    if (printToFile)
        f |= qv::PD_PRINTTOFILE;
    if (options & poHelp)
        f |= qv::PD_SHOWHELP;
    if (!(options & poWarning))
        f |= qv::PD_NOWARNING;
    return f;
}

void TBRPrintDialog::SetCopies(int v)
{
    copies_ = v;
    // Only the copies field is marked, so the other device settings are left as they are.
    qv::DeviceMode dm;
    dm.fields = qv::dmCopies;
    dm.copies = v;
    Printer().SetDeviceMode(dm);
}

qv::PrintDlgRequest TBRPrintDialog::MakeRequest() const
{
    qv::PrintDlgRequest r;
    qv::PlatformPrinter& p = Printer();
    r.devMode = p.GetDeviceMode();
    r.devNames = {p.Driver(), p.Device(), p.Port()};
    r.flags = BRPrintDialogFlags(Options, PrintRange, Collate, PrintToFile);
    r.fromPage = FromPage;
    r.toPage = ToPage;
    r.minPage = MinPage;
    r.maxPage = MaxPage;
    r.copies = copies_;
    r.owner = Owner();
    return r;
}

void TBRPrintDialog::ReadAnswer(const qv::PrintDlgRequest& answer)
{
    qv::PlatformPrinter& p = Printer();
    // The chosen device is found by name; a name not in the list keeps the current entry. The
    // switch comes first, so the device mode is set on the chosen printer.
    const int index = p.Printers().indexOf(answer.devNames.device);
    if (index >= 0 && index != p.PrinterIndex())
        p.SetPrinterIndex(index);
    p.SetDeviceMode(answer.devMode);
    const qv::DeviceMode& dm = answer.devMode;
    PrintToFile = answer.flags & qv::PD_PRINTTOFILE;
    // When both bits are set, the selection wins over page numbers.
    if (answer.flags & qv::PD_SELECTION)
        PrintRange = prSelection;
    else if (answer.flags & qv::PD_PAGENUMS)
        PrintRange = prPageNums;
    else
        PrintRange = prAllPages;
    FromPage = answer.fromPage;
    ToPage = answer.toPage;
    // A copy count of 1 means the device mode carries the copies.
    copies_ = answer.copies != 1 ? answer.copies : p.GetDeviceMode().copies;
    Fields = dm.fields;
    OutputBin = dm.defaultSource;
    PaperSize = dm.paperSize;
    Paperwidth = dm.paperWidth;
    Paperlength = dm.paperLength;
    Orientation = dm.orientation;
    PrintQuality = dm.printQuality;
    ColorOption = dm.color;
    Duplex = dm.duplex;
    DuplexCode = Duplex != 1;
    // Collate comes from the device mode when its field mask holds collate, otherwise from the
    // request flag.
    Collate = (dm.fields & qv::dmCollate) ? dm.collate != 0 : (answer.flags & qv::PD_COLLATE) != 0;
}

bool TBRPrintDialog::Execute()
{
    qv::PrintDlgRequest r = MakeRequest();
    // The hook remembers the window as Handle() and centres it.
    r.onInit = [this](QDialog* d) { InitDialog(d); };
    if (!TaskModal([&] { return qv::PrintDlg(r, Printer()); }))
        return false;
    ReadAnswer(r);
    return true;
}

namespace {

TBRBin BinOfCode(int code, TBRBin fallback)
{
    // Linear search over every bin; an unknown code returns the fallback, so the setup keeps its
    // previous bin.
    for (int i = 0; i <= static_cast<int>(TBRBin::Last); ++i)
        if (BRBinCode(static_cast<TBRBin>(i)) == code)
            return static_cast<TBRBin>(i);
    return fallback;
}

} // namespace

bool BRStandardPrintSetup(TBandRep& report, TBRPrinter& printer)
{
    qv::PlatformPrinter* platform = printer.Platform();
    if (!platform)
        return false;
    TBRPrinterSettings& rs = report.PrinterSettings;
    // A negative index keeps the printer's current entry.
    if (rs.PrinterIndex >= 0 && rs.PrinterIndex != platform->PrinterIndex())
        printer.SetPrinterIndex(rs.PrinterIndex);
    const bool landscape = report.Page().Orientation() == TPrinterOrientation::poLandscape;
    qv::DeviceMode start;
    start.fields = qv::dmOrientation;
    start.orientation = landscape ? 2 : 1;
    platform->SetDeviceMode(start);

    TBRPrintDialog d(nullptr, platform);
    // A copy count of 0 or less starts the dialog at 1.
    d.SetCopies(std::max(1, rs.Copies));
    d.Collate = rs.Collate != 0;
    d.Options = poPageNums;
    d.MinPage = 1;
    // A finished printer with 0 pages still gives 1, and an unfinished one allows up to 9999.
    d.MaxPage = printer.State() == psFinished ? std::max(1, printer.PageCount()) : 9999;
    d.FromPage = rs.FirstPage > 0 ? rs.FirstPage : 1;
    d.ToPage = rs.LastPage > 0 ? rs.LastPage : d.MaxPage;
    // FirstPage 3 and LastPage 0 give pages 3 to MaxPage with a page range; 0 for both means all
    // pages.
    d.PrintRange = rs.FirstPage > 0 || rs.LastPage > 0 ? prPageNums : prAllPages;
    if (!d.Execute())
        return false;

    rs.Copies = d.Copies();
    rs.PrinterIndex = platform->PrinterIndex();
    rs.Duplex = d.DuplexCode;
    // The extended duplex code is kept only when duplex was chosen.
    rs.ExtendedDuplex = d.DuplexCode ? d.Duplex : 0;
    rs.OutputBin = BinOfCode(d.OutputBin, rs.OutputBin);
    rs.Collate = d.Collate ? 1 : 0;
    rs.PrintQuality = d.PrintQuality;
    rs.ColorOption = d.ColorOption;
    const bool range = d.PrintRange == prPageNums;
    // Without a page range both limits go back to 0, which the next setup reads as all pages.
    rs.FirstPage = range ? d.FromPage : 0;
    rs.LastPage = range ? d.ToPage : 0;
    report.Page().SetOrientation(d.Orientation == 2 ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);

    // The printer takes the chosen printer and the job's choices.
    report.CopyPrinterSettingsTo(printer);
    return true;
}
