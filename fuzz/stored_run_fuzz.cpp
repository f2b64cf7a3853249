// Fuzz target: the first byte is a run's mode byte, the rest its stored blob
// (five distance bytes, then the 9-byte event records). The records are read
// as the replay reads them and handed to the frame of the mode, and the event
// list is filled again. A crash, a hang or a bad memory access is a finding.
#include "app/competition_frame.h"
#include "app/event_list.h"
#include "app/measurement_settings.h"
#include "app/normal_frame.h"
#include "app/rounds_frame.h"
#include "fuzz/fuzz_application.h"

#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {

struct Frames {
    TFullScreenClock* const noClock = nullptr;
    TRun run;
    TRoundsFrame rounds{noClock};
    TCompetitionFrame competition;
    TNormalFrame normal{noClock};
    TEventList events{run};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvfuzz::FuzzApplication();
    static Frames* frames = new Frames;
    if (size < 1)
        return 0;
    const int mode = data[0];
    const QByteArray blob(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    std::array<uint8_t, 5> blobDistances{};
    const std::vector<TEventRecord> records = StoredRunRecords(blob, blobDistances);
    const size_t expected = blob.size() >= 5 ? static_cast<size_t>(blob.size() - 5) / 9 : 0;
    if (records.size() != expected)
        __builtin_trap();
    const int high = static_cast<int>(records.size()) - 1;
    std::array<int32_t, 5> dist{};
    for (size_t i = 0; i < 5; ++i)
        dist[i] = blobDistances[i];
    TRun& run = frames->run;
    run = TRun::Replayed(static_cast<uint8_t>(mode), records, dist, settings::kDefaultPlausMin);

    if (IsRoundsMode(mode)) {
        frames->rounds.Show(run);
        // At most one lap per record after the opening one.
        if (frames->rounds.LapList->topLevelItemCount() > std::max(high, 0))
            __builtin_trap();
    } else if (IsCompetitionMode(mode)) {
        frames->competition.Show(run);
    } else {
        frames->normal.Show(run);
    }
    frames->events.UpdateList();
    if (frames->events.Events->topLevelItemCount() > static_cast<int>(records.size()))
        __builtin_trap();
    return 0;
}
