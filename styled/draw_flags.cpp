// The palette rule and the target clip of gradients and blits.
#include "styled/draw_flags.h"

#include "styled/application.h"
#include "styled/system_info.h"

bool StyPaletteInUse(unsigned flags)
{
    if (!(flags & dfPalette))
        return false;
    // An 8-bit display with option bit 0 set skips the palette.
    return !((StyApplication()->Options() & 1) && StyColorDepth() < 9);
}

void StySelectTargetClip(TStyCanvas& canvas, const TRect& rect, uint32_t clipOffset, unsigned flags,
                         std::optional<TStyClipScope>& scope)
{
    if (!(flags & dfClip))
        return;
    // The int16_t casts keep each word's sign: a low word of 0xFFFF gives dx = -1.
    const int dx = static_cast<int16_t>(clipOffset & 0xFFFFu);
    const int dy = static_cast<int16_t>(clipOffset >> 16);
    // The scope is emplaced before the new clip is selected, so it keeps the canvas' previous
    // clip.
    scope.emplace(canvas);
    canvas.SelectClipRect(rect.Translated(dx, dy));
}
