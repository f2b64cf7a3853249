// The screen options: the settings record, its file and the dialog.
#include "app/screen_options.h"

#include "app/full_screen_clock.h"
#include "app/measurement_settings.h"
#include "app/run_mode.h"
#include "app/resource_strings.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/regular_file.h"

#include <QButtonGroup>
#include <QtEndian>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>


namespace {

const QString kOnlyOneScreen = QStringLiteral("Es wurde nur ein Bildschirm erkannt.");
const QString kTooManyScreens = QStringLiteral("Es sind mehr als zwei Anzeigegeräte angeschlossen.");
const QString kDetectionFailed = QStringLiteral("Bildschirmerkennung schlug fehl.");

void Warn(const QString& text) { qv::MessageDlg(text, qv::MsgType::Warning, qv::mbOK); }

} // namespace

// Lays the settings out at fixed offsets: the active flag in byte 0, three reserved bytes at 1..3,
// the display mode at 4, sixteen reserved bytes at 8..23, and the two monitor indexes at 24 and
// 28. The integers are written little-endian whatever the host, and any bytes past 31 stay zero
// from the value-initialised array.
std::array<uint8_t, kScreenSettingsRecordSize> EncodeScreenSettings(const TScreenSettings& s)
{
    std::array<uint8_t, kScreenSettingsRecordSize> r{};
    r[0] = s.active ? 1 : 0;
    std::memcpy(&r[1], s.reserved1.data(), 3);
    qToLittleEndian<int32_t>(s.displayMode, &r[4]);
    std::memcpy(&r[8], s.reserved2.data(), 16);
    qToLittleEndian<int32_t>(s.primaryMonitor, &r[24]);
    qToLittleEndian<int32_t>(s.secondMonitor, &r[28]);
    return r;
}

// The exact reverse of EncodeScreenSettings. `record` is read without a size check, so the caller
// must hand over a whole record. Any nonzero first byte counts as active, not only 1.
TScreenSettings DecodeScreenSettings(const uint8_t* record)
{
    TScreenSettings s;
    s.active = record[0] != 0;
    std::memcpy(s.reserved1.data(), &record[1], 3);
    s.displayMode = qFromLittleEndian<int32_t>(&record[4]);
    std::memcpy(s.reserved2.data(), &record[8], 16);
    s.primaryMonitor = qFromLittleEndian<int32_t>(&record[24]);
    s.secondMonitor = qFromLittleEndian<int32_t>(&record[28]);
    return s;
}

QString ScreenSettingsFileName()
{
    // Beside app.ini, so the settings do not depend on the start directory.
    return qv::DataFolder() + QStringLiteral("screensetting.dat");
}

int MonitorCount() { return static_cast<int>(QGuiApplication::screens().size()); }

// Returns nullopt for an index outside the screen list of this moment. For example, a stored index
// 1 with one monitor plugged in gives no rectangle.
std::optional<QRect> MonitorRect(int index)
{
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return std::nullopt;
    return screens.at(index)->geometry();
}

// Returns false for an index outside the current list, so a stored index of a monitor that has
// since gone never counts as the primary.
bool IsPrimaryMonitor(int index)
{
    const auto screens = QGuiApplication::screens();
    if (index < 0 || index >= screens.size())
        return false;
    return screens.at(index) == QGuiApplication::primaryScreen();
}

TScreenOptionsDialog::TScreenOptionsDialog(TScreenSettings& settings, const TMeasurementSettings& measurement,
                                           QWidget* parent)
    : QDialog(parent), settings_(settings), measurement_(measurement)
{
    setWindowTitle(QStringLiteral("Vollbildeinstellungen"));

    CheckBox_Activate = new QCheckBox(QStringLiteral("&Zweitbildschirm aktivieren"), this);
    RadioGroup_DisplayMode = new QGroupBox(QStringLiteral("Anzeigemodus"), this);
    RadioButton_Split = new QRadioButton(QStringLiteral("Zwischenzeit seit Start"), RadioGroup_DisplayMode);
    RadioButton_Stage = new QRadioButton(QStringLiteral("Einzelzeiten"), RadioGroup_DisplayMode);
    // The button ids 0 and 1 are the stored displayMode values, so checkedId() and button(id) map
    // straight to the settings field.
    modeGroup_ = new QButtonGroup(this);
    modeGroup_->addButton(RadioButton_Split, 0);
    modeGroup_->addButton(RadioButton_Stage, 1);
    auto* groupLayout = new QVBoxLayout(RadioGroup_DisplayMode);
    groupLayout->addWidget(RadioButton_Split);
    groupLayout->addWidget(RadioButton_Stage);

    Button_OK = new QPushButton(QStringLiteral("&OK"), this);
    Button_Cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    Button_AutoConfi = new QPushButton(QStringLiteral("&Bildschirmtest"), this);
    // Being the default button, OK is what Enter in the dialog triggers.
    Button_OK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button_AutoConfi);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox_Activate);
    layout->addWidget(RadioGroup_DisplayMode);
    layout->addLayout(buttons);
    // A single border: the dialog keeps its size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Also on a programmatic change, as the enabling rule must always hold.
    connect(CheckBox_Activate, &QCheckBox::toggled, this, &TScreenOptionsDialog::CheckBox_ActivateClick);
    connect(Button_OK, &QPushButton::clicked, this, &TScreenOptionsDialog::Button_OKClick);
    connect(Button_Cancel, &QPushButton::clicked, this, &TScreenOptionsDialog::Button_CancelClick);
    connect(Button_AutoConfi, &QPushButton::clicked, this, &TScreenOptionsDialog::Button_AutoConfiClick);

    // The settings are read here and again on every show through showEvent, so each opening starts
    // from the file and not from what an earlier opening left in the widgets.
    loadAndShowSettings();
}

void TScreenOptionsDialog::loadAndShowSettings()
{
    readScreenSettingsFromFile();
    // A pair that does not fit the monitors of this moment is looked for again,
    // never reset: a projector plugged in later must still find the option on.
    CheckScreenPair(settings_);
    // This runs after the pair check, so the widgets show any monitor indexes it rewrote in
    // memory. Nothing is written to the file until a save.
    updateGUIfromScreenSettings();
}

void TScreenOptionsDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TScreenOptionsDialog::FormShow() { loadAndShowSettings(); }

void TScreenOptionsDialog::readScreenSettingsFromFile()
{
    const QString name = ScreenSettingsFileName();
    qv::TRegularFile file;
    switch (file.Open(name)) {
    case qv::FileStatus::Ok:
        break;
    case qv::FileStatus::Missing: {
        // Created empty, never over something that appeared meanwhile.
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        // A failed create is not reported: the defaults below apply either way.
        if (fd >= 0)
            ::close(fd);
        resetScreenSettings();
        return;
    }
    default:
        // A directory, a fifo or a device in its place: the defaults, and
        // the file is left to the next save, which names it.
        resetScreenSettings();
        return;
    }
    // The last whole record wins; a trailing partial record is not read and
    // an empty file leaves the settings as they are.
    const qint64 records = file.Size() / kScreenSettingsRecordSize;
    if (records == 0)
        return;
    const QByteArray last = file.ReadAt((records - 1) * kScreenSettingsRecordSize, kScreenSettingsRecordSize);
    // A short read, such as a file that shrank between Size() and ReadAt(), gives the defaults
    // rather than decoding a partial record.
    if (last.size() != kScreenSettingsRecordSize) {
        resetScreenSettings();
        return;
    }
    settings_ = DecodeScreenSettings(reinterpret_cast<const uint8_t*>(last.constData()));
}

bool TScreenOptionsDialog::saveScreenSettingsToFile()
{
    // Written through a temporary file: a failed write leaves the old settings intact.
    const QString name = ScreenSettingsFileName();
    const auto record = EncodeScreenSettings(settings_);
    // Only one record is written, so the file afterwards holds just the current settings, which
    // the reader then takes as the last whole record.
    const qv::TFileWrite w = qv::WriteRegularFile(
        name, QByteArray(reinterpret_cast<const char*>(record.data()), kScreenSettingsRecordSize));
    if (!w.ok)
        qv::ShowMessage(SSaveFailedDetail(name, w.notRegular ? QStringLiteral("es ist keine gewöhnliche Datei") : w.error));
    // the settings in memory are in force, saved or not: a clock shown while
    // the option is now off hides, so spectators never see a stopped time
    if (clock_)
        clock_->followMonitors();
    return w.ok;
}

// The reserved bytes are left as they are, so they go back to the file unchanged on the next save.
void TScreenOptionsDialog::resetScreenSettings()
{
    settings_.active = false;
    settings_.displayMode = 0;
    settings_.primaryMonitor = 0;
    settings_.secondMonitor = 0;
}

namespace {

// Looks only at the first two screens: when screen 0 is the primary the pair is 0/1, otherwise it
// is 1/0. With two or more monitors it returns true, and with fewer it leaves `s` untouched.
bool DetectScreenPair(TScreenSettings& s)
{
    // Without two monitors there is no pair to find.
    if (MonitorCount() < 2)
        return false;
    if (IsPrimaryMonitor(0)) {
        s.primaryMonitor = 0;
        s.secondMonitor = 1;
    } else {
        s.primaryMonitor = 1;
        s.secondMonitor = 0;
    }
    return true;
}

} // namespace

// All three conditions must hold. A stored 0/1 pair fails once the primary has moved to screen 1,
// because index 0 is then no longer the primary.
bool ScreenPairCorrect(const TScreenSettings& s)
{
    return IsPrimaryMonitor(s.primaryMonitor)
           && MonitorRect(s.secondMonitor).has_value()
           && !IsPrimaryMonitor(s.secondMonitor);
}

// Only the monitor indexes can change here, never the active flag or the display mode. The result
// of the detection is dropped, so with one monitor the stored pair stays as it was.
void CheckScreenPair(TScreenSettings& s)
{
    if (!ScreenPairCorrect(s))
        DetectScreenPair(s);
}

bool TScreenOptionsDialog::detectSecondScreen() { return DetectScreenPair(settings_); }

bool TScreenOptionsDialog::isConfigSecondScreenCorrect() { return ScreenPairCorrect(settings_); }

// Returns -1 when neither button is checked.
int TScreenOptionsDialog::displayModeIndex() const { return modeGroup_->checkedId(); }

// An index with no button, such as an out-of-range displayMode read from the file, leaves both
// buttons unchecked.
void TScreenOptionsDialog::setDisplayModeIndex(int index)
{
    if (QAbstractButton* b = modeGroup_->button(index)) {
        b->setChecked(true);
        return;
    }
    // No item: an exclusive group cannot uncheck its last button directly.
    modeGroup_->setExclusive(false);
    RadioButton_Split->setChecked(false);
    RadioButton_Stage->setChecked(false);
    modeGroup_->setExclusive(true);
}

void TScreenOptionsDialog::updateDisplayModeEnabled()
{
    // The competition clock has no display mode.
    RadioGroup_DisplayMode->setEnabled(CheckBox_Activate->isChecked() && !IsCompetitionMode(measurement_.Config));
}

void TScreenOptionsDialog::updateGUIfromScreenSettings()
{
    CheckBox_Activate->setChecked(settings_.active);
    setDisplayModeIndex(settings_.displayMode);
    // Called explicitly because setChecked() with an unchanged value emits no toggled signal,
    // which would otherwise leave the enabling rule unapplied.
    updateDisplayModeEnabled();
}

void TScreenOptionsDialog::updateScreenSettingsfromGUI()
{
    settings_.active = CheckBox_Activate->isChecked();
    // Stores -1 when no mode is checked. The OK handler replaces that with 0 outside the
    // competition mode.
    settings_.displayMode = displayModeIndex();
}

void TScreenOptionsDialog::CheckBox_ActivateClick() { updateDisplayModeEnabled(); }

void TScreenOptionsDialog::safeScreenSettingsNClose()
{
    // The widgets are copied into the settings first, so the save writes what the user chose.
    updateScreenSettingsfromGUI();
    saveScreenSettingsToFile();
    // done(), not close(): closing a dialog would turn the result into Cancel.
    done(result());
}

void TScreenOptionsDialog::Button_OKClick()
{
    // With the option off, the settings are saved and the dialog is accepted without any monitor
    // check.
    if (!CheckBox_Activate->isChecked()) {
        setResult(QDialog::Accepted);
        safeScreenSettingsNClose();
        return;
    }
    const int monitors = MonitorCount();
    // With more than two monitors nothing is saved and the dialog stays open, so the user can
    // unplug one and press OK again.
    if (monitors > 2) {
        Warn(kTooManyScreens);
        return;
    }
    // With one monitor the option is switched off, written to the file and shown in the widgets,
    // and the dialog closes as rejected.
    if (monitors < 2) {
        Warn(kOnlyOneScreen);
        resetScreenSettings();
        updateGUIfromScreenSettings();
        saveScreenSettingsToFile();
        done(QDialog::Rejected);
        return;
    }
    if (!isConfigSecondScreenCorrect() && !detectSecondScreen()) {
        Warn(kDetectionFailed);
        setResult(QDialog::Rejected);
        safeScreenSettingsNClose();
        return;
    }
    // In the competition mode the group is disabled and may stay unchecked. In every other mode an
    // accepted, active setting always carries a display mode.
    if (!IsCompetitionMode(measurement_.Config) && displayModeIndex() < 0)
        setDisplayModeIndex(0);
    setResult(QDialog::Accepted);
    safeScreenSettingsNClose();
}

void TScreenOptionsDialog::Button_CancelClick()
{
    // Nothing is written to the file; the widgets go back to what the settings held, and the next
    // show reloads from the file anyway.
    updateGUIfromScreenSettings();
    done(QDialog::Rejected);
}

// The checks run in this order: too few monitors, too many, then detection. Each warning ends the
// test with nothing saved.
void TScreenOptionsDialog::Button_AutoConfiClick()
{
    const int monitors = MonitorCount();
    if (monitors < 2) {
        Warn(kOnlyOneScreen);
        return;
    }
    if (monitors > 2) {
        Warn(kTooManyScreens);
        return;
    }
    if (!detectSecondScreen()) {
        Warn(kDetectionFailed);
        return;
    }
    showTestScreenMessageDialog();
    // The detected pair is saved at once, together with the checkbox and mode as they stand in the
    // widgets, whether or not the test image was wanted and even if the dialog is cancelled
    // afterwards.
    updateScreenSettingsfromGUI();
    saveScreenSettingsToFile();
}

void TScreenOptionsDialog::showTestScreenMessageDialog()
{
    // A monitor that is gone by now gives an empty rectangle, so the text shows zeros.
    const QRect r = MonitorRect(settings_.secondMonitor).value_or(QRect());
    const QString crlf = QStringLiteral("\r\n");
    // The monitor number is shown counting from 1, while the setting itself counts from 0.
    const QString text = QStringLiteral("Es wurde ein Zweitbildschirm erkannt.\r\n\r\nMonitornummer: ")
                         + QString::number(settings_.secondMonitor + 1) + crlf
                         + QStringLiteral("Koordinatenursprung: ") + QString::number(r.left()) + QStringLiteral(" px, ")
                         + QString::number(r.top()) + QStringLiteral(" px") + crlf
                         + QStringLiteral("Auflösung: ") + QString::number(r.width()) + QStringLiteral(" x ")
                         + QString::number(r.height()) + QStringLiteral(" px") + crlf + crlf
                         + QStringLiteral("Soll ein Testbild auf dem zweiten Bildschirm angezeigt werden?");
    // The test image appears only when the user answers Yes and a clock has been set.
    if (qv::MessageDlg(text, qv::MsgType::Confirmation, qv::mbYes | qv::mbNo) == qv::mbYes && clock_)
        clock_->showTestScreen();
}
