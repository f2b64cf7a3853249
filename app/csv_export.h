#pragma once
// CSV export of the stored runs: one athlete's runs, or the runs of every
// athlete in the (filtered) athlete list. The main window's export actions
// call these with the data module and the save dialog.
#include "app/data_module.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

// Asks for the target file; an empty name means the user cancelled.
using TCsvFileChooser = std::function<QString()>;

// The save dialog: "CSV(Trennzeichen-getrennt)(*.csv)", default suffix csv,
// starting where the last CSV file went (save_folders.h); an existing file is
// replaced without a question.
TCsvFileChooser CsvSaveDialog(QWidget* parent);

// The runs of the athlete selected in the athlete list (only runs with Nummer > 0).
// Nothing is written when the chooser is cancelled; a file error raises.
void ExportAthleteCsv(TDataModule& dm, const TCsvFileChooser& chooseFile);

// Every athlete of the athlete list in its order with all their runs. The grids'
// data sources are disabled while the lists move and enabled again in every
// case; afterwards the athlete list is on its first row.
void ExportGroupCsv(TDataModule& dm, const std::vector<qv::TDataSource*>& gridSources,
                    const TCsvFileChooser& chooseFile);

// One run line of the run list's current row (written with the current decimal separator).
QString CsvRunLine(const qv::TQuery& runs);

// Writes the lines as UTF-8 with a byte-order mark, each ended by CR LF.
// The file appears whole or not at all; failures raise qv::Exception.
void SaveCsvLines(const QStringList& lines, const QString& fileName);
