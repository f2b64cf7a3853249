/*
 * Implements the PDF-oriented printables. The rule and the figure start at 100 x 10 without
 * moving, draw through DrawFigure and export only to the PDF filter. The image always asks for a
 * fitted layout and records, through Placed, how the current print fitted the picture.
 */
#include "report/graphic_printables.h"

#include "report/export_filter.h"

// ---- TBRHRule ----

TBRHRule::TBRHRule(TBRComponent* owner) : TBRGraphicPrintable(owner)
{
    // Keeps the current Left and Top and only sets the size.
    SetBounds(Left(), Top(), 100, 10);
}

bool TBRHRule::Exports(const TBRExportFilter& filter) const
{
    return filter.IsPDFFilter();
}

void TBRHRule::Draw(TBRCanvas& canvas, const TBRPrintArea& area, const TBRPrinter&) const
{
    DrawFigure(canvas, brsHorLine, area);
}

// ---- TBRPDFShape ----

TBRPDFShape::TBRPDFShape(TBRComponent* owner) : TBRGraphicPrintable(owner)
{
    SetBounds(Left(), Top(), 100, 10);
}

bool TBRPDFShape::Exports(const TBRExportFilter& filter) const
{
    // Unlike the rule, this one also needs IsPrintable to be true.
    return IsPrintable() && filter.IsPDFFilter();
}

void TBRPDFShape::Draw(TBRCanvas& canvas, const TBRPrintArea& area, const TBRPrinter&) const
{
    // A rounded rectangle is skipped on the canvas only.
    if (ShapeType != brsRoundRect)
        DrawFigure(canvas, ShapeType, area);
}

// ---- TBRGrDBImage ----

TBRPictureLayout TBRGrDBImage::PictureLayout() const
{
    TBRPictureLayout l = TBRCustomDBImage::PictureLayout();
    // Fitted is forced even if the base layout has it off; FitMode and ClipImage override the base
    // values.
    l.fitted = true;
    l.fitMode = FitMode;
    l.clipImage = ClipImage;
    return l;
}

void TBRGrDBImage::Print(int ofsX, int ofsY)
{
    // Cleared first so that a print in which Placed is not called leaves no flags from an earlier
    // print.
    keepWidth_ = keepHeight_ = false;
    PrintPicture(ofsX, ofsY);
}

void TBRGrDBImage::Placed(const TBRPicturePlacement& p)
{
    keepWidth_ = p.keepWidth;
    keepHeight_ = p.keepHeight;
}
