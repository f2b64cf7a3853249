/*
 * Implements the report bands: naming of band types and new components, zoom handed down the
 * control tree, chains of child and linked bands, group and controller masters, height
 * pre-calculation, and growth while printing. A band finds its child by scanning the report's band
 * list, not through a stored pointer. Each stored reference to another component is registered
 * with FreeNotification and cleared in Notification on opRemove. SetParentReport hands the report
 * down to the band's size and printables; a controller band also hands it to its controller and
 * then registers its variable. SetName must unregister the variable under the old name before the
 * rename and register it again after.
 */
#include "report/bands.h"

#include "platform/round.h"
#include "report/band_report.h"
#include "report/controller.h"
#include "report/printable.h"
#include "report/resource_strings.h"

#include <algorithm>

QString BRBandTypeName(TBRBandType t)
{
    // The enum value indexes the table directly, so t must be a valid TBRBandType.
    return QString::fromUtf8(SBRBandTypeNames[t]);
}

QString BRBandTypeComponentName(TBRBandType t)
{
    return QString::fromUtf8(SBRBandTypeComponentNames[t]);
}

TBRComponent* BROwnerForNew(TBRComponent* beside)
{
    // A band made beside an owned component gets that same owner, so the new band becomes its
    // sibling.
    return beside->Owner() ? beside->Owner() : beside;
}

QString BRUniqueComponentName(const TBRComponent* owner, const QString& stem)
{
    // Counting has no upper bound and stops at the first free number: with TitleBand1 taken, the
    // stem "TitleBand" gives TitleBand2. With no owner, the result is always the stem plus 1.
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (!owner || !owner->FindComponent(name))
            return name;
    }
}

// ---- TBRBasePanel ----

TBRBasePanel::TBRBasePanel(TBRComponent* owner) : TBRControl(owner) {}

void TBRBasePanel::SetZoom(int percent)
{
    // Zero is ignored, so zoom_ never becomes 0. Printables take the zoom on their size, nested
    // panels recurse, and other child controls are left as they are.
    if (percent == 0)
        return;
    zoom_ = percent;
    for (TBRControl* c : ChildControls()) {
        if (auto* p = dynamic_cast<TBRPrintable*>(c))
            p->Size().SetZoom(percent);
        else if (auto* panel = dynamic_cast<TBRBasePanel*>(c))
            panel->SetZoom(percent);
    }
}

// ---- TBRCustomBand ----

TBRCustomBand::TBRCustomBand(TBRComponent* owner) : TBRBasePanel(owner)
{
    SetColor(clWhite);
    // The first sizing of a new band: 40 pixels high, which the size takes over.
    SetBounds(Left(), Top(), Width(), 40);
}

TBRCustomBand::~TBRCustomBand()
{
    BeginDestroy();
}

std::vector<TBRPrintable*> TBRCustomBand::Printables() const
{
    std::vector<TBRPrintable*> out;
    out.reserve(ChildControls().size());
    for (TBRControl* c : ChildControls())
        if (TBRPrintable* p = c->AsPrintable())
            out.push_back(p);
    return out;
}

TBRChildBand* TBRCustomBand::ChildBand() const
{
    // Without a report there is no band list to search, so there is no child.
    if (!report_)
        return nullptr;
    // A linear scan of every band; when several bands name this one as parent, the first in list
    // order wins.
    for (TBRCustomBand* b : report_->BandList())
        if (TBRChildBand* child = b->AsChildBand(); child && child->ParentBand() == this)
            return child;
    return nullptr;
}

void TBRCustomBand::SetHasChild(bool on)
{
    TBRChildBand* child = ChildBand();
    if (on && !child) {
        // The child shares this band's owner and parent control and is left without a name.
        child = new TBRChildBand(BROwnerForNew(this));
        child->SetParent(Parent());
        child->SetParentBand(this);
    } else if (!on && child) {
        // The chain closes up: the child's own child follows this band.
        TBRChildBand* grandChild = child->ChildBand();
        // The grandchild is read before the delete, because after it the chain through the child
        // is gone. For A→B→C, switching A off frees B, and C then hangs on A.
        delete child;
        if (grandChild)
            grandChild->SetParentBand(this);
    }
}

bool TBRCustomBand::SetLinkBand(TBRCustomBand* band)
{
    // Follows the link chain from band; reaching this band means a cycle. If B links to A, then A
    // linking to B is refused, and so is a band linking to itself.
    for (TBRCustomBand* b = band; b; b = b->linkBand_)
        if (b == this)
            return false;
    linkBand_ = band;
    if (band)
        FreeNotification(band);
    return true;
}

void TBRCustomBand::SetParentReport(TBandRep* report)
{
    report_ = report;
    size_.SetParentReport(report);
    for (TBRPrintable* p : Printables())
        p->SetParentReport(report);
}

void TBRCustomBand::Notification(TBRComponent* component, TBROperation operation)
{
    TBRBasePanel::Notification(component, operation);
    // Only removals matter: a reference to a removed component must not stay behind.
    if (operation != opRemove)
        return;
    if (component == linkBand_)
        linkBand_ = nullptr;
    if (component == bandController_)
        bandController_ = nullptr;
}

void TBRCustomBand::SetParent(TBRControl* parent)
{
    // Bands are never nested: one dropped on a band lands on that band's parent.
    if (auto* band = dynamic_cast<TBRCustomBand*>(parent))
        parent = band->Parent();
    TBRBasePanel::SetParent(parent);
}

void TBRCustomBand::SetBounds(int left, int top, int width, int height)
{
    // The size itself is applying bounds: the whole rectangle is taken, and printables aligned to
    // the band are told to realign.
    if (size_.SettingBounds()) {
        TBRBasePanel::SetBounds(left, top, width, height);
        for (TBRPrintable* p : Printables())
            if (p->AlignToBand())
                p->Notify(this, ncAlignToBand);
        return;
    }
    // The report's layout places a band: only a new height is taken over.
    TBRBasePanel::SetBounds(Left(), Top(), width, height);
    size_.SwitchUnits(TBRUnit::Pixels);
    if (qv::Round(size_.Height()) != height)
        size_.SetHeight(height);
    size_.RestoreUnits();
}

void TBRCustomBand::SetZoom(int percent)
{
    if (percent == 0)
        return;
    // The base class passes the zoom to the children; the band's own size takes it as well.
    TBRBasePanel::SetZoom(percent);
    size_.SetZoom(percent);
}

double TBRCustomBand::PrecalculateHeight() const
{
    // Pixels per 0.1 mm of the design.
    constexpr double F = 96.0 / 254.0;
    double h = size_.Height();
    double gap = 0;
    // Only enabled printables that stretch count. The deepest stretched bottom wins, and the gap
    // is taken below that same control. Example: band 100 px, control at top 20 with height 30
    // needing 80 gives bottom 264.6 and gap 134.9, so about 399.5 when that exceeds the size's
    // height.
    for (TBRPrintable* p : Printables()) {
        if (!p->Enabled() || !p->StretchesWithData())
            continue;
        double need = 0;
        p->GetStretchHeight(need);
        const double bottom = (p->Top() + need) / F;
        if (bottom > h) {
            h = bottom;
            // The room the design leaves below that control.
            gap = (Height() - p->Top() - p->Height() + 1) / F;
        }
    }
    // A control reaching past the band's bottom gives a negative gap, which counts as 0.
    return h + std::max(gap, 0.0);
}

bool TBRCustomBand::CanExpand(double amount) const
{
    // Without a report nothing can grow. The rounded sum of design height, growth so far and the
    // request must fit the report's available space.
    return report_ && qv::Round(size_.Height() + Expansion + amount) <= report_->AvailableSpace();
}

// The printable asks for `amount` more; `started` tells whether it grew the
// band before in this print. A first request the band's expansion already
// covers answers true (the room is there); a granted growth answers false.
bool TBRCustomBand::ExpandBand(double amount, bool& started, double& newExpansion)
{
    if (!CanExpand(amount))
        return false;
    // Example: with Expansion 120, a first request of 80 answers true and leaves 120. A later
    // request of 80 (started now true) raises Expansion to 200 and answers false. A first request
    // equal to Expansion also grows the band.
    if (!started && amount < Expansion) {
        newExpansion = Expansion;
        started = true;
        return true;
    }
    Expansion += amount;
    newExpansion = Expansion;
    started = true;
    return false;
}

// ---- TBRChildBand ----

TBRChildBand::TBRChildBand(TBRComponent* owner) : TBRCustomBand(owner)
{
    SetBandType(rbChild);
}

bool TBRChildBand::SetParentBand(TBRCustomBand* band)
{
    // Walks the parent chain through child bands only; a band that is not a child ends it. If X's
    // parent is this band, making X this band's parent is refused.
    for (TBRCustomBand* b = band; b;) {
        if (b == this)
            return false;
        auto* child = dynamic_cast<TBRChildBand*>(b);
        b = child ? child->parentBand_ : nullptr;
    }
    parentBand_ = band;
    if (band)
        FreeNotification(band);
    return true;
}

void TBRChildBand::Notification(TBRComponent* component, TBROperation operation)
{
    TBRCustomBand::Notification(component, operation);
    if (operation == opRemove && component == parentBand_)
        parentBand_ = nullptr;
}

// ---- TBRGroup ----

TBRGroup::TBRGroup(TBRComponent* owner) : TBRCustomBand(owner)
{
    SetBandType(rbGroupHeader);
}

void TBRGroup::SetFooterBand(TBRBand* band)
{
    // Clearing to nullptr is allowed; only a real footer is retyped and registered for removal
    // notice.
    footerBand_ = band;
    if (band) {
        band->SetBandType(rbGroupFooter);
        FreeNotification(band);
    }
}

namespace {

// Groups and controller bands nest under a controller band or a report.
bool IsBandMaster(TBRComponent* master)
{
    // nullptr counts as a valid master, which clears it.
    return !master || dynamic_cast<TBRControllerBand*>(master) || dynamic_cast<TBandRep*>(master);
}

// On a report, a band without master takes the report.
template <class Band>
void TakeReportAsMaster(Band& band)
{
    // Only a band without a master whose parent is a report gets one; the report always passes the
    // master check.
    if (!band.Master())
        if (auto* report = dynamic_cast<TBandRep*>(band.Parent()))
            band.SetMaster(report);
}

} // namespace

bool TBRGroup::SetMaster(TBRComponent* master)
{
    if (!IsBandMaster(master))
        return false;
    master_ = master;
    if (master)
        FreeNotification(master);
    return true;
}

void TBRGroup::SetParent(TBRControl* parent)
{
    TBRCustomBand::SetParent(parent);
    TakeReportAsMaster(*this);
}

void TBRGroup::Notification(TBRComponent* component, TBROperation operation)
{
    TBRCustomBand::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == footerBand_)
        footerBand_ = nullptr;
    if (component == master_)
        master_ = nullptr;
}

// ---- TBRControllerBand ----

TBRControllerBand::TBRControllerBand(TBRComponent* owner) : TBRCustomBand(owner)
{
    // Called from the constructor, so this class's own CreateController runs.
    controller_ = CreateController();
}

TBRControllerBand::~TBRControllerBand()
{
    BeginDestroy();
}

TBRController* TBRControllerBand::CreateController()
{
    // The controller is owned by this band, which is both its master identity and its detail band.
    auto* c = new TBRController(this);
    c->SetMasterIdentity(this);
    c->SetDetailBand(this);
    c->SetPrintBefore(false);
    return c;
}

bool TBRControllerBand::SetMaster(TBRComponent* master)
{
    if (!IsBandMaster(master))
        return false;
    // Walks masters through controller bands; a report or nullptr ends the chain. A master chain
    // that returns here is refused.
    for (auto* b = dynamic_cast<TBRControllerBand*>(master); b; b = dynamic_cast<TBRControllerBand*>(b->master_))
        if (b == this)
            return false;
    master_ = master;
    if (master)
        FreeNotification(master);
    // The controller may already be gone, cleared in Notification.
    if (controller_)
        controller_->SetMaster(master);
    return true;
}

void TBRControllerBand::AddToReport(std::vector<TBRCustomBand*>& order)
{
    // A band already in the order is not added twice.
    if (std::find(order.begin(), order.end(), this) == order.end())
        order.push_back(this);
}

void TBRControllerBand::RegisterVariable()
{
    TBandRep* report = ParentReport();
    const QString name = VariableName();
    // Needs a report, no earlier registration and a non-empty name. The base VariableName is
    // empty, so the base class never registers. The variable starts as "0".
    if (!report || variableRegistered_ || name.isEmpty())
        return;
    report->Functions().DefineVariable(name, QStringLiteral("0"));
    variableRegistered_ = true;
}

void TBRControllerBand::UnregisterVariable()
{
    TBandRep* report = ParentReport();
    if (!variableRegistered_ || !report)
        return;
    // Removes by the current name, which is why SetName calls this before renaming.
    report->Functions().RemoveVariable(VariableName());
    variableRegistered_ = false;
}

void TBRControllerBand::SetName(const QString& name)
{
    UnregisterVariable();
    TBRCustomBand::SetName(name);
    RegisterVariable();
}

void TBRControllerBand::SetParent(TBRControl* parent)
{
    TBRCustomBand::SetParent(parent);
    TakeReportAsMaster(*this);
}

void TBRControllerBand::SetParentReport(TBandRep* report)
{
    TBRCustomBand::SetParentReport(report);
    if (controller_)
        controller_->SetParentReport(report);
    // Registration waits until a report is known.
    RegisterVariable();
}

void TBRControllerBand::Notification(TBRComponent* component, TBROperation operation)
{
    TBRCustomBand::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == master_)
        master_ = nullptr;
    if (component == controller_)
        controller_ = nullptr;
}

// ---- TBRSubDetail ----

bool TBRSubDetailGroupBands::HasHeader() const { return band_->HeaderBand() != nullptr; }
// Header and footer are held by the controller, so both read false without one.
bool TBRSubDetailGroupBands::HasFooter() const { return band_->FooterBand() != nullptr; }

namespace {

// A new band of `type` beside `band`, on its report.
TBRBand* NewBandBeside(TBRCustomBand* band, TBRBandType type)
{
    // The new band gets the owner of the band beside it and a free name from its type.
    TBRComponent* owner = BROwnerForNew(band);
    auto* b = new TBRBand(owner);
    b->SetName(BRUniqueComponentName(owner, BRBandTypeComponentName(type)));
    b->SetBandType(type);
    // It is placed on the report when there is one, otherwise on the band's parent control.
    b->SetParent(band->ParentReport() ? static_cast<TBRControl*>(band->ParentReport()) : band->Parent());
    return b;
}

} // namespace

void TBRSubDetailGroupBands::SetHasHeader(bool on)
{
    if (on && !HasHeader())
        band_->SetHeaderBand(NewBandBeside(band_, rbGroupHeader));
    else if (!on && HasHeader())
        delete band_->HeaderBand();
}

void TBRSubDetailGroupBands::SetHasFooter(bool on)
{
    if (on && !HasFooter())
        band_->SetFooterBand(NewBandBeside(band_, rbGroupFooter));
    else if (!on && HasFooter())
        delete band_->FooterBand();
}

TBRSubDetail::TBRSubDetail(TBRComponent* owner) : TBRControllerBand(owner)
{
    SetBandType(rbSubDetail);
}

// Without a controller, reads give nullptr or false and writes do nothing.
qv::DataSetRead* TBRSubDetail::DataSet() const { return Controller() ? Controller()->DataSet() : nullptr; }
void TBRSubDetail::SetDataSet(qv::DataSetRead* ds)
{
    if (Controller())
        Controller()->SetDataSet(ds);
}

TBRBand* TBRSubDetail::HeaderBand() const
{
    return Controller() ? dynamic_cast<TBRBand*>(Controller()->HeaderBand()) : nullptr;
}

void TBRSubDetail::SetHeaderBand(TBRBand* band)
{
    if (!Controller())
        return;
    if (band)
        band->SetBandType(rbGroupHeader);
    Controller()->SetHeaderBand(band);
}

TBRBand* TBRSubDetail::FooterBand() const
{
    return Controller() ? dynamic_cast<TBRBand*>(Controller()->FooterBand()) : nullptr;
}

void TBRSubDetail::SetFooterBand(TBRBand* band)
{
    if (!Controller())
        return;
    if (band)
        band->SetBandType(rbGroupFooter);
    Controller()->SetFooterBand(band);
}

const TBRNeedDataEvent& TBRSubDetail::OnNeedData() const
{
    // A static empty event stands in when there is no controller, so the reference stays valid.
    static const TBRNeedDataEvent none;
    return Controller() ? Controller()->OnNeedData : none;
}

void TBRSubDetail::SetOnNeedData(TBRNeedDataEvent e)
{
    if (Controller())
        Controller()->OnNeedData = std::move(e);
}

bool TBRSubDetail::PrintBefore() const { return Controller() && Controller()->PrintBefore(); }
void TBRSubDetail::SetPrintBefore(bool on)
{
    // The controller's setter is called only when the value really changes.
    if (Controller() && Controller()->PrintBefore() != on)
        Controller()->SetPrintBefore(on);
}

bool TBRSubDetail::PrintIfEmpty() const { return Controller() && Controller()->PrintIfEmpty; }
void TBRSubDetail::SetPrintIfEmpty(bool on)
{
    if (Controller())
        Controller()->PrintIfEmpty = on;
}

void TBRSubDetail::AddToReport(std::vector<TBRCustomBand*>& order)
{
    // The order is header, this band, footer; missing bands and bands already listed are skipped.
    for (TBRCustomBand* b : {static_cast<TBRCustomBand*>(HeaderBand()), static_cast<TBRCustomBand*>(this),
                             static_cast<TBRCustomBand*>(FooterBand())})
        if (b && std::find(order.begin(), order.end(), b) == order.end())
            order.push_back(b);
}

// ---- TBandRepBands ----

TBRBandType TBandRepBands::TypeOfIndex(int index)
{
    // Index 5, and any number outside 1–7, map to rbOverlay, which marks no switch.
    switch (index) {
    case 1: return rbTitle;
    case 2: return rbPageHeader;
    case 3: return rbColumnHeader;
    case 4: return rbDetail;
    case 6: return rbPageFooter;
    case 7: return rbSummary;
    default: return rbOverlay; // index 5 has no band
    }
}

bool TBandRepBands::Has(int index) const
{
    const TBRBandType t = TypeOfIndex(index);
    return t != rbOverlay && report_->BandOfType(t);
}

void TBandRepBands::Set(int index, bool on)
{
    const TBRBandType t = TypeOfIndex(index);
    if (t == rbOverlay)
        return;
    // Only the first band of the type is looked at: on creates one only when none exists, off
    // frees only that one.
    TBRCustomBand* existing = report_->BandOfType(t);
    if (on && !existing) {
        // The new band shares the report's owner, or is owned by the report when it has none.
        TBRComponent* owner = BROwnerForNew(report_);
        auto* band = new TBRBand(owner);
        band->SetName(BRUniqueComponentName(owner, BRBandTypeComponentName(t)));
        band->SetBandType(t);
        band->SetParent(report_);
    } else if (!on && existing) {
        delete existing;
    }
}
