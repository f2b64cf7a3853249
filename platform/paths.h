#pragma once
// Where the program keeps its files. QUORVEL_DATA_DIR replaces the data folder
// (tests and portable set-ups); otherwise $XDG_DATA_HOME or ~/.local/share
// plus "/Ordan/QV/".
#include <QString>

namespace qv {

// The data folder with a trailing "/"; created when missing.
QString DataFolder();
// The data folder without QUORVEL_DATA_DIR, with a trailing "/"; not created.
QString DefaultDataFolder();
// The user's profile folder (home) with a trailing "/".
QString ProfileFolder();
// The folder of the running executable with a trailing "/".
QString ExecutableFolder();
// The folder of the display fonts with a trailing "/": "res/" beside the
// executable in a build, else "../share/quorvelstange/fonts/" from it, where
// an installed program has them.
QString DisplayFontFolder();

// The file `name` in `folder` as it is spelled there, matched without regard
// to case (tables are found whatever their case); empty when there is none.
QString FindFileNoCase(const QString& folder, const QString& name);

} // namespace qv
