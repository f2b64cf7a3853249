#pragma once
// The printer of the report engine: paper sizes and bins, job settings, and
// the printer object that keeps its pages in the page store.
//  - TPrinterSettings / TBRPrinterSettings: job settings between the engine and
//    the platform printer, and their persistent form on a report.
//  - TBRPrinter: gives report generation a canvas per page, converts 0.1 mm
//    into device units, and prints, loads and saves the stored pages.
#include "platform/printer.h"
#include "report/page_store.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TBRExportFilter;

// ---- paper sizes and bins ----

enum class TBRPaperSize : uint8_t {
    Default, Letter, LetterSmall, Tabloid, Ledger, Legal, Statement, Executive, A3, A4, A4Small, A5, B4, B5,
    Folio, Quarto, br10X14, br11X17, Note, Env9, Env10, Env11, Env12, Env14, CSheet, DSheet, ESheet, EnvDL,
    EnvC5, EnvC3, EnvC4, EnvC6, EnvC65, EnvB4, EnvB5, EnvB6, EnvItaly, EnvMonarch, EnvPersonal, FanfoldUSStd,
    FanfoldGerStd, FanfoldGerLegal, B4ISO, PostcardJap, br9X11, br10X11, br15X11, EnvInvite, Reserved1,
    Reserved2, LetterExtra, LegalExtra, TabloidExtra, A4Extra, LetterTrans, A4Trans, LetterExtraTrans,
    SuperASuperAA4, SuperBSuperBA3, LetterPlus, A4Plus, A5Trans, B5Trans, A3Extra, A5Extra, B5Extra, A2,
    A3Trans, A3ExtraTrans, Custom,
};
inline constexpr int BRPaperSizeCount = 70;

struct TBRPaperInfo {
    const char* name;
    double width, length; // mm, portrait; 0 for Default and Custom
};
const TBRPaperInfo& BRPaperInfo(TBRPaperSize p);
// Device-mode paper code: n for 1..68, 0 for Default, 256 for Custom.
int BRPaperCode(TBRPaperSize p);
// The size of a device paper code, Default when the table has none.
TBRPaperSize BRPaperSizeOfCode(int code);

enum class TBRBin : uint8_t {
    First, Upper, Lower, Middle, Manual, Envelope, EnvManual, Auto, Tractor, SmallFormat, LargeFormat,
    LargeCapacity, Cassette, Last,
};
int BRBinCode(TBRBin b);

enum TBRDestination { qdPageStore = 0, qdPrinter = 1 };
enum TBRPrinterState { psReady = 0, psBusy = 1, psFinished = 2 };

// Window messages of the printer, posted to the preview control and the report window.
enum : int {
    BR_PROGRESS = 1024,       // first parameter: percent; second: the printer
    BR_PAGESDONE = 1025,      // first parameter: pages done; second: the printer
    BR_PRINTREQUEST = 1026,   // to the report window: generate again straight to the printer
    BR_PREVIEWCLOSED = 1028,  // to the report window, sent; second parameter: the printer
};

class TBRMessage : public QEvent {
public:
    TBRMessage(int msg, intptr_t wParam, void* lParam)
        : QEvent(static_cast<QEvent::Type>(msg)), wParam(wParam), lParam(lParam) {}
    intptr_t wParam;
    void* lParam;
};

// Qt hands a posted event to the receiving thread under a lock of its own
// that the thread sanitizer cannot see. Whoever posts a report's event calls
// BRPublishEvent() after making it; a receiver calls BRTakeEvents() before it
// reads one, so the hand-over is seen. One atomic operation each.
void BRPublishEvent();
void BRTakeEvents();

// ---- settings ----

class TPrinterSettings {
public:
    using SettingsEvent = std::function<void(TPrinterSettings& s, bool& handled, qv::DeviceMode& dm)>;

    TPrinterSettings();

    // Binds to a printer (or none) and reads its settings.
    void SetPrinter(qv::PlatformPrinter* p);
    qv::PlatformPrinter* Printer() const { return printer_; }
    void ReadSettings();
    void ApplySettings();
    bool Supported(uint32_t field) const { return (dm_.fields & field) != 0; }

    // Setters that keep only what the driver supports.
    void SetCopies(int v);
    void SetDuplex(bool v);
    void SetOrientation(int v);
    void SetOutputBin(TBRBin b);
    void SetPaperSize(TBRPaperSize p);

    QString Device, Driver, Port;
    qv::DeviceMode DevMode() const { return dm_; }
    int Copies = 0;
    bool Duplex = false;
    bool PrintMetaFile = false;
    bool UseStandardprinter = false;
    SettingsEvent OnReadSettings;
    SettingsEvent OnApplySettings;
    int ExtendedDuplex = 0; // 0 = derive from Duplex
    bool UseCustomBinCode = false;
    int CustomBinCode = 0;
    int PrintQuality = 0, Collate = 0, ColorOption = 0;
    int MemoryLimit = 250000;
    bool UseCustomPaperCode = false;
    int CustomPaperCode = 0;
    int Orientation = 0; // 0 portrait, 1 landscape
    TBRBin OutputBin = TBRBin::First;
    TBRPaperSize PaperSize = TBRPaperSize::A4;
    std::array<bool, BRPaperSizeCount> PaperSizeSupported{};
    int PaperWidth = 0, PaperLength = 0; // 0.1 mm, from the device
    int XResolution = 0, YResolution = 0;
    int TopOffset = 0, LeftOffset = 0; // 0.1 mm

private:
    template <typename T> void KeepIfSupported(uint32_t field, T& target, T value)
    {
        if (!printer_ || Supported(field))
            target = value;
    }

    qv::DeviceMode dm_;
    qv::PlatformPrinter* printer_ = nullptr;
};

// The settings a report carries.
struct TBRPrinterSettings {
    int Copies = 1;
    bool Duplex = false;
    TBRBin OutputBin = TBRBin::Auto;
    bool Enabled = true;
    int PrinterIndex = -1; // the default printer
    QString Title;
    int FirstPage = 0, LastPage = 0;
    int MemoryLimit = 250000;
    int Collate = 0, ColorOption = 0, PrintQuality = 0;
    int CustomBinCode = 0, CustomPaperCode = 0;
    int ExtendedDuplex = 0;
    bool PrintMetaFile = false;
    bool UseCustomBinCode = false, UseCustomPaperCode = false;
    bool UseStandardprinter = false;
};

// What the printer needs from the report that made it.
class TBRPrinterReport {
public:
    virtual ~TBRPrinterReport() = default;
    virtual const TBRPrinterSettings& ReportPrinterSettings() const = 0;
    // The report page's Width and Length in 0.1 mm.
    virtual double ReportPageWidth() const = 0;
    virtual double ReportPageLength() const = 0;
    // Receives the print request (1026) and the preview-closing message (1028).
    virtual QObject* ReportWindow() = 0;
    // Handlers the settings of the report's job printers call when they read
    // the device and when they hand it the job's settings.
    virtual TPrinterSettings::SettingsEvent ReportReadSettingsEvent() const { return {}; }
    virtual TPrinterSettings::SettingsEvent ReportApplySettingsEvent() const { return {}; }
};

class TBRPrinter;

// Shows a printer's pages; the standard preview registers its own class.
class TBRPreviewInterface {
public:
    virtual ~TBRPreviewInterface() = default;
    virtual QWidget* Show(TBRPrinter&) { return nullptr; }
    virtual void ShowModal(TBRPrinter&) {}
};
using TBRPreviewInterfaceFactory = std::function<std::unique_ptr<TBRPreviewInterface>()>;
// Without a class set (or after setting none) the standard preview shows.
void SetBRPreviewInterfaceClass(TBRPreviewInterfaceFactory f);
// The standard preview's interface (standard_preview.cpp).
std::unique_ptr<TBRPreviewInterface> BRCreateStandardPreviewInterface();

// The form Print shows while it prints stored pages; it receives the progress
// messages. Registered by the progress form's unit; none by default.
using TBRProgressFormFactory = std::function<std::unique_ptr<QObject>(TBRPrinter&)>;
void SetBRProgressFormClass(TBRProgressFormFactory f);
TBRProgressFormFactory BRProgressFormClass();

// Set by Load: a prepared report was loaded (read by the standard preview).
extern std::atomic<bool> BRPreparedReportLoaded;

struct TBRLinkArea {
    QRect rect;
    QString link;
};

class TBRPrinter : public QObject {
public:
    using Event = std::function<void(TBRPrinter* sender)>;
    using PreviewEvent = std::function<void(TBRPrinter* printer)>;

    explicit TBRPrinter(TBRPrinterReport* report = nullptr, QObject* parent = nullptr);
    ~TBRPrinter() override;

    // Job control.
    void BeginDoc();
    void NewPage();
    void EndDoc();
    void AbortDoc();
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    void ResetPrinter();

    // 0.1 mm to device units.
    int XPos(double v) const;
    int XSize(double v) const;
    int YPos(double v) const;
    int YSize(double v) const;
    // The paper's (width, length) in 0.1 mm, swapped for landscape.
    std::pair<double, double> PaperExtent() const;

    std::unique_ptr<TBRMetafile> GetPage(int n);
    // Replaces the pages by those of a prepared-report file; a file that
    // cannot be read raises EBRError naming it and changes nothing.
    void Load(const QString& fileName);
    void Save(const QString& fileName);
    // The report's own printer asks its report to print again; any other
    // prints the stored pages.
    void Print();
    // The stored pages (FirstPage..LastPage) to the platform printer.
    void PrintStoredPages();
    void Preview();
    void PreviewModal();
    void ExportToFilter(TBRExportFilter* filter);

    void SetClient(bool flag);
    bool Client() const { return client_; }
    void SetPrinterIndex(int i);

    // Forwarding setters; the settings keep only what the driver supports.
    void SetCopies(int v) { settings_.SetCopies(v); }
    void SetDuplex(bool v) { settings_.SetDuplex(v); }
    void SetOrientation(int v) { settings_.SetOrientation(v); }
    void SetOutputBin(TBRBin b) { settings_.SetOutputBin(b); }
    void SetPaperSize(TBRPaperSize p) { settings_.SetPaperSize(p); }
    TPrinterSettings& Settings() { return settings_; }
    const TPrinterSettings& Settings() const { return settings_; }
    TBRPageList& PageList() { return pageList_; }
    // The report that made the printer, or nullptr.
    TBRPrinterReport* Report() const { return report_; }
    qv::PlatformPrinter* Platform() { return platform_; }

    TBRCanvas* Canvas() { return canvas_.get(); }
    TBRDestination Destination = qdPageStore;
    int FirstPage = 0, LastPage = 0;
    QString Title;
    int PageCount() const { return pageCount_; }
    int PageNumber() const { return pageNumber_; }
    bool Available() const { return available_; }
    int Progress() const { return progress_; }
    void SetProgress(int percent);
    TBRPrinterState State() const { return state_; }
    double XFactor() const { return xFactor_; }
    double YFactor() const { return yFactor_; }
    // Screen pixels per inch, as the page store's factors use it; pictures
    // keep their size on the screen through it.
    int ScreenDpi() const { return screenDpi_; }
    // The PNG bytes of the pictures this job's pages record.
    TBRImageCache& ImageCache() { return imageCache_; }
    int PagesDone() const { return pagesDone_; }
    bool Loaded() const { return loaded_; }
    std::vector<TBRLinkArea>& Links() { return links_; }

    // Receives progress (1024) and pages done (1025). Generation may post from
    // a worker, so a control that goes away sets nullptr here first.
    void SetPreviewControl(QObject* c);
    QObject* PreviewControl() const;
    void SetOutlineView(QTreeWidget* v) { pageList_.Outline().SetTreeView(v); }
    QWidget* ModelessPreview() const { return modelessPreview_; }

    Event AfterPrint;
    Event AfterPreview;
    PreviewEvent OnPreview;
    std::function<void(TBRExportFilter* filter)> ExportCallback;
    std::function<void(TBRPrinter*)> PrintSetupCallback;

private:
    void StorePageInHand();
    void DropPageInHand();
    void StartPage();
    bool InRange() const;
    void Post(int msg, intptr_t w, void* l = nullptr);
    double ScreenFactor() const { return screenDpi_ / 254.0; }

    qv::PlatformPrinter* platform_ = nullptr;
    std::unique_ptr<qv::PlatformPrinter> ownPlatform_;
    TBRPrinterReport* report_;
    TBRStream* pageStream_ = nullptr; // owned by the page list
    std::atomic<int> pagesDone_{0};
    std::atomic<bool> cancelled_{false};
    std::unique_ptr<TBRCanvas> canvas_;
    int leftOffset_ = 0, topOffset_ = 0;
    std::vector<TBRLinkArea> links_;
    mutable std::mutex previewLock_; // the control is set on the UI thread and posted to from the worker
    QPointer<QObject> previewControl_;
    std::unique_ptr<TBRMetafile> pageMetafile_;
    std::atomic<int> pageCount_{0};
    std::atomic<int> pageNumber_{0};
    bool available_ = false;
    std::atomic<int> progress_{0};
    bool client_ = false;
    std::atomic<TBRPrinterState> state_{psReady};
    // Device units per 0.1 mm; a preview reads them while the worker generates.
    std::atomic<double> xFactor_{0.37795}, yFactor_{0.37795};
    int screenDpi_ = 96; // read on the UI thread when made; generation may run on a worker
    TBRPageList pageList_;
    QPointer<QWidget> modelessPreview_;
    bool loaded_ = false;
    TPrinterSettings settings_;
    TBRImageCache imageCache_;
};
