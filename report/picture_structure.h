#pragma once
// The structure of a picture blob, walked before a decoder sees it: every
// PNG chunk, JPEG segment, GIF block and the BMP headers must lie inside the
// blob, and the picture's declared size must fit the allocation limit. A
// decoder then never allocates for a length the blob does not hold. PNG
// text and colour-profile chunks, which are compressed or unbounded and
// play no part in the pixels, are left out of what is decoded.
#include <QByteArray>
#include <QString>

// What to decode, or why not.
struct TPictureStructure {
    QString fault;     // empty when the picture may be decoded
    QByteArray bytes;  // the picture to decode (a PNG without its text chunks)
};

// `format` as the image reader named it ("png", "jpeg", "jpg", "gif", "bmp");
// `limitBytes` bounds the decoded picture.
TPictureStructure CheckPictureStructure(const QByteArray& blob, const QByteArray& format, qint64 limitBytes);
