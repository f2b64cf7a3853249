#pragma once
// The conversation with the timing device, without any window: opening the
// adapter, the handshake, reset, start and stop commands, the clock read and
// the event poll with their deadlines and purges, the rule on events left from
// an earlier run, and the handling of silence and stray bytes.
//
// How it fits: it owns the device link (device_link.h) and hands every new
// gate event to a TDeviceListener (the run control of the main window); the
// main window owns one session and shows what it reports, and hands it to the
// firmware and adjustment windows, which talk over the same link. Open
// and handshake failures come back as results; missed deadlines of the event
// poll end it with qv::EAbort. Everything runs on the GUI thread.
#include "app/device_link.h"

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

// One gate event as the device sends it (9 bytes).
struct TEventRecord {
    std::array<uint8_t, 9> b{};

    uint8_t Int_() const { return b[4]; }
    uint8_t Port() const { return b[5]; }
    uint8_t Ende() const { return b[6]; }
    uint16_t Tot() const { return static_cast<uint16_t>(b[7] | (b[8] << 8)); }
};

// The device counter rule: L + H * 65535 in 32-bit arithmetic, read signed.
int32_t DecodeTicks(const uint8_t* c);
// Seconds per tick (the device counts 57600 ticks per second).
constexpr long double kSecondsPerTick = 1.0L / 57600.0L;
// Seconds of a tick count, through the one extended-precision factor.
inline double TicksToSeconds(double ticks) { return static_cast<double>(ticks * kSecondsPerTick); }

// What the event poll hands on: each new gate event, while events are taken.
class TDeviceListener {
public:
    // Asked before each new event: false lets the poll read without handing on.
    virtual bool TakesEvents() const = 0;
    // The new event is TDeviceSession::LastEvent().
    virtual void TakeEvent() = 0;

protected:
    ~TDeviceListener() = default;
};

// The device conversation of one program run.
class TDeviceSession final {
public:
    // How long each part of a reply may take: the handshake's letters and its
    // identity, the clock, the event buffer's letter and each of its records.
    static constexpr int kHandshakeReplyMs = 100;
    static constexpr int kClockReplyMs = 350;
    static constexpr int kEventLetterMs = 1000;
    static constexpr int kEventRecordMs = 100;

    // Opens the adapter by its description and shakes hands: 0 when open, 3
    // without any adapter, 1 when it could not be opened.
    uint8_t OpenPort();
    // "XB": the device answers "QV" and its 12-byte identity (DeviceInfo).
    bool Handshake();
    // "XX": the device resets itself.
    void SendReset();
    // Sends a command of one or two bytes with no reply.
    void SendCommand(std::initializer_list<uint8_t> bytes);
    // "T": the device clock in seconds, -1 when it did not answer in time.
    double ReadTime();
    // "W": the six event slots into EventBuffer, nothing handed on. False
    // when the reply was not whole and in step (the slots are then empty).
    bool ReadEventBuffer();
    // "W": reads the six event slots and hands each new event to `listener`.
    void PollEvents(TDeviceListener& listener);
    // Before a start: the records a device still holds from an earlier run,
    // which the polls of this run then pass over. False when the device gave
    // no whole answer after a few questions: nothing is known of its old
    // records, and a run started then could take them for its own.
    bool NoteLeftoverEvents();
    static constexpr int kLeftoverQuestions = 3;
    // The event in slot LastIdx, the one the last poll found new.
    const TEventRecord& LastEvent() const { return EventBuffer[LastIdx - 1]; }

    // True while the handshake pumps messages: no other conversation may start.
    bool InConversation() const { return pumping_ > 0; }
    // Refuses a conversation that would start inside the handshake's pump
    // (qv::EAbort, which ends the tick or key silently).
    void EnsureLinkFree() const;

    TDeviceLink Link;
    // The device was handed over to its flash loader and has not answered as
    // the timing device since. Only switching it off and on brings its program back.
    bool DeviceInLoader = false;
    std::array<uint8_t, 12> DeviceInfo{};  // identity block of the handshake
    std::array<TEventRecord, 6> EventBuffer{};
    int32_t MaxCount = 0;    // highest event count read in this run
    uint16_t LastCount = 0;  // the count last handed on
    uint8_t LastIdx = 1;     // slot of the newest event, 1..6

private:
    // Waits until the receive queue holds `count` bytes; false once `ms`
    // milliseconds have passed. `pump` keeps the program live meanwhile.
    bool WaitForReply(uint32_t count, int ms, bool pump);
    bool IsLeftover(const TEventRecord& r) const;

    int pumping_ = 0;
    std::vector<TEventRecord> leftover_;  // in the device's buffer before this run's start
};
