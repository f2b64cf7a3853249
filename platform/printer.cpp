/*
 * Implements PlatformPrinter over Qt's QPrinter: the system printers QPrinterInfo lists, followed
 * by one extra entry that writes PDF. The current entry has a device mode, dm_, holding paper,
 * orientation, copies and the other settings; choosing an entry rebuilds the QPrinter and resets
 * dm_ from that printer's defaults, SetDeviceMode merges the fields a caller marks, and BeginDoc
 * applies dm_ to the QPrinter before a QPainter begins on it. BeginDoc, NewPage and EndDoc or
 * Abort form a job; PDF output goes through a TRegularFileWriter that EndDoc commits and Abort
 * drops. GlobalPrinter and CreatePrinter build printers through a replaceable factory.
 */
#include "platform/printer.h"

#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <cmath>

namespace qv {

namespace {

// Serves both as the list label of the PDF entry and as its Device() name.
const char* const PdfEntry = "PDF file";

// The page size a device mode asks for: the code when Qt knows it, else the
// width and length it carries.
QPageSize PageSizeOf(const DeviceMode& dm)
{
    // Sizes are in tenths of a millimetre, so width 2100 and length 2970 give 210 x 297 mm;
    // ExactMatch keeps that size instead of snapping it to a nearby standard one. With neither a
    // known code nor a size, A4 is used.
    if (dm.paperSize > 0 && dm.paperSize < 256) {
        QPageSize::PageSizeId id = QPageSize::id(dm.paperSize);
        if (id != QPageSize::Custom)
            return QPageSize(id);
    }
    if (dm.paperWidth > 0 && dm.paperLength > 0)
        return QPageSize(QSizeF(dm.paperWidth / 10.0, dm.paperLength / 10.0), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    return QPageSize(QPageSize::A4);
}

void SetSizeFields(DeviceMode& dm, const QPageSize& ps)
{
    QSizeF mm = ps.size(QPageSize::Millimeter);
    // Rounds to tenths of a millimetre: A4 gives 2100 and 2970.
    dm.paperWidth = static_cast<int>(std::lround(mm.width() * 10));
    dm.paperLength = static_cast<int>(std::lround(mm.height() * 10));
    int code = ps.windowsId();
    // A size Qt has no code for is marked with 256.
    dm.paperSize = code > 0 ? code : 256;
}

// Maps the paper source codes offered by the print dialog onto Qt's sources; 7 and any unknown
// code give Auto.
QPrinter::PaperSource SourceOf(int bin)
{
    switch (bin) {
    case 1: return QPrinter::Upper;
    case 2: return QPrinter::Lower;
    case 3: return QPrinter::Middle;
    case 4: return QPrinter::Manual;
    case 5: return QPrinter::Envelope;
    case 6: return QPrinter::EnvelopeManual;
    case 8: return QPrinter::Tractor;
    case 9: return QPrinter::SmallFormat;
    case 10: return QPrinter::LargeFormat;
    case 11: return QPrinter::LargeCapacity;
    case 14: return QPrinter::Cassette;
    default: return QPrinter::Auto;
    }
}

PrinterFactory& Factory()
{
    // A function-local static, so the factory exists at its first use.
    static PrinterFactory f;
    return f;
}

} // namespace

QtPlatformPrinter::QtPlatformPrinter(bool pdfOnly) : pdfChosen_(pdfOnly)
{
    // With pdfOnly no system printer is listed, so the PDF entry is the only one and counts as
    // chosen from the start.
    if (!pdfOnly) {
        systemNames_ = QPrinterInfo::availablePrinterNames();
        int def = systemNames_.indexOf(QPrinterInfo::defaultPrinterName());
        index_ = def >= 0 ? def : 0; // with no system printer, 0 is the PDF entry
    }
    LoadDeviceMode();
}

QtPlatformPrinter::~QtPlatformPrinter()
{
    // A job still running is aborted, so a half-written PDF never appears.
    if (Printing())
        Abort();
}

QStringList QtPlatformPrinter::Printers() const
{
    // The PDF entry is always last, at index systemNames_.size().
    return systemNames_ + QStringList{QString::fromUtf8(PdfEntry)};
}

bool QtPlatformPrinter::Available() const
{
    // The PDF entry counts only when chosen: without a system printer a job
    // does nothing rather than write a file the user did not ask for.
    return !systemNames_.isEmpty() || (PdfSelected() && pdfChosen_);
}

void QtPlatformPrinter::SetPrinterIndex(int i)
{
    // The range accepts systemNames_.size(), which is the PDF entry; while a job runs the entry
    // cannot change.
    if (i < 0 || i > systemNames_.size() || Printing())
        return;
    index_ = i;
    // Records the explicit choice of the PDF entry, which Available and BeginDoc depend on.
    pdfChosen_ = PdfSelected();
    // Reloading discards any device mode set earlier for the previous entry.
    LoadDeviceMode();
}

QString QtPlatformPrinter::Device() const
{
    return PdfSelected() ? QString::fromUtf8(PdfEntry) : systemNames_.value(index_);
}

QString QtPlatformPrinter::Driver() const
{
    return PdfSelected() ? QStringLiteral("pdf") : QPrinterInfo::printerInfo(Device()).makeAndModel();
}

QString QtPlatformPrinter::Port() const
{
    return PdfSelected() ? pdfFile_ : QString();
}

void QtPlatformPrinter::LoadDeviceMode()
{
    // A fresh QPrinter each time, so no setting of the previous entry carries over.
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    dm_ = DeviceMode();
    if (PdfSelected()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setResolution(PdfResolution);
        // The PDF entry lists no paper source or duplex, so the print dialog disables those
        // controls.
        dm_.fields = dmOrientation | dmPaperSize | dmPaperLength | dmPaperWidth | dmCopies | dmCollate | dmColor;
        SetSizeFields(dm_, QPageSize(QPageSize::A4));
        return;
    }
    QPrinterInfo info = QPrinterInfo::printerInfo(Device());
    printer_->setPrinterName(Device());
    dm_.fields = dmOrientation | dmPaperSize | dmPaperLength | dmPaperWidth | dmCopies | dmCollate | dmColor
               | dmDefaultSource;
    // Duplex is offered only when the printer supports more than one mode.
    if (info.supportedDuplexModes().size() > 1)
        dm_.fields |= dmDuplex;
    SetSizeFields(dm_, info.defaultPageSize().isValid() ? info.defaultPageSize() : QPageSize(QPageSize::A4));
    switch (info.defaultDuplexMode()) {
    case QPrinter::DuplexLongSide: dm_.duplex = 2; break;
    case QPrinter::DuplexShortSide: dm_.duplex = 3; break;
    default: dm_.duplex = 1; break;
    }
    dm_.color = info.defaultColorMode() == QPrinter::GrayScale ? 1 : 2;
}

void QtPlatformPrinter::SetDeviceMode(const DeviceMode& dm)
{
    // Only the fields the caller marks are taken, without checking them against dm_.fields; any
    // orientation other than 2 becomes 1.
    if (dm.fields & dmOrientation)
        dm_.orientation = dm.orientation == 2 ? 2 : 1;
    if (dm.fields & dmPaperWidth)
        dm_.paperWidth = dm.paperWidth;
    if (dm.fields & dmPaperLength)
        dm_.paperLength = dm.paperLength;
    // The code is applied after width and length, so a code Qt knows overrides a width and length
    // given with it, while an unknown code keeps them.
    if (dm.fields & dmPaperSize) {
        dm_.paperSize = dm.paperSize;
        // A known code fixes the size; width and length follow it.
        if (dm.paperSize > 0 && dm.paperSize < 256 && QPageSize::id(dm.paperSize) != QPageSize::Custom)
            SetSizeFields(dm_, QPageSize(QPageSize::id(dm.paperSize)));
    }
    if (dm.fields & dmCopies)
        dm_.copies = std::max(1, dm.copies);
    if (dm.fields & dmDefaultSource)
        dm_.defaultSource = dm.defaultSource;
    if (dm.fields & dmPrintQuality)
        dm_.printQuality = dm.printQuality;
    if (dm.fields & dmColor)
        dm_.color = dm.color;
    if (dm.fields & dmDuplex)
        dm_.duplex = dm.duplex;
    if (dm.fields & dmCollate)
        dm_.collate = dm.collate;
}

int QtPlatformPrinter::DeviceCaps(DeviceCap cap) const
{
    // The QPrinter's reported resolution, or 300 when it reports none.
    int res = PdfSelected() ? PdfResolution : printer_->resolution();
    if (res <= 0)
        res = 300;
    switch (cap) {
    case capLogPixelsX:
    case capLogPixelsY:
        return res;
    case capPhysicalWidth:
    case capPhysicalHeight: {
        // In landscape the sides swap: A4 at 300 dpi is 297 / 25.4 * 300, rounded to 3508 pixels
        // wide.
        QSizeF mm = PageSizeOf(dm_).size(QPageSize::Millimeter);
        if (dm_.orientation == 2)
            mm.transpose();
        double v = cap == capPhysicalWidth ? mm.width() : mm.height();
        return static_cast<int>(std::lround(v / 25.4 * res));
    }
    case capPhysicalOffsetX:
    case capPhysicalOffsetY:
        // ApplyDeviceMode prints full page with zero margins.
        return 0; // the painter starts at the paper's corner
    }
    return 0;
}

std::vector<int> QtPlatformPrinter::PaperCodes() const
{
    std::vector<int> codes;
    // The PDF entry offers every code 1 to 255 Qt knows; a system printer offers only its
    // supported sizes that have a code.
    if (PdfSelected()) {
        for (int c = 1; c < 256; ++c)
            if (QPageSize::id(c) != QPageSize::Custom)
                codes.push_back(c);
        return codes;
    }
    for (const QPageSize& ps : QPrinterInfo::printerInfo(Device()).supportedPageSizes())
        if (ps.windowsId() > 0)
            codes.push_back(ps.windowsId());
    return codes;
}

void QtPlatformPrinter::ApplyDeviceMode()
{
    // Full page with zero margins puts the painter's origin at the paper's corner, which
    // DeviceCaps reports as offset 0.
    printer_->setFullPage(true);
    QPageLayout layout(PageSizeOf(dm_), dm_.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0));
    layout.setMode(QPageLayout::FullPageMode);
    printer_->setPageLayout(layout);
    printer_->setCopyCount(dm_.copies);
    printer_->setCollateCopies(dm_.collate != 0);
    printer_->setColorMode(dm_.color == 1 ? QPrinter::GrayScale : QPrinter::Color);
    // Duplex and paper source are set only for system printers.
    if (!PdfSelected()) {
        printer_->setDuplex(dm_.duplex == 2 ? QPrinter::DuplexLongSide
                            : dm_.duplex == 3 ? QPrinter::DuplexShortSide
                                              : QPrinter::DuplexNone);
        printer_->setPaperSource(SourceOf(dm_.defaultSource));
    }
}

void QtPlatformPrinter::BeginDoc()
{
    // A second call during a job does nothing.
    if (Printing())
        return;
    // Without a system printer only an explicit choice of the PDF entry may
    // print; otherwise a file would appear that nobody asked for.
    if (!Available())
        throw Exception(QStringLiteral("Es ist kein Drucker eingerichtet. Mit \u201E%1\u201C wird in eine Datei gedruckt.")
                            .arg(QString::fromUtf8(PdfEntry)));
    printer_->setDocName(title_);
    if (PdfSelected()) {
        QString file = pdfFile_;
        // Without a file name the title, with characters not allowed in file names turned into
        // "_", names a PDF in the home folder: "Q1/Q2: Sales" gives "Q1_Q2_ Sales.pdf", an empty
        // title "Report.pdf".
        if (file.isEmpty()) {
            QString base = title_.trimmed();
            base.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
            file = ProfileFolder() + (base.isEmpty() ? QStringLiteral("Report") : base) + QStringLiteral(".pdf");
        }
        pdfTarget_ = file;
        pdfOut_ = std::make_unique<TRegularFileWriter>();
        if (!pdfOut_->Open(file)) {
            const QString reason = pdfOut_->NotRegular() ? QStringLiteral("es ist keine gewöhnliche Datei")
                                                         : pdfOut_->ErrorString();
            pdfOut_.reset();
            throw Exception(QStringLiteral("Die Datei \u201E%1\u201C kann nicht angelegt werden: %2").arg(file, reason));
        }
        printer_->setOutputFormat(QPrinter::PdfFormat);
        // QPrinter writes to the writer's WritePath; the target name only gets the result when
        // EndDoc commits it.
        printer_->setOutputFileName(pdfOut_->WritePath());
        printer_->setResolution(PdfResolution);
    }
    ApplyDeviceMode();
    painter_ = std::make_unique<QPainter>();
    // When the painter cannot begin, the writer is dropped as well, so no file appears.
    if (!painter_->begin(printer_.get())) {
        painter_.reset();
        pdfOut_.reset();
        throw Exception(QStringLiteral("Der Druck auf \u201E%1\u201C lässt sich nicht beginnen.").arg(Device()));
    }
    // Pages count from 1; NewPage adds one per page.
    page_ = 1;
}

void QtPlatformPrinter::NewPage()
{
    if (!Printing())
        return;
    printer_->newPage();
    ++page_;
}

void QtPlatformPrinter::EndDoc()
{
    if (!Printing())
        return;
    // The painter is ended first so the PDF is complete before it is committed; the writer is
    // moved out before Commit, so even a throwing commit leaves no writer behind and the job
    // ended.
    painter_->end();
    painter_.reset();
    page_ = 0;
    if (pdfOut_) {
        std::unique_ptr<TRegularFileWriter> out = std::move(pdfOut_);
        if (!out->Commit())
            throw Exception(QStringLiteral("Die Datei \u201E%1\u201C kann nicht angelegt werden: %2").arg(pdfTarget_, out->ErrorString()));
    }
}

void QtPlatformPrinter::Abort()
{
    if (!Printing())
        return;
    // The QPrinter is aborted before the painter ends, so the job is cancelled rather than
    // finished.
    printer_->abort();
    painter_->end();
    painter_.reset();
    page_ = 0;
    pdfOut_.reset(); // half a document is no document: nothing appears
}

bool QtPlatformPrinter::Printing() const
{
    // A job runs exactly while the painter is active.
    return painter_ && painter_->isActive();
}

QPainter* QtPlatformPrinter::Canvas()
{
    return Printing() ? painter_.get() : nullptr;
}

PlatformPrinter& GlobalPrinter()
{
    // Built once, on the first call, through CreatePrinter; a factory set after that no longer
    // changes it.
    static std::unique_ptr<PlatformPrinter> global = CreatePrinter();
    return *global;
}

void SetPrinterFactory(PrinterFactory f)
{
    Factory() = std::move(f);
}

std::unique_ptr<PlatformPrinter> CreatePrinter()
{
    // The factory if one is set, else a Qt printer with the system printers.
    if (Factory())
        return Factory()();
    return std::make_unique<QtPlatformPrinter>();
}

} // namespace qv
