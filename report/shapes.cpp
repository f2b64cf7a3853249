/*
 * Draws the band's graphic printables and the data-aware picture printables. A graphic printable's
 * Print builds a TBRPrintArea from its native size and the band offset, hands itself to the export
 * filter when the report exports, then calls the subclass Draw; TBRShape draws through DrawFigure
 * with a corner scaled from its width. Picture controls keep their data set, the field resolved at
 * Prepare and the last decoded picture until Unprepare. BRPictureFromBlob checks a blob's format
 * and structure against a memory limit before decoding it, and PrintPicture places the result with
 * PlacePicture to fill or draw it on the canvas.
 */
#include "report/shapes.h"

#include "platform/format.h"
#include "report/band_report.h"
#include "report/export_filter.h"
#include "report/picture_structure.h"
#include "report/resource_strings.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cmath>

const char* BRShapeTypeName(TBRShapeType t)
{
    static const char* const names[] = {"brsRectangle", "brsCircle", "brsVertLine", "brsHorLine",
                                        "brsTopAndBottom", "brsRightAndLeft", "brsRoundRect"};
    // A value at or past the seven names gives "?" rather than indexing past the array.
    return t < std::size(names) ? names[t] : "?";
}

TBRPrintArea::TBRPrintArea(const TBRPrintable& p, int ofsX, int ofsY, const TBRPrinter& printer)
{
    using S = TBRPrintableSize;
    // The native values are in 0.1 mm; the band offset moves the control to its place on the page
    // before the printer converts it to device units.
    left = p.Size().NativeValue(S::ixLeft) + ofsX;
    top = p.Size().NativeValue(S::ixTop) + ofsY;
    width = p.Size().NativeValue(S::ixWidth);
    height = p.Size().NativeValue(S::ixHeight);
    L = printer.XPos(left);
    T = printer.YPos(top);
    // Right and bottom are converted from the absolute far edge, not from the width, so a control
    // whose left equals another's right gets the same device edge.
    R = printer.XPos(left + width);
    B = printer.YPos(top + height);
    // The middles use the unrounded half width: left 100 and width 51 give XPos(125.5), the x of
    // the vertical line.
    XM = printer.XPos(left + width / 2);
    YM = printer.YPos(top + height / 2);
}

// ---- TBRGraphicPrintable ----

void TBRGraphicPrintable::Print(int ofsX, int ofsY)
{
    TBandRep* report = ParentReport();
    TBRPrinter* printer = BRPrinter();
    // Without a parent report or a printer there is no canvas or filter to go to, so the base
    // Print and its frame are skipped too.
    if (!report || !printer)
        return;
    const TBRPrintArea area(*this, ofsX, ofsY, *printer);
    // Export and drawing are independent: one Print can both hand the control to the filter at its
    // device top-left and draw it on the canvas.
    if (report->Exporting() && report->ExportFilter() && Exports(*report->ExportFilter()))
        report->ExportFilter()->GraphicItem(area.L, area.T, this);
    if (report->DrawPages() && IsPrintable() && printer->Canvas())
        Draw(*printer->Canvas(), area, *printer);
    // The base Print runs after the figure, so the frame is drawn over it.
    TBRPrintable::Print(ofsX, ofsY);
}

void TBRGraphicPrintable::DrawFigure(TBRCanvas& c, TBRShapeType kind, const TBRPrintArea& a, int corner) const
{
    // Brush and pen are set before any figure, so every kind, the line kinds included, uses this
    // control's own settings.
    c.SetBrush(Brush);
    c.SetPen(Pen);
    // Each line is a MoveTo and LineTo pair, so the canvas's current position is left at the end
    // of the last line drawn.
    auto line = [&c](int x1, int y1, int x2, int y2) {
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    // A value outside the seven cases draws nothing.
    switch (kind) {
    case brsRectangle:
        c.Rectangle(a.L, a.T, a.R, a.B);
        break;
    case brsCircle:
        c.Ellipse(a.L, a.T, a.R, a.B);
        break;
    case brsVertLine:
        line(a.XM, a.T, a.XM, a.B);
        break;
    case brsHorLine:
        line(a.L, a.YM, a.R, a.YM);
        break;
    // The two-line kinds draw only the named edges; the other two sides and the inside stay
    // unpainted.
    case brsTopAndBottom:
        line(a.L, a.T, a.R, a.T);
        line(a.L, a.B, a.R, a.B);
        break;
    case brsRightAndLeft:
        line(a.L, a.T, a.L, a.B);
        line(a.R, a.T, a.R, a.B);
        break;
    case brsRoundRect:
        // The same corner size serves as both the width and the height of the rounded corners.
        c.RoundRect(a.L, a.T, a.R, a.B, corner, corner);
        break;
    }
}

// ---- TBRShape ----

TBRShape::TBRShape(TBRComponent* owner) : TBRGraphicPrintable(owner)
{
    SetBounds(Left(), Top(), 65, 65);
}

void TBRShape::Draw(TBRCanvas& canvas, const TBRPrintArea& area, const TBRPrinter& printer) const
{
    // The corner is the width in device units times RoundFactor, truncated toward zero: 400 device
    // units and a factor of 0.25 give 100. The clamp keeps a huge or negative product inside int
    // range before the cast.
    const double k = std::trunc(printer.XSize(area.width) * static_cast<double>(RoundFactor));
    DrawFigure(canvas, Shape, area, static_cast<int>(std::clamp(k, -1e7, 1e7)));
}

// ---- pictures ----

QImage BRPictureFromBlob(const QByteArray& bytes, const QString& fieldName)
{
    // Empty bytes give a null image without raising, so an empty blob prints as no picture.
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // This reader only sniffs the format from the leading bytes; nothing is decoded with it.
    QImageReader reader(&buffer);
    // fail always throws EBRError carrying the field name and the reason; the QImage return type
    // only lets each call site read as a return.
    auto fail = [&](const QString& why) -> QImage {
        throw EBRError(qv::Format(QString::fromUtf8(SBRNoPicture), {fieldName, why}));
    };
    static const QByteArray known[] = {"bmp", "png", "jpeg", "jpg", "gif"};
    const QByteArray format = reader.format().toLower();
    // Any other format Qt could read, or an empty name when the bytes match none, is refused
    // before decoding.
    if (std::find(std::begin(known), std::end(known), format) == std::end(known))
        return fail(QString::fromUtf8(SBRUnknownPictureFormat));
    // Every part of the blob is checked against its length and the picture's
    // size against the limit before decoding, so that no length in the blob
    // makes the decoder allocate more.
    const int limitMb = QImageReader::allocationLimit();
    // Qt's allocation limit is in megabytes and 0 means none; the tighter of the two applies, so a
    // 256 MB Qt limit still gives 64 MB.
    const qint64 limit = limitMb > 0 ? std::min(qint64(limitMb) * 1024 * 1024, BRMaxPictureBytes) : BRMaxPictureBytes;
    // CheckPictureStructure yields either a fault text or the bytes to decode; only checked.bytes
    // ever reaches the decoder.
    const TPictureStructure checked = CheckPictureStructure(bytes, format, limit);
    if (!checked.fault.isEmpty())
        return fail(checked.fault);
    QBuffer checkedBuffer;
    checkedBuffer.setData(checked.bytes);
    checkedBuffer.open(QIODevice::ReadOnly);
    // The format is passed explicitly, so the decoder uses the format already accepted instead of
    // detecting it again.
    QImageReader decoder(&checkedBuffer, format);
    QImage image;
    if (!decoder.read(&image))
        return fail(decoder.errorString());
    // The picture is normalised to 32-bit RGB, with alpha kept only when the image has it, so
    // callers see only these two formats.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return image;
}

TBRCustomDBImage::TBRCustomDBImage(TBRComponent* owner) : TBRPrintable(owner)
{
    SetTransparent(false);
    SetBounds(Left(), Top(), 105, 105);
}

TBRCustomDBImage::~TBRCustomDBImage()
{
    BeginDestroy();
    // The watcher is removed so the data set holds no reference to this control after it is
    // destroyed.
    if (dataSet_)
        dataSet_->RemoveWatcher(this);
}

void TBRCustomDBImage::SetDataSet(qv::DataSetRead* ds)
{
    // Setting the same data set again keeps the resolved field.
    if (ds == dataSet_)
        return;
    if (dataSet_)
        dataSet_->RemoveWatcher(this);
    dataSet_ = ds;
    // The field belonged to the old data set, so it stays unset until the next Prepare resolves
    // DataField again.
    field_ = nullptr;
    if (ds)
        ds->AddWatcher(this);
}

void TBRCustomDBImage::DataSetDestroyed(qv::DataSetRead* ds)
{
    // Notices about another data set are ignored; for this one both pointers are cleared, so Field
    // and HasBlobField then report no field.
    if (ds != dataSet_)
        return;
    dataSet_ = nullptr;
    field_ = nullptr;
}

void TBRCustomDBImage::Prepare()
{
    TBRPrintable::Prepare();
    // The field is looked up by name once per run; its index is kept so Field can fetch it again
    // by position.
    field_ = dataSet_ ? dataSet_->FindField(DataField) : nullptr;
    fieldIndex_ = field_ ? field_->Index() : -1;
}

qv::FieldRead* TBRCustomDBImage::Field() const
{
    // A data set without persistent fields makes new field objects when it
    // opens again (a query with parameters does so before its run).
    if (field_ && dataSet_ && !dataSet_->HasPersistentFields())
        return dataSet_->Active() ? dataSet_->FieldByIndex(fieldIndex_) : nullptr;
    return field_;
}

void TBRCustomDBImage::Unprepare()
{
    field_ = nullptr;
    // Dropping the cached bytes and picture frees the decoded image after the run; the next run
    // decodes afresh.
    pictureBytes_.clear();
    picture_ = QImage();
    TBRPrintable::Unprepare();
}

QImage TBRCustomDBImage::CurrentPicture() const
{
    qv::FieldRead* field = Field();
    // A non-blob field, a null value or empty bytes give a null image and leave the cache as it
    // is.
    if (!field || !field->IsBlobKind() || field->IsNull())
        return QImage();
    const QByteArray bytes = field->AsBytes();
    if (bytes.isEmpty())
        return QImage();
    // The same picture on every record (a logo) is decoded once and keeps its
    // cache key, so the page store encodes it once too.
    if (picture_.isNull() || bytes != pictureBytes_) {
        // The cache is cleared before decoding, so if BRPictureFromBlob throws, no old picture
        // stays paired with the new bytes and the next call tries again.
        picture_ = QImage();
        pictureBytes_.clear();
        picture_ = BRPictureFromBlob(bytes, field->FieldName());
        // The bytes are stored only after a successful decode.
        pictureBytes_ = bytes;
    }
    return picture_;
}

TBRPictureLayout TBRCustomDBImage::PictureLayout() const
{
    TBRPictureLayout l;
    // The origin is the one PrintPicture stored, so the layout belongs to the last print call.
    l.left = printLeft_;
    l.top = printTop_;
    l.width = Size().NativeValue(TBRPrintableSize::ixWidth);
    l.height = Size().NativeValue(TBRPrintableSize::ixHeight);
    l.stretch = Stretch;
    l.center = Center;
    return l;
}

TBRPicturePlacement TBRCustomDBImage::Placement(QSize picture) const
{
    // Without a printer there is nothing to measure against, so an empty placement is returned.
    return BRPrinter() ? PlacePicture(PictureLayout(), picture, *BRPrinter()) : TBRPicturePlacement();
}

void TBRCustomDBImage::PrintPicture(int ofsX, int ofsY)
{
    TBandRep* report = ParentReport();
    TBRPrinter* printer = BRPrinter();
    if (!report || !printer)
        return;
    // Stored for PictureLayout, which has no offsets of its own.
    printLeft_ = Size().NativeValue(TBRPrintableSize::ixLeft) + ofsX;
    printTop_ = Size().NativeValue(TBRPrintableSize::ixTop) + ofsY;
    // The picture is decoded first, so a blob that holds no picture raises before the filter or
    // the canvas gets anything.
    const QImage picture = CurrentPicture();
    // Unlike a graphic printable, the picture goes to any active filter; there is no Exports
    // check.
    if (report->Exporting() && report->ExportFilter())
        report->ExportFilter()->GraphicItem(printer->XPos(printLeft_), printer->YPos(printTop_), this);
    // Without a blob field nothing is drawn, not even the fill of an empty picture.
    if (TBRCanvas* c = printer->Canvas(); c && HasBlobField()) {
        const TBRPicturePlacement p = PlacePicture(PictureLayout(), picture.size(), *printer);
        // The subclass sees each placement before anything is drawn.
        Placed(p);
        c->SetBrush({Color(), TBRBrushStyle::Solid});
        // Fill paints the placed rectangle in the control's colour with the solid brush just set;
        // FillRect takes right and bottom, hence x + width and y + height.
        if (p.action == TBRPicturePlacement::Fill) {
            c->FillRect(p.rect.x(), p.rect.y(), p.rect.x() + p.rect.width(), p.rect.y() + p.rect.height());
        } else if (p.action == TBRPicturePlacement::Draw) {
            const QRect& k = p.clip;
            // A clipped placement draws through the clip rectangle, which is reset afterwards so
            // later controls draw unclipped.
            if (p.clipped)
                c->IntersectClipRect(k.x(), k.y(), k.x() + k.width(), k.y() + k.height());
            c->StretchDraw(p.dest, picture);
            if (p.clipped)
                c->ResetClip();
        }
    }
    // The frame comes after the picture, so it lies on top.
    TBRPrintable::Print(ofsX, ofsY);
}

// ---- TBRDBImage ----

void TBRDBImage::GetStretchHeight(double& height)
{
    // A non-blob field leaves the control's own height; a blob field gives the picture's pixel
    // height, 0 for an empty blob.
    height = Height();
    if (HasBlobField())
        height = CurrentPicture().height();
}
