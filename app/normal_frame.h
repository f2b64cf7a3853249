#pragma once
// The normal-mode frame: a start socket and up to five further gates, five
// stage columns with time since the start, stage time and speed.
#include "app/main_window.h"

#include <QFrame>
#include <array>

class QLabel;

class TFrame2 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame2(QWidget* parent = nullptr);

    // Live: evaluates the newest record.
    void InsertNewDataIntoFrame(const std::vector<TEventRecord>& records, int high, int mode);
    // Replay of a stored run with the run's own stage distances.
    void InsertIntoFrame(const std::vector<TEventRecord>& records, int high, int mode,
                         const std::array<int32_t, 5>& distances);
    void InitDisplay(int mode);

    void CheckPosition1(const std::vector<TEventRecord>& records, int high, int mode);
    void CheckPosition2(const std::vector<TEventRecord>& records, int high, int mode) { CheckGate(2, records, high, mode); }
    void CheckPosition3(const std::vector<TEventRecord>& records, int high, int mode) { CheckGate(3, records, high, mode); }
    void CheckPosition4(const std::vector<TEventRecord>& records, int high, int mode) { CheckGate(4, records, high, mode); }
    void CheckPosition5(const std::vector<TEventRecord>& records, int high, int mode) { CheckGate(5, records, high, mode); }
    void CheckPosition6(const std::vector<TEventRecord>& records, int high, int mode) { CheckGate(6, records, high, mode); }


    std::array<QFrame*, 5> Etappe{};
    std::array<QLabel*, 5> EtappeX{};  // the "X" of a stage not in use
    std::array<QLabel*, 5> CAP{};
    std::array<QLabel*, 5> Zeit{};
    std::array<QFrame*, 5> VS{};
    std::array<QLabel*, 5> V{};
    std::array<QLabel*, 5> Dis{};
    std::array<QLabel*, 5> TS{};

private:
    void CheckGate(int k, const std::vector<TEventRecord>& records, int high, int mode);
    double StageTime(int gate) const;
    void Chain(const std::vector<TEventRecord>& records, int high, int mode, bool hold);
    void Beep();

    std::array<int32_t, 5> dist_{};  // distances of the run being shown
};
