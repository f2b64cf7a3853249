#pragma once
// Painting a gradient's colour table into a rectangle in one of the ten
// gradient shapes, and a one-call fill from two colours.
#include "styled/draw_flags.h"
#include "styled/gradient_colors.h"

// Paints `table` into `rect` by `style`: entry 0 at the left or top edge
// (horizontal, vertical), in the centre (square, elliptic) or in the corner
// (corner and diagonal styles). Flags: dfClip (with `clipOffset`, see
// StySelectTargetClip), dfOffscreen, dfPalette. Nothing for a missing or
// empty table or an empty rectangle.
void StyGradientPaint(TStyCanvas& canvas, const TRect& rect, TStyGradientStyle style, uint32_t clipOffset,
                      unsigned flags, const TStyPalette* palette, const QList<TColor>* table);

// A ramp of `count` colours from `startColor` to `endColor` painted by
// StyGradientPaint (with its palette when `flags` has dfPalette).
void StyFillGradientRect(TStyCanvas& canvas, const TRect& rect, TColor startColor, uint32_t clipOffset,
                         unsigned flags, TStyGradientStyle style, int count, TColor endColor);
