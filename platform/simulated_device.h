#pragma once
// A model of the timing device's side of the serial protocol: the tick clock
// at 57600 ticks/s, the six-record event buffer with growing sequence numbers,
// and the commands "T", "W", "X""B", "X""X", "S" 1 and "Q" 0; the adjustment
// mode ("K") with its barrier status bytes; and the flash loader ("X""Z",
// then "?", "i", "I", "A", "E", "D", "P", "R", "U" at 19200 baud on a flash
// of 128 pages of 64 bytes). It can also be made to misbehave (silence, wrong
// letters, late or short replies, wrong checksums, garbage, corrupted flash,
// a buffer kept across reset and start, a silent spell, a stray byte, also
// inside a reply) so every failure path of the host can be exercised.
//
// The model is driven from outside: the host writes bytes with HostWrite and
// takes replies with Available/HostRead. Replies carry the real (steady) time
// at which they become readable; the tick clock can be real or manual.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace devsim {

constexpr double kTicksPerSecond = 57600.0;

struct EventRecord {
    std::array<uint8_t, 9> bytes{};
};

// The device's counter encoding: ticks = L + H * 65535.
std::array<uint8_t, 4> EncodeTicks(uint32_t ticks);

// How one command's reply misbehaves. The default answers correctly at once.
struct ReplyFault {
    bool silent = false;          // no reply at all
    int delayMs = 0;              // reply becomes readable this late
    int truncate = -1;            // only this many bytes of the reply are sent
    std::string replaceLeading;   // the reply's first bytes are overwritten with these
    bool flipLast = false;        // the reply's last byte is inverted (a wrong checksum)
    int skip = 0;                 // this many replies go out correctly before the fault starts
};

constexpr int kFlashPages = 128;
constexpr int kFlashPageSize = 64;
using FlashPage = std::array<uint8_t, kFlashPageSize>;

class SimDevice {
public:
    SimDevice();

    // --- host side (what the adapter layer calls) ---
    void HostWrite(const uint8_t* data, size_t n);
    size_t Available();                          // bytes readable now
    size_t HostRead(uint8_t* buf, size_t n);     // reads at most the readable bytes
    void PurgeHostRx();                          // drops everything not yet read
    size_t OnTheWire();                          // bytes of late replies not yet readable
    void SetHostBaud(uint32_t baud);

    // --- clock ---
    // A manual clock only moves with AdvanceClock (deterministic tests).
    void SetManualClock(bool manual);
    void AdvanceClock(double seconds);
    // Ticks since the last reset, as the "T" reply reports them.
    uint32_t Ticks();
    // Moves the counter so that it reads `ticks` now (long runs, wrap tests).
    void SetTicks(uint32_t ticks);

    // --- device state ---
    bool Measuring();
    uint32_t StartTicks();               // counter value at the last "S" 1

    // --- gate passes ---
    // A pass of the barriers in `mask` now (recorded only while measuring).
    void Pass(uint8_t mask);
    // A pass `seconds` after the start command; recorded when the clock gets there.
    void PassAfterStart(double seconds, uint8_t mask);
    // A record with exactly these bytes is put into the buffer (raw scripting).
    void PutRecord(const EventRecord& rec);

    // An automatic athlete: after each start it passes socket 1, then the other
    // sockets in order at plausible times, then laps socket 1 until the stop.
    void SetAutoAthlete(bool on, uint32_t seed = 1);

    // --- misbehaviour ---
    void SetFault(char command, const ReplyFault& f);   // '*' applies to every command
    void ClearFaults();
    void InjectGarbage(const std::vector<uint8_t>& bytes);
    // What a reset ("X""X") and a start ("S" 1) do to the event buffer: a
    // sound device clears it and counts from 1 again; a faulty one keeps its
    // last six records, counting on from them or from 1 again.
    enum class BufferAtStart { Cleared, Kept, KeptCountRestarts };
    void SetBufferAtStart(BufferAtStart mode);
    // From `from` to `to` seconds after the start the device neither takes
    // commands nor answers (what arrives is lost); passes are still recorded.
    void SilenceAfterStart(double from, double to);
    // One byte nobody asked for, `seconds` after the start.
    void StrayByteAfterStart(double seconds, uint8_t byte);
    // One byte nobody asked for on the line while the device sends its next
    // reply to `command`: before the reply's byte `at` (at its end when `at`
    // is past it).
    void StrayByteInReply(char command, size_t at, uint8_t byte);

    // --- adjustment mode ("K" 1 / "K" 0) ---
    bool AdjustmentMode();
    // The barrier inputs, bit k-1 = socket k interrupted. While adjustment
    // mode is on, every change sends a status byte (and "K" 1 sends one).
    void SetBarriers(uint8_t mask);
    // Demonstration: now and then one of the barriers goes red or green.
    void SetBarrierDemo(bool on, uint32_t seed = 1);

    // --- flash loader ---
    bool InLoader();
    // Restarts the device's program, as a power cycle would.
    void PowerCycle();
    FlashPage Page(int page);
    void SetPage(int page, const FlashPage& content);
    void CorruptFlash(int page, int offset);          // inverts one byte of a page
    void SetLoaderInfo(const std::array<uint8_t, 7>& info);  // byte 4 is the page factor
    // Pages erased ('E') and programmed ('P'), in order.
    std::vector<std::pair<char, int>> FlashOps();
    void ClearFlashOps();
    uint32_t HostBaud();

    // Every command the device understood, e.g. "T", "W", "XB", "XX", "S\x01", "Q\x00".
    std::vector<std::string> CommandLog();
    void ClearCommandLog();

    // Room for further commands ("K", the flash loader): a handler gets the
    // command letter and returns true when it consumed it. It may call Reply.
    using CommandHook = std::function<bool(SimDevice&, const std::vector<uint8_t>& pending, size_t& consumed)>;
    void SetCommandHook(CommandHook hook);
    void Reply(char command, const std::vector<uint8_t>& bytes);  // queues a reply (with faults applied)

private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point at;
        uint8_t byte;
    };
    struct Scheduled {
        uint32_t ticks;
        uint8_t mask;
    };
    struct StrayByte {
        uint32_t ticks;
        uint8_t byte;
    };

    double NowSeconds();          // device clock, seconds since its epoch
    uint32_t TicksLocked();
    void AdvanceLocked();         // moves scheduled passes into the buffer
    void RecordLocked(uint32_t ticks, uint8_t mask);
    // A reset or a start: the buffer and the count as the buffer mode says.
    void ClearBufferLocked();
    bool SilentLocked();
    void ProcessLocked();
    bool ReplyLocked(char command, std::vector<uint8_t> bytes);  // false: the fault swallowed it
    void ScheduleAthleteLocked();
    void SendStatusLocked();
    void DemoLocked();
    // Handles the bytes at `i` in loader mode; returns how many it consumed
    // (0 = a command is still incomplete).
    size_t LoaderLocked(size_t i);
    int SelectedPageLocked() const;

    std::recursive_mutex mu_;
    bool manual_ = false;
    double manualSeconds_ = 0.0;
    Clock::time_point epoch_;
    double resetAt_ = 0.0;        // device seconds at the last reset
    bool measuring_ = false;
    uint32_t startTicks_ = 0;
    uint16_t seq_ = 0;
    std::deque<EventRecord> buffer_;
    std::vector<Scheduled> schedule_;
    std::vector<StrayByte> strays_;
    std::map<char, std::pair<size_t, uint8_t>> straysInReply_;  // by command: where, which byte
    BufferAtStart bufferAtStart_ = BufferAtStart::Cleared;
    uint32_t silentFrom_ = 0, silentTo_ = 0;  // ticks; empty when equal
    std::vector<uint8_t> rxFromHost_;
    std::deque<Pending> toHost_;
    std::array<uint8_t, 12> identity_;
    std::map<char, ReplyFault> faults_;
    std::vector<std::string> log_;
    CommandHook hook_;
    bool autoAthlete_ = false;
    std::mt19937 rng_;
    uint32_t hostBaud_ = 115200;
    std::map<char, int> replies_;       // replies per command since its fault was set

    bool adjust_ = false;
    uint8_t barriers_ = 0;
    bool barrierDemo_ = false;
    std::mt19937 demoRng_;
    Clock::time_point nextDemo_;

    bool loader_ = false;
    std::array<FlashPage, kFlashPages> flash_;
    FlashPage pageBuffer_{};
    uint16_t address_ = 0;
    uint16_t loaderId_ = 0x0117;
    std::array<uint8_t, 7> loaderInfo_{'Q', 'L', 0x01, kFlashPageSize, 32, kFlashPages, 0x00};
    std::vector<std::pair<char, int>> flashOps_;
};

} // namespace devsim
