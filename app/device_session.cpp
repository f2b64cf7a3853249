// The device conversation: the byte sequences, their deadlines and what is
// done about silence, stray bytes and events of an earlier run.
#include "app/device_session.h"

#include "app/device_link.h"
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
    return WaitAdapterRx(count, ms, live, false) == AdapterWait::Ready;
}

uint8_t TDeviceSession::OpenPort()
{
    EnsureLinkFree();
    AdapterErrorReport = false;
    AdapterBaud = 115200;
    GetFTDeviceCount();
    if (AdapterDeviceCount == 0)
        return 3;
    PortStatus = static_cast<int32_t>(Open_USB_Device_By_Device_Description("Rozizarudev"));
    if (PortStatus != 0)
        return 1;
    if (ResetAdapter() != FT_OK)
        qv::Abort();
    AdapterWordLength = FT_BITS_8;
    AdapterStopBits = FT_STOP_BITS_1;
    AdapterParity = FT_PARITY_NONE;
    if (SetAdapterDataCharacteristics() != FT_OK)
        qv::Abort();
    if (SetAdapterBaudRate() != FT_OK)
        qv::Abort();
    if (SetAdapterTimeouts(500, 500) != FT_OK)
        qv::Abort();
    Handshake();
    return 0;
}

bool TDeviceSession::Handshake()
{
    try {
        EnsureLinkFree();
        AdapterOutBuffer[0] = 'X';
        AdapterOutBuffer[1] = 'B';
        WriteAdapter(2);
        if (!WaitForReply(2, kHandshakeReplyMs, true))
            qv::Abort();
        ReadAdapter(2);
        if (AdapterInBuffer[0] != 'Q' || AdapterInBuffer[1] != 'V')
            qv::Abort();
        if (!WaitForReply(12, kHandshakeReplyMs, true))
            qv::Abort();
        ReadAdapter(12);
        std::memcpy(DeviceInfo.data(), AdapterInBuffer, DeviceInfo.size());
        DeviceInLoader = false;
        return true;
    } catch (...) {
        return false;
    }
}

void TDeviceSession::SendReset()
{
    EnsureLinkFree();
    AdapterOutBuffer[0] = 'X';
    AdapterOutBuffer[1] = 'X';
    WriteAdapter(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void TDeviceSession::SendCommand(std::initializer_list<uint8_t> bytes)
{
    EnsureLinkFree();
    uint32_t n = 0;
    for (uint8_t b : bytes)
        AdapterOutBuffer[n++] = b;
    WriteAdapter(n);
}

double TDeviceSession::ReadTime()
{
    EnsureLinkFree();
    PurgeAdapterRx();
    AdapterOutBuffer[0] = 'T';
    WriteAdapter(1);
    if (!WaitForReply(5, kClockReplyMs, false))
        return -1.0;
    ReadAdapter(5);
    if (AdapterInBuffer[0] != 'T')
        return -1.0;
    return TicksToSeconds(DecodeTicks(&AdapterInBuffer[1]));
}

void TDeviceSession::ReadEventBuffer()
{
    EnsureLinkFree();
    EventBuffer.fill(TEventRecord{});
    // A byte nobody asked for would otherwise be taken for the reply's letter
    // and shift every later reply.
    PurgeAdapterRx();
    AdapterOutBuffer[0] = 'W';
    WriteAdapter(1);
    if (!WaitForReply(1, kEventLetterMs, false))
        qv::Abort();
    ReadAdapter(1);
    if (AdapterInBuffer[0] == 'W') {
        for (auto& slot : EventBuffer) {
            if (!WaitForReply(9, kEventRecordMs, false))
                qv::Abort();
            ReadAdapter(9);
            std::memcpy(slot.b.data(), AdapterInBuffer, 9);
        }
        // More bytes than the reply holds: a stray byte came first and the
        // records are shifted. None is trusted; the next poll reads them again.
        GetAdapterQueueStatus();
        if (AdapterRxCount > 0)
            EventBuffer.fill(TEventRecord{});
    }
}

void TDeviceSession::NoteLeftoverEvents()
{
    leftover_.clear();
    try {
        ReadEventBuffer();
    } catch (const qv::EAbort&) {
        return;  // no answer: nothing is known to be old
    }
    for (const auto& r : EventBuffer)
        if (r.b != TEventRecord{}.b)
            leftover_.push_back(r);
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
