#pragma once
// The messages about table files of the data folder that cannot be opened:
// which file, what is missing meanwhile, and what the user can do about it.
#include "app/data_module.h"

#include <QString>
#include <QStringList>
#include <vector>

// What to do about the damaged or unreadable table `files` (names in the data
// folder), and where they are: restoring from the folder "Backup" is offered
// for the files it holds a copy of, moving them away for every file.
QString TableFileHelp(const QStringList& files, const QString& dataFolder);
// The start-up message for tables that could not be opened: which file, what
// is missing meanwhile, what to do, then the engine's own texts.
QString TableFaultText(const std::vector<TDataModule::TTableFault>& faults, const QString& dataFolder);
