#pragma once
// Where the save dialogs of the PDF export and the CSV export start: the
// folder the user last saved that kind of file in, kept in app.ini (section
// "Ordner"), else the user's documents folder, else the home folder; never
// the working directory.
#include <QString>

enum class TSaveKind { Pdf, Csv };

// The folder a save dialog for `kind` opens in; it exists.
QString SaveFolder(TSaveKind kind);
// Keeps the folder of `fileName` for the next dialog of `kind`. A failed
// write of app.ini is not worth a message: the next dialog starts elsewhere.
void RememberSaveFolder(TSaveKind kind, const QString& fileName);
