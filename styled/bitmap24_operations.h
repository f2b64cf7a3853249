#pragma once
// Operations on 24-bit bitmaps (Format_RGB888) that the bitmap effects
// apply: mirroring, row reversal, grey, inversion, brightness and the alpha
// blend of two bitmaps. Each checks that its bitmaps are 24-bit and raises
// EStyWrongPixelFormat naming the bitmap's role otherwise.
#include <QImage>
#include <QString>

// Raises EStyWrongPixelFormat ("Wrong PixelFormat in <role> bitmap!")
// unless `bitmap` is 24-bit.
void StyCheck24Bit(const QImage& bitmap, const QString& role);

// Each row mirrored left to right.
void StyMirrorRows24(QImage& bitmap);
// The rows in reverse order (upside down).
void StyReverseRows24(QImage& bitmap);
// Each pixel the grey round(0.3 R) + round(0.59 G) + round(0.11 B).
void StyGrayScale24(QImage& bitmap);
// Every byte complemented.
void StyInvert24(QImage& bitmap);
// `amount` added to every byte, kept within 0..255.
void StyBrightness24(QImage& bitmap, int amount);
// Per byte dest = second + round((first - second) x strength) over the area
// the three have in common: `strength` is the weight of the first source.
// The result is kept within 0..255 for strengths outside 0..1.
void StyAlphaBlend24(const QImage& first, const QImage& second, double strength, QImage& dest);
