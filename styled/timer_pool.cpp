// The timer pool, its items and the controls' timer.
#include "styled/timer_pool.h"

#include "platform/application.h"
#include "styled/application.h"
#include "styled/errors.h"
#include "styled/resource_strings.h"

#include <QTimer>
#include <climits>
#include <utility>

// ---------------------------------------------------------------------------
// TStyTimerItem

TStyTimerItem::TStyTimerItem(TStyTimerPool* pool, uint16_t id) : pool_(pool), id_(id)
{
    if (!pool)
        throw EInvalidOperation(StyFormatText(SStyInvalidOwnerOrList, {"TStyTimerItem"}));
    // A fresh item's interval is 1000, so its divider must already match it: with a 50 ms pool it
    // is 20. Add's SetInterval(1000) returns early because the interval is unchanged, leaving this
    // value in place.
    divider_ = std::max(1, 1000 / std::max<int>(1, pool->MinInterval()));
    // Each item of a pool gets its own serial from the pool's counter; Dispatch compares it to
    // tell a freed item from a new one at the same address.
    serial_ = pool->nextSerial_++;
}

// Removing itself from the pool's list is what lets the pool's destructor loop, which deletes the
// last item until the list is empty, come to an end.
TStyTimerItem::~TStyTimerItem()
{
    enabled_ = false;
    Handler = nullptr;
    pool_->items_.removeOne(this);
}

void TStyTimerItem::SetEnabled(bool on)
{
    // Enabling or disabling restarts the count, so a limit counts firings from that moment.
    if (on == enabled_ || (on && limit_ == 0))
        return;
    enabled_ = on;
    count_ = 0;
}

void TStyTimerItem::SetInterval(TStyTimerInterval ms)
{
    // Example with a 50 ms pool: 125 is ignored, 150 gives a divider of 3, and 0 becomes 50 with a
    // divider of 1.
    const TStyTimerInterval base = pool_->MinInterval();
    if (ms == 0)
        ms = base;
    if (ms == interval_ || ms % base != 0)
        return;
    interval_ = ms;
    divider_ = ms / base;
    count_ = 0;
}

void TStyTimerItem::Fire()
{
    if (!enabled_)
        return;
    // The count wraps to 0 instead of overflowing, so a limit of -1 is never reached.
    count_ = count_ == INT_MAX ? 0 : count_ + 1;
    if (count_ == limit_)
        enabled_ = false;  // this firing still runs; the count stays for the handler
    // The handler may free this item: take what it needs first.
    TStyTimerPool* pool = pool_;
    const uint16_t id = id_;
    const int count = count_;
    // The item's own handler wins; the pool's OnTimer is called only when it is empty.
    if (TNotifyEvent h = Handler) {
        h(pool);
    } else if (TStyTimerPool::TimerEvent e = pool->OnTimer) {
        e(pool, id, count);
    }
}

// ---------------------------------------------------------------------------
// TStyTimerPool

TStyTimerPool::TStyTimerPool(QObject* owner, TStyTimerInterval minInterval)
    : TStyCustomComponent(owner), minInterval_(minInterval ? minInterval : 1000)
{
}

TStyTimerPool::~TStyTimerPool()
{
    // The QTimer is stopped before the items are deleted, so no tick reaches a half-destroyed
    // pool.
    MarkDestroying();
    Restart(false);
    while (!items_.isEmpty())
        delete items_.last();
}

void TStyTimerPool::SetMinInterval(TStyTimerInterval ms)
{
    // Outside loading, or for 0, the call does nothing.
    if (IsLoading() && ms > 0)
        minInterval_ = ms;
}

TStyTimerItem* TStyTimerPool::ItemByID(uint16_t id) const
{
    for (TStyTimerItem* item : items_)
        if (item->ID() == id)
            return item;
    return nullptr;
}

int TStyTimerPool::Add(uint16_t id, TStyTimerInterval interval, TNotifyEvent handler)
{
    // A duplicate ID is rejected before anything is created; the interval must be at least
    // MinInterval and a whole multiple of it, so 150 passes with a 50 ms pool and 125 does not.
    if (ItemByID(id))
        throw qv::Exception(StyFormatText(SStyListIndexError, {static_cast<int>(id)}));
    if (interval < minInterval_ || interval % minInterval_ != 0)
        throw qv::Exception(QString::fromUtf8(SStyIntervalNotCompatible));
    auto* item = new TStyTimerItem(this, id);
    items_.append(item);
    item->SetInterval(interval);
    item->Handler = std::move(handler);
    // The new item is enabled, so this always finds one enabled item and starts the QTimer; the
    // returned index is the last one, as the item was appended.
    Restart(true);
    return static_cast<int>(items_.indexOf(item));
}

void TStyTimerPool::Remove(uint16_t id)
{
    // While paused_ is set, a Dispatch reached during the removal returns without firing anything.
    paused_ = true;
    if (TStyTimerItem* item = ItemByID(id)) {
        item->SetEnabled(false);
        item->Handler = nullptr;
        delete item;
        if (items_.isEmpty())
            Restart(false);
    }
    paused_ = false;
}

void TStyTimerPool::Restart(bool enable)
{
    // The QTimer is created on the first enabling call only; every call stops it first.
    if (enable && !timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, [this] { Timeout(); });
    }
    if (timer_)
        timer_->stop();
    if (!enable)
        return;
    bool anyEnabled = false;
    for (TStyTimerItem* item : std::as_const(items_))
        anyEnabled = anyEnabled || item->Enabled();
    if (!anyEnabled)
        return;
    // tick_ is reset only after a real start. A stop leaves it as it was.
    timer_->start(minInterval_);
    if (!timer_->isActive())
        throw EOutOfResources(QString::fromUtf8(SStyOutOfTimers));
    tick_ = 1;
}

bool TStyTimerPool::Running() const { return timer_ && timer_->isActive(); }

void TStyTimerPool::Timeout()
{
    // A timeout that arrives while a dispatch is still under way is dropped, not queued.
    if (dispatching_)
        return;
    dispatching_ = true;
    qv::Guarded([this] { Dispatch(); });
    dispatching_ = false;
}

void TStyTimerPool::Dispatch()
{
    if (paused_)
        return;
    // Handlers may add or free items: fire only those that are still the
    // same items as when the tick began.
    std::vector<std::pair<TStyTimerItem*, quint64>> due;
    due.reserve(static_cast<size_t>(items_.size()));
    for (TStyTimerItem* item : std::as_const(items_))
        due.emplace_back(item, item->serial_);
    for (const auto& [item, serial] : due) {
        if (!items_.contains(item) || item->serial_ != serial)
            continue;
        // With a divider of 3, items fire on ticks 3, 6, 9 and so on. Since tick_ is 1 at the
        // first timeout, the first firing comes three base periods after the start, one full
        // interval.
        if (item->Enabled() && tick_ % item->divider_ == 0)
            item->Fire();
    }
    tick_ = tick_ == INT_MAX ? 0 : tick_ + 1;
}

// ---------------------------------------------------------------------------
// TStyTimer

namespace {
// The application pool's steps: 725 runs as 750.
TStyTimerInterval PoolInterval(TStyTimerInterval ms)
{
    const int step = StyApplication()->TimerPool()->MinInterval();
    // With a step of 50, 725 becomes 750 and 0 stays 0; above 0xFFFF it falls back to the largest
    // multiple of the step that fits.
    const int up = (ms + step - 1) / step * step;
    return static_cast<TStyTimerInterval>(up <= 0xFFFF ? up : 0xFFFF / step * step);
}
} // namespace

TStyTimer::TStyTimer(TStyTimerInterval interval, bool pooled, bool enabled, TNotifyEvent onTimer, QObject* parent)
    : QObject(parent), OnTimer(std::move(onTimer)), interval_(interval), pooled_(pooled), enabled_(enabled)
{
    Setup();
}

TStyTimer::~TStyTimer() { Release(); }

void TStyTimer::Setup()
{
    // Setup may run again on a live timer, so the previous pool item or QTimer is released first.
    Release();
    if (pooled_) {
        interval_ = PoolInterval(interval_);
        poolId_ = StyApplication()->AddTimer(interval_, [this](QObject*) { Tick(); });
        // An ID of 0 from the pool counts as a failure, since 0 also marks "not pooled".
        if (poolId_ == 0)
            throw EOutOfResources(QString::fromUtf8(SStyOutOfTimers));
        PoolItem()->SetEnabled(enabled_);
    } else {
        timer_ = new QTimer(this);
        timer_->setInterval(interval_);
        connect(timer_, &QTimer::timeout, this, [this] { qv::Guarded([this] { Tick(); }); });
        // A QTimer with a period of 0 is never started, even when the timer is enabled.
        if (enabled_ && interval_ > 0)
            timer_->start();
    }
}

TStyTimerItem* TStyTimer::PoolItem() const
{
    // The item is looked up by ID on each call instead of keeping the pointer.
    return poolId_ ? StyApplication()->TimerByID(poolId_) : nullptr;
}

void TStyTimer::Release()
{
    // The handler is cleared before removal so that nothing can call back into this object
    // afterwards.
    if (pooled_ && poolId_ != 0) {
        if (TStyTimerItem* item = PoolItem()) {
            item->SetEnabled(false);
            item->Handler = nullptr;
        }
        StyApplication()->RemoveTimer(poolId_);
        poolId_ = 0;
    } else if (timer_) {
        timer_->stop();
        // It may be inside its own timeout: let the event loop free it.
        timer_->deleteLater();
        timer_ = nullptr;
    }
}

void TStyTimer::Tick()
{
    // The handler may free this timer.
    if (TNotifyEvent h = OnTimer)
        h(this);
}

void TStyTimer::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    if (pooled_) {
        if (TStyTimerItem* item = PoolItem())
            item->SetEnabled(on);
    } else if (timer_) {
        if (on && interval_ > 0)
            timer_->start();
        else
            timer_->stop();
    }
}

void TStyTimer::SetInterval(TStyTimerInterval ms)
{
    // A pooled period goes to the pool's steps, as at creation.
    if (pooled_)
        ms = PoolInterval(ms);
    if (ms == interval_)
        return;
    interval_ = ms;
    if (pooled_) {
        if (TStyTimerItem* item = PoolItem())
            item->SetInterval(ms);
    } else if (timer_) {
        timer_->setInterval(ms);
        // A period of 0 stops a private QTimer; a nonzero one restarts it only if the timer is
        // enabled and idle.
        if (ms == 0)
            timer_->stop();
        else if (enabled_ && !timer_->isActive())
            timer_->start();
    }
}
