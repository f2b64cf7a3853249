#pragma once
// TBRShape: a printable that draws a simple figure with its own pen and brush.
// Report parts also hand temporary shapes to the export filter to carry
// backgrounds and frame lines; a filter reads kind, pen, brush and the
// control's bounds (device units) from it.
#include "report/printable.h"

enum TBRShapeType : uint8_t {
    brsRectangle, brsCircle, brsVertLine, brsHorLine, brsTopAndBottom, brsRightAndLeft, brsRoundRect,
};

class TBRShape : public TBRPrintable {
public:
    // 65 x 65 pixels, a rectangle.
    explicit TBRShape(TBRComponent* owner = nullptr);
    const char* ClassName() const override { return "TBRShape"; }

    TBRShapeType Shape = brsRectangle;
    TBRPenSpec Pen;     // black, 1 wide, solid
    TBRBrushSpec Brush; // white, solid
};
