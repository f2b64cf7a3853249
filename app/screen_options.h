#pragma once
// Settings of the second-screen clock: the record kept in "screensetting.dat"
// and the dialog "Vollbildeinstellungen" that edits it.
#include <QDialog>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TFullScreenClock;
struct TMeasurementSettings;

// One 32-byte record of "screensetting.dat" (little-endian on disk).
struct TScreenSettings {
    bool active = false;                   // second-screen clock on
    std::array<uint8_t, 3> reserved1{};    // kept as read
    int32_t displayMode = 0;               // 0 splits since the start, 1 stage times
    std::array<uint8_t, 16> reserved2{};   // kept as read
    int32_t primaryMonitor = 0;            // index into the screen list
    int32_t secondMonitor = 0;             // index of the monitor that shows the clock
};

inline constexpr int kScreenSettingsRecordSize = 32;

std::array<uint8_t, kScreenSettingsRecordSize> EncodeScreenSettings(const TScreenSettings& s);
TScreenSettings DecodeScreenSettings(const uint8_t* record);

// Full path of "screensetting.dat" (in the data folder).
QString ScreenSettingsFileName();

// Number of monitors the window system reports.
int MonitorCount();
// Bounds of the monitor at `index` in the screen list; none when there is no such monitor.
std::optional<QRect> MonitorRect(int index);
// True when the monitor at `index` exists and is the primary one.
bool IsPrimaryMonitor(int index);
// True when the stored primary index names the primary monitor and the second
// index another monitor that exists.
bool ScreenPairCorrect(const TScreenSettings& s);
// The pair check, run when the monitors change and at every run's start: a
// stored pair that no longer matches the monitors is found again where there
// are two or more. Only the monitor indexes in memory change; the option and
// the display mode stay as the user saved them.
void CheckScreenPair(TScreenSettings& s);

// The dialog "Vollbildeinstellungen".
class TScreenOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // Edits `settings`, the program's, which the clock shows by; offers the
    // display modes of the mode `measurement` holds.
    TScreenOptionsDialog(TScreenSettings& settings, const TMeasurementSettings& measurement, QWidget* parent = nullptr);

    // The clock that shows the test screen; it is built after the dialog.
    void SetClock(TFullScreenClock* clock) { clock_ = clock; }

    void readScreenSettingsFromFile();
    // False when the write failed (the message has been shown). Either way
    // the clock follows the settings saved.
    bool saveScreenSettingsToFile();
    void resetScreenSettings();
    bool detectSecondScreen();
    bool isConfigSecondScreenCorrect();
    void updateGUIfromScreenSettings();
    void updateScreenSettingsfromGUI();
    void showTestScreenMessageDialog();
    void safeScreenSettingsNClose();

    // The display-mode radio group's selection: -1 for none.
    int displayModeIndex() const;
    void setDisplayModeIndex(int index);

    QCheckBox* CheckBox_Activate = nullptr;
    QGroupBox* RadioGroup_DisplayMode = nullptr;
    QRadioButton* RadioButton_Split = nullptr;
    QRadioButton* RadioButton_Stage = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;
    QPushButton* Button_AutoConfi = nullptr;

public slots:
    void FormShow();
    void CheckBox_ActivateClick();
    void Button_OKClick();
    void Button_CancelClick();
    void Button_AutoConfiClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void updateDisplayModeEnabled();
    // Read, reset an invalid monitor pair, display.
    void loadAndShowSettings();

    TScreenSettings& settings_;
    const TMeasurementSettings& measurement_;
    QButtonGroup* modeGroup_ = nullptr;
    TFullScreenClock* clock_ = nullptr;
};
