#pragma once
// The main window, the state of the run in memory and the time texts. Its
// shell (layout, menus, athletes, deletions) is in main_window.cpp, the run
// control in run_control.cpp; the device conversation is TDeviceSession's.
#include "app/data_module.h"
#include "app/device_session.h"
#include "app/program_windows.h"
#include "app/run_mode.h"
#include "app/time_display.h"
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

// Unit-level state of the main unit.
extern std::vector<TEventRecord> RunRecords;
extern double StartTicks;
extern double StartTime;
extern double GateTime2, GateTime3, GateTime4, GateTime5, GateTime6;
extern uint8_t PollFlip;
extern bool LampReady;
extern std::vector<TEventRecord> RunCopy;
extern std::array<uint8_t, 5> RunDistances;

// Where the program keeps its files, taken once at start; each ends with "/".
struct TFolders {
    QString Data;     // the tables, their backups and the settings files
    QString Profile;  // the user's profile folder
};

// The gate time of gate 2..6.
double& GateTimeOf(int gate);

// The records of a stored run's blob ("Datenfeld"): five distance bytes,
// then one 9-byte record after another. The distance bytes go to
// `distances` (0 where the blob is shorter); a cut last record is left out.
std::vector<TEventRecord> StoredRunRecords(const QByteArray& blob, std::array<uint8_t, 5>& distances);

// The window "Quorvelstange": the stopwatch, the athlete and run grids, the
// mode frames, the menus; it owns the device conversation and the run.
class TMainWindow : public QMainWindow, public TDataModuleHost, public TDeviceListener {
    Q_OBJECT
public:
    // `dataModule` holds the tables; null only in a test that needs none.
    explicit TMainWindow(TDataModule* dataModule = nullptr, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The windows start-up built after this one.
    TProgramWindows Windows;
    TDataModule* const DataModule;

    // The device conversation; the window opens it and takes its events.
    TDeviceSession Session;
    TFolders Folders;
    // Opens the adapter when it is not open yet; a failure shows its message.
    bool OpenLink();
    // Opens the link when needed and shakes hands; a failure shows its message.
    bool CheckDevice();
    // "W": reads the six event slots and hands each new event to the run.
    void PollEvents();

    // Time, speed and mode texts.
    static void ConvertTime(uint8_t digits, QString& text, double seconds);
    static double SpeedKmH(int distance, double seconds);
    // "RND", "WK" or "NRM", as the run grid's column BA shows the mode.
    static void ModeText(int mode, QString& text);

    // Hands the session's newest event to the run and its frame.
    void TakeEvent() override;
    // True while the poll timer runs.
    bool TakesEvents() const override;

    // Run control.
    // Enter and the start button: starts a run, or stops the running one.
    void StartOrStopRun();
    // Ends the run: the device stops, the run is stored and shown.
    void StopRun();
    // "Q": the device stops measuring and the poll ends; nothing is stored.
    void HaltDevice();
    // One tick of the poll timer: every other tick polls the events, the
    // ticks between read the clock for the stopwatch.
    void PollTick();
    // PollTick as the timer runs it: what it raises is shown once it has returned.
    void PollTimerTick();
    void ShowFrame(int mode) override;
    // Ctrl+F5: evaluates the run in memory again with the current settings.
    void RecalcTimes();
    // Returns true when the key was one of the window's hot keys.
    bool HandleHotKey(int key, Qt::KeyboardModifiers shift);
    void setLightBarrier(bool on);
    void updateClocks(double seconds);

    // Run storage and replay.
    // Writes the run in memory as one row of the run table.
    virtual void StoreRun();
    void ShowStoredRun() override;
    // Shows the selected stored run in the frame of `mode`.
    virtual void ReplayRun(int mode);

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
    // The first show: opens the data folder and the tables.
    void FormShow();
    void FormClose();
    void FormResize();
    void InitScreen();
    // The window in the middle of the primary screen's work area.
    void CentreOnScreen();
    // Registers a font shipped beside the executable for the displays; false
    // when writing app.ini afterwards failed.
    bool RegisterDisplayFont(const QString& relative);
    void RegisterFont(const QString& ttf, QString& result);
    bool RemoveFont(const QString& path);
    static bool GetBuildInfo(const QString& file, uint16_t& major, uint16_t& minor, uint16_t& release, uint16_t& build);
    static QString VersionText(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);
    void ShowAbout();
    void OpenSettings();
    void OpenAdjustmentWindow();
    void OpenFirmwareWindow();
    void SetGridColumns();
    void ReorganizeDatabase();
    void ExportAthlete();
    void ExportGroup();
    // Chooses the CSV file to write; empty when cancelled (replaceable for tests).
    std::function<QString()> CsvFileChooser;

    // Athletes, groups and deletions.
    // The athlete editor for a new athlete or, with `change`, the selected one;
    // OK stores it and the previously selected athlete is selected again.
    void EditAthlete(bool change);
    void NewAthlete() { EditAthlete(false); }
    void ChangeAthlete() { EditAthlete(true); }
    // The athlete list shows the group chosen in the group filter.
    void FilterByGroup();
    void DeleteAllRunsOfAthlete();
    void DeleteAthlete();  // with all the athlete's runs
    void DeleteCurrentRun();

    QTimer* PollTimer = nullptr;               // 50 ms while a run is measured
    QAction* CheckDeviceAction = nullptr;      // "Kommunikation prüfen"
    QAction* ResetDeviceAction = nullptr;      // "Gerät zurücksetzen"
    QAction* HaltAction = nullptr;             // "Stop"
    QAction* FirmwareAction = nullptr;         // "Firmware", shown by Ctrl+F4
    QAction* StartStopAction = nullptr;        // Enter
    QAction* ChangeAthleteAction = nullptr;    // "Ändern"
    QAction* DeleteAthleteAction = nullptr;    // "löschen"
    QAction* DeleteRunAction = nullptr;        // "aktuelle Messung löschen"
    QAction* DeleteAllRunsAction = nullptr;    // "Alle Messungen löschen"
    QAction* ExportAthleteAction = nullptr;    // "Exportieren › Sportler"
    QAction* ExportGroupAction = nullptr;      // "Exportieren › Gruppe"
    QAction* QuitAction = nullptr;             // "Beenden"
    QAction* PrintAction = nullptr;            // "Drucken"
    QAction* ImportAction = nullptr;           // "Importieren"
    QAction* SetupAction = nullptr;            // "Setup"
    QAction* AdjustmentAction = nullptr;       // "Justierung"
    QAction* ScreenSettingsAction = nullptr;   // "Vollbildeinstellungen"
    QAction* NewAthleteAction = nullptr;       // "Neu"
    QAction* AboutAction = nullptr;            // "Info"
    QMenu* OptionsMenu = nullptr;              // "Optionen"

    qv::TDBGrid* AthleteGrid = nullptr;
    qv::TDBGrid* RunGrid = nullptr;
    QComboBox* GroupFilter = nullptr;
    QWidget* RunGridPanel = nullptr;
    QWidget* TopPanel = nullptr;               // measuring and athletes
    QWidget* StopwatchPanel = nullptr;         // start button, stopwatch, lamp
    QWidget* AthletePanel = nullptr;           // athlete grid and group filter
    QWidget* GroupFilterPanel = nullptr;
    QPushButton* Button_ShowFirmware = nullptr;

    QPushButton* StartButton = nullptr;        // "Messung starten" / "Messung stoppen"
    TStyLabel* StopwatchDisplay = nullptr;
    TShape* BarrierLamp = nullptr;             // green: the barrier is armed by hand
    QFrame* StopwatchBox = nullptr;
    QFrame* FramePanel = nullptr;              // holds the frame of the mode shown
    TRoundsFrame* RoundsFrame = nullptr;
    TNormalFrame* NormalFrame = nullptr;
    TCompetitionFrame* CompetitionFrame = nullptr;
    TNoRunFrame* NoRunFrame = nullptr;

public slots:
    // "Kommunikation prüfen": checks the device and shows its identity in the caption.
    void ShowDeviceIdentity();
    // "Gerät zurücksetzen": opens the link and resets the device.
    void ResetDevice();
    void StartButtonClick();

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


private:
    void BuildWindow();
    // A run may start: the start button is enabled (an athlete is selected)
    // and the run could be stored.
    bool MayStartRun();
    // ID of the selected athlete, 0 for none.
    int64_t CurrentAthlete() const;
    // False, with a message naming the damaged file, while the athlete or the
    // run table is not open: a run measured then could never be stored.
    bool RunCanBeStored();
    // Opens a table's query at start-up; a failure is noted for the message
    // that names the table, and the query stays closed.
    void OpenTable(const QString& table, qv::TQuery* query);
    // The frame of the mode the settings hold, with its stages.
    void ShowConfiguredFrame();
    // "der Sportler", "der Messungen" or "der Gruppen".
    static QString TableRole(const QString& table);
    // What to do about damaged or unreadable table files, and where they are.
    QString TableFileHelp(bool several) const;
    // The start-up message for tables that could not be opened: which file,
    // what is missing meanwhile, what to do, then the engine's own texts.
    QString TableFaultText(const std::vector<TDataModule::TTableFault>& faults) const;
    void SetStopwatch(const QString& text, const QColor& color);
    void SetButton(bool running);
    // Deletes every stored run of the selected athlete.
    void DeleteRunsOfSelectedAthlete();
    int tag_ = 0;  // 1 while a run is active
    bool clockLost_ = false;              // the last clock read failed; its message is shown
    int64_t runAthlete_ = 0;              // ID of the athlete the run was started for
    bool shown_ = false;
};

extern TMainWindow* MainWindow;
