#pragma once
// Small services of the previews and the expression builder:
//  - CollectDataSets: the datasets a form (and the registered data modules)
//    offers to expressions, by component name.
#include "platform/dataset_read.h"

#include <QString>
#include <vector>

class QObject;

struct TBRDataSetEntry {
    QString name;              // the dataset's component name
    qv::DataSetRead* dataSet;
};
using TBRDataSetEntries = std::vector<TBRDataSetEntry>;

// Data modules offer their datasets to every form's expressions. A module is
// forgotten when it is destroyed; registering twice lists it once.
void RegisterBRDataModule(QObject* module);
std::vector<QObject*> BRDataModules();

// The datasets among the owner's children, walking into its widgets depth
// first; then, with data modules, the datasets directly owned by each
// registered module (one level).
TBRDataSetEntries CollectDataSets(const QObject* owner, bool withDataModules);
