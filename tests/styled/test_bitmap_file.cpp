// The stored bitmap file image: header fields, colour tables, bottom-up rows
// padded to four bytes, and reading that refuses headers the data cannot hold.
#include "styled/bitmap_file.h"
#include "styled/errors.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Reads the little-endian 32-bit header field at byte `at`. U16 below reads the 16-bit fields the
// same way.
uint32_t U32(const QByteArray& b, int at) { return qFromLittleEndian<uint32_t>(b.constData() + at); }
uint16_t U16(const QByteArray& b, int at) { return qFromLittleEndian<uint16_t>(b.constData() + at); }

// A 5 x 3 picture: red top row, green middle row, blue bottom row with a
// white last pixel.
QImage Rows()
{
    // Filled red first, then rows 1 and 2 are overwritten, so only row 0 stays red. Pixel (4, 2)
    // is set last so it ends up white.
    QImage img(5, 3, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 0));
    for (int x = 0; x < 5; ++x) {
        img.setPixel(x, 1, qRgb(0, 255, 0));
        img.setPixel(x, 2, qRgb(0, 0, 255));
    }
    img.setPixel(4, 2, qRgb(255, 255, 255));
    return img;
}

// Index 0 is black and index 1 is white, and fill(0) blackens every pixel, so tests whiten single
// pixels by setting them to 1.
QImage Mono(int w, int h)
{
    QImage m(w, h, QImage::Format_Mono);
    m.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    m.fill(0);
    return m;
}

} // namespace

TEST(StyBitmapFile, HeaderFieldsAndRowPadding)
{
    // Each case gives the requested colour count, the depth the writer must pick for it, and the
    // bytes per row after padding to four.
    struct Case {
        const char* what;
        QImage image;
        int colorCount;
        int bits;
        int rowBytes;
    };
    QImage indexed(5, 3, QImage::Format_Indexed8);
    indexed.setColorCount(3);
    // Worked rows: 5 pixels at 1 bit fill one byte, padded to 4. At 8 bits they take 5 bytes,
    // padded to 8. At 24 bits they take 15, padded to 16. A 33-pixel one-bit row needs 5 bytes,
    // padded to 8. A monochrome image stays at 1 bit even when 256 colours are asked, and the
    // 3-colour indexed image asked for 16 gets 4 bits.
    const Case cases[] = {
        {"colour count 2", Rows(), 2, 1, 4},
        {"colour count 16", Rows(), 16, 4, 4},
        {"colour count 256", Rows(), 256, 8, 8},
        {"colour count 0: 24 bits", Rows(), 0, 24, 16},
        {"32-bit picture, count 0", Rows().convertToFormat(QImage::Format_ARGB32), 0, 24, 16},
        {"monochrome with 256", Mono(33, 3), 256, 1, 8},
        {"monochrome with 0", Mono(5, 3), 0, 1, 4},
        {"indexed with 16", indexed, 16, 4, 4},
    };
    for (const Case& c : cases) {
        const QByteArray f = StyDIBImage(c.image, c.colorCount);
        // The colour table always holds 2^bits entries, whatever the image uses, and none at 24
        // bits.
        const int colors = c.bits == 24 ? 0 : 1 << c.bits;
        // A 14-byte file header, a 40-byte info header, then 4 bytes per table entry. That gives
        // 62 at 1 bit, 118 at 4, 1078 at 8 and 54 at 24.
        const int offset = 14 + 40 + 4 * colors;
        // The file ends right after the last padded row.
        ASSERT_EQ(f.size(), offset + c.rowBytes * c.image.height()) << c.what;
        EXPECT_EQ(U16(f, 0), 0x4D42) << c.what;
        // The size field repeats the whole file length, and the field at 10 repeats the pixel
        // offset computed above.
        EXPECT_EQ(U32(f, 2), static_cast<uint32_t>(f.size())) << c.what;
        EXPECT_EQ(U32(f, 6), 0u) << c.what;
        EXPECT_EQ(U32(f, 10), static_cast<uint32_t>(offset)) << c.what;
        EXPECT_EQ(U32(f, 14), 40u) << c.what;
        EXPECT_EQ(U32(f, 18), static_cast<uint32_t>(c.image.width())) << c.what;
        EXPECT_EQ(U32(f, 22), static_cast<uint32_t>(c.image.height())) << c.what;
        EXPECT_EQ(U16(f, 26), 1) << c.what;
        EXPECT_EQ(U16(f, 28), c.bits) << c.what;
        EXPECT_EQ(U32(f, 30), 0u) << c.what;
        // The stored image size includes the padding, e.g. 16 bytes times 3 rows = 48 at 24 bits.
        EXPECT_EQ(U32(f, 34), static_cast<uint32_t>(c.rowBytes * c.image.height())) << c.what;
        EXPECT_EQ(f.mid(38, 16), QByteArray(16, '\0')) << c.what;
        // StyDIBBits must agree with the depth the writer chose, so callers can predict the layout
        // without writing.
        EXPECT_EQ(StyDIBBits(c.image, c.colorCount), c.bits) << c.what;
    }
}

TEST(StyBitmapFile, PixelsBottomUpInEachDepth)
{
    const QImage img = Rows();
    // 24 bits: blue, green, red per pixel; the last row of the file is the top row.
    QByteArray f = StyDIBImage(img, 0);
    // There is no colour table at 24 bits, so rows start right after the 54 header bytes. Each row
    // is 15 bytes plus one pad byte.
    const int rows24 = 54;
    EXPECT_EQ(f.mid(rows24, 16).toHex(), QByteArray("ff0000ff0000ff0000ff0000ffffff00"));
    // The second stored row, 16 bytes further on, is the green middle row; only its first pixel is
    // checked.
    EXPECT_EQ(f.mid(rows24 + 16, 3).toHex(), QByteArray("00ff00"));
    EXPECT_EQ(f.mid(rows24 + 32, 16).toHex(), QByteArray("0000ff0000ff0000ff0000ff0000ff00"));

    // 4 bits on the 16 standard colours: red 9, green 10, blue 12, white 15, high nibble first.
    f = StyDIBImage(img, 16);
    // 54 header bytes plus 16 table entries of 4 bytes each.
    const int rows4 = 54 + 64;
    // Entry 9 lies 36 bytes into the table and must hold the red that the top row maps to.
    EXPECT_EQ(f.mid(54 + 4 * 9, 4).toHex(), QByteArray("0000ff00"));
    // Five nibbles make two and a half bytes: the last nibble is zero and one pad byte brings each
    // row to 4. The bottom picture row is stored first.
    EXPECT_EQ(f.mid(rows4, 12).toHex(), QByteArray("ccccf000" "aaaaa000" "99999000"));

    // 1 bit: black and white; red, green and blue are nearer to black; the
    // unused bits of a row are 0.
    f = StyDIBImage(img, 2);
    // Two 4-byte table entries sit at 54, so the rows start at 62.
    EXPECT_EQ(f.mid(54, 8).toHex(), QByteArray("00000000ffffff00"));
    // In the bottom row only pixel 4, the white one, maps to index 1. With the first pixel in the
    // high bit, that is bit 3, which gives 08.
    EXPECT_EQ(f.mid(62, 12).toHex(), QByteArray("08000000" "00000000" "00000000"));

    // A palette picture keeps its table and indices.
    QImage idx(3, 1, QImage::Format_Indexed8);
    idx.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)});
    idx.setPixel(0, 0, 2);
    idx.setPixel(1, 0, 0);
    idx.setPixel(2, 0, 1);
    // Asking 256 colours of a 3-entry palette gives 8 bits and a full 256-entry table, so the rows
    // start at 54 + 1024.
    f = StyDIBImage(idx, 256);
    EXPECT_EQ(f.mid(54, 12).toHex(), QByteArray("030201000605040009080700"));
    // The indices 2, 0 and 1 set above, one byte each, plus one pad byte.
    EXPECT_EQ(f.mid(54 + 1024).toHex(), QByteArray("02000100"));
}

TEST(StyBitmapFile, ReadsBackWhatItWrites)
{
    const QImage img = Rows();
    // 24-bit data comes back as RGB888, 4-bit as Indexed8 and 1-bit as Mono; each must convert
    // back to the same pixels.
    const QImage rgb = StyReadDIB(StyDIBImage(img, 0));
    EXPECT_EQ(rgb.format(), QImage::Format_RGB888);
    EXPECT_EQ(rgb.convertToFormat(QImage::Format_RGB32), img);

    const QImage four = StyReadDIB(StyDIBImage(img, 16));
    EXPECT_EQ(four.format(), QImage::Format_Indexed8);
    EXPECT_EQ(four.convertToFormat(QImage::Format_RGB32), img);

    // At 37 pixels the last used bits of a row do not end on a byte boundary. The two set pixels
    // check the last pixel of the top row and the first of the bottom row.
    QImage mono = Mono(37, 4);
    mono.setPixel(36, 0, 1);
    mono.setPixel(0, 3, 1);
    const QImage back = StyReadDIB(StyDIBImage(mono, 0));
    EXPECT_EQ(back.format(), QImage::Format_Mono);
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), mono.convertToFormat(QImage::Format_RGB32));
    // Stored again, it gives the same bytes: colour table in the file's order.
    EXPECT_EQ(StyDIBImage(back, 0), StyDIBImage(mono, 0));
}

TEST(StyBitmapFile, RefusesWhatItCannotHave)
{
    EXPECT_THROW(StyDIBImage(QImage(), 0), EInvalidGraphic);
    try {
        StyDIBImage(QImage(), 0);
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Bitmap ist ungültig"));
    }

    // A valid 8-bit file. Each case below damages one thing in it.
    const QByteArray good = StyDIBImage(Rows(), 256);
    // Copies the valid file and overwrites the 32-bit little-endian field at byte `at` with `v`.
    auto with32 = [&](int at, uint32_t v) {
        QByteArray b = good;
        qToLittleEndian(v, b.data() + at);
        return b;
    };
    struct Case {
        const char* what;
        QByteArray data;
    };
    // Offsets follow the header checked above: 10 pixel offset, 14 info header size, 18 width, 22
    // height, 28 depth, 30 the field written as zero, and 46 the used-colour count, where 257
    // exceeds what 8 bits can index. Each case must throw rather than read beyond the bytes given
    // or size an image the data cannot fill.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"headers only", good.left(54)},
        {"not BM", QByteArray("XM") + good.mid(2)},
        {"rows cut short", good.left(good.size() - 1)},
        {"huge width", with32(18, 0x7FFFFFFF)},
        {"huge height", with32(22, 0x10000000)},
        {"zero width", with32(18, 0)},
        {"pixel offset beyond the data", with32(10, 0x100000)},
        {"info header larger than the data", with32(14, 0x100000)},
        {"info header too small", with32(14, 12)},
        {"compressed rows", with32(30, 1)},
        {"odd depth", [&] {
             QByteArray b = good;
             // The depth field is 16 bits wide, so it needs its own write; 7 is none of the depths
             // the writer produces.
             qToLittleEndian<uint16_t>(7, b.data() + 28);
             return b;
         }()},
        {"more colours than the depth", with32(46, 257)},
    };
    for (const Case& c : cases)
        EXPECT_THROW(StyReadDIB(c.data), EInvalidGraphic) << c.what;
    // The untouched file still reads, so each failure above comes from its one damaged field.
    EXPECT_NO_THROW(StyReadDIB(good));
}
