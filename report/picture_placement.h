#pragma once
// Where a picture printable puts its picture on a page. The controls' own
// drawing (TBRDBImage, TBRGrDBImage) and the export filters all place pictures
// through PlacePicture, so a picture covers the same device units on a stored
// page, on a printer and in an exported document.
//
// Device rectangles here are QRect(x, y, width, height) with the right and
// bottom edges exclusive (x + width, y + height), as the canvas draws them.
//
// A filter that shows a picture (the PDF writer) takes the control's
// PictureLayout() at its graphic item, the picture's pixel size and the job's
// printer, and draws VisiblePicture() into `sourceDest` (clipped to `clip` if
// it wants the exact edge); with `action` Fill it fills `rect` with the
// control's Color instead.
#include "report/printer.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <cstdint>

// How TBRGrDBImage fits a picture that is not stretched.
enum TFitMode : uint8_t { fmProportional, fmKeepWidth, fmKeepHeight, fmInsideProp };

// What decides a placement: the control's print rectangle and its picture settings.
struct TBRPictureLayout {
    // The printable's rectangle on the page, 0.1 mm from the paper's corner.
    double left = 0, top = 0, width = 0, height = 0;
    bool stretch = false;
    bool center = true;
    // The fitting rules of TBRGrDBImage (FitMode, ClipImage); off for TBRDBImage.
    bool fitted = false;
    TFitMode fitMode = fmProportional;
    bool clipImage = false;
};

struct TBRPicturePlacement {
    enum Action : uint8_t {
        Nothing, // nothing is drawn
        Fill,    // no picture and Stretch on: `rect` is filled with the control's Color
        Draw,    // the whole picture is stretched into `dest`, clipped to `clip`
    };
    Action action = Nothing;
    // The control: (XPos(left), YPos(top)) to (XPos(left + width), YPos(top + height)).
    QRect rect;
    // Where the whole picture goes.
    QRect dest;
    // Drawing is clipped to `clip` while `clipped`; without a clip it equals `dest`.
    bool clipped = false;
    QRect clip;
    // The fitting flags TBRGrDBImage keeps during a print.
    bool keepWidth = false, keepHeight = false;
    // The part of `dest` that shows (inside the clip).
    QRect visible;
    // The picture's pixels that show, whole pixels, and the device rectangle
    // they cover; it reaches past `visible` by less than one picture pixel.
    QRect source;
    QRectF sourceDest;
};

// `picture`: the picture's size in pixels; an empty size means no picture.
// The picture keeps its size on the screen when it is not stretched: one
// pixel is one screen pixel (printer.ScreenDpi()) of the printer's device
// units. A fitted control of zero width or height places nothing.
TBRPicturePlacement PlacePicture(const TBRPictureLayout& layout, QSize picture, const TBRPrinter& printer);

// The pixels of `picture` that a placement shows (a null image when none).
QImage VisiblePicture(const QImage& picture, const TBRPicturePlacement& placement);
