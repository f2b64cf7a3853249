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

// Where the program keeps its files, taken once at start; each ends with "/".
struct TFolders {
    QString Data;     // the tables, their backups and the settings files
    QString Profile;  // the user's profile folder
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
    TFolders Folders;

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
    int64_t runAthlete_ = 0;              // ID of the athlete the run was started for
    bool shown_ = false;
};
