#pragma once
// The styled controls' drawing routines in one include: the canvas, effect
// text and its measuring, gradient painting, bevels and standard borders,
// button faces with the arrow and the glyph-and-text layout, bitmap blits and
// the disabled and embossed looks, dialog placement and the explode effects.
#include "styled/bevels.h"
#include "styled/blits.h"
#include "styled/button_faces.h"
#include "styled/canvas.h"
#include "styled/draw_flags.h"
#include "styled/effect_text.h"
#include "styled/gradient_paint.h"
#include "styled/window_effects.h"
