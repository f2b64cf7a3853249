#include "report/band_report.h"

#include "platform/round.h"
#include "report/export_filter.h"
#include "report/printable.h"

#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>

TBandRep::TBandRep(TBRComponent* owner)
    : TBRBasePanel(owner), controller_(new TBRController(this)), units_(page_.Units())
{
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
    BeginDestroy();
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

// ---- page flow ----
// While Ready no job runs and the page flow does nothing; a running job's
// placement of bands on pages comes with generation.

void TBandRep::PrintBand(TBRCustomBand*) {}
void TBandRep::NewPage() {}
void TBandRep::NewColumn() {}
void TBandRep::EndPage() {}

int TBandRep::AvailableSpace() const
{
    if (ready_ || cursorY_ == -1)
        return 0;
    double length = page_.NativeValue(TBRPage::ixLength);
    if (printer_) {
        // The printer's paper upright: its extent comes turned for landscape.
        const auto [w, l] = printer_->PaperExtent();
        const bool turned = printer_->Settings().Orientation == 1;
        const double portraitLength = turned ? w : l, portraitWidth = turned ? l : w;
        if (Exporting() && exportFilter_->WholePageAvailable())
            return static_cast<int>(qv::Round(portraitLength));
        length = page_.Orientation() == TPrinterOrientation::poLandscape && page_.PaperSize() != TBRPaperSize::Custom
                     ? portraitWidth
                     : portraitLength;
    }
    return static_cast<int>(qv::Round(length - page_.NativeValue(TBRPage::ixBottomMargin) - footerSpace_ - cursorY_));
}

void TBandRep::ReportProgress(int percent)
{
    if (printer_)
        printer_->SetProgress(percent);
}

void TBandRep::Cancel()
{
    if (ready_)
        return;
    cancelled_ = true;
    if (printer_)
        printer_->Cancel();
}

bool TBandRep::Cancelled() const
{
    return cancelled_ || (printer_ && printer_->Cancelled());
}
