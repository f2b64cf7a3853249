/*
 * Implements the preview's text search and the lookup of datasets for expressions. TSearchDlg
 * collects the text and the match-case choice. SearchPages fetches each stored page of a printer
 * and hands it to SearchMetafileText, which scans the page's text records while holding a
 * process-wide flag, so only one search runs at a time. SearchResultLines turns the matching page
 * numbers into display lines. A registry of data modules, held as guarded pointers, feeds
 * CollectDataSets, which walks an owner's children and then each module's direct children for
 * datasets.
 */
#include "report/search_dialog.h"

#include "report/canvas.h"
#include "report/printer.h"
#include "report/resource_strings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_searching{false};

// Holds the process-wide search flag; waits while another search has it.
class SearchTurn {
public:
    SearchTurn()
    {
        // exchange returns the old value, so the loop ends only for the caller that found the flag
        // false. On the UI thread each round processes events for up to 10 ms so windows stay
        // responsive; other threads sleep 1 ms.
        while (g_searching.exchange(true)) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Released on scope exit, also when the page walk throws, so a waiting search can go on.
    ~SearchTurn() { g_searching = false; }
    SearchTurn(const SearchTurn&) = delete;
    SearchTurn& operator=(const SearchTurn&) = delete;
};

std::vector<QPointer<QObject>>& DataModules()
{
    // QPointer entries become null when their module is destroyed; they are pruned at the next
    // registration and skipped when read.
    static std::vector<QPointer<QObject>> modules;
    return modules;
}

// The datasets among `parent`'s children, and those of its widgets, depth first.
void WalkChildren(const QObject* parent, TBRDataSetEntries& out, bool intoWidgets)
{
    for (QObject* child : parent->children()) {
        if (auto* ds = dynamic_cast<qv::DataSetRead*>(child))
            out.push_back({ds->Name(), ds});
        if (intoWidgets && child->isWidgetType())
            WalkChildren(child, out, true);
    }
}

} // namespace

TSearchDlg::TSearchDlg(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QString::fromUtf8(SBRSearchCaption));
    auto* v = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(SBRSearchFor)));
    edit_ = new QLineEdit;
    edit_->setMinimumWidth(220);
    row->addWidget(edit_, 1);
    v->addLayout(row);
    matchCase_ = new QCheckBox(QString::fromUtf8(SBRSearchMatchCase));
    v->addWidget(matchCase_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* search = new QPushButton(QString::fromUtf8(SBRSearchButton));
    auto* cancel = new QPushButton(QString::fromUtf8(SBRCancel));
    search->setDefault(true);
    buttons->addWidget(search);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    connect(search, &QPushButton::clicked, this, [this] {
        // Cleared only here; Cancel, Escape or closing the window all leave it true.
        cancelled_ = false;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    edit_->setFocus();
}

QString TSearchDlg::SearchText() const
{
    return edit_->text();
}

bool TSearchDlg::MatchCase() const
{
    return matchCase_->isChecked();
}

bool SearchMetafileText(const QString& text, const TBRMetafile& page, bool matchCase)
{
    // Returns before taking the turn, so an empty text never waits on another search.
    if (text.isEmpty())
        return false;
    SearchTurn turn;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool found = false;
    page.ForEachRecord([&](uint16_t type, const char* payload, int size) {
        QString s;
        // ForEachRecord still visits every record after a hit; the found check only skips
        // extracting their text.
        if (!found && TBRMetafile::RecordText(type, payload, size, s))
            found = s.contains(text, cs);
    });
    return found;
}

std::vector<int> SearchPages(TBRPrinter& printer, const QString& text, bool matchCase)
{
    std::vector<int> found;
    // Pages are numbered from 1. A page that GetPage does not return is skipped, and each page is
    // released when its iteration ends.
    for (int n = 1; n <= printer.PageCount(); ++n)
        if (std::unique_ptr<TBRMetafile> page = printer.GetPage(n); page && SearchMetafileText(text, *page, matchCase))
            found.push_back(n);
    return found;
}

QStringList SearchResultLines(const std::vector<int>& pages)
{
    QStringList lines;
    for (int n : pages)
        lines << QString::fromUtf8(SBRSearchPage) + QString::number(n);
    if (lines.isEmpty())
        lines << QString::fromUtf8(SBRSearchNoMatch);
    return lines;
}

void RegisterBRDataModule(QObject* module)
{
    auto& list = DataModules();
    // Destroyed modules are dropped first, so the list does not keep growing with null entries.
    std::erase_if(list, [](const QPointer<QObject>& p) { return p.isNull(); });
    for (const QPointer<QObject>& p : list)
        if (p == module)
            return;
    list.emplace_back(module);
}

std::vector<QObject*> BRDataModules()
{
    std::vector<QObject*> out;
    for (const QPointer<QObject>& p : DataModules())
        if (p)
            out.push_back(p.data());
    return out;
}

TBRDataSetEntries CollectDataSets(const QObject* owner, bool withDataModules)
{
    TBRDataSetEntries out;
    if (owner)
        WalkChildren(owner, out, true);
    if (withDataModules)
        for (QObject* module : BRDataModules())
            if (module != owner)
                WalkChildren(module, out, false);
    return out;
}
