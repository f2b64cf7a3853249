// The group lists: "alle" and every group name.
#include "app/group_list.h"

#include "app/data_module.h"
#include "app/resource_strings.h"

#include <QComboBox>
#include <QSignalBlocker>

void FillGroupList(QComboBox* list, const TDataModule* data)
{
    if (!list || list->isEditable())
        return;  // only drop-down lists
    // Signals stay blocked until return, so clearing, refilling and reselecting emit no index
    // changes to listeners.
    QSignalBlocker block(list);
    list->clear();
    list->addItem(SAlle());
    if (data && data->Groups->Active()) {
        qv::TQuery* groups = data->Groups;
        // Walks the group table from its first record, so the names follow table order.
        for (groups->First(); !groups->Eof(); groups->Next())
            list->addItem(groups->FieldByName(QStringLiteral("Bezeichnung"))->AsString());
    }
    list->setCurrentIndex(0);
}
