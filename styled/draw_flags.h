#pragma once
// The draw flags that gradients and bitmap blits share, the palette rule, and
// the optional clip both select before they paint.
#include "styled/canvas.h"

#include <optional>

// Gradient and bitmap draw flags.
enum : unsigned {
    dfClip = 0x1,         // clip to the target rectangle, optionally moved
    dfOffscreen = 0x4,    // paint through an off-screen bitmap
    dfTransparent = 0x80, // draw the bitmap transparently
    dfPalette = 0x1000,   // select and realise the logical palette first
};

// Whether a routine given dfPalette uses its palette: always, except when
// option bit 0 of the application object is set and the display has fewer
// than 9 bits per pixel. Qt surfaces are true colour, so realising a
// palette changes nothing; the rule is kept for what callers may ask.
bool StyPaletteInUse(unsigned flags);

// A colour of a palette in use: palette-relative (0x02000000 | RGB), which
// true-colour surfaces draw as the RGB value.
constexpr TColor StyPaletteRGB(TColor rgb) { return 0x02000000u | (rgb & 0x00FFFFFFu); }

// With dfClip: keeps the canvas' clip in `scope` and selects `rect`, moved by
// the low word of `clipOffset` horizontally and its high word vertically
// (both signed 16-bit).
void StySelectTargetClip(TStyCanvas& canvas, const TRect& rect, uint32_t clipOffset, unsigned flags,
                         std::optional<TStyClipScope>& scope);
