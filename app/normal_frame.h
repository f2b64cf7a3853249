#pragma once
// The normal-mode frame: a start socket and up to five further gates, five
// stage columns with time since the start, stage time and speed.
#include "app/run.h"

#include <QFrame>
#include <array>

class QLabel;
class TFullScreenClock;

// The frame of every mode that is neither rounds nor competition.
class TNormalFrame : public QFrame {
    Q_OBJECT
public:
    // `clock` is the slot of the second-screen clock, filled once start-up has built it.
    explicit TNormalFrame(TFullScreenClock* const& clock, QWidget* parent = nullptr);

    // Live: shows what the run's newest record changed; `live` while the
    // poll runs (each new time beeps then).
    void TakeLiveEvent(const TRun& run, const TRunStep& step, bool live);
    // A stored run, with its own stage distances.
    void Show(const TRun& run);
    // The columns of the stages `mode` uses, without times.
    void InitDisplay(int mode);

    // One column per stage 1..5.
    std::array<QFrame*, 5> Stage{};
    std::array<QLabel*, 5> StageUnused{};    // the "X" of a stage not in use
    std::array<QLabel*, 5> Caption{};        // "1.Etappe" ...
    std::array<QLabel*, 5> TotalTime{};      // time since the start
    std::array<QFrame*, 5> SpeedBox{};
    std::array<QLabel*, 5> Speed{};
    std::array<QLabel*, 5> Distance{};
    std::array<QLabel*, 5> StageTimeText{};  // time of the stage alone

private:
    void ShowStep(const TRun& run, const TRunStep& step, bool beep);
    // The column of the stage that ends at `gate`.
    void ShowGate(const TRun& run, int gate);

    TFullScreenClock* const& clock_;
};
