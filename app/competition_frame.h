#pragma once
// The competition frame: two lanes (sockets 3 and 4) timed from one start.
#include "app/main_window.h"

#include <QFrame>

class QLabel;
class TStyLabel;

// The frame of the competition modes.
class TCompetitionFrame : public QFrame {
    Q_OBJECT
public:
    explicit TCompetitionFrame(QWidget* parent = nullptr);

    // Live: evaluates the newest record; the run stops when both lanes have a time.
    void TakeLiveEvent(const std::vector<TEventRecord>& records, int high, int mode);
    void Replay(const std::vector<TEventRecord>& records, int high, int mode);
    // The start (socket 1) and the first pass of each lane after it.
    void CheckGates(const std::vector<TEventRecord>& records, int high, int mode);
    // Both lane displays at zero, as the program shows them at its start and at a run's.
    void ResetLaneTimes();

    QLabel* Lane1Caption = nullptr;  // "Zeit1:", "QV3:" once started
    QLabel* Lane2Caption = nullptr;  // "Zeit2:", "QV4:" once started
    TStyLabel* Lane1Time = nullptr;
    TStyLabel* Lane2Time = nullptr;
};
