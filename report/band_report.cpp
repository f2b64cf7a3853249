#include "report/band_report.h"
#include "report/text_measures.h"

#include "platform/application.h"
#include "platform/round.h"
#include "report/export_filter.h"
#include "report/print_dialog.h"
#include "report/printable.h"
#include "report/progress_form.h"
#include "report/search_dialog.h"
#include "report/shapes.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

TBRPrintSetupHandler& PrintSetupHandler()
{
    static TBRPrintSetupHandler handler;
    return handler;
}

int RoundInt(double v) { return qv::RoundInt(v); }

// Runs `f` when it goes out of scope.
template <class F>
struct AtExit {
    F f;
    ~AtExit() { f(); }
};
// Spelled out for compilers without deduction for aggregates.
template <class F>
AtExit(F) -> AtExit<F>;

// Restores a value when it goes out of scope.
template <class T>
class Restore {
public:
    Restore(T& target, T value) : target_(target), saved_(target) { target_ = value; }
    ~Restore() { target_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& target_;
    T saved_;
};

} // namespace

void SetBRPrintSetupHandler(TBRPrintSetupHandler handler)
{
    PrintSetupHandler() = std::move(handler);
}

// The end of a preview's worker (by its job number), with the fault that
// ended it, if any.
class TBRJobEnded : public QEvent {
public:
    TBRJobEnded(uint64_t job, std::exception_ptr fault) : QEvent(Kind()), job(job), fault(std::move(fault)) {}
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    uint64_t job;
    std::exception_ptr fault;
};

// A worker's task waits for the report's thread.
class TBRTaskPending : public QEvent {
public:
    TBRTaskPending() : QEvent(Kind()) {}
    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
};

namespace {

// The worker's last act.
void PostJobEnded(QObject* window, uint64_t job, std::exception_ptr fault)
{
    auto* ended = new TBRJobEnded(job, std::move(fault));
    BRPublishEvent();
    QCoreApplication::postEvent(window, ended);
}

} // namespace

// The report's window: the messages of its printers and the end of a
// preview's worker arrive here, on the thread that made the report.
class TBRReportWindow : public QObject {
public:
    explicit TBRReportWindow(TBandRep& report) : report_(report) {}

protected:
    bool event(QEvent* e) override
    {
        BRTakeEvents();
        if (e->type() == TBRTaskPending::Kind()) {
            report_.RunPendingTask();
            return true;
        }
        if (e->type() == TBRJobEnded::Kind()) {
            auto* ended = static_cast<TBRJobEnded*>(e);
            // The notice of a job that was waited for already (cancelled before
            // a new preview) must not wait for the worker of the next one.
            if (ended->job == report_.previewJob_)
                report_.WaitForJob();
            // A fault on the worker shows in the UI thread's error display.
            if (std::exception_ptr fault = ended->fault)
                qv::Application::HandleException(fault);
            return true;
        }
        auto* msg = dynamic_cast<TBRMessage*>(e);
        if (!msg)
            return QObject::event(e);
        qv::Guarded([&] {
            switch (static_cast<int>(e->type())) {
            case BR_PAGESDONE:
                if (msg->wParam == 1 && report_.printer_)
                    report_.pageOne_ = report_.printer_->GetPage(1);
                break;
            case BR_PRINTREQUEST:
                report_.Print();
                break;
            case BR_PREVIEWCLOSED:
                report_.LetPrinterGo(static_cast<TBRPrinter*>(msg->lParam));
                break;
            default:
                break;
            }
        });
        return true;
    }

private:
    TBandRep& report_;
};

TBandRep::TBandRep(TBRComponent* owner)
    : TBRBasePanel(owner), controller_(new TBRController(this)), window_(std::make_unique<TBRReportWindow>(*this)),
      units_(page_.Units())
{
    // The reference device of the text measures, at the screen's resolution.
    measureDevice_ = QImage(1, 1, QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(ScreenPixelsPerInch() / 0.0254));
    measureDevice_.setDotsPerMeterX(dpm);
    measureDevice_.setDotsPerMeterY(dpm);
    controller_->SetMasterIdentity(this);
    controller_->SetParentReport(this);
    functions_.DefineVariable(QStringLiteral("PAGENUMBER"), QStringLiteral("0"));
    functions_.DefineVariable(QStringLiteral("COLUMNNUMBER"), QStringLiteral("0"));
    functions_.DefineVariable(QStringLiteral("REPORTTITLE"), QStringLiteral("''"));
    SetColor(clWhite);
    if (QLocale().language() == QLocale::Japanese) {
        const QFont f = QGuiApplication::font();
        SetFont(TBRFont(f.family(), f.pointSize() > 0 ? f.pointSize() : 10));
    } else {
        SetFont(TBRFont(QStringLiteral("Arial"), 10));
    }
    // The paper of the printer a job would get, when there is one.
    TBRPrinter first(this);
    if (first.Available() && first.Settings().PaperSize != TBRPaperSize::Default)
        page_.SetPaperSize(first.Settings().PaperSize);
}

TBandRep::~TBandRep()
{
    CancelAndWait();
    BeginDestroy();
}

QObject* TBandRep::ReportWindow()
{
    return window_.get();
}

void TBandRep::Notification(TBRComponent* component, TBROperation operation)
{
    // A part of the design goes away while a preview's worker may read it.
    if (operation == opRemove && workerActive_ && std::this_thread::get_id() != worker_.get_id())
        CancelAndWait();
    TBRBasePanel::Notification(component, operation);
}

void TBandRep::SetUnits(TBRUnit u)
{
    units_ = u;
    page_.SetUnits(u);
    for (TBRControl* c : ChildControls())
        ApplyUnits(c);
}

void TBandRep::ApplyUnits(TBRControl* control)
{
    if (auto* band = dynamic_cast<TBRCustomBand*>(control))
        band->Size().SetUnits(units_);
    else if (auto* p = dynamic_cast<TBRPrintable*>(control))
        p->Size().SetUnits(units_);
    for (TBRControl* c : control->ChildControls())
        ApplyUnits(c);
}

void TBandRep::SetZoom(int percent)
{
    if (percent >= 1 && percent <= 300)
        TBRBasePanel::SetZoom(percent);
}

TBRCustomBand* TBandRep::BandOfType(TBRBandType t) const
{
    for (TBRCustomBand* b : bandList_)
        if (b->BandType() == t)
            return b;
    return nullptr;
}

void TBandRep::ControlInserted(TBRControl* c)
{
    if (auto* band = dynamic_cast<TBRCustomBand*>(c)) {
        bandList_.push_back(band);
        band->SetParentReport(this);
        band->SetZoom(Zoom());
        ApplyUnits(band);
    }
}

void TBandRep::ControlRemoved(TBRControl* c)
{
    // A control that is being destroyed is compared, never cast.
    std::erase(bandList_, c);
    if (!c->Destroying())
        if (auto* band = dynamic_cast<TBRCustomBand*>(c))
            band->SetParentReport(nullptr);
}

void TBandRep::BindControllerBands()
{
    controller_->SetDetailBand(BandOfType(rbDetail));
    controller_->SetHeaderBand(BandOfType(rbTitle));
    controller_->SetFooterBand(BandOfType(rbSummary));
    controller_->OnNeedData = OnNeedData;
}

std::vector<TBRCustomBand*> TBandRep::BandsInPrintOrder()
{
    BindControllerBands();
    controller_->Setup();
    std::vector<TBRCustomBand*> order;
    controller_->AddBandsToReport(order);
    return order;
}

void TBandRep::RegisterClient(TBRPrintable* client)
{
    controller_->RegisterClient(client);
}

std::vector<TBRPrintable*> TBandRep::AllPrintables() const
{
    std::vector<TBRPrintable*> out;
    std::vector<TBRControl*> pending(ChildControls().begin(), ChildControls().end());
    while (!pending.empty()) {
        TBRControl* c = pending.front();
        pending.erase(pending.begin());
        if (auto* p = dynamic_cast<TBRPrintable*>(c))
            out.push_back(p);
        pending.insert(pending.end(), c->ChildControls().begin(), c->ChildControls().end());
    }
    return out;
}

void TBandRep::PrepareJob()
{
    for (TBRControl* c : ChildControls()) {
        if (auto* band = dynamic_cast<TBRCustomBand*>(c))
            band->SetParentReport(this);
        else if (auto* p = dynamic_cast<TBRPrintable*>(c))
            p->SetParentReport(this);
    }
    controller_->Setup();
    functions_.SetDataSets(dataSets_.get());
    functions_.PrepareAll();
    pageNumberVariable_ = functions_.ConstantElement(QStringLiteral("PAGENUMBER"));
    columnNumberVariable_ = functions_.ConstantElement(QStringLiteral("COLUMNNUMBER"));
    reportTitleVariable_ = functions_.ConstantElement(QStringLiteral("REPORTTITLE"));
    TBREvEnvironment::SetStringConstant(reportTitleVariable_, ReportTitle);
    controller_->Prepare();
    for (TBRPrintable* p : AllPrintables())
        p->Prepare();
}

void TBandRep::RunController()
{
    BindControllerBands();
    controller_->Execute();
}

void TBandRep::UnprepareJob()
{
    for (TBRPrintable* p : AllPrintables())
        p->Unprepare();
    controller_->Unprepare();
    functions_.ReleaseAll();
    functions_.SetDataSets(nullptr);
    pageNumberVariable_ = columnNumberVariable_ = reportTitleVariable_ = nullptr;
}

// ---- text measures ----

int TBandRep::TextWidth(const TBRFont& font, const QString& text) const
{
    return brmeasure::Width(measureDevice_.logicalDpiX(), font.Spec(ScreenPixelsPerInch()), text) + 1;
}

brmeasure::Extent TBandRep::TextExtents(const TBRFont& font, const QString& text) const
{
    brmeasure::Extent e = brmeasure::Extents(measureDevice_.logicalDpiX(), font.Spec(ScreenPixelsPerInch()), text);
    ++e.width;
    return e;
}

int TBandRep::TextHeight(const TBRFont& font, const QString&) const
{
    // The extent of a text is as high as the font's cell, whatever its letters.
    return brmeasure::Height(measureDevice_.logicalDpiX(), font.Spec(ScreenPixelsPerInch()));
}

// ---- jobs ----

TBRPrinter* TBandRep::MakeJobPrinter(QObject* parent)
{
    auto* printer = new TBRPrinter(this, parent);
    // The progress receiver of the former printer stays.
    if (printer_)
        printer->SetPreviewControl(printer_->PreviewControl());
    printer->AfterPrint = [this](TBRPrinter*) {
        if (AfterPrint)
            AfterPrint(this);
    };
    return printer;
}

namespace {

// The progress form of a job on the UI thread; none elsewhere or without widgets.
std::unique_ptr<TBRProgressForm> ProgressFormFor(TBRPrinter& job, bool show)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app) || QThread::currentThread() != app->thread())
        return nullptr;
    auto form = std::make_unique<TBRProgressForm>(job);
    if (show)
        form->show();
    job.SetPreviewControl(form.get());
    return form;
}

} // namespace

void TBandRep::PutBackPrinter(TBRPrinter* former)
{
    // A preview printer let go meanwhile is not put back.
    const bool ours = std::any_of(previewPrinters_.begin(), previewPrinters_.end(),
                                  [&](const PreviewPrinter& p) { return p.printer == former; });
    printer_ = ours ? former : nullptr;
}

bool TBandRep::Print()
{
    if (Busy())
        return false;
    std::unique_ptr<TBRPrinter> job(MakeJobPrinter(nullptr));
    if (!job->Available())
        return false;
    job->Destination = qdPrinter;
    std::unique_ptr<TBRProgressForm> form = ProgressFormFor(*job, ShowProgress);
    TBRPrinter* former = printer_;
    printer_ = job.get();
    const AtExit putBack{[&] { PutBackPrinter(former); }};
    Generate(false);
    return !cancelled_;
}

bool TBandRep::ExportToFilter(TBRExportFilter* filter)
{
    if (!filter || Busy())
        return false;
    std::unique_ptr<TBRPrinter> job(MakeJobPrinter(nullptr));
    std::unique_ptr<TBRProgressForm> form = ProgressFormFor(*job, ShowProgress);
    // The filter reads the factors of the printer whose device units it gets.
    filter->Attach(this, job.get());
    exportFilter_ = filter;
    drawPages_ = false;
    TBRPrinter* former = printer_;
    printer_ = job.get();
    struct Detach {
        TBandRep& r;
        TBRExportFilter* filter;
        TBRPrinter* former;
        ~Detach()
        {
            filter->Attach(nullptr, nullptr);
            r.exportFilter_ = nullptr;
            r.drawPages_ = true;
            r.PutBackPrinter(former);
        }
    } detach{*this, filter, former};
    Generate(false);
    return !cancelled_;
}

bool TBandRep::AppendToJob(TBRPrinter& job)
{
    if (Busy() || job.State() != psBusy)
        return false;
    TBRPrinter* former = printer_;
    printer_ = &job;
    const AtExit putBack{[&] { PutBackPrinter(former); }};
    Generate(true);
    return !cancelled_;
}

void TBandRep::Preview()
{
    PreviewWorker(true);
}

void TBandRep::PreviewWorker(bool modal)
{
    if (Busy())
        return;
    WaitForJob(); // joins the worker of the last preview
    // A printer no preview took up is not waited for any longer.
    for (const PreviewPrinter& p : std::vector(previewPrinters_))
        if (!p.printer->Client())
            ReleasePrinter(p.printer);
    TBRPrinter* job = MakeJobPrinter(window_.get());
    previewPrinters_.push_back({job, false});
    // The preview that shows this job attaches itself; an earlier one must not hear of it.
    job->SetPreviewControl(nullptr);
    job->Destination = qdPageStore;
    job->PrintSetupCallback = [this](TBRPrinter* p) { RunPrintSetup(*p); };
    job->ExportCallback = [this](TBRExportFilter* f) { ExportToFilter(f); };
    job->Title = ReportTitle;
    if (OnPreview)
        job->OnPreview = OnPreview;
    job->AfterPreview = [this](TBRPrinter* p) {
        if (AfterPreview)
            AfterPreview(this);
        LetPrinterGo(p);
    };
    printer_ = job;
    workerPrinter_ = job;
    // The paper is settled before the worker starts: the preview that shows
    // the job reads it while the worker generates.
    ApplyPrinterSettings();
    settingsApplied_ = true;
    // Windows are read on their own thread only.
    CollectDataSets();
    dataSetsCollected_ = true;
    // Whatever the worker reads tells the report before it goes away.
    for (TBRCustomBand* b : bandList_)
        FreeNotification(b);
    for (TBRPrintable* p : AllPrintables())
        FreeNotification(p);
    // The job runs from here on: a cancel before the worker reaches Generate
    // must stop it, not be cleared by it.
    ready_ = false;
    cancelled_ = false;
    previewClaimed_ = true;
    workerActive_ = true;
    ++previewJob_;
    worker_ = std::jthread([this, job = previewJob_] { RunWorker(job); });
    if (modal)
        job->PreviewModal();
    else
        job->Preview();
}

void TBandRep::RunWorker(uint64_t job)
{
    // Nothing leaves the worker but this notice: Generate has ended or
    // aborted the job whatever happened.
    std::exception_ptr fault;
    try {
        Generate(false);
    } catch (...) {
        fault = std::current_exception();
    }
    PostJobEnded(window_.get(), job, std::move(fault));
    {
        std::lock_guard lock(taskLock_);
        workerActive_ = false;
    }
    taskChanged_.notify_all();
}

void TBandRep::RunOnReportThread(const std::function<void()>& f)
{
    if (QThread::currentThread() == window_->thread()) {
        f();
        return;
    }
    std::unique_lock lock(taskLock_);
    task_ = &f;
    taskDone_ = false;
    taskFault_ = nullptr;
    auto* pending = new TBRTaskPending;
    BRPublishEvent();
    QCoreApplication::postEvent(window_.get(), pending);
    taskChanged_.notify_all(); // a WaitForJob runs it too
    taskChanged_.wait(lock, [this] { return taskDone_; });
    if (std::exception_ptr fault = std::exchange(taskFault_, nullptr))
        std::rethrow_exception(fault);
}

void TBandRep::RunPendingTask()
{
    const std::function<void()>* task = nullptr;
    {
        std::lock_guard lock(taskLock_);
        task = std::exchange(task_, nullptr);
    }
    if (!task)
        return; // run already, by WaitForJob or an earlier notice
    std::exception_ptr fault;
    try {
        (*task)();
    } catch (...) {
        fault = std::current_exception();
    }
    {
        std::lock_guard lock(taskLock_);
        taskFault_ = fault;
        taskDone_ = true;
    }
    taskChanged_.notify_all();
}

void TBandRep::WaitForJob()
{
    if (worker_.joinable() && std::this_thread::get_id() != worker_.get_id()) {
        // The worker may hand this thread a task while it is waited for.
        std::unique_lock lock(taskLock_);
        while (workerActive_) {
            taskChanged_.wait(lock, [this] { return task_ != nullptr || !workerActive_; });
            if (task_) {
                lock.unlock();
                RunPendingTask();
                lock.lock();
            }
        }
        lock.unlock();
        worker_.join();
    }
    if (workerActive_ || !workerPrinter_)
        return;
    JobEnded();
}

void TBandRep::JobEnded()
{
    TBRPrinter* printer = workerPrinter_;
    workerPrinter_ = nullptr;
    for (const PreviewPrinter& p : previewPrinters_)
        if (p.printer == printer && p.letGo) {
            ReleasePrinter(printer);
            break;
        }
}

void TBandRep::CancelAndWait()
{
    Cancel();
    WaitForJob();
}

void TBandRep::Cancel()
{
    if (ready_)
        return;
    cancelled_ = true;
    if (TBRPrinter* p = printer_)
        p->Cancel();
}

bool TBandRep::Cancelled() const
{
    return cancelled_ || (printer_ && printer_->Cancelled());
}

void TBandRep::LetPrinterGo(TBRPrinter* printer)
{
    if (!printer)
        printer = printer_;
    auto it = std::find_if(previewPrinters_.begin(), previewPrinters_.end(),
                           [&](const PreviewPrinter& p) { return p.printer == printer; });
    if (it == previewPrinters_.end() || it->letGo)
        return;
    it->letGo = true;
    printer->SetPreviewControl(nullptr);
    if (workerActive_ && workerPrinter_ == printer) {
        // Freed once the worker has ended.
        Cancel();
        return;
    }
    ReleasePrinter(printer);
}

void TBandRep::ReleasePrinter(TBRPrinter* printer)
{
    std::erase_if(previewPrinters_, [&](const PreviewPrinter& p) { return p.printer == printer; });
    if (printer_ == printer)
        printer_ = nullptr;
    pageOne_.reset();
    // Later: the preview that let it go may still be on the call stack.
    printer->deleteLater();
}

void TBandRep::RunPrintSetup(TBRPrinter& printer)
{
    const bool confirmed = PrintSetupHandler() ? PrintSetupHandler()(*this, printer) : BRStandardPrintSetup(*this, printer);
    Tag = confirmed ? 0 : 1;
}

// ---- generation ----

void TBandRep::CollectDataSets()
{
    // Every data set on the report's form, on its controls and in the windows
    // that stand for them; the active data sets the design walks (the
    // report's, its controllers') join as they are set up.
    dataSets_ = std::make_unique<TBRDataSetList>();
    TBRDataSetList& list = *dataSets_;
    auto add = [&list](qv::DataSetRead* ds) {
        if (ds && std::find(list.begin(), list.end(), ds) == list.end())
            list.push_back(ds);
    };
    std::vector<TBRComponent*> pending{Owner() ? Owner() : this};
    while (!pending.empty()) {
        TBRComponent* c = pending.front();
        pending.erase(pending.begin());
        if (c->Window)
            for (const TBRDataSetEntry& e : ::CollectDataSets(c->Window, false))
                add(e.dataSet);
        for (TBRComponent* owned : c->OwnedComponents()) {
            if (auto* link = dynamic_cast<TBRDataSetLink*>(owned))
                add(link->DataSet());
            else if (dynamic_cast<TBRControl*>(owned))
                pending.push_back(owned);
        }
    }
    if (DataSet() && DataSet()->Active())
        add(DataSet());
}

void TBandRep::FindBackImage()
{
    backImage_ = nullptr;
    if (BackImageControl.isEmpty())
        return;
    for (TBRControl* c : ChildControls())
        if (auto* p = dynamic_cast<TBRPrintable*>(c);
            p && dynamic_cast<TBRPictureSource*>(p) && p->Name().compare(BackImageControl, Qt::CaseInsensitive) == 0) {
            backImage_ = p;
            return;
        }
}

void TBandRep::ApplyPrinterSettings()
{
    CopyPrinterSettingsTo(*printer_);
}

void TBandRep::CopyPrinterSettingsTo(TBRPrinter& p) const
{
    const TBRPrinterSettings& s = PrinterSettings;
    if (s.PrinterIndex >= 0)
        p.SetPrinterIndex(s.PrinterIndex);
    TPrinterSettings& ps = p.Settings();
    p.SetCopies(s.Copies);
    p.SetOutputBin(s.OutputBin);
    p.SetDuplex(s.Duplex);
    p.FirstPage = s.FirstPage;
    p.LastPage = s.LastPage;
    ps.UseCustomBinCode = s.UseCustomBinCode;
    ps.CustomBinCode = s.CustomBinCode;
    ps.UseCustomPaperCode = s.UseCustomPaperCode;
    ps.CustomPaperCode = s.CustomPaperCode;
    ps.ExtendedDuplex = s.ExtendedDuplex;
    ps.PrintMetaFile = s.PrintMetaFile;
    ps.PrintQuality = s.PrintQuality;
    ps.Collate = s.Collate;
    ps.ColorOption = s.ColorOption;
    p.SetPaperSize(page_.PaperSize());
    p.SetOrientation(page_.Orientation() == TPrinterOrientation::poLandscape ? 1 : 0);
    if (page_.PaperSize() == TBRPaperSize::Custom) {
        // The settings keep the paper upright.
        const bool turned = page_.Orientation() == TPrinterOrientation::poLandscape;
        const int w = RoundInt(page_.NativeValue(TBRPage::ixWidth)), l = RoundInt(page_.NativeValue(TBRPage::ixLength));
        ps.PaperWidth = turned ? l : w;
        ps.PaperLength = turned ? w : l;
    }
}

void TBandRep::LayOutBandWidths()
{
    // Bands of the page span the printable width; the others fill one column.
    const int columns = page_.Columns();
    const double printable = page_.NativeValue(TBRPage::ixWidth) - page_.NativeValue(TBRPage::ixLeftMargin)
                             - page_.NativeValue(TBRPage::ixRightMargin);
    const double column = (RoundInt(printable) - (columns - 1) * RoundInt(page_.NativeValue(TBRPage::ixColumnSpace))) / columns;
    for (TBRCustomBand* b : bandList_) {
        TBRCustomBand* kind = b;
        // A child band is as wide as the band it follows.
        for (auto* child = dynamic_cast<TBRChildBand*>(kind); child && child->ParentBand();
             child = dynamic_cast<TBRChildBand*>(kind))
            kind = child->ParentBand();
        const TBRBandType t = kind->BandType();
        const bool pageWide = t == rbTitle || t == rbPageHeader || t == rbPageFooter || t == rbOverlay;
        b->Size().SetNativeValue(TBRBandSize::ixWidth, pageWide ? printable : std::max(0.0, column));
    }
}

double TBandRep::ComputeFooterSpace() const
{
    double space = 0;
    for (TBRCustomBand* b : bandList_) {
        if (b->BandType() != rbPageFooter || !b->Enabled())
            continue;
        for (TBRCustomBand* c = b; c; c = c->ChildBand())
            space += c->Size().NativeValue(TBRBandSize::ixHeight);
    }
    return space;
}

void TBandRep::Generate(bool append)
{
    // A preview's job began when Preview returned; its worker takes it over.
    const bool claimed = std::exchange(previewClaimed_, false);
    if (!printer_ && claimed)
        ready_ = true;
    if ((!ready_ && !claimed) || !printer_)
        return;
    // A preview's printer got the settings before its worker started.
    const bool settingsApplied = std::exchange(settingsApplied_, false);
    const bool visible = Visible();
    // Margins that do not fit the paper are given up.
    if (page_.NativeValue(TBRPage::ixWidth) - page_.NativeValue(TBRPage::ixLeftMargin) - page_.NativeValue(TBRPage::ixRightMargin) < 0) {
        page_.SetNativeValue(TBRPage::ixLeftMargin, 0);
        page_.SetNativeValue(TBRPage::ixRightMargin, 0);
    }
    if (page_.NativeValue(TBRPage::ixLength) - page_.NativeValue(TBRPage::ixTopMargin) - page_.NativeValue(TBRPage::ixBottomMargin) < 0) {
        page_.SetNativeValue(TBRPage::ixTopMargin, 0);
        page_.SetNativeValue(TBRPage::ixBottomMargin, 0);
    }
    ready_ = false;
    if (!claimed)
        cancelled_ = false;
    placements_.clear();
    finalPage_ = headerJustPrinted_ = columnBreakSkipped_ = breakInProgress_ = false;
    appendMode_ = append;
    bandDepth_ = 0;
    struct Done {
        TBandRep& r;
        bool visible;
        ~Done()
        {
            r.dataSets_.reset();
            r.backImage_ = nullptr;
            r.SetVisible(visible);
            r.ready_ = true;
        }
    } done{*this, visible};
    if (!std::exchange(dataSetsCollected_, false))
        CollectDataSets();
    FindBackImage();

    bool printReport = true;
    if (BeforePrint)
        BeforePrint(this, printReport);
    if (!printReport)
        return;

    const TBRUnit units = units_;
    SetUnits(TBRUnit::Native);
    bool prepared = false;
    try {
        if (!append) {
            if (!settingsApplied)
                ApplyPrinterSettings();
            printer_->Title = ReportTitle;
            printer_->PageList().SetCompression(Options.Compression);
            printer_->BeginDoc();
            cursorY_ = -1;
            pageNumber_ = 0;
        } else {
            page_.SetPaperSize(printer_->Settings().PaperSize);
            page_.SetOrientation(printer_->Settings().Orientation == 1 ? TPrinterOrientation::poLandscape
                                                                        : TPrinterOrientation::poPortrait);
        }
        columnNumber_ = page_.Columns();
        if (Exporting() && !exportFilter_->Active())
            exportFilter_->Start(RoundInt(page_.NativeValue(TBRPage::ixWidth)), RoundInt(page_.NativeValue(TBRPage::ixLength)), Font());
        footerSpace_ = ComputeFooterSpace();
        LayOutBandWidths();
        cursorX_ = RoundInt(page_.NativeValue(TBRPage::ixLeftMargin));
        prepared = true;
        for (TBRPrintable* p : AllPrintables())
            placements_.emplace_back(p, p->SavedPlacement());
        PrepareJob();
        RunController();
        if (!append || Tag == 999) {
            cursorX_ = RoundInt(page_.NativeValue(TBRPage::ixLeftMargin));
            finalPage_ = true;
            if (!Cancelled())
                EndPage();
            if (Exporting()) {
                if (Cancelled())
                    exportFilter_->Abort();
                else
                    exportFilter_->Finish();
            }
        }
        SetUnits(units);
        prepared = false;
        UnprepareJob();
    } catch (...) {
        // The first fault is the one to report; the job ends as a failed one.
        try {
            SetUnits(units);
            if (prepared)
                UnprepareJob();
        } catch (...) {
        }
        FinishJob(true);
        throw;
    }
    // A cancelled appended job is aborted too; only its regular end is left
    // to the job's maker.
    FinishJob(false);
}

void TBandRep::FinishJob(bool failed)
{
    // The printer's cancel (the progress form) counts as the report's.
    if (printer_ && printer_->Cancelled())
        cancelled_ = true;
    if (failed && Exporting() && exportFilter_->Active())
        exportFilter_->Abort();
    if (failed || cancelled_) {
        for (auto& [p, placement] : placements_)
            p->RestorePlacement(placement);
        printer_->AbortDoc();
    }
    else if (!appendMode_)
        drawPages_ ? printer_->EndDoc() : printer_->AbortDoc();
}

// ---- page flow ----

std::pair<double, double> TBandRep::UprightPaper() const
{
    if (!printer_)
        return {page_.NativeValue(TBRPage::ixWidth), page_.NativeValue(TBRPage::ixLength)};
    // The printer's extent comes turned for landscape.
    const auto [w, l] = printer_->PaperExtent();
    const bool turned = printer_->Settings().Orientation == 1;
    return {turned ? l : w, turned ? w : l};
}

int TBandRep::AvailableSpace() const
{
    if (ready_ || cursorY_ == -1)
        return 0;
    const auto [portraitWidth, portraitLength] = UprightPaper();
    if (Exporting() && exportFilter_->WholePageAvailable())
        return RoundInt(portraitLength);
    const double length = page_.Orientation() == TPrinterOrientation::poLandscape && page_.PaperSize() != TBRPaperSize::Custom
                              ? portraitWidth
                              : portraitLength;
    return RoundInt(length - page_.NativeValue(TBRPage::ixBottomMargin) - footerSpace_ - cursorY_);
}

void TBandRep::ReportProgress(int percent)
{
    if (printer_)
        printer_->SetProgress(percent);
}

void TBandRep::NewPage()
{
    if (ready_ || Cancelled())
        return;
    EndPage();
    if (Cancelled())
        return; // cancelled at the end of the page: no further page
    if (Exporting())
        exportFilter_->NewPage();
    ++pageNumber_;
    if (pageNumberVariable_)
        TBREvEnvironment::SetIntegerConstant(pageNumberVariable_, pageNumber_);
    if (drawPages_ || pageNumber_ == 1)
        printer_->NewPage();
    cursorY_ = RoundInt(page_.NativeValue(TBRPage::ixTopMargin));
    if (OnStartPage)
        OnStartPage(this);
    DrawBackImage();
    if (pageNumber_ > 1 || Options.FirstPageHeader)
        PrintBand(BandOfType(rbPageHeader));
    columnTop_ = cursorY_;
    if (pageNumber_ == 1)
        if (TBRCustomBand* title = BandOfType(rbTitle))
            columnTop_ += RoundInt(title->Size().NativeValue(TBRBandSize::ixHeight));
}

void TBandRep::DrawBackImage()
{
    if (!backImage_)
        return;
    using S = TBRPrintableSize;
    const TBRPrintableSize& s = backImage_->Size();
    const double left = s.NativeValue(S::ixLeft), top = s.NativeValue(S::ixTop);
    if (printer_->Canvas()) {
        const QRect rect(QPoint(printer_->XPos(left), printer_->YPos(top)),
                         QPoint(printer_->XPos(left + s.NativeValue(S::ixWidth)) - 1,
                                printer_->YPos(top + s.NativeValue(S::ixHeight)) - 1));
        printer_->Canvas()->StretchDraw(rect, dynamic_cast<TBRPictureSource*>(backImage_)->PictureImage());
    }
    if (Exporting())
        exportFilter_->GraphicItem(printer_->XPos(left), printer_->YPos(top), backImage_);
}

void TBandRep::NewColumn()
{
    if (ready_ || Cancelled())
        return;
    if (columnNumber_ >= page_.Columns()) {
        columnNumber_ = 1;
        // The new page's header sees the column it starts with.
        if (columnNumberVariable_)
            TBREvEnvironment::SetIntegerConstant(columnNumberVariable_, columnNumber_);
        cursorX_ = RoundInt(page_.NativeValue(TBRPage::ixLeftMargin));
        NewPage();
    } else {
        const int columns = page_.Columns();
        const int space = RoundInt(page_.NativeValue(TBRPage::ixColumnSpace));
        TBRCustomBand* detail = BandOfType(rbDetail);
        const int width = detail ? RoundInt(detail->Size().NativeValue(TBRBandSize::ixWidth))
                                 : (RoundInt(page_.NativeValue(TBRPage::ixWidth) - (page_.NativeValue(TBRPage::ixLeftMargin)
                                                                                    + page_.NativeValue(TBRPage::ixRightMargin)))
                                    - (columns - 1) * space) / columns;
        cursorX_ += width + space;
        cursorY_ = columnTop_;
        ++columnNumber_;
    }
    if (columnNumberVariable_)
        TBREvEnvironment::SetIntegerConstant(columnNumberVariable_, columnNumber_);
    if (columnNumber_ != 1 || pageNumber_ != 1) {
        PrintBand(BandOfType(rbColumnHeader));
        Controller().ReprintGroupHeaders();
    }
}

void TBandRep::EndPage()
{
    if (ready_)
        return;
    if (pageNumber_ > 0) {
        cursorY_ = RoundInt(page_.NativeValue(TBRPage::ixLength) - page_.NativeValue(TBRPage::ixBottomMargin) - footerSpace_);
        cursorX_ = RoundInt(page_.NativeValue(TBRPage::ixLeftMargin));
        if (!finalPage_ || Options.LastPageFooter)
            PrintBand(BandOfType(rbPageFooter));
        DrawPageEnd();
        if (OnEndPage)
            OnEndPage(this);
    }
    if (Exporting())
        exportFilter_->EndPage();
}

void TBandRep::DrawPageEnd()
{
    for (TBRControl* c : ChildControls())
        if (TBRPrintable* p = c->AsPrintable(); p && p != backImage_)
            p->Print(0, 0);
    if ((!drawPages_ && !Exporting()) || !Frame().AnyFrame() || !printer_->Canvas())
        return;
    const double left = page_.NativeValue(TBRPage::ixLeftMargin), top = page_.NativeValue(TBRPage::ixTopMargin);
    const double right = page_.NativeValue(TBRPage::ixWidth) - page_.NativeValue(TBRPage::ixRightMargin);
    const double bottom = page_.NativeValue(TBRPage::ixLength) - page_.NativeValue(TBRPage::ixBottomMargin);
    const QRect rect(QPoint(printer_->XPos(left), printer_->YPos(top)),
                     QPoint(printer_->XPos(right) - 1, printer_->YPos(bottom) - 1));
    Frame().PaintIt(*printer_->Canvas(), rect, printer_->XFactor(), printer_->YFactor());
}

void TBandRep::PrintBand(TBRCustomBand* band)
{
    if (!band || ready_ || Cancelled())
        return;
    if (band->AlignToBottom) {
        if (band->BandType() == rbSummary && !Options.LastPageFooter)
            footerSpace_ = 0; // the last page has no footer to make room for
        const auto [portraitWidth, portraitLength] = UprightPaper();
        const double paper = page_.Orientation() == TPrinterOrientation::poLandscape ? portraitWidth : portraitLength;
        const double height = band->Size().NativeValue(TBRBandSize::ixHeight);
        const double below = page_.NativeValue(TBRPage::ixBottomMargin) + footerSpace_;
        if (RoundInt(height + below) <= RoundInt(paper) - cursorY_)
            cursorY_ = RoundInt(paper) - RoundInt(height) - RoundInt(below);
    }
    PrintBandNow(band);
}

void TBandRep::PrintBandNow(TBRCustomBand* band)
{
    // Bands printed inside a break (footer, header, column header, group
    // headers again) see the break as the outer band set it.
    const bool outerBreak = breakInProgress_;
    ++bandDepth_;
    struct Leave {
        TBandRep& r;
        bool outerBreak;
        ~Leave()
        {
            r.breakInProgress_ = --r.bandDepth_ == 0 ? false : outerBreak;
        }
    } leave{*this, outerBreak};

    bool print = band->Enabled();
    if (print && band->BeforePrint)
        band->BeforePrint(band, print);
    TBRCustomController* controller = band->BandController();
    if (!print) {
        // A disabled detail still counts its record.
        if (controller && !band->Enabled())
            controller->NotifyClients();
    } else {
        BreakBefore(band);
        if (controller)
            controller->NotifyClients();
        if (band->KeepOnOnePage && band->PrecalculateHeight() > AvailableSpace())
            NewColumn();
        if (!Cancelled())
            PlaceBand(band);
    }
    if (band->AfterPrint)
        band->AfterPrint(band, print);
    if (TBRChildBand* child = band->ChildBand()) {
        // The child of a page footer prints as a page footer.
        if (band->BandType() == rbPageFooter) {
            Restore<TBRBandType> asFooter(child->bandType_, rbPageFooter);
            PrintBand(child);
        } else {
            PrintBand(child);
        }
    }
}

void TBandRep::BreakBefore(TBRCustomBand* band)
{
    const TBRBandType t = band->BandType();
    const bool breakable = t != rbTitle && t != rbPageHeader && t != rbPageFooter && t != rbOverlay;
    if (band->ForceNewPage && !breakInProgress_ && breakable && pageNumber_ >= 1) {
        if (headerJustPrinted_) {
            headerJustPrinted_ = false;
        } else {
            do
                NewColumn();
            while (columnNumber_ != 1 && !Cancelled());
        }
        breakInProgress_ = false;
        // A break passed over still needs the room for the band.
        SpaceCheck(band);
    } else if (band->ForceNewColumn && breakable && pageNumber_ >= 1) {
        if (!columnBreakSkipped_ && columnNumber_ < 2)
            columnBreakSkipped_ = true;
        else
            NewColumn();
        SpaceCheck(band);
    } else {
        const bool first = pageNumber_ == 0;
        SpaceCheck(band);
        // The band that begins page 1 leaves no column behind: its forced
        // column counts as the one passed over.
        if (first && band->ForceNewColumn && breakable)
            columnBreakSkipped_ = true;
    }
    // Only the band right after the title or column header is let through.
    if (breakable && t != rbColumnHeader)
        headerJustPrinted_ = false;
}

namespace {

// The height the space check keeps together: the band and its linked bands.
double CheckHeight(const TBRCustomBand* band)
{
    double h = 0;
    for (const TBRCustomBand* b = band; b; b = b->LinkBand())
        h += b->Size().NativeValue(TBRBandSize::ixHeight);
    return h;
}

} // namespace

void TBandRep::SpaceCheck(TBRCustomBand* band)
{
    const int h = RoundInt(CheckHeight(band));
    const bool detail = band->BandType() == rbDetail;
    if (band->BandType() != rbPageFooter && h > AvailableSpace()) {
        const double printable = page_.NativeValue(TBRPage::ixLength)
                                 - (page_.NativeValue(TBRPage::ixBottomMargin) + page_.NativeValue(TBRPage::ixTopMargin));
        // A band taller than a page prints where it is, unless that is below
        // the printable area (after another such band): then on a new column.
        if (h <= printable || (pageNumber_ > 0 && AvailableSpace() <= 0)) {
            breakInProgress_ = detail;
            // The next column of page 1 starts below the title too and may be
            // as short: on to the next page then.
            int columns = page_.Columns();
            do
                NewColumn();
            while (--columns > 0 && h <= printable && h > AvailableSpace() && !Cancelled());
            return;
        }
    }
    if (pageNumber_ == 0) {
        breakInProgress_ = detail;
        NewColumn(); // begins page 1
    } else if (detail) {
        breakInProgress_ = false;
    }
}

void TBandRep::PlaceBand(TBRCustomBand* band)
{
    using B = TBRBandSize;
    const double height = band->Size().NativeValue(B::ixHeight);
    const double width = band->Size().NativeValue(B::ixWidth);
    const int startX = cursorX_, startY = cursorY_;
    TBRPrinter& p = *printer_;
    if (!band->TransparentBand) {
        const double h = band->PreCaluculateBandHeight ? band->PrecalculateHeight() : height;
        // Down to where the next band starts (the cursor moves by whole
        // units): no strip of paper shows between two backgrounds.
        band->PrintRect = QRect(QPoint(p.XPos(cursorX_), p.YPos(cursorY_)),
                                QPoint(p.XPos(cursorX_ + width) - 1, p.YPos(cursorY_ + RoundInt(h)) - 1));
        if (Exporting()) {
            TBRShape background;
            background.Shape = brsRectangle;
            background.Brush = {band->Color(), TBRBrushStyle::Solid};
            background.Pen = {band->Color(), 0, TBRPenStyle::Clear};
            const QRect& r = band->PrintRect;
            background.SetBounds(r.left(), r.top(), r.width(), r.height());
            exportFilter_->GraphicItem(r.left(), r.top(), &background);
        }
    }
    band->Expansion = 0;
    if (height != 0) {
        if (drawPages_ && !band->TransparentBand && p.Canvas()) {
            const QRect& r = band->PrintRect;
            p.Canvas()->SetPen({band->Color(), 0, TBRPenStyle::Clear});
            p.Canvas()->SetBrush({band->Color(), TBRBrushStyle::Solid});
            p.Canvas()->FillRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        }
        std::vector<TBRPrintable*> printables = band->Printables();
        std::erase_if(printables, [](TBRPrintable* pr) { return !pr->Enabled(); });
        bool first = true;
        for (;;) {
            for (TBRPrintable* pr : printables)
                if (first || !pr->Finished())
                    pr->Print(cursorX_, cursorY_);
            first = false;
            if ((drawPages_ || Exporting()) && band->Frame().AnyFrame() && p.Canvas()) {
                // The frame keeps inside the band: the next band's background
                // starts right below it and would cover a line drawn lower.
                const QRect r(QPoint(p.XPos(cursorX_), p.YPos(cursorY_)),
                              QPoint(p.XPos(cursorX_ + width) - 1,
                                     p.YPos(cursorY_ + RoundInt(height + band->Expansion)) - 1));
                band->Frame().PaintIt(*p.Canvas(), r, p.XFactor(), p.YFactor());
            }
            if (std::all_of(printables.begin(), printables.end(), [](TBRPrintable* pr) { return pr->Finished(); })
                || Cancelled())
                break;
            // A printable continues on the next column.
            breakInProgress_ = true;
            NewColumn();
            breakInProgress_ = false;
            band->Expansion = 0;
            if (Cancelled())
                break;
        }
    }
    cursorY_ += RoundInt(height + band->Expansion);
    if (Exporting())
        exportFilter_->BandNotice(band, startX, startY, band->Expansion);
}
