// The 24-bit bitmap operations of the bitmap effects.
#include "styled/bitmap24_operations.h"

#include "platform/round.h"
#include "styled/errors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

uint8_t Clamped(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Runs `op` on the bytes of every row (3 per pixel).
template <typename Op>
void EachRow(QImage& bitmap, const char* role, Op op)
{
    StyCheck24Bit(bitmap, QString::fromLatin1(role));
    // Only the pixel bytes are visited, width x 3; any padding at the end of a row is left alone.
    const int bytes = bitmap.width() * 3;
    for (int y = 0; y < bitmap.height(); ++y)
        op(bitmap.scanLine(y), bytes);
}

} // namespace

void StyCheck24Bit(const QImage& bitmap, const QString& role)
{
    if (bitmap.format() != QImage::Format_RGB888)
        throw EStyWrongPixelFormat(role);
}

void StyMirrorRows24(QImage& bitmap)
{
    EachRow(bitmap, "Source", [](uchar* row, int bytes) {
        // Swaps 3-byte pixels from both ends toward the middle. For width 5 (15 bytes), l/r go
        // 0/12, 3/9, then stop at 6/6, so the middle pixel stays.
        for (int l = 0, r = bytes - 3; l < r; l += 3, r -= 3)
            std::swap_ranges(row + l, row + l + 3, row + r);
    });
}

void StyReverseRows24(QImage& bitmap)
{
    // The format is checked before any row is touched. The middle row of an odd height stays in
    // place.
    StyCheck24Bit(bitmap, QStringLiteral("Source"));
    const int bytes = bitmap.width() * 3;
    for (int t = 0, b = bitmap.height() - 1; t < b; ++t, --b)
        std::swap_ranges(bitmap.scanLine(t), bitmap.scanLine(t) + bytes, bitmap.scanLine(b));
}

void StyGrayScale24(QImage& bitmap)
{
    struct Tables {
        std::array<int, 256> r, g, b;
    };
    // The tables are built once, on the first call. White sums to 76 or 77, plus 150 and 28, so at
    // most 255, and the byte cast never wraps. The weights apply to memory bytes 0, 1 and 2, which
    // in RGB888 are R, G and B.
    static const Tables t = [] {
        Tables out;
        for (int i = 0; i < 256; ++i) {
            out.r[i] = qv::RoundInt(0.3 * i);
            out.g[i] = qv::RoundInt(0.59 * i);
            out.b[i] = qv::RoundInt(0.11 * i);
        }
        return out;
    }();
    EachRow(bitmap, "Source", [](uchar* row, int bytes) {
        for (int x = 0; x < bytes; x += 3) {
            const uchar grey = static_cast<uchar>(t.r[row[x]] + t.g[row[x + 1]] + t.b[row[x + 2]]);
            row[x] = row[x + 1] = row[x + 2] = grey;
        }
    });
}

void StyInvert24(QImage& bitmap)
{
    EachRow(bitmap, "Source", [](uchar* row, int bytes) {
        for (int x = 0; x < bytes; ++x)
            row[x] = static_cast<uchar>(~row[x]);
    });
}

void StyBrightness24(QImage& bitmap, int amount)
{
    EachRow(bitmap, "Source", [amount](uchar* row, int bytes) {
        // For example, 200 + 100 gives 255 and 20 - 50 gives 0.
        for (int x = 0; x < bytes; ++x)
            row[x] = Clamped(row[x] + amount);
    });
}

void StyAlphaBlend24(const QImage& first, const QImage& second, double strength, QImage& dest)
{
    StyCheck24Bit(first, QStringLiteral("Source 1"));
    StyCheck24Bit(second, QStringLiteral("Source 2"));
    StyCheck24Bit(dest, QStringLiteral("Destination"));
    // The weighted difference for every difference -255..255.
    std::array<int, 511> weighted;
    for (int d = -255; d <= 255; ++d) {
        // Anything beyond a full byte clamps alike; a NaN strength weighs nothing.
        const double v = d * strength;
        // Indexed by a - b + 255 (0..510). For example, strength 0.25 with a = 200 and b = 100
        // gives weighted 25 and output 125; strength 2 with a = 255 and b = 0 gives 510, which is
        // clamped to 255.
        weighted[d + 255] = v >= -512.0 && v <= 512.0 ? qv::RoundInt(v) : v > 0 ? 512 : v < 0 ? -512 : 0;
    }
    // Only the area common to all three is written; the rest of dest keeps its pixels.
    const int w = std::min({first.width(), second.width(), dest.width()});
    const int h = std::min({first.height(), second.height(), dest.height()});
    dest.bits(); // detach before the sources are read: one of them may share dest's pixels
    for (int y = 0; y < h; ++y) {
        const uchar* a = first.constScanLine(y);
        const uchar* b = second.constScanLine(y);
        uchar* out = dest.scanLine(y);
        for (int x = 0; x < w * 3; ++x)
            out[x] = Clamped(b[x] + weighted[a[x] - b[x] + 255]);
    }
}
