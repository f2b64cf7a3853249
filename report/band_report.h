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
//
// Jobs: Print draws straight to the platform printer and ExportToFilter hands
// every page to a filter, both on the calling thread; Preview generates into
// the page store on a worker thread the report owns while the UI thread shows
// the pages. During a Preview the worker owns the design: the UI thread reads
// nothing of it until the job ended (Ready, WaitForJob, CancelAndWait), and
// the worker reaches the UI thread only through posted messages. Handlers the
// report calls during generation (BeforePrint, OnStartPage, OnEndPage,
// OnNeedData, the bands' and printables' events) run on the generating
// thread: they read values captured before the job, never widgets. A
// preview's printer stays BRPrinter until the preview lets it go (message
// 1028 or detaching); it is freed on the UI thread once the worker has ended.
#include "report/bands.h"
#include "report/controller.h"
#include "report/printable.h"
#include "report/printer.h"
#include "report/text_measures.h"

#include <QFontMetrics>
#include <QImage>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TBRExportFilter;
class TBRReportWindow;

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
    // Cancels a running preview and waits for its worker. A subclass that
    // overrides the page flow calls CancelAndWait in its own destructor.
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
    // Called once before generation, on the generating thread; false stops it.
    BeforePrintEvent BeforePrint;
    // Called by the job's printer: at the end of a printed job, and when a
    // preview lets its printer go (UI thread).
    ReportEvent AfterPrint, AfterPreview;
    // At every page start and end, on the generating thread.
    ReportEvent OnStartPage, OnEndPage;
    // Called on the UI thread instead of the standard preview; it may attach
    // the printer to a preview control.
    PreviewEvent OnPreview;
    // Records when the report has no active data set; on the generating thread.
    TBRNeedDataEvent OnNeedData;
    // Handed to the settings of every job printer the report makes: called
    // when they read the device (the printer is made or changes) and when they
    // hand the job's settings to it (a print begins); a handler may change
    // the settings and the device mode, or mark the step handled.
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

    // ---- jobs ----
    // Generates straight to the platform printer; nothing without a printer.
    // False when the job was cancelled (nothing usable came out) or could not
    // start (another job runs, no printer).
    bool Print();
    // Generates into the page store on the worker and shows the pages
    // modally (the printer's PreviewModal: OnPreview or the standard preview).
    void Preview();
    // The same; `modal` false shows the preview without waiting for it.
    void PreviewWorker(bool modal);
    // Every page through `filter`, which stays the caller's. False when the
    // job was cancelled (the filter aborted, no file left) or could not start.
    bool ExportToFilter(TBRExportFilter* filter);
    // Generates onto `job`, a job another report began (Generate(true)): the
    // pages follow the job's, PAGENUMBER goes on from this report's last page
    // number, and the last page stays open for the next report unless Tag is
    // 999. Beginning and ending the job is its maker's. False when cancelled
    // (the job is aborted then) or when the job is not running.
    bool AppendToJob(TBRPrinter& job);
    // The generation routine. `append` continues a job another report began
    // on BRPrinter(): the printer is neither begun nor ended.
    virtual void Generate(bool append);
    // Ends a running job; any thread.
    void Cancel();
    // Waits until a preview's worker has ended (UI thread).
    void WaitForJob();
    // Cancel, then WaitForJob: lets an owner change what a preview reads.
    void CancelAndWait();
    // True while a job runs or a preview's worker has not ended.
    bool Busy() const { return !ready_ || workerActive_; }
    // Runs `f` on the thread that made the report: at once when called
    // there; from a preview's worker it waits until that thread ran it (in
    // its event loop or in WaitForJob). What `f` raises is raised here.
    void RunOnReportThread(const std::function<void()>& f);

    // The printer index, job settings, paper and orientation of the report
    // into a printer's settings (as a job takes them).
    void CopyPrinterSettingsTo(TBRPrinter& printer) const;

    // ---- page flow: nothing while Ready or once cancelled ----
    // Prints one band at the cursor (nothing for nullptr).
    virtual void PrintBand(TBRCustomBand* band);
    virtual void NewPage();
    virtual void NewColumn();
    virtual void EndPage();
    // Room left in the current column, 0.1 mm.
    virtual int AvailableSpace() const;
    // Sends the detail loop's progress (percent) to the job's printer.
    virtual void ReportProgress(int percent);

    // ---- text measures for the text printables (any thread) ----
    // Screen pixels: the text's advance in `font` plus 1.
    int TextWidth(const TBRFont& font, const QString& text) const;
    // TextWidth and the unhinted advance (screen pixels, not rounded) together.
    brmeasure::Extent TextExtents(const TBRFont& font, const QString& text) const;
    // Screen pixels: the height of "A" in `font`.
    int TextHeight(const TBRFont& font, const QString& text) const;

    // ---- state of a job ----
    bool Ready() const { return ready_; }
    // Set by Cancel or by the job printer's cancel; kept after the job ended.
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
    bool BreakInProgress() const { return breakInProgress_; }
    bool AppendMode() const { return appendMode_; }
    // The records of the report's data set, for progress; set by the controller.
    int RecordCount() const { return recordCount_; }
    void SetRecordCount(int n) { recordCount_ = n; }
    // The data sets expressions can name, while a job runs (else nullptr).
    TBRDataSetList* DataSets() const { return dataSets_.get(); }
    TBRPrinter* BRPrinter() const { return printer_; }
    // The control drawn behind every page during a job, or nullptr.
    TBRPrintable* BackImage() const { return backImage_; }
    // A copy of page 1, kept when the report is told that page 1 is done.
    const TBRMetafile* PageOneCopy() const { return pageOne_.get(); }

    // TBRPrinterReport
    const TBRPrinterSettings& ReportPrinterSettings() const override { return PrinterSettings; }
    double ReportPageWidth() const override { return page_.NativeValue(TBRPage::ixWidth); }
    double ReportPageLength() const override { return page_.NativeValue(TBRPage::ixLength); }
    // Receives 1025 (pages done), 1026 (print request) and 1028 (the preview
    // lets its printer go); lives on the thread that made the report.
    QObject* ReportWindow() override;
    TPrinterSettings::SettingsEvent ReportReadSettingsEvent() const override { return OnGetPrinterSettings; }
    TPrinterSettings::SettingsEvent ReportApplySettingsEvent() const override { return OnApplyPrinterSettings; }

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
    void Notification(TBRComponent* component, TBROperation operation) override;
    // Every printable on the report and on its bands, through nested panels.
    std::vector<TBRPrintable*> AllPrintables() const;

    // The job state, for the page flow of subclasses.
    std::atomic<bool> ready_{true};
    std::atomic<bool> cancelled_{false};
    // Where the printables sat when the job began (see RestorePlacement).
    std::vector<std::pair<TBRPrintable*, TBRPrintable::Placement>> placements_;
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
    bool breakInProgress_ = false;
    bool appendMode_ = false;
    int recordCount_ = 0;
    std::unique_ptr<TBRDataSetList> dataSets_;
    TBRPrinter* printer_ = nullptr;
    // Handles of PAGENUMBER, COLUMNNUMBER and REPORTTITLE while the environment is prepared.
    TBREvElement *pageNumberVariable_ = nullptr, *columnNumberVariable_ = nullptr, *reportTitleVariable_ = nullptr;

private:
    friend class TBRReportWindow;
    void ApplyUnits(TBRControl* control);
    void CollectDataSets();
    void FindBackImage();
    void ApplyPrinterSettings();
    void LayOutBandWidths();
    double ComputeFooterSpace() const;
    void FinishJob(bool failed);
    // The band's own print operation: events, breaks, placement, child.
    void PrintBandNow(TBRCustomBand* band);
    void BreakBefore(TBRCustomBand* band);
    void SpaceCheck(TBRCustomBand* band);
    void PlaceBand(TBRCustomBand* band);
    void DrawPageEnd();
    void DrawBackImage();
    // The printer's paper upright, 0.1 mm: (width, length).
    std::pair<double, double> UprightPaper() const;
    TBRPrinter* MakeJobPrinter(QObject* parent);
    void PutBackPrinter(TBRPrinter* former);
    void RunWorker(uint64_t job);
    // The report's thread runs the task a worker handed it, if any.
    void RunPendingTask();
    void JobEnded();
    void LetPrinterGo(TBRPrinter* printer);
    void ReleasePrinter(TBRPrinter* printer);
    void RunPrintSetup(TBRPrinter& printer);

    TBRController* controller_; // owned component
    std::vector<TBRCustomBand*> bandList_;
    TBRPrintable* backImage_ = nullptr;
    int bandDepth_ = 0; // nesting of band printing (page breaks print bands inside bands)
    // Preview jobs: the printers they made (children of the window), whether
    // a preview has let each go, the worker and the printer it generates on.
    struct PreviewPrinter {
        TBRPrinter* printer;
        bool letGo;
    };
    std::vector<PreviewPrinter> previewPrinters_;
    TBRPrinter* workerPrinter_ = nullptr;
    std::atomic<bool> workerActive_{false};
    uint64_t previewJob_ = 0; // number of the last preview started (UI thread)
    bool settingsApplied_ = false; // the job's printer has the report's settings already
    bool dataSetsCollected_ = false; // DataSets was filled before the worker started
    bool previewClaimed_ = false;  // Preview began the job its worker is about to generate
    std::jthread worker_;
    // A task of the worker for the report's thread, and its end.
    std::mutex taskLock_;
    std::condition_variable taskChanged_;
    const std::function<void()>* task_ = nullptr;
    bool taskDone_ = false;
    std::exception_ptr taskFault_;
    std::unique_ptr<TBRReportWindow> window_;
    std::unique_ptr<TBRMetafile> pageOne_;
    QImage measureDevice_; // the reference device of the text measures (its resolution)
    TBREvEnvironment functions_;
    TBandRepBands bands_{this};
    TBRPage page_{this};
    TBRUnit units_;
};

// Fills the print-setup callback of a preview's printer: true when the user
// confirmed. The report's Tag becomes 0 on confirmation and 1 otherwise.
// Without a handler (or after setting none) the engine's print dialog runs,
// BRStandardPrintSetup of print_dialog.h.
using TBRPrintSetupHandler = std::function<bool(TBandRep& report, TBRPrinter& printer)>;
void SetBRPrintSetupHandler(TBRPrintSetupHandler handler);
