#pragma once
// The device link: one function per call of the adapter layer, the shared
// send and receive buffers, an optional error box for failed calls, and the
// reply wait of the device conversations.
#include "platform/adapter_driver.h"

#include <QString>

#include <cstdint>
#include <functional>

extern FT_HANDLE AdapterHandle;
// Status of the last open of the link; 0 = adapter open. The loader
// conversation closes the link and sets it back, so the next open is afresh.
extern int32_t PortStatus;
extern bool AdapterErrorReport;
extern FT_STATUS AdapterStatus;
extern uint32_t AdapterBaud;
extern uint8_t AdapterWordLength;
extern uint8_t AdapterStopBits;
extern uint8_t AdapterParity;
extern uint32_t AdapterRxCount;
extern uint8_t AdapterInBuffer[32768];
extern uint8_t AdapterOutBuffer[32768];
extern uint32_t AdapterDeviceCount;
extern char AdapterDescription[50];

FT_STATUS GetFTDeviceCount();
void SetAdapterDescription(const char* text);
FT_STATUS Open_USB_Device_By_Device_Description(const char* description);
FT_STATUS CloseAdapter();
FT_STATUS ResetAdapter();
FT_STATUS PurgeAdapterRx();
FT_STATUS SetAdapterBaudRate();
FT_STATUS SetAdapterDataCharacteristics();
FT_STATUS SetAdapterTimeouts(uint32_t readMs, uint32_t writeMs);
FT_STATUS GetAdapterQueueStatus();
uint32_t WriteAdapter(uint32_t n);
uint32_t ReadAdapter(uint32_t n);
void ReportAdapterError(const char* name, FT_STATUS status);

// The reply wait of the device conversations: queue queries until `count`
// bytes are waiting or `ms` milliseconds have passed (bytes that arrive in
// the last poll of a late wait count as late). `pump`, when given, keeps the
// window live in between. A failed queue query ends the wait only with
// `failedQueryEnds`; otherwise the wait runs on to its deadline.
enum class AdapterWait { Ready, TimedOut, QueryFailed };
AdapterWait WaitAdapterRx(uint32_t count, int ms, const std::function<void()>& pump = {},
                          bool failedQueryEnds = true);

// The device was handed over to its flash loader and has not answered as the
// timing device since. Only switching it off and on brings its program back.
extern bool DeviceInLoader;
// What the user is told then, in German.
QString SwitchOffAndOnHint();
