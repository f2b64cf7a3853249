// Registering and removing the display fonts for this session.
#include "app/display_fonts.h"

#include "app/measurement_settings.h"
#include "platform/fonts.h"
#include "platform/paths.h"

bool RegisterDisplayFont(const QString& relative, const TMeasurementSettings& settings)
{
    QString result;
    RegisterFont(qv::ExecutableFolder() + relative, result);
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
