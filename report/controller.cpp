/*
 * Runs the data-driven middle of a report through the calls Setup, Prepare, Execute and Unprepare.
 * Setup rebuilds the before_, after_ and groups_ lists by scanning for nested controllers and
 * groups whose Master is this controller's identity. Prepare readies the nested controllers and
 * each group's evaluator. TBRController::Execute walks the records, compares group values after
 * each record, and prints the group footers and then headers around the detail band and the nested
 * controllers. Notification prunes every stored pointer when a component is removed, so the lists
 * never keep a removed item.
 */
#include "report/controller.h"

#include "platform/application.h"
#include "platform/convert.h"
#include "platform/dataset.h"
#include "report/band_report.h"
#include "report/printable.h"
#include "report/resource_strings.h"

#include <algorithm>

// ---- TBRCustomController ----

TBRCustomController::TBRCustomController(TBRComponent* owner) : TBRComponent(owner), identity_(this) {}

TBRCustomController::~TBRCustomController()
{
    // Marks the controller as going away before anything else, so scans that test Destroying, such
    // as ScanForNested and AddBand, pass over it during teardown.
    BeginDestroy();
    if (dataSet_)
        dataSet_->RemoveWatcher(this);
}

bool TBRCustomController::SetMaster(TBRComponent* master)
{
    // A refused kind leaves master_ as it was and returns false.
    if (master && !dynamic_cast<TBandRep*>(master) && !dynamic_cast<TBRCustomController*>(master)
        && !dynamic_cast<TBRControllerBand*>(master))
        return false;
    master_ = master;
    if (master)
        FreeNotification(master);
    return true;
}

void TBRCustomController::SetDataSet(qv::DataSetRead* ds)
{
    // Moves the watcher registration from the old data set to the new one; DataSetDestroyed clears
    // dataSet_ if the watched set is destroyed first.
    qv::SwitchWatchedDataSet(this, dataSet_, ds);
}

void TBRCustomController::DataSetDestroyed(qv::DataSetRead* ds)
{
    if (ds == dataSet_)
        dataSet_ = nullptr;
}

void TBRCustomController::SetBand(TBRCustomBand*& slot, TBRCustomBand* band)
{
    slot = band;
    if (band)
        FreeNotification(band);
}

void TBRCustomController::Notification(TBRComponent* component, TBROperation operation)
{
    TBRComponent::Notification(component, operation);
    // Only removals matter; every field and list that may hold the removed component drops it.
    if (operation != opRemove)
        return;
    if (component == master_)
        master_ = nullptr;
    // The identity falls back to the controller itself rather than to null, so MasterIdentity
    // never returns null.
    if (component == identity_ && identity_ != this)
        identity_ = this;
    if (component == detailBand_)
        detailBand_ = nullptr;
    if (component == headerBand_)
        headerBand_ = nullptr;
    if (component == footerBand_)
        footerBand_ = nullptr;
    std::erase(before_, component);
    std::erase(after_, component);
    std::erase(groups_, component);
    std::erase(clients_, component);
}

TBREvValue TBRCustomController::GetValue() const
{
    // The base controller has no value of its own, so its variable receives an error value.
    return TBREvValue::Error(QString::fromUtf8(SBRControllerNoValue));
}

void TBRCustomController::UpdateVariable()
{
    // variable_ is set only between Prepare and Unprepare, so this does nothing outside a run.
    if (variable_)
        TBREvEnvironment::SetConstantValue(variable_, GetValue());
}

void TBRCustomController::ScanForNested(TBRComponent* owner)
{
    if (!owner)
        return;
    for (TBRComponent* c : owner->OwnedComponents()) {
        if (c->Destroying())
            continue;
        TBRCustomController* nested = dynamic_cast<TBRCustomController*>(c);
        TBRComponent* master = nested ? nested->Master() : nullptr;
        // A controller band stands for its controller, and the band's Master, not the
        // controller's, decides whether it nests here.
        if (auto* band = dynamic_cast<TBRControllerBand*>(c)) {
            nested = band->Controller();
            master = band->Master();
        }
        // The nested != this test keeps a controller out of its own lists. Setup then runs on the
        // nested controller, so it builds its own lists in turn.
        if (nested && nested != this && master && master == identity_) {
            nested->SetParentReport(report_);
            (nested->PrintBefore() ? before_ : after_).push_back(nested);
            nested->FreeNotification(this);
            nested->Setup();
        } else if (auto* group = dynamic_cast<TBRGroup*>(c); group && group->Master() == identity_) {
            groups_.push_back(group);
            group->SetParentReport(report_);
            FreeNotification(group);
        }
    }
}

void TBRCustomController::Setup()
{
    if (Destroying())
        return;
    before_.clear();
    after_.clear();
    groups_.clear();
    // Nested items sit beside the master identity (owned by its owner) or on it.
    TBRComponent* beside = identity_ == this ? Owner() : identity_->Owner();
    ScanForNested(beside);
    // The identity is scanned as well when it is a different component, so items owned by the
    // identity are found; when the two are the same, the second scan is skipped and nothing is
    // added twice.
    if (identity_ != beside)
        ScanForNested(identity_);
    // Virtual; the base version does nothing, and TBRController adds its data set to the report's
    // list.
    RegisterDataSet();
}

void TBRCustomController::Prepare()
{
    // Clients are cleared at every run, so printables must register again after Prepare.
    clients_.clear();
    for (TBRCustomController* c : before_)
        c->Prepare();
    for (TBRCustomController* c : after_)
        c->Prepare();
    // Each group's evaluator gets the report's data sets and functions before it compiles its
    // Expression; resetting HasValue makes the first CheckGroup count as a change.
    for (TBRGroup* g : groups_) {
        TBREvaluator& ev = g->Evaluator();
        if (report_) {
            ev.SetDataSets(report_->DataSets());
            ev.SetEnvironment(&report_->Functions());
        }
        ev.Prepare(g->Expression);
        g->HasValue = false;
        g->HeaderPage = 1;
    }
    // The variable is the report's constant named after the owner, or null when there is no
    // report, no owner or no such constant.
    variable_ = report_ && Owner() ? report_->Functions().ConstantElement(Owner()->Name()) : nullptr;
}

void TBRCustomController::Unprepare()
{
    for (TBRCustomController* c : before_)
        c->Unprepare();
    for (TBRCustomController* c : after_)
        c->Unprepare();
    for (TBRGroup* g : groups_)
        g->Evaluator().Release();
    variable_ = nullptr;
}

void TBRCustomController::Execute()
{
    // The base controller prints nothing of its own; an empty print only runs its nested
    // controllers.
    if (PrintIfEmpty)
        PrintEmpty();
}

void TBRCustomController::RunBefore()
{
    for (TBRCustomController* c : before_)
        c->Execute();
}

void TBRCustomController::RunAfter()
{
    for (TBRCustomController* c : after_)
        c->Execute();
}

void TBRCustomController::PrintEmpty()
{
    RunBefore();
    RunAfter();
}

void TBRCustomController::AddBandsToReport(std::vector<TBRCustomBand*>&) {}

void TBRCustomController::AddBand(std::vector<TBRCustomBand*>& order, TBRCustomBand* band)
{
    // A child of a band already listed is listed with it, so stopping at the
    // first band already there also stops a chain that meets itself.
    for (TBRCustomBand* b = band; b && !b->Destroying(); b = b->ChildBand()) {
        if (std::find(order.begin(), order.end(), b) != order.end())
            return;
        order.push_back(b);
    }
}

void TBRCustomController::PrintBand(TBRCustomBand* band)
{
    if (report_)
        report_->PrintBand(band);
}

bool TBRCustomController::CheckGroup(TBRGroup& group)
{
    TBREvValue v = group.Evaluator().Evaluate();
    // The first value after a reset always counts as a change, so the first record prints every
    // group header.
    if (!group.HasValue) {
        group.LastValue = v;
        group.HasValue = true;
        return group.Changed = true;
    }
    const TBREvValue& last = group.LastValue;
    // A change of kind is a change even for equal numbers; for example, Integer 3 followed by
    // Float 3.0 counts as changed.
    bool changed = v.Kind != last.Kind;
    if (!changed) {
        switch (v.Kind) {
        case TBREvKind::Integer: changed = v.IntValue != last.IntValue; break;
        case TBREvKind::Float: changed = v.FloatValue != last.FloatValue; break;
        case TBREvKind::String: changed = v.Text != last.Text; break;
        case TBREvKind::Boolean: changed = v.BoolValue != last.BoolValue; break;
        case TBREvKind::Error: break; // two errors count as equal
        }
    }
    // LastValue is replaced only on a change; an equal value leaves it as stored.
    if (changed)
        group.LastValue = v;
    return group.Changed = changed;
}

void TBRCustomController::ReevaluateFrom(size_t first)
{
    // Inner groups restart whenever an outer one changes.
    for (size_t i = first; i < groups_.size(); ++i) {
        TBRGroup& g = *groups_[i];
        g.LastValue = g.Evaluator().Evaluate();
        g.Changed = g.HasValue = true;
    }
}

bool TBRCustomController::CheckGroups()
{
    // Stops at the outermost group that changed. Groups before it keep Changed false from their
    // own checks, and every group after it is forced to Changed. For example, with groups A, B and
    // C where only B changes, A stays unchanged and B and C are changed.
    for (size_t i = 0; i < groups_.size(); ++i)
        if (CheckGroup(*groups_[i])) {
            ReevaluateFrom(i + 1);
            return true;
        }
    return false;
}

void TBRCustomController::PrintGroupHeaders()
{
    for (TBRGroup* g : groups_)
        if (g->Changed) {
            // The group is itself a band and prints as its own header; HeaderPage records the page
            // so ReprintGroupHeaders can tell when a new page has begun.
            PrintBand(g);
            g->InGroup = true;
            g->HeaderPage = report_ ? report_->PageNumber() : 1;
        }
}

void TBRCustomController::PrintGroupFooters()
{
    // Walks the groups in reverse, so inner footers print before outer ones; a group without a
    // footer band is still marked as closed.
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        if ((*it)->Changed) {
            if ((*it)->FooterBand())
                PrintBand((*it)->FooterBand());
            (*it)->InGroup = false;
        }
}

void TBRCustomController::ReprintGroupHeaders()
{
    // A group that already changed means new headers print for this record anyway, so nothing is
    // reprinted.
    if (std::any_of(groups_.begin(), groups_.end(), [](TBRGroup* g) { return g->Changed; }))
        return;
    for (TBRCustomController* c : before_)
        c->ReprintGroupHeaders();
    const int page = report_ ? report_->PageNumber() : 1;
    for (size_t i = 0; i < groups_.size(); ++i) {
        TBRGroup& g = *groups_[i];
        // A group reprints only if it asks for it, is open, and began on another page. For
        // example, a group opened on page 2 while the page is now 3 qualifies. The outermost such
        // group forces the groups inside it, and PrintGroupHeaders prints them all, so the loop
        // stops there.
        g.Changed = g.ReprintOnNewPage && g.InGroup && page != g.HeaderPage;
        if (g.Changed) {
            g.HeaderPage = page;
            ReevaluateFrom(i + 1);
            PrintGroupHeaders();
            break;
        }
    }
    for (TBRCustomController* c : after_)
        c->ReprintGroupHeaders();
}

void TBRCustomController::RegisterClient(TBRPrintable* client)
{
    if (!client)
        return;
    // No duplicate check: a client registered twice is notified twice.
    clients_.push_back(client);
    FreeNotification(client);
}

void TBRCustomController::NotifyClients()
{
    // Iterates a copy, so a Notification that erases a client during Notify cannot invalidate the
    // loop.
    for (TBRPrintable* p : std::vector<TBRPrintable*>(clients_))
        p->Notify(this, ncRecordProcessed);
}

// ---- TBRController ----

bool TBRController::HasData() const
{
    return DataSet() && DataSet()->Active();
}

void TBRController::AskForData(bool& more)
{
    // more starts false, so a missing handler, or a handler that leaves it alone, ends the loop.
    more = false;
    if (OnNeedData)
        OnNeedData(MasterIdentity(), more);
}

void TBRController::Prepare()
{
    TBRCustomController::Prepare();
    queryParameters_ = false;
    auto* query = dynamic_cast<qv::TQuery*>(DataSet());
    TBandRep* report = ParentReport();
    if (!query || !report)
        return;
    // The flag is set when any parameter name is found in the report's Functions.
    for (int i = 0; i < query->Params.Count(); ++i)
        if (report->Functions().IndexOf(query->Params[i].Name()) >= 0)
            queryParameters_ = true;
}

namespace {

// Sets the parameter from a variable's value when the value's kind fits the
// parameter's type; other combinations leave the parameter as it was. A
// parameter of no declared type takes the value with its own kind.
void SetParameter(qv::TParam& p, const TBREvValue& v)
{
    using qv::FieldKind;
    switch (p.DataType) {
    case FieldKind::Unknown:
        if (v.Kind == TBREvKind::String)
            p.SetAsString(v.Text);
        else if (v.Kind == TBREvKind::Integer)
            p.SetAsInteger(v.IntValue);
        else if (v.Kind == TBREvKind::Float)
            p.SetAsFloat(v.FloatValue);
        else if (v.Kind == TBREvKind::Boolean)
            p.SetAsBoolean(v.BoolValue);
        break;
    case FieldKind::String:
    case FieldKind::Memo:
        if (v.Kind == TBREvKind::String)
            p.SetAsString(v.Text);
        break;
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
        if (v.Kind == TBREvKind::Integer)
            p.SetAsInteger(v.IntValue);
        break;
    case FieldKind::Boolean:
        if (v.Kind == TBREvKind::Boolean)
            p.SetAsBoolean(v.BoolValue);
        break;
    case FieldKind::Float:
    case FieldKind::Currency:
        if (v.Kind == TBREvKind::Float)
            p.SetAsFloat(v.FloatValue);
        break;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime: {
        if (v.Kind != TBREvKind::String)
            break;
        QDate d;
        QTime t;
        QDateTime dt;
        // Conversion uses only the parser that matches the parameter's type; text that fails to
        // parse leaves the parameter unchanged, and a date alone gets midnight as its time.
        if (p.DataType == FieldKind::Date && qv::TryStrToDate(v.Text, d))
            p.SetAsDateTime(qv::ToTDateTime(QDateTime(d, QTime(0, 0))));
        else if (p.DataType == FieldKind::Time && qv::TryStrToTime(v.Text, t))
            p.SetAsDateTime(qv::ToTDateTime(QDateTime(QDate(1899, 12, 30), t)));
        else if (p.DataType == FieldKind::DateTime && qv::TryStrToDateTime(v.Text, dt))
            p.SetAsDateTime(qv::ToTDateTime(dt));
        break;
    }
    default:
        break;
    }
}

} // namespace

void TBRController::RefreshQueryParameters()
{
    auto* query = dynamic_cast<qv::TQuery*>(DataSet());
    TBandRep* report = ParentReport();
    if (!query || !report)
        return;
    // The values come from the generating thread's expressions; the query
    // itself is reopened on the thread that owns it.
    TBREvEnvironment& functions = report->Functions();
    // Values are copied out before the thread switch. `values` and `query` are captured by
    // reference, so they must stay alive until the lambda has run.
    std::vector<std::pair<QString, TBREvValue>> values;
    for (int i = 0; i < query->Params.Count(); ++i) {
        const QString& name = query->Params[i].Name();
        if (functions.IndexOf(name) < 0)
            continue;
        TBREvValue v;
        functions.VariableValue(name, v);
        values.emplace_back(name, v);
    }
    report->RunOnReportThread([&] {
        // Closing before the parameters are set and opening afterwards makes the query run again
        // with the new values.
        query->Close();
        for (const auto& [name, v] : values)
            if (qv::TParam* p = query->Params.FindParam(name))
                SetParameter(*p, v);
        query->Open();
    });
}

void TBRController::Execute()
{
    // Resetting HasValue lets the first CheckGroup of this run open every group.
    for (TBRGroup* g : Groups())
        g->HasValue = false;
    TBandRep* report = ParentReport();
    const bool hasData = HasData();
    // With neither an active data set nor a handler, or with no report, only the empty print can
    // happen.
    if ((!hasData && !OnNeedData) || !report) {
        if (PrintIfEmpty)
            PrintEmpty();
        return;
    }
    qv::DataSetRead* ds = DataSet();
    // True only when this controller walks the report's own data set, which is the only case that
    // drives record count and progress.
    const bool reportData = hasData && ds == report->DataSet();
    bool more = true;
    if (!hasData) {
        // The first call starts from true, the later ones from false.
        OnNeedData(MasterIdentity(), more);
    } else {
        if (queryParameters_)
            RefreshQueryParameters();
        ds->First();
        // Eof right after First means the data set has no record.
        more = !ds->Eof();
        // Only the report's own walk sets the count its progress divides by.
        if (reportData)
            report->SetRecordCount(ds->RecordCount());
        if (!more && PrintIfEmpty)
            PrintEmpty();
    }
    SetDetailNumber(0);
    if (DetailBand())
        DetailBand()->SetBandController(this);
    // With no record, the header, footer and group bands below are not printed here; PrintEmpty
    // has already covered the empty case.
    if (!more)
        return;

    // Only the controller whose identity is the report itself prints the column header and sets
    // the header-just-printed flag.
    const bool ownController = MasterIdentity() == report;
    qv::ProcessMessagesOnUiThread();
    if (report->Cancelled())
        return;
    if (HeaderBand()) {
        PrintBand(HeaderBand());
        if (ownController)
            report->SetHeaderJustPrinted(true);
    }
    // The column header prints on the first page, where the page number is 0 or 1, or on every run
    // in append mode.
    if ((report->PageNumber() < 2 || report->AppendMode()) && ownController) {
        TBRCustomBand* columnHeader = report->BandOfType(rbColumnHeader);
        if (columnHeader && columnHeader->Enabled()) {
            PrintBand(columnHeader);
            report->SetHeaderJustPrinted(true);
        }
    }
    // All HasValue flags are false here, so the first group changes and forces every group after
    // it, and the first pass prints every header.
    CheckGroups();
    while (more) {
        qv::ProcessMessagesOnUiThread();
        if (report->Cancelled())
            return; // no group footers, no footer band
        SetDetailNumber(DetailNumber() + 1);
        PrintGroupHeaders();
        RunBefore();
        PrintBand(DetailBand());
        RunAfter();
        if (hasData) {
            ds->Next();
            more = !ds->Eof();
        } else {
            AskForData(more);
        }
        // Compares the values of the record just reached with the stored ones. On a change, the
        // closing groups print their footers here and their headers on the next pass. Records
        // fetched through OnNeedData cannot step back, so their footers see the new record.
        if (CheckGroups()) {
            // The footers see the last record of their group.
            if (hasData)
                ds->Prior();
            PrintGroupFooters();
            if (hasData)
                ds->Next();
        }
        // Integer percent; for example, 25 records out of 200 report 12.
        if (reportData && report->RecordCount() != 0)
            report->ReportProgress(DetailNumber() * 100 / report->RecordCount());
    }
    // Every group whose value did not change at the last record closes now.
    for (TBRGroup* g : Groups())
        g->Changed = !g->Changed;
    // Footers of groups that changed at the last check were already printed inside the loop, so
    // they are skipped here.
    PrintGroupFooters();
    if (FooterBand()) {
        // Page 0 means no page has been started yet.
        if (report->PageNumber() == 0)
            report->NewPage();
        // A footer taller than the space left moves to a new column instead of being split.
        if (FooterBand()->Size().Height() > report->AvailableSpace())
            report->NewColumn();
        PrintBand(FooterBand());
    }
}

void TBRController::PrintEmpty()
{
    // One pass of the loop's bands with no record and no group bands.
    PrintBand(HeaderBand());
    RunBefore();
    PrintBand(DetailBand());
    RunAfter();
    PrintBand(FooterBand());
}

void TBRController::AddBandsToReport(std::vector<TBRCustomBand*>& order)
{
    // Mirrors the order of Execute: header, group headers outer first, the before controllers,
    // detail, the after controllers, group footers inner first, then footer.
    AddBand(order, HeaderBand());
    for (TBRGroup* g : Groups())
        AddBand(order, g);
    for (TBRCustomController* c : BeforeList())
        c->AddBandsToReport(order);
    AddBand(order, DetailBand());
    for (TBRCustomController* c : AfterList())
        c->AddBandsToReport(order);
    for (auto it = Groups().rbegin(); it != Groups().rend(); ++it)
        AddBand(order, (*it)->FooterBand());
    AddBand(order, FooterBand());
}

void TBRController::RegisterDataSet()
{
    TBandRep* report = ParentReport();
    // Registers only while the report is not Ready, has a data set list, and this controller has
    // an active data set; a set already in the list is not added again.
    if (!report || report->Ready() || !report->DataSets() || !HasData())
        return;
    TBRDataSetList& list = *report->DataSets();
    if (std::find(list.begin(), list.end(), DataSet()) == list.end())
        list.push_back(DataSet());
}
