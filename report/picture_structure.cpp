// Picture blobs walked against their own length before decoding.
#include "report/picture_structure.h"

#include "platform/format.h"
#include "report/resource_strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Big-endian readers serve PNG and JPEG fields, little-endian ones GIF and BMP; callers check that
// the bytes lie inside the blob first.
uint32_t Be32(const uchar* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t Be16(const uchar* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t Le16(const uchar* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Le32(const uchar* p) { return Le16(p) | (Le16(p + 2) << 16); }

// A fault or the bytes to decode; each return of the walkers sets one of them.
struct Walk {
    QString fault;
    QByteArray bytes;
};

QString CutShort() { return QString::fromUtf8(SBRPictureCutShort); }

// The limit is reported in whole megabytes, rounded down.
QString TooLarge(qint64 limitBytes)
{
    return qv::Format(QString::fromUtf8(SBRPictureTooLarge), {static_cast<int>(limitBytes / (1024 * 1024))});
}

// The decoded picture as 32-bit pixels, times `factor`, within the limit.
bool Fits(uint64_t width, uint64_t height, uint64_t factor, qint64 limitBytes)
{
    // Four bytes a pixel times factor against the limit; 4000 x 3000 x 4 is 48,000,000 bytes.
    return width * height * 4 * factor <= static_cast<uint64_t>(limitBytes);
}

Walk Png(const QByteArray& blob, qint64 limitBytes)
{
    const auto* d = reinterpret_cast<const uchar*>(blob.constData());
    const qint64 n = blob.size();
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    // A blob shorter than the signature, or not starting with it, is reported as cut short.
    if (n < 8 || std::memcmp(d, signature, 8) != 0)
        return {CutShort(), {}};
    QByteArray out = blob.left(8);
    qint64 p = 8;
    bool header = false;
    while (true) {
        // Each chunk needs its length, type and CRC (12 bytes) plus its data inside the blob; the
        // length is compared in 64 bits so a huge value cannot wrap.
        if (n - p < 12)
            return {CutShort(), {}};
        const uint32_t length = Be32(d + p);
        if (length > uint64_t(n - p - 12))
            return {CutShort(), {}};
        const QByteArray type(reinterpret_cast<const char*>(d + p + 4), 4);
        const qint64 whole = 12 + qint64(length);
        if (type == "IHDR") {
            if (length < 9)
                return {CutShort(), {}};
            // 16 bits per channel are decoded to 64-bit pixels first.
            const uint64_t factor = d[p + 16] > 8 ? 2 : 1;
            if (!Fits(Be32(d + p + 8), Be32(d + p + 12), factor, limitBytes))
                return {TooLarge(limitBytes), {}};
            header = true;
        }
        // Only the chunks that make the pixels; text and profiles are
        // compressed or unbounded and the report shows neither.
        static const char* const kept[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND", "gAMA", "cHRM",
                                           "sRGB", "sBIT", "bKGD", "pHYs"};
        for (const char* k : kept)
            if (type == k) {
                // Kept chunks are copied whole, CRC included; the rest are skipped by their
                // length.
                out.append(blob.constData() + p, whole);
                break;
            }
        p += whole;
        // Bytes after IEND are ignored; a blob that ends before IEND is cut short.
        if (type == "IEND")
            break;
    }
    // A PNG without IHDR never had its size checked, so it is refused.
    if (!header)
        return {CutShort(), {}};
    return {{}, out};
}

Walk Jpeg(const QByteArray& blob, qint64 limitBytes)
{
    const auto* d = reinterpret_cast<const uchar*>(blob.constData());
    const qint64 n = blob.size();
    // The blob must start with FF D8, the start-of-image marker.
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return {CutShort(), {}};
    qint64 p = 2;
    bool frame = false;
    while (p < n) {
        // Fill bytes before a marker.
        if (d[p] != 0xFF)
            return {CutShort(), {}};
        // Any run of FF fill bytes before the marker code is skipped.
        while (p < n && d[p] == 0xFF)
            ++p;
        if (p >= n)
            return {CutShort(), {}};
        const uchar marker = d[p++];
        if (marker == 0xD9)  // end of image
            return frame ? Walk{{}, blob} : Walk{CutShort(), {}};
        // TEM and the restart markers RST0 to RST7 carry no length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // no length
        if (n - p < 2)
            return {CutShort(), {}};
        const qint64 length = Be16(d + p);
        // The length counts its own two bytes, so below 2 is malformed, and it must fit in what
        // remains.
        if (length < 2 || length > n - p)
            return {CutShort(), {}};
        // Frame headers are C0 to CF except C4, C8 and CC, which are other segment kinds.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (length < 8)
                return {CutShort(), {}};
            // After the length come one precision byte, the height, the width, then the component
            // count at offset 7.
            const uint32_t height = Be16(d + p + 3), width = Be16(d + p + 4 + 1);
            const uint32_t components = d[p + 7];
            // Progressive and multi-scan pictures keep every coefficient
            // (two bytes per component) besides the picture.
            const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            // A progressive three-component picture gets factor 1 + 2 = 3; baseline pictures stay
            // at 1.
            const uint64_t factor = progressive ? 1 + (components + 1) / 2 : 1;
            if (!Fits(width, height, factor, limitBytes))
                return {TooLarge(limitBytes), {}};
            frame = true;
        }
        p += length;
        // Entropy-coded data follows the scan header without a length, so it is scanned byte by
        // byte.
        if (marker == 0xDA) {
            // The scan's data runs to the next marker that is not a stuffed
            // byte or a restart.
            while (p + 1 < n && !(d[p] == 0xFF && d[p + 1] != 0 && !(d[p + 1] >= 0xD0 && d[p + 1] <= 0xD7)))
                ++p;
            // Reaching the end inside a scan is accepted only when a frame header came first.
            if (p + 1 >= n)
                return frame ? Walk{{}, blob} : Walk{CutShort(), {}};  // a scan cut off at the end decodes as far as it goes
        }
    }
    // Running out of bytes between segments, without an end-of-image marker, is refused.
    return {CutShort(), {}};
}

Walk Gif(const QByteArray& blob, qint64 limitBytes)
{
    const auto* d = reinterpret_cast<const uchar*>(blob.constData());
    const qint64 n = blob.size();
    // The 13-byte header holds the signature, the logical screen size and the flags.
    if (n < 13 || std::memcmp(d, "GIF8", 4) != 0)
        return {CutShort(), {}};
    // The decoder's canvas is the screen, grown to reach every frame.
    qint64 canvasWidth = Le16(d + 6), canvasHeight = Le16(d + 8);
    if (!Fits(canvasWidth, canvasHeight, 2, limitBytes))
        return {TooLarge(limitBytes), {}};
    qint64 p = 13;
    // A global colour table of 2^(N+1) three-byte entries follows when the top flag bit is set; N
    // 7 gives 768 bytes.
    if (d[10] & 0x80)
        p += 3 * (qint64(2) << (d[10] & 7));
    // Skips a chain of sub-blocks, each a size byte and that many bytes, ending at a zero size;
    // false when a block runs past the blob.
    auto subBlocks = [&]() -> bool {
        while (true) {
            if (p >= n)
                return false;
            const qint64 size = d[p++];
            if (size == 0)
                return true;
            if (size > n - p)
                return false;
            p += size;
        }
    };
    while (true) {
        if (p > n)
            return {CutShort(), {}};
        // A blob ending exactly at a block boundary is accepted as the frames so far.
        if (p == n)
            return {{}, blob};  // no trailer: the frames so far
        const uchar block = d[p++];
        // 0x3B is the trailer, 0x21 an extension, 0x2C an image descriptor; any other byte is
        // refused.
        if (block == 0x3B)
            return {{}, blob};
        if (block == 0x21) {
            if (p >= n)
                return {CutShort(), {}};
            ++p;  // label
            if (!subBlocks())
                return {CutShort(), {}};
        } else if (block == 0x2C) {
            if (n - p < 10)
                return {CutShort(), {}};
            // A frame's left plus width and top plus height can widen the canvas, and the grown
            // canvas is checked again.
            canvasWidth = std::max<qint64>(canvasWidth, qint64(Le16(d + p)) + Le16(d + p + 4));
            canvasHeight = std::max<qint64>(canvasHeight, qint64(Le16(d + p + 2)) + Le16(d + p + 6));
            if (!Fits(canvasWidth, canvasHeight, 2, limitBytes))
                return {TooLarge(limitBytes), {}};
            const uchar flags = d[p + 8];
            // Nine descriptor bytes give position, size and flags; a local colour table sized like
            // the global one may follow.
            p += 9;
            if (flags & 0x80)
                p += 3 * (qint64(2) << (flags & 7));
            if (p >= n)
                return {CutShort(), {}};
            ++p;  // LZW code size
            if (!subBlocks())
                return {CutShort(), {}};
        } else {
            return {CutShort(), {}};
        }
    }
}

Walk Bmp(const QByteArray& blob, qint64 limitBytes)
{
    const auto* d = reinterpret_cast<const uchar*>(blob.constData());
    const qint64 n = blob.size();
    if (n < 26 || d[0] != 'B' || d[1] != 'M')
        return {CutShort(), {}};
    const uint32_t offset = Le32(d + 10), header = Le32(d + 14);
    // The info header must fit after the 14-byte file header, and the pixel offset must lie within
    // the blob.
    if (header < 12 || header > uint64_t(n - 14) || offset > uint64_t(n))
        return {CutShort(), {}};
    uint64_t width = 0, height = 0;
    // A 12-byte core header has 16-bit sizes; longer headers have signed 32-bit sizes, where a
    // negative height means top-down rows, so absolute values are taken.
    if (header == 12) {
        width = Le16(d + 18);
        height = Le16(d + 20);
    } else {
        if (n < 26)
            return {CutShort(), {}};
        const int32_t w = static_cast<int32_t>(Le32(d + 18)), h = static_cast<int32_t>(Le32(d + 22));
        width = static_cast<uint64_t>(w < 0 ? -int64_t(w) : w);
        height = static_cast<uint64_t>(h < 0 ? -int64_t(h) : h);
    }
    if (!Fits(width, height, 1, limitBytes))
        return {TooLarge(limitBytes), {}};
    // Only the headers are walked; the pixel data is passed on as it stands.
    return {{}, blob};
}

} // namespace

TPictureStructure CheckPictureStructure(const QByteArray& blob, const QByteArray& format, qint64 limitBytes)
{
    Walk w;
    // Format names are matched exactly; any other name gives an unknown-format fault and no bytes.
    if (format == "png")
        w = Png(blob, limitBytes);
    else if (format == "jpeg" || format == "jpg")
        w = Jpeg(blob, limitBytes);
    else if (format == "gif")
        w = Gif(blob, limitBytes);
    else if (format == "bmp")
        w = Bmp(blob, limitBytes);
    else
        w.fault = QString::fromUtf8(SBRUnknownPictureFormat);
    return {w.fault, w.bytes};
}
