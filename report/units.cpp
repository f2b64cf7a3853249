/*
 * Converts report measurements between the native unit of 0.1 mm and millimetres, inches, screen
 * pixels at the zoom, or character cells of the report font. Each object keeps its values in one
 * vector, with a parallel vector giving each value's axis. Subclasses declare their values through
 * DefineValues in the constructor. Every SetValue or SetNativeValue stores 0.1 mm and then calls
 * UpdateControl, which for band and printable sizes sets the control's rounded pixel bounds under
 * a BoundsGuard. The page uses the saved unit to write paper sizes in millimetres and then restore
 * the user's unit. Frames fill side strips on a canvas and, while exporting, send rectangle or
 * line shapes to the export filter.
 */
#include "report/units.h"

#include "platform/round.h"
#include "report/band_report.h"
#include "report/bands.h"
#include "report/export_filter.h"
#include "report/printable.h"
#include "report/shapes.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>

bool BRUsesInches()
{
    // Only the US imperial system counts: a UK imperial locale gives false and so defaults to
    // millimetres.
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem;
}

// ---- TBRUnitBase ----

TBRUnitBase::TBRUnitBase()
    : ppi_(ScreenPixelsPerInch()), units_(BRUsesInches() ? TBRUnit::Inches : TBRUnit::MM), savedUnits_(units_)
{
}

// Index i of `horizontal` pairs with index i of `initial`. Value, SetValue and PixelValue index
// both vectors directly, so every index used must be below their common length.
void TBRUnitBase::DefineValues(std::vector<bool> horizontal, std::vector<double> initial)
{
    horizontal_ = std::move(horizontal);
    values_ = std::move(initial);
}

// Only the unit used for reading and writing changes. Stored values stay in 0.1 mm, so nothing is
// converted or redrawn.
void TBRUnitBase::SetUnits(TBRUnit u)
{
    units_ = u;
}

// Only one level is saved: a second SwitchUnits before RestoreUnits overwrites the unit it would
// bring back.
void TBRUnitBase::SwitchUnits(TBRUnit u)
{
    savedUnits_ = units_;
    units_ = u;
}

void TBRUnitBase::RestoreUnits()
{
    units_ = savedUnits_;
}

void TBRUnitBase::SetZoom(int percent)
{
    zoom_ = percent;
    // The zoom enters every Pixels conversion, so the control's bounds are recomputed at once.
    Update();
}

namespace {

// Tenths of a millimetre per character cell at `points`, across and down.
constexpr double CharWidth = 80, CharHeight = 145.3;

} // namespace

// Examples: 254 gives 25.4 mm or 1 inch. At 96 ppi and zoom 100 it gives 96 pixels, and at zoom
// 200 it gives 192. Native returns v unchanged.
double TBRUnitBase::FromNative(TBRUnit u, bool horizontal, double v) const
{
    switch (u) {
    case TBRUnit::MM: return v / 10;
    case TBRUnit::Inches: return v / 254;
    case TBRUnit::Pixels: return v / (254.0 / ppi_) * zoom_ / 100;
    case TBRUnit::Characters: {
        // The absolute font size is used; with no report the size is taken as 10.
        const double s = report_ ? std::abs(report_->Font().Size()) : 10;
        // At size 10 one horizontal cell is 80 / 10 / 2.54 × 10 ≈ 31.5 tenths of a millimetre, so
        // 315 native is about 10 characters.
        return v / ((horizontal ? CharWidth : CharHeight) / s / 2.54) / 10;
    }
    case TBRUnit::Native: break;
    }
    return v;
}

double TBRUnitBase::ToNative(TBRUnit u, bool horizontal, double v) const
{
    switch (u) {
    case TBRUnit::MM: return v * 10;
    case TBRUnit::Inches: return v * 254;
    // The inverse of FromNative. At 96 ppi, 96 pixels at zoom 200 is 127 native (12.7 mm), half of
    // what it is at zoom 100.
    case TBRUnit::Pixels: return 254.0 / ppi_ * v / zoom_ * 100;
    case TBRUnit::Characters: {
        const double s = report_ ? std::abs(report_->Font().Size()) : 10;
        return (horizontal ? CharWidth : CharHeight) / s / 2.54 * v * 10;
    }
    case TBRUnit::Native: break;
    }
    return v;
}

double TBRUnitBase::Value(int index) const
{
    const size_t i = static_cast<size_t>(index);
    // Reads in the unit in use; PixelValue always reads in pixels, whatever that unit is.
    return FromNative(units_, horizontal_[i], values_[i]);
}

void TBRUnitBase::SetValue(int index, double v)
{
    const size_t i = static_cast<size_t>(index);
    // Stores the converted value, then lets the subclass move its control.
    values_[i] = ToNative(units_, horizontal_[i], v);
    UpdateControl();
}

void TBRUnitBase::SetNativeValue(int index, double v)
{
    values_[static_cast<size_t>(index)] = v;
    UpdateControl();
}

int TBRUnitBase::PixelValue(int index) const
{
    const size_t i = static_cast<size_t>(index);
    // Rounds to whole pixels at the current zoom and ppi.
    return qv::RoundInt(FromNative(TBRUnit::Pixels, horizontal_[i], values_[i]));
}

// ---- TBRBandSize ----

TBRBandSize::TBRBandSize(TBRCustomBand* band) : band_(band)
{
    // Height comes first, on the vertical axis, then width on the horizontal, as Index orders
    // them: 2 mm and 4 mm.
    DefineValues({false, true}, {20, 40});
}

void TBRBandSize::UpdateControl()
{
    if (!band_)
        return;
    // SettingBounds stays true while SetBounds runs, so code reacting to the control's new bounds
    // can tell this object moved it. The band keeps its own left and top.
    BoundsGuard guard(*this);
    band_->SetBounds(band_->Left(), band_->Top(), PixelValue(ixWidth), PixelValue(ixHeight));
}

// ---- TBRPrintableSize ----

TBRPrintableSize::TBRPrintableSize(TBRPrintable* printable) : printable_(printable)
{
    // Height, left, top and width, with left and width horizontal, all 2 mm to start.
    DefineValues({false, true, false, true}, {20, 20, 20, 20});
}

void TBRPrintableSize::UpdateControl()
{
    if (!printable_)
        return;
    BoundsGuard guard(*this);
    printable_->SetBounds(PixelValue(ixLeft), PixelValue(ixTop), PixelValue(ixWidth), PixelValue(ixHeight));
}

// ---- TBRPage ----

TBRPage::TBRPage(TBandRep* report)
{
    SetParentReport(report);
    // The axes follow Index: bottom margin, length and top margin are vertical; width, the side
    // margins and column space are horizontal. All start at 0.
    DefineValues({false, false, false, true, true, true, true}, std::vector<double>(7, 0.0));
    const bool us = BRUsesInches();
    SetUnits(us ? TBRUnit::Inches : TBRUnit::MM);
    SetPaperSize(us ? TBRPaperSize::Letter : TBRPaperSize::A4);
    // 127 native is 12.7 mm, or half an inch; 100 is 10 mm.
    const double margin = us ? 127 : 100;
    for (int i : {ixTopMargin, ixBottomMargin, ixLeftMargin, ixRightMargin})
        SetNativeValue(i, margin);
}

void TBRPage::SetColumns(int n)
{
    // Zero, negative and unchanged counts are ignored.
    if (n > 0 && n != columns_)
        columns_ = n;
}

void TBRPage::SetOrientation(TPrinterOrientation o)
{
    orientation_ = o;
    // Default and Custom keep width and length, so turning custom paper does not swap them.
    SetPaperSize(paperSize_);
}

void TBRPage::SetPaperSize(TBRPaperSize p)
{
    // A table size is written in millimetres through the unit switch. paperSize_ holds Custom
    // while width and length are written and takes `p` only afterwards.
    if (p != TBRPaperSize::Default && p != TBRPaperSize::Custom) {
        const TBRPaperInfo& info = BRPaperInfo(p);
        const bool portrait = orientation_ == TPrinterOrientation::poPortrait;
        SwitchUnits(TBRUnit::MM);
        paperSize_ = TBRPaperSize::Custom;
        // Landscape swaps the table's sides: an entry of 210 × 297 mm gives a width of 297 and a
        // length of 210.
        SetWidth(portrait ? info.width : info.length);
        SetLength(portrait ? info.length : info.width);
        RestoreUnits();
    }
    paperSize_ = p;
}

// ---- TBRFrame ----

void TBRFrame::Assign(const TBRFrame& other)
{
    // Every setting field is copied; parent_ stays as it was.
    Color = other.Color;
    DrawTop = other.DrawTop;
    DrawBottom = other.DrawBottom;
    DrawLeft = other.DrawLeft;
    DrawRight = other.DrawRight;
    Style = other.Style;
    Width = other.Width;
}

void TBRFrame::PaintIt(TBRCanvas& canvas, const QRect& rect, double xFactor, double yFactor) const
{
    // Line thickness in device units; a width of at least one point is never
    // thinner than one unit, and -1 is exactly one.
    auto thickness = [this](double factor) {
        if (Width == -1)
            return 1;
        // The factor is device units per 0.1 mm, and a point is 254/72 tenths of a millimetre. At
        // 300 dpi (factor 300/254 ≈ 1.18), Width 1 gives round(4.17) = 4. At factor 0.1 it rounds
        // to 0 and is lifted to 1.
        const int h = qv::RoundInt(factor / 72 * 254 * Width);
        return h < 1 && Width >= 1 ? 1 : h;
    };
    const int hx = thickness(xFactor);
    const int hy = thickness(yFactor);
    const int left = rect.left(), top = rect.top();
    // Right and bottom are exclusive, so each strip ends exactly on the box edge.
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    // Width 0 draws nothing, and a negative thickness would turn the strips
    // inside out onto the neighbouring area.
    if (hx > 0 && hy > 0) {
        canvas.SetBrush({Color, TBRBrushStyle::Solid});
        canvas.SetPen({Color, 1, Style});
        // The strips overlap at the corners; each side is filled as a whole.
        if (DrawTop)
            canvas.FillRect(left, top, right, top + hy);
        if (DrawBottom)
            canvas.FillRect(left, bottom - hy, right, bottom);
        if (DrawLeft)
            canvas.FillRect(left, top, left + hx, bottom);
        if (DrawRight)
            canvas.FillRect(right - hx, top, right, bottom);
        canvas.SetBrush({Color, TBRBrushStyle::Clear});
    }
    // Export runs even when nothing was painted, so a background can still be sent for a frame of
    // width 0.
    Export(left, top, right, bottom, LineExtent(hx, xFactor), LineExtent(hy, yFactor));
}

double TBRFrame::LineExtent(int strip, double factor) const
{
    // The exported line is Width points wide: it keeps inside the box when it
    // is wider than the strip the canvas fills.
    return Width > 0 ? std::max<double>(strip, factor / 72 * 254 * Width) : strip;
}

void TBRFrame::Export(int left, int top, int right, int bottom, double hx, double hy) const
{
    // Nothing is sent without a parent, a report, an export in progress and a filter.
    TBandRep* report = parent_ ? parent_->ParentReport() : nullptr;
    if (!report || !report->Exporting() || !report->ExportFilter())
        return;
    TBRExportFilter& filter = *report->ExportFilter();

    // A printable that is not transparent has its background rectangle sent before any line.
    if (auto* printable = dynamic_cast<const TBRPrintable*>(parent_); printable && !printable->Transparent()) {
        TBRShape background;
        background.Shape = brsRectangle;
        background.Brush = {printable->Color(), TBRBrushStyle::Solid};
        background.Pen = {printable->Color(), 0, TBRPenStyle::Clear};
        background.SetBounds(left, top, right - left, bottom - top);
        filter.GraphicItem(left, top, &background);
    }
    // Width 0 draws nothing on the canvas and must not turn into the thinnest
    // line a viewer can show; nor may a width below -1.
    if (Width == 0 || Width < -1 || !AnyFrame())
        return;
    // Lines run through the middle of the strips the canvas fills; -1 goes
    // out as a pen of width 0, the thinnest line the output can draw.
    const int penWidth = Width == -1 ? 0 : Width;
    auto send = [&](TBRShapeType kind, double x, double y, int w, int h) {
        TBRShape line;
        line.Shape = kind;
        // Solid whatever the Style: the canvas fills the strips, which have no dashes.
        line.Pen = {Color, penWidth, TBRPenStyle::Solid};
        line.Brush = {Color, TBRBrushStyle::Clear};
        // Bounds take rounded coordinates and sizes no smaller than 0, while GraphicItem receives
        // the unrounded position.
        line.SetBounds(qv::RoundInt(x), qv::RoundInt(y), std::max(0, w), std::max(0, h));
        filter.GraphicItem(x, y, &line);
    };
    // Each line sits at half its width in from the box edge.
    const double midX = hx / 2.0, midY = hy / 2.0;
    // All four sides make one rectangle. For a box from 0 to 100 with hx 4, the rectangle starts
    // at 2 and is 96 wide, so its outer edge meets 0 and 100.
    if (DrawTop && DrawBottom && DrawLeft && DrawRight) {
        // Whole device units, rounded down: the outline stays inside the box.
        send(brsRectangle, left + midX, top + midY, static_cast<int>(std::floor(right - left - hx)),
             static_cast<int>(std::floor(bottom - top - hy)));
        return;
    }
    // Otherwise each side goes as its own line across the full length of the box.
    if (DrawTop)
        send(brsHorLine, left, top + midY, right - left, 0);
    if (DrawBottom)
        send(brsHorLine, left, bottom - midY, right - left, 0);
    if (DrawLeft)
        send(brsVertLine, left + midX, top, 0, bottom - top);
    if (DrawRight)
        send(brsVertLine, right - midX, top, 0, bottom - top);
}
