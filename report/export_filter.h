#pragma once
// Export filters: they receive a report's pages as a stream of drawing
// requests instead of a canvas and write a document in their own format.
//  - TBRExportFilter: the operations generation calls; the base accepts every
//    call and writes nothing.
//  - TBRPAbstractExportFilter: adds an output, a file or, for an empty name,
//    a memory buffer; Abort drops what was written.
//  - TBRTraceFilter: writes one text line per call; tests and tools read it.
//  - TBRExportFilterLibrary: the registered filters a save dialog offers.
//
// Calling order: Start once (page width and length in 0.1 mm, the report
// font), NewPage at every page start, then TextOut, GraphicItem and
// BandNotice in printing order, EndPage at every page end, and Finish after
// the last page, or Abort instead of Finish when the job is cancelled or fails.
#include "report/byte_stream.h"
#include "report/component.h"
#include "report/printable.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TBRCustomBand;

class TBRExportFilter {
public:
    explicit TBRExportFilter(const QString& fileName = QString());
    virtual ~TBRExportFilter() = default;
    TBRExportFilter(const TBRExportFilter&) = delete;
    TBRExportFilter& operator=(const TBRExportFilter&) = delete;

    virtual QString Description() const;
    virtual QString FileExtension() const;
    virtual QString FilterName() const;
    virtual QString VendorName() const;
    // True lets generation treat every page as having its whole paper length.
    virtual bool WholePageAvailable() const { return false; }
    // True for the PDF document filter: the printables meant for PDF export
    // (TBRHRule, TBRPDFShape) hand themselves only to it.
    virtual bool IsPDFFilter() const { return false; }

    virtual void Start(int pageWidth, int pageLength, const TBRFont& font);
    virtual void EndPage() {}
    virtual void Finish();
    // Ends the export without finishing it (the job was cancelled or failed).
    virtual void Abort();
    virtual void NewPage() {}
    // x, y: device units; the control tells what to draw.
    virtual void GraphicItem(double x, double y, TBRPrintable* control) {}
    // After a band printed: its extra height and where it started (0.1 mm).
    virtual void BandNotice(TBRCustomBand* band, double x, double y, double expansion) {}
    // x, y: 0.1 mm; the text in its logical order, and whether it reads
    // right to left (the control's reading order).
    virtual void TextOut(double x, double y, const TBRFont& font, TBRColor background, TAlignment alignment,
                         const QString& text, bool rightToLeft) {}

    bool Active() const { return active_; }
    const QString& FileName() const { return fileName_; }

    // The report and printer of the export in hand; the report attaches the
    // filter for one export and detaches it afterwards.
    void Attach(TBandRep* report, TBRPrinter* printer)
    {
        report_ = report;
        printer_ = printer;
    }
    TBandRep* Report() const { return report_; }
    TBRPrinter* Printer() const { return printer_; }

private:
    bool active_ = false;
    QString fileName_;
    TBandRep* report_ = nullptr;
    TBRPrinter* printer_ = nullptr;
};

class TBRPAbstractExportFilter : public TBRExportFilter {
public:
    using TBRExportFilter::TBRExportFilter;
    ~TBRPAbstractExportFilter() override;

    QString Description() const override { return QString(); }
    QString FileExtension() const override { return QString(); }
    QString FilterName() const override { return QStringLiteral("BRAbstract"); }
    // Closes the output and drops what was written: a file is not created.
    void Abort() override;

    // A non-empty name opens that file (it appears when the output is closed,
    // raises EBRError when it cannot be created); an empty name gives a memory
    // buffer.
    virtual void OpenOutput(const QString& fileName);
    // Puts a file in place; a memory buffer stays readable.
    virtual void CloseOutput();
    virtual void MarkFinished();
    virtual void FinishedHook() {}

    TBRByteStream* Output() const { return output_.get(); }
    bool IsFileOutput() const { return fileOutput_; }
    bool IsFinished() const { return finished_; }
    // The bytes written to a memory buffer.
    QByteArray Buffer() const;

protected:
    void Write(const QByteArray& bytes);

private:
    std::unique_ptr<TBRByteStream> output_;
    bool finished_ = false;
    bool fileOutput_ = false;
};

// One line per call, numbers rounded halves to even as handed over (texts and
// band notices in 0.1 mm, graphic items in device units):
//   start W L | newpage | band NAME X Y EXP | text X Y ALIGN TEXT |
//   graphic CLASS X Y [FIGURE pen #RRGGBB WIDTH PENSTYLE brush #RRGGBB BRUSHSTYLE] |
//   endpage | finish
// ALIGN is left, right or center; the bracketed part follows for the controls
// drawn with a pen and brush (shapes and rules), with the class library's
// names of figure and styles.
class TBRTraceFilter : public TBRPAbstractExportFilter {
public:
    using TBRPAbstractExportFilter::TBRPAbstractExportFilter;

    QString Description() const override { return QStringLiteral("Trace of the export calls"); }
    QString FileExtension() const override { return QStringLiteral("TXT"); }
    QString FilterName() const override { return QStringLiteral("Trace"); }
    // Answers the PDF filter's question as a test or tool sets it.
    bool ActsAsPDF = false;
    bool IsPDFFilter() const override { return ActsAsPDF; }

    void Start(int pageWidth, int pageLength, const TBRFont& font) override;
    void EndPage() override;
    void Finish() override;
    void NewPage() override;
    void GraphicItem(double x, double y, TBRPrintable* control) override;
    void BandNotice(TBRCustomBand* band, double x, double y, double expansion) override;
    // "text X Y ALIGNMENT [rtl ]TEXT".
    void TextOut(double x, double y, const TBRFont& font, TBRColor background, TAlignment alignment,
                 const QString& text, bool rightToLeft) override;

    // The lines written to a memory buffer so far.
    QStringList Lines() const;

private:
    void Line(const QString& text);
};

class TBRExportFilterLibrary {
public:
    // Makes a filter that writes the named file.
    using FilterClass = std::function<std::unique_ptr<TBRExportFilter>(const QString& fileName)>;
    struct Entry {
        QString Name, Extension;
        FilterClass Create;
    };
    void Register(const QString& name, const QString& extension, FilterClass create = {});
    const std::vector<Entry>& Entries() const { return entries_; }
    // "Band report file(*.BRP)|*.BRP", then "|NAME (*.EXT)|*.EXT" per entry.
    QString SaveDialogFilter() const;

private:
    std::vector<Entry> entries_;
};

// The program's one filter library.
TBRExportFilterLibrary& BRExportFilterLibrary();
