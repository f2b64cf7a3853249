#include "report/resource_strings.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

QString BRSystemErrorText(int errnum)
{
    // Not strerror: its text follows the locale the program runs in.
    const char* text = errnum ? strerrordesc_np(errnum) : nullptr;
    if (!text)
        return QStringLiteral("unknown error %1").arg(errnum);
    QString reason = QString::fromUtf8(text);
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return reason;
}

QString BRFileErrorText(const QFileDevice& file)
{
    // QFile's own text is translated into the program's language; what the
    // user can mend is found again from the file itself.
    const int e = errno;
    const QFileInfo info(file.fileName());
    if (!info.exists())
        return BRSystemErrorText(ENOENT);
    if (info.isDir())
        return BRSystemErrorText(EISDIR);
    if (!info.isReadable())
        return BRSystemErrorText(EACCES);
    return BRSystemErrorText(e ? e : EIO);
}
