// Writing and checked reading of the bitmap file image.
#include "styled/bitmap_file.h"

#include "styled/errors.h"
#include "styled/resource_strings.h"
#include "styled/streams.h"

#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

// The sizes of the standard BMP file header and info header, 54 bytes together.
constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic(QString::fromUtf8(SStyInvalidBitmap)); }

bool IsMono(const QImage& img)
{
    return img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB;
}

// The 16 standard colours of a 4-bit display, in their usual order.
const QList<QRgb>& StandardColors16()
{
    static const QList<QRgb> colors = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return colors;
}

// The bitmap as palette indices of at most 2^bits colours (Format_Indexed8),
// with its table.
QImage ToIndexed(const QImage& img, int bits)
{
    // 1 bit: anything not already mono is thresholded to black and white. 4 bits map to the 16
    // standard colours. 8 bits let Qt choose up to 256 colours. An Indexed8 image whose table
    // already fits is returned unchanged.
    const int maxColors = 1 << bits;
    if (bits == 1) {
        const QImage mono = IsMono(img) ? img : img.convertToFormat(QImage::Format_Mono,
                                                                    {qRgb(0, 0, 0), qRgb(255, 255, 255)},
                                                                    Qt::ThresholdDither);
        QImage idx = mono.convertToFormat(QImage::Format_Indexed8);
        if (idx.colorCount() < 2) {
            // A monochrome bitmap without a table is black on white.
            idx.setColorCount(2);
            idx.setColor(0, qRgb(0, 0, 0));
            idx.setColor(1, qRgb(255, 255, 255));
        }
        return idx;
    }
    if (img.format() == QImage::Format_Indexed8 && img.colorCount() <= maxColors)
        return img;
    if (bits == 4)
        return img.convertToFormat(QImage::Format_Indexed8, StandardColors16(), Qt::ThresholdDither);
    return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

// Sizes that headers declare, held at the largest number instead of
// overflowing: a width and a height of 2^31 each declare more than 64 bits.
qint64 Product(qint64 a, qint64 b)
{
    qint64 r;
    return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<qint64>::max() : r;
}

qint64 Sum(qint64 a, qint64 b)
{
    qint64 r;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<qint64>::max() : r;
}

// Little-endian writes at a byte offset into the header.
void Put16(QByteArray& b, int at, uint16_t v) { qToLittleEndian(v, b.data() + at); }
void Put32(QByteArray& b, int at, uint32_t v) { qToLittleEndian(v, b.data() + at); }

} // namespace

int StyDIBBits(const QImage& bitmap, int colorCount)
{
    // Mono bitmaps always give 1. Otherwise 2, 16 and 256 colours give 1, 4 and 8 bits, and any
    // other count, 0 included, gives 24.
    if (IsMono(bitmap))
        return 1;
    switch (colorCount) {
    case 2: return 1;
    case 16: return 4;
    case 256: return 8;
    default: return 24;
    }
}

int StyOwnColorCount(const QImage& bitmap)
{
    if (IsMono(bitmap))
        return 2;
    // Passing this result to StyDIBImage keeps the bitmap's depth class: 2 to 1 bit, 16 to 4 bits,
    // 256 to 8 bits, and 0 to 24 bits.
    if (bitmap.format() == QImage::Format_Indexed8)
        return bitmap.colorCount() <= 16 ? 16 : 256;
    return 0;
}

QByteArray StyDIBImage(const QImage& bitmap, int colorCount)
{
    if (bitmap.isNull())
        InvalidBitmap();
    const int bits = StyDIBBits(bitmap, colorCount);
    const int w = bitmap.width();
    const int h = bitmap.height();
    // Rows are padded to 4 bytes. Width 10 gives (240 + 31) / 32 x 4 = 32 bytes at 24 bits, and 4
    // bytes at 1 bit.
    const qint64 rowBytes = ((static_cast<qint64>(w) * bits + 31) / 32) * 4;
    const qint64 imageSize = rowBytes * h;
    const int colors = bits == 24 ? 0 : 1 << bits;
    // 4 bytes per table entry. For example, 8 bits give 54 + 1024 = 1078.
    const qint64 offset = FileHeaderSize + InfoHeaderSize + 4 * colors;
    // The whole file must fit the header's 32-bit size field.
    if (offset + imageSize > 0x7FFFFFFF)
        InvalidBitmap();

    // Zero-filled, so the unset header fields (compression, resolution, used colours), the row
    // padding and the packed 1- and 4-bit bytes start at 0. The OR below relies on that.
    QByteArray out(offset + imageSize, '\0');
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, static_cast<uint32_t>(offset));
    Put32(out, 14, InfoHeaderSize);
    Put32(out, 18, static_cast<uint32_t>(w));
    // A positive height marks rows stored bottom-up, which is why row y is written at h - 1 - y.
    Put32(out, 22, static_cast<uint32_t>(h));
    Put16(out, 26, 1);
    Put16(out, 28, static_cast<uint16_t>(bits));
    Put32(out, 34, static_cast<uint32_t>(imageSize));

    char* rows = out.data() + offset;
    if (bits == 24) {
        const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < h; ++y) {
            const uchar* src = rgb.constScanLine(y);
            char* dst = rows + (h - 1 - y) * rowBytes;
            for (int x = 0; x < w; ++x) {
                // RGB888 holds R, G, B in memory; the file wants B, G, R.
                dst[3 * x] = static_cast<char>(src[3 * x + 2]);
                dst[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
                dst[3 * x + 2] = static_cast<char>(src[3 * x]);
            }
        }
        return out;
    }

    const QImage idx = ToIndexed(bitmap, bits);
    const QList<QRgb> table = idx.colorTable();
    // Entries beyond the converted table stay zero (black), and every entry's fourth byte stays 0.
    for (int i = 0; i < colors && i < table.size(); ++i) {
        const int at = FileHeaderSize + InfoHeaderSize + 4 * i;
        out[at] = static_cast<char>(qBlue(table[i]));
        out[at + 1] = static_cast<char>(qGreen(table[i]));
        out[at + 2] = static_cast<char>(qRed(table[i]));
    }
    // Keeps each index within the table; at 4 bits, index 20 becomes 4.
    const int mask = colors - 1;
    for (int y = 0; y < h; ++y) {
        const uchar* src = idx.constScanLine(y);
        auto* dst = reinterpret_cast<uint8_t*>(rows + (h - 1 - y) * rowBytes);
        for (int x = 0; x < w; ++x) {
            const int v = src[x] & mask;
            // At 4 bits an even x takes the high nibble, so x = 3 lands in the low nibble of byte
            // 1. At 1 bit, x = 0 is bit 7 of byte 0 and x = 9 is bit 6 of byte 1.
            if (bits == 8)
                dst[x] = static_cast<uint8_t>(v);
            else if (bits == 4)
                dst[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
            else
                dst[x / 8] |= static_cast<uint8_t>(v << (7 - x % 8));
        }
    }
    return out;
}

void StyWriteDIB(QIODevice& s, const QImage& bitmap, int colorCount) { StyWriteBytes(s, StyDIBImage(bitmap, colorCount)); }

// The image is taken by value so this function can drop its own copy before converting. Every
// header check happens before Qt decodes anything.
QImage StyReadDIB(QByteArray image)
{
    const qint64 size = image.size();
    if (size < FileHeaderSize + InfoHeaderSize || image[0] != 'B' || image[1] != 'M')
        InvalidBitmap();
    const uchar* p = reinterpret_cast<const uchar*>(image.constData());
    const uint32_t offset = qFromLittleEndian<uint32_t>(p + 10);
    const uint32_t infoSize = qFromLittleEndian<uint32_t>(p + 14);
    const int32_t width = qFromLittleEndian<int32_t>(p + 18);
    const int32_t height = qFromLittleEndian<int32_t>(p + 22);
    const uint16_t planes = qFromLittleEndian<uint16_t>(p + 26);
    const uint16_t bits = qFromLittleEndian<uint16_t>(p + 28);
    const uint32_t compression = qFromLittleEndian<uint32_t>(p + 30);
    const uint32_t clrUsed = qFromLittleEndian<uint32_t>(p + 46);
    // The info header must be at least 40 bytes and lie inside the file, and the pixel offset must
    // come after the headers and no later than the file's end.
    if (infoSize < InfoHeaderSize || infoSize > size - FileHeaderSize || offset < FileHeaderSize + infoSize
        || offset > size)
        InvalidBitmap();
    // A negative height marks top-down rows. Height 0, INT32_MIN, a non-positive width and any
    // plane count other than 1 are refused.
    if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1)
        InvalidBitmap();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        InvalidBitmap();
    // Uncompressed rows only (bit fields for 16 and 32 bits), so the header
    // alone says how much pixel data there must be.
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32)))
        InvalidBitmap();
    if (bits <= 8 && clrUsed > (1u << bits))
        InvalidBitmap();
    const qint64 rowBytes = ((static_cast<qint64>(width) * bits + 31) / 32) * 4;
    const qint64 rows = height < 0 ? -static_cast<qint64>(height) : height;
    // For example, 100 x -50 at 24 bits needs 300 x 50 = 15000 bytes after the offset. Product
    // saturates, so an oversized declaration fails this test instead of wrapping.
    if (Product(rowBytes, rows) > size - offset)
        InvalidBitmap();

    // The colours of a 1-bit table, before the file image is let go.
    const uchar* t = p + FileHeaderSize + infoSize;
    // Only a 1-bit file with room for two 4-byte table entries before the pixels; the entries are
    // stored as B, G, R.
    const bool hasTwoColors = bits == 1 && offset >= FileHeaderSize + infoSize + 8;
    const QRgb first = hasTwoColors ? qRgb(t[2], t[1], t[0]) : 0;
    const QRgb second = hasTwoColors ? qRgb(t[6], t[5], t[4]) : 0;
    QImage img;
    const bool read = img.loadFromData(image, "BMP");
    image = QByteArray(); // no second whole copy while the picture is converted
    // The decoded size must match the header, with the height compared as a row count.
    if (!read || img.isNull() || img.width() != width || img.height() != rows)
        InvalidBitmap();
    // 24-bit files come back as RGB888 so the 24-bit operations accept them; other depths keep
    // Qt's format.
    if (bits == 24)
        img = img.convertToFormat(QImage::Format_RGB888);
    if (hasTwoColors && img.format() == QImage::Format_Mono && img.colorCount() == 2) {
        // Qt may hand back the two colours swapped (and the bits inverted);
        // keep the file's order so that the bitmap is stored as it was read.
        if (first != second && img.color(0) == second && img.color(1) == first) {
            // Inverting the bits and swapping the table leave every pixel the same colour: a pixel
            // that had index 0 with the file's second colour now has index 1 with that same
            // colour.
            img.invertPixels();
            img.setColorTable({first, second});
        }
    }
    return img;
}

qint64 StyDIBDeclaredSize(const QByteArray& head)
{
    // Works from the first 54 bytes alone and gives offset + row bytes x rows, held at the largest
    // value when it overflows. Example: 100 x 50 at 24 bits with offset 54 gives 15054. Returns -1
    // when the head is not BMP or its size fields cannot hold.
    if (head.size() < FileHeaderSize + InfoHeaderSize || head[0] != 'B' || head[1] != 'M')
        return -1;
    const uchar* p = reinterpret_cast<const uchar*>(head.constData());
    const uint32_t offset = qFromLittleEndian<uint32_t>(p + 10);
    const int32_t width = qFromLittleEndian<int32_t>(p + 18);
    const int32_t height = qFromLittleEndian<int32_t>(p + 22);
    const uint16_t bits = qFromLittleEndian<uint16_t>(p + 28);
    if (width <= 0 || height == 0 || height == INT32_MIN || bits == 0 || bits > 32)
        return -1;
    const qint64 rowBytes = ((static_cast<qint64>(width) * bits + 31) / 32) * 4;
    const qint64 rows = height < 0 ? -static_cast<qint64>(height) : height;
    return Sum(offset, Product(rowBytes, rows));
}

qint64 StyDIBPictureSize(const QByteArray& head)
{
    if (StyDIBDeclaredSize(head) < 0)
        return -1;
    const uchar* p = reinterpret_cast<const uchar*>(head.constData());
    const int32_t width = qFromLittleEndian<int32_t>(p + 18);
    const int32_t height = qFromLittleEndian<int32_t>(p + 22);
    const qint64 rows = height < 0 ? -static_cast<qint64>(height) : height;
    // Four bytes per pixel whatever the depth, so 100 x 50 gives 20000.
    return Product(static_cast<qint64>(width) * 4, rows);
}

qint64 StyMaxBitmapReadSize()
{
    // QImageReader's limit is in megabytes and 0 means none. A limit of 256 gives 268435456 bytes,
    // or StyMaxReadSize if that is smaller.
    const qint64 mb = QImageReader::allocationLimit();
    return mb > 0 ? std::min(mb * 1024 * 1024, StyMaxReadSize) : StyMaxReadSize;
}

TStyObjectLimit StyDIBObjectLimit()
{
    TStyObjectLimit limit;
    limit.What = "bitmap";
    limit.HeadSize = StyDIBHeadSize;
    limit.MaxSize = StyMaxBitmapReadSize();
    limit.Raise = [](const QString& message) { throw EInvalidGraphic(message); };
    // Raise is captured by value so the lambda still works after the returned limit is copied. The
    // declared size plus the picture size is checked against the limit, e.g. 15054 + 20000 =
    // 35054. A head giving -1 skips the check and returns -1.
    limit.Declared = [raise = limit.Raise](const QByteArray& head) {
        const qint64 size = StyDIBDeclaredSize(head);
        if (size >= 0 && Sum(size, StyDIBPictureSize(head)) > StyMaxBitmapReadSize())
            StyBeyondLimit("bitmap", StyMaxBitmapReadSize(), raise);
        return size;
    };
    limit.Refuse = [] { InvalidBitmap(); };
    return limit;
}
