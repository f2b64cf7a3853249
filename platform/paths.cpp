#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qv {
namespace {
QString WithSlash(QString p)
{
    if (!p.endsWith(QChar('/')))
        p += QChar('/');
    return p;
}
} // namespace

QString DefaultDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Ordan/QV/");
}

QString DataFolder()
{
    QString dir = qEnvironmentVariable("QUORVEL_DATA_DIR");
    if (dir.isEmpty())
        dir = DefaultDataFolder();
    dir = WithSlash(dir);
    QDir().mkpath(dir);
    return dir;
}

QString ProfileFolder() { return WithSlash(QDir::homePath()); }

QString ExecutableFolder()
{
    if (QCoreApplication::instance())
        return WithSlash(QCoreApplication::applicationDirPath());
    return WithSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QChar('/'), 0, -2));
}

QString DisplayFontFolder()
{
    const QString beside = ExecutableFolder() + QStringLiteral("res/");
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(ExecutableFolder() + QStringLiteral("../share/quorvelstange/fonts")) + QChar('/');
}

QString FindFileNoCase(const QString& folder, const QString& name)
{
    const QString exact = WithSlash(folder) + name;
    if (QFileInfo(exact).isFile())
        return exact;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& fi : files)
        if (fi.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return fi.absoluteFilePath();
    return QString();
}

} // namespace qv
