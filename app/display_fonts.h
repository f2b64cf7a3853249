#pragma once
// The digital fonts of the stopwatch displays, shipped in res/ beside the
// executable of a build and in the data folder of an installed program:
// registered for this session at the first show, removed at close.
#include <QString>

class QFont;
struct TMeasurementSettings;

// Registers the display font file `name` from the first folder that holds it
// (res/ beside the executable, then the program's data folders), then writes
// `settings` to app.ini; false when that write failed. `registered` is the
// file registered, empty when none was found or taken.
bool RegisterDisplayFont(const QString& name, const TMeasurementSettings& settings, QString& registered);
// Registers `ttf`; `result` is the file when it took, else empty.
void RegisterFont(const QString& ttf, QString& result);
bool RemoveFont(const QString& path);

// With QUORVEL_FONT_REPORT naming a file, writes into it the families the
// stopwatch and the spectators' clock draw in ("stopwatch=...", "clock=..."),
// as the font database resolves them: how a test sees which fonts an
// installed program found. Does nothing without the variable.
void ReportDisplayFonts(const QFont& stopwatch, const QFont& clock);
