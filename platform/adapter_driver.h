#pragma once
// Our own driver layer for the USB serial adapter of the timing device. It
// offers the calls the adapter wrapper expects (list, open by description,
// close, reset, purge, baud rate, data characteristics, time-outs, queue
// status, write, read) with status 0 for success, over two backends:
//  - serial: a tty driven with termios; adapters are found by their USB
//    product string, and QUORVEL_ADAPTERS ("Desc=/dev/tty...;...") maps
//    further descriptions to ttys (a pseudo-terminal included);
//  - simulator: with QUORVEL_DEVICE=sim the in-process device model answers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace devsim {
class SimDevice;
}

using FT_HANDLE = uint32_t;
using FT_STATUS = uint32_t;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_OTHER_ERROR = 18,
};

constexpr uint32_t FT_LIST_NUMBER_ONLY = 0x80000000u;
constexpr uint32_t FT_OPEN_BY_DESCRIPTION = 2;
constexpr uint32_t FT_PURGE_RX = 1;
constexpr uint32_t FT_PURGE_TX = 2;
constexpr uint8_t FT_BITS_8 = 8;
constexpr uint8_t FT_BITS_7 = 7;
constexpr uint8_t FT_STOP_BITS_1 = 0;
constexpr uint8_t FT_STOP_BITS_2 = 2;
constexpr uint8_t FT_PARITY_NONE = 0;
constexpr uint8_t FT_PARITY_ODD = 1;
constexpr uint8_t FT_PARITY_EVEN = 2;

FT_STATUS FT_ListDevices(void* arg1, void* arg2, uint32_t flags);
FT_STATUS FT_OpenEx(const void* arg, uint32_t flags, FT_HANDLE* handle);
FT_STATUS FT_Close(FT_HANDLE h);
FT_STATUS FT_ResetDevice(FT_HANDLE h);
FT_STATUS FT_Purge(FT_HANDLE h, uint32_t mask);
FT_STATUS FT_SetBaudRate(FT_HANDLE h, uint32_t baud);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE h, uint8_t wordLength, uint8_t stopBits, uint8_t parity);
FT_STATUS FT_SetTimeouts(FT_HANDLE h, uint32_t readMs, uint32_t writeMs);
FT_STATUS FT_GetQueueStatus(FT_HANDLE h, uint32_t* rxBytes);
FT_STATUS FT_Write(FT_HANDLE h, const void* buf, uint32_t n, uint32_t* written);
FT_STATUS FT_Read(FT_HANDLE h, void* buf, uint32_t n, uint32_t* read);

namespace qv {

// One opened adapter.
class AdapterPort {
public:
    virtual ~AdapterPort() = default;
    virtual FT_STATUS Reset() = 0;
    virtual FT_STATUS Purge(uint32_t mask) = 0;
    virtual FT_STATUS SetBaudRate(uint32_t baud) = 0;
    virtual FT_STATUS SetDataCharacteristics(uint8_t wordLength, uint8_t stopBits, uint8_t parity) = 0;
    virtual FT_STATUS SetTimeouts(uint32_t readMs, uint32_t writeMs) = 0;
    virtual FT_STATUS QueueStatus(uint32_t* rxBytes) = 0;
    virtual FT_STATUS Write(const uint8_t* buf, uint32_t n, uint32_t* written) = 0;
    virtual FT_STATUS Read(uint8_t* buf, uint32_t n, uint32_t* read) = 0;
};

// Where adapters come from.
class AdapterBackend {
public:
    virtual ~AdapterBackend() = default;
    virtual uint32_t DeviceCount() = 0;
    virtual std::unique_ptr<AdapterPort> OpenByDescription(const std::string& description, FT_STATUS* status) = 0;
};

// The backend chosen from the environment (QUORVEL_DEVICE, QUORVEL_ADAPTERS).
std::shared_ptr<AdapterBackend> DefaultAdapterBackend();
// Replaces the backend (tests); nullptr returns to the default. Open handles
// of the old backend are closed.
void SetAdapterBackend(std::shared_ptr<AdapterBackend> backend);

// Backends that can be installed explicitly.
std::shared_ptr<AdapterBackend> MakeSerialBackend(const std::string& adapterMap);
// The device model behind the description "Rozizarudev" (or `description`).
std::shared_ptr<AdapterBackend> MakeSimulatorBackend(std::shared_ptr<devsim::SimDevice> device,
                                                     const std::string& description = "Rozizarudev");
// No adapter attached at all.
std::shared_ptr<AdapterBackend> MakeEmptyBackend();

// A tty that exists but refused to open for lack of rights: its path, the
// group that owns it (the group's number when it has no name) and whether
// joining that group would open it.
struct TtyAccessDenied {
    std::string path;
    std::string group;
    bool joiningGroupHelps = false;
};
// What the refusal of `path`, whose status is `st`, means for the account
// `user`: joining the group helps only when the group may read and write the
// file, is not root's, has a name, and `user` is not the owner (for the owner
// the owner's rights decide).
TtyAccessDenied DescribeRefusal(const std::string& path, const struct stat& st, uid_t user);
// Why the last FT_OpenEx failed, when it was that; empty after any other
// outcome. The open itself still reports FT_DEVICE_NOT_OPENED.
std::optional<TtyAccessDenied> LastOpenAccessDenied();

// Configures an open tty file descriptor raw at the baud rate, 8N1; false on failure.
bool ConfigureTty(int fd, uint32_t baud, uint8_t wordLength = 8, uint8_t stopBits = 0, uint8_t parity = 0);

} // namespace qv
