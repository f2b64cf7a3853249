#pragma once
// What a fuzz target over the application's readers needs around it: an
// offscreen application object, a data folder of its own that lives as long
// as the process, message boxes and beeps answered without a user, and Qt's
// own warnings kept quiet so that the fuzzer's output stays readable.
#include <QByteArray>
#include <QString>

namespace qvfuzz {

// Creates the application object and the data folder on the first call;
// every later call does nothing. Returns the data folder, ending with "/".
const QString& FuzzApplication();

// Replaces the file `name` in the data folder with `bytes`; its full path.
QString PutFile(const QString& name, const QByteArray& bytes);

} // namespace qvfuzz
