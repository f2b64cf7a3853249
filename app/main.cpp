#include "app/main.h"

#include "app/D2XXUnit.h"
#include "platform/qvdialogs.h"
#include "platform/qvexceptions.h"
#include "platform/qvformat.h"
#include "platform/qvround.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

TForm1* Form1 = nullptr;

int32_t PortStatus = 1;
std::array<uint8_t, 12> DeviceInfo{};
std::array<TEventRecord, 6> EventBuffer{};
int32_t MaxCount = 0;
uint16_t LastCount = 0;
uint8_t LastIdx = 1;
std::vector<TEventRecord> RunRecords;
double StartTicks = 0.0;
double StartTime = 0.0;
double GateTime2 = 0.0, GateTime3 = 0.0, GateTime4 = 0.0, GateTime5 = 0.0, GateTime6 = 0.0;

int32_t DecodeTicks(const uint8_t* c)
{
    uint32_t low = static_cast<uint32_t>(c[0]) + 256u * c[1];
    uint32_t high = static_cast<uint32_t>(c[2]) + 256u * c[3];
    uint32_t ticks = low + high * 65535u;  // wraps in 32 bits like the original arithmetic
    return static_cast<int32_t>(ticks);
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    // No error boxes from the adapter wrapper; the callers show their own messages.
    PortStatus = 1;
    AdapterErrorReport = false;
    setWindowTitle(qv::ApplicationTitle());

    Timer1 = new QTimer(this);
    Timer1->setInterval(50);

    Action1 = new QAction(QStringLiteral("Kommunikation prüfen"), this);
    connect(Action1, &QAction::triggered, this, &TForm1::Action1Execute);
    addAction(Action1);
    Action2 = new QAction(QStringLiteral("Gerät zurücksetzen"), this);
    connect(Action2, &QAction::triggered, this, &TForm1::Action2Execute);
    addAction(Action2);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::EnsureLinkFree()
{
    // A tick or key handled inside the handshake's pump must not touch the
    // shared buffers: it ends silently and the next tick goes on.
    if (pumping_ > 0)
        qv::Abort();
}

bool TForm1::WaitForReply(uint32_t count, int ms, bool pump)
{
    QElapsedTimer clock;  // monotonic: a wrap of a tick counter cannot end or stretch a wait
    clock.start();
    bool timedOut = false;
    for (;;) {
        GetAdapterQueueStatus();
        if (pump) {
            ++pumping_;
            try {
                QCoreApplication::processEvents();
            } catch (...) {
                --pumping_;
                throw;
            }
            --pumping_;
        }
        timedOut = clock.elapsed() > ms;
        if (AdapterRxCount >= count || timedOut)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return !timedOut;
}

uint8_t TForm1::OpenPort()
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
    CheckQv();
    return 0;
}

bool TForm1::CheckQv()
{
    try {
        EnsureLinkFree();
        AdapterOutBuffer[0] = 'X';
        AdapterOutBuffer[1] = 'B';
        WriteAdapter(2);
        if (!WaitForReply(2, 100, true))
            qv::Abort();
        ReadAdapter(2);
        if (AdapterInBuffer[0] != 'Q' || AdapterInBuffer[1] != 'V')
            qv::Abort();
        if (!WaitForReply(12, 100, true))
            qv::Abort();
        ReadAdapter(12);
        std::memcpy(DeviceInfo.data(), AdapterInBuffer, DeviceInfo.size());
        return true;
    } catch (...) {
        return false;
    }
}

bool TForm1::CheckHW()
{
    EnsureLinkFree();
    if (PortStatus != 0 && OpenPort() != 0) {
        qv::ShowMessage(QStringLiteral("Fehler! Gerät wurde nicht erkannt (1)."));
        return false;
    }
    if (!CheckQv()) {
        qv::ShowMessage(QStringLiteral("Fehler! Gerät wurde nicht erkannt (2)."));
        return false;
    }
    return true;
}

void TForm1::Button7Click()
{
    EnsureLinkFree();
    AdapterOutBuffer[0] = 'X';
    AdapterOutBuffer[1] = 'X';
    WriteAdapter(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void TForm1::SendCommand(std::initializer_list<uint8_t> bytes)
{
    EnsureLinkFree();
    uint32_t n = 0;
    for (uint8_t b : bytes)
        AdapterOutBuffer[n++] = b;
    WriteAdapter(n);
}

double TForm1::ReadTime()
{
    EnsureLinkFree();
    PurgeAdapterRx();
    AdapterOutBuffer[0] = 'T';
    WriteAdapter(1);
    if (!WaitForReply(5, 350, false))
        return -1.0;
    ReadAdapter(5);
    if (AdapterInBuffer[0] != 'T')
        return -1.0;
    return TicksToSeconds(DecodeTicks(&AdapterInBuffer[1]));
}

void TForm1::Button6Click()
{
    EnsureLinkFree();
    for (auto& r : EventBuffer)
        r.b.fill(0);
    AdapterOutBuffer[0] = 'W';
    WriteAdapter(1);
    if (!WaitForReply(1, 1000, false))
        qv::Abort();
    ReadAdapter(1);
    if (AdapterInBuffer[0] == 'W') {
        for (auto& slot : EventBuffer) {
            if (!WaitForReply(9, 100, false))
                qv::Abort();
            ReadAdapter(9);
            std::memcpy(slot.b.data(), AdapterInBuffer, 9);
        }
    }
    // Each slot that raises the running maximum is handed on at once, in reply order.
    for (int i = 1; i <= 6; ++i) {
        int32_t tot = EventBuffer[i - 1].Tot();
        if (tot > MaxCount) {
            MaxCount = tot;
            LastIdx = static_cast<uint8_t>(i);
        }
        if (LastCount != static_cast<uint16_t>(MaxCount)) {
            LastCount = static_cast<uint16_t>(MaxCount);
            if (Timer1->isActive())
                UpdateData();
        }
    }
}

void TForm1::UpdateData()
{
    RunRecords.push_back(EventBuffer[LastIdx - 1]);
    LastCount = static_cast<uint16_t>(MaxCount);
}

void TForm1::Action1Execute()
{
    if (!CheckHW())
        return;
    QString info;
    for (uint8_t c : DeviceInfo)
        info += QChar::fromLatin1(static_cast<char>(c));
    setWindowTitle(QStringLiteral("Quorvelstange  (") + info + QStringLiteral(")"));
}

void TForm1::Action2Execute()
{
    if (OpenPort() == 0)
        Button7Click();
}

void TForm1::ConvertTime(uint8_t digits, QString& text, double seconds)
{
    const QString s{QChar(kTimeSeparator)};
    if (digits == 0) {
        text = qv::Format("--:--%s--%s%s---", {s, s, s});
        return;
    }
    double scale = std::pow(10.0, digits);
    double whole = std::trunc(seconds);
    // out-of-range times (only after a failed clock read) are clamped, not undefined
    if (!(whole > std::numeric_limits<int32_t>::min()))
        whole = std::numeric_limits<int32_t>::min();
    if (!(whole < std::numeric_limits<int32_t>::max()))
        whole = std::numeric_limits<int32_t>::max();
    int64_t sec = static_cast<int64_t>(whole);
    int64_t f = qv::Round(qv::Frac(seconds) * scale);
    if (static_cast<double>(f) == scale) {
        sec += 1;
        f = 0;
    }
    int64_t hours = sec / 3600;
    int64_t minutes = (sec / 60) % 60;
    int64_t secs = sec % 60;
    if (digits == 1)
        text = qv::Format("%2.2d:%2.2d%s%2.2d%s%s%d", {hours, minutes, s, secs, s, s, f});
    else
        text = qv::Format("%2.2d:%2.2d%s%2.2d%s%s%2.3d", {hours, minutes, s, secs, s, s, f});
}

double TForm1::vKmH(int distance, double seconds)
{
    if (seconds == 0.0)
        return 0.0;
    return distance / seconds * 3.6;
}

void TForm1::InsertBa(int mode, QString& text)
{
    if (mode == 1 || mode == 128)
        text = QStringLiteral("RND");
    else if (mode == 13 || mode == 141)
        text = QStringLiteral("WK");
    else
        text = QStringLiteral("NRM");
}
