#pragma once
// Pixel tests of the styled drawing routines and controls: a fixed palette
// for the system colours, a pinned font whose "A" is a plain box
// (anti-aliasing off, so every offset is exact), white RGB32 surfaces, ink
// boxes by colour, widgets rendered alone and their paint events counted.
#include "styled/canvas.h"
#include "tests/common/test_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace qvtest {

// The pinned font at 20 px: ascent 16, descent 4, "A" advances 12 and its box
// covers columns x + 1 .. x + 10 and rows y + 2 .. y + 15 of a text started at (x, y).
inline QFont BoxFont(int pixels = 20)
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFontFromData(CompactFont());
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    QFont f(family);
    f.setPixelSize(pixels);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The ink box of one "A" drawn with its top-left corner at (x, y).
inline TRect GlyphBox(int x, int y) { return TRect(x + 1, y + 2, x + 11, y + 16); }

inline QImage WhiteImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

inline TColor At(const QImage& img, int x, int y) { return StyFromQColor(img.pixelColor(x, y)); }

// The bounding box of every pixel of `color` (empty when there is none).
inline TRect InkBox(const QImage& img, TColor color)
{
    const QRgb c = StyToQRgb(color);
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == c) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    return r < 0 ? TRect() : TRect(l, t, r + 1, b + 1);
}

// The widget painted alone on a surface of `background` (without the window
// background a parent would paint below it).
inline QImage RenderWidget(QWidget& w, TColor background = clWhite)
{
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(StyToQColor(background));
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

inline std::ostream& operator<<(std::ostream& os, const TRect& r)
{
    return os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

// Known, distinct system colours while a test runs.
class PixelTest : public ::testing::Test {
protected:
    static constexpr TColor Face = StyRGB(212, 208, 200);
    static constexpr TColor Light3D = StyRGB(223, 223, 223);
    static constexpr TColor Highlight = StyRGB(255, 255, 255);
    static constexpr TColor Shadow = StyRGB(128, 128, 128);
    static constexpr TColor DarkShadow = StyRGB(64, 64, 64);
    static constexpr TColor GrayText = StyRGB(120, 120, 120);

    void SetUp() override
    {
        saved_ = QGuiApplication::palette();
        QPalette p = saved_;
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            p.setColor(group, QPalette::Button, StyToQColor(Face));
            p.setColor(group, QPalette::Midlight, StyToQColor(Light3D));
            p.setColor(group, QPalette::Light, StyToQColor(Highlight));
            p.setColor(group, QPalette::Dark, StyToQColor(Shadow));
            p.setColor(group, QPalette::Shadow, StyToQColor(DarkShadow));
            p.setColor(group, QPalette::ButtonText, Qt::black);
        }
        p.setColor(QPalette::Disabled, QPalette::Text, StyToQColor(GrayText));
        QGuiApplication::setPalette(p);
    }
    void TearDown() override { QGuiApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

} // namespace qvtest

// gtest prints rectangles through this.
inline void PrintTo(const TRect& r, std::ostream* os) { qvtest::operator<<(*os, r); }
