#pragma once
// The pages of the styled-controls gallery: each draws one family of the
// drawing routines onto an image, so they can be looked at side by side or
// saved as pictures.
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
