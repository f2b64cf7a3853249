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
// Runs the simulated device behind a pseudo-terminal. Options are parsed into flags and lists of
// timed pairs, the master side is opened non-blocking, one slave descriptor is kept open, and the
// slave path is printed. A single loop then waits up to a millisecond for input, copies the
// slave's output speed into the SimDevice, passes received bytes to it, schedules the pass,
// silence and stray lists again at each new start, prints the command log when asked, and drains
// all queued output back to the master. The loop shares only two atomic flags with the signal
// handlers: SIGINT or SIGTERM ends it, and SIGUSR1 requests a power cycle.
std::atomic<bool> g_stop{false};
// The handler sets this flag and the loop clears it with exchange(false), so several SIGUSR1
// signals that arrive between two loop passes cause only one power cycle.
std::atomic<bool> g_powerCycle{false};
void OnSignal(int) { g_stop = true; }
void OnPowerCycle(int) { g_powerCycle = true; }

// Every speed constant not listed here falls back to 115200, B115200 included, so a line set to
// B4800 is also reported as 115200.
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

void Usage(FILE* to = stderr)
{
    std::fprintf(to,
                 "usage: qvsim [--no-athlete] [--still-barriers] [--pass SECONDS:MASK]... [--keep-buffer]\n"
                 "             [--restart-count] [--silence FROM:TO] [--stray SECONDS:BYTE]... [--log]\n"
                 "             [--exit-after SECONDS]\n"
                 "  Runs the simulated timing device on a pseudo-terminal and prints its path.\n"
                 "  --no-athlete      no automatic athlete after a start\n"
                 "  --still-barriers  in adjustment mode the barriers do not change by themselves\n"
                 "  --pass S:M        after every start, barriers M (bit mask) pass S seconds later\n"
                 "  --keep-buffer     a reset and a start keep the last six events and their count\n"
                 "  --restart-count   with --keep-buffer: the count starts from 1 again\n"
                 "  --silence F:T     after every start, from F to T seconds the device neither\n"
                 "                    takes commands nor answers (passes are still recorded)\n"
                 "  --stray S:B       after every start, the byte B arrives unasked S seconds later\n"
                 "  --log             prints every command the device understood, one a line\n"
                 "  --exit-after S    end after S seconds\n"
                 "  SIGUSR1 power-cycles the device (it leaves its flash loader).\n");
}

// "A:B" as two numbers (B may be given in hex, 0x..); false when malformed.
bool ParsePair(const std::string& v, double& a, double& b)
{
    // Each number must use up its whole side. "2.5:0x1F" gives 2.5 and 31. "2.5x:3" fails because
    // strtod stops before the colon, and "4:" fails because the right side is empty.
    auto c = v.find(':');
    if (c == std::string::npos)
        return false;
    char* end = nullptr;
    a = std::strtod(v.c_str(), &end);
    if (end != v.c_str() + c)
        return false;
    const std::string rest = v.substr(c + 1);
    // Only a lowercase 0x prefix selects strtol with base 16; any other right side goes through
    // strtod. Both parsers write to end, so the final check applies to whichever one ran.
    b = rest.rfind("0x", 0) == 0 ? static_cast<double>(std::strtol(rest.c_str(), &end, 16))
                                 : std::strtod(rest.c_str(), &end);
    return !rest.empty() && *end == '\0';
}

// A command as printable text: control bytes as \xHH.
std::string Printable(const std::string& command)
{
    std::string out;
    for (unsigned char ch : command) {
        // Bytes 0x20 to 0x7E are copied unchanged; any other byte, such as a carriage return 0x0D,
        // becomes the four characters \x0D.
        if (ch >= 0x20 && ch < 0x7F) {
            out += static_cast<char>(ch);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        }
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    bool athlete = true;
    bool barrierDemo = true;
    bool keepBuffer = false, restartCount = false, logCommands = false;
    double exitAfter = 0;
    std::vector<std::pair<double, double>> passes, silences, strays;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the value of the current option. If the value is missing or
        // malformed, into is left unchanged and the caller prints usage and exits with 2.
        auto pair = [&](std::vector<std::pair<double, double>>& into) {
            double x = 0, y = 0;
            if (i + 1 >= argc || !ParsePair(argv[++i], x, y))
                return false;
            into.emplace_back(x, y);
            return true;
        };
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if (a == "--no-athlete") {
            athlete = false;
        } else if (a == "--still-barriers") {
            barrierDemo = false;
        } else if (a == "--keep-buffer") {
            keepBuffer = true;
        } else if (a == "--restart-count") {
            restartCount = true;
        } else if (a == "--log") {
            logCommands = true;
        } else if (a == "--pass" || a == "--silence" || a == "--stray") {
            // The option name picks the list that receives the pair. Each repetition appends
            // another pair, so two --pass options schedule two passes after every start.
            if (!pair(a == "--pass" ? passes : a == "--silence" ? silences : strays)) {
                Usage();
                return 2;
            }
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
    // Non-blocking, so the read in the loop returns at once when the program has sent nothing, and
    // a full buffer makes write fail instead of blocking.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // With SIGPIPE ignored, a failed write returns an error instead of ending the process, and the
    // drain loop below retries it.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, OnPowerCycle);

    devsim::SimDevice dev;
    // One seed taken from the clock feeds both random features, so consecutive runs differ from
    // each other.
    const auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    dev.SetAutoAthlete(athlete, seed);
    dev.SetBarrierDemo(barrierDemo, seed);
    if (keepBuffer)
        dev.SetBufferAtStart(restartCount ? devsim::SimDevice::BufferAtStart::KeptCountRestarts
                                          : devsim::SimDevice::BufferAtStart::Kept);
    // The path is printed first and flushed at once, so a parent reading stdout through a pipe
    // gets it before any logged command.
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
        // The poll result is ignored; the poll only limits the idle wait, and the non-blocking
        // read below decides whether data arrived.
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
        // Only the change from not measuring to measuring schedules the lists, so this happens
        // once per start and not again while the measurement lasts.
        if (measuring && !wasMeasuring) {
            for (const auto& [s, m] : passes)
                dev.PassAfterStart(s, static_cast<uint8_t>(m));
            for (const auto& [from, to] : silences)
                dev.SilenceAfterStart(from, to);
            for (const auto& [s, b] : strays)
                dev.StrayByteAfterStart(s, static_cast<uint8_t>(b));
        }
        wasMeasuring = measuring;
        if (logCommands) {
            // The log is copied and then cleared, so the next pass prints only commands that
            // arrive after this one.
            const auto log = dev.CommandLog();
            dev.ClearCommandLog();
            for (const auto& c : log)
                std::printf("%s\n", Printable(c).c_str());
            if (!log.empty())
                std::fflush(stdout);
        }
        size_t avail = dev.Available();
        while (avail > 0) {
            // Each round reads at most 4096 bytes; the outer loop repeats until Available reports
            // nothing left.
            size_t k = dev.HostRead(buf, std::min(avail, sizeof buf));
            size_t off = 0;
            while (off < k) {
                // A short write advances off. A failed write, such as one into a full buffer,
                // waits a millisecond and then retries the same remaining bytes.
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
