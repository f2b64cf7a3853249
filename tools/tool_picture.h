#pragma once
// A picture written by a tool: whole or not at all, and never over something
// that is not a regular file.
#include "platform/regular_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QString>

namespace qvtool {

// The format follows the name's suffix (PNG for a suffix of no picture format). Empty on success,
// else the reason.
inline QString WritePicture(const QImage& image, const QString& path)
{
    QByteArray format = QFileInfo(path).suffix().toLatin1().toLower();
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, format.constData()))
        return QStringLiteral("cannot write %1: no picture of this format").arg(path);
    const qv::TFileWrite w = qv::WriteRegularFile(path, bytes);
    if (w.notRegular)
        return QStringLiteral("cannot write %1: it is there and is not a regular file").arg(path);
    if (!w.ok)
        return QStringLiteral("cannot write %1: %2").arg(path, w.error);
    return QString();
}

} // namespace qvtool
