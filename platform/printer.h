#pragma once
// The platform printer behind the report engine: a printer list with a
// selected entry, a device mode in the classic field layout (paper codes,
// bins, duplex codes and the field mask kept as numbers), device capabilities
// and a print job with a painter per page.
//
// QtPlatformPrinter uses Qt PrintSupport (the system spooler through CUPS) and
// offers "PDF file" as the last entry of its list; PdfPlatformPrinter only
// prints to a PDF file. Both start the painter at the paper's corner, so the
// printable-area offsets they report are 0.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace qv {
class TRegularFileWriter;
}

namespace qv {

// Device-mode field bits.
enum : uint32_t {
    dmOrientation = 0x1, dmPaperSize = 0x2, dmPaperLength = 0x4, dmPaperWidth = 0x8,
    dmCopies = 0x100, dmDefaultSource = 0x200, dmPrintQuality = 0x400, dmColor = 0x800,
    dmDuplex = 0x1000, dmCollate = 0x8000,
};

struct DeviceMode {
    uint32_t fields = 0;     // fields the device supports (read) or that were set (write)
    int orientation = 1;     // 1 portrait, 2 landscape
    int paperSize = 9;       // paper code, 256 = custom
    int paperLength = 0;     // 0.1 mm
    int paperWidth = 0;      // 0.1 mm
    int copies = 1;
    int defaultSource = 7;   // bin code, 7 = automatic
    int printQuality = 0;
    int color = 2;           // 1 monochrome, 2 colour
    int duplex = 1;          // 1 simplex, 2 long edge, 3 short edge
    int collate = 0;
};

// Device capability indexes.
enum DeviceCap {
    capLogPixelsX = 88, capLogPixelsY = 90,
    capPhysicalWidth = 110, capPhysicalHeight = 111,
    capPhysicalOffsetX = 112, capPhysicalOffsetY = 113,
};

class PlatformPrinter {
public:
    virtual ~PlatformPrinter() = default;

    virtual QStringList Printers() const = 0;
    // True when printing can go somewhere: a system printer exists or the
    // PDF entry is chosen.
    virtual bool Available() const = 0;
    virtual int PrinterIndex() const = 0;
    // Selects entry i and reloads its device mode; other values are ignored.
    virtual void SetPrinterIndex(int i) = 0;
    virtual QString Device() const = 0;
    virtual QString Driver() const = 0;
    virtual QString Port() const = 0;

    virtual DeviceMode GetDeviceMode() const = 0;
    // Takes over the fields marked in dm.fields.
    virtual void SetDeviceMode(const DeviceMode& dm) = 0;
    virtual int DeviceCaps(DeviceCap cap) const = 0;
    // Paper codes the driver lists.
    virtual std::vector<int> PaperCodes() const = 0;
    // The list entry that prints to a PDF file, -1 when there is none.
    virtual int PdfEntryIndex() const { return -1; }

    // Output file when the PDF entry prints.
    virtual void SetPdfFileName(const QString& name) = 0;
    virtual QString PdfFileName() const = 0;

    virtual void SetTitle(const QString& title) = 0;
    virtual QString Title() const = 0;
    // Raises qv::Exception when the job cannot start.
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    virtual void Abort() = 0;
    virtual bool Printing() const = 0;
    // The page's painter while printing, else nullptr.
    virtual QPainter* Canvas() = 0;
    virtual int PageNumber() const = 0;
};

class QtPlatformPrinter : public PlatformPrinter {
public:
    // pdfOnly: the list holds nothing but the PDF entry.
    explicit QtPlatformPrinter(bool pdfOnly = false);
    ~QtPlatformPrinter() override;

    QStringList Printers() const override;
    bool Available() const override;
    int PrinterIndex() const override { return index_; }
    void SetPrinterIndex(int i) override;
    QString Device() const override;
    QString Driver() const override;
    QString Port() const override;
    DeviceMode GetDeviceMode() const override { return dm_; }
    void SetDeviceMode(const DeviceMode& dm) override;
    int DeviceCaps(DeviceCap cap) const override;
    std::vector<int> PaperCodes() const override;
    int PdfEntryIndex() const override { return static_cast<int>(systemNames_.size()); }
    void SetPdfFileName(const QString& name) override { pdfFile_ = name; }
    QString PdfFileName() const override { return pdfFile_; }
    void SetTitle(const QString& title) override { title_ = title; }
    QString Title() const override { return title_; }
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;
    bool Printing() const override;
    QPainter* Canvas() override;
    int PageNumber() const override { return page_; }

    // Resolution used for PDF output.
    static constexpr int PdfResolution = 600;

private:
    bool PdfSelected() const { return index_ == systemNames_.size(); }
    void LoadDeviceMode();
    void ApplyDeviceMode();

    QStringList systemNames_;
    int index_ = 0;
    bool pdfChosen_ = false;
    DeviceMode dm_;
    QString pdfFile_;
    QString title_;
    int page_ = 0;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    // The PDF file while it is printed: it appears whole at EndDoc or not at all.
    std::unique_ptr<TRegularFileWriter> pdfOut_;
    QString pdfTarget_;
};

class PdfPlatformPrinter : public QtPlatformPrinter {
public:
    explicit PdfPlatformPrinter(const QString& fileName = QString()) : QtPlatformPrinter(true) { SetPdfFileName(fileName); }
};

// The program's shared printer object.
PlatformPrinter& GlobalPrinter();
// Makes the printer objects that report jobs own; tests and tools install a
// PDF printer here. Without a factory a QtPlatformPrinter is made.
using PrinterFactory = std::function<std::unique_ptr<PlatformPrinter>()>;
void SetPrinterFactory(PrinterFactory f);
std::unique_ptr<PlatformPrinter> CreatePrinter();

} // namespace qv
