#pragma once
// The application's resource strings.
#include <QString>

inline QString SSportlerAendern() { return QStringLiteral("Sportler - Ändern"); }  // 65116
inline QString SSportlerNeu() { return QStringLiteral("Sportler - Neu"); }         // 65117
inline QString SAlle() { return QStringLiteral("alle"); }                          // 65118
inline QString SReorganisation() { return QStringLiteral("Reorganisation"); }      // 65119

// A settings file that could not be written: the system's text, naming the
// file and why.
inline QString SSaveSettingsFailed() { return QStringLiteral("Speichern der Einstellungen schlug fehl!"); }
inline QString SSaveFailedDetail(const QString& file, const QString& reason)
{
    return SSaveSettingsFailed() + QStringLiteral("\n\nDatei: ") + file
           + (reason.isEmpty() ? QString() : QStringLiteral("\nGrund: ") + reason);
}
