#pragma once
// Bevel rings, the shadow frame and the standard borders of labels, panels
// and buttons, each shrinking the rectangle it is given to the inside.
#include "styled/canvas.h"

// One bevel ring's look.
enum TStyBevelStyle { bvNone, bvLowered, bvRaised, bvFrameLowered, bvFrameRaised, bvNormal, bvShadow };

// The border styles drawn from the system's edges.
enum TStyBorderStyle {
    lsNone, lsSingle, lsLowered, lsRaised, lsRaisedspb, lsLoweredspb, lsRaisedExt, lsLoweredExt, lsFrameInset,
    lsFrameOffset, lsWindowBorder, lsSingleRaised, lsSingleLowered, lsDoubleRaised, lsDoubleLowered
};

// One ring of `width` pixels: lowered and frame-lowered light at the bottom
// right, raised ones at the top left, normal black. Shrinks `rect` to the
// inside and returns true; false (nothing drawn) for width 0, bvNone and
// bvShadow.
bool StyDrawBevel(TStyCanvas& canvas, TRect& rect, TStyBevelStyle style, TColor lightColor, TColor shadowColor,
                  int width);

// The bvShadow ring: a shadow of `shadowWidth` along the right and bottom
// (its two outer corners in `backColor` unless `noCorners`), then
// `frameWidth` one-pixel frames. Shrinks `rect` to the inside.
bool StyDrawShadowFrame(TStyCanvas& canvas, TRect& rect, TColor frameColor, bool noCorners, int frameWidth,
                        int shadowWidth, TColor backColor, TColor shadowColor);

// 0 for lsNone, 1 for the single styles, 2 for the others.
int StyBorderWidth(TStyBorderStyle style);

// A standard border from the system's edges; `sideFlags` (BF_ values) are
// added to every edge. Shrinks `rect` to the inside; always true.
bool StyDrawStdBorder(TStyCanvas& canvas, TRect& rect, TStyBorderStyle style, unsigned sideFlags);
