#pragma once
// The pages of the styled-controls gallery: each draws one family of the
// drawing routines onto an image, so they can be looked at side by side or
// saved as pictures.
#include "styled/canvas.h"

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

struct TGalleryPage {
    QString Name;  // file name stem and tab title
    std::function<QImage()> Draw;
};

// Every page, in the order they are shown.
std::vector<TGalleryPage> GalleryPages();

// The pages of the controls: labels and panels.
std::vector<TGalleryPage> ControlPages();
// The pages of the buttons, the form styling and the about box.
std::vector<TGalleryPage> ButtonAndDialogPages();

// What the drawing pages and the button pages share.
namespace gallery {
constexpr TColor PageColor = StyRGB(236, 233, 216);
QFont TextFont(int pixels, bool bold = false);
QImage NewPage(int w, int h);
// A small caption above or beside a sample.
void Note(TStyCanvas& c, int x, int y, const QString& text);
void Heading(TStyCanvas& c, int x, int y, const QString& text);
// A 16 x 16 glyph: a green disc with a yellow square on a fuchsia background.
QImage SampleGlyph();
} // namespace gallery
