#pragma once
// The digital fonts of the stopwatch displays, shipped in res/ beside the
// executable: registered for this session at the first show, removed at close.
#include <QString>

// Registers the font at `relative` below the executable's folder; false when
// writing app.ini afterwards failed.
bool RegisterDisplayFont(const QString& relative);
// Registers `ttf`; `result` is the file when it took, else empty.
void RegisterFont(const QString& ttf, QString& result);
bool RemoveFont(const QString& path);
