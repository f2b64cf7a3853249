#pragma once
// The competition frame: two lanes (sockets 3 and 4) timed from one start.
#include "app/run.h"

#include <QFrame>

class QLabel;
class TStyLabel;

// The frame of the competition modes.
class TCompetitionFrame : public QFrame {
    Q_OBJECT
public:
    explicit TCompetitionFrame(QWidget* parent = nullptr);

    // Live: shows the lane times the run has so far.
    void TakeLiveEvent(const TRun& run, const TRunStep& step);
    // A stored run: a lane without a time shows "-UNGUELTIG-".
    void Show(const TRun& run);
    // Both lane displays at zero, as the program shows them at its start and at a run's.
    void ResetLaneTimes();

    QLabel* Lane1Caption = nullptr;  // "Zeit1:", "QV3:" once started
    QLabel* Lane2Caption = nullptr;  // "Zeit2:", "QV4:" once started
    TStyLabel* Lane1Time = nullptr;
    TStyLabel* Lane2Time = nullptr;

private:
    // The captions name the lanes' sockets once the start is seen.
    void ShowStarted();
};
