#pragma once
// The rounds frame: every pass of the barrier is a lap, listed with its total
// time, lap time and speed; passes inside the lock time are dropped.
#include "app/run.h"

#include <QFrame>

class QTreeWidget;
class QTreeWidgetItem;
class TFullScreenClock;

// The frame of the rounds modes.
class TRoundsFrame : public QFrame {
    Q_OBJECT
public:
    // `clock` is the slot of the second-screen clock, filled once start-up has built it.
    explicit TRoundsFrame(TFullScreenClock* const& clock, QWidget* parent = nullptr);

    // Live: the run's newest record, when it made a row.
    void TakeLiveEvent(const TRun& run, const TRunStep& step);
    // A stored run, with its own first distance.
    void Show(const TRun& run);

    QTreeWidget* LapList = nullptr;  // number, total time, lap time, speed

private:
    // The row of lap `index` of the run.
    static QTreeWidgetItem* Row(const TRun& run, size_t index);

    TFullScreenClock* const& clock_;
};
