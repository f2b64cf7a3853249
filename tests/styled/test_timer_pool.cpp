// The timer pool driven tick by tick, its items, and the controls' timer on
// the application's pool or on its own QTimer.
#include "platform/exceptions.h"
#include "styled/application.h"
#include "styled/errors.h"
#include "styled/timer_pool.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Which ticks of `ticks` dispatches an item fired on.
struct Firings {
    // Holds one entry per OnTimer call, in firing order: the pool's tick counter at that moment
    // and the item's ID.
    std::vector<std::pair<int, int>> events;  // (tick, id)
    void Attach(TStyTimerPool& pool)
    {
        // This replaces any OnTimer set before. Items that have their own Handler are not reported
        // here.
        pool.OnTimer = [this](TStyTimerPool* p, uint16_t id, int) { events.emplace_back(p->Tick(), id); };
    }
    std::vector<int> TicksOf(int id) const
    {
        std::vector<int> t;
        for (auto [tick, i] : events)
            if (i == id)
                t.push_back(tick);
        return t;
    }
};

// Calls Dispatch directly instead of waiting for the QTimer, so the tick count is exact and no
// event loop is needed.
void Tick(TStyTimerPool& pool, int ticks)
{
    for (int i = 0; i < ticks; ++i)
        pool.Dispatch();
}

// Returns the pool's first QTimer child, the one that drives Dispatch in real time.
QTimer* PoolTimer(TStyTimerPool& pool) { return pool.findChild<QTimer*>(); }

} // namespace

TEST(TimerPool, ItemsFireOnTheirShareOfTicks)
{
    // With a 50 ms period, an item fires every interval/50 ticks. So 700 fires on ticks 14 and 28,
    // 100 fires on every even tick (14 times, first at 2), and 50 fires on all 28.
    TStyTimerPool pool(nullptr, 50);
    Firings f;
    f.Attach(pool);
    // Add returns the new item's position in the pool, counting from 0, and adding starts the pool
    // running.
    EXPECT_EQ(pool.Add(1, 700, nullptr), 0);
    EXPECT_EQ(pool.Add(2, 100, nullptr), 1);
    EXPECT_EQ(pool.Add(3, 50, nullptr), 2);
    EXPECT_TRUE(pool.Running());
    Tick(pool, 28);
    EXPECT_EQ(f.TicksOf(1), (std::vector<int>{14, 28}));
    EXPECT_EQ(f.TicksOf(2).size(), 14u);
    EXPECT_EQ(f.TicksOf(2).front(), 2);
    EXPECT_EQ(f.TicksOf(3).size(), 28u);
    EXPECT_EQ(pool.ItemByID(1)->Count(), 2);
}

TEST(TimerPool, AddRefusesDuplicatesAndOddIntervals)
{
    TStyTimerPool pool(nullptr, 50);
    // A second Add with ID 7 raises the list-index message carrying that ID, and the pool keeps
    // its single item.
    pool.Add(7, 100, nullptr);
    try {
        pool.Add(7, 100, nullptr);
        FAIL() << "no error";
    } catch (const qv::Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Listenindex überschreitet das Maximum (7)"));
    }
    // An interval must be a nonzero multiple of the 50 ms period. 75 and 120 are not multiples and
    // 25 is shorter. 0 is refused here, although SetInterval(0) later means the pool's period.
    for (int interval : {75, 25, 0, 120}) {
        try {
            pool.Add(8, static_cast<TStyTimerInterval>(interval), nullptr);
            FAIL() << interval;
        } catch (const qv::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Interval not compatible with MinInterval property!")) << interval;
        }
    }
    EXPECT_EQ(pool.Count(), 1);
}

TEST(TimerPool, LimitsAndSwitching)
{
    TStyTimerPool pool(nullptr, 50);
    std::vector<int> counts;
    // The third OnTimer argument is the item's running count, which is 1 on its first firing.
    pool.OnTimer = [&](TStyTimerPool*, uint16_t, int count) { counts.push_back(count); };
    pool.Add(1, 50, nullptr);
    TStyTimerItem* item = pool.ItemByID(1);
    // With a limit of 3 the item fires on ticks 1 to 3 and then switches itself off, so ticks 4 to
    // 6 add nothing.
    item->SetLimit(3);
    Tick(pool, 6);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(item->Enabled());

    // A limit of 0 keeps the item off. A limit of -1 lets it run again, and afterwards its count
    // reads 0.
    item->SetLimit(0);
    item->SetEnabled(true);
    EXPECT_FALSE(item->Enabled()) << "a used-up item stays off";
    item->SetLimit(-1);
    item->SetEnabled(true);
    EXPECT_TRUE(item->Enabled());
    EXPECT_EQ(item->Count(), 0);

    // Intervals the pool cannot serve are ignored; 0 is the pool's period.
    item->SetInterval(120);
    EXPECT_EQ(item->Interval(), 50);
    // 150 is three periods, so it is accepted.
    item->SetInterval(150);
    EXPECT_EQ(item->Interval(), 150);
    item->SetInterval(0);
    EXPECT_EQ(item->Interval(), 50);

    // Its own handler goes before the pool's.
    int own = 0;
    // The handler receives the pool as sender. While it is set, the pool's OnTimer is not called
    // for this item.
    item->Handler = [&](QObject* sender) {
        EXPECT_EQ(sender, &pool);
        ++own;
    };
    counts.clear();
    Tick(pool, 2);
    EXPECT_EQ(own, 2);
    EXPECT_TRUE(counts.empty());
}

TEST(TimerPool, LastRemovalStopsTheTimer)
{
    TStyTimerPool pool(nullptr, 50);
    // Removing the unknown ID 99 changes nothing. The pool keeps running until its last item goes,
    // then stops its QTimer.
    pool.Add(1, 100, nullptr);
    pool.Add(2, 100, nullptr);
    ASSERT_NE(PoolTimer(pool), nullptr);
    EXPECT_TRUE(PoolTimer(pool)->isActive());
    // The QTimer's interval equals the pool's period.
    EXPECT_EQ(PoolTimer(pool)->interval(), 50);
    pool.Remove(1);
    pool.Remove(99);
    EXPECT_TRUE(pool.Running());
    pool.Remove(2);
    EXPECT_FALSE(pool.Running());
    EXPECT_FALSE(PoolTimer(pool)->isActive());
    EXPECT_EQ(pool.Count(), 0);
}

TEST(TimerPool, HandlersMayRemoveItems)
{
    TStyTimerPool pool(nullptr, 50);
    Firings f;
    f.Attach(pool);
    // Item 1 removes itself and item 2 while the pool is still walking this tick's items. Item 2
    // must then be skipped rather than fired, and item 3 still runs.
    pool.Add(1, 50, [&](QObject*) {
        pool.Remove(1);  // itself
        pool.Remove(2);  // one not yet reached in this tick
    });
    pool.Add(2, 50, nullptr);
    pool.Add(3, 50, nullptr);
    pool.Dispatch();
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(f.TicksOf(2).size(), 0u);
    EXPECT_EQ(f.TicksOf(3).size(), 1u);
}

TEST(TimerPool, MinIntervalOnlyWhileLoading)
{
    // A default pool has a 1000 ms minimum interval. SetMinInterval takes effect only between
    // BeginLoad and Loaded.
    TStyTimerPool pool;
    EXPECT_EQ(pool.MinInterval(), 1000);
    pool.SetMinInterval(100);
    EXPECT_EQ(pool.MinInterval(), 1000);
    pool.BeginLoad();
    pool.SetMinInterval(100);
    pool.Loaded();
    EXPECT_EQ(pool.MinInterval(), 100);
}

TEST(TimerPool, RealTicksDispatch)
{
    TStyTimerPool pool(nullptr, 50);
    int fired = 0;
    // Here the pool's own QTimer drives Dispatch, and qWaitFor spins the event loop until two
    // firings or 5000 ms.
    pool.Add(1, 50, [&](QObject*) { ++fired; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired >= 2; }, 5000));
}

// ---------------------------------------------------------------------------
// TStyTimer

TEST(StyTimer, PooledOnTheApplicationPool)
{
    // The arguments are interval, pooled, enabled and handler. Pooled timers share the
    // application's pool, whose 50 ms period puts 700 on every 14th tick and 750 on every 15th.
    TStyTimerPool* pool = StyApplication()->TimerPool();
    int a = 0, b = 0;
    TStyTimer t700(700, true, true, [&](QObject* s) {
        ++a;
        EXPECT_NE(s, nullptr);
    });
    TStyTimer t725(725, true, true, [&](QObject*) { ++b; });
    // 725 is not a multiple of 50, so it rounds up. 725/50 is 14.5, which becomes 15 periods, or
    // 750.
    EXPECT_EQ(t725.Interval(), 750);
    // Pooled timers get IDs above 0xFD00 in the application's table.
    EXPECT_GE(t700.PoolID(), 0xFD01);
    // The second Add restarted the pool: both count from tick 1.
    std::vector<int> aTicks, bTicks;
    for (int i = 1; i <= 30; ++i) {
        const int a0 = a, b0 = b;
        pool->Dispatch();
        if (a != a0)
            aTicks.push_back(i);
        if (b != b0)
            bTicks.push_back(i);
    }
    EXPECT_EQ(aTicks, (std::vector<int>{14, 28}));
    EXPECT_EQ(bTicks, (std::vector<int>{15, 30}));

    // A new period that is not a multiple of 50 is rounded up, as at creation.
    t700.SetInterval(725);
    EXPECT_EQ(t700.Interval(), 750);
    // The new interval reaches the pool item registered under the timer's ID.
    EXPECT_EQ(StyApplication()->TimerByID(t700.PoolID())->Interval(), 750);

    t700.SetEnabled(false);
    EXPECT_FALSE(StyApplication()->TimerByID(t700.PoolID())->Enabled());
}

TEST(StyTimer, ReleasingFreesTheSlot)
{
    uint16_t id = 0;
    {
        // Destroying the timer removes its item, and the next timer takes the lowest free ID. Its
        // false enabled flag leaves that item off.
        TStyTimer t(100, true, true, nullptr);
        id = t.PoolID();
        ASSERT_NE(StyApplication()->TimerByID(id), nullptr);
    }
    EXPECT_EQ(StyApplication()->TimerByID(id), nullptr);
    TStyTimer again(100, true, false, nullptr);
    EXPECT_EQ(again.PoolID(), id) << "the lowest free slot";
    EXPECT_FALSE(StyApplication()->TimerByID(id)->Enabled());
}

TEST(StyTimer, The251stPooledTimerRaises)
{
    std::vector<std::unique_ptr<TStyTimer>> timers;
    // TimerSlots timers fill every slot, and the last one gets 0xFD00 + 250. One more raises
    // EOutOfResources.
    for (int i = 0; i < TStyApplication::TimerSlots; ++i)
        timers.push_back(std::make_unique<TStyTimer>(50, true, false, nullptr));
    EXPECT_EQ(timers.back()->PoolID(), 0xFD00 + 250);
    try {
        TStyTimer extra(50, true, false, nullptr);
        FAIL() << "no error";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nicht genügend Timer verfügbar"));
    }
    // AddTimer on a full table returns 0 instead of raising.
    EXPECT_EQ(StyApplication()->AddTimer(50, nullptr), 0);
    // Freeing all the timers empties the application's pool and stops it.
    timers.clear();
    EXPECT_EQ(StyApplication()->TimerPool()->Count(), 0);
    EXPECT_FALSE(StyApplication()->TimerPool()->Running());
}

TEST(StyTimer, FreedInsideItsOwnTick)
{
    // The handler resets the unique_ptr that owns its timer, destroying the timer during its own
    // dispatch. The second Dispatch then finds nothing to call.
    auto* holder = new std::unique_ptr<TStyTimer>;
    int ticks = 0;
    *holder = std::make_unique<TStyTimer>(50, true, true, [&](QObject*) {
        ++ticks;
        holder->reset();
    });
    StyApplication()->TimerPool()->Dispatch();
    StyApplication()->TimerPool()->Dispatch();
    EXPECT_EQ(ticks, 1);
    delete holder;
}

TEST(StyTimer, OwnTimerWhenNotPooled)
{
    int ticks = 0;
    // An unpooled timer has PoolID 0 and runs its own child QTimer with the given 20 ms period.
    TStyTimer t(20, false, true, [&](QObject*) { ++ticks; });
    EXPECT_EQ(t.PoolID(), 0);
    QTimer* own = t.findChild<QTimer*>();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
    t.SetEnabled(false);
    EXPECT_FALSE(own->isActive());
    // Changing the interval while disabled sets the QTimer's period without starting it. Enabling
    // starts it, and a period of 0 stops it again.
    t.SetInterval(40);
    EXPECT_EQ(own->interval(), 40);
    EXPECT_FALSE(own->isActive());
    t.SetEnabled(true);
    EXPECT_TRUE(own->isActive());
    t.SetInterval(0);
    EXPECT_FALSE(own->isActive()) << "a period of 0 does not run";
}
