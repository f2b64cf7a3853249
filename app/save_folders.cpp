// The start folders of the save dialogs, one per kind of file.
#include "app/save_folders.h"

#include "app/measurement_settings.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("Ordner");

QString KeyOf(TSaveKind kind) { return kind == TSaveKind::Pdf ? QStringLiteral("PDF") : QStringLiteral("CSV"); }

bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

} // namespace

QString SaveFolder(TSaveKind kind)
{
    const QString last = qv::IniFile(settings::IniFileName()).ReadString(kSection, KeyOf(kind), QString());
    // a folder since removed or unplugged gives way to the default
    if (IsFolder(last) && QFileInfo(last).isAbsolute())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (IsFolder(documents))
        return documents;
    return QDir::homePath();
}

void RememberSaveFolder(TSaveKind kind, const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    const QString folder = QFileInfo(fileName).absolutePath();
    // one line of app.ini: a name with a line break is not kept
    if (folder.contains(QLatin1Char('\n')) || folder.contains(QLatin1Char('\r')))
        return;
    qv::IniFile(settings::IniFileName()).WriteString(kSection, KeyOf(kind), folder);
}
