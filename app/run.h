#pragma once
// One run as a value: its mode, the gate events taken so far and what they
// mean (start, gate times, laps), the rule that ends it, and the row it is
// stored as. It knows no device and no window: the run control adds the
// records the device session reads, the mode frames and clocks show the
// result, storage writes StoredRow(); a replay builds a run from a stored row.
#include "app/device_session.h"
#include "app/run_mode.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Time texts with `digits` decimals (0: the dashes of a run not started).
void ConvertTime(uint8_t digits, QString& text, double seconds);
// km/h of `distance` metres in `seconds`; 0 for no time.
double SpeedKmH(int distance, double seconds);
// "RND", "WK" or "NRM", as the run grid's column BA shows the mode.
void ModeText(int mode, QString& text);

// The records of a stored run's blob ("Datenfeld"): five distance bytes,
// then one 9-byte record after another. The distance bytes go to
// `distances` (0 where the blob is shorter); a cut last record is left out.
std::vector<TEventRecord> StoredRunRecords(const QByteArray& blob, std::array<uint8_t, 5>& distances);

// What one added record changed, for the displays.
struct TRunStep {
    bool Started = false;         // it fixed the start
    std::array<bool, 5> Gates{};  // gate 2..6 (index gate - 2) got its time from it
    bool Lap = false;             // rounds: it is a new row of the lap list
};

// One row of the rounds list: the start, or a pass outside the lock time.
struct TLap {
    bool Start = false;
    double Total = 0.0;  // seconds since the start
    double Time = 0.0;   // seconds since the previous row
};

// The values of one row of the run table.
struct TStoredRun {
    uint8_t Mode = 0;
    QString ModeName;
    std::array<int32_t, 5> Distances{};
    std::array<QString, 5> TimeTexts;
    bool HasTimes = false;  // rounds store no numeric gate times
    std::array<double, 5> Times{};
    QByteArray Blob;  // distance bytes, then the raw records
};

// One measurement, live or replayed.
class TRun final {
public:
    // A stored run evaluated again: `distances` are the row's own.
    static TRun Replayed(uint8_t mode, const std::vector<TEventRecord>& records,
                         const std::array<int32_t, 5>& distances, int32_t lockTimeMs);

    // Appends a record and evaluates it by the mode's rules. The first
    // record of a run (the all-zero one) resets what the mode shows.
    TRunStep Add(const TEventRecord& r);
    // The run has reached its end by itself: the last configured gate in the
    // normal mode, both lanes in the competition; rounds never end alone.
    bool Finished() const;

    double& GateTime(int gate) { return GateTimes[static_cast<size_t>(gate - 2)]; }
    double GateTime(int gate) const { return GateTimes[static_cast<size_t>(gate - 2)]; }
    // The stage that ends at `gate` (2..6) alone.
    double StageTime(int gate) const;
    // The time of the last gate reached, looking down from gate 6; 0 for none.
    double LastGateTime() const;

    // The row this run is stored as, with its current mode and distances.
    TStoredRun StoredRow() const;

    // How it is evaluated; the run control keeps these in step with the settings.
    uint8_t Mode = 0;
    std::array<int32_t, 5> Distances{};  // metres of stages 1..5
    int32_t LockTimeMs = 0;              // rounds: a lap must be longer

    std::vector<TEventRecord> Records;  // in arrival order, the all-zero one first
    double StartTicks = 0.0;            // device ticks of the start; 0 until seen
    double StartTime = 0.0;             // the same in seconds; 0 until seen
    std::array<double, 5> GateTimes{};  // gates 2..6, seconds since the start; 0 until passed
    double PassTime = 0.0;              // rounds: the latest pass, seconds since the start
    double LastLap = 0.0;               // rounds: the previous counted pass
    std::vector<TLap> Laps;             // rounds: the rows of the lap list

private:
    void ResetTimes();
    bool TakeStart(const TEventRecord& r);
    bool TakeGate(int gate, const TEventRecord& r);
    void AddNormal(const TEventRecord& r, TRunStep& step);
    void AddCompetition(const TEventRecord& r, TRunStep& step);
    void AddRounds(const TEventRecord& r, TRunStep& step);
};
