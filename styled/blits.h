#pragma once
// Bitmap blits of the image lists and fills: filled bitmaps, masks of a
// transparent colour, the placement blit (at size, centred, stretched,
// proportional, tiled) with its transparent and masked kinds, and the
// disabled and embossed looks of a glyph. Bitmaps are QImages; a source's
// "own" transparent colour is its bottom-left pixel.
#include "styled/draw_flags.h"

// Placement and drawing flags of the core blit (besides dfClip, dfPalette).
enum : unsigned {
    bmCenter = 0x8,      // centred at its size
    bmStretch = 0x10,    // stretched to the target ...
    bmTile = 0x20,       // tiled from the target's corner
    bmMakeMask = 0x40,   // transparent by the given colour, through a mask made first
    bmBrushCopy = 0x80,  // the source's own transparent colour replaced by the given colour
    bmMasked = 0x100,    // transparent through the given mask
    bmFitHeight = 0x200, // ... with bmStretch: to the target's height, width in proportion
    bmFitWidth = 0x400,  // ... with bmStretch: to the target's width, height in proportion
    bmProportional = bmFitHeight | bmFitWidth,
};

// The colour a bitmap marks as transparent: its bottom-left pixel.
TColor StyBitmapTransparentColor(const QImage& bitmap);

// `bitmap` sized to `rect` and filled with `color`.
void StyFillBitmap(QImage& bitmap, const TRect& rect, TColor color);
// `target` sized to `source`, filled with `color`, `source` drawn on it
// (its alpha applies).
void StyBitmapOnColor(QImage& target, const QImage& source, TColor color);

// A monochrome mask (Format_MonoLSB, white where `source` has
// `transparentColor`, black elsewhere).
QImage StyMonoMask(const QImage& source, TColor transparentColor);
// `rect` of the canvas (an image canvas) copied into `image` and `mask`:
// the mask of `transparentColor`, and the image with those pixels black.
void StyMakeMaskPair(TStyCanvas& canvas, const TRect& rect, QImage& image, TColor transparentColor, QImage& mask);
// The same for a whole bitmap.
void StyMakeMask(const QImage& bitmap, QImage& image, QImage& mask, TColor transparentColor);

// The core blit: `source` placed in `target` by the placement flags and drawn
// by the drawing flags (bmBrushCopy, bmMasked with `mask`, bmMakeMask, else a
// plain copy). `covered` becomes the rectangle drawn into; empty when nothing
// was drawn (an empty target or an empty source).
void StyDrawBitmapMode(TStyCanvas& canvas, TRect& covered, const QImage& source, const QImage* mask,
                       const TRect& target, unsigned flags, TColor transparentColor);
// With dfClip a clip of `rect` (moved by `offset`'s words) around the core blit.
void StyDrawBitmapClipped(TStyCanvas& canvas, const TRect& rect, const QImage& bitmap, unsigned mode,
                          uint32_t offset, unsigned flags, TRect& covered);
// `bitmap` into `rect` by `mode` (placement flags); dfTransparent in `flags`
// leaves out the pixels of the bitmap's own transparent colour.
void StyDrawBitmapEx(TStyCanvas& canvas, const TRect& rect, const QImage& bitmap, unsigned mode, uint32_t offset,
                     unsigned flags);
// As StyDrawBitmapEx, returning the rectangle drawn into.
void StyDrawBitmapPalette(TStyCanvas& canvas, const TRect& rect, const QImage& bitmap, TRect& covered,
                          unsigned mode, unsigned flags);

// `source` drawn at (x, y) without the pixels of `transparentColor` (all of
// it for clNone).
void StyDrawTransparent(TStyCanvas& canvas, int x, int y, const QImage& source, TColor transparentColor);

// The disabled look: pixels that differ from the colour of pixel (0, 0) become
// white, highlight, shadow or black by their brightness against the image's
// average. An image of that colour only is copied unchanged.
void StyMakeDisabledBitmap(QImage& target, const QImage& source);
// The brightness (r + g + b) of the last pixel StyMakeDisabledBitmap looked at.
int StyLastDisabledBrightness();

// The etched look: `target` (source's size, in source's transparent colour)
// gets the source's shape in highlight at (x + 1, y + 1) and in shadow at (x, y).
void StyMakeEmbossedBitmap(QImage& target, const QImage& source, int x, int y);
