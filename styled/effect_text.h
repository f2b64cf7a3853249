#pragma once
// Effect text: 3D, shadowed, outlined, extruded and rotated text drawn from a
// TSty3DCaption or TStyFxCaption, its measuring for auto-sizing labels, the
// nine-way placement of a measured rectangle, and whether a font can be
// rotated (a scalable outline font).
#include "styled/canvas.h"
#include "styled/setting_objects.h"

// Text-state flags of StyDrawTextFx.
enum : uint8_t {
    tsEnabled = 2,  // draw in the normal colours
    tsDisabled = 4, // with dsAuto: sunken in clGrayText
    tsClip = 8,     // clip to the given clip rectangle (or the drawing rectangle)
};

// The DrawTextEx flags of each TStyAlignment (left/centre/right, top/vcentre/bottom).
unsigned StyAlignmentDrawFlags(TStyAlignment alignment);

// Draws `text` into `rect` with the effect `caption` describes; a plain
// DrawTextEx with `flags` without a caption. Nothing for empty text or an
// empty rectangle. `clipRect` (canvas coordinates) is used with tsClip; none
// clips to `rect`. The canvas' pen, brush, font and character extra are as
// before afterwards.
void StyDrawTextFx(TStyCanvas& canvas, const QString& text, const TSty3DCaption* caption, const TRect* clipRect,
                   uint8_t state, unsigned flags, const TRect& rect);

// The extent StyDrawTextFx needs for `text` in `font`, into `rect` (its
// width limits word breaking with `multiLine`); grown by the 3D depth and by
// (margin + 1) * 2. A TStyFxCaption's PosX and PosY are reset silently when it
// is not rotated and set (with notification) to the text's starting point
// when it is.
void StyMeasureTextFx(const QString& text, TSty3DCaption* caption, unsigned flags, int margin, bool showAccelChar,
                      bool multiLine, const QFont& font, TRect& rect);

// A rectangle of `inner`'s size placed in `outer` by `alignment`.
TRect StyAlignTextRect(TStyAlignment alignment, const TRect& outer, const TRect& inner);

// Measures `text` (margin 0) in `rect` less one pixel on the right and places
// the extent in `rect` by `alignment`.
TRect StyMeasureAlignedText(TStyAlignment alignment, const QString& text, TSty3DCaption* caption, unsigned flags,
                            bool showAccelChar, bool multiLine, const QFont& font, const TRect& rect);

// True when the font is a scalable outline font, the kind rotated text needs.
bool StyIsTrueTypeFont(const QFont& font);
bool StyCanvasIsTrueType(const TStyCanvas& canvas);
