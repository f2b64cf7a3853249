#pragma once
// The measurement configuration: which sockets are in use, the start flap, the
// stage distances, the lock time of a barrier in the rounds mode and manual
// barrier activation. The values live here for every unit to read; the dialog
// TSettingsDialog edits them and app.ini in the data folder keeps them.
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

// Mode byte: bits 0-5 sockets 1-6 in use, bit 7 the start flap.
extern uint8_t Config;
// Stage k ends at the barrier of socket k+1; metres.
extern int32_t Distanz1, Distanz2, Distanz3, Distanz4, Distanz5;
// Rounds mode: a lap must be longer than this many milliseconds.
extern int32_t PlausMin;
// 0/1: a barrier may be released by hand.
extern uint8_t ManualActivation;
// The competition preset ("Wettkampf" in the dialog).
extern bool Wettkampf;
// Carried through app.ini unchanged.
extern uint8_t Valid;
// As read; every save writes 1.
extern int32_t FirstStart;

// Distanz1 .. Distanz5 by number (1..5).
int32_t& Distanz(int n);
// The five configured distances in order.
std::array<int32_t, 5> Distances();

// The highest socket in use, round(log2((config and 127) + 1)), at most 6; 0 for none.
int HighestSocket(uint8_t config);

// DataFolder + "app.ini".
QString IniFileName();

// Reads app.ini into the values; whatever cannot be read keeps its default.
// The two option boxes of `dialog` (when given) follow the file without
// running their click rules, so the values read are the values that hold.
void ReadIni(TSettingsDialog* dialog = nullptr);
// Writes the values to app.ini, "FirstStart" always 1; false (with the reason
// in `error`) when the file could not be written.
bool WriteIniFile(QString* error = nullptr);
// WriteIniFile, and a failure shown with the file's name.
bool SaveIniFile();

// The settings action of the main window: read app.ini, show the dialog
// modally; OK takes the lock time and writes app.ini, Cancel reads app.ini
// again (undoing what the dialog changed live). Returns true for OK with the
// settings saved; a failed save has been shown and returns false.
// A lock time that is not an integer raises qv::EConvertError and nothing is
// written. The caller shows the frame of Config afterwards. Without a
// `dialog` one of its own is shown.
bool ExecuteSetup(TSettingsDialog* dialog);

} // namespace settings

// Every unit reads the settings by their plain names.
using settings::Config;
using settings::Distanz1;
using settings::Distanz2;
using settings::Distanz3;
using settings::Distanz4;
using settings::Distanz5;
using settings::ManualActivation;
using settings::PlausMin;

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
    explicit TSettingsDialog(QWidget* owner = nullptr);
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
    TSocketPictures Pictures;

    // Values to controls; runs when the dialog is shown.
    void LoadSetup();
    // Bit tag-1 of Config follows the box; the caption shows Config.
    void SetSocketBit(int tag, bool checked);
    // Manual activation only for the rounds configurations.
    void CheckConfig();
    // Only the highest socket in use and the next one can be changed.
    void EnableNeighbourSockets(int tag, bool checked);
    bool WriteIniFile() { return settings::SaveIniFile(); }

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

    std::array<QLabel*, 7> image_{};
    std::array<QCheckBox*, 9> socketBox_{};
    std::array<TStyLabel*, 7> slot_{};
    std::array<QLineEdit*, 7> pos_{};
    std::array<QLabel*, 7> m_{};
    std::array<QCheckBox*, 7> dls_{};
};
