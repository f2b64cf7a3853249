#pragma once
// The group lists of the main window's filter, the athlete editor and the
// print window: "alle" and then every group name in table order.
class QComboBox;
class TDataModule;

// Fills a drop-down list anew and selects "alle"; an editable list is left
// alone. Without an open group table the list holds "alle" only.
void FillGroupList(QComboBox* list, const TDataModule* data);
