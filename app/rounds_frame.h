#pragma once
// The rounds frame: every pass of the barrier is a lap, listed with its total
// time, lap time and speed; passes inside the lock time are dropped.
#include "app/main_window.h"

#include <QFrame>

class QTreeWidget;
class QTreeWidgetItem;
class TFullScreenClock;

extern double PassTime;  // current pass, seconds since the start
extern double LastLap;   // previous accepted pass, seconds since the start

// The frame of the rounds modes.
class TRoundsFrame : public QFrame {
    Q_OBJECT
public:
    // `clock` is the slot of the second-screen clock, filled once start-up has built it.
    explicit TRoundsFrame(TFullScreenClock* const& clock, QWidget* parent = nullptr);

    // Live: the newest record is a lap (or the start).
    void TakeLiveEvent(const std::vector<TEventRecord>& records, int high, int mode);
    // Replay with the run's own first distance.
    void Replay(const std::vector<TEventRecord>& records, int high, int mode, int32_t distance1);

    QTreeWidget* LapList = nullptr;  // number, total time, lap time, speed

private:
    void Reset();
    // The row (numbered `row`) a record adds, not yet in the list; none when
    // the record is no lap.
    QTreeWidgetItem* Take(const TEventRecord& r, int mode, int row, bool hold);
    TFullScreenClock* const& clock_;
    int32_t dist1_ = 0;
};
