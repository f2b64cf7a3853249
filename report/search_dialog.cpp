#include "report/search_dialog.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

std::vector<QPointer<QObject>>& DataModules()
{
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

void RegisterBRDataModule(QObject* module)
{
    auto& list = DataModules();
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
