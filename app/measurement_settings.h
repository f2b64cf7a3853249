#pragma once
// The measurement configuration: which sockets are in use, the start flap, the
// stage distances, the lock time of a barrier in the rounds mode and manual
// barrier activation. Start-up owns one TMeasurementSettings and hands it by
// reference to the main window (which hands it on to the run control), the
// dialog TSettingsDialog that edits it and the adjustment window; app.ini in
// the data folder keeps it.
#include <QDialog>
#include <QFrame>
#include <QPixmap>
#include <array>
#include <cstdint>

class QCheckBox;
class TStyLabel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TSettingsDialog;

namespace settings {

inline constexpr uint8_t kDefaultConfig = 130;  // socket 2 and the start flap
inline constexpr int kDefaultPlausMin = 400;
inline constexpr uint8_t kStartFlapBit = 128;

} // namespace settings

// The values of the settings, each as app.ini names it.
struct TMeasurementSettings {
    // Mode byte: bits 0-5 sockets 1-6 in use, bit 7 the start flap.
    uint8_t Config = settings::kDefaultConfig;
    // Stage k ends at the barrier of socket k+1; metres.
    int32_t Distanz1 = 10, Distanz2 = 20, Distanz3 = 30, Distanz4 = 40, Distanz5 = 50;
    // Rounds mode: a lap must be longer than this many milliseconds.
    int32_t PlausMin = settings::kDefaultPlausMin;
    // 0/1: a barrier may be released by hand.
    uint8_t ManualActivation = 0;
    // The competition preset ("Wettkampf" in the dialog).
    bool Wettkampf = false;
    // Carried through app.ini unchanged.
    uint8_t Valid = 1;
    // As read; every save writes 1.
    int32_t FirstStart = 0;

    // Distanz1 .. Distanz5 by number (1..5).
    int32_t& Distanz(int n);
    // The five configured distances in order.
    std::array<int32_t, 5> Distances() const;
};

namespace settings {

// The highest socket in use, round(log2((config and 127) + 1)), at most 6; 0 for none.
int HighestSocket(uint8_t config);

// DataFolder + "app.ini".
QString IniFileName();

// Reads app.ini into `values`; whatever cannot be read keeps its default.
// The two option boxes of `dialog` (when given) follow the file without
// running their click rules, so the values read are the values that hold.
void ReadIni(TMeasurementSettings& values, TSettingsDialog* dialog = nullptr);
// Writes the values to app.ini, "FirstStart" always 1; false (with the reason
// in `error`) when the file could not be written.
bool WriteIniFile(const TMeasurementSettings& values, QString* error = nullptr);
// The values the program goes on with after a failed save, in the user's words.
QString ValuesInUseText(const TMeasurementSettings& values);
// WriteIniFile, and a failure shown with the file's name and the values in use.
bool SaveIniFile(const TMeasurementSettings& values);

// The settings action of the main window: read app.ini, show the dialog
// modally; OK takes the lock time and writes app.ini, Cancel reads app.ini
// again (undoing what the dialog changed live). Returns true for OK with the
// settings saved; a failed save has been shown and returns false.
// A lock time that is not an integer raises qv::EConvertError and nothing is
// written. The caller shows the frame of Config afterwards. Without a
// `dialog` one of its own is shown. With `runActive` the dialog says that
// what is changed holds from the next run on.
bool ExecuteSetup(TMeasurementSettings& values, TSettingsDialog* dialog, bool runActive = false);

} // namespace settings

// The three pictures of the socket columns, drawn in code.
class TSocketPictures {
public:
    enum { SocketInUse = 0, SocketFree = 1, StartFlap = 2 };
    static constexpr int Width = 40;
    static constexpr int Height = 88;
    TSocketPictures();
    const QPixmap& Image(int index) const { return images_[static_cast<size_t>(index)]; }

private:
    std::array<QPixmap, 3> images_;
};

// The dialog "Setup": sockets, start flap, distances and options.
class TSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Edits `values`, which outlive the dialog.
    explicit TSettingsDialog(TMeasurementSettings& values, QWidget* owner = nullptr);
    ~TSettingsDialog() override;

    // Controls found by number, as the columns are numbered (1..6; SocketBox also
    // 8, the start flap, whose tag is the flag's bit number + 1).
    QLabel* Image(int k) const { return image_.at(static_cast<size_t>(k)); }
    QCheckBox* SocketBox(int k) const { return socketBox_.at(static_cast<size_t>(k)); }
    TStyLabel* Slot(int k) const { return slot_.at(static_cast<size_t>(k)); }
    QLineEdit* Pos(int k) const { return pos_.at(static_cast<size_t>(k)); }
    QLabel* M(int k) const { return m_.at(static_cast<size_t>(k)); }
    QCheckBox* DLS(int k) const { return dls_.at(static_cast<size_t>(k)); }

    QCheckBox* StartFlapBox = nullptr;
    TStyLabel* StartFlapCaption = nullptr;      // "Startklappe"
    QCheckBox* CompetitionBox = nullptr;        // "Wettkampf"
    QCheckBox* ManualActivationBox = nullptr;   // "Quorvelstange manuell aktivieren"
    QLineEdit* LockTimeEdit = nullptr;          // PlausMin in ms
    QGroupBox* GroupBoxTyp = nullptr;
    QGroupBox* GroupBoxDistanz = nullptr;
    QGroupBox* GroupBoxOptionen = nullptr;
    QLabel* LabelStart = nullptr;
    QLabel* LabelSperrung = nullptr;
    QLabel* LabelMs = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* NextRunNote = nullptr;              // shown while a run is measured
    TSocketPictures Pictures;

    // Values to controls; runs when the dialog is shown.
    void LoadSetup();
    // Bit tag-1 of Config follows the box; the caption shows Config.
    void SetSocketBit(int tag, bool checked);
    // Manual activation only for the rounds configurations.
    void CheckConfig();
    // Only the highest socket in use and the next one can be changed.
    void EnableNeighbourSockets(int tag, bool checked);
    bool WriteIniFile() { return settings::SaveIniFile(values_); }
    TMeasurementSettings& Values() { return values_; }

public slots:
    // Click rule of the socket boxes 1 .. 6 and the start flap's box (tag 8).
    void SocketBoxClick(int tag, bool checked);
    // Channel count and OK's enabling; also the click rule of the DLS boxes.
    void CountChannels();
    // The competition preset.
    void CompetitionPresetClick();
    void ManualActivationClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void CreateControls();
    void ArrangeControls();
    void ShowImage(int picture, int index, bool opaque);
    void RefreshCaption();
    void PosEnter(int k);
    void PosExit(int k);
    void ApplyCompetitionLock();
    void OKClick();

    TMeasurementSettings& values_;
    std::array<QLabel*, 7> image_{};
    std::array<QCheckBox*, 9> socketBox_{};
    std::array<TStyLabel*, 7> slot_{};
    std::array<QLineEdit*, 7> pos_{};
    std::array<QLabel*, 7> m_{};
    std::array<QCheckBox*, 7> dls_{};
};
