/*
 * Shows a modal print dialog and writes the user's choice back into a PrintDlgRequest and a
 * PlatformPrinter. PrintDlg first gives the request to a hook installed with SetPrintDialogHook
 * and builds the dialog only when none is set. The dialog changes the printer while it is open:
 * picking an entry in the printer box switches the printer and refills the paper controls from
 * that entry's device mode. So the constructor records the printer's index, device mode and PDF
 * file name, and these are put back on cancel or when the dialog is destroyed without being
 * accepted; accept instead copies the controls into the printer's device mode and into the
 * request.
 */
#include "platform/print_dialog.h"

#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPageSize>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

namespace {

// Guards g_hook, which SetPrintDialogHook and PrintDlg may use from different threads.
QMutex g_hookLock;
PrintDialogHook g_hook;

struct CodeName {
    int code;
    const char* name;
};

// Paper sources by their device-mode codes.
const CodeName kBins[] = {
    {7, "Automatisch"}, {1, "Oberer Schacht"}, {2, "Unterer Schacht"}, {3, "Mittlerer Schacht"},
    {4, "Manuelle Zufuhr"}, {5, "Umschlag"}, {6, "Umschlag, manuell"}, {8, "Traktor"},
    {9, "Kleinformat"}, {10, "Großformat"}, {11, "Großraumfach"}, {14, "Kassette"},
};

const CodeName kDuplex[] = {{1, "Aus"}, {2, "Lange Kante"}, {3, "Kurze Kante"}};

// Codes 1 to 255 that Qt knows get Qt's name; any other code shows the size the device mode
// carries in tenths of a millimetre, so paperWidth 2100 and paperLength 2970 give "(210 x 297
// mm)".
QString PaperName(int code, const DeviceMode& dm)
{
    if (code > 0 && code < 256) {
        QPageSize::PageSizeId id = QPageSize::id(code);
        if (id != QPageSize::Custom)
            return QPageSize::name(id);
    }
    return QStringLiteral("Benutzerdefiniert (%1 x %2 mm)").arg(dm.paperWidth / 10.0).arg(dm.paperLength / 10.0);
}

// A value the box does not hold leaves the current selection as it is.
void SelectData(QComboBox* box, int value)
{
    const int i = box->findData(value);
    if (i >= 0)
        box->setCurrentIndex(i);
}

} // namespace

void SetPrintDialogHook(PrintDialogHook hook)
{
    QMutexLocker l(&g_hookLock);
    g_hook = std::move(hook);
}

bool PrintDlg(PrintDlgRequest& request, PlatformPrinter& printer)
{
    // The hook is copied under the lock and called outside it, so a hook may itself call
    // SetPrintDialogHook without blocking on the non-recursive mutex.
    PrintDialogHook hook;
    {
        QMutexLocker l(&g_hookLock);
        hook = g_hook;
    }
    if (hook)
        return hook(request, printer);
    // The warning does not stop the dialog from opening.
    if (!printer.Available() && !(request.flags & PD_NOWARNING))
        MessageDlg(QStringLiteral("Es ist kein Drucker installiert."), MsgType::Warning, mbOK);
    PrintDialog dlg(request, printer, request.owner);
    dlg.adjustSize();
    // onInit sees the dialog after it is laid out and sized but before exec shows it.
    if (request.onInit)
        request.onInit(&dlg);
    return dlg.exec() == QDialog::Accepted;
}

// The old index, device mode and PDF file are taken before anything below switches the printer, so
// Restore can return to them.
PrintDialog::PrintDialog(PrintDlgRequest& request, PlatformPrinter& printer, QWidget* parent)
    : QDialog(parent), request_(request), printer_(printer), oldIndex_(printer.PrinterIndex()),
      oldMode_(printer.GetDeviceMode()), oldPdfFile_(printer.PdfFileName())
{
    setWindowTitle(QStringLiteral("Drucken"));
    auto* top = new QVBoxLayout(this);

    auto* printerGroup = new QGroupBox(QStringLiteral("Drucker"));
    auto* pf = new QFormLayout(printerGroup);
    printerBox_ = new QComboBox;
    printerBox_->addItems(printer.Printers());
    pf->addRow(QStringLiteral("&Name:"), printerBox_);
    auto* fileRow = new QHBoxLayout;
    toFile_ = new QCheckBox(QStringLiteral("Ausgabe in &Datei"));
    fileName_ = new QLineEdit(printer.PdfFileName());
    fileRow->addWidget(toFile_);
    fileRow->addWidget(fileName_, 1);
    pf->addRow(fileRow);
    top->addWidget(printerGroup);

    auto* paperGroup = new QGroupBox(QStringLiteral("Papier"));
    auto* ppf = new QFormLayout(paperGroup);
    paperBox_ = new QComboBox;
    ppf->addRow(QStringLiteral("&Format:"), paperBox_);
    auto* orient = new QHBoxLayout;
    portrait_ = new QRadioButton(QStringLiteral("&Hochformat"));
    landscape_ = new QRadioButton(QStringLiteral("&Querformat"));
    orient->addWidget(portrait_);
    orient->addWidget(landscape_);
    orient->addStretch();
    ppf->addRow(QStringLiteral("Ausrichtung:"), orient);
    binBox_ = new QComboBox;
    for (const CodeName& b : kBins)
        binBox_->addItem(QString::fromUtf8(b.name), b.code);
    ppf->addRow(QStringLiteral("&Papierquelle:"), binBox_);
    duplexBox_ = new QComboBox;
    for (const CodeName& d : kDuplex)
        duplexBox_->addItem(QString::fromUtf8(d.name), d.code);
    ppf->addRow(QStringLiteral("D&uplex:"), duplexBox_);
    top->addWidget(paperGroup);

    auto* lower = new QHBoxLayout;
    auto* rangeGroup = new QGroupBox(QStringLiteral("Druckbereich"));
    auto* rg = new QGridLayout(rangeGroup);
    all_ = new QRadioButton(QStringLiteral("&Alles"));
    pages_ = new QRadioButton(QStringLiteral("&Seiten"));
    selection_ = new QRadioButton(QStringLiteral("&Markierung"));
    from_ = new QSpinBox;
    to_ = new QSpinBox;
    rg->addWidget(all_, 0, 0, 1, 4);
    rg->addWidget(pages_, 1, 0);
    rg->addWidget(new QLabel(QStringLiteral("von")), 1, 1);
    rg->addWidget(from_, 1, 2);
    rg->addWidget(new QLabel(QStringLiteral("bis")), 1, 3);
    rg->addWidget(to_, 1, 4);
    rg->addWidget(selection_, 2, 0, 1, 4);
    lower->addWidget(rangeGroup);
    auto* copiesGroup = new QGroupBox(QStringLiteral("Exemplare"));
    auto* cf = new QFormLayout(copiesGroup);
    copies_ = new QSpinBox;
    copies_->setRange(1, 9999);
    cf->addRow(QStringLiteral("Anzahl:"), copies_);
    collate_ = new QCheckBox(QStringLiteral("So&rtieren"));
    cf->addRow(collate_);
    lower->addWidget(copiesGroup);
    top->addLayout(lower);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Page limits; the range end never lies before its start.
    const int minPage = std::max(1, request.minPage);
    // The end is raised to the start, so a request with minPage 0 and maxPage 0 gives both boxes
    // the single value 1.
    const int maxPage = std::max(minPage, request.maxPage);
    from_->setRange(minPage, maxPage);
    to_->setRange(minPage, maxPage);
    from_->setValue(std::clamp(request.fromPage, minPage, maxPage));
    // A toPage of 0 means the last page; with fromPage 3, toPage 0 and maxPage 10 the end box
    // shows 10.
    to_->setValue(std::clamp(request.toPage > 0 ? request.toPage : maxPage, from_->value(), maxPage));
    // Raising the start lifts the end's minimum, which also raises the end value when it lies
    // below; any edit of either box selects the page range. These are connected after the initial
    // values so those values do not select it.
    connect(from_, &QSpinBox::valueChanged, this, [this](int v) {
        to_->setMinimum(v);
        pages_->setChecked(true);
    });
    connect(to_, &QSpinBox::valueChanged, this, [this] { pages_->setChecked(true); });
    // The initial start value was set before the handler above existed, so the end's minimum is
    // set here once by hand.
    to_->setMinimum(from_->value());
    pages_->setEnabled(!(request.flags & PD_NOPAGENUMS));
    from_->setEnabled(pages_->isEnabled());
    to_->setEnabled(pages_->isEnabled());
    selection_->setEnabled(!(request.flags & PD_NOSELECTION));
    // Selection wins over a page range, which wins over all pages; a requested choice whose button
    // is disabled falls back to the next.
    if ((request.flags & PD_SELECTION) && selection_->isEnabled())
        selection_->setChecked(true);
    else if ((request.flags & PD_PAGENUMS) && pages_->isEnabled())
        pages_->setChecked(true);
    else
        all_->setChecked(true);

    toFile_->setVisible(!(request.flags & PD_HIDEPRINTTOFILE));
    fileName_->setVisible(toFile_->isVisible());
    // Printing to a file needs the printer's PDF entry; a PdfEntryIndex below 0 means there is
    // none.
    toFile_->setEnabled(!(request.flags & PD_DISABLEPRINTTOFILE) && printer.PdfEntryIndex() >= 0);
    toFile_->setChecked((request.flags & PD_PRINTTOFILE) && toFile_->isEnabled());
    connect(toFile_, &QCheckBox::toggled, this, [this] { UpdateFileChoice(); });

    // The printer the request names, else the current one.
    int index = printer.Printers().indexOf(request.devNames.device);
    if (index < 0)
        index = printer.PrinterIndex();
    // The box is set before currentIndexChanged is connected, so ChoosePrinter is not triggered
    // here and the printer is switched explicitly below.
    printerBox_->setCurrentIndex(index);
    if (index != printer.PrinterIndex())
        printer.SetPrinterIndex(index);
    // The controls first take the printer's own defaults; the request's device mode then overrides
    // them when its device is empty or matches. Its values are used whatever its fields say, and
    // any value missing from a box leaves that box on the printer's default.
    FillFromDeviceMode();
    // The request's device mode starts the dialog when it is for this printer.
    if (printer.Device() == request.devNames.device || request.devNames.device.isEmpty()) {
        const DeviceMode& dm = request.devMode;
        SelectData(paperBox_, dm.paperSize);
        (dm.orientation == 2 ? landscape_ : portrait_)->setChecked(true);
        SelectData(binBox_, dm.defaultSource);
        SelectData(duplexBox_, dm.duplex);
        if (dm.copies > 0)
            copies_->setValue(dm.copies);
        collate_->setChecked(dm.collate != 0);
    }
    // A copy count above 1 in the request overrides the one in the device mode.
    if (request.copies > 1)
        copies_->setValue(request.copies);
    if (request.flags & PD_COLLATE)
        collate_->setChecked(true);
    connect(printerBox_, &QComboBox::currentIndexChanged, this, [this](int i) { ChoosePrinter(i); });
    // Sets the initial enabled state of the printer box and file name from the tick box.
    UpdateFileChoice();
}

PrintDialog::~PrintDialog()
{
    // Covers a dialog destroyed without accept or reject having run.
    if (!done_)
        Restore();
}

void PrintDialog::Restore()
{
    // Marked done first, so Restore runs once even when both reject and the destructor reach it.
    done_ = true;
    // The entry is switched back before the mode is set, because switching the entry in
    // QtPlatformPrinter reloads its device mode and would discard the old one.
    if (printer_.PrinterIndex() != oldIndex_)
        printer_.SetPrinterIndex(oldIndex_);
    printer_.SetDeviceMode(oldMode_);
    printer_.SetPdfFileName(oldPdfFile_);
}

void PrintDialog::ChoosePrinter(int index)
{
    printer_.SetPrinterIndex(index);
    FillFromDeviceMode();
}

// Rebuilds the paper list for the current entry; a current size the printer does not list is put
// first so the box can still show it. Each control is disabled when the device mode does not take
// its field, and the copy count shown is at least 1.
void PrintDialog::FillFromDeviceMode()
{
    const DeviceMode dm = printer_.GetDeviceMode();
    paperBox_->clear();
    std::vector<int> codes = printer_.PaperCodes();
    if (std::find(codes.begin(), codes.end(), dm.paperSize) == codes.end())
        codes.insert(codes.begin(), dm.paperSize);
    for (int code : codes)
        paperBox_->addItem(PaperName(code, dm), code);
    SelectData(paperBox_, dm.paperSize);
    paperBox_->setEnabled(dm.fields & dmPaperSize);
    (dm.orientation == 2 ? landscape_ : portrait_)->setChecked(true);
    portrait_->setEnabled(dm.fields & dmOrientation);
    landscape_->setEnabled(dm.fields & dmOrientation);
    SelectData(binBox_, dm.defaultSource);
    binBox_->setEnabled(dm.fields & dmDefaultSource);
    SelectData(duplexBox_, dm.duplex);
    duplexBox_->setEnabled(dm.fields & dmDuplex);
    copies_->setValue(std::max(1, dm.copies));
    collate_->setChecked(dm.collate != 0);
}

// A printer choice and a file name exclude each other: only one of the two controls is enabled.
void PrintDialog::UpdateFileChoice()
{
    printerBox_->setEnabled(!toFile_->isChecked());
    fileName_->setEnabled(toFile_->isChecked());
}

void PrintDialog::accept()
{
    if (toFile_->isChecked()) {
        // Printing to a file writes PDF.
        if (fileName_->text().trimmed().isEmpty()) {
            fileName_->setFocus();
            return;
        }
        // Switching to the PDF entry refills every control from that entry's defaults; only paper
        // and orientation are read before and set again afterwards.
        if (printer_.PrinterIndex() != printer_.PdfEntryIndex()) {
            // The paper and the rest of the choice go with the job.
            const int paper = paperBox_->currentData().toInt();
            const bool landscape = landscape_->isChecked();
            ChoosePrinter(printer_.PdfEntryIndex());
            SelectData(paperBox_, paper);
            landscape_->setChecked(landscape);
            portrait_->setChecked(!landscape);
        }
        printer_.SetPdfFileName(fileName_->text().trimmed());
    }
    DeviceMode dm = printer_.GetDeviceMode();
    // Only the fields the chosen entry's device mode takes are sent, so SetDeviceMode leaves the
    // others alone; the PDF entry, for one, does not take the paper source or duplex.
    const uint32_t supported = dm.fields;
    DeviceMode set;
    set.fields = 0;
    auto take = [&](uint32_t field, int& target, int value) {
        if (supported & field) {
            target = value;
            set.fields |= field;
        }
    };
    take(dmPaperSize, set.paperSize, paperBox_->currentData().toInt());
    take(dmOrientation, set.orientation, landscape_->isChecked() ? 2 : 1);
    take(dmDefaultSource, set.defaultSource, binBox_->currentData().toInt());
    take(dmDuplex, set.duplex, duplexBox_->currentData().toInt());
    take(dmCopies, set.copies, copies_->value());
    take(dmCollate, set.collate, collate_->isChecked() ? 1 : 0);
    printer_.SetDeviceMode(set);

    // The four answer flags are cleared and rebuilt from the controls; every other request flag
    // passes through unchanged.
    uint32_t flags = request_.flags & ~(PD_SELECTION | PD_PAGENUMS | PD_COLLATE | PD_PRINTTOFILE);
    if (selection_->isChecked())
        flags |= PD_SELECTION;
    else if (pages_->isChecked())
        flags |= PD_PAGENUMS;
    if (toFile_->isChecked())
        flags |= PD_PRINTTOFILE;
    // A device mode that takes copies and collation carries them; the request
    // carries what the device cannot take.
    request_.copies = (supported & dmCopies) ? 1 : copies_->value();
    if (!(supported & dmCollate) && collate_->isChecked())
        flags |= PD_COLLATE;
    request_.flags = flags;
    request_.fromPage = from_->value();
    request_.toPage = to_->value();
    // Read back after SetDeviceMode so the request holds what the printer made of the choice, such
    // as the width and length that follow a known paper code.
    request_.devMode = printer_.GetDeviceMode();
    request_.devNames = {printer_.Driver(), printer_.Device(), printer_.Port()};
    // Marked done so the destructor does not undo the accepted choice.
    done_ = true;
    QDialog::accept();
}

void PrintDialog::reject()
{
    if (!done_)
        Restore(); // the printer goes back to what it was
    QDialog::reject();
}

} // namespace qv
