/*
 * Looks up paper sizes and bin codes, moves job settings between the engine and a platform
 * printer, and runs a TBRPrinter job. BeginDoc needs psReady and sets the device factors for the
 * destination. Each NewPage closes the page in hand (stored in the page list, dropped, or ended on
 * the device), and StartPage opens the next one: a recording metafile at screen resolution for the
 * page store or for pages outside FirstPage..LastPage, otherwise a painter on the platform
 * printer. EndDoc or AbortDoc moves the state to psFinished, after which GetPage, Save, Print and
 * the previews read the stored pages, and ResetPrinter returns the state to psReady. Progress and
 * page counts go as posted events to the preview control, which is guarded by a lock because
 * generation may post from a worker thread.
 */
#include "report/printer.h"

#include "platform/application.h"
#include "platform/convert.h"
#include "platform/format.h"
#include "platform/round.h"
#include "report/resource_strings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QtEndian>
#include <cstring>

// ---- paper sizes and bins ----

namespace {

// The platform's published sizes of paper codes 1..68 (mm, portrait). The
// transverse kinds are fed long edge first, hence width and length swapped.
const TBRPaperInfo PaperTable[BRPaperSizeCount] = {
    {"Default", 0, 0},
    {"Letter", 215.9, 279.4}, {"LetterSmall", 215.9, 279.4}, {"Tabloid", 279.4, 431.8},
    {"Ledger", 431.8, 279.4}, {"Legal", 215.9, 355.6}, {"Statement", 139.7, 215.9},
    {"Executive", 184.15, 266.7}, {"A3", 297, 420}, {"A4", 210, 297}, {"A4Small", 210, 297},
    {"A5", 148, 210}, {"B4", 250, 354}, {"B5", 182, 257}, {"Folio", 215.9, 330.2},
    {"Quarto", 215, 275}, {"br10X14", 254, 355.6}, {"br11X17", 279.4, 431.8}, {"Note", 215.9, 279.4},
    {"Env9", 98.425, 225.425}, {"Env10", 104.775, 241.3}, {"Env11", 114.3, 263.525},
    {"Env12", 120.65, 279.4}, {"Env14", 127, 292.1}, {"CSheet", 431.8, 558.8},
    {"DSheet", 558.8, 863.6}, {"ESheet", 863.6, 1117.6}, {"EnvDL", 110, 220}, {"EnvC5", 162, 229},
    {"EnvC3", 324, 458}, {"EnvC4", 229, 324}, {"EnvC6", 114, 162}, {"EnvC65", 114, 229},
    {"EnvB4", 250, 353}, {"EnvB5", 176, 250}, {"EnvB6", 176, 125}, {"EnvItaly", 110, 230},
    {"EnvMonarch", 98.425, 190.5}, {"EnvPersonal", 92.075, 165.1}, {"FanfoldUSStd", 377.825, 279.4},
    {"FanfoldGerStd", 215.9, 304.8}, {"FanfoldGerLegal", 215.9, 330.2}, {"B4ISO", 250, 353},
    {"PostcardJap", 100, 148}, {"br9X11", 228.6, 279.4}, {"br10X11", 254, 279.4},
    {"br15X11", 381, 279.4}, {"EnvInvite", 220, 220}, {"Reserved1", 100, 100}, {"Reserved2", 100, 100},
    {"LetterExtra", 241.3, 304.8}, {"LegalExtra", 241.3, 381}, {"TabloidExtra", 296.9, 457.2},
    {"A4Extra", 235.5, 322.3}, {"LetterTrans", 279.4, 215.9}, {"A4Trans", 297, 210},
    {"LetterExtraTrans", 304.8, 241.3}, {"SuperASuperAA4", 227, 356}, {"SuperBSuperBA3", 305, 487},
    {"LetterPlus", 215.9, 322.3}, {"A4Plus", 210, 330}, {"A5Trans", 210, 148}, {"B5Trans", 257, 182},
    {"A3Extra", 322, 445}, {"A5Extra", 174, 235}, {"B5Extra", 201, 276}, {"A2", 420, 594},
    {"A3Trans", 420, 297}, {"A3ExtraTrans", 445, 322},
    {"Custom", 0, 0},
};

// Indexed by TBRBin position, one entry per enum member; First and Upper share a code, as do
// Cassette and Last, so reading a shared code back gives the earlier member.
const int BinCodes[] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 14};

// A function-local static exists before its first use whatever the order of static initialisation;
// it stays empty until a class is registered.
TBRPreviewInterfaceFactory& PreviewClass()
{
    static TBRPreviewInterfaceFactory f;
    return f;
}

TBRProgressFormFactory& ProgressFormClass()
{
    static TBRProgressFormFactory f;
    return f;
}

// A factor that cannot be a real resolution (fewer than 25.4 pixels per inch).
constexpr double FallbackFactor = 0.37795;

} // namespace

// Set by Load and never cleared in this code.
std::atomic<bool> BRPreparedReportLoaded{false};

const TBRPaperInfo& BRPaperInfo(TBRPaperSize p)
{
    // Not range-checked: p must be a TBRPaperSize member, and the table has one entry for each of
    // its 70 members.
    return PaperTable[static_cast<int>(p)];
}

int BRPaperCode(TBRPaperSize p)
{
    int i = static_cast<int>(p);
    // The enum order matches the device codes, so Default gives 0, A4 (9) gives 9 and Custom (69)
    // gives 256.
    return i == 0 ? 0 : (p == TBRPaperSize::Custom ? 256 : i);
}

TBRPaperSize BRPaperSizeOfCode(int code)
{
    // Example: 9 becomes A4; 0, 69 or 300 give Default.
    if (code >= 1 && code <= 68)
        return static_cast<TBRPaperSize>(code);
    if (code == 256)
        return TBRPaperSize::Custom;
    return TBRPaperSize::Default;
}

int BRBinCode(TBRBin b)
{
    // Example: First gives 1 and Cassette gives 14.
    return BinCodes[static_cast<int>(b)];
}

// Setting an empty function brings back the standard preview, because Preview tests the factory
// before calling it.
void SetBRPreviewInterfaceClass(TBRPreviewInterfaceFactory f) { PreviewClass() = std::move(f); }
void SetBRProgressFormClass(TBRProgressFormFactory f) { ProgressFormClass() = std::move(f); }
TBRProgressFormFactory BRProgressFormClass() { return ProgressFormClass(); }

// ---- TPrinterSettings ----

TPrinterSettings::TPrinterSettings()
{
    // Custom is always marked as offered, so SetPaperSize accepts it even before any device has
    // been read.
    PaperSizeSupported[static_cast<int>(TBRPaperSize::Custom)] = true;
}

void TPrinterSettings::SetPrinter(qv::PlatformPrinter* p)
{
    printer_ = p;
    // Binding nullptr leaves every value as it was, because ReadSettings returns at once; the
    // setters then accept any value.
    ReadSettings();
}

void TPrinterSettings::ReadSettings()
{
    if (!printer_)
        return;
    Device = printer_->Device();
    // Keeps only the text after the last '/', cut to 63 characters.
    Driver = printer_->Driver().section(QLatin1Char('/'), -1).left(63);
    Port = printer_->Port();
    // The device mode is read before the handler runs, so Supported() already reflects this
    // driver. A handler that sets handled leaves the resolutions, copies, bin, duplex, offsets,
    // paper and quality as they were.
    dm_ = printer_->GetDeviceMode();
    if (OnReadSettings) {
        bool handled = false;
        OnReadSettings(*this, handled, dm_);
        if (handled)
            return;
    }
    XResolution = printer_->DeviceCaps(qv::capLogPixelsX);
    YResolution = printer_->DeviceCaps(qv::capLogPixelsY);
    Copies = Supported(qv::dmCopies) ? dm_.copies : 1;
    OutputBin = TBRBin::First;
    // Reverse lookup of the device's bin; a code found nowhere in BinCodes leaves First.
    if (Supported(qv::dmDefaultSource))
        for (int i = 0; i < 14; ++i)
            if (BinCodes[i] == dm_.defaultSource) {
                OutputBin = static_cast<TBRBin>(i);
                break;
            }
    // Without driver support both keep their former values. Any device value other than 1 reads as
    // duplex, and ExtendedDuplex keeps the raw value so ApplySettings can send it back unchanged.
    if (Supported(qv::dmDuplex)) {
        Duplex = dm_.duplex != 1;
        ExtendedDuplex = dm_.duplex;
    }
    // Device pixels to 0.1 mm: pixels*254/ppi. For example, 100 pixels at 600 ppi is about 42. A
    // resolution of 0 gives 0 instead of a division by zero.
    auto toNative = [](int pixels, int ppi) { return ppi > 0 ? qv::MulDiv(pixels, 254, ppi) : 0; };
    TopOffset = toNative(printer_->DeviceCaps(qv::capPhysicalOffsetY), YResolution);
    LeftOffset = toNative(printer_->DeviceCaps(qv::capPhysicalOffsetX), XResolution);
    PaperSize = Supported(qv::dmPaperSize) ? BRPaperSizeOfCode(dm_.paperSize) : TBRPaperSize::Default;
    PaperWidth = toNative(printer_->DeviceCaps(qv::capPhysicalWidth), XResolution);
    PaperLength = toNative(printer_->DeviceCaps(qv::capPhysicalHeight), YResolution);
    // The list is rebuilt from the driver's codes; codes the table lacks map to Default and are
    // skipped. fill cleared Custom, so it is set again below.
    PaperSizeSupported.fill(false);
    for (int code : printer_->PaperCodes()) {
        TBRPaperSize p = BRPaperSizeOfCode(code);
        if (p != TBRPaperSize::Default)
            PaperSizeSupported[static_cast<int>(p)] = true;
    }
    PaperSizeSupported[static_cast<int>(TBRPaperSize::Custom)] = true;
    PrintQuality = dm_.printQuality;
    Collate = dm_.collate;
    ColorOption = dm_.color;
}

void TPrinterSettings::ApplySettings()
{
    if (!printer_)
        return;
    // The current mode is fetched only for its mask of supported fields. The fields are then
    // cleared so that only what is marked below is handed to the driver.
    qv::DeviceMode dm = printer_->GetDeviceMode();
    const uint32_t supported = dm.fields;
    dm.fields = 0;
    // Always sent: the width and length last read from the device, in 0.1 mm.
    dm.paperLength = PaperLength;
    dm.paperWidth = PaperWidth;
    dm.fields |= qv::dmPaperLength | qv::dmPaperWidth;
    // A paper code is sent only when the driver takes one and a size is chosen; a custom code
    // takes precedence over the table's code.
    if ((supported & qv::dmPaperSize) && PaperSize != TBRPaperSize::Default) {
        dm.paperSize = UseCustomPaperCode ? CustomPaperCode : BRPaperCode(PaperSize);
        dm.fields |= qv::dmPaperSize;
    }
    dm.copies = Copies;
    dm.fields |= qv::dmCopies;
    // A nonzero ExtendedDuplex goes back as it was read; otherwise Duplex chooses 3, or 1, which
    // ReadSettings reads back as false.
    dm.duplex = ExtendedDuplex != 0 ? ExtendedDuplex : (Duplex ? 3 : 1);
    dm.fields |= qv::dmDuplex;
    dm.defaultSource = UseCustomBinCode ? CustomBinCode : BRBinCode(OutputBin);
    dm.fields |= qv::dmDefaultSource;
    // Landscape (Orientation 1) is sent as 2, and anything else as 1.
    dm.orientation = Orientation == 1 ? 2 : 1;
    dm.fields |= qv::dmOrientation;
    // Our device mode takes marked fields only, so collate is marked too.
    dm.collate = Collate;
    dm.fields |= qv::dmCollate;
    // The handler sees the finished mode and may change it. If it sets handled, nothing reaches
    // the device and dm_ keeps its former value.
    if (OnApplySettings) {
        bool handled = false;
        OnApplySettings(*this, handled, dm);
        if (handled)
            return;
    }
    printer_->SetDeviceMode(dm);
    // Read again so that Supported() reflects what the driver accepted.
    dm_ = printer_->GetDeviceMode();
}

// Without a printer every value is kept; with one only what its driver supports.
void TPrinterSettings::SetCopies(int v) { KeepIfSupported(qv::dmCopies, Copies, v); }
void TPrinterSettings::SetDuplex(bool v) { KeepIfSupported(qv::dmDuplex, Duplex, v); }
void TPrinterSettings::SetOrientation(int v) { KeepIfSupported(qv::dmOrientation, Orientation, v); }
void TPrinterSettings::SetOutputBin(TBRBin b) { KeepIfSupported(qv::dmDefaultSource, OutputBin, b); }

void TPrinterSettings::SetPaperSize(TBRPaperSize p)
{
    // Without a printer no driver lists papers: every size is kept, as every
    // other value is, so a job without a printer runs on the report's paper.
    if (!printer_ || p == TBRPaperSize::Default || PaperSizeSupported[static_cast<int>(p)])
        PaperSize = p;
}

// ---- TBRPrinter ----

TBRPrinter::TBRPrinter(TBRPrinterReport* report, QObject* parent) : QObject(parent), report_(report)
{
    if (report_) {
        // Copied before the platform is chosen, since it decides which printer below. Without a
        // report the printer always creates its own platform printer.
        settings_.UseStandardprinter = report_->ReportPrinterSettings().UseStandardprinter;
        settings_.MemoryLimit = report_->ReportPrinterSettings().MemoryLimit;
        // Before binding: the first reading of the device goes through them too.
        settings_.OnReadSettings = report_->ReportReadSettingsEvent();
        settings_.OnApplySettings = report_->ReportApplySettingsEvent();
    }
    if (settings_.UseStandardprinter) {
        // The shared global printer is not owned; an own printer lives and dies with this object.
        platform_ = &qv::GlobalPrinter();
    } else {
        ownPlatform_ = qv::CreatePrinter();
        platform_ = ownPlatform_.get();
        qv::PlatformPrinter& global = qv::GlobalPrinter();
        int gi = global.PrinterIndex();
        // The own printer starts on the global's selection only when the same name sits at that
        // index in both lists.
        if (global.Available() && gi >= 0 && gi < platform_->Printers().size()
            && platform_->Printers().value(gi) == global.Printers().value(gi))
            platform_->SetPrinterIndex(gi);
    }
    // When no printer is available the settings stay unbound and keep their defaults.
    available_ = platform_->Available();
    if (available_)
        settings_.SetPrinter(platform_);
    leftOffset_ = settings_.LeftOffset;
    topOffset_ = settings_.TopOffset;
    // Read once here; generation later uses this value from any thread.
    screenDpi_ = ScreenPixelsPerInch();
}

TBRPrinter::~TBRPrinter()
{
    // A destructor is noexcept by default, so an exception leaving it would terminate the program;
    // any from ResetPrinter's platform calls is dropped.
    try {
        ResetPrinter();
    } catch (...) {
    }
}

// Positions subtract the offset of the printable area, sizes do not. Example at 600 dpi with
// leftOffset 42: (100 - 42) * 2.362 gives 137.
int TBRPrinter::XPos(double v) const { return qv::RoundInt((v - leftOffset_) * xFactor_); }
int TBRPrinter::XSize(double v) const { return qv::RoundInt(v * xFactor_); }
int TBRPrinter::YPos(double v) const { return qv::RoundInt((v - topOffset_) * yFactor_); }
int TBRPrinter::YSize(double v) const { return qv::RoundInt(v * yFactor_); }

std::pair<double, double> TBRPrinter::PaperExtent() const
{
    // Table sizes are in mm, so they are scaled by 10: A4 gives (2100, 2970), and landscape gives
    // (2970, 2100). Default and Custom use the extents measured on the device.
    const TBRPaperInfo& p = BRPaperInfo(settings_.PaperSize);
    const bool table = settings_.PaperSize != TBRPaperSize::Default && settings_.PaperSize != TBRPaperSize::Custom;
    const double width = table ? static_cast<double>(qv::Round(p.width * 10)) : settings_.PaperWidth;
    const double length = table ? static_cast<double>(qv::Round(p.length * 10)) : settings_.PaperLength;
    if (settings_.Orientation == 1)
        return {length, width};
    return {width, length};
}

void TBRPrinter::SetPreviewControl(QObject* c)
{
    std::lock_guard lock(previewLock_);
    previewControl_ = c;
}

QObject* TBRPrinter::PreviewControl() const
{
    std::lock_guard lock(previewLock_);
    return previewControl_;
}

namespace {
std::atomic<uint64_t> eventsPublished{0};
}

void BRPublishEvent()
{
    // Release here pairs with the acquire in BRTakeEvents; the loaded value is discarded, because
    // only the ordering matters.
    eventsPublished.fetch_add(1, std::memory_order_release);
}

void BRTakeEvents()
{
    (void)eventsPublished.load(std::memory_order_acquire);
}

void TBRPrinter::Post(int msg, intptr_t w, void* l)
{
    // Held while posting, so the control cannot be swapped between the check and the post. The
    // QPointer reads null once the control is destroyed, and without a control nothing is posted.
    std::lock_guard lock(previewLock_);
    // The sender goes along, so a preview can tell a former job's late message.
    if (previewControl_) {
        auto* message = new TBRMessage(msg, w, l ? l : this);
        BRPublishEvent();
        QCoreApplication::postEvent(previewControl_, message);
    }
}

void TBRPrinter::SetProgress(int percent)
{
    // Told only of a change: the detail loop sets it for every record.
    if (progress_.exchange(percent) != percent)
        Post(BR_PROGRESS, percent);
}

void TBRPrinter::BeginDoc()
{
    // These run before the state check, so even a call that throws has dropped the page in hand
    // and cleared the done count and the cancel flag.
    DropPageInHand();
    pagesDone_ = 0;
    cancelled_ = false;
    if (Destination == qdPrinter)
        settings_.ApplySettings();
    // Page-store pages start at the paper's edge, so they have no offset.
    leftOffset_ = Destination == qdPrinter ? settings_.LeftOffset : 0;
    topOffset_ = Destination == qdPrinter ? settings_.TopOffset : 0;
    if (state_ != psReady)
        throw EBRError(QString::fromUtf8(SBRNotReady));
    pageNumber_ = 0;
    pageCount_ = 0;
    state_ = psBusy;
    imageCache_.Clear();
    // A fresh stream is handed to the page list, which owns it; pageStream_ only points at it.
    if (Destination == qdPageStore) {
        auto s = std::make_unique<TBRStream>(settings_.MemoryLimit);
        pageStream_ = s.get();
        pageList_.SetStream(std::move(s));
        pageList_.ClearCount();
        yFactor_ = ScreenFactor();
        xFactor_ = ScreenFactor();
    } else {
        // For example, 600 dpi gives 2.362. A resolution under 25.4 dpi gives a factor below 0.1,
        // which is replaced by the fallback.
        xFactor_ = settings_.XResolution / 254.0;
        yFactor_ = settings_.YResolution / 254.0;
        if (xFactor_ < 0.1)
            xFactor_ = FallbackFactor;
        if (yFactor_ < 0.1)
            yFactor_ = FallbackFactor;
    }
}

bool TBRPrinter::InRange() const
{
    // A limit below 1 means no limit; pageCount_ is the page being started. With 3..5, page 2 and
    // page 6 are out of range and page 4 is in.
    return (LastPage < 1 || LastPage >= pageCount_) && (FirstPage < 1 || FirstPage <= pageCount_);
}

void TBRPrinter::DropPageInHand()
{
    // The canvas goes first, since it draws into the metafile.
    canvas_.reset();
    pageMetafile_.reset();
    links_.clear();
}

void TBRPrinter::StorePageInHand()
{
    // The canvas is released before its metafile is stored; AddPage takes the page by reference,
    // and mf is destroyed at the end of the block.
    canvas_.reset();
    if (pageMetafile_) {
        std::unique_ptr<TBRMetafile> mf = std::move(pageMetafile_);
        links_.clear();
        pageList_.AddPage(*mf);
    }
    links_.clear();
}

void TBRPrinter::NewPage()
{
    if (state_ != psBusy)
        throw EBRError(QString::fromUtf8(SBRIllegalNewPage));
    // The first call has no page to close.
    if (pageNumber_ > 0) {
        if (Destination == qdPageStore) {
            StorePageInHand();
        } else if (pageMetafile_) {
            DropPageInHand(); // outside the range: drawn on scratch and dropped
        } else {
            canvas_.reset();
            links_.clear();
            // No device page is started after LastPage: the pages beyond it are drawn on scratch,
            // so no empty sheet comes out.
            if (pageCount_ != LastPage && platform_->Printing())
                platform_->NewPage();
        }
        ++pagesDone_;
        Post(BR_PAGESDONE, pagesDone_);
    }
    // Counted before StartPage, so InRange judges the new page.
    ++pageCount_;
    ++pageNumber_;
    StartPage();
}

void TBRPrinter::StartPage()
{
    // Recorded at screen resolution; A4 at 96 dpi gives 794 x 1123 pixels. The minimum of 1 covers
    // an extent of 0, such as Default with no device read.
    if (Destination == qdPageStore || !InRange()) {
        yFactor_ = ScreenFactor();
        xFactor_ = ScreenFactor();
        const int dpi = screenDpi_;
        const auto [width, length] = PaperExtent();
        pageMetafile_ = std::make_unique<TBRMetafile>(std::max(1, XSize(width)), std::max(1, YSize(length)), dpi, dpi);
        canvas_ = std::make_unique<TBRRecordCanvas>(*pageMetafile_, &imageCache_);
        links_.clear();
        return;
    }
    // The device document opens only at the first page in range, so a range that selects nothing
    // never starts one.
    if (!platform_->Printing()) {
        platform_->SetTitle(Title);
        platform_->BeginDoc();
    }
    int dpiX = platform_->DeviceCaps(qv::capLogPixelsX);
    int dpiY = platform_->DeviceCaps(qv::capLogPixelsY);
    xFactor_ = dpiX / 254.0;
    yFactor_ = dpiY / 254.0;
    if (xFactor_ < 0.1)
        xFactor_ = FallbackFactor;
    if (yFactor_ < 0.1)
        yFactor_ = FallbackFactor;
    canvas_ = std::make_unique<TBRPainterCanvas>(*platform_->Canvas(), platform_->DeviceCaps(qv::capPhysicalWidth),
                                                 platform_->DeviceCaps(qv::capPhysicalHeight), dpiX, dpiY);
}

void TBRPrinter::EndDoc()
{
    // Only a busy job is ended, so a second EndDoc does nothing.
    if (state_ != psBusy)
        return;
    // For the printer the page in hand is either on the device already or on scratch, so it is
    // dropped; in the page store the last page is kept.
    if (Destination == qdPrinter) {
        DropPageInHand();
        if (platform_->Printing())
            platform_->EndDoc();
    } else if (pageCount_ > 0) {
        StorePageInHand();
    }
    state_ = psFinished;
    // Sent for a job without pages too: a preview learns from it that the job ended.
    ++pagesDone_;
    Post(BR_PAGESDONE, pagesDone_);
    qv::ProcessMessagesOnUiThread();
    // The header is written only when there are pages.
    if (Destination == qdPageStore && pageCount_ > 0)
        pageList_.WriteHeader();
    if (Destination == qdPrinter && AfterPrint)
        AfterPrint(this);
}

void TBRPrinter::AbortDoc()
{
    // In the page store the page drawn so far is kept.
    if (Destination == qdPrinter) {
        DropPageInHand();
        if (platform_->Printing())
            platform_->Abort();
    } else if (pageMetafile_) {
        StorePageInHand();
    }
    // The header must tell the pages that are really stored, or a saved file
    // would hide the pages after the first.
    const bool busy = state_ == psBusy;
    if (Destination == qdPageStore && busy && pageList_.PageCount() > 0)
        pageList_.WriteHeader();
    state_ = psFinished;
    // A preview waiting for pages learns that no more will come.
    if (Destination == qdPageStore && busy) {
        // This includes the page stored just above.
        pagesDone_ = pageCount_.load();
        Post(BR_PAGESDONE, pagesDone_);
    }
}

void TBRPrinter::ResetPrinter()
{
    if (state_ == psBusy) {
        // The cancel flag lets a generating loop stop; the device document is aborted as well.
        Cancel();
        if (Destination == qdPrinter && platform_ && platform_->Printing())
            platform_->Abort();
    }
    DropPageInHand();
    // pageStream_ points into the list's stream, so it is cleared with it. psReady lets the next
    // BeginDoc start.
    pageStream_ = nullptr;
    pageList_.SetStream(nullptr);
    pageList_.ClearCount();
    imageCache_.Clear();
    state_ = psReady;
}

void TBRPrinter::SetClient(bool flag)
{
    // AfterPreview fires only when the flag goes from true to false, after cancelling a busy job.
    if (client_ && !flag) {
        if (state_ == psBusy)
            Cancel();
        if (AfterPreview)
            AfterPreview(this);
    }
    client_ = flag;
}

void TBRPrinter::SetPrinterIndex(int i)
{
    // Only an own platform printer is switched, and never while it is printing; the shared global
    // printer keeps its choice.
    if (!ownPlatform_ || platform_->Printing())
        return;
    // Choosing the PDF entry makes a printer available where the system has none.
    platform_->SetPrinterIndex(i);
    available_ = platform_->Available();
    if (!available_)
        return;
    // Binds if the settings were never bound, for example when no printer was available at
    // construction; otherwise it reads again.
    if (settings_.Printer() != platform_)
        settings_.SetPrinter(platform_);
    else
        settings_.ReadSettings();
}

std::unique_ptr<TBRMetafile> TBRPrinter::GetPage(int n)
{
    // Page numbers start at 1, and pages are given out only by a running or finished job.
    if ((state_ != psBusy && state_ != psFinished) || n < 1 || n > pageCount_)
        return nullptr;
    return pageList_.GetPage(n);
}

void TBRPrinter::Load(const QString& fileName)
{
    // The file is read and checked first: one that fails leaves the pages
    // in hand as they were.
    TBRPageList checked;
    // OpenFile comes before any change of state, so a failure leaves the printer untouched.
    checked.OpenFile(fileName);
    if (state_ != psReady)
        ResetPrinter();
    loaded_ = false;
    pageList_.TakeOver(checked);
    pageCount_ = pageList_.PageCount();
    xFactor_ = ScreenFactor();
    yFactor_ = ScreenFactor();
    if (pageCount_ > 0) {
        std::unique_ptr<TBRMetafile> first = pageList_.GetPage(1);
        // Sizes compared in units of 4 mm, at the resolution the page was made with.
        int w = static_cast<int>(first->Width() / (first->DpiX() / 254.0) / 40);
        int h = static_cast<int>(first->Height() / (first->DpiY() / 254.0) / 40);
        // Only codes 1..26 are tried, and every match sets the size, so the last match wins: a
        // page with A4's size ends as A4Small.
        for (int i = 1; i <= 26; ++i) {
            const TBRPaperInfo& p = PaperTable[i];
            int tw = static_cast<int>(p.width / 4), tl = static_cast<int>(p.length / 4);
            if (w == tw && h == tl) {
                SetPaperSize(static_cast<TBRPaperSize>(i));
                settings_.Orientation = 0;
            } else if (w == tl && h == tw) {
                SetPaperSize(static_cast<TBRPaperSize>(i));
                settings_.Orientation = 1;
            }
        }
    }
    pageStream_ = pageList_.Stream();
    // psFinished lets GetPage, Save and Print work on the loaded pages; with loaded_ set, Print
    // goes straight to them.
    state_ = psFinished;
    ExportCallback = nullptr;
    OnPreview = nullptr;
    PrintSetupCallback = nullptr;
    loaded_ = true;
    BRPreparedReportLoaded = true;
}

void TBRPrinter::Save(const QString& fileName)
{
    // Nothing is saved unless the job is finished.
    if (state_ == psFinished)
        pageList_.SaveToFile(fileName);
}

void TBRPrinter::Print()
{
    // The report's own window-bound printer posts a request instead, so the report generates again
    // straight to the device; loaded pages or PrintMetaFile print the stored metafiles.
    if (report_ && report_->ReportWindow() && !loaded_ && !settings_.PrintMetaFile && state_ == psFinished) {
        auto* message = new TBRMessage(BR_PRINTREQUEST, 0, this);
        BRPublishEvent();
        QCoreApplication::postEvent(report_->ReportWindow(), message);
        return;
    }
    PrintStoredPages();
}

void TBRPrinter::PrintStoredPages()
{
    if (state_ != psFinished || !available_)
        return;
    // Example: with 0..0 and 5 pages it prints 1..5; 4..9 prints 4..5; 7..0 returns.
    const int first = std::max(1, FirstPage != 0 ? FirstPage : 1);
    const int last = std::min<int>(pageCount_, LastPage != 0 ? LastPage : pageCount_.load());
    if (first > last)
        return; // nothing in the range: no empty sheet either
    cancelled_ = false; // a cancelled generation must not stop this job
    platform_->SetTitle(Title);
    // A device document still open is aborted before the new one begins.
    if (platform_->Printing())
        platform_->Abort();
    settings_.ApplySettings();
    platform_->BeginDoc();

    // The progress form stands in as the preview control, so the progress messages reach it; the
    // old control is restored on both paths.
    QPointer<QObject> oldControl = PreviewControl();
    std::unique_ptr<QObject> progressForm;
    if (ProgressFormClass()) {
        progressForm = ProgressFormClass()(*this);
        SetPreviewControl(progressForm.get());
    }
    // Without a report the stored pages are as large as the printer's paper.
    const auto [paperW, paperL] = PaperExtent();
    const double W = report_ ? report_->ReportPageWidth() : paperW;
    const double L = report_ ? report_->ReportPageLength() : paperL;
    const double px = platform_->DeviceCaps(qv::capLogPixelsX) / 254.0;
    const double py = platform_->DeviceCaps(qv::capLogPixelsY) / 254.0;
    // The whole report page in device pixels, shifted by the printable offset so the page's origin
    // lands on the paper's edge; at 600 dpi a left offset of 42 starts it at -99.
    const QRect target(QPoint(-qv::RoundInt(leftOffset_ * px), -qv::RoundInt(topOffset_ * py)),
                       QPoint(qv::RoundInt((W - leftOffset_) * px) - 1,
                              qv::RoundInt((L - topOffset_) * py) - 1));
    try {
        for (int p = first; p <= last; ++p) {
            qv::ProcessMessagesOnUiThread();
            // Counted from the first printed page, so the last one is 100 %.
            SetProgress(qv::RoundInt((p - first + 1) * 100.0 / (last - first + 1)));
            pageNumber_ = p;
            if (std::unique_ptr<TBRMetafile> mf = GetPage(p))
                mf->Draw(*platform_->Canvas(), target);
            if (p < last)
                platform_->NewPage();
            // Checked after the page is drawn, so a cancel stops before the next page.
            if (cancelled_) {
                platform_->Abort();
                break;
            }
        }
    } catch (...) {
        // The device document is aborted and the old control restored before the exception goes
        // on; the progress form is freed as the stack unwinds.
        if (platform_->Printing())
            platform_->Abort();
        SetPreviewControl(oldControl);
        throw;
    }
    SetPreviewControl(oldControl);
    // Destroyed only after the old control is back, so no new post targets it.
    progressForm.reset();
    if (platform_->Printing())
        platform_->EndDoc();
}

void TBRPrinter::Preview()
{
    // A handler replaces the built-in preview entirely.
    if (OnPreview) {
        OnPreview(this);
        return;
    }
    // An empty factory gives the standard preview; the modeless window is held in a QPointer,
    // which reads null once it is destroyed.
    std::unique_ptr<TBRPreviewInterface> pi = PreviewClass() ? PreviewClass()() : BRCreateStandardPreviewInterface();
    modelessPreview_ = pi->Show(*this);
}

void TBRPrinter::PreviewModal()
{
    if (OnPreview) {
        OnPreview(this);
        return;
    }
    std::unique_ptr<TBRPreviewInterface> pi = PreviewClass() ? PreviewClass()() : BRCreateStandardPreviewInterface();
    pi->ShowModal(*this);
}

void TBRPrinter::ExportToFilter(TBRExportFilter* filter)
{
    // Without a callback nothing is exported.
    if (ExportCallback)
        ExportCallback(filter);
}
