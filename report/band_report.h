#pragma once
// TBandRep: the report component, the root of a report design.
//
// How the pieces fit:
//  - A report design is a tree of TBRComponents (component.h). A form-like
//    owner owns the report and usually its bands and printables; the report
//    owns its own controller. Ownership decides who frees whom; free
//    notification clears every reference to a component that goes away.
//  - Placement is separate from ownership: bands sit on the report (their
//    Parent), printables on a band or on the report. A band that arrives on a
//    report joins its band list, in creation order (BandList, Bands switches).
//  - Every measure is kept in 0.1 mm and shown in the report's Units
//    (units.h): TBRPage for paper and margins, TBRBandSize and
//    TBRPrintableSize for bands and printables, TBRFrame for lines.
//  - The report's TBRController (controller.h) walks DataSet: title band
//    before, detail band per record, summary band after; TBRGroup bands and
//    TBRSubDetail bands (with their own controllers) nest inside that loop.
//  - Controllers and bands call the page-flow members (PrintBand, NewPage,
//    NewColumn, AvailableSpace, PageNumber, ...). They do nothing while no
//    job runs (Ready); a running job places bands on pages, draws through the
//    job's TBRPrinter and, when exporting, hands everything to a
//    TBRExportFilter (export_filter.h).
//  - Plain settings are public fields; properties whose setting does more
//    than store have setters.
#include "report/bands.h"
#include "report/controller.h"
#include "report/printer.h"

#include <QStringList>
#include <functional>
#include <memory>

class TBRExportFilter;

// Options of generation.
struct TBROptions {
    bool FirstPageHeader = true; // a page header on the first page too
    bool LastPageFooter = true;  // a page footer on the last page too
    bool Compression = false;    // the page store compresses its pages
    bool operator==(const TBROptions&) const = default;
};

// How a preview starts.
enum TBRZoomState : uint8_t { brZoomToFit, brZoomToWidth, brZoomOther };
enum class TFormStyle : uint8_t { fsNormal, fsStayOnTop };
enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

class TBandRep : public TBRBasePanel, public TBRPrinterReport {
public:
    using ReportEvent = std::function<void(TBandRep* sender)>;
    using BeforePrintEvent = std::function<void(TBandRep* sender, bool& printReport)>;
    using PreviewEvent = std::function<void(TBRPrinter* sender)>;

    explicit TBandRep(TBRComponent* owner = nullptr);
    ~TBandRep() override;
    const char* ClassName() const override { return "TBandRep"; }
    TBandRep* ParentReport() const override { return const_cast<TBandRep*>(this); }

    // ---- design ----
    TBandRepBands& Bands() { return bands_; }
    TBRPage& Page() { return page_; }
    const TBRPage& Page() const { return page_; }
    TBROptions Options;
    // Kept by the report's controller.
    bool PrintIfEmpty() const { return controller_->PrintIfEmpty; }
    void SetPrintIfEmpty(bool on) { controller_->PrintIfEmpty = on; }
    // The job's document title and the value of REPORTTITLE.
    QString ReportTitle;
    bool ShowProgress = true;
    // The name of a picture control on the report drawn behind every page.
    QString BackImageControl;
    // PAGENUMBER, COLUMNNUMBER, REPORTTITLE and whatever the design adds.
    TBREvEnvironment& Functions() { return functions_; }
    TBRPrinterSettings PrinterSettings;
    TBRUnit Units() const { return units_; }
    // Hands the unit to the page and to every band and printable.
    void SetUnits(TBRUnit u);
    // The records of the detail loop; kept by the report's controller.
    qv::DataSetRead* DataSet() const { return controller_->DataSet(); }
    void SetDataSet(qv::DataSetRead* ds) { controller_->SetDataSet(ds); }
    // Takes 1..300 and ignores other values.
    void SetZoom(int percent) override;
    BeforePrintEvent BeforePrint;
    ReportEvent AfterPrint, AfterPreview, OnStartPage, OnEndPage;
    PreviewEvent OnPreview;
    TBRNeedDataEvent OnNeedData;
    TPrinterSettings::SettingsEvent OnGetPrinterSettings, OnApplyPrinterSettings;
    int PreviewWidth = 500, PreviewHeight = 500;
    bool PrevShowThumbs = true, PrevShowSearch = true;
    TBRZoomState PrevInitialZoom = brZoomToFit;
    TFormStyle PrevFormStyle = TFormStyle::fsNormal;
    TWindowState PreviewInitialState = TWindowState::wsNormal;
    bool SnapToGrid = true;
    QStringList Description;

    // Every band on the report, in the order they arrived.
    const std::vector<TBRCustomBand*>& BandList() const { return bandList_; }
    // The first band of a type, or nullptr.
    TBRCustomBand* BandOfType(TBRBandType t) const;
    // The report's controller: detail band rbDetail, header rbTitle, footer rbSummary.
    TBRController& Controller() { return *controller_; }
    // Binds the controller's bands, collects the nested controllers and groups
    // and lists the bands they print, in print order.
    std::vector<TBRCustomBand*> BandsInPrintOrder();
    // Printables that want record notices register here (with the controller).
    virtual void RegisterClient(TBRPrintable* client);

    // ---- page flow: nothing while Ready ----
    // Prints one band at the cursor (nothing for nullptr).
    virtual void PrintBand(TBRCustomBand* band);
    virtual void NewPage();
    virtual void NewColumn();
    virtual void EndPage();
    // Room left in the current column, 0.1 mm.
    virtual int AvailableSpace() const;
    // Sends the detail loop's progress (percent) to the job's printer.
    virtual void ReportProgress(int percent);
    // Ends a running job.
    void Cancel();

    // ---- state of a job ----
    bool Ready() const { return ready_; }
    bool Cancelled() const;
    bool FinalPage() const { return finalPage_; }
    int PageNumber() const { return pageNumber_; }
    int ColumnNumber() const { return columnNumber_; }
    int CursorX() const { return cursorX_; }
    int CursorY() const { return cursorY_; }
    int ColumnTop() const { return columnTop_; }
    double FooterSpace() const { return footerSpace_; }
    TBRExportFilter* ExportFilter() const { return exportFilter_; }
    bool Exporting() const { return exportFilter_ != nullptr; }
    bool DrawPages() const { return drawPages_; }
    bool HeaderJustPrinted() const { return headerJustPrinted_; }
    void SetHeaderJustPrinted(bool on) { headerJustPrinted_ = on; }
    bool ColumnBreakSkipped() const { return columnBreakSkipped_; }
    bool AppendMode() const { return appendMode_; }
    // The records of the report's data set, for progress; set by the controller.
    int RecordCount() const { return recordCount_; }
    void SetRecordCount(int n) { recordCount_ = n; }
    // The data sets expressions can name, while a job runs (else nullptr).
    TBRDataSetList* DataSets() const { return dataSets_.get(); }
    TBRPrinter* BRPrinter() const { return printer_; }

    // TBRPrinterReport
    const TBRPrinterSettings& ReportPrinterSettings() const override { return PrinterSettings; }
    double ReportPageWidth() const override { return page_.NativeValue(TBRPage::ixWidth); }
    double ReportPageLength() const override { return page_.NativeValue(TBRPage::ixLength); }
    QObject* ReportWindow() override { return nullptr; }

protected:
    void ControlInserted(TBRControl* c) override;
    void ControlRemoved(TBRControl* c) override;
    // Detail, header and footer of the report's controller from the band list,
    // and the report's OnNeedData.
    void BindControllerBands();
    // The model's part of starting a job, once DataSets exists: bands and
    // printables learn the report, the controller is set up, the expression
    // environment and the controller are prepared, then every printable.
    void PrepareJob();
    // Binds the controller's bands and runs the detail loop.
    virtual void RunController();
    // The reverse of PrepareJob.
    void UnprepareJob();
    // Every printable on the report and on its bands, through nested panels.
    std::vector<TBRPrintable*> AllPrintables() const;

    // The job state, for the page flow of subclasses.
    bool ready_ = true;
    bool cancelled_ = false;
    bool finalPage_ = false;
    int pageNumber_ = 0;
    int columnNumber_ = 1;
    int cursorX_ = 0, cursorY_ = -1;
    int columnTop_ = 0;
    double footerSpace_ = 0;
    TBRExportFilter* exportFilter_ = nullptr;
    bool drawPages_ = true;
    bool headerJustPrinted_ = false;
    bool columnBreakSkipped_ = false;
    bool appendMode_ = false;
    int recordCount_ = 0;
    std::unique_ptr<TBRDataSetList> dataSets_;
    TBRPrinter* printer_ = nullptr;
    // Handles of PAGENUMBER, COLUMNNUMBER and REPORTTITLE while the environment is prepared.
    TBREvElement *pageNumberVariable_ = nullptr, *columnNumberVariable_ = nullptr, *reportTitleVariable_ = nullptr;

private:
    void ApplyUnits(TBRControl* control);

    TBRController* controller_; // owned component
    std::vector<TBRCustomBand*> bandList_;
    TBREvEnvironment functions_;
    TBandRepBands bands_{this};
    TBRPage page_{this};
    TBRUnit units_;
};
