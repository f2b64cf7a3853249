#pragma once
// What the benchmark programs share: a headless start, the count given as the
// first argument, and the min / median / max of figures from repeated rounds.
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace qvbench {

// Offscreen unless the caller chose a platform; call before the application object.
inline void HeadlessUnlessChosen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The first argument as a count of at least 1; `fallback` without one.
inline int CountArgument(int argc, char** argv, int fallback)
{
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback;
}

// The least, the middle and the greatest of some figures (at least one).
struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread SpreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

inline double Median(std::vector<double> v) { return SpreadOf(std::move(v)).median; }

// The process's peak resident memory starts again from what it holds now,
// after the allocator has given back what it keeps free.
inline void ResetPeakMemory()
{
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The process's peak resident memory since the start or the last reset, in MB.
inline double PeakMemoryMB()
{
    double kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0)
                kb = std::atof(line + 6);
        std::fclose(f);
    }
    return kb / 1024;
}

} // namespace qvbench
