#pragma once
// Light-weight timers for the styled controls: a pool serves many timer items
// from one QTimer running at its base period, and TStyTimer is the timer a
// control owns, either on its own QTimer or on the application's pool.
#include "styled/component_base.h"

#include <QList>
#include <functional>
#include <memory>

class QTimer;
class TStyTimerPool;

// One timer of a pool: fires on every (Interval / MinInterval)-th pool tick.
class TStyTimerItem {
public:
    ~TStyTimerItem();
    TStyTimerItem(const TStyTimerItem&) = delete;
    TStyTimerItem& operator=(const TStyTimerItem&) = delete;

    uint16_t ID() const { return id_; }
    TStyTimerPool* Pool() const { return pool_; }

    // Firings left before the item switches itself off: -1 endless, 0 never again.
    int Limit() const { return limit_; }
    void SetLimit(int limit) { limit_ = limit; }
    // Firings since it was last enabled or given a new interval.
    int Count() const { return count_; }

    bool Enabled() const { return enabled_; }
    // Switching on is refused while the limit is 0.
    void SetEnabled(bool on);

    TStyTimerInterval Interval() const { return interval_; }
    // A value that is not a multiple of the pool's MinInterval is ignored;
    // 0 means MinInterval.
    void SetInterval(TStyTimerInterval ms);

    // Called with the pool as sender; without one the pool's OnTimer is.
    TNotifyEvent Handler;

    // One firing, when enabled.
    void Fire();

private:
    friend class TStyTimerPool;
    TStyTimerItem(TStyTimerPool* pool, uint16_t id);

    TStyTimerPool* pool_;
    uint16_t id_;
    int limit_ = -1;
    int count_ = 0;
    bool enabled_ = true;
    TStyTimerInterval interval_ = 1000;
    int divider_ = 1;
    quint64 serial_ = 0;  // tells a new item from a freed one at the same address
};

// A pool of timer items driven by one QTimer at MinInterval. Dispatch() is the
// tick; tests call it directly instead of waiting.
class TStyTimerPool : public TStyCustomComponent {
    Q_OBJECT
public:
    using TimerEvent = std::function<void(TStyTimerPool* sender, uint16_t id, int count)>;

    explicit TStyTimerPool(QObject* owner = nullptr, TStyTimerInterval minInterval = 1000);
    ~TStyTimerPool() override;

    TStyTimerInterval MinInterval() const { return minInterval_; }
    // Taken only while loading; a running pool keeps its period.
    void SetMinInterval(TStyTimerInterval ms);

    // Called for items without a handler of their own.
    TimerEvent OnTimer;

    // A new item; raises for an ID in use or an interval that is not a
    // multiple of MinInterval. Returns the item's index.
    int Add(uint16_t id, TStyTimerInterval interval, TNotifyEvent handler);
    // Frees the item with that ID; the last removal stops the QTimer.
    void Remove(uint16_t id);
    TStyTimerItem* ItemByID(uint16_t id) const;
    int Count() const { return static_cast<int>(items_.size()); }
    TStyTimerItem* Item(int index) const { return items_.value(index); }

    // Starts the QTimer when `enable` and at least one item is enabled, else stops it.
    void Restart(bool enable);
    // The QTimer is running.
    bool Running() const;
    // The pool's tick counter, 1 after every start.
    int Tick() const { return tick_; }

    // One tick: fires every enabled item whose interval is due.
    void Dispatch();

private:
    friend class TStyTimerItem;
    void Timeout();

    TStyTimerInterval minInterval_;
    QList<TStyTimerItem*> items_;
    QTimer* timer_ = nullptr;
    bool dispatching_ = false;
    bool paused_ = false;
    int tick_ = 1;
    quint64 nextSerial_ = 1;
};

// The timer the styled controls own (blinking, auto-repeat). Pooled, it runs
// on the application's pool with its interval rounded up to 50 ms steps;
// otherwise on a QTimer of its own.
class TStyTimer : public QObject {
    Q_OBJECT
public:
    TStyTimer(TStyTimerInterval interval, bool pooled, bool enabled, TNotifyEvent onTimer,
              QObject* parent = nullptr);
    ~TStyTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    TStyTimerInterval Interval() const { return interval_; }
    void SetInterval(TStyTimerInterval ms);
    bool Pooled() const { return pooled_; }
    // The pool item's ID, 0 when not pooled.
    uint16_t PoolID() const { return poolId_; }

    TNotifyEvent OnTimer;

private:
    void Setup();
    void Release();
    void Tick();
    TStyTimerItem* PoolItem() const;

    TStyTimerInterval interval_;
    bool pooled_;
    bool enabled_;
    uint16_t poolId_ = 0;
    QTimer* timer_ = nullptr;
};
