/*
 * Provides the FT_ C interface over a backend picked at run time: serial ttys named by an adapter
 * map or found by Qt's port scan, a simulated device, or none at all. A process-wide Registry
 * holds the backend, chosen from the environment on first use unless SetAdapterBackend set one,
 * and maps handles to open ports. Each FT_ call on a handle finds its port under the registry
 * mutex and forwards to it. Serial ports run the tty raw and non-blocking, wait with poll up to
 * the set time-outs, and check for an unplugged or replaced device file before writes and resets.
 * An open refused for missing rights is noted for LastOpenAccessDenied.
 */
#include "platform/adapter_driver.h"

#include "platform/simulated_device.h"

#include <QSerialPortInfo>
#include <QString>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Uses the monotonic clock, so a change of the wall clock cannot shorten or stretch a time-out.
long MsSince(SteadyClock::time_point t0)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t0).count());
}

// Any rate not listed gives 0, which SetBaudRate reports as FT_INVALID_BAUD_RATE and ConfigureTty
// as failure.
speed_t BaudToSpeed(uint32_t baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
    }
}

// ---------------------------------------------------------------- serial

struct AccessNote {
    // Guards `denied`, which FT_OpenEx clears before every open, so it only ever describes the
    // latest attempt.
    std::mutex mu;
    std::optional<TtyAccessDenied> denied;
};

AccessNote& LastAccess()
{
    static AccessNote n;
    return n;
}

void NoteAccess(std::optional<TtyAccessDenied> denied)
{
    AccessNote& n = LastAccess();
    std::lock_guard l(n.mu);
    n.denied = std::move(denied);
}

// The name of group `gid`; empty when it has none.
std::string GroupName(gid_t gid)
{
    // The buffer doubles while getgrgid_r answers ERANGE, stopping at 1 MiB (4096 doubled eight
    // times); a lookup still failing there leaves `found` null and the name empty.
    std::vector<char> buf(4096);
    group g {};
    group* found = nullptr;
    while (getgrgid_r(gid, &g, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    return found && found->gr_name ? std::string(found->gr_name) : std::string();
}

// Why `path` refused this process, as far as its status tells.
TtyAccessDenied Refusal(const std::string& path)
{
    struct stat st {};
    // A path that cannot be stat'ed gives a refusal with no group and no advice to join one.
    if (::stat(path.c_str(), &st) != 0)
        return TtyAccessDenied{path, std::string(), false};
    return DescribeRefusal(path, st, ::geteuid());
}

// The file a path names, to tell whether it still names the one opened.
struct FileId {
    // dev and ino name the node on its file system, rdev the device it opens; a node made again
    // for another device differs in at least one of them.
    dev_t dev = 0;
    ino_t ino = 0;
    dev_t rdev = 0;
    bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino, st.st_rdev}; }

// Owns the descriptor and closes it on destruction, so erasing the port from the registry closes
// the tty.
class SerialPort : public AdapterPort {
public:
    SerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path))
    {
        // If fstat fails, id_ stays empty and Vanished only checks that the path still exists.
        struct stat st {};
        if (::fstat(fd_, &st) == 0)
            id_ = IdOf(st);
    }
    ~SerialPort() override { ::close(fd_); }

    FT_STATUS Reset() override
    {
        if (Vanished())
            return FT_IO_ERROR;
        return tcflush(fd_, TCIOFLUSH) == 0 ? FT_OK : FT_IO_ERROR;
    }
    FT_STATUS Purge(uint32_t mask) override
    {
        // RX alone gives TCIFLUSH, TX alone TCOFLUSH, both TCIOFLUSH; a mask with neither is
        // refused on the next line.
        int q = (mask & FT_PURGE_RX) && (mask & FT_PURGE_TX) ? TCIOFLUSH : (mask & FT_PURGE_RX) ? TCIFLUSH : TCOFLUSH;
        if ((mask & (FT_PURGE_RX | FT_PURGE_TX)) == 0)
            return FT_INVALID_PARAMETER;
        if (Vanished())
            return FT_IO_ERROR;
        return tcflush(fd_, q) == 0 ? FT_OK : FT_IO_ERROR;
    }
    FT_STATUS SetBaudRate(uint32_t baud) override
    {
        // A refused rate leaves baud_ as it was; an accepted one is stored before the tty is set,
        // and is kept even if setting it fails.
        if (BaudToSpeed(baud) == 0)
            return FT_INVALID_BAUD_RATE;
        baud_ = baud;
        return ConfigureTty(fd_, baud_, word_, stop_, parity_) ? FT_OK : FT_IO_ERROR;
    }
    FT_STATUS SetDataCharacteristics(uint8_t w, uint8_t s, uint8_t p) override
    {
        // Stop bits 0 means one and 2 means two; parity 0 is none, 1 odd, 2 even, as ConfigureTty
        // reads them. They are stored so a later SetBaudRate keeps them.
        if ((w != 7 && w != 8) || (s != 0 && s != 2) || p > 2)
            return FT_INVALID_PARAMETER;
        word_ = w;
        stop_ = s;
        parity_ = p;
        return ConfigureTty(fd_, baud_, word_, stop_, parity_) ? FT_OK : FT_IO_ERROR;
    }
    FT_STATUS SetTimeouts(uint32_t r, uint32_t w) override
    {
        // Only stored; Transfer uses them as the deadline of a whole call. With 0 a call moves
        // what is there at once and stops at the first empty attempt.
        readMs_ = r;
        writeMs_ = w;
        return FT_OK;
    }
    FT_STATUS QueueStatus(uint32_t* rx) override
    {
        int n = 0;
        if (ioctl(fd_, FIONREAD, &n) != 0) {
            *rx = 0;
            return FT_IO_ERROR;
        }
        *rx = n < 0 ? 0 : static_cast<uint32_t>(n);
        return FT_OK;
    }
    FT_STATUS Write(const uint8_t* buf, uint32_t n, uint32_t* written) override
    {
        // every command starts with a write: a tty that went since is told here
        if (Vanished())
            return FT_IO_ERROR;
        return Transfer([&](uint32_t at) { return ::write(fd_, buf + at, n - at); }, n, written, writeMs_, POLLOUT);
    }
    FT_STATUS Read(uint8_t* buf, uint32_t n, uint32_t* read) override
    {
        return Transfer([&](uint32_t at) { return ::read(fd_, buf + at, n - at); }, n, read, readMs_, POLLIN);
    }

private:
    // Moves n bytes with `io` (given how many went already) until all went or
    // `timeoutMs` passed; a time-out is no error, `done` tells how far it got.
    template <typename Io>
    FT_STATUS Transfer(Io io, uint32_t n, uint32_t* done, uint32_t timeoutMs, short waitFor)
    {
        *done = 0;
        auto t0 = SteadyClock::now();
        while (*done < n) {
            // With VMIN and VTIME at 0 and O_NONBLOCK, an empty tty answers 0 or EAGAIN at once
            // instead of blocking.
            ssize_t k = io(*done);
            if (k > 0) {
                *done += static_cast<uint32_t>(k);
                continue;
            }
            // EAGAIN and EINTR mean nothing moved yet; any other errno ends the call as an I/O
            // error with `done` bytes already moved.
            if (k < 0 && errno != EAGAIN && errno != EINTR)
                return FT_IO_ERROR;
            // The deadline counts from the start of the call: with a 100 ms time-out and 60 ms
            // gone, poll waits at most 40 ms.
            long left = static_cast<long>(timeoutMs) - MsSince(t0);
            if (left <= 0)
                break;
            pollfd p{fd_, waitFor, 0};
            // A hung-up tty (its adapter unplugged) reads as an end of file
            // at once, again and again: that is an error, not a wait.
            if (::poll(&p, 1, static_cast<int>(left)) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                return FT_IO_ERROR;
        }
        return FT_OK;
    }

    // The adapter's tty has gone: the line was hung up, or its path no longer
    // names the file that was opened (unplugged, or another device in its place).
    bool Vanished() const
    {
        // No events are asked for, yet poll still reports hang-up, error and a bad descriptor.
        pollfd p{fd_, 0, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return true;
        struct stat st {};
        // Without a recorded id only a missing path counts as gone.
        return ::stat(path_.c_str(), &st) != 0 || (id_ && IdOf(st) != *id_);
    }

    int fd_;
    std::string path_;
    std::optional<FileId> id_;
    // Match the 9600 baud, 8 bit, one stop bit, no parity setup that OpenByDescription gives a new
    // tty.
    uint32_t baud_ = 9600;
    uint8_t word_ = 8, stop_ = 0, parity_ = 0;
    uint32_t readMs_ = 0, writeMs_ = 0;
};

class SerialBackend : public AdapterBackend {
public:
    // Items are split at ';' and each at its first '='; an item without '=', or with an empty
    // description or path, is skipped, so "A=/dev/ttyUSB0;;B" yields only A.
    explicit SerialBackend(const std::string& map)
    {
        // "Desc=/dev/tty...;Other=/dev/pts/3"
        size_t pos = 0;
        while (pos <= map.size()) {
            size_t end = map.find(';', pos);
            if (end == std::string::npos)
                end = map.size();
            std::string item = map.substr(pos, end - pos);
            size_t eq = item.find('=');
            if (eq != std::string::npos && eq > 0 && eq + 1 < item.size())
                map_.emplace_back(item.substr(0, eq), item.substr(eq + 1));
            pos = end + 1;
        }
    }
    uint32_t DeviceCount() override
    {
        // Map entries and every scanned port with a vendor id are counted apart, so a mapped port
        // that the scan also finds counts twice.
        uint32_t n = static_cast<uint32_t>(map_.size());
        for (const auto& info : QSerialPortInfo::availablePorts())
            if (info.hasVendorIdentifier())
                ++n;
        return n;
    }
    std::unique_ptr<AdapterPort> OpenByDescription(const std::string& desc, FT_STATUS* status) override
    {
        // The first map entry with this description wins over any scanned port.
        std::string path;
        for (const auto& [d, p] : map_)
            if (d == desc) {
                path = p;
                break;
            }
        if (path.empty()) {
            for (const auto& info : QSerialPortInfo::availablePorts())
                if (info.hasVendorIdentifier() && info.description().toStdString() == desc) {
                    path = info.systemLocation().toStdString();
                    break;
                }
        }
        if (path.empty()) {
            *status = FT_DEVICE_NOT_FOUND;
            return nullptr;
        }
        // O_NONBLOCK leaves all waiting to Transfer's poll; O_NOCTTY keeps the tty from becoming
        // the process's controlling terminal.
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // the user can do something about missing rights, so say which
            if (errno == EACCES || errno == EPERM)
                NoteAccess(Refusal(path));
            *status = FT_DEVICE_NOT_OPENED;
            return nullptr;
        }
        // The tty starts raw at 9600 baud, matching SerialPort's stored defaults.
        if (!ConfigureTty(fd, 9600)) {
            ::close(fd);
            *status = FT_DEVICE_NOT_OPENED;
            return nullptr;
        }
        *status = FT_OK;
        return std::make_unique<SerialPort>(fd, path);
    }

private:
    std::vector<std::pair<std::string, std::string>> map_;
};

// ---------------------------------------------------------------- simulator

class SimPort : public AdapterPort {
public:
    // Shares the device with its backend, so every handle opened from it talks to the same
    // simulated device.
    explicit SimPort(std::shared_ptr<devsim::SimDevice> d) : dev_(std::move(d)) {}
    FT_STATUS Reset() override { return FT_OK; }
    FT_STATUS Purge(uint32_t mask) override
    {
        // Only the receive side reaches the device; HostWrite hands every byte over at once, so
        // there is no send queue to purge.
        if (mask & FT_PURGE_RX)
            dev_->PurgeHostRx();
        return FT_OK;
    }
    FT_STATUS SetBaudRate(uint32_t baud) override
    {
        if (BaudToSpeed(baud) == 0)
            return FT_INVALID_BAUD_RATE;
        dev_->SetHostBaud(baud);
        return FT_OK;
    }
    FT_STATUS SetDataCharacteristics(uint8_t w, uint8_t s, uint8_t p) override
    {
        // Checks the values as SerialPort does but keeps nothing.
        return (w == 7 || w == 8) && (s == 0 || s == 2) && p <= 2 ? FT_OK : FT_INVALID_PARAMETER;
    }
    // The write time-out is not kept, since Write never waits.
    FT_STATUS SetTimeouts(uint32_t r, uint32_t) override
    {
        readMs_ = r;
        return FT_OK;
    }
    FT_STATUS QueueStatus(uint32_t* rx) override
    {
        *rx = static_cast<uint32_t>(dev_->Available());
        return FT_OK;
    }
    FT_STATUS Write(const uint8_t* buf, uint32_t n, uint32_t* written) override
    {
        dev_->HostWrite(buf, n);
        *written = n;
        return FT_OK;
    }
    FT_STATUS Read(uint8_t* buf, uint32_t n, uint32_t* read) override
    {
        *read = 0;
        auto t0 = SteadyClock::now();
        // Takes what the device has every half millisecond until n bytes came or readMs_ passed;
        // with readMs_ 0 it makes a single pass.
        for (;;) {
            *read += static_cast<uint32_t>(dev_->HostRead(buf + *read, n - *read));
            if (*read >= n || MsSince(t0) >= static_cast<long>(readMs_))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return FT_OK;
    }

private:
    std::shared_ptr<devsim::SimDevice> dev_;
    uint32_t readMs_ = 0;
};

class SimBackend : public AdapterBackend {
public:
    SimBackend(std::shared_ptr<devsim::SimDevice> d, std::string desc) : dev_(std::move(d)), desc_(std::move(desc)) {}
    uint32_t DeviceCount() override { return 1; }
    std::unique_ptr<AdapterPort> OpenByDescription(const std::string& desc, FT_STATUS* status) override
    {
        if (desc != desc_) {
            *status = FT_DEVICE_NOT_FOUND;
            return nullptr;
        }
        *status = FT_OK;
        return std::make_unique<SimPort>(dev_);
    }

private:
    std::shared_ptr<devsim::SimDevice> dev_;
    std::string desc_;
};

class EmptyBackend : public AdapterBackend {
public:
    uint32_t DeviceCount() override { return 0; }
    std::unique_ptr<AdapterPort> OpenByDescription(const std::string&, FT_STATUS* status) override
    {
        *status = FT_DEVICE_NOT_FOUND;
        return nullptr;
    }
};

// ---------------------------------------------------------------- handles

struct Registry {
    // Guards backend, ports and next; FT_ functions take it for every lookup and change.
    std::mutex mu;
    std::shared_ptr<AdapterBackend> backend;
    bool defaultChosen = false;
    std::map<FT_HANDLE, std::unique_ptr<AdapterPort>> ports;
    // Handles start at 1, and 0 is skipped when the counter wraps, so 0 is never a valid handle.
    FT_HANDLE next = 1;
};

Registry& Reg()
{
    static Registry r;
    return r;
}

// The caller holds r.mu. QUORVEL_DEVICE equal to "sim" in any case picks the simulator, anything
// else the serial backend with the QUORVEL_ADAPTERS map; the choice stays until SetAdapterBackend.
std::shared_ptr<AdapterBackend> BackendLocked(Registry& r)
{
    if (!r.backend) {
        QString dev = qEnvironmentVariable("QUORVEL_DEVICE");
        if (dev.compare(QStringLiteral("sim"), Qt::CaseInsensitive) == 0) {
            auto sim = std::make_shared<devsim::SimDevice>();
            // The demonstration device has an athlete passing its barriers.
            const bool demo = qEnvironmentVariable("QUORVEL_SIM_AUTO") != QStringLiteral("0");
            // The clock's tick count, cut to 32 bits, makes each start's athlete and barrier demo
            // differ; QUORVEL_SIM_AUTO of exactly "0" turns the demo off.
            const auto seed = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            sim->SetAutoAthlete(demo, seed);
            sim->SetBarrierDemo(demo, seed);
            r.backend = std::make_shared<SimBackend>(sim, "Rozizarudev");
        } else {
            r.backend = std::make_shared<SerialBackend>(qEnvironmentVariable("QUORVEL_ADAPTERS").toStdString());
        }
    }
    return r.backend;
}

template <typename F>
FT_STATUS WithPort(FT_HANDLE h, F f)
{
    Registry& r = Reg();
    // The lock is held through the port call, so FT_Close cannot destroy a port in use, and a long
    // Read on one handle holds up calls on every other.
    std::lock_guard l(r.mu);
    auto it = r.ports.find(h);
    if (it == r.ports.end())
        return FT_INVALID_HANDLE;
    return f(*it->second);
}

} // namespace

bool ConfigureTty(int fd, uint32_t baud, uint8_t wordLength, uint8_t stopBits, uint8_t parity)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    // cfmakeraw turns off line editing, echo and byte translation; the following lines set local
    // mode, the receiver on and no hardware or software flow control.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    t.c_cflag |= wordLength == 7 ? CS7 : CS8;
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;
    if (parity == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (parity == 2)
        t.c_cflag |= PARENB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at 0 a read returns at once with whatever is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t sp = BaudToSpeed(baud);
    // An unsupported rate fails before anything is applied to the tty.
    if (sp == 0)
        return false;
    cfsetispeed(&t, sp);
    cfsetospeed(&t, sp);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::shared_ptr<AdapterBackend> DefaultAdapterBackend()
{
    Registry& r = Reg();
    std::lock_guard l(r.mu);
    return BackendLocked(r);
}

void SetAdapterBackend(std::shared_ptr<AdapterBackend> backend)
{
    Registry& r = Reg();
    std::lock_guard l(r.mu);
    // Changing the backend closes every open port, so earlier handles then answer
    // FT_INVALID_HANDLE.
    r.ports.clear();
    r.backend = std::move(backend);
}

std::shared_ptr<AdapterBackend> MakeSerialBackend(const std::string& adapterMap)
{
    return std::make_shared<SerialBackend>(adapterMap);
}

std::shared_ptr<AdapterBackend> MakeSimulatorBackend(std::shared_ptr<devsim::SimDevice> device, const std::string& description)
{
    return std::make_shared<SimBackend>(std::move(device), description);
}

std::shared_ptr<AdapterBackend> MakeEmptyBackend() { return std::make_shared<EmptyBackend>(); }

TtyAccessDenied DescribeRefusal(const std::string& path, const struct stat& st, uid_t user)
{
    TtyAccessDenied d;
    d.path = path;
    const std::string name = GroupName(st.st_gid);
    // A group without a name is shown by its number.
    d.group = name.empty() ? std::to_string(st.st_gid) : name;
    const bool groupReadsAndWrites = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Joining the group is advised only when the group may both read and write, is not group 0,
    // has a name, and the user does not own the node. For example crw-rw---- owned by root with a
    // named group gives true for any other user.
    d.joiningGroupHelps = groupReadsAndWrites && st.st_gid != 0 && !name.empty() && st.st_uid != user;
    return d;
}

std::optional<TtyAccessDenied> LastOpenAccessDenied()
{
    AccessNote& n = LastAccess();
    std::lock_guard l(n.mu);
    return n.denied;
}

} // namespace qv

using qv::AdapterPort;

FT_STATUS FT_ListDevices(void* arg1, void*, uint32_t flags)
{
    if (flags != FT_LIST_NUMBER_ONLY || !arg1)
        return FT_INVALID_PARAMETER;
    auto& r = qv::Reg();
    std::shared_ptr<qv::AdapterBackend> b;
    {
        std::lock_guard l(r.mu);
        // The backend is taken under the lock, but DeviceCount runs after it is released, so a
        // port scan does not hold up calls on open handles.
        b = qv::BackendLocked(r);
    }
    *static_cast<uint32_t*>(arg1) = b->DeviceCount();
    return FT_OK;
}

FT_STATUS FT_OpenEx(const void* arg, uint32_t flags, FT_HANDLE* handle)
{
    if (flags != FT_OPEN_BY_DESCRIPTION || !arg || !handle)
        return FT_INVALID_PARAMETER;
    std::string desc(static_cast<const char*>(arg));
    auto& r = qv::Reg();
    std::shared_ptr<qv::AdapterBackend> b;
    {
        std::lock_guard l(r.mu);
        b = qv::BackendLocked(r);
    }
    // Cleared before the open, so a refusal noted by an earlier attempt never outlives it.
    qv::NoteAccess(std::nullopt);
    FT_STATUS st = FT_OTHER_ERROR;
    auto port = b->OpenByDescription(desc, &st);
    // A backend that gives no port yet reports FT_OK is still answered as not found.
    if (!port)
        return st == FT_OK ? FT_DEVICE_NOT_FOUND : st;
    // The port is opened without the lock and only registered under it.
    std::lock_guard l(r.mu);
    FT_HANDLE h = r.next++;
    if (r.next == 0)
        r.next = 1;
    r.ports[h] = std::move(port);
    *handle = h;
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE h)
{
    auto& r = qv::Reg();
    std::lock_guard l(r.mu);
    return r.ports.erase(h) ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS FT_ResetDevice(FT_HANDLE h)
{
    return qv::WithPort(h, [](AdapterPort& p) { return p.Reset(); });
}

FT_STATUS FT_Purge(FT_HANDLE h, uint32_t mask)
{
    return qv::WithPort(h, [&](AdapterPort& p) { return p.Purge(mask); });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE h, uint32_t baud)
{
    return qv::WithPort(h, [&](AdapterPort& p) { return p.SetBaudRate(baud); });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, uint8_t w, uint8_t s, uint8_t p)
{
    return qv::WithPort(h, [&](AdapterPort& port) { return port.SetDataCharacteristics(w, s, p); });
}

FT_STATUS FT_SetTimeouts(FT_HANDLE h, uint32_t r, uint32_t w)
{
    return qv::WithPort(h, [&](AdapterPort& p) { return p.SetTimeouts(r, w); });
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE h, uint32_t* rx)
{
    if (!rx)
        return FT_INVALID_PARAMETER;
    return qv::WithPort(h, [&](AdapterPort& p) { return p.QueueStatus(rx); });
}

FT_STATUS FT_Write(FT_HANDLE h, const void* buf, uint32_t n, uint32_t* written)
{
    // `written` may be null; it is zeroed before any check, so the caller sees 0 on every failure.
    uint32_t dummy = 0;
    if (!written)
        written = &dummy;
    *written = 0;
    // A null buffer is accepted only for a transfer of zero bytes.
    if (!buf && n)
        return FT_INVALID_PARAMETER;
    return qv::WithPort(h, [&](AdapterPort& p) { return p.Write(static_cast<const uint8_t*>(buf), n, written); });
}

FT_STATUS FT_Read(FT_HANDLE h, void* buf, uint32_t n, uint32_t* read)
{
    uint32_t dummy = 0;
    if (!read)
        read = &dummy;
    *read = 0;
    if (!buf && n)
        return FT_INVALID_PARAMETER;
    return qv::WithPort(h, [&](AdapterPort& p) { return p.Read(static_cast<uint8_t*>(buf), n, read); });
}
