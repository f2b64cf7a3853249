// Registering and removing the display fonts for this session.
#include "app/display_fonts.h"

#include "app/measurement_settings.h"
#include "platform/fonts.h"
#include "platform/paths.h"

#include <QFile>
#include <QFont>
#include <QFontInfo>

bool RegisterDisplayFont(const QString& name, const TMeasurementSettings& settings, QString& registered)
{
    registered.clear();
    const QString file = qv::DisplayFontFile(name);
    if (!file.isEmpty())
        RegisterFont(file, registered);
    return settings::WriteIniFile(settings);
}

void RegisterFont(const QString& ttf, QString& result)
{
    // a failure is silent: the displays then use a substitute font
    result.clear();
    if (qv::AddFontResource(ttf) > 0)
        result = ttf;
}

bool RemoveFont(const QString& path) { return qv::RemoveFontResource(path); }

void ReportDisplayFonts(const QFont& stopwatch, const QFont& clock)
{
    const QString name = qEnvironmentVariable("QUORVEL_FONT_REPORT");
    if (name.isEmpty())
        return;
    const QString text = QStringLiteral("stopwatch=%1\nclock=%2\n")
                             .arg(QFontInfo(stopwatch).family(), QFontInfo(clock).family());
    // written whole under another name first: a reader never sees half of it
    const QString part = name + QStringLiteral(".part");
    QFile f(part);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0 && f.flush()) {
        f.close();
        QFile::remove(name);
        QFile::rename(part, name);
    }
}
