#pragma once
// Where the program keeps its files. QUORVEL_DATA_DIR replaces the data folder
// (tests and portable set-ups); otherwise $XDG_DATA_HOME or ~/.local/share
// plus "/Ordan/QV/".
#include <QString>
#include <QStringList>

namespace qv {

// The data folder with a trailing "/"; created when missing.
QString DataFolder();
// The data folder without QUORVEL_DATA_DIR, with a trailing "/"; not created.
QString DefaultDataFolder();
// The user's profile folder (home) with a trailing "/".
QString ProfileFolder();
// The folder of the running executable with a trailing "/".
QString ExecutableFolder();
// The folders an installed program keeps its data files in, each with a
// trailing "/", in the order they are looked in: "../share/quorvelstange/"
// from `executableFolder` (the prefix it was installed under), then
// "quorvelstange/" in $XDG_DATA_HOME (or ~/.local/share) and in each folder of
// $XDG_DATA_DIRS (or /usr/local/share and /usr/share).
QStringList ProgramDataFolders(const QString& executableFolder);
// The folders the display fonts are looked for in, in that order: "res/"
// beside the executable (a build), then "fonts/" in each program data folder.
QStringList DisplayFontFolders(const QString& executableFolder);
// The display font file `name` in the first of the running executable's font
// folders that holds it; empty when none does.
QString DisplayFontFile(const QString& name);
// The program data file `name` in the first program data folder of the running
// executable that holds it; empty when none does.
QString ProgramDataFile(const QString& name);

// The file `name` in `folder` as it is spelled there, matched without regard
// to case (tables are found whatever their case); empty when there is none.
QString FindFileNoCase(const QString& folder, const QString& name);

} // namespace qv
