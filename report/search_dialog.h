#pragma once
// Small services of the previews and the expression builder:
//  - TSearchDlg: asks for the text to look for on the pages of a preview.
//  - SearchMetafileText: whether a stored page shows a text.
//  - CollectDataSets: the datasets a form (and the registered data modules)
//    offers to expressions, by component name.
#include "platform/dataset_read.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QCheckBox;
class QLineEdit;
class QObject;
class TBRMetafile;
class TBRPrinter;

class TSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSearchDlg(QWidget* owner = nullptr);

    // True unless "Search" closed the dialog.
    bool Cancelled() const { return cancelled_; }
    QString SearchText() const;
    bool MatchCase() const;
    QLineEdit* TextEdit() const { return edit_; }
    QCheckBox* MatchCaseBox() const { return matchCase_; }

private:
    bool cancelled_ = true;
    QLineEdit* edit_;
    QCheckBox* matchCase_;
};

// True when one text record of the page (a text call of the report) contains
// `text`, compared by whole characters; without match case letters compare
// without regard to case. A text split over two records is not found, and an
// empty text is found nowhere. One search runs at a time: a second caller
// waits (on the UI thread processing events) until the first has finished.
bool SearchMetafileText(const QString& text, const TBRMetafile& page, bool matchCase);

// The numbers of the printer's stored pages that show `text`, in order; each
// page is fetched, searched and released in turn.
std::vector<int> SearchPages(TBRPrinter& printer, const QString& text, bool matchCase);
// The result lines of a search: "Page n" per page, or "No matching text".
QStringList SearchResultLines(const std::vector<int>& pages);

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
