#pragma once
// The main window: run control and the device commands.
#include <QMainWindow>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QAction;
class QTimer;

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

// Unit-level state of the main unit.
extern int32_t PortStatus;                 // status of the last open; 0 = adapter open
extern std::array<uint8_t, 12> DeviceInfo; // identity block of the handshake
extern std::array<TEventRecord, 6> EventBuffer;
extern int32_t MaxCount;
extern uint16_t LastCount;
extern uint8_t LastIdx;                    // 1..6
extern std::vector<TEventRecord> RunRecords;
extern double StartTicks;
extern double StartTime;
extern double GateTime2, GateTime3, GateTime4, GateTime5, GateTime6;

// The separator of the stopwatch texts: the right single quotation mark.
inline constexpr char16_t kTimeSeparator = u'\u2019';

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Device link.
    uint8_t OpenPort();
    bool CheckQv();
    bool CheckHW();
    void Button7Click();
    double ReadTime();
    void Button6Click();
    // Sends a command of one or two bytes with no reply.
    void SendCommand(std::initializer_list<uint8_t> bytes);

    // Time, speed and mode texts.
    static void ConvertTime(uint8_t digits, QString& text, double seconds);
    static double vKmH(int distance, double seconds);
    static void InsertBa(int mode, QString& text);

    // Hands the record in EventBuffer slot LastIdx to the run.
    virtual void UpdateData();

    // True while the handshake pumps messages: no other device conversation may start.
    bool DeviceInConversation() const { return pumping_ > 0; }

    QTimer* Timer1 = nullptr;
    QAction* Action1 = nullptr;  // "Kommunikation prüfen"
    QAction* Action2 = nullptr;  // "Gerät zurücksetzen"

public slots:
    void Action1Execute();
    void Action2Execute();

protected:
    // Waits until the receive queue holds `count` bytes; false once `ms`
    // milliseconds have passed. `pump` keeps the window live meanwhile.
    bool WaitForReply(uint32_t count, int ms, bool pump);
    // Refuses a device conversation that would start inside the handshake's pump.
    void EnsureLinkFree();

private:
    int pumping_ = 0;
};

extern TForm1* Form1;
