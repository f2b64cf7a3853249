#pragma once
// The normal-mode frame: a start socket and up to five further gates, five
// stage columns with time since the start, stage time and speed.
#include "app/main_window.h"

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

    // Live: evaluates the newest record.
    void TakeLiveEvent(const std::vector<TEventRecord>& records, int high, int mode);
    // Replay of a stored run with the run's own stage distances.
    void Replay(const std::vector<TEventRecord>& records, int high, int mode, const std::array<int32_t, 5>& distances);
    void InitDisplay(int mode);

    // The start socket (1): takes the start time once.
    void CheckStart(const std::vector<TEventRecord>& records, int high, int mode);
    // Gate k (2..6) in use: takes its time once and shows its stage.
    void CheckGate(int k, const std::vector<TEventRecord>& records, int high, int mode);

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
    double StageTime(int gate) const;
    void Chain(const std::vector<TEventRecord>& records, int high, int mode, bool hold);
    void Beep();

    TFullScreenClock* const& clock_;
    std::array<int32_t, 5> dist_{};  // distances of the run being shown
};
