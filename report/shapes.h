#pragma once
// Printables that draw graphics on a band:
//  - TBRGraphicPrintable: the base of the printables drawn with their own pen
//    and brush (TBRShape here, TBRHRule and TBRPDFShape in graphic_printables.h).
//  - TBRShape: one of seven simple figures. Report parts also hand temporary
//    shapes to the export filter to carry backgrounds and frame lines; a
//    filter reads kind, pen, brush and the control's bounds (device units).
//  - TBRCustomDBImage: the data-aware part of the picture printables: the
//    picture in a blob field, placed by PlacePicture (picture_placement.h).
//  - TBRDBImage: that picture, at its size on the screen or stretched.
// While printing, each draws through the job printer's canvas (the figures
// when the report draws pages, the pictures whenever the job has a canvas)
// and hands itself to the export filter's graphic item when the report
// exports.
#include "platform/dataset_read.h"
#include "report/picture_placement.h"
#include "report/printable.h"

#include <QImage>

class TBRExportFilter;

enum TBRShapeType : uint8_t {
    brsRectangle, brsCircle, brsVertLine, brsHorLine, brsTopAndBottom, brsRightAndLeft, brsRoundRect,
};
// "brsRectangle" ... "brsRoundRect".
const char* BRShapeTypeName(TBRShapeType t);

// A printable's rectangle at a band offset: in 0.1 mm, and the device edges
// the printer gives it (L, T, R, B; right and bottom exclusive) with the
// middles XM = XPos(left + width / 2) and YM = YPos(top + height / 2).
struct TBRPrintArea {
    TBRPrintArea(const TBRPrintable& p, int ofsX, int ofsY, const TBRPrinter& printer);
    double left, top, width, height;
    int L, T, R, B, XM, YM;
};

class TBRGraphicPrintable : public TBRPrintable {
public:
    using TBRPrintable::TBRPrintable;
    const char* ClassName() const override { return "TBRGraphicPrintable"; }

    // Owned values: assigning one copies it.
    TBRPenSpec Pen;     // black, 1 wide, solid
    TBRBrushSpec Brush; // white, solid
    // Kept for the designs that set it; the drawing does not use it.
    int VertAdjust = 0;
    // What the control draws, as a filter reads it: TBRShape's Shape,
    // TBRPDFShape's ShapeType, brsHorLine for a rule.
    virtual TBRShapeType Figure() const = 0;

    // To the filter's graphic item at (L, T) while exporting, when Exports
    // says so; onto the job's canvas when the report draws pages and the
    // control is printable; then the frame.
    void Print(int ofsX, int ofsY) override;

protected:
    // Whether the control goes to `filter` while the report exports to it.
    virtual bool Exports(const TBRExportFilter& filter) const = 0;
    // Draws the control on the job's canvas.
    virtual void Draw(TBRCanvas& canvas, const TBRPrintArea& area, const TBRPrinter& printer) const = 0;
    // The canvas takes Brush and Pen, then draws `kind` over the area; `corner`
    // is a round rectangle's corner size in device units.
    void DrawFigure(TBRCanvas& canvas, TBRShapeType kind, const TBRPrintArea& area, int corner = 0) const;
};

class TBRShape : public TBRGraphicPrintable {
public:
    // 65 x 65 pixels, a rectangle.
    explicit TBRShape(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRShape"; }

    TBRShapeType Shape = brsRectangle;
    // A round rectangle's corner: this fraction of the control's width.
    float RoundFactor = 0;
    TBRShapeType Figure() const override { return Shape; }

protected:
    bool Exports(const TBRExportFilter&) const override { return IsPrintable(); }
    // The corner from the width in device units, so it keeps its size on
    // paper at any resolution.
    void Draw(TBRCanvas& canvas, const TBRPrintArea& area, const TBRPrinter& printer) const override;
};

// A decoded picture never takes more than this: a page's worth at print
// resolution. More would cost that much memory for every row that prints it.
inline constexpr qint64 BRMaxPictureBytes = 64 * 1024 * 1024;

// The picture in a blob field: BMP, PNG, JPEG or GIF, in a true-colour
// format. Empty bytes give a null image; bytes that hold no such picture, a
// picture with a part that runs past the end of the blob, or one whose
// decoded pixels would take more than BRMaxPictureBytes (or Qt's image
// allocation limit, if lower), raise EBRError naming the field.
QImage BRPictureFromBlob(const QByteArray& bytes, const QString& fieldName);

class TBRCustomDBImage : public TBRPrintable, public TBRPictureSource, private qv::DataSetWatcher {
public:
    // Opaque, 105 x 105 pixels, centred.
    explicit TBRCustomDBImage(TBRComponent* owner = nullptr);
    ~TBRCustomDBImage() override;
    const char* ClassName() const override { return "TBRCustomDBImage"; }

    bool Center = true;
    bool Stretch = false;
    // The field's name; resolved at Prepare.
    QString DataField;
    qv::DataSetRead* DataSet() const { return dataSet_; }
    // Cleared when the data set goes away.
    void SetDataSet(qv::DataSetRead* ds);
    // The field DataField names, from Prepare to Unprepare; else nullptr.
    qv::FieldRead* Field() const;
    bool HasBlobField() const
    {
        qv::FieldRead* f = Field();
        return f && f->IsBlobKind();
    }

    void Prepare() override;
    void Unprepare() override;

    // The picture of the current record: a null image without a blob field
    // or for an empty one; raises EBRError for a blob that holds no picture.
    // The last picture is kept while its bytes stay the same.
    QImage CurrentPicture() const;
    // The same, for the report's BackImageControl.
    QImage PictureImage() const override { return CurrentPicture(); }
    // What places the picture of the print in hand (its rectangle is the one
    // of the last Print call).
    virtual TBRPictureLayout PictureLayout() const;
    // PlacePicture with this control's layout on its job's printer.
    TBRPicturePlacement Placement(QSize picture) const;

protected:
    // The print of both picture controls: the picture of the current record
    // goes to the filter's graphic item while exporting and onto the job's
    // canvas, placed by PictureLayout; then the frame.
    void PrintPicture(int ofsX, int ofsY);
    // Called with each placement PrintPicture makes.
    virtual void Placed(const TBRPicturePlacement&) {}

private:
    void DataSetDestroyed(qv::DataSetRead* ds) override;

    qv::DataSetRead* dataSet_ = nullptr;
    qv::FieldRead* field_ = nullptr;
    int fieldIndex_ = -1;
    double printLeft_ = 0, printTop_ = 0;
    mutable QByteArray pictureBytes_;
    mutable QImage picture_;
};

class TBRDBImage : public TBRCustomDBImage {
public:
    using TBRCustomDBImage::TBRCustomDBImage;
    const char* ClassName() const override { return "TBRDBImage"; }

    void Print(int ofsX, int ofsY) override { PrintPicture(ofsX, ofsY); }
    // The control's Height in pixels, or the picture's height in pixels when
    // the field is a blob field (0 for an empty one).
    void GetStretchHeight(double& height) override;
    bool StretchesWithData() const override { return true; }
};
