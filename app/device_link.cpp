// The device link: the adapter calls with their buffers and the reply wait.
#include "app/device_link.h"

#include "platform/dialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

FT_HANDLE AdapterHandle = 0;
int32_t PortStatus = 1;
bool AdapterErrorReport = true;
FT_STATUS AdapterStatus = FT_OK;
uint32_t AdapterBaud = 0;
uint8_t AdapterWordLength = 0;
uint8_t AdapterStopBits = 0;
uint8_t AdapterParity = 0;
uint32_t AdapterRxCount = 0;
uint8_t AdapterInBuffer[32768];
uint8_t AdapterOutBuffer[32768];
uint32_t AdapterDeviceCount = 0;
char AdapterDescription[50];
bool DeviceInLoader = false;

QString SwitchOffAndOnHint()
{
    return QStringLiteral("Das Gerät ist noch im Lademodus der Firmware. Bitte schalten Sie es aus und wieder ein, "
                          "bevor Sie messen.");
}

namespace {
FT_STATUS Checked(const char* name, FT_STATUS st)
{
    if (st != FT_OK)
        ReportAdapterError(name, st);
    return st;
}
} // namespace

FT_STATUS GetFTDeviceCount()
{
    return Checked("GetFTDeviceCount", FT_ListDevices(&AdapterDeviceCount, nullptr, FT_LIST_NUMBER_ONLY));
}

void SetAdapterDescription(const char* text)
{
    // 49 characters at most; longer text is cut.
    size_t n = std::min<size_t>(std::strlen(text), sizeof AdapterDescription - 1);
    std::memcpy(AdapterDescription, text, n);
    AdapterDescription[n] = '\0';
}

FT_STATUS Open_USB_Device_By_Device_Description(const char* description)
{
    SetAdapterDescription(description);
    return Checked("Open_USB_Device_By_Device_Description",
                   FT_OpenEx(AdapterDescription, FT_OPEN_BY_DESCRIPTION, &AdapterHandle));
}

FT_STATUS CloseAdapter() { return Checked("FT_Close", FT_Close(AdapterHandle)); }
FT_STATUS ResetAdapter() { return Checked("FT_ResetDevice", FT_ResetDevice(AdapterHandle)); }
FT_STATUS PurgeAdapterRx() { return Checked("FT_Purge RX", FT_Purge(AdapterHandle, FT_PURGE_RX)); }
FT_STATUS SetAdapterBaudRate() { return Checked("FT_SetBaudRate", FT_SetBaudRate(AdapterHandle, AdapterBaud)); }

FT_STATUS SetAdapterDataCharacteristics()
{
    return Checked("FT_SetDataCharacteristics",
                   FT_SetDataCharacteristics(AdapterHandle, AdapterWordLength, AdapterStopBits, AdapterParity));
}

FT_STATUS SetAdapterTimeouts(uint32_t readMs, uint32_t writeMs)
{
    return Checked("FT_SetTimeouts", FT_SetTimeouts(AdapterHandle, readMs, writeMs));
}

FT_STATUS GetAdapterQueueStatus()
{
    return Checked("FT_GetQueueStatus", FT_GetQueueStatus(AdapterHandle, &AdapterRxCount));
}

uint32_t WriteAdapter(uint32_t n)
{
    uint32_t written = 0;
    n = std::min<uint32_t>(n, sizeof AdapterOutBuffer);
    AdapterStatus = FT_Write(AdapterHandle, AdapterOutBuffer, n, &written);
    Checked("FT_Write", AdapterStatus);
    return written;
}

uint32_t ReadAdapter(uint32_t n)
{
    uint32_t read = 0;
    n = std::min<uint32_t>(n, sizeof AdapterInBuffer);
    AdapterStatus = FT_Read(AdapterHandle, AdapterInBuffer, n, &read);
    Checked("FT_Read", AdapterStatus);
    return read;
}

void ReportAdapterError(const char* name, FT_STATUS status)
{
    if (!AdapterErrorReport || status == FT_OK)
        return;
    QString text;
    switch (status) {
    case 1: text = QString::fromUtf8(name) + QStringLiteral(" - USB Adapter nicht gefunden"); break;
    case 2: text = QString::fromUtf8(name) + QStringLiteral(" - kein Kabel angeschlossen...."); break;
    case 3: text = QString::fromUtf8(name) + QStringLiteral(" - Schnittstelle nicht geöffnet..."); break;
    case 4: text = QString::fromUtf8(name) + QStringLiteral(" - General IO Error..."); break;
    case 5: text = QString::fromUtf8(name) + QStringLiteral(" - Insufficient Resources..."); break;
    case 6: text = QString::fromUtf8(name) + QStringLiteral(" - Invalid Parameter ..."); break;
    default: break;  // other codes show an empty box
    }
    qv::MessageDlg(text, qv::MsgType::Error, qv::mbOK);
}

AdapterWait WaitAdapterRx(uint32_t count, int ms, const std::function<void()>& pump, bool failedQueryEnds)
{
    QElapsedTimer clock;  // monotonic: no tick-counter wrap can end or stretch a wait
    clock.start();
    for (;;) {
        if (GetAdapterQueueStatus() != FT_OK && failedQueryEnds)
            return AdapterWait::QueryFailed;
        if (pump)
            pump();
        bool late = clock.elapsed() > ms;
        if (late)
            return AdapterWait::TimedOut;  // even when the bytes came in this last poll
        if (AdapterRxCount >= count)
            return AdapterWait::Ready;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
}
