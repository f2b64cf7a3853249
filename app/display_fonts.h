#pragma once
// The digital fonts of the stopwatch displays, shipped in res/ beside the
// executable: registered for this session at the first show, removed at close.
#include <QString>

struct TMeasurementSettings;

// Registers the font at `relative` below the executable's folder, then writes
// `settings` to app.ini; false when that write failed.
bool RegisterDisplayFont(const QString& relative, const TMeasurementSettings& settings);
// Registers `ttf`; `result` is the file when it took, else empty.
void RegisterFont(const QString& ttf, QString& result);
bool RemoveFont(const QString& path);
