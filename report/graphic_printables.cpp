#include "report/graphic_printables.h"

#include "report/band_report.h"
#include "report/export_filter.h"

namespace {

// The PDF filter's graphic item, while the report exports to it.
void ToPdfFilter(TBRPrintable* control, const TBRPrintArea& area)
{
    TBandRep* report = control->ParentReport();
    if (report->Exporting() && report->ExportFilter() && report->ExportFilter()->IsPDFFilter())
        report->ExportFilter()->GraphicItem(area.L, area.T, control);
}

} // namespace

// ---- TBRHRule ----

TBRHRule::TBRHRule(TBRComponent* owner) : TBRGraphicPrintable(owner)
{
    SetBounds(Left(), Top(), 100, 10);
}

void TBRHRule::Print(int ofsX, int ofsY)
{
    TBandRep* report = ParentReport();
    TBRPrinter* printer = BRPrinter();
    if (!report || !printer)
        return;
    const TBRPrintArea area(*this, ofsX, ofsY, *printer);
    ToPdfFilter(this, area);
    if (report->DrawPages() && IsPrintable() && printer->Canvas())
        DrawFigure(*printer->Canvas(), brsHorLine, area);
    TBRPrintable::Print(ofsX, ofsY);
}

// ---- TBRPDFShape ----

TBRPDFShape::TBRPDFShape(TBRComponent* owner) : TBRGraphicPrintable(owner)
{
    SetBounds(Left(), Top(), 100, 10);
}

void TBRPDFShape::Print(int ofsX, int ofsY)
{
    TBandRep* report = ParentReport();
    TBRPrinter* printer = BRPrinter();
    if (!report || !printer)
        return;
    const TBRPrintArea area(*this, ofsX, ofsY, *printer);
    if (IsPrintable())
        ToPdfFilter(this, area);
    if (report->DrawPages() && IsPrintable() && printer->Canvas() && ShapeType != brsRoundRect)
        DrawFigure(*printer->Canvas(), ShapeType, area);
    TBRPrintable::Print(ofsX, ofsY);
}

// ---- TBRGrDBImage ----

TBRPictureLayout TBRGrDBImage::PictureLayout() const
{
    TBRPictureLayout l = TBRCustomDBImage::PictureLayout();
    l.fitted = true;
    l.fitMode = FitMode;
    l.clipImage = ClipImage;
    return l;
}

void TBRGrDBImage::Print(int ofsX, int ofsY)
{
    keepWidth_ = keepHeight_ = false;
    PrintPicture(ofsX, ofsY);
}

void TBRGrDBImage::Placed(const TBRPicturePlacement& p)
{
    keepWidth_ = p.keepWidth;
    keepHeight_ = p.keepHeight;
}
