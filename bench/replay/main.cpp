// Replay of a stored run of many records as the main window replays a
// selected run: the records taken from the run's blob, handed to the frame of
// the mode, and the event list (which the program keeps) filled again. The
// same records once as a normal run and once as a rounds run (every pass a
// lap row), the frames shown. Records as the first argument (20000); three
// rounds, min / median / max of each.
#include "app/event_list.h"
#include "app/measurement_settings.h"
#include "app/normal_frame.h"
#include "app/rounds_frame.h"
#include "bench/common/bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {

// The run's blob: five distances, the opening all-zero record, then one pass
// a second, sockets 1, 2, 3 in turn.
QByteArray RunBlob(int count)
{
    std::vector<TEventRecord> r(static_cast<size_t>(count));
    for (int i = 1; i < count; ++i) {
        const uint32_t ticks = 57600u * static_cast<uint32_t>(i);
        auto& b = r[static_cast<size_t>(i)].b;
        // the device's words: ticks = low + 65535 * high
        const uint32_t high = ticks / 65535u, low = ticks % 65535u;
        b[0] = static_cast<uint8_t>(low & 0xFF);
        b[1] = static_cast<uint8_t>(low >> 8);
        b[2] = static_cast<uint8_t>(high & 0xFF);
        b[3] = static_cast<uint8_t>(high >> 8);
        b[5] = static_cast<uint8_t>(1u << (i % 3));
        b[7] = static_cast<uint8_t>(i & 0xFF);
        b[8] = static_cast<uint8_t>((i >> 8) & 0xFF);
    }
    QByteArray bytes("\x0a\x14\x1e\x28\x32", 5);
    for (const TEventRecord& e : r)
        bytes.append(reinterpret_cast<const char*>(e.b.data()), 9);
    return bytes;
}

// The run of the blob, as the replay reads and evaluates it.
void TakeRecords(TRun& run, const QByteArray& blob, uint8_t mode, const std::array<int32_t, 5>& distances)
{
    std::array<uint8_t, 5> blobDistances{};
    run = TRun::Replayed(mode, StoredRunRecords(blob, blobDistances), distances, settings::kDefaultPlausMin);
}

double Milliseconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    QApplication::processEvents();  // the layout and paint the replay asked for
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

void Print(const char* what, const std::vector<double>& ms)
{
    const auto s = qvbench::SpreadOf(ms);
    std::printf("%-22s min %9.1f ms  median %9.1f ms  max %9.1f ms\n", what, s.min, s.median, s.max);
}

} // namespace

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
    const int count = qvbench::CountArgument(argc, argv, 20000);
    QApplication app(argc, argv);
    const QByteArray bytes = RunBlob(count);
    TRun run;
    TEventList events(run);

    TFullScreenClock* const noClock = nullptr;
    TRoundsFrame rounds(noClock);
    TNormalFrame normal(noClock);
    rounds.resize(800, 500);
    normal.resize(800, 500);
    rounds.show();
    normal.show();
    QApplication::processEvents();

    std::vector<double> roundsMs, normalMs;
    for (int round = 0; round < 3; ++round) {
        normalMs.push_back(Milliseconds([&] {
            TakeRecords(run, bytes, 7, {10, 20, 30, 40, 50});
            normal.Show(run);
            events.UpdateList();
        }));
        roundsMs.push_back(Milliseconds([&] {
            TakeRecords(run, bytes, 1, {10, 0, 0, 0, 0});
            rounds.Show(run);
            events.UpdateList();
        }));
    }
    std::printf("replay of %d records (%d lap rows)\n", count, rounds.LapList->topLevelItemCount());
    Print("normal mode (7)", normalMs);
    Print("rounds mode (1)", roundsMs);
    std::printf("rounds / normal (median) %.1f\n", qvbench::Median(roundsMs) / qvbench::Median(normalMs));
    return 0;
}
