/*
 * Builds the folders and file paths the program uses from environment variables, the home folder
 * and the executable's location, and hands every folder back ending in "/" so a file name can be
 * appended directly. DataFolder creates its folder on each call; the other functions only compute
 * paths. The font and data file lookups walk an ordered list of folders and return the first one
 * that holds the file, so an earlier folder shadows the same name in a later one.
 */
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qv {
namespace {
// Appends "/" only when it is missing, so "a/b" and "a/b/" both give "a/b/"; an empty string gives
// "/".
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
    // An empty but defined variable counts as unset, like an undefined one.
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
    // Creates the folder and any missing parents on every call; the returned path is the same
    // whether or not that succeeds.
    QDir().mkpath(dir);
    return dir;
}

QString ProfileFolder() { return WithSlash(QDir::homePath()); }

QString ExecutableFolder()
{
    if (QCoreApplication::instance())
        return WithSlash(QCoreApplication::applicationDirPath());
    // Without an application object the Linux /proc/self/exe link is resolved and its last part
    // cut off: "/opt/app/bin/qv" gives "/opt/app/bin" and then "/opt/app/bin/".
    return WithSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QChar('/'), 0, -2));
}

QStringList ProgramDataFolders(const QString& executableFolder)
{
    QStringList bases;
    // cleanPath folds the "..": "/opt/app/bin/" gives "/opt/app/share".
    bases << QDir::cleanPath(WithSlash(executableFolder) + QStringLiteral("../share"));
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    bases << home;
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share/:/usr/share/");
    // SkipEmptyParts drops the empty pieces left by "::" or a trailing ":".
    bases << dirs.split(QChar(':'), Qt::SkipEmptyParts);
    QStringList folders;
    for (const QString& base : bases) {
        // the data folders are absolute by definition; a relative one would
        // depend on where the program was started
        if (!QDir::isAbsolutePath(base))
            continue;
        const QString folder = QDir::cleanPath(base + QStringLiteral("/quorvelstange")) + QChar('/');
        // The first occurrence wins, so a duplicate keeps its earliest place in the search order.
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

QStringList DisplayFontFolders(const QString& executableFolder)
{
    QStringList folders{WithSlash(executableFolder) + QStringLiteral("res/")};
    for (const QString& data : ProgramDataFolders(executableFolder))
        folders << data + QStringLiteral("fonts/");
    return folders;
}

namespace {
QString FirstHolding(const QStringList& folders, const QString& name)
{
    for (const QString& folder : folders)
        if (QFileInfo(folder + name).isFile())
            return folder + name;
    return QString();
}
} // namespace

QString DisplayFontFile(const QString& name) { return FirstHolding(DisplayFontFolders(ExecutableFolder()), name); }

QString ProgramDataFile(const QString& name) { return FirstHolding(ProgramDataFolders(ExecutableFolder()), name); }

QString FindFileNoCase(const QString& folder, const QString& name)
{
    const QString exact = WithSlash(folder) + name;
    if (QFileInfo(exact).isFile())
        return exact;
    // The exact spelling is tried first to avoid listing the folder; among names that differ only
    // in case, the first in the listing is returned.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& fi : files)
        if (fi.fileName().compare(name, Qt::CaseInsensitive) == 0)
            return fi.absoluteFilePath();
    return QString();
}

} // namespace qv
