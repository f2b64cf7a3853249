#pragma once
// The application's resource strings.
#include <QString>

inline QString SSportlerAendern() { return QStringLiteral("Sportler - Ändern"); }  // 65116
inline QString SSportlerNeu() { return QStringLiteral("Sportler - Neu"); }         // 65117
inline QString SAlle() { return QStringLiteral("alle"); }                          // 65118
inline QString SReorganisation() { return QStringLiteral("Reorganisation"); }      // 65119
