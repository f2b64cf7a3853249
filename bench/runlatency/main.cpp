// Time from a gate pass on the (simulated) device to the frame showing it,
// through the real 50 ms timer of the main window: poll every 100 ms, so the
// expected median is about half the poll period plus the conversation, the
// worst about one poll period. Passes as the first argument (1000).
// Beside it a probe thread sleeps 1 ms at a time and records how late it
// wakes: a stall of the machine itself shows there too and is no fault of
// the poll.
#include "app/rounds_frame.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/adapter_driver.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/simulated_device.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

class TimedMainWindow : public TMainWindow {
public:
    using TMainWindow::TMainWindow;
    std::vector<Clock::time_point> shown;
    void ShowTaken(const TRun& run, const TRunStep& step, bool live) override
    {
        TMainWindow::ShowTaken(run, step, live);
        shown.push_back(Clock::now());
    }
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int passes = argc > 1 ? std::atoi(argv[1]) : 1000;
    qv::Application app(argc, argv);
    // a message ("Fehler ReadTime" on an overloaded machine) is counted, not shown
    int messages = 0;
    qv::SetMessageHook([&messages](const qv::MessageRequest&) {
        ++messages;
        return static_cast<int>(qv::mbOK);
    });
    auto dev = std::make_shared<devsim::SimDevice>();
    qv::SetAdapterBackend(qv::MakeSimulatorBackend(dev));
    TMeasurementSettings settings;
    settings.Config = 1;
    settings.PlausMin = 0;
    TimedMainWindow form(settings);
    // shown, as a user has it: its repaints share the thread with the poll
    form.show();
    form.Control.StartOrStop();
    if (!form.Running()) {
        std::fprintf(stderr, "run did not start\n");
        return 1;
    }
    form.shown.clear();  // the opening record
    std::vector<Clock::time_point> passed;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> gap(120, 260);
    std::function<void()> next = [&] {
        if (static_cast<int>(passed.size()) >= passes) {
            QTimer::singleShot(400, &app, &QCoreApplication::quit);
            return;
        }
        passed.push_back(Clock::now());
        dev->Pass(1);
        QTimer::singleShot(gap(rng), next);
    };
    std::atomic<bool> probing{true};
    std::vector<double> oversleep;
    std::thread probe([&] {
        while (probing) {
            const auto t = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            oversleep.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count() - 1.0);
        }
    });
    QTimer::singleShot(300, next);
    app.exec();
    probing = false;
    probe.join();
    form.Control.StartOrStop();

    size_t n = std::min(passed.size(), form.shown.size());
    std::vector<double> ms;
    for (size_t i = 0; i < n; ++i)
        ms.push_back(std::chrono::duration<double, std::milli>(form.shown[i] - passed[i]).count());
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::fprintf(stderr, "no pass was shown\n");
        return 1;
    }
    std::printf("passes %zu shown %zu messages %d\n", passed.size(), form.shown.size(), messages);
    auto pct = [&](size_t p) { return ms[std::min(ms.size() - 1, ms.size() * p / 100)]; };
    std::printf("latency pass -> frame: median %.1f ms, p95 %.1f ms, p99 %.1f ms, worst %.1f ms (poll period 100 ms)\n",
                ms[ms.size() / 2], pct(95), pct(99), ms.back());
    std::sort(oversleep.begin(), oversleep.end());
    if (!oversleep.empty())
        std::printf("machine: a 1 ms sleep woke late by median %.2f ms, p99 %.2f ms, worst %.1f ms\n",
                    oversleep[oversleep.size() / 2], oversleep[oversleep.size() * 99 / 100], oversleep.back());
    qv::SetAdapterBackend(nullptr);
    return 0;
}
