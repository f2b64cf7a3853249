// The screen options: the settings file and the dialog's rules with one, two
// and three monitors.
#include "app/full_screen_clock.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "tests/app/screens.h"
#include "tests/common/testenv.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Only the four named fields are set; the reserved bytes keep whatever the type's default gives
// them, so a test that needs them set fills them in afterwards.
TScreenSettings Settings(bool active, int mode, int primary, int second)
{
    TScreenSettings s;
    s.active = active;
    s.displayMode = mode;
    s.primaryMonitor = primary;
    s.secondMonitor = second;
    return s;
}

// Compares the encoded records rather than the fields. Two settings count as the same only when
// every byte matches, the reserved ones included.
bool Same(const TScreenSettings& a, const TScreenSettings& b)
{
    return EncodeScreenSettings(a) == EncodeScreenSettings(b);
}

// Copies the encoded record into a QByteArray. It can then be compared with a file's bytes or
// joined with other records to build a file of several.
QByteArray Bytes(const TScreenSettings& s)
{
    const auto r = EncodeScreenSettings(s);
    return QByteArray(reinterpret_cast<const char*>(r.data()), static_cast<int>(r.size()));
}

TEST(ScreenSettingsRecord, LittleEndianLayoutKeepsTheReservedBytes)
{
    // The primary monitor's four bytes all differ, so the byte order shows in the output. The
    // second monitor is negative, so its two's-complement form shows too.
    TScreenSettings s = Settings(true, 1, 0x01020304, -2);
    s.reserved1 = {0xAA, 0xBB, 0xCC};
    s.reserved2[0] = 0x11;
    s.reserved2[15] = 0x22;
    const QByteArray b = Bytes(s);
    ASSERT_EQ(b.size(), 32);
    // Traced: active 01, reserved1 aabbcc, displayMode 1 as 01000000, sixteen reserved2 bytes from
    // 0x11 to 0x22, primary 04030201, second -2 as feffffff. That is 4+4+16+4+4 = 32 bytes,
    // little-endian throughout.
    const QByteArray expected = QByteArray::fromHex("01aabbcc" "01000000" "11000000000000000000000000000022"
                                                    "04030201" "feffffff");
    EXPECT_EQ(b, expected);
    // Decoding the encoded bytes gives back every field, the reserved bytes included.
    EXPECT_TRUE(Same(DecodeScreenSettings(reinterpret_cast<const uint8_t*>(b.constData())), s));
}

class ScreenOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 130 is one of the values at which the display mode group is enabled, as
        // DisplayModeGroupOnlyForAnActiveNonCompetitionClock shows.
        settings_.Config = 130;
        // The clock is built on the same ScreenSettings the dialog edits; the dialog itself is
        // built only on first use.
        clock_ = std::make_unique<TFullScreenClock>(ScreenSettings);
    }
    void TearDown() override
    {
        // The dialog goes first because it holds a raw pointer to the clock, given through
        // SetClock.
        dialog_.reset();
        clock_.reset();
    }
    // Built by plain concatenation; FileLivesInTheDataFolder checks that the result matches the
    // program's own name for the file.
    QString fileName() const { return dataDir_.path() + QStringLiteral("screensetting.dat"); }
    TScreenOptionsDialog& dialog()
    {
        // Built lazily, so a test can write the file or set ScreenSettings before construction,
        // and several tests rely on construction reading the file. Resetting dialog_ makes the
        // next call build a fresh dialog.
        if (!dialog_) {
            dialog_ = std::make_unique<TScreenOptionsDialog>(ScreenSettings, settings_);
            dialog_->SetClock(clock_.get());
        }
        return *dialog_;
    }

    qvtest::ScopedDataDir dataDir_;
    // Records message boxes instead of showing them; tests read their texts and types and set the
    // answer a box returns.
    qvtest::MessageRecorder boxes_;
    TScreenSettings ScreenSettings;  // the program's, which the dialog edits
    TMeasurementSettings settings_;
    std::unique_ptr<TFullScreenClock> clock_;
    std::unique_ptr<TScreenOptionsDialog> dialog_;
};

TEST_F(ScreenOptionsTest, FileLivesInTheDataFolder)
{
    EXPECT_EQ(ScreenSettingsFileName(), fileName());
}

TEST_F(ScreenOptionsTest, ReadingTakesTheLastWholeRecord)
{
    const TScreenSettings first = Settings(true, 1, 0, 1);
    const TScreenSettings second = Settings(false, 0, 1, 0);
    const TScreenSettings before = Settings(true, 1, 7, 9);
    struct Case { const char* what; QByteArray content; TScreenSettings expected; };
    // A trailing piece shorter than the 32-byte record is ignored, so "one record and 8 bytes"
    // yields the first record. The empty file and the 9-byte one hold no whole record at all.
    const Case cases[] = {
        {"two records", Bytes(first) + Bytes(second), second},
        {"one record and 8 bytes", Bytes(first) + QByteArray(8, '\x7f'), first},
        // nothing whole to read: memory stays as it was
        {"empty file", QByteArray(), before},
        {"shorter than a record", QByteArray("garbage!!"), before},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(qvtest::WriteFile(fileName(), c.content));
        // Memory is reset before each case so that a read which changes nothing can be told apart
        // from one that does.
        ScreenSettings = before;
        dialog().readScreenSettingsFromFile();
        EXPECT_TRUE(Same(ScreenSettings, c.expected)) << c.what;
        EXPECT_TRUE(QFile::exists(fileName())) << c.what << ": reading must not remove the file";
        EXPECT_EQ(qvtest::ReadFile(fileName()), c.content) << c.what << ": reading must not change the file";
    }
}

TEST_F(ScreenOptionsTest, MissingFileIsCreatedEmptyWithTheResetSettings)
{
    ASSERT_FALSE(QFile::exists(fileName()));
    // Construction may create the file, so the dialog is built first and the file is removed after
    // it; only then does the read see no file.
    dialog();
    // Values other than the defaults, so that the reset to TScreenSettings{} is visible.
    ScreenSettings = Settings(true, 1, 0, 1);
    QFile::remove(fileName());
    dialog().readScreenSettingsFromFile();
    EXPECT_TRUE(Same(ScreenSettings, TScreenSettings{}));
    EXPECT_TRUE(QFile::exists(fileName()));
    EXPECT_EQ(QFile(fileName()).size(), 0);
}

TEST_F(ScreenOptionsTest, UnreadableFileGivesTheResetSettings)
{
    // a folder where the file should be: every read fails
    ASSERT_TRUE(QDir().mkpath(fileName()));
    ScreenSettings = Settings(true, 1, 0, 1);
    dialog().readScreenSettingsFromFile();
    EXPECT_TRUE(Same(ScreenSettings, TScreenSettings{}));
    // A failed read falls back to the defaults without showing a message.
    EXPECT_TRUE(boxes_.messages().empty());
}

TEST_F(ScreenOptionsTest, ImpossibleMonitorsAreFoundAgainAndTheOptionIsKept)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    // The record names a monitor pair this two-monitor setup does not have. Construction replaces
    // it with the found pair 0 and 1, while active, mode and reserved1 stay as stored.
    const QByteArray record = QByteArray::fromHex("01aabbcc" "01000000" "00000000000000000000000000000000"
                                                  "e8030000" "0fffffff");
    ASSERT_TRUE(qvtest::WriteFile(fileName(), record));
    dialog();
    TScreenSettings found = Settings(true, 1, 0, 1);
    found.reserved1 = {0xAA, 0xBB, 0xCC};
    EXPECT_TRUE(Same(ScreenSettings, found));
    EXPECT_TRUE(dialog().CheckBox_Activate->isChecked());
    EXPECT_EQ(qvtest::ReadFile(fileName()), record) << "the file changes only when the user saves";
}

TEST_F(ScreenOptionsTest, SavingWritesOneRecordAndReportsAFailure)
{
    ScreenSettings = Settings(true, 1, 0, 1);
    ScreenSettings.reserved2[3] = 0x5A;
    // The file holds two records beforehand. After saving it holds exactly the one record from
    // memory, so saving replaces the file rather than appending; reserved2[3] shows that reserved
    // bytes are written too.
    ASSERT_TRUE(qvtest::WriteFile(fileName(), Bytes(Settings(false, 0, 0, 0)) + Bytes(Settings(false, 0, 0, 0))));
    EXPECT_TRUE(dialog().saveScreenSettingsToFile());
    EXPECT_EQ(qvtest::ReadFile(fileName()), Bytes(ScreenSettings));
    EXPECT_TRUE(boxes_.messages().empty());

    QFile::remove(fileName());
    // A folder at the file's path makes the save fail. That failure gives false and one box naming
    // the file.
    ASSERT_TRUE(QDir().mkpath(fileName()));
    EXPECT_FALSE(dialog().saveScreenSettingsToFile());
    ASSERT_EQ(boxes_.texts().size(), 1);
    EXPECT_TRUE(boxes_.texts().front().startsWith(QStringLiteral("Speichern der Einstellungen schlug fehl!")));
    EXPECT_TRUE(boxes_.texts().front().contains(fileName()));
}

TEST_F(ScreenOptionsTest, DisplayModeGroupOnlyForAnActiveNonCompetitionClock)
{
    auto& d = dialog();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Vollbildeinstellungen"));
    struct Case { uint8_t config; bool checked; bool enabled; };
    // Checked with Config 130 or 1 enables the group. Unchecked, or Config 13 or 141, disables it.
    // Both the click handler and updateGUIfromScreenSettings must reach the same state.
    const Case cases[] = {{130, true, true}, {1, true, true}, {130, false, false},
                          {13, true, false}, {141, true, false}};
    for (const auto& c : cases) {
        settings_.Config = c.config;
        d.CheckBox_Activate->setChecked(c.checked);
        d.CheckBox_ActivateClick();
        EXPECT_EQ(d.RadioGroup_DisplayMode->isEnabled(), c.enabled) << int(c.config) << " " << c.checked;
        ScreenSettings.active = c.checked;
        d.updateGUIfromScreenSettings();
        EXPECT_EQ(d.RadioGroup_DisplayMode->isEnabled(), c.enabled) << int(c.config) << " " << c.checked;
    }
    // a stored mode outside the group selects no item
    for (int mode : {0, 1, 5, -1}) {
        ScreenSettings.displayMode = mode;
        d.updateGUIfromScreenSettings();
        // Modes 0 and 1 map straight to the item index; 5 and -1 give -1.
        EXPECT_EQ(d.displayModeIndex(), (mode == 0 || mode == 1) ? mode : -1);
    }
}

TEST_F(ScreenOptionsTest, OneMonitorOkSwitchesTheOptionOffAndSavesThat)
{
    // Asserted rather than skipped: the test needs exactly one monitor.
    ASSERT_EQ(MonitorCount(), 1);
    // stored on with a pair this machine does not have now: the dialog shows
    // the option as saved, for a second monitor may still be plugged in
    ASSERT_TRUE(qvtest::WriteFile(fileName(), Bytes(Settings(true, 1, 0, 1))));
    auto& d = dialog();
    EXPECT_TRUE(d.CheckBox_Activate->isChecked());
    EXPECT_TRUE(ScreenSettings.active);
    EXPECT_EQ(qvtest::ReadFile(fileName()), Bytes(Settings(true, 1, 0, 1)));

    d.setDisplayModeIndex(1);
    // With one monitor and the option on, OK warns and rejects the dialog. Memory is reset to the
    // defaults, and those defaults are written to the file.
    d.Button_OKClick();
    EXPECT_EQ(boxes_.texts(), QStringList{QStringLiteral("Es wurde nur ein Bildschirm erkannt.")});
    EXPECT_EQ(boxes_.messages().at(0).type, qv::MsgType::Warning);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(Same(ScreenSettings, TScreenSettings{}));
    EXPECT_EQ(qvtest::ReadFile(fileName()), Bytes(TScreenSettings{}));
    EXPECT_FALSE(ScreenSettings.active);
}

TEST_F(ScreenOptionsTest, OneMonitorOkWithTheOptionOffSavesTheControls)
{
    auto& d = dialog();
    d.CheckBox_Activate->setChecked(false);
    d.setDisplayModeIndex(1);
    d.Button_OKClick();
    EXPECT_TRUE(boxes_.messages().empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The mode comes from the control; both monitors are stored as 0.
    EXPECT_EQ(qvtest::ReadFile(fileName()), Bytes(Settings(false, 1, 0, 0)));
}

TEST_F(ScreenOptionsTest, OneMonitorTestButtonOnlyWarns)
{
    auto& d = dialog();
    // Taken after construction, which may itself have created the file.
    const bool existed = QFile::exists(fileName());
    const QByteArray before = qvtest::ReadFile(fileName());
    d.Button_AutoConfiClick();
    EXPECT_EQ(boxes_.texts(), QStringList{QStringLiteral("Es wurde nur ein Bildschirm erkannt.")});
    EXPECT_EQ(QFile::exists(fileName()), existed);
    EXPECT_EQ(qvtest::ReadFile(fileName()), before);
    EXPECT_FALSE(clock_->isVisible());
}

TEST_F(ScreenOptionsTest, CancelRestoresTheControlsAndSavesNothing)
{
    auto& d = dialog();
    d.show();
    const bool existed = QFile::exists(fileName());
    const QByteArray before = qvtest::ReadFile(fileName());
    d.CheckBox_Activate->setChecked(true);
    d.setDisplayModeIndex(1);
    d.Button_CancelClick();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The controls return to the values held in memory, here the defaults: option off, mode 0.
    EXPECT_FALSE(d.CheckBox_Activate->isChecked());
    EXPECT_EQ(d.displayModeIndex(), 0);
    EXPECT_EQ(QFile::exists(fileName()), existed);
    EXPECT_EQ(qvtest::ReadFile(fileName()), before);
}

TEST_F(ScreenOptionsTest, EveryShowReadsTheFileAgain)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    auto& d = dialog();
    EXPECT_FALSE(d.CheckBox_Activate->isChecked());
    ASSERT_TRUE(qvtest::WriteFile(fileName(), Bytes(Settings(true, 1, 0, 1))));
    d.show();
    EXPECT_TRUE(d.CheckBox_Activate->isChecked());
    EXPECT_EQ(d.displayModeIndex(), 1);
    EXPECT_TRUE(d.RadioGroup_DisplayMode->isEnabled());
    d.hide();
    // a pair with the primary as the clock's monitor is found again on the
    // next show; the option stays as saved
    ASSERT_TRUE(qvtest::WriteFile(fileName(), Bytes(Settings(true, 1, 0, 0))));
    d.show();
    EXPECT_TRUE(d.CheckBox_Activate->isChecked());
    EXPECT_TRUE(Same(ScreenSettings, Settings(true, 1, 0, 1)));
    EXPECT_EQ(qvtest::ReadFile(fileName()), Bytes(Settings(true, 1, 0, 0)));
}

TEST_F(ScreenOptionsTest, TwoMonitorsOkFindsThePairAndKeepsTheOption)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    // the stored pair of a one-monitor machine, found again when the dialog opens
    ScreenSettings = Settings(false, 0, 0, 0);
    // A pair of 0 and 0 is rejected, yet construction corrects it.
    EXPECT_FALSE(ScreenPairCorrect(ScreenSettings));
    auto& d = dialog();
    EXPECT_TRUE(d.isConfigSecondScreenCorrect());
    d.show();
    d.CheckBox_Activate->setChecked(true);
    d.setDisplayModeIndex(-1);
    d.Button_OKClick();
    EXPECT_TRUE(boxes_.messages().empty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    if (const QString shot = qvtest::ScreenshotPath(QStringLiteral("screen-options.png")); !shot.isEmpty())
        d.grab().save(shot);
    // no display mode chosen: the first is taken
    EXPECT_EQ(qvtest::ReadFile(fileName()), Bytes(Settings(true, 0, 0, 1)));
    EXPECT_TRUE(ScreenSettings.active);
    EXPECT_TRUE(FullScreenClockWanted(ScreenSettings));

    // the stored pair survives a new dialog
    dialog_.reset();
    EXPECT_TRUE(dialog().CheckBox_Activate->isChecked());
    EXPECT_TRUE(dialog().isConfigSecondScreenCorrect());

    // a competition needs no display mode
    settings_.Config = 13;
    dialog().setDisplayModeIndex(-1);
    dialog().Button_OKClick();
    EXPECT_EQ(dialog().result(), QDialog::Accepted);
    EXPECT_EQ(ScreenSettings.displayMode, -1);
}

TEST_F(ScreenOptionsTest, TwoMonitorsTestButtonDescribesTheSecondAndShowsTheTestScreen)
{
    if (!qvtest::InScreens(qvtest::Screens::Two))
        return;
    auto& d = dialog();
    d.CheckBox_Activate->setChecked(true);
    d.setDisplayModeIndex(1);

    // A No answer first: the box asks a Yes/No question and describes the test environment's
    // second screen. The controls are saved even though no test screen is shown.
    boxes_.setAnswer(qv::mbNo);
    d.Button_AutoConfiClick();
    ASSERT_EQ(boxes_.messages().size(), 1u);
    const auto& box = boxes_.messages().at(0);
    EXPECT_EQ(box.type, qv::MsgType::Confirmation);
    EXPECT_EQ(box.buttons, qv::mbYes | qv::mbNo);
    EXPECT_EQ(box.text, QStringLiteral("Es wurde ein Zweitbildschirm erkannt.\r\n\r\nMonitornummer: 2\r\n"
                                       "Koordinatenursprung: 1024 px, 0 px\r\nAuflösung: 800 x 600 px\r\n\r\n"
                                       "Soll ein Testbild auf dem zweiten Bildschirm angezeigt werden?"));
    EXPECT_FALSE(clock_->isVisible());
    // the controls are taken and saved either way
    EXPECT_EQ(qvtest::ReadFile(fileName()), Bytes(Settings(true, 1, 0, 1)));

    // With Yes, the clock opens in test mode over the whole second screen.
    boxes_.setAnswer(qv::mbYes);
    d.Button_AutoConfiClick();
    EXPECT_TRUE(clock_->isVisible());
    EXPECT_EQ(clock_->geometry(), qvtest::kSecondScreen);
    EXPECT_EQ(clock_->Label_Clock->text(), QStringLiteral("Bitte warten Sie 5 Sekunden"));
    EXPECT_TRUE(clock_->TestMode);
}

TEST_F(ScreenOptionsTest, ThreeMonitorsWarnAndTheDialogStaysOpen)
{
    if (!qvtest::InScreens(qvtest::Screens::Three))
        return;
    const QString many = QStringLiteral("Es sind mehr als zwei Anzeigegeräte angeschlossen.");
    ASSERT_TRUE(qvtest::WriteFile(fileName(), Bytes(Settings(false, 1, 0, 1))));
    auto& d = dialog();
    d.show();
    d.CheckBox_Activate->setChecked(true);
    // With three monitors and the option on, OK warns, leaves the dialog open and writes nothing
    // to the file.
    d.Button_OKClick();
    EXPECT_EQ(boxes_.texts(), QStringList{many});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(qvtest::ReadFile(fileName()), Bytes(Settings(false, 1, 0, 1)));

    boxes_.clear();
    d.Button_AutoConfiClick();
    EXPECT_EQ(boxes_.texts(), QStringList{many});
    EXPECT_FALSE(clock_->isVisible());

    // switched off, OK closes as usual
    d.CheckBox_Activate->setChecked(false);
    d.Button_OKClick();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

} // namespace
