// Time from a gate pass on the (simulated) device to the frame showing it,
// through the real 50 ms timer of the main window: poll every 100 ms, so the
// expected median is about half the poll period plus the conversation.
#include "app/rounds_frame.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/adapter_driver.h"
#include "platform/application.h"
#include "platform/simulated_device.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {
using Clock = std::chrono::steady_clock;

class TimedMainWindow : public TMainWindow {
public:
    std::vector<Clock::time_point> shown;
    void TakeEvent() override
    {
        TMainWindow::TakeEvent();
        shown.push_back(Clock::now());
    }
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int passes = argc > 1 ? std::atoi(argv[1]) : 150;
    qv::Application app(argc, argv);
    auto dev = std::make_shared<devsim::SimDevice>();
    qv::SetAdapterBackend(qv::MakeSimulatorBackend(dev));
    Config = 1;
    PlausMin = 0;
    TimedMainWindow form;
    MainWindow = &form;
    form.StartOrStopRun();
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
    QTimer::singleShot(300, next);
    app.exec();
    form.StartOrStopRun();

    size_t n = std::min(passed.size(), form.shown.size());
    std::vector<double> ms;
    for (size_t i = 0; i < n; ++i)
        ms.push_back(std::chrono::duration<double, std::milli>(form.shown[i] - passed[i]).count());
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::fprintf(stderr, "no pass was shown\n");
        return 1;
    }
    std::printf("passes %zu shown %zu\n", passed.size(), form.shown.size());
    std::printf("latency pass -> frame: median %.1f ms, p95 %.1f ms, max %.1f ms (poll period 100 ms)\n",
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    MainWindow = nullptr;
    qv::SetAdapterBackend(nullptr);
    return 0;
}
