#pragma once
// Placing a dialog window relative to the screen, its work area, the main
// form or the active window, and the two "explode" animations that draw
// dotted frames growing from the mouse cursor to a window.
#include "styled/types.h"

#include <QPoint>
#include <QSize>
#include <functional>
#include <vector>

class QWidget;

enum TStyDlgPosition {
    bpCustom, bpTopLeft, bpTopCenter, bpTopRight, bpCenterLeft, bpCenter, bpCenterRight, bpBottomLeft,
    bpBottomCenter, bpBottomRight
};
enum TStyDlgPosRel { brScreen, brScreenWorkArea, brMainForm, brActiveWindow };
enum TStyDlgEffect { deNone, deExplode, deExplodeExt };

// The primary screen's rectangle; empty without a screen.
TRect StyScreenRect();
// The rectangle a dialog is placed in: the primary screen's work area, the
// main form's (the first top-level main window) or the active window's
// frame, or the screen (also when that window does not exist).
TRect StyRelateRect(TStyDlgPosRel relatePos);

// Where a window of `size` goes in `relate` by `position`, then moved back
// onto `screen` (right and bottom edges first, then never left of or above it).
QPoint StyPlacePoint(QSize size, const TRect& relate, TStyDlgPosition position, const TRect& screen);
// Moves `window` (its frame) there on the primary screen; its size and
// stacking are left alone.
void StyPlaceWindow(QWidget* window, const TRect& relate, TStyDlgPosition position);

// The frames of one pass of the animations, for a cursor at `origin` and a
// window frame `window`: `steps` frames (below 4: 40) growing from the cursor
// (StyExplode), or a 20 x 10 box travelling from the cursor towards the
// window's bottom edge and then growing into it (StyExplodeExt).
std::vector<TRect> StyExplodeFrames(QPoint origin, const TRect& window, int steps = 40);
std::vector<TRect> StyExplodeExtFrames(QPoint origin, const TRect& window, int steps = 40);

// Runs the animation for `form` from the cursor: the frames appear one by
// one on a click-through overlay over a picture of the desktop, then vanish
// in the same order, each after the application's effect delay in
// milliseconds (at least 1). Meanwhile the program takes no input: clicks
// and keys are dropped. An animation started while one runs does nothing.
void StyExplode(QWidget* form);
void StyExplodeExt(QWidget* form);
// Told of each step of an animation as it is shown: the overlay that shows
// the frames, the step (1 to `steps`, a frame added or taken away) and the
// steps of the whole animation. For tests that look at the screen frame by
// frame, whatever the machine's speed; empty tells no one.
using TStyEffectStepObserver = std::function<void(QWidget* overlay, int step, int steps)>;
void StySetEffectStepObserver(TStyEffectStepObserver observer);
