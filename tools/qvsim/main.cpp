// qvsim: the timing-device simulator on a pseudo-terminal. It prints the
// tty path on its first line; point the program at it with
//   QUORVEL_ADAPTERS=Rozizarudev=<path>
#include "platform/adapter_driver.h"
#include "platform/simulated_device.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<bool> g_stop{false};
std::atomic<bool> g_powerCycle{false};
void OnSignal(int) { g_stop = true; }
void OnPowerCycle(int) { g_powerCycle = true; }

uint32_t SpeedToBaud(speed_t s)
{
    switch (s) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B230400: return 230400;
    default: return 115200;
    }
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: qvsim [--no-athlete] [--still-barriers] [--pass SECONDS:MASK]... [--exit-after SECONDS]\n"
                 "  Runs the simulated timing device on a pseudo-terminal and prints its path.\n"
                 "  --no-athlete      no automatic athlete after a start\n"
                 "  --still-barriers  in adjustment mode the barriers do not change by themselves\n"
                 "  --pass S:M        after every start, barriers M (bit mask) pass S seconds later\n"
                 "  --exit-after S    end after S seconds\n"
                 "  SIGUSR1 power-cycles the device (it leaves its flash loader).\n");
}
} // namespace

int main(int argc, char** argv)
{
    bool athlete = true;
    bool barrierDemo = true;
    double exitAfter = 0;
    std::vector<std::pair<double, int>> passes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-athlete") {
            athlete = false;
        } else if (a == "--still-barriers") {
            barrierDemo = false;
        } else if (a == "--pass" && i + 1 < argc) {
            std::string v = argv[++i];
            auto c = v.find(':');
            if (c == std::string::npos) {
                Usage();
                return 2;
            }
            passes.emplace_back(std::atof(v.substr(0, c).c_str()), std::strtol(v.substr(c + 1).c_str(), nullptr, 0));
        } else if (a == "--exit-after" && i + 1 < argc) {
            exitAfter = std::atof(argv[++i]);
        } else {
            Usage();
            return 2;
        }
    }

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("qvsim: pseudo-terminal");
        return 1;
    }
    const char* name = ptsname(master);
    if (!name) {
        std::perror("qvsim: ptsname");
        return 1;
    }
    std::string path = name;
    // Keep one slave descriptor open: the master then never sees a hang-up
    // between two opens of the program, and the line stays raw.
    int slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0 || !qv::ConfigureTty(slave, 115200)) {
        std::perror("qvsim: slave");
        return 1;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, OnPowerCycle);

    devsim::SimDevice dev;
    const auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    dev.SetAutoAthlete(athlete, seed);
    dev.SetBarrierDemo(barrierDemo, seed);
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    bool wasMeasuring = false;
    auto t0 = std::chrono::steady_clock::now();
    uint8_t buf[4096];
    while (!g_stop) {
        if (exitAfter > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > exitAfter)
            break;
        if (g_powerCycle.exchange(false))
            dev.PowerCycle();
        pollfd p{master, POLLIN, 0};
        ::poll(&p, 1, 1);
        // The line speed the program set on its side (the loader listens at 19200 only).
        termios t{};
        if (tcgetattr(slave, &t) == 0)
            dev.SetHostBaud(SpeedToBaud(cfgetospeed(&t)));
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0)
            dev.HostWrite(buf, static_cast<size_t>(n));
        bool measuring = dev.Measuring();
        if (measuring && !wasMeasuring)
            for (const auto& [s, m] : passes)
                dev.PassAfterStart(s, static_cast<uint8_t>(m));
        wasMeasuring = measuring;
        size_t avail = dev.Available();
        while (avail > 0) {
            size_t k = dev.HostRead(buf, std::min(avail, sizeof buf));
            size_t off = 0;
            while (off < k) {
                ssize_t w = ::write(master, buf + off, k - off);
                if (w > 0)
                    off += static_cast<size_t>(w);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            avail = dev.Available();
        }
    }
    close(slave);
    close(master);
    return 0;
}
