#pragma once
// The messages about table files of the data folder that cannot be opened:
// which file, what is missing meanwhile, and what the user can do about it.
#include "app/data_module.h"

#include <QString>
#include <vector>

// What to do about damaged or unreadable table files, and where they are.
QString TableFileHelp(bool several, const QString& dataFolder);
// The start-up message for tables that could not be opened: which file, what
// is missing meanwhile, what to do, then the engine's own texts.
QString TableFaultText(const std::vector<TDataModule::TTableFault>& faults, const QString& dataFolder);
