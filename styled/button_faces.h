#pragma once
// Button faces in the fourteen user button styles (or the visual style),
// the drop-down arrow, and the layout of glyph, text and arrow on a face.
#include "styled/effect_text.h"

class QWidget;

enum TStyUserButtonStyle {
    ubsWin31, ubsWin40, ubsQuillan, ubsQuillanFlat, ubsFlat, ubsFlatUnColored, ubsNavigator, ubsExplorer,
    ubsExplorerColored, ubsIntegrated, ubsCombo, ubsOffice, ubsOfficeTransp, ubsWin40Ext
};

// Face flags of StyDrawButtonFace.
enum : unsigned {
    bfRoundCorners = 0x1, // ubsWin31: the frame's corner pixels in the face colour
    bfFocusRect = 0x2,    // focus rectangle, frame and the focused ubsWin40 edge (buttons pass it
                          // for the current default button)
    bfWin40Case2 = 0x4,   // ubsWin40 drawn with the standard raised and lowered borders
    bfSunkenDown = 0x8,   // with bfWin40Case2: a down face gets the sunken edge
    bfDefault = 0x20,     // frame and the defaulted theme state (buttons pass it when focused)
    bfHot = 0x40,         // under the mouse
    bfSplit = 0x80,       // the split part of a tool button
    bfSplitDropDown = 0x100, // with bfSplit: its drop-down half
    bfThemed = 0x200,     // drawn in the visual style
};

// Draw states of a face: 1 disabled, 3 and 4 down, 6 and 7 down (7 also
// disabled in the visual style).
enum : int { fdsNormal = 0, fdsDisabled = 1, fdsDown = 3, fdsDownAlt = 4, fdsDownChecked = 6, fdsDownDisabled = 7 };

// The visual-style class, part and state a face is drawn with.
enum TStyThemeClass { tcButton, tcToolbar, tcComboBox };
struct TStyThemedFace {
    TStyThemeClass ThemeClass = tcButton;
    int Part = 1;
    // Button: 1 normal, 2 hot, 3 pressed, 4 disabled, 5 defaulted; tool
    // button: 5 checked, 6 hot checked.
    int State = 1;
};
TStyThemedFace StyThemedFaceState(TStyUserButtonStyle style, unsigned flags, int drawState, bool mouseOver);

// Draws the face of a button into `rect` and makes `rect` the content
// rectangle (the face less 3 pixels, moved by (1, 1) when down). `control`
// (may be none) gives the visual style its widget. True except for the
// office styles drawn without the visual style.
bool StyDrawButtonFace(QWidget* control, TStyCanvas& canvas, TRect& rect, bool mouseOver, TColor color,
                       unsigned flags, int drawState, TStyUserButtonStyle style);

// The drop-down arrow of `size` (2..15) with its top-left at (x, y): 2 size - 1
// wide and `size` high. A disabled arrow is grey with a highlight copy one
// pixel down-right.
void StyDrawArrow(TStyCanvas& canvas, int x, int y, bool enabled, bool pointsDown, TColor color, int size);

// Flags of StyDrawGlyphText.
enum : unsigned {
    gtKeepOffsets = 0x20, // the block at the face's corner instead of by Alignment
    gtNoText = 0x200,     // lay out the text but do not draw it
    gtClipText = 0x800,   // cut the text rectangle to the face
};

struct TStyGlyphTextRects {
    TRect Glyph, Text, Arrow;
};

// Lays out glyph, text and (for a TStyButtonLayout with Arrow) the arrow in
// `face` by `layout` and draws them: the glyph without its transparent colour
// (clNone: opaque; a null glyph: none), the text with StyDrawTextFx, the
// arrow pointing down. `textFlags` are DT_ flags for the text.
TStyGlyphTextRects StyDrawGlyphText(TStyCanvas& canvas, const QString& text, const QImage& glyph,
                                    TColor transparentColor, const TStyGlyphTextLayout& layout, unsigned flags,
                                    const TRect& face, TSty3DCaption* caption, bool enabled, bool multiLine,
                                    unsigned textFlags = 0);
