// How long the full-screen clock takes to fit its label to a window: the fit
// runs on every show, resize and reset of the clock.
#include "app/full_screen_clock.h"
#include "app/screen_options.h"
#include "bench/common/bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <cstdio>

int main(int argc, char** argv)
{
    qvbench::HeadlessUnlessChosen();
    QApplication app(argc, argv);
    TScreenSettings settings;
    TFullScreenClock clock(settings);
    const QSize sizes[] = {{800, 600}, {1920, 1080}, {3840, 2160}};
    const int modes[] = {ClockModeRounds, ClockModeStageRun, ClockModeCompetition};
    for (const QSize& s : sizes) {
        clock.resize(s);
        for (int mode : modes) {
            const int runs = 10;
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < runs; ++i)
                clock.resetFullScreenClock(mode);
            std::printf("%5dx%-5d mode %d: %7.2f ms per fit, font %d pt\n", s.width(), s.height(), mode,
                        t.nsecsElapsed() / 1e6 / runs, clock.Label_Clock->font().pointSize());
        }
    }
    return 0;
}
