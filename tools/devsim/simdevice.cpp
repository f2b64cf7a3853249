/*
 * Simulates a serial timing device for a host. HostWrite queues command bytes, which ProcessLocked
 * parses, and replies go into toHost_ as bytes stamped with a due time; Available, HostRead and
 * PurgeHostRx release only bytes whose time has come. Ticks come from a real or a manual clock,
 * counted from resetAt_. Events come from Pass, PassAfterStart or a seeded random athlete
 * schedule, and they are recorded only while a measurement runs, into a ring of the six newest
 * records. Public methods take mu_, and the *Locked helpers expect it to be held already.
 */
#include "tools/devsim/simdevice.h"

#include <algorithm>
#include <cmath>

namespace devsim {

// The result is little-endian L and then H. For example, 70000 gives h = 1 and l = 4465 (0x1171),
// so the bytes are 0x71, 0x11, 0x01, 0x00.
std::array<uint8_t, 4> EncodeTicks(uint32_t ticks)
{
    // The device splits its count so that ticks = L + H * 65535.
    uint32_t h = ticks / 65535u;
    uint32_t l = ticks % 65535u;
    return {static_cast<uint8_t>(l & 0xFF), static_cast<uint8_t>(l >> 8),
            static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>((h >> 8) & 0xFF)};
}

// The fixed seed 1 makes the athlete schedule repeatable until SetAutoAthlete reseeds it.
SimDevice::SimDevice() : epoch_(Clock::now()), rng_(1)
{
    // Only identity_.size() characters are copied, so the literal's terminating NUL is left out.
    const char id[] = "SIM-R2.07-01";
    for (size_t i = 0; i < identity_.size(); ++i)
        identity_[i] = static_cast<uint8_t>(id[i]);
}

double SimDevice::NowSeconds()
{
    // In manual mode time stands still, and only AdvanceClock moves it.
    if (manual_)
        return manualSeconds_;
    return std::chrono::duration<double>(Clock::now() - epoch_).count();
}

uint32_t SimDevice::TicksLocked()
{
    // The count is clamped at 0 so that the integer conversion below stays defined.
    double t = (NowSeconds() - resetAt_) * kTicksPerSecond;
    if (t < 0)
        t = 0;
    // The value wraps to 32 bits, the way the device's counter does.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(t)) & 0xFFFFFFFFu);
}

void SimDevice::SetManualClock(bool manual)
{
    std::lock_guard l(mu_);
    if (manual == manual_)
        return;
    // The current time is captured before switching, so ticks continue without a jump. Manual mode
    // freezes at this value, and switching back shifts epoch_ so the real clock resumes from it.
    double now = NowSeconds();
    manual_ = manual;
    if (manual)
        manualSeconds_ = now;
    else
        epoch_ = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(now));
}

void SimDevice::AdvanceClock(double seconds)
{
    std::lock_guard l(mu_);
    if (manual_)
        manualSeconds_ += seconds;
    else
        epoch_ -= std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Scheduled events inside the skipped span are recorded immediately.
    AdvanceLocked();
}

uint32_t SimDevice::Ticks()
{
    std::lock_guard l(mu_);
    // Due scheduled events are recorded first, so the tick value returned is never earlier than
    // the records already in the buffer.
    AdvanceLocked();
    return TicksLocked();
}

void SimDevice::SetTicks(uint32_t ticks)
{
    std::lock_guard l(mu_);
    // This shifts resetAt_ so that TicksLocked yields ticks from now on. It runs no AdvanceLocked,
    // so any events that became due are recorded on the next call.
    resetAt_ = NowSeconds() - ticks / kTicksPerSecond;
}

bool SimDevice::Measuring()
{
    std::lock_guard l(mu_);
    return measuring_;
}

uint32_t SimDevice::StartTicks()
{
    std::lock_guard l(mu_);
    return startTicks_;
}

uint16_t SimDevice::Sequence()
{
    std::lock_guard l(mu_);
    return seq_;
}

std::vector<EventRecord> SimDevice::Buffer()
{
    std::lock_guard l(mu_);
    AdvanceLocked();
    std::vector<EventRecord> front(buffer_.begin(), buffer_.end());
    // The copy is padded with default records to exactly six entries, matching the slots of a W
    // reply.
    front.resize(6);
    return front;
}

void SimDevice::SetIdentity(const std::array<uint8_t, 12>& id)
{
    std::lock_guard l(mu_);
    identity_ = id;
}

void SimDevice::RecordLocked(uint32_t ticks, uint8_t mask)
{
    // Both passes and scheduled events outside a measurement are dropped.
    if (!measuring_)
        return;
    EventRecord r;
    auto c = EncodeTicks(ticks);
    std::copy(c.begin(), c.end(), r.bytes.begin());
    // The sequence counter is incremented before it is stored, so the first record after a start
    // carries 1.
    ++seq_;
    r.bytes[4] = 0x01;                          // "Int_": the input interrupt that saw it
    r.bytes[5] = static_cast<uint8_t>(mask & 0x3F);
    r.bytes[6] = 0x0D;                          // "Ende": record terminator
    r.bytes[7] = static_cast<uint8_t>(seq_ & 0xFF);
    r.bytes[8] = static_cast<uint8_t>(seq_ >> 8);
    buffer_.push_back(r);
    // Only the six newest records are kept.
    while (buffer_.size() > 6)
        buffer_.pop_front();
}

void SimDevice::AdvanceLocked()
{
    if (schedule_.empty())
        return;
    uint32_t now = TicksLocked();
    // A stable sort keeps the insertion order of events with equal ticks.
    std::stable_sort(schedule_.begin(), schedule_.end(),
                     [](const Scheduled& a, const Scheduled& b) { return a.ticks < b.ticks; });
    size_t done = 0;
    // Due entries are recorded in tick order and stamped with their scheduled ticks, not with the
    // current count. They are erased even if RecordLocked drops them.
    while (done < schedule_.size() && schedule_[done].ticks <= now) {
        RecordLocked(schedule_[done].ticks, schedule_[done].mask);
        ++done;
    }
    schedule_.erase(schedule_.begin(), schedule_.begin() + static_cast<long>(done));
}

void SimDevice::Pass(uint8_t mask)
{
    std::lock_guard l(mu_);
    AdvanceLocked();
    // Due scheduled events come first, so the buffer order follows the ticks.
    RecordLocked(TicksLocked(), mask);
}

void SimDevice::PassAfterStart(double seconds, uint8_t mask)
{
    std::lock_guard l(mu_);
    // The time is relative to startTicks_, which is 0 before any start or after an XX.
    uint32_t t = startTicks_ + static_cast<uint32_t>(std::llround(seconds * kTicksPerSecond));
    schedule_.push_back({t, mask});
    AdvanceLocked();
}

void SimDevice::PutRecord(const EventRecord& rec)
{
    std::lock_guard l(mu_);
    // Unlike RecordLocked, this ignores measuring_ and leaves seq_ untouched.
    buffer_.push_back(rec);
    while (buffer_.size() > 6)
        buffer_.pop_front();
}

void SimDevice::ClearSchedule()
{
    std::lock_guard l(mu_);
    schedule_.clear();
}

void SimDevice::SetAutoAthlete(bool on, uint32_t seed)
{
    std::lock_guard l(mu_);
    autoAthlete_ = on;
    // The new schedule is only generated at the next start, S with argument 1.
    rng_.seed(seed);
}

void SimDevice::ScheduleAthleteLocked()
{
    // Start socket a second after the start, then the further sockets at
    // sprinter-like intervals, then laps over socket 1.
    std::uniform_real_distribution<double> stage(1.6, 2.6);
    std::uniform_real_distribution<double> lap(8.0, 11.0);
    // Socket 1 fires at 1.0 s. Sockets 2 to 6 (masks 0x02 to 0x20) follow, each 1.6 to 2.6 s after
    // the last, and then come 30 laps on socket 1, each 8 to 11 s long.
    double t = 1.0;
    auto at = [&](double s, uint8_t mask) {
        schedule_.push_back({startTicks_ + static_cast<uint32_t>(std::llround(s * kTicksPerSecond)), mask});
    };
    at(t, 0x01);
    for (int k = 2; k <= 6; ++k) {
        t += stage(rng_);
        at(t, static_cast<uint8_t>(1u << (k - 1)));
    }
    double lapT = t;
    for (int i = 0; i < 30; ++i) {
        lapT += lap(rng_);
        at(lapT, 0x01);
    }
}

void SimDevice::SetFault(char command, const ReplyFault& f)
{
    std::lock_guard l(mu_);
    // A '*' entry serves as the fallback for commands without an entry of their own (see
    // ReplyLocked).
    faults_[command] = f;
}

void SimDevice::ClearFaults()
{
    std::lock_guard l(mu_);
    faults_.clear();
}

void SimDevice::InjectGarbage(const std::vector<uint8_t>& bytes)
{
    std::lock_guard l(mu_);
    // These bytes are due at once, but because reads stop at the first byte not yet due, they wait
    // behind any delayed reply queued before them.
    auto now = Clock::now();
    for (uint8_t b : bytes)
        toHost_.push_back({now, b});
}

std::vector<std::string> SimDevice::CommandLog()
{
    std::lock_guard l(mu_);
    return log_;
}

void SimDevice::ClearCommandLog()
{
    std::lock_guard l(mu_);
    log_.clear();
}

void SimDevice::SetCommandHook(CommandHook hook)
{
    std::lock_guard l(mu_);
    hook_ = std::move(hook);
}

void SimDevice::SetHostBaud(uint32_t baud)
{
    std::lock_guard l(mu_);
    hostBaud_ = baud;
}

void SimDevice::Reply(char command, const std::vector<uint8_t>& bytes)
{
    std::lock_guard l(mu_);
    ReplyLocked(command, bytes);
}

void SimDevice::ReplyLocked(char command, std::vector<uint8_t> bytes)
{
    ReplyFault f;
    // A command's own fault takes precedence over the '*' fault.
    if (auto it = faults_.find(command); it != faults_.end())
        f = it->second;
    else if (auto all = faults_.find('*'); all != faults_.end())
        f = all->second;
    if (f.silent)
        return;
    // Leading bytes are overwritten only, and the reply is never lengthened.
    for (size_t i = 0; i < f.replaceLeading.size() && i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(f.replaceLeading[i]);
    // A negative truncate disables truncation, and 0 queues nothing at all.
    if (f.truncate >= 0 && static_cast<size_t>(f.truncate) < bytes.size())
        bytes.resize(static_cast<size_t>(f.truncate));
    // All bytes share one due time, and because reads are FIFO the delay also holds back anything
    // queued after them.
    auto at = Clock::now() + std::chrono::milliseconds(f.delayMs);
    for (uint8_t b : bytes)
        toHost_.push_back({at, b});
}

void SimDevice::HostWrite(const uint8_t* data, size_t n)
{
    std::lock_guard l(mu_);
    rxFromHost_.insert(rxFromHost_.end(), data, data + n);
    // Bytes accumulate, so a command split across several writes completes on a later call.
    ProcessLocked();
}

void SimDevice::ProcessLocked()
{
    AdvanceLocked();
    size_t i = 0;
    while (i < rxFromHost_.size()) {
        if (hook_) {
            std::vector<uint8_t> rest(rxFromHost_.begin() + static_cast<long>(i), rxFromHost_.end());
            size_t consumed = 0;
            // The hook gets a copy of the unparsed bytes. Returning true claims consumed bytes,
            // while returning false falls through to the built-in handling.
            if (hook_(*this, rest, consumed)) {
                if (consumed == 0)
                    break;  // the hook waits for more bytes
                i += consumed;
                continue;
            }
        }
        uint8_t c = rxFromHost_[i];
        size_t left = rxFromHost_.size() - i;
        if (c == 'T') {
            log_.push_back("T");
            auto enc = EncodeTicks(TicksLocked());
            ReplyLocked('T', {'T', enc[0], enc[1], enc[2], enc[3]});
            i += 1;
        } else if (c == 'W') {
            log_.push_back("W");
            std::vector<uint8_t> r{'W'};
            for (size_t s = 0; s < 6; ++s) {
                // The reply always contains six slots, and empty ones hold default records.
                EventRecord rec = s < buffer_.size() ? buffer_[s] : EventRecord{};
                r.insert(r.end(), rec.bytes.begin(), rec.bytes.end());
            }
            ReplyLocked('W', r);
            i += 1;
        } else if (c == 'X' || c == 'S' || c == 'Q') {
            // The index is not advanced, so the lone first byte stays queued for the next write.
            if (left < 2)
                break;  // second byte still to come
            uint8_t arg = rxFromHost_[i + 1];
            i += 2;
            if (c == 'X' && arg == 'B') {
                log_.push_back("XB");
                std::vector<uint8_t> r{'Q', 'V'};
                r.insert(r.end(), identity_.begin(), identity_.end());
                // The reply is prefixed with 'Q' and 'V', but faults are looked up under 'X'.
                ReplyLocked('X', r);
            } else if (c == 'X' && arg == 'X') {
                log_.push_back("XX");
                // XX resets the counter and all measurement state without sending a reply.
                resetAt_ = NowSeconds();
                measuring_ = false;
                buffer_.clear();
                schedule_.clear();
                seq_ = 0;
                startTicks_ = 0;
            } else if (c == 'S') {
                log_.push_back(std::string("S") + static_cast<char>(arg));
                // The argument is the byte value 1, not the character '1', and the log appends the
                // raw byte.
                if (arg == 1) {
                    // a start begins a fresh measurement: no events of an earlier one
                    measuring_ = true;
                    buffer_.clear();
                    seq_ = 0;
                    // PassAfterStart and the athlete schedule count from this tick value.
                    startTicks_ = TicksLocked();
                    if (autoAthlete_)
                        ScheduleAthleteLocked();
                }
            } else if (c == 'Q') {
                log_.push_back(std::string("Q") + static_cast<char>(arg));
                measuring_ = false;
                // The schedule is discarded, but the records already buffered stay readable.
                schedule_.clear();
            } else {
                // Any other X argument is logged and gets no reply.
                log_.push_back(std::string(1, static_cast<char>(c)) + static_cast<char>(arg));
            }
        } else {
            // unknown byte: the device ignores it
            i += 1;
        }
    }
    // Only the handled bytes are erased, and an incomplete tail is kept.
    rxFromHost_.erase(rxFromHost_.begin(), rxFromHost_.begin() + static_cast<long>(i));
}

size_t SimDevice::Available()
{
    std::lock_guard l(mu_);
    // Available advances the schedule, but HostRead does not.
    AdvanceLocked();
    auto now = Clock::now();
    size_t n = 0;
    for (const auto& p : toHost_) {
        // Only the leading run of due bytes is counted, since a byte not yet due blocks those
        // behind it.
        if (p.at > now)
            break;
        ++n;
    }
    return n;
}

size_t SimDevice::HostRead(uint8_t* buf, size_t n)
{
    std::lock_guard l(mu_);
    auto now = Clock::now();
    size_t got = 0;
    while (got < n && !toHost_.empty() && toHost_.front().at <= now) {
        buf[got++] = toHost_.front().byte;
        toHost_.pop_front();
    }
    return got;
}

void SimDevice::PurgeHostRx()
{
    // Like a real receive queue: what has arrived is dropped, what is still on
    // the wire arrives afterwards.
    std::lock_guard l(mu_);
    auto now = Clock::now();
    // Only due bytes are dropped, so delayed replies still arrive afterwards.
    while (!toHost_.empty() && toHost_.front().at <= now)
        toHost_.pop_front();
}

} // namespace devsim
