#pragma once
// The bitmap file image the lists store: a 14-byte file header, a 40-byte
// info header, the colour table and the rows bottom-up, each padded to four
// bytes. Written byte for byte here; read through Qt's reader once the
// headers are known to fit the data.
#include <QByteArray>
#include <QImage>
#include <QIODevice>

struct TStyObjectLimit;

// Bits per pixel of a stored bitmap: a monochrome bitmap always 1; else
// colour count 2 gives 1, 16 gives 4, 256 gives 8, and anything else
// (0 included: the display's depth) 24.
int StyDIBBits(const QImage& bitmap, int colorCount);
// The colour count that keeps a bitmap's own depth: 2 for monochrome, 16 or
// 256 for a palette of up to 16 or 256 colours, 0 (24 bits) for the rest.
int StyOwnColorCount(const QImage& bitmap);

// The file image with the bits of StyDIBBits. Colours a smaller depth cannot
// hold go to the nearest colour of the table: black and white for 1 bit, the
// 16 standard colours for 4 bits, the bitmap's own table (or one made from
// its colours) for 8 bits. A null bitmap raises EInvalidGraphic
// ("Bitmap ist ungültig").
QByteArray StyDIBImage(const QImage& bitmap, int colorCount);
void StyWriteDIB(QIODevice& s, const QImage& bitmap, int colorCount);

// A bitmap from its file image: 1 bit as Format_Mono, 4 and 8 bits as
// Format_Indexed8, 24 bits as Format_RGB888, 16 and 32 bits as Qt reads
// them. Headers that do not fit the data, an uncommon layout (compressed
// rows, no plane, a depth other than 1, 4, 8, 16, 24 or 32) and anything Qt
// cannot read raise EInvalidGraphic before any pixel memory is taken. The
// file image is let go as soon as the picture is read from it.
QImage StyReadDIB(QByteArray image);

// The bytes of a file image's two headers, and the size they declare: the
// pixel offset plus the rows; -1 when they are no bitmap headers.
constexpr int StyDIBHeadSize = 54;
qint64 StyDIBDeclaredSize(const QByteArray& head);

// The bytes Qt's reader counts against its limit for the picture of the
// file image these headers begin, and the most the picture takes: four per
// pixel, whatever the depth (it refuses an 8-bit picture of 6000 x 6000);
// -1 when they are no bitmap headers.
qint64 StyDIBPictureSize(const QByteArray& head);
// The most one stored bitmap may take while it is read: its file image and
// the picture made of it together, within what Qt's image reader allocates
// for a picture, so a bitmap is never read whole only to be refused.
qint64 StyMaxBitmapReadSize();
// What reading a file image of the object format may take (StyReadObject):
// the size its headers declare, refused with EInvalidGraphic and the limit's
// text when the image and its picture would be beyond
// StyMaxBitmapReadSize().
TStyObjectLimit StyDIBObjectLimit();
