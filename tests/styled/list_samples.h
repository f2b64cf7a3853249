#pragma once
// Sample content for the list and container tests (and the compressor's
// benchmark): PCM waves and pictures in each stored depth.
#include <QByteArray>
#include <QImage>
#include <QtEndian>
#include <cmath>
#include <functional>

namespace stysample {

// A little-endian Int32, as the stored forms write their sizes and counts.
inline QByteArray Le32(int32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A RIFF WAVE file of 16-bit samples: sample(i) for every channel of frame i.
inline QByteArray Wave(int samples, int channels, uint32_t rate, uint16_t formatTag,
                       const std::function<int16_t(int)>& sample)
{
    const uint16_t align = static_cast<uint16_t>(2 * channels);
    const uint32_t dataBytes = static_cast<uint32_t>(samples) * align;
    QByteArray w;
    auto u32 = [&w](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        w.append(b, 4);
    };
    auto u16 = [&w](uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        w.append(b, 2);
    };
    w += "RIFF";
    u32(36 + dataBytes);
    w += "WAVEfmt ";
    u32(16);
    u16(formatTag);
    u16(static_cast<uint16_t>(channels));
    u32(rate);
    u32(rate * align);
    u16(align);
    u16(16);
    w += "data";
    u32(dataBytes);
    for (int i = 0; i < samples; ++i) {
        const auto v = static_cast<uint16_t>(sample(i));
        for (int c = 0; c < channels; ++c)
            u16(v);
    }
    return w;
}

// A decaying tone.
inline QByteArray Wave(int samples, int channels = 1, uint32_t rate = 22050, uint16_t formatTag = 1)
{
    return Wave(samples, channels, rate, formatTag, [](int i) {
        return static_cast<int16_t>(12000 * std::exp(-i / 2000.0) * std::sin(i * 0.25));
    });
}

// A w x h picture with a gradient and a frame, in 32 bits.
inline QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x == 0 || y == 0 ? qRgb(0, 0, 0) : qRgb(x * 255 / w, y * 255 / h, 128));
    return img;
}

// The same picture on the 16 colours a 4-bit bitmap keeps.
inline QImage Picture16(int w, int h)
{
    QImage img(w, h, QImage::Format_Indexed8);
    img.setColorCount(16);
    for (int i = 0; i < 16; ++i)
        img.setColor(i, qRgb(i * 17, 255 - i * 17, (i * 50) % 256));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, (x + 3 * y) % 16);
    return img;
}

inline QImage MonoPicture(int w, int h)
{
    QImage m(w, h, QImage::Format_Mono);
    m.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.setPixel(x, y, (x * y) % 3 == 0 ? 1 : 0);
    return m;
}

// The pixels of two pictures compare equal, whatever their formats.
inline bool SamePixels(const QImage& a, const QImage& b)
{
    return a.size() == b.size()
        && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

} // namespace stysample
