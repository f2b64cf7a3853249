/*
 * Simulates the timing device's end of the serial line. Bytes from HostWrite gather in
 * rxFromHost_, and ProcessLocked hands them to a command hook, to the flash loader or to the
 * measuring protocol. Every reply goes through ReplyLocked, which applies any configured fault and
 * queues each byte with the steady-clock time at which Available and HostRead may take it. No
 * timer drives the model: scheduled passes, stray bytes and barrier demo changes are released by
 * AdvanceLocked whenever a host or clock call comes in. Every public method takes the recursive
 * mutex, so the Locked helpers expect it held and may call one another.
 */
#include "platform/simulated_device.h"

#include <algorithm>
#include <cmath>

namespace devsim {

// Worked example: 100000 ticks gives H = 1 and L = 34465 (0x86A1), so the bytes are 0xA1, 0x86,
// 0x01, 0x00, low byte first.
std::array<uint8_t, 4> EncodeTicks(uint32_t ticks)
{
    // The device splits its count so that ticks = L + H * 65535.
    uint32_t h = ticks / 65535u;
    // The modulus is 65535, not 65536, so L never reaches 0xFFFF and H is not simply the upper
    // half-word.
    uint32_t l = ticks % 65535u;
    return {static_cast<uint8_t>(l & 0xFF), static_cast<uint8_t>(l >> 8),
            static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>((h >> 8) & 0xFF)};
}

// Both generators start from seed 1, so runs repeat; SetAutoAthlete and SetBarrierDemo reseed
// them.
SimDevice::SimDevice() : epoch_(Clock::now()), rng_(1), demoRng_(1)
{
    // Only the 12 visible characters are copied; the string's terminating null is left out.
    const char id[] = "SIM-R2.07-01";
    for (size_t i = 0; i < identity_.size(); ++i)
        identity_[i] = static_cast<uint8_t>(id[i]);
    // An old program below page 119, page 119 blank, the loader itself on top.
    std::mt19937 old(7);
    // The fixed seed 7 gives the old program the same bytes on every run; pages from 120 up get
    // 0xA0 plus the page's low four bits.
    for (int p = 0; p < kFlashPages; ++p)
        for (auto& b : flash_[p])
            b = p < 119 ? static_cast<uint8_t>(old()) : p == 119 ? 0xFF : static_cast<uint8_t>(0xA0 + (p & 0x0F));
}

// A manual clock stays frozen at manualSeconds_; otherwise this is real time since epoch_.
double SimDevice::NowSeconds()
{
    if (manual_)
        return manualSeconds_;
    return std::chrono::duration<double>(Clock::now() - epoch_).count();
}

// Seconds since the last reset, scaled to ticks; a negative value is clamped to 0.
uint32_t SimDevice::TicksLocked()
{
    double t = (NowSeconds() - resetAt_) * kTicksPerSecond;
    if (t < 0)
        t = 0;
    // Masking to 32 bits makes the counter wrap like the device's, after 2^32 / 57600 ≈ 74565 s.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::floor(t)) & 0xFFFFFFFFu);
}

void SimDevice::SetManualClock(bool manual)
{
    std::lock_guard l(mu_);
    if (manual == manual_)
        return;
    // The device time is taken before switching, so the counter continues from the same value in
    // either mode.
    double now = NowSeconds();
    manual_ = manual;
    // Going manual freezes the current value; going real moves epoch_ back so real time carries on
    // from it.
    if (manual)
        manualSeconds_ = now;
    else
        epoch_ = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(now));
}

// Moving epoch_ back makes a real clock read `seconds` later; AdvanceLocked then records the
// passes that became due.
void SimDevice::AdvanceClock(double seconds)
{
    std::lock_guard l(mu_);
    if (manual_)
        manualSeconds_ += seconds;
    else
        epoch_ -= std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    AdvanceLocked();
}

uint32_t SimDevice::Ticks()
{
    std::lock_guard l(mu_);
    // Due scheduled passes are recorded before the counter is read.
    AdvanceLocked();
    return TicksLocked();
}

void SimDevice::SetTicks(uint32_t ticks)
{
    std::lock_guard l(mu_);
    // Example: SetTicks(57600) puts the reset one second before now, so the counter reads 57600 at
    // once and then runs on.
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

// Passes outside a measurement are dropped. Bytes 0–3 hold the encoded ticks and bytes 7–8 the
// sequence number, low byte first.
void SimDevice::RecordLocked(uint32_t ticks, uint8_t mask)
{
    if (!measuring_)
        return;
    EventRecord r;
    auto c = EncodeTicks(ticks);
    std::copy(c.begin(), c.end(), r.bytes.begin());
    // Incremented before use, so after a clear the first record is numbered 1; the 16-bit count
    // wraps from 65535 to 0.
    ++seq_;
    r.bytes[4] = 0x01;                          // "Int_": the input interrupt that saw it
    r.bytes[5] = static_cast<uint8_t>(mask & 0x3F);
    r.bytes[6] = 0x0D;                          // "Ende": record terminator
    r.bytes[7] = static_cast<uint8_t>(seq_ & 0xFF);
    r.bytes[8] = static_cast<uint8_t>(seq_ >> 8);
    // Only the newest six records are kept, the oldest is dropped first.
    buffer_.push_back(r);
    while (buffer_.size() > 6)
        buffer_.pop_front();
}

void SimDevice::AdvanceLocked()
{
    // The demo runs on every call, also when nothing is scheduled.
    DemoLocked();
    if (schedule_.empty() && strays_.empty())
        return;
    uint32_t now = TicksLocked();
    for (auto it = strays_.begin(); it != strays_.end();) {
        if (it->ticks <= now) {
            // A due stray byte is readable at once, with no fault applied.
            toHost_.push_back({Clock::now(), it->byte});
            it = strays_.erase(it);
        } else {
            ++it;
        }
    }
    // Sorting by ticks records passes in time order even when they were added out of order;
    // stable_sort keeps the insertion order of equal ticks.
    std::stable_sort(schedule_.begin(), schedule_.end(),
                     [](const Scheduled& a, const Scheduled& b) { return a.ticks < b.ticks; });
    size_t done = 0;
    while (done < schedule_.size() && schedule_[done].ticks <= now) {
        RecordLocked(schedule_[done].ticks, schedule_[done].mask);
        ++done;
    }
    // The released passes form a prefix, so one erase removes them.
    schedule_.erase(schedule_.begin(), schedule_.begin() + static_cast<long>(done));
}

void SimDevice::Pass(uint8_t mask)
{
    std::lock_guard l(mu_);
    // Due scheduled passes go first so the sequence numbers follow tick order.
    AdvanceLocked();
    RecordLocked(TicksLocked(), mask);
}

void SimDevice::PassAfterStart(double seconds, uint8_t mask)
{
    std::lock_guard l(mu_);
    // Example: 2.5 s becomes 144000 ticks added to the start value; the unsigned sum wraps along
    // with the counter.
    uint32_t t = startTicks_ + static_cast<uint32_t>(std::llround(seconds * kTicksPerSecond));
    schedule_.push_back({t, mask});
    AdvanceLocked();
}

void SimDevice::PutRecord(const EventRecord& rec)
{
    std::lock_guard l(mu_);
    // The record goes in as given: no measuring check and no sequence number.
    buffer_.push_back(rec);
    while (buffer_.size() > 6)
        buffer_.pop_front();
}

void SimDevice::SetAutoAthlete(bool on, uint32_t seed)
{
    std::lock_guard l(mu_);
    autoAthlete_ = on;
    // Reseeding makes the same seed give the same athlete on every run.
    rng_.seed(seed);
}

// Socket k gets mask bit k-1. With stages of 1.6–2.6 s, socket 6 falls 9 to 14 s after the start,
// followed by 30 laps of 8–11 s each. The passes are only appended to schedule_; "Q", "X""X" and
// PowerCycle clear them.
void SimDevice::ScheduleAthleteLocked()
{
    // Start socket a second after the start, then the further sockets at
    // sprinter-like intervals, then laps over socket 1.
    std::uniform_real_distribution<double> stage(1.6, 2.6);
    std::uniform_real_distribution<double> lap(8.0, 11.0);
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

void SimDevice::SetBufferAtStart(BufferAtStart mode)
{
    std::lock_guard l(mu_);
    bufferAtStart_ = mode;
}

void SimDevice::ClearBufferLocked()
{
    // Cleared empties the buffer and restarts the count; Kept leaves both; KeptCountRestarts keeps
    // the records but numbers new ones from 1.
    switch (bufferAtStart_) {
    case BufferAtStart::Cleared:
        buffer_.clear();
        seq_ = 0;
        break;
    case BufferAtStart::Kept:
        break;
    case BufferAtStart::KeptCountRestarts:
        seq_ = 0;
        break;
    }
}

void SimDevice::SilenceAfterStart(double from, double to)
{
    std::lock_guard l(mu_);
    // The window is fixed in ticks from the start value current at this call.
    silentFrom_ = startTicks_ + static_cast<uint32_t>(std::llround(from * kTicksPerSecond));
    silentTo_ = startTicks_ + static_cast<uint32_t>(std::llround(to * kTicksPerSecond));
}

bool SimDevice::SilentLocked()
{
    // Equal bounds mean no window; otherwise it is half-open, from silentFrom_ up to but excluding
    // silentTo_.
    if (silentFrom_ == silentTo_)
        return false;
    const uint32_t now = TicksLocked();
    return now >= silentFrom_ && now < silentTo_;
}

void SimDevice::StrayByteAfterStart(double seconds, uint8_t byte)
{
    std::lock_guard l(mu_);
    strays_.push_back({startTicks_ + static_cast<uint32_t>(std::llround(seconds * kTicksPerSecond)), byte});
    AdvanceLocked();
}

void SimDevice::StrayByteInReply(char command, size_t at, uint8_t byte)
{
    std::lock_guard l(mu_);
    // Only one stray per command is pending; a later call replaces it, and the next reply that
    // goes out uses it up.
    straysInReply_[command] = {at, byte};
}

void SimDevice::SetFault(char command, const ReplyFault& f)
{
    std::lock_guard l(mu_);
    faults_[command] = f;
    // The reply count restarts, so `skip` counts from the moment the fault is set.
    replies_[command] = 0;
}

void SimDevice::ClearFaults()
{
    std::lock_guard l(mu_);
    // The reply counts stay as they are.
    faults_.clear();
}

void SimDevice::InjectGarbage(const std::vector<uint8_t>& bytes)
{
    std::lock_guard l(mu_);
    auto now = Clock::now();
    // Garbage is readable at once and bypasses faults and delays.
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

bool SimDevice::ReplyLocked(char command, std::vector<uint8_t> bytes)
{
    ReplyFault f;
    // A fault set for this command takes precedence over the '*' fault.
    if (auto it = faults_.find(command); it != faults_.end())
        f = it->second;
    else if (auto all = faults_.find('*'); all != faults_.end())
        f = all->second;
    // Replies are counted per command even when the fault comes from '*'. Example: with skip = 2,
    // the first two replies go out correctly and the third is faulted.
    if (replies_[command]++ < f.skip)
        f = ReplyFault{};
    // A swallowed reply also leaves any pending stray byte for a later reply.
    if (f.silent)
        return false;
    for (size_t i = 0; i < f.replaceLeading.size() && i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(f.replaceLeading[i]);
    // The byte inverted is the last one of the full reply, before any truncation.
    if (f.flipLast && !bytes.empty())
        bytes.back() = static_cast<uint8_t>(~bytes.back());
    if (f.truncate >= 0 && static_cast<size_t>(f.truncate) < bytes.size())
        bytes.resize(static_cast<size_t>(f.truncate));
    if (auto stray = straysInReply_.find(command); stray != straysInReply_.end()) {
        const auto [at, byte] = stray->second;
        // The stray goes in after truncation. Example: at = 1 on a "T" reply puts it right after
        // the 'T'; an `at` past the end appends it.
        bytes.insert(bytes.begin() + static_cast<long>(std::min(at, bytes.size())), byte);
        straysInReply_.erase(stray);
    }
    // toHost_ is read strictly in order, so a delayed reply also holds back every byte queued
    // after it.
    auto at = Clock::now() + std::chrono::milliseconds(f.delayMs);
    for (uint8_t b : bytes)
        toHost_.push_back({at, b});
    return true;
}

// ---------------------------------------------------------------- adjustment

bool SimDevice::AdjustmentMode()
{
    std::lock_guard l(mu_);
    return adjust_;
}

void SimDevice::SetBarriers(uint8_t mask)
{
    std::lock_guard l(mu_);
    // Only the six socket bits count; an unchanged mask sends no status byte.
    mask &= 0x3F;
    if (mask == barriers_)
        return;
    barriers_ = mask;
    if (adjust_)
        SendStatusLocked();
}

void SimDevice::SetBarrierDemo(bool on, uint32_t seed)
{
    std::lock_guard l(mu_);
    barrierDemo_ = on;
    demoRng_.seed(seed);
    // The first demo change is due at once, on the next AdvanceLocked.
    nextDemo_ = Clock::now();
}

void SimDevice::SendStatusLocked() { ReplyLocked('s', {barriers_}); }

void SimDevice::DemoLocked()
{
    // The demo runs only in adjustment mode and outside the loader.
    if (!barrierDemo_ || !adjust_ || loader_)
        return;
    auto now = Clock::now();
    // At most one change per call, so a long gap between host calls yields one toggle, not
    // several.
    if (now < nextDemo_)
        return;
    // Someone walks through one beam, or a red beam is aligned again.
    std::uniform_int_distribution<int> socket(0, 5);
    std::uniform_int_distribution<int> pauseMs(300, 1500);
    // XOR toggles one randomly chosen socket between interrupted and clear.
    barriers_ = static_cast<uint8_t>(barriers_ ^ (1u << socket(demoRng_)));
    SendStatusLocked();
    nextDemo_ = now + std::chrono::milliseconds(pauseMs(demoRng_));
}

// ---------------------------------------------------------------- flash loader

bool SimDevice::InLoader()
{
    std::lock_guard l(mu_);
    return loader_;
}

void SimDevice::PowerCycle()
{
    std::lock_guard l(mu_);
    // Flash, faults, command log, hook, baud rate and buffer mode survive; bytes still in flight
    // to the host are lost.
    loader_ = false;
    adjust_ = false;
    measuring_ = false;
    buffer_.clear();
    schedule_.clear();
    strays_.clear();
    silentFrom_ = silentTo_ = 0;
    seq_ = 0;
    startTicks_ = 0;
    resetAt_ = NowSeconds();
    rxFromHost_.clear();
    toHost_.clear();
}

FlashPage SimDevice::Page(int page)
{
    std::lock_guard l(mu_);
    // at() throws std::out_of_range for a page outside 0–127.
    return flash_.at(static_cast<size_t>(page));
}

void SimDevice::SetPage(int page, const FlashPage& content)
{
    std::lock_guard l(mu_);
    flash_.at(static_cast<size_t>(page)) = content;
}

void SimDevice::CorruptFlash(int page, int offset)
{
    std::lock_guard l(mu_);
    // Both the page and the offset are range-checked by at().
    auto& b = flash_.at(static_cast<size_t>(page)).at(static_cast<size_t>(offset));
    b = static_cast<uint8_t>(~b);
}

void SimDevice::SetLoaderInfo(const std::array<uint8_t, 7>& info)
{
    std::lock_guard l(mu_);
    loaderInfo_ = info;
}

std::vector<std::pair<char, int>> SimDevice::FlashOps()
{
    std::lock_guard l(mu_);
    return flashOps_;
}

void SimDevice::ClearFlashOps()
{
    std::lock_guard l(mu_);
    flashOps_.clear();
}

uint32_t SimDevice::HostBaud()
{
    std::lock_guard l(mu_);
    return hostBaud_;
}

int SimDevice::SelectedPageLocked() const
{
    // The loader addresses flash in units of its page factor; a factor of 0
    // leaves every address on page 0.
    uint8_t factor = loaderInfo_[4];
    // Example: with the default factor 32, address 64 selects page 2, and address 4096 gives page
    // 128, which is reported as -1.
    int page = factor ? address_ / factor : 0;
    return page < kFlashPages ? page : -1;
}

size_t SimDevice::LoaderLocked(size_t i)
{
    constexpr uint8_t CR = 0x0D;
    const uint8_t c = rxFromHost_[i];
    const size_t left = rxFromHost_.size() - i;
    // At another speed each byte is dropped on its own, so a later change of baud starts from
    // clean input.
    if (hostBaud_ != 19200)
        return 1;  // at another speed the loader sees only noise
    auto sum = [](const FlashPage& p) {
        unsigned s = 0;
        for (uint8_t b : p)
            s += b;
        return static_cast<uint8_t>(s & 0xFF);
    };
    // With page -1, "E", "P" and "R" still answer but leave the flash alone.
    const int page = SelectedPageLocked();
    switch (c) {
    case '?':
        log_.push_back("?");
        ReplyLocked('?', {'F', '1'});
        return 1;
    case 'i':
        log_.push_back("i");
        ReplyLocked('i', {static_cast<uint8_t>(loaderId_ & 0xFF), static_cast<uint8_t>(loaderId_ >> 8)});
        return 1;
    case 'I':
        log_.push_back("I");
        ReplyLocked('I', std::vector<uint8_t>(loaderInfo_.begin(), loaderInfo_.end()));
        return 1;
    case 'A':
        // "A" carries two address bytes, low byte first; 0 keeps all three in the input until both
        // have arrived.
        if (left < 3)
            return 0;
        log_.push_back("A");
        // The address is taken only when the reply goes out, so a silenced command acts as if lost
        // on the wire; "E", "D", "P" and "R" follow the same pattern.
        if (ReplyLocked('A', {CR}))
            address_ = static_cast<uint16_t>(rxFromHost_[i + 1] | (rxFromHost_[i + 2] << 8));
        return 3;
    case 'E':
        log_.push_back("E");
        if (ReplyLocked('E', {CR}) && page >= 0) {
            flash_[page].fill(0xFF);
            flashOps_.push_back({'E', page});
        }
        return 1;
    case 'D': {
        // "D" needs its 64 data bytes; the reply is their 8-bit sum.
        if (left < 1 + kFlashPageSize)
            return 0;
        log_.push_back("D");
        FlashPage data;
        std::copy_n(rxFromHost_.begin() + static_cast<long>(i) + 1, kFlashPageSize, data.begin());
        if (ReplyLocked('D', {sum(data)}))
            pageBuffer_ = data;
        return 1 + kFlashPageSize;
    }
    case 'P':
        log_.push_back("P");
        if (ReplyLocked('P', {CR}) && page >= 0) {
            // Programming can only clear bits: an unerased page shows it.
            for (int k = 0; k < kFlashPageSize; ++k)
                flash_[page][k] &= pageBuffer_[k];
            flashOps_.push_back({'P', page});
        }
        return 1;
    case 'R':
        log_.push_back("R");
        if (ReplyLocked('R', {CR}) && page >= 0)
            pageBuffer_ = flash_[page];
        return 1;
    case 'U': {
        log_.push_back("U");
        // The reply is the 64-byte page buffer, filled by the last "D" or "R", followed by its
        // sum: 65 bytes.
        std::vector<uint8_t> r(pageBuffer_.begin(), pageBuffer_.end());
        r.push_back(sum(pageBuffer_));
        ReplyLocked('U', r);
        return 1;
    }
    default:
        return 1;  // the loader ignores anything else
    }
}

void SimDevice::HostWrite(const uint8_t* data, size_t n)
{
    std::lock_guard l(mu_);
    // Input is appended first, so a command split across writes completes on a later call.
    rxFromHost_.insert(rxFromHost_.end(), data, data + n);
    ProcessLocked();
}

void SimDevice::ProcessLocked()
{
    AdvanceLocked();
    // During a silent spell all pending input is discarded, including a partly received command.
    if (SilentLocked()) {
        rxFromHost_.clear();  // lost on the wire
        return;
    }
    size_t i = 0;
    while (i < rxFromHost_.size()) {
        if (hook_) {
            // The hook sees a copy of everything not yet handled and is offered each position
            // before the loader and the protocol; if it returns false, normal handling goes on.
            std::vector<uint8_t> rest(rxFromHost_.begin() + static_cast<long>(i), rxFromHost_.end());
            size_t consumed = 0;
            if (hook_(*this, rest, consumed)) {
                if (consumed == 0)
                    break;  // the hook waits for more bytes
                i += consumed;
                continue;
            }
        }
        if (loader_) {
            size_t k = LoaderLocked(i);
            if (k == 0)
                break;  // the command's bytes are still coming
            i += k;
            continue;
        }
        uint8_t c = rxFromHost_[i];
        size_t left = rxFromHost_.size() - i;
        if (c == 'T') {
            log_.push_back("T");
            auto enc = EncodeTicks(TicksLocked());
            // Five bytes: the letter, then the encoded counter.
            ReplyLocked('T', {'T', enc[0], enc[1], enc[2], enc[3]});
            i += 1;
        } else if (c == 'W') {
            log_.push_back("W");
            std::vector<uint8_t> r{'W'};
            // 'W' plus six 9-byte records, oldest first and zero-filled when fewer are held: 55
            // bytes.
            for (size_t s = 0; s < 6; ++s) {
                EventRecord rec = s < buffer_.size() ? buffer_[s] : EventRecord{};
                r.insert(r.end(), rec.bytes.begin(), rec.bytes.end());
            }
            ReplyLocked('W', r);
            i += 1;
        } else if (c == 'X' || c == 'S' || c == 'Q' || c == 'K') {
            // The other commands take one argument byte.
            if (left < 2)
                break;  // second byte still to come
            uint8_t arg = rxFromHost_[i + 1];
            i += 2;
            if (c == 'X' && arg == 'B') {
                log_.push_back("XB");
                std::vector<uint8_t> r{'Q', 'V'};
                // The reply is 'Q', 'V', then the 12 identity bytes.
                r.insert(r.end(), identity_.begin(), identity_.end());
                ReplyLocked('X', r);
            } else if (c == 'X' && arg == 'Z') {
                log_.push_back("XZ");
                // The program hands the device over to its loader.
                if (ReplyLocked('Z', {'Z', 'L', 0x0D})) {
                    loader_ = true;
                    adjust_ = false;
                    measuring_ = false;
                    address_ = 0;
                }
            } else if (c == 'K') {
                log_.push_back(std::string("K") + static_cast<char>(arg));
                // An argument above 1 is refused with 0x00; 0 or 1 is acknowledged with 0xFD.
                if (arg > 1) {
                    ReplyLocked('K', {0x00});  // refused
                } else if (ReplyLocked('K', {0xFD})) {
                    adjust_ = arg == 1;
                    if (adjust_) {
                        SendStatusLocked();  // the state the bars start from
                        // The first demo change waits 500 ms after the status byte.
                        nextDemo_ = Clock::now() + std::chrono::milliseconds(500);
                    }
                }
            } else if (c == 'X' && arg == 'X') {
                // No reply is queued; the counter restarts at 0 and the buffer follows the buffer
                // mode.
                log_.push_back("XX");
                adjust_ = false;
                resetAt_ = NowSeconds();
                measuring_ = false;
                ClearBufferLocked();
                schedule_.clear();
                strays_.clear();
                silentFrom_ = silentTo_ = 0;
                startTicks_ = 0;
            } else if (c == 'S') {
                log_.push_back(std::string("S") + static_cast<char>(arg));
                // Other arguments are only logged. The start value is read after the buffer is
                // handled, and the athlete's passes are timed from it.
                if (arg == 1) {
                    // a start begins a fresh measurement: a sound device
                    // keeps no events of an earlier one
                    measuring_ = true;
                    ClearBufferLocked();
                    startTicks_ = TicksLocked();
                    if (autoAthlete_)
                        ScheduleAthleteLocked();
                }
            } else if (c == 'Q') {
                log_.push_back(std::string("Q") + static_cast<char>(arg));
                // Any argument stops the measurement; the buffer stays readable with "W".
                measuring_ = false;
                schedule_.clear();
                strays_.clear();
            } else {
                // Other "X" letters are logged and have no effect.
                log_.push_back(std::string(1, static_cast<char>(c)) + static_cast<char>(arg));
            }
        } else {
            // unknown byte: the device ignores it
            i += 1;
        }
    }
    // Whatever is left is an incomplete command that waits for more bytes.
    rxFromHost_.erase(rxFromHost_.begin(), rxFromHost_.begin() + static_cast<long>(i));
}

size_t SimDevice::Available()
{
    std::lock_guard l(mu_);
    AdvanceLocked();
    auto now = Clock::now();
    // Counting stops at the first byte that is not yet due, as HostRead does.
    size_t n = 0;
    for (const auto& p : toHost_) {
        if (p.at > now)
            break;
        ++n;
    }
    return n;
}

size_t SimDevice::OnTheWire()
{
    std::lock_guard l(mu_);
    const auto now = Clock::now();
    // Unlike Available, this counts every byte not yet due, wherever it sits in the queue.
    return static_cast<size_t>(std::count_if(toHost_.begin(), toHost_.end(), [now](const auto& p) { return p.at > now; }));
}

size_t SimDevice::HostRead(uint8_t* buf, size_t n)
{
    std::lock_guard l(mu_);
    auto now = Clock::now();
    size_t got = 0;
    // Reading stops at the first byte whose time has not come, even if later ones are due.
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
    while (!toHost_.empty() && toHost_.front().at <= now)
        toHost_.pop_front();
}

} // namespace devsim
