#include "platform/fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QList>

#include <algorithm>

namespace qv {

namespace {

// Registration ids by file, newest last.
QHash<QString, QList<int>>& Registrations()
{
    static QHash<QString, QList<int>> regs;
    return regs;
}

QString Key(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The font database needs a GUI application; without one nothing is touched.
bool HaveFontDatabase()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

int AddFontResource(const QString& path)
{
    if (path.isEmpty() || !HaveFontDatabase())
        return 0;
    const QFileInfo fi(path);
    // Checked first so a missing file costs no warning from the database.
    if (!fi.isFile() || !fi.isReadable())
        return 0;
    const int id = QFontDatabase::addApplicationFont(fi.absoluteFilePath());
    if (id < 0)
        return 0;
    Registrations()[Key(path)].append(id);
    // A file holds at least one font when the database accepted it.
    return std::max<int>(1, QFontDatabase::applicationFontFamilies(id).size());
}

bool RemoveFontResource(const QString& path)
{
    if (path.isEmpty() || !HaveFontDatabase())
        return false;
    auto& regs = Registrations();
    const auto it = regs.find(Key(path));
    if (it == regs.end())
        return false;
    const int id = it->takeLast();
    if (it->isEmpty())
        regs.erase(it);
    return QFontDatabase::removeApplicationFont(id);
}

QStringList RegisteredFontFamilies(const QString& path)
{
    const auto& regs = Registrations();
    const auto it = regs.constFind(Key(path));
    if (it == regs.cend() || !HaveFontDatabase())
        return {};
    return QFontDatabase::applicationFontFamilies(it->last());
}

bool FontFamilyAvailable(const QString& family)
{
    if (family.isEmpty() || !HaveFontDatabase())
        return false;
    // A family offered by several foundries is listed as "Family [Foundry]".
    for (QString known : QFontDatabase::families()) {
        const qsizetype bracket = known.lastIndexOf(QLatin1String(" ["));
        if (bracket > 0 && known.endsWith(QLatin1Char(']')))
            known.truncate(bracket);
        if (known.compare(family, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace qv
