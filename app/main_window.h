#pragma once
// The main window. Its shell (layout, menus, athletes, deletions) is in
// main_window.cpp, its side of a run (keys, displays, storing, replay) in
// main_window_run.cpp; the run itself is TRunControl's, the device
// conversation TDeviceSession's.
#include "app/data_module.h"
#include "app/device_session.h"
#include "app/run_control.h"
#include "app/program_windows.h"
#include "app/run_mode.h"
#include "app/time_display.h"
#include "platform/db_grid_model.h"

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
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

// The main window's menu entries and shortcuts.
struct TMainActions {
    QAction* CheckDevice = nullptr;      // "Kommunikation prüfen"
    QAction* ResetDevice = nullptr;      // "Gerät zurücksetzen"
    QAction* Halt = nullptr;             // "Stop"
    QAction* Firmware = nullptr;         // "Firmware", shown by Ctrl+F4
    QAction* StartStop = nullptr;        // Enter
    QAction* ChangeAthlete = nullptr;    // "Ändern"
    QAction* DeleteAthlete = nullptr;    // "löschen"
    QAction* DeleteRun = nullptr;        // "aktuelle Messung löschen"
    QAction* DeleteAllRuns = nullptr;    // "Alle Messungen löschen"
    QAction* ExportAthlete = nullptr;    // "Exportieren › Sportler"
    QAction* ExportGroup = nullptr;      // "Exportieren › Gruppe"
    QAction* Quit = nullptr;             // "Beenden"
    QAction* Print = nullptr;            // "Drucken"
    QAction* Import = nullptr;           // "Importieren"
    QAction* Setup = nullptr;            // "Setup"
    QAction* Adjustment = nullptr;       // "Justierung"
    QAction* ScreenSettings = nullptr;   // "Vollbildeinstellungen"
    QAction* NewAthlete = nullptr;       // "Neu"
    QAction* About = nullptr;            // "Info"
    QMenu* OptionsMenu = nullptr;        // "Optionen"
};

// The panels of the layout the window sizes after it is built.
struct TMainPanels {
    QWidget* RunGrid = nullptr;
    QFrame* StopwatchBox = nullptr;      // the stopwatch and the lamp
    QFrame* Frames = nullptr;            // holds the frame of the mode shown
};

// The frame of each mode; the window shows one at a time.
struct TModeFrames {
    TRoundsFrame* Rounds = nullptr;
    TNormalFrame* Normal = nullptr;
    TCompetitionFrame* Competition = nullptr;
    TNoRunFrame* NoRun = nullptr;
};

// The window "Quorvelstange": the stopwatch, the athlete and run grids, the
// mode frames, the menus; it owns the device conversation and the run control.
class TMainWindow : public QMainWindow, public TDataModuleHost {
    Q_OBJECT
public:
    // `settings` outlive the window; `dataModule` holds the tables, null only
    // in a test that needs none.
    explicit TMainWindow(TMeasurementSettings& settings, TDataModule* dataModule = nullptr, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // The windows start-up built after this one.
    TProgramWindows Windows;
    TDataModule* const DataModule;
    TMeasurementSettings& Settings;

private:
    // Shows what the run control reports (main_window_run.cpp); made before
    // the control, which reports to it.
    class TRunDisplay;
    std::unique_ptr<TRunDisplay> runDisplay_;

public:
    // The device conversation; the window opens it and takes its events.
    TDeviceSession Session;
    // The run: started, stopped and stored by the control; the window shows it.
    TRunControl Control;
    // The tables, their backups and the settings files; taken once at start, ends with "/".
    QString DataFolder;

    void ShowFrame(int mode) override;
    // Returns true when the key was one of the window's hot keys.
    bool HandleHotKey(int key, Qt::KeyboardModifiers shift);
    void setLightBarrier(bool on);
    void updateClocks(double seconds);

    // Run replay.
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

    bool Running() const;  // a run is open
    // Before the program ends: a run still open (measuring, or finished and
    // not yet stored) is stored, discarded or kept as the user answers.
    // False when the program is to go on.
    bool MayLeaveRun();
    // The program ends where no one can answer (the desktop session ends):
    // a run still open is stored.
    void StoreRunUnasked();

    // Window shell: start-up, close, layout.
    void FormCreate();
    // The first show: opens the data folder and the tables.
    void FormShow();
    // The window in the middle of the primary screen's work area.
    void CentreOnScreen();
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
    // The athlete list shows the group chosen in the group filter.
    void FilterByGroup();
    void DeleteAllRunsOfAthlete();
    void DeleteAthlete();  // with all the athlete's runs
    void DeleteCurrentRun();

    TMainActions Actions;

    qv::TDBGrid* AthleteGrid = nullptr;
    qv::TDBGrid* RunGrid = nullptr;
    QComboBox* GroupFilter = nullptr;
    QPushButton* StartButton = nullptr;        // "Messung starten" / "Messung stoppen"
    TStyLabel* StopwatchDisplay = nullptr;
    TShape* BarrierLamp = nullptr;             // green: the barrier is armed by hand
    TMainPanels Panels;
    TModeFrames Frames;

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
    // The event list and the small stopwatch window.
    virtual void RefreshEventList();
    void UpdateSmallStopwatch(double seconds);
    // The run took a record: the frame of its mode and the event list show it.
    virtual void ShowTaken(const TRun& run, const TRunStep& step, bool live);


private:
    void BuildWindow();
    // A run may start: the start button is enabled (an athlete is selected)
    // and the run could be stored.
    bool MayStartRun();
    // Writes the run as one row of the run table.
    void StoreRun(const TRun& run);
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
    void SetStopwatch(const QString& text, const QColor& color);
    void SetButton(bool running);
    // The actions a run refuses look disabled while one is open (`running`);
    // the deletions otherwise as the tables allow.
    void EnableOutsideRuns(bool running);
    // Deletes every stored run of the selected athlete.
    void DeleteRunsOfSelectedAthlete();
    int64_t runAthlete_ = 0;              // ID of the athlete the run was started for
    // What the tables allow of the deletions, whether or not a run is open.
    bool deleteAthleteAllowed_ = false;
    bool deleteRunAllowed_ = false;
    bool deleteAllRunsAllowed_ = false;
    QStringList displayFonts_;            // the font files registered at the first show
    bool shown_ = false;
    bool sessionEnding_ = false;          // the desktop session ends: no one to ask
};
