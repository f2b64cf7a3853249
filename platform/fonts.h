#pragma once
// Fonts a program brings along: registered from a file for the time the
// program runs and removed again before it ends. Nothing is installed for the
// user or the system. All calls belong to the GUI thread.
#include <QString>
#include <QStringList>

namespace qv {

// Registers the fonts in the file at `path`; returns how many fonts were
// added, 0 when the file is missing, unreadable or not a font (the caller
// then lives with a substitute). Registering a file again adds it again and
// needs one more removal, so nested users cannot pull it from under another.
int AddFontResource(const QString& path);

// Takes back one registration of `path` (spelled as the program likes:
// relative, doubled separators and "." parts name the same file). True when a
// registration was removed, false when the file was not registered.
bool RemoveFontResource(const QString& path);

// The families registered from `path`, empty when it is not registered.
QStringList RegisteredFontFamilies(const QString& path);

// True when a font of this family can be used: installed on the system or
// registered by the program. Family names compare case-insensitively.
bool FontFamilyAvailable(const QString& family);

} // namespace qv
