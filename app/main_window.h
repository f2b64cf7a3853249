#pragma once
// The main window: run control and the device commands.
#include "app/data_module.h"
#include "platform/db_grid_model.h"

#include <QColor>
#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <cstdint>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class TRoundsFrame;
class TNormalFrame;
class TNoRunFrame;
class TCompetitionFrame;
class TShape;
class TStyLabel;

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
extern uint8_t PollFlip;
extern bool LampReady;
extern std::vector<TEventRecord> RunCopy;
extern std::array<uint8_t, 5> RunDistances;
extern QString DataFolder;     // ends with "/"
extern QString ProfileFolder;  // ends with "/"

// The gate time of gate 2..6.
double& GateTimeOf(int gate);

// Mode dispatch. Rounds are 1 and 128 (with the start flap), competition 13
// and 141, 99 the frame without data; every other mode byte is a normal run.
inline bool IsRoundsMode(int mode) { return mode == 1 || mode == 128; }
inline bool IsCompetitionMode(int mode) { return mode == 13 || mode == 141; }

// The separator of the stopwatch texts: the right single quotation mark.
inline constexpr char16_t kTimeSeparator = u'\u2019';

class TForm1 : public QMainWindow, public TDataModuleHost {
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

    // Run control.
    void Action14Execute();
    void Stop();
    void Action7Execute();
    void Timer1Timer();
    void ShowFrame(int mode) override;
    void RecalcTimes();
    // Returns true when the key was one of the window's hot keys.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void setLightBarrier(bool on);
    void updateClocks(double seconds);

    // Run storage and replay.
    virtual void InsertDataIntoTable();
    void ShowStoredRun() override;
    virtual void ShowData(int mode);

    // What the data module's handlers switch in the window.
    void SetChangeAthleteEnabled(bool on) override;
    void SetDeleteAthleteEnabled(bool on) override;
    void SetDeleteRunEnabled(bool on) override;
    void SetDeleteAllRunsEnabled(bool on) override;
    void SetStartButtonEnabled(bool on) override;
    void RefreshRunGrid() override;


    bool Running() const;  // the start button's Tag
    // The barrier is released by hand (Space) before each pass.
    bool ManualSingleBarrier() const;

    // Window shell: start-up, close, layout.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormResize();
    void InitScreen();
    void CheckSchrift(const QString& relative);
    void RegisterFont(const QString& ttf, QString& result);
    bool RemoveFont(const QString& path);
    static bool GetBuildInfo(const QString& file, uint16_t& major, uint16_t& minor, uint16_t& release, uint16_t& build);
    static QString VersionText(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);
    void InfosExecute();
    void Action4Execute();
    void Action3Execute();
    void Action13Execute();
    void InitDBs();
    void ReorganizeDatabase();
    void SportlerExExecute();
    void GruppeExExecute();
    // Chooses the CSV file to write; empty when cancelled (replaceable for tests).
    std::function<QString()> CsvFileChooser;

    // Athletes, groups and deletions.
    static void InsertDataIntoComboBox(QComboBox* list);
    void NeuerExecute(QAction* sender);
    void aendernExecute() { NeuerExecute(aendern); }
    void ComboBox1Change();
    void bunglschen1Click();    // all runs of the athlete
    void Patientlschen1Click(); // the athlete
    void bunglschen2Click();    // the current run

    // True while the handshake pumps messages: no other device conversation may start.
    bool DeviceInConversation() const { return pumping_ > 0; }

    QTimer* Timer1 = nullptr;
    QAction* Action1 = nullptr;   // "Kommunikation prüfen"
    QAction* Action2 = nullptr;   // "Gerät zurücksetzen"
    QAction* Action7 = nullptr;   // "Stop"
    QAction* Action13 = nullptr;  // "Firmware"
    QAction* Action14 = nullptr;  // start/stop, Enter
    QAction* aendern = nullptr;
    QAction* PatLoeschen = nullptr;
    QAction* Messungloeschen = nullptr;
    QAction* AlleLoeschen = nullptr;
    QAction* SportlerEx = nullptr;
    QAction* GruppeEx = nullptr;
    QAction* Action12 = nullptr;  // "Beenden"
    QAction* Drucken = nullptr;
    QAction* Import = nullptr;
    QAction* Action4 = nullptr;   // "Setup"
    QAction* Action3 = nullptr;   // "Justierung"
    QAction* Action_OpenScreenSettings = nullptr;
    QAction* Neuer = nullptr;
    QAction* Infos = nullptr;
    QMenu* OptionenMenu = nullptr;

    qv::TDBGrid* DBGrid1 = nullptr;  // athletes
    qv::TDBGrid* DBGrid2 = nullptr;  // runs
    QComboBox* ComboBox1 = nullptr;  // group filter
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;
    QWidget* Panel5 = nullptr;
    QWidget* Panel6 = nullptr;
    QWidget* Panel7 = nullptr;
    QPushButton* Button_ShowFirmware = nullptr;

    QPushButton* SpeedButton1 = nullptr;
    TStyLabel* StyLabel1 = nullptr;
    TShape* Shape_Ampel = nullptr;
    QFrame* P1 = nullptr;
    QFrame* Panel2 = nullptr;
    TRoundsFrame* RoundsFrame = nullptr;
    TNormalFrame* NormalFrame = nullptr;
    TCompetitionFrame* CompetitionFrame = nullptr;
    TNoRunFrame* NoRunFrame = nullptr;

public slots:
    void Action1Execute();
    void Action2Execute();
    void SpeedButton1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // The event list and the small stopwatch window.
    virtual void RefreshEventList();
    virtual void ToggleEventList();
    void ToggleSmallStopwatch();
    void UpdateSmallStopwatch(double seconds);

    // Waits until the receive queue holds `count` bytes; false once `ms`
    // milliseconds have passed. `pump` keeps the window live meanwhile.
    bool WaitForReply(uint32_t count, int ms, bool pump);
    // Refuses a device conversation that would start inside the handshake's pump.
    void EnsureLinkFree();

private:
    void BuildWindow();
    void SetStopwatch(const QString& text, const QColor& color);
    void SetButton(bool running);
    int pumping_ = 0;
    int tag_ = 0;  // 1 while a run is active
    bool shown_ = false;
};

extern TForm1* Form1;
