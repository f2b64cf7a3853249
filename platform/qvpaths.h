#pragma once
// Where the program keeps its files. QUORVEL_DATA_DIR replaces the data folder
// (tests and portable set-ups); otherwise $XDG_DATA_HOME or ~/.local/share
// plus "/Ordan/QV/".
#include <QString>

namespace qv {

// The data folder with a trailing "/"; created when missing.
QString DataFolder();
// The user's profile folder (home) with a trailing "/".
QString ProfileFolder();
// The folder of the running executable with a trailing "/".
QString ExecutableFolder();

} // namespace qv
