// The run's rules: start, gates, lanes and laps from the raw records, the
// end of a run, the time texts and the stored row.
#include "app/run.h"

#include "app/measurement_settings.h"
#include "app/time_display.h"
#include "platform/format.h"
#include "platform/convert.h"
#include "platform/round.h"

#include <cmath>
#include <cstring>
#include <limits>

// Writes hours and minutes, the separator, the seconds, the separator twice, then the fraction in
// `digits` places (one, two or three). Zero digits gives a dashed placeholder. For example,
// 65.4567 s with three digits gives 0 h, 1 min, 5 s and fraction 457.
void ConvertTime(uint8_t digits, QString& text, double seconds)
{
    const QString s{QChar(kTimeSeparator)};
    if (digits == 0) {
        text = qv::Format("--:--%s--%s%s---", {s, s, s});
        return;
    }
    double scale = std::pow(10.0, digits);
    double whole = std::trunc(seconds);
    // out-of-range times (only after a failed clock read) are clamped, not undefined
    if (!(whole > std::numeric_limits<int32_t>::min()))
        whole = std::numeric_limits<int32_t>::min();
    if (!(whole < std::numeric_limits<int32_t>::max()))
        whole = std::numeric_limits<int32_t>::max();
    int64_t sec = static_cast<int64_t>(whole);
    int64_t f = qv::Round(qv::Frac(seconds) * scale);
    // A fraction that rounds up to a whole second carries into the seconds. For example, 5.9996 s
    // with three digits gives 1000, which becomes 6 s and 000.
    if (static_cast<double>(f) == scale) {
        sec += 1;
        f = 0;
    }
    int64_t hours = sec / 3600;
    int64_t minutes = (sec / 60) % 60;
    int64_t secs = sec % 60;
    if (digits == 1)
        text = qv::Format("%2.2d:%2.2d%s%2.2d%s%s%d", {hours, minutes, s, secs, s, s, f});
    else if (digits == 2)  // hundredths in two places: 5.29 s ends in 29, not 029
        text = qv::Format("%2.2d:%2.2d%s%2.2d%s%s%2.2d", {hours, minutes, s, secs, s, s, f});
    else
        text = qv::Format("%2.2d:%2.2d%s%2.2d%s%s%2.3d", {hours, minutes, s, secs, s, s, f});
}

// Metres per second times 3.6; for example, 100 m in 10 s gives 36 km/h. Zero seconds gives 0
// instead of dividing by zero.
double SpeedKmH(int distance, double seconds)
{
    if (seconds == 0.0)
        return 0.0;
    return distance / seconds * 3.6;
}

void ModeText(int mode, QString& text)
{
    // Rounds is tested first, so it wins over competition.
    if (IsRoundsMode(mode))
        text = QStringLiteral("RND");
    else if (IsCompetitionMode(mode))
        text = QStringLiteral("WK");
    else
        text = QStringLiteral("NRM");
}

// Reads the layout StoredRow writes: five distance bytes, then 9-byte records. A 27-byte blob
// gives (27-5)/9 = 2 records, and its last 4 bytes are dropped. A blob shorter than five bytes
// gives zero records, and the distances it lacks stay 0.
std::vector<TEventRecord> StoredRunRecords(const QByteArray& blob, std::array<uint8_t, 5>& distances)
{
    distances.fill(0);
    for (int i = 0; i < 5 && i < blob.size(); ++i)
        distances[static_cast<size_t>(i)] = static_cast<uint8_t>(blob[i]);
    // only whole records count; trailing bytes are ignored
    const size_t n = blob.size() >= 5 ? static_cast<size_t>((blob.size() - 5) / 9) : 0;
    std::vector<TEventRecord> records(n);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(records[i].b.data(), blob.constData() + 5 + 9 * i, 9);
    return records;
}

// Feeds the stored records through Add in their order, so a stored run gets its start, gates and
// laps by the same rules as live.
TRun TRun::Replayed(uint8_t mode, const std::vector<TEventRecord>& records, const std::array<int32_t, 5>& distances,
                    int32_t lockTimeMs)
{
    TRun run;
    run.Mode = mode;
    run.Distances = distances;
    run.LockTimeMs = lockTimeMs;
    run.Records.reserve(records.size());
    // the first record opens the run whatever it holds, as it does live
    for (const TEventRecord& r : records)
        run.Add(r);
    return run;
}

void TRun::ResetTimes()
{
    StartTicks = 0.0;
    StartTime = 0.0;
    GateTimes.fill(0.0);
}

TRunStep TRun::Add(const TEventRecord& r)
{
    Records.push_back(r);
    TRunStep step;
    // The opening record only resets the run and never sets a time or a step flag.
    const bool opening = Records.size() == 1;
    if (IsRoundsMode(Mode)) {
        if (opening) {
            StartTicks = 0.0;
            LastLap = 0.0;
            Laps.clear();
        } else {
            AddRounds(r, step);
        }
    } else if (opening) {
        ResetTimes();
    } else if (IsCompetitionMode(Mode)) {
        AddCompetition(r, step);
    } else {
        AddNormal(r, step);
    }
    return step;
}

bool TRun::TakeStart(const TEventRecord& r)
{
    // Only a record on port exactly 1, in a mode with bit 0 set, and only the first one.
    if (r.Port() != 1 || !(Mode & 1) || StartTime != 0.0)
        return false;
    StartTicks = DecodeTicks(r.b.data());
    StartTime = TicksToSeconds(StartTicks);
    return true;
}

bool TRun::TakeGate(int gate, const TEventRecord& r)
{
    // Gate k listens on port bit 1<<(k-1): gate 2 on 2, gate 3 on 4, gate 6 on 32. The port must
    // equal that bit alone, and the time counts from StartTicks.
    const int bit = 1 << (gate - 1);
    if (r.Port() != bit || !(Mode & bit) || GateTime(gate) != 0.0)
        return false;
    GateTime(gate) = TicksToSeconds(DecodeTicks(r.b.data()) - StartTicks);
    return true;
}

void TRun::AddNormal(const TEventRecord& r, TRunStep& step)
{
    step.Started = TakeStart(r);
    // each gate counts only once the one before it has its time
    if (StartTime != 0.0)
        step.Gates[0] = TakeGate(2, r);
    // Gate k+1 is tried only once gate k has a time; its flag goes to Gates[k-1].
    for (int k = 2; k <= 5; ++k)
        if (GateTime(k) != 0.0 && TakeGate(k + 1, r))
            step.Gates[static_cast<size_t>(k - 1)] = true;
}

void TRun::AddCompetition(const TEventRecord& r, TRunStep& step)
{
    const int32_t ticks = DecodeTicks(r.b.data());
    if (r.Port() == 1 && StartTime == 0.0) {
        StartTicks = ticks;
        StartTime = TicksToSeconds(ticks);
        step.Started = true;
    }
    // A lane is timed only from the start on: a pass before it has no time
    // to be measured from, and the lane's real pass is still to come.
    if (StartTime == 0.0)
        return;
    // Unlike the normal mode, a lane bit only has to be contained in the port, so one record with
    // both bits times both lanes.
    if ((r.Port() & 4) && GateTime(4) == 0.0) {
        GateTime(4) = TicksToSeconds(ticks - StartTicks);
        step.Gates[2] = true;
    }
    if ((r.Port() & 8) && GateTime(5) == 0.0) {
        GateTime(5) = TicksToSeconds(ticks - StartTicks);
        step.Gates[3] = true;
    }
}

void TRun::AddRounds(const TEventRecord& r, TRunStep& step)
{
    const int32_t ticks = DecodeTicks(r.b.data());
    // The first record after the opening one sets the start and adds a start lap with zero times.
    if (StartTicks == 0.0) {
        StartTicks = ticks;
        Laps.push_back({true, 0.0, 0.0});
        step.Started = true;
        step.Lap = true;
        return;
    }
    PassTime = TicksToSeconds(ticks - StartTicks);
    const double lap = PassTime - LastLap;
    // With a lock time of 2000 ms and the last lap at 10.0 s, a pass at 11.5 s (a 1.5 s lap) is
    // dropped. A pass at 12.5 s is kept and becomes the new LastLap.
    if (!(lap > LockTimeMs / 1000.0))
        return;  // inside the lock time: dropped, the last lap stays
    Laps.push_back({false, PassTime, lap});
    LastLap = PassTime;
    step.Lap = true;
}

bool TRun::Finished() const
{
    if (IsRoundsMode(Mode))
        return false;
    if (IsCompetitionMode(Mode))
        return GateTime(4) != 0.0 && GateTime(5) != 0.0;
    // A normal run ends when gate 2 and the gate numbered by HighestSocket both have times; a
    // socket number outside 2..6 never ends it.
    const int n = settings::HighestSocket(Mode);
    return GateTime(2) != 0.0 && n >= 2 && n <= 6 && GateTime(n) != 0.0;
}

double TRun::StageTime(int gate) const
{
    // Gate 2's stage runs from the start; each later stage is the difference from the gate before.
    if (gate == 2)
        return GateTime(2);
    return GateTime(gate) - GateTime(gate - 1);
}

double TRun::LastGateTime() const
{
    // Gives the highest gate with a time, or 0 when none has one.
    for (int k = 6; k >= 2; --k)
        if (GateTime(k) != 0.0)
            return GateTime(k);
    return 0.0;
}

TStoredRun TRun::StoredRow() const
{
    TStoredRun row;
    const bool rounds = IsRoundsMode(Mode);
    row.Mode = Mode;
    ModeText(Mode, row.ModeName);
    for (size_t i = 0; i < 5; ++i) {
        // The blob keeps only each distance's low byte, followed by every record, the layout
        // StoredRunRecords reads back.
        row.Blob.append(static_cast<char>(static_cast<uint8_t>(Distances[i] & 0xFF)));
        row.Distances[i] = rounds && i > 0 ? 0 : Distances[i];
        row.TimeTexts[i] = QStringLiteral("0");
        // A rounds run keeps only its first distance and stores "0" texts and no gate times.
        if (!rounds) {
            ConvertTime(3, row.TimeTexts[i], GateTimes[i]);
            row.Times[i] = GateTimes[i];
        }
    }
    row.HasTimes = !rounds;
    for (const auto& r : Records)
        row.Blob.append(reinterpret_cast<const char*>(r.b.data()), 9);
    return row;
}
