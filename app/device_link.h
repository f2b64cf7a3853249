#pragma once
// The device link: one function per call of the adapter layer, the send and
// receive buffers, an optional error box for failed calls, and the reply wait
// of the device conversations.
//
// How it fits: the device session owns the one link of a program run; the
// firmware and adjustment windows talk through the session's link. Everything
// runs on the GUI thread.
#include "platform/adapter_driver.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The USB product string of the device's adapter, by which it is opened.
inline constexpr const char* kAdapterDescription = "Rozizarudev";

// The reply wait's outcome; see TDeviceLink::WaitRx.
enum class AdapterWait { Ready, TimedOut, QueryFailed };

// The adapter of the timing device, opened by its description.
class TDeviceLink final {
public:
    static constexpr size_t kBufferBytes = 32768;

    FT_STATUS CountDevices();  // into DeviceCount
    // Keeps 49 characters at most; longer text is cut.
    void SetDescription(const char* text);
    // Opens the adapter afresh; one the link still holds is closed first.
    FT_STATUS OpenByDescription(const char* description);
    FT_STATUS Close();
    // The adapter of the last open is open: not closed since, nor gone.
    bool IsOpen() const { return open_; }
    // Closes the adapter when its tty has gone meanwhile (unplugged, another
    // device in its place), without a box: the next open finds it again by
    // its description.
    void CloseIfGone();
    FT_STATUS Reset();
    FT_STATUS PurgeRx();
    FT_STATUS SetBaudRate();             // Baud
    FT_STATUS SetDataCharacteristics();  // WordLength, StopBits, Parity
    FT_STATUS SetTimeouts(uint32_t readMs, uint32_t writeMs);
    FT_STATUS QueryQueue();  // into RxCount
    // Sends the first n bytes of OutBuffer; the count written.
    uint32_t Write(uint32_t n);
    // Reads up to n bytes into InBuffer; the count read.
    uint32_t Read(uint32_t n);
    // The error box of a failed call, while ErrorReport is on.
    void ReportError(const char* name, FT_STATUS status) const;

    // Queries the queue until `count` bytes are waiting or `ms` milliseconds
    // have passed (bytes that arrive in the last poll of a late wait count as
    // late). `pump`, when given, keeps the window live in between. A failed
    // queue query ends the wait only with `failedQueryEnds`, or once the
    // adapter has gone; otherwise the wait runs on to its deadline.
    AdapterWait WaitRx(uint32_t count, int ms, const std::function<void()>& pump = {},
                       bool failedQueryEnds = true);

    FT_HANDLE Handle = 0;
    // Status of the last open; 0 = adapter open. The loader conversation
    // closes the link and sets it back, so the next open is afresh; so does
    // a call that finds the adapter gone.
    int32_t PortStatus = 1;
    bool ErrorReport = true;
    FT_STATUS Status = FT_OK;  // of the last read or write
    uint32_t Baud = 0;
    uint8_t WordLength = 0;
    uint8_t StopBits = 0;
    uint8_t Parity = 0;
    uint32_t RxCount = 0;  // bytes waiting at the last queue query
    std::array<uint8_t, kBufferBytes> InBuffer{};
    std::array<uint8_t, kBufferBytes> OutBuffer{};
    uint32_t DeviceCount = 0;
    std::array<char, 50> Description{};
    // Set by each open: the adapter's tty exists but refused the user's
    // rights. The open's status does not tell this from a missing tty.
    std::optional<qv::TtyAccessDenied> OpenRefused;

private:
    // Shows the error box of a failed call; a call that failed as the calls
    // of a gone adapter fail closes it.
    FT_STATUS Checked(const char* name, FT_STATUS st);
    // The adapter has gone: its handle is closed and the link is not open.
    void Lost();

    bool open_ = false;
};

// What the user is told while the device is still in its flash loader, in German.
QString SwitchOffAndOnHint();
// The udev rule that opens the adapter's tty to the user at the desk: in
// scripts/ of the sources, in the program's data folder once installed.
inline constexpr char kAdapterRuleName[] = "70-quorvelstange-adapter.rules";

// What the user is told when the adapter's tty refused their rights, in
// German: the file, then the group and the command that adds the user to it
// where joining the group opens the file, else how to install the udev rule.
QString TtyRefusedMessage(const qv::TtyAccessDenied& refused);
