/*
 * Implements the report model's ownership and placement trees. A component registers with its
 * owner when made, and destruction goes through BeginDestroy once: it tells free-notification
 * partners, deletes owned components, releases placement and leaves the owner. Free notification
 * is kept in both partners' lists. Controls also sit in their parent's control list and take font
 * and bidi mode from the parent while the Parent flags are on. TBRFont converts between points and
 * pixels at the resolution it was made at.
 */
#include "report/component.h"

#include "platform/round.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

// ---- TBRDataSetLink ----

TBRDataSetLink::TBRDataSetLink(TBRComponent* owner, qv::DataSetRead* dataSet) : TBRComponent(owner)
{
    qv::SwitchWatchedDataSet(this, dataSet_, dataSet);
}

TBRDataSetLink::~TBRDataSetLink()
{
    qv::SwitchWatchedDataSet(this, dataSet_, nullptr);
}

void TBRDataSetLink::DataSetDestroyed(qv::DataSetRead* dataSet)
{
    // A notice about any other data set leaves the pointer as it is.
    if (dataSet == dataSet_)
        dataSet_ = nullptr;
}

// ---- TBRComponent ----

TBRComponent::TBRComponent(TBRComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TBRComponent::~TBRComponent()
{
    // Destructors of derived classes may already have called it, and the destroying_ guard makes
    // this call return at once.
    BeginDestroy();
}

void TBRComponent::BeginDestroy()
{
    if (destroying_)
        return;
    destroying_ = true;
    // A partner may drop other partners while it is told, so work on a copy
    // and skip those that left meanwhile.
    const std::vector<TBRComponent*> partners = freeNotifies_;
    for (TBRComponent* p : partners)
        if (std::find(freeNotifies_.begin(), freeNotifies_.end(), p) != freeNotifies_.end()) {
            // The partner's list drops this object before its Notification runs.
            std::erase(p->freeNotifies_, this);
            p->Notification(this, opRemove);
        }
    freeNotifies_.clear();
    // Owned components go last first, as they were made.
    while (!components_.empty())
        delete components_.back();
    // When reached from ~TBRComponent, the dynamic type is already the base and the empty base
    // version runs, so controls must call BeginDestroy in their own destructor.
    ReleasePlacement();
    if (owner_)
        owner_->RemoveComponent(this);
}

void TBRComponent::InsertComponent(TBRComponent* c)
{
    components_.push_back(c);
    c->owner_ = this;
    Notification(c, opInsert);
}

void TBRComponent::RemoveComponent(TBRComponent* c)
{
    std::erase(components_, c);
    c->owner_ = nullptr;
    // The opRemove notice erases c from freeNotifies_ and passes it to the other owned components.
    Notification(c, opRemove);
}

TBRComponent* TBRComponent::FindComponent(const QString& name) const
{
    // An empty name never matches, even a component whose name is empty.
    if (name.isEmpty())
        return nullptr;
    for (TBRComponent* c : components_)
        if (c->name_.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TBRComponent::FreeNotification(TBRComponent* other)
{
    if (!other || other == this)
        return;
    // Both directions are added without duplicates, so one RemoveFreeNotification or one
    // destruction clears the pair.
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
        freeNotifies_.push_back(other);
    if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) == other->freeNotifies_.end())
        other->freeNotifies_.push_back(this);
}

void TBRComponent::RemoveFreeNotification(TBRComponent* other)
{
    if (!other)
        return;
    std::erase(freeNotifies_, other);
    std::erase(other->freeNotifies_, this);
}

void TBRComponent::Notification(TBRComponent* component, TBROperation operation)
{
    if (operation != opRemove)
        return;
    std::erase(freeNotifies_, component);
    // A copy: an owned component may free another while it is told.
    const std::vector<TBRComponent*> owned = components_;
    for (TBRComponent* c : owned)
        if (c != component && std::find(components_.begin(), components_.end(), c) != components_.end())
            c->Notification(component, operation);
}

// ---- TBRFont ----

TBRFont::TBRFont() : TBRFont(QStringLiteral("Arial"), 10) {}

TBRFont::TBRFont(const QString& name, int size) : Name(name), ppi_(ScreenPixelsPerInch())
{
    SetSize(size);
}

namespace {
// -v, within ±INT_MAX.
int Negated(int v) { return v == INT_MIN ? INT_MAX : -v; }
} // namespace

int TBRFont::Size() const
{
    // A negative height, the character height, gives a positive point size, and a positive cell
    // height gives a negative one.
    return Negated(qv::MulDiv(height_, 72, ppi_));
}

void TBRFont::SetSize(int points)
{
    // At 96 ppi, SetSize(10) stores a height of about -13 pixels.
    SetHeight(Negated(qv::MulDiv(points, ppi_, 72)));
}

TBRFontSpec TBRFont::Spec(int dpi) const
{
    TBRFontSpec spec;
    spec.name = Name;
    // abs scales both kinds of height alike. Height -13 at 96 ppi gives about 81 pixels at 600
    // dpi, and never less than 1.
    spec.height = std::max(1, qv::MulDiv(std::abs(height_), dpi, ppi_));
    spec.style = Style;
    return spec;
}

// ---- TBRControl ----

TBRControl::TBRControl(TBRComponent* owner) : TBRComponent(owner) {}

TBRControl::~TBRControl()
{
    BeginDestroy();
}

void TBRControl::ReleasePlacement()
{
    // The controls placed on this one go with it.
    while (!controls_.empty())
        delete controls_.back();
    SetParent(nullptr);
}

void TBRControl::SetParent(TBRControl* parent)
{
    // Ignores the current parent and the control itself.
    if (parent == parent_ || parent == this)
        return;
    if (parent_) {
        TBRControl* old = parent_;
        std::erase(old->controls_, this);
        // parent_ is cleared before ControlRemoved, so the old parent sees the control already
        // detached.
        parent_ = nullptr;
        old->ControlRemoved(this);
    }
    // A control being destroyed only leaves its parent and never joins a new one.
    if (parent && !Destroying()) {
        parent_ = parent;
        parent->controls_.push_back(this);
        parent->ControlInserted(this);
    }
}

void TBRControl::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

const TBRFont& TBRControl::Font() const
{
    return parentFont_ && parent_ ? parent_->Font() : font_;
}

void TBRControl::SetFont(const TBRFont& f)
{
    font_ = f;
    parentFont_ = false;
}

void TBRControl::SetParentFont(bool on)
{
    // Copies the inherited font first so the effective font does not change.
    if (!on && parentFont_)
        font_ = Font();
    parentFont_ = on;
}

TBiDiMode TBRControl::BiDiMode() const
{
    return parentBiDiMode_ && parent_ ? parent_->BiDiMode() : biDiMode_;
}

void TBRControl::SetBiDiMode(TBiDiMode m)
{
    biDiMode_ = m;
    parentBiDiMode_ = false;
}

void TBRControl::SetParentBiDiMode(bool on)
{
    if (!on && parentBiDiMode_)
        biDiMode_ = BiDiMode();
    parentBiDiMode_ = on;
}
