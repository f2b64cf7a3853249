/*
 * Base printable control of a band report: keeps a size in the report's units alongside
 * TBRControl's pixel bounds, aligns itself in its band, and paints its frame at print time. Bounds
 * and size are kept in step both ways: SetBounds pushes pixels into the size, while SetParent and
 * SetParentReport set the size's values again so the pixels follow units and zoom. Prepare must
 * run before Print, since Print draws through the printer Prepare caches. aligning_ keeps
 * SetBounds from starting another alignment while one runs.
 */
#include "report/printable.h"

#include "platform/round.h"
#include "report/band_report.h"
#include "report/bands.h"

TBRPrintable::TBRPrintable(TBRComponent* owner) : TBRControl(owner)
{
    SetColor(clWhite);
    // The default 10 by 10 pixels, at the current position.
    SetBounds(Left(), Top(), 10, 10);
}

TBRPrintable::~TBRPrintable()
{
    BeginDestroy();
}

void TBRPrintable::SetAlignment(TAlignment a)
{
    alignment_ = a;
    if (alignToBand_)
        AlignToBandNow();
}

void TBRPrintable::SetAlignToBand(bool on)
{
    alignToBand_ = on;
    if (on)
        AlignToBandNow();
}

void TBRPrintable::SetParentReport(TBandRep* report)
{
    report_ = report;
    size_.SetParentReport(report);
    if (!report)
        return;
    size_.SetZoom(report->Zoom());
    // Set again so the pixel position follows the zoom.
    size_.SetTop(size_.Top());
    size_.SetLeft(size_.Left());
}

namespace {

std::unique_ptr<TBRPrintableEditor> MakeBaseEditor(TBRPrintable* printable)
{
    return std::make_unique<TBRPrintableEditor>(printable);
}

} // namespace

TBREditorClass TBRPrintable::GetEditorClass() const
{
    return &MakeBaseEditor;
}

bool TBRPrintable::IsPrintable() const
{
    return Enabled() || !Visible();
}

void TBRPrintable::AlignToBandNow()
{
    if (!alignToBand_)
        return;
    // The parent may not be a band; left justify still works, but right and centre then leave the
    // position alone.
    auto* band = dynamic_cast<TBRCustomBand*>(Parent());
    aligning_ = true;
    switch (alignment_) {
    case TAlignment::taLeftJustify:
        SetLeft(0);
        break;
    case TAlignment::taRightJustify:
        if (band)
            SetLeft(band->Width() - Width());
        break;
    // Band 200 wide and control 51 wide give left 74; a control wider than its band, 151 in 100,
    // gives -25.
    case TAlignment::taCenter:
        if (band)
            SetLeft((band->Width() - Width()) / 2); // C++ division truncates toward zero
        break;
    }
    aligning_ = false;
}

void TBRPrintable::Prepare()
{
    prepared_ = true;
    // Without a report no printer is cached, and Print then draws nothing.
    printer_ = report_ ? report_->BRPrinter() : nullptr;
}

void TBRPrintable::Unprepare()
{
    prepared_ = false;
}

void TBRPrintable::Print(int ofsX, int ofsY)
{
    // The frame goes to the canvas when pages are drawn and to the filter when
    // exporting; an export draws no pages but still needs the frame lines.
    if (!report_ || !printer_ || !printer_->Canvas() || !frame_.AnyFrame())
        return;
    // Neither drawing pages nor exporting: nothing needs the frame.
    if (!report_->DrawPages() && !report_->Exporting())
        return;
    using S = TBRPrintableSize;
    const double left = ofsX + size_.NativeValue(S::ixLeft), top = ofsY + size_.NativeValue(S::ixTop);
    const double right = left + size_.NativeValue(S::ixWidth), bottom = top + size_.NativeValue(S::ixHeight);
    // QRect edges are inclusive, hence the minus one: pixels 10 to 60 give a rect from 10 to 59,
    // 50 wide.
    const QRect rect(QPoint(printer_->XPos(left), printer_->YPos(top)),
                     QPoint(printer_->XPos(right) - 1, printer_->YPos(bottom) - 1));
    frame_.PaintIt(*printer_->Canvas(), rect, printer_->XFactor(), printer_->YFactor());
}

void TBRPrintable::Notify(TBRComponent*, int operation)
{
    if (operation == ncAlignToBand)
        AlignToBandNow();
}

void TBRPrintable::GetStretchHeight(double&) {}
void TBRPrintable::GetFieldText(QString&) {}

void TBRPrintable::SetBounds(int left, int top, int width, int height)
{
    // The size is setting the bounds from its own values; writing them back into the size would
    // only repeat that step.
    if (size_.SettingBounds()) {
        TBRControl::SetBounds(left, top, width, height);
        return;
    }
    TBRControl::SetBounds(left, top, width, height);
    // Moved by hand: the size takes the pixels over, in its own unit.
    size_.SwitchUnits(TBRUnit::Pixels);
    // SwitchUnits made pixels the size's unit, so each value is compared in pixels and only those
    // that differ are written.
    if (size_.Height() != height)
        size_.SetHeight(height);
    if (size_.Width() != width)
        size_.SetWidth(width);
    if (size_.Top() != top)
        size_.SetTop(top);
    if (size_.Left() != left)
        size_.SetLeft(left);
    // The size goes back to the unit it had before the switch.
    size_.RestoreUnits();
    if (alignToBand_ && !aligning_)
        AlignToBandNow();
}

TBRPrintable::Placement TBRPrintable::SavedPlacement() const
{
    return {size_.Values(), Left(), Top(), Width(), Height()};
}

void TBRPrintable::RestorePlacement(const Placement& p)
{
    // Values are restored by index, the index being the native value's position.
    for (size_t i = 0; i < p.size.size(); ++i)
        size_.SetNativeValue(static_cast<int>(i), p.size[i]);
    // The pixels as they were, not as the values convert back.
    TBRControl::SetBounds(p.left, p.top, p.width, p.height);
}

void TBRPrintable::SetParent(TBRControl* parent)
{
    TBRControl::SetParent(parent);
    // A report parent gives the report's units and zoom; a band parent gives the band's units and,
    // when it has one, the band's report.
    if (auto* report = dynamic_cast<TBandRep*>(Parent())) {
        size_.SetUnits(report->Units());
        SetParentReport(report);
    } else if (auto* band = dynamic_cast<TBRCustomBand*>(Parent())) {
        size_.SetUnits(band->Size().Units());
        if (band->ParentReport())
            SetParentReport(band->ParentReport());
        else {
            // With no report the position is set again so the pixels follow the new units.
            size_.SetTop(size_.Top());
            size_.SetLeft(size_.Left());
        }
    }
}
