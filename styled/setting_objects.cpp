// Setting objects with their copies and summaries, and the controller's
// change links.
#include "styled/setting_objects.h"

#include "styled/errors.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TStyObject

void TStyObject::EndUpdate(bool notify)
{
    // The lock is cleared before DoChange so the report is not swallowed by DoChange's own lock
    // check. Changes made while locked are never reported one by one; with notify false the owner
    // never hears of them.
    locked_ = false;
    if (notify)
        DoChange();
}

void TStyObject::DoChange()
{
    // Either a lock or a missing handler silences the report.
    if (!locked_ && OnChange)
        OnChange(this);
}

void TStyObject::Assign(const TStyObject* source)
{
    // Derived Assign overrides fall back here when the source is not of their class. Only copying
    // onto itself passes quietly.
    if (source == this)
        return;
    StyAssignError(source, this);
}

// ---------------------------------------------------------------------------
// Controller and links

TStyChangeLink::~TStyChangeLink()
{
    // Detaching from the controller keeps it from holding a pointer to a destroyed link.
    if (sender_)
        sender_->UnregisterChanges(this);
}

void TStyChangeLink::Change()
{
    if (OnChange)
        OnChange(sender_);
}

TStyBaseController::~TStyBaseController()
{
    // Unregistering clears each link's sender_, so links destroyed after the controller do not
    // call back into it.
    while (!links_.isEmpty())
        UnregisterChanges(links_.last());
}

void TStyBaseController::RegisterChanges(TStyChangeLink* link)
{
    if (!link)
        return;
    // There is no duplicate check: registering a link twice appends it twice.
    link->sender_ = this;
    links_.append(link);
}

void TStyBaseController::UnregisterChanges(TStyChangeLink* link)
{
    // Unknown links are ignored. indexOf finds only the first entry.
    const qsizetype i = links_.indexOf(link);
    if (i < 0)
        return;
    link->sender_ = nullptr;
    links_.removeAt(i);
}

void TStyBaseController::NotifyChanges()
{
    // While locked or loading, neither the component's own notification nor any link runs.
    if (Locked() || IsLoading())
        return;
    TStyCustomComponent::NotifyChanges();
    // A handler may unregister links: call only those still registered.
    const QList<TStyChangeLink*> snapshot = links_;
    for (TStyChangeLink* link : snapshot)
        if (links_.contains(link))
            link->Change();
}

// ---------------------------------------------------------------------------
// Layouts

void TStyGlyphTextLayout::Assign(const TStyObject* source)
{
    // An unrelated class or the object itself goes to the base, which returns for self and raises
    // the assignment error otherwise.
    auto* s = dynamic_cast<const TStyGlyphTextLayout*>(source);
    if (!s || s == this) {
        TStyObject::Assign(source);
        return;
    }
    // Fields are copied directly, bypassing SetValue, so only the single DoChange below reports.
    alignText2Glyph_ = s->alignText2Glyph_;
    offsetX_ = s->offsetX_;
    offsetY_ = s->offsetY_;
    spacing_ = s->spacing_;
    alignment_ = s->alignment_;
    DoChange();
}

TStyButtonLayout::TStyButtonLayout(QObject* parent) : TStyGlyphTextLayout(parent)
{
    // The lock keeps the default alignment change from reporting during construction.
    BeginUpdate();
    SetAlignment(agCenter);
    EndUpdate(false);
}

void TStyButtonLayout::SetArrowSize(TStyDDArrowSize v)
{
    // Clamped to the header's 2..10 range, so 15 is stored as 10.
    SetValue(arrowSize_, std::clamp(v, StyMinArrowSize, StyMaxArrowSize));
}

void TStyButtonLayout::Assign(const TStyObject* source)
{
    auto* s = dynamic_cast<const TStyButtonLayout*>(source);
    if (!s || s == this) {
        TStyGlyphTextLayout::Assign(source);
        return;
    }
    // Setters run under the lock, so their individual reports are suppressed. EndUpdate(true) then
    // reports once, even when nothing differed.
    BeginUpdate();
    SetAlignText2Glyph(s->AlignText2Glyph());
    SetOffsetX(s->OffsetX());
    SetOffsetY(s->OffsetY());
    SetSpacing(s->Spacing());
    SetAlignment(s->Alignment());
    arrow_ = s->arrow_;
    arrowColor_ = s->arrowColor_;
    arrowIndent_ = s->arrowIndent_;
    arrowPosition_ = s->arrowPosition_;
    arrowSize_ = s->arrowSize_;
    EndUpdate(true);
}

// ---------------------------------------------------------------------------
// Captions

void TSty3DCaption::Copy3D(const TSty3DCaption& s)
{
    // Copies without reporting; callers report once afterwards.
    disabledStyle_ = s.disabledStyle_;
    lightDepth_ = s.lightDepth_;
    shadowDepth_ = s.shadowDepth_;
    lightColor_ = s.lightColor_;
    shadowColor_ = s.shadowColor_;
    style_ = s.style_;
    orientation_ = s.orientation_;
    tracing_ = s.tracing_;
}

void TSty3DCaption::Assign(const TStyObject* source)
{
    auto* s = dynamic_cast<const TSty3DCaption*>(source);
    if (!s || s == this) {
        TStyObject::Assign(source);
        return;
    }
    Copy3D(*s);
    DoChange();
}

QString TSty3DCaption::GetSummary() const
{
    // Indexed by the style's ordinal: ordinal 2 gives "{raised}". Ordinal 6 and any out-of-range
    // value give "{}".
    static const char* const words[] = {"Disabled",      "sunken", "raised", "sunken shadow", "raised shadow",
                                        "PColor sunken", "",       "shadow", "outline",       "extrude",
                                        "extrude enh"};
    const int i = static_cast<int>(style_);
    const char* word = (i >= 0 && i < static_cast<int>(std::size(words))) ? words[i] : "";
    return QStringLiteral("{") + QString::fromLatin1(word) + QStringLiteral("}");
}

void TStyFxCaption::SetAngle(int degrees)
{
    // Wraps any int into 0..359: -90 gives (-90 + 360) % 360 = 270, and 720 gives 0.
    SetValue(angle_, static_cast<TStyAngle>(((degrees % 360) + 360) % 360));
}

void TStyFxCaption::SetPos(uint16_t x, uint16_t y)
{
    // The lock is cleared with notify false, so neither coordinate change is reported.
    BeginUpdate();
    SetPosX(x);
    SetPosY(y);
    EndUpdate(false);
}

void TStyFxCaption::Assign(const TStyObject* source)
{
    // A plain TSty3DCaption source reaches the base Assign, which copies only the 3D settings.
    auto* s = dynamic_cast<const TStyFxCaption*>(source);
    if (!s || s == this) {
        TSty3DCaption::Assign(source);
        return;
    }
    Copy3D(*s);
    angle_ = s->angle_;
    posX_ = s->posX_;
    posY_ = s->posY_;
    DoChange();
}

QString TStyFxCaption::GetSummary() const
{
    QString s = TSty3DCaption::GetSummary();
    if (angle_ == 0)
        return s;
    // "{Disabled}" becomes "{ rot: 90°}"; "{raised}" becomes "{raised, rot: 90°}".
    if (s == QLatin1String("{Disabled}"))
        s = QStringLiteral("{");
    else
        s.replace(QChar('}'), QChar(','));
    return s + QStringLiteral(" rot: ") + QString::number(angle_) + QStringLiteral("°}");
}

// ---------------------------------------------------------------------------
// Gradient

TStyGradient::TStyGradient(QObject* parent) : TStyObject(parent) { BuildTable(); }

void TStyGradient::SetColorCount(TStyColorCount v)
{
    // Clamped to 2..236, so 1 is stored as 2.
    SetValue(colorCount_, std::clamp(v, StyMinColorCount, StyMaxColorCount));
}

void TStyGradient::BuildTable()
{
    // The old palette is dropped first, so none remains once PaletteRealize is off.
    palette_.reset();
    table_.clear();
    if (twoColors_) {
        StyGradientColors(color_, endColor_, colorCount_, true, &table_);
    } else if (colorList_.size() > 1) {
        // With fewer than two list colours the table stays empty. With four colours and ColorCount
        // 16, steps is 4 for each of the three segments.
        const int n = static_cast<int>(colorList_.size());
        // The step count divides by the number of colours, not of segments.
        const int steps = colorCount_ / n;
        StyGradientColors(colorList_[0], colorList_[1], steps, true, &table_);
        for (int i = 1; i <= n - 2; ++i)
            StyGradientColors(colorList_[i], colorList_[i + 1], steps, false, &table_);
    }
    if (paletteRealize_)
        palette_ = StyGradientPalette(&table_);
}

void TStyGradient::DoChange()
{
    // The table is rebuilt before the owner is told, and even while locked, where only the report
    // is suppressed.
    BuildTable();
    TStyObject::DoChange();
}

void TStyGradient::Assign(const TStyObject* source)
{
    auto* s = dynamic_cast<const TStyGradient*>(source);
    if (!s || s == this) {
        TStyObject::Assign(source);
        return;
    }
    // colorCount_ is copied unclamped from a source that already clamped it. EndUpdate(true)
    // rebuilds the table once through DoChange.
    BeginUpdate();
    colorCount_ = s->colorCount_;
    color_ = s->color_;
    endColor_ = s->endColor_;
    style_ = s->style_;
    paletteRealize_ = s->paletteRealize_;
    twoColors_ = s->twoColors_;
    colorList_ = s->colorList_;
    EndUpdate(true);
}

QString TStyGradient::GetSummary() const
{
    static const char* const words[] = {"horizontal", "vertical",     "square",       "elliptic",
                                        "top left",   "top right",    "bottom left",  "bottom right",
                                        "top left diag", "top right diag"};
    const int i = static_cast<int>(style_);
    const char* word = (i >= 0 && i < static_cast<int>(std::size(words))) ? words[i] : "";
    // A style ordinal of 1 with 16 colours in two-colour mode gives "vertical, Col: 16, 2 col
    // mode".
    return QString::fromLatin1(word) + QStringLiteral(", Col: ") + QString::number(colorCount_)
         + (twoColors_ ? QStringLiteral(", 2 col mode") : QStringLiteral(", mult. col mode"));
}
