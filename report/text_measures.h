#pragma once
// Text extents for layout, shaped once per font and text. Laying out a report
// measures the same few fonts over and over, and many texts repeat (captions,
// masked numbers, group values); shaping is what costs. Whole strings are
// kept, not per-character advances: shaping (kerning, ligatures, hinting)
// makes a string's advance differ from the sum of its characters'.
// Any thread; one lock.
#include "report/canvas.h"

#include <QImage>
#include <QString>

namespace brmeasure {

// The 1x1 image whose metrics stand for a device of `dpi` when measuring.
QImage ReferenceDevice(int dpi);

// Advance of `text` in `font` on a device of `dpi`, whole pixels.
int Width(int dpi, const TBRFontSpec& font, const QString& text);
// Both advances an automatic width takes: Width() and DesignWidth() of the
// font at `dpi`, found together.
struct Extent {
    int width;
    double design;
};
Extent Extents(int dpi, const TBRFontSpec& font, const QString& text);
// Height of the font's cell on a device of `dpi`.
int Height(int dpi, const TBRFontSpec& font);
// Advance of `text` in `font` without hinting (as printers draw it), at the
// screen's resolution.
double DesignWidth(const TBRFontSpec& font, const QString& text);
// DesignWidth() without keeping the text, for texts met once (an export's),
// which would only fill the font's table.
double PassingDesignWidth(const TBRFontSpec& font, const QString& text);
// Whether Width() of `text` is its DesignWidth() rounded: the font's face
// draws every character of it and its advances are not hinted.
bool FollowsDesign(int dpi, const TBRFontSpec& font, const QString& text);

} // namespace brmeasure
