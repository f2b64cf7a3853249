// The device conversation: the byte sequences, their deadlines and what is
// done about silence, stray bytes and events of an earlier run.
#include "app/device_session.h"

#include "platform/exceptions.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

int32_t DecodeTicks(const uint8_t* c)
{
    uint32_t low = static_cast<uint32_t>(c[0]) + 256u * c[1];
    uint32_t high = static_cast<uint32_t>(c[2]) + 256u * c[3];
    uint32_t ticks = low + high * 65535u;  // wraps in 32 bits like the original arithmetic
    return static_cast<int32_t>(ticks);
}

void TDeviceSession::EnsureLinkFree() const
{
    // A tick or key handled inside the handshake's pump must not touch the
    // shared buffers: it ends silently and the next tick goes on.
    if (pumping_ > 0)
        qv::Abort();
}

bool TDeviceSession::WaitForReply(uint32_t count, int ms, bool pump)
{
    // The queue query's own result is not looked at: the wait runs to its deadline.
    std::function<void()> live;
    if (pump)
        live = [this] {
            ++pumping_;
            try {
                QCoreApplication::processEvents();
            } catch (...) {
                --pumping_;
                throw;
            }
            --pumping_;
        };
    return Link.WaitRx(count, ms, live, false) == AdapterWait::Ready;
}

uint8_t TDeviceSession::OpenPort()
{
    EnsureLinkFree();
    Link.ErrorReport = false;
    Link.Baud = 115200;
    Link.OpenRefused.reset();
    Link.CountDevices();
    if (Link.DeviceCount == 0)
        return 3;
    Link.PortStatus = static_cast<int32_t>(Link.OpenByDescription(kAdapterDescription));
    if (Link.PortStatus != 0)
        return 1;
    if (Link.Reset() != FT_OK)
        qv::Abort();
    Link.WordLength = FT_BITS_8;
    Link.StopBits = FT_STOP_BITS_1;
    Link.Parity = FT_PARITY_NONE;
    if (Link.SetDataCharacteristics() != FT_OK)
        qv::Abort();
    if (Link.SetBaudRate() != FT_OK)
        qv::Abort();
    if (Link.SetTimeouts(500, 500) != FT_OK)
        qv::Abort();
    Handshake();
    return 0;
}

bool TDeviceSession::Handshake()
{
    try {
        EnsureLinkFree();
        Link.OutBuffer[0] = 'X';
        Link.OutBuffer[1] = 'B';
        Link.Write(2);
        if (!WaitForReply(2, kHandshakeReplyMs, true))
            qv::Abort();
        Link.Read(2);
        if (Link.InBuffer[0] != 'Q' || Link.InBuffer[1] != 'V')
            qv::Abort();
        if (!WaitForReply(12, kHandshakeReplyMs, true))
            qv::Abort();
        Link.Read(12);
        std::memcpy(DeviceInfo.data(), Link.InBuffer.data(), DeviceInfo.size());
        DeviceInLoader = false;
        return true;
    } catch (...) {
        return false;
    }
}

void TDeviceSession::SendReset()
{
    EnsureLinkFree();
    Link.OutBuffer[0] = 'X';
    Link.OutBuffer[1] = 'X';
    Link.Write(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void TDeviceSession::SendCommand(std::initializer_list<uint8_t> bytes)
{
    EnsureLinkFree();
    uint32_t n = 0;
    for (uint8_t b : bytes)
        Link.OutBuffer[n++] = b;
    Link.Write(n);
}

double TDeviceSession::ReadTime()
{
    EnsureLinkFree();
    Link.PurgeRx();
    Link.OutBuffer[0] = 'T';
    Link.Write(1);
    if (!WaitForReply(5, kClockReplyMs, false))
        return -1.0;
    Link.Read(5);
    if (Link.InBuffer[0] != 'T')
        return -1.0;
    return TicksToSeconds(DecodeTicks(&Link.InBuffer[1]));
}

bool TDeviceSession::ReadEventBuffer()
{
    EnsureLinkFree();
    EventBuffer.fill(TEventRecord{});
    // A byte nobody asked for would otherwise be taken for the reply's letter
    // and shift every later reply.
    Link.PurgeRx();
    Link.OutBuffer[0] = 'W';
    Link.Write(1);
    if (!WaitForReply(1, kEventLetterMs, false))
        qv::Abort();
    Link.Read(1);
    if (Link.InBuffer[0] != 'W')
        return false;
    for (auto& slot : EventBuffer) {
        if (!WaitForReply(9, kEventRecordMs, false))
            qv::Abort();
        Link.Read(9);
        std::memcpy(slot.b.data(), Link.InBuffer.data(), 9);
    }
    // More bytes than the reply holds: a stray byte came first and the
    // records are shifted. None is trusted; the next poll reads them again.
    Link.QueryQueue();
    if (Link.RxCount > 0) {
        EventBuffer.fill(TEventRecord{});
        return false;
    }
    return true;
}

bool TDeviceSession::NoteLeftoverEvents()
{
    leftover_.clear();
    // A late or shifted answer says nothing of what the device holds: it is
    // asked again (each question drops what came late to the one before).
    for (int question = 0; question < kLeftoverQuestions; ++question) {
        bool whole = false;
        try {
            whole = ReadEventBuffer();
        } catch (const qv::EAbort&) {
            whole = false;
        }
        if (!whole)
            continue;
        for (const auto& r : EventBuffer)
            if (r.b != TEventRecord{}.b)
                leftover_.push_back(r);
        return true;
    }
    return false;
}

bool TDeviceSession::IsLeftover(const TEventRecord& r) const
{
    return std::find_if(leftover_.begin(), leftover_.end(), [&](const TEventRecord& o) { return o.b == r.b; }) !=
           leftover_.end();
}

void TDeviceSession::PollEvents(TDeviceListener& listener)
{
    ReadEventBuffer();
    // Each slot that raises the running maximum is handed on at once, in reply
    // order. Records the device still held before the start belong to an
    // earlier run and count as empty.
    for (int i = 1; i <= 6; ++i) {
        const TEventRecord& slot = EventBuffer[i - 1];
        int32_t tot = IsLeftover(slot) ? 0 : slot.Tot();
        if (tot > MaxCount) {
            MaxCount = tot;
            LastIdx = static_cast<uint8_t>(i);
        }
        if (LastCount != static_cast<uint16_t>(MaxCount)) {
            LastCount = static_cast<uint16_t>(MaxCount);
            if (listener.TakesEvents())
                listener.TakeEvent();
        }
    }
}
