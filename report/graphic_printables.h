#pragma once
// Printables meant for the PDF export, beside the shapes and pictures of shapes.h:
//  - TBRHRule: a horizontal rule through the middle of the control.
//  - TBRPDFShape: a figure like TBRShape's, without rounded rectangles.
//  - TBRGrDBImage: the picture of a blob field, fitted by FitMode so that it
//    keeps its proportions.
// The rule and the figure hand themselves only to the PDF filter.
#include "report/shapes.h"

class TBRHRule : public TBRGraphicPrintable {
public:
    // 100 x 10 pixels.
    explicit TBRHRule(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRHRule"; }
    TBRShapeType Figure() const override { return brsHorLine; }

protected:
    // Only the PDF filter, without asking IsPrintable.
    bool Exports(const TBRExportFilter& filter) const override;
    void Draw(TBRCanvas& canvas, const TBRPrintArea& area, const TBRPrinter&) const override;
};

class TBRPDFShape : public TBRGraphicPrintable {
public:
    // 100 x 10 pixels, a rectangle.
    explicit TBRPDFShape(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRPDFShape"; }

    // brsRoundRect draws nothing on the canvas (the PDF filter still gets it).
    TBRShapeType ShapeType = brsRectangle;
    TBRShapeType Figure() const override { return ShapeType; }

protected:
    bool Exports(const TBRExportFilter& filter) const override;
    void Draw(TBRCanvas& canvas, const TBRPrintArea& area, const TBRPrinter&) const override;
};

class TBRGrDBImage : public TBRCustomDBImage {
public:
    using TBRCustomDBImage::TBRCustomDBImage;
    const char* ClassName() const override { return "TBRGrDBImage"; }

    // Used when Stretch is off.
    bool ClipImage = false;
    TFitMode FitMode = fmProportional;
    // How the print in hand fitted the picture; cleared at every print.
    bool KeepWidth() const { return keepWidth_; }
    bool KeepHeight() const { return keepHeight_; }

    TBRPictureLayout PictureLayout() const override;
    // Draws on the job's canvas in every print, also while exporting, and
    // hands itself to the filter's graphic item while exporting.
    void Print(int ofsX, int ofsY) override;

protected:
    void Placed(const TBRPicturePlacement& p) override;

private:
    bool keepWidth_ = false, keepHeight_ = false;
};
