// The measurement settings: their app.ini keys and defaults, and the dialog
// "Setup" with its socket, distance and option rules and its layout.
#include "app/measurement_settings.h"
#include "styled/labels.h"
#include "platform/exceptions.h"
#include "tests/common/hostile_files.h"
#include "tests/common/testenv.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    // The dialog is made first, then ReadIni fills values and the dialog's boxes from app.ini in
    // the scoped data folder, where no file exists until a test writes one.
    void SetUp() override
    {
        dlg = std::make_unique<TSettingsDialog>(values);
        settings::ReadIni(values, dlg.get());
    }

    // app.ini with these lines in "Sonstiges", then the values read.
    void UseIni(const QByteArray& lines)
    {
        // The whole file is replaced: only the section header and the given lines remain.
        ASSERT_TRUE(qvtest::WriteFile(settings::IniFileName(), "[Sonstiges]\n" + lines));
        settings::ReadIni(values, dlg.get());
    }

    void Open()
    {
        dlg->show();
        dlg->activateWindow();
        // Asserted, so focus-dependent steps start with the dialog active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }

    // A real mouse click at the button's centre, so the button's own handlers run as they would
    // for a user.
    static void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }

    // Moves the focus the way Tab or a click would.
    static void FocusOn(QWidget* w) { w->setFocus(Qt::TabFocusReason); }

    // Runs the settings action; `inside` acts on the open dialog.
    bool RunSetup(std::function<void()> inside)
    {
        // A zero timer fires only once an event loop runs, which here happens while ExecuteSetup
        // has the dialog open; RunSetup returns ExecuteSetup's result.
        QTimer::singleShot(0, dlg.get(), [inside] { inside(); });
        return settings::ExecuteSetup(values, dlg.get());
    }

    std::vector<bool> SocketBoxesEnabled() const
    {
        std::vector<bool> v;
        for (int k = 1; k <= 6; ++k)
            v.push_back(dlg->SocketBox(k)->isEnabled());
        return v;
    }

    qvtest::ScopedDataDir dir;
    qvtest::MessageRecorder rec;
    TMeasurementSettings values;
    std::unique_ptr<TSettingsDialog> dlg;
};

} // namespace

TEST(Settings, HighestSocketInUse)
{
    struct Case { int config; int socket; };
    // The socket is the highest set bit among bits 0 to 5, counted from 1, and bit 7 is ignored:
    // 13 gives 4, 141 (128+13) gives 4, 64 gives 6 and 255 gives 6.
    const Case cases[] = {{0, 0}, {128, 0}, {1, 1}, {129, 1}, {2, 2}, {130, 2}, {3, 2}, {7, 3}, {15, 4},
                          {31, 5}, {63, 6}, {13, 4}, {141, 4}, {64, 6}, {127, 6}, {255, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(settings::HighestSocket(static_cast<uint8_t>(c.config)), c.socket) << c.config;
}

TEST_F(SettingsDialogTest, WithoutAppIniTheDefaultsHoldAndTheFirstWriteStoresAllElevenKeys)
{
    ASSERT_FALSE(QFile::exists(settings::IniFileName()));
    // 130 is socket 2 (bit 1) plus the start flap (bit 7, 128).
    EXPECT_EQ(values.Config, 130);
    EXPECT_EQ((std::vector<int>{values.Distanz1, values.Distanz2, values.Distanz3, values.Distanz4, values.Distanz5}),
              (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_EQ(values.PlausMin, 400);
    EXPECT_EQ(values.Valid, 1);
    EXPECT_EQ(values.ManualActivation, 0);
    EXPECT_FALSE(values.Wettkampf);

    // The first write stores exactly eleven keys in this order, each line ending in a bare
    // newline.
    settings::WriteIniFile(values);
    EXPECT_EQ(qvtest::ReadFile(settings::IniFileName()),
              QByteArray("[Sonstiges]\nConfig=130\nDistanz1=10\nDistanz2=20\nDistanz3=30\nDistanz4=40\nDistanz5=50\n"
                         "FirstStart=1\nWettkampf=0\nmanuell=0\nValid=1\nPlausMin=400\n"));
}

// A disk that fills in the middle of the save: the file holds all the old
// values, never some of the new ones, and the message says which values the
// program goes on with. The new file is one byte longer than the old one,
// and the disk has room for the old size only; each single key's change
// but the last would still fit.
TEST_F(SettingsDialogTest, AFullDiskLeavesTheOldFileWholeAndTheMessageNamesTheValuesInUse)
{
    // The old file uses CRLF and holds a second section, [Andere], which each save must keep.
    const QByteArray old = "[Sonstiges]\r\nConfig=130\r\nDistanz1=10\r\nDistanz2=20\r\nDistanz3=30\r\nDistanz4=40\r\n"
                           "Distanz5=50\r\nFirstStart=1\r\nWettkampf=0\r\nmanuell=0\r\nValid=1\r\nPlausMin=400\r\n"
                           "[Andere]\r\nSchluessel=bleibt\r\n";
    ASSERT_TRUE(qvtest::WriteFile(settings::IniFileName(), old));
    settings::ReadIni(values, dlg.get());
    values.Config = 7;          // two bytes shorter
    values.Distanz1 = 1000;     // two bytes longer
    values.PlausMin = 4000;     // one byte longer
    {
        // The disk's room is the old file's size, one byte short of the new file.
        qvtest::FullDisk full(static_cast<rlim_t>(old.size()));
        EXPECT_FALSE(settings::SaveIniFile(values));
    }
    EXPECT_EQ(qvtest::ReadFile(settings::IniFileName()), old);
    // Only app.ini is left, with no temporary or hidden file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("app.ini")});
    ASSERT_EQ(rec.texts().size(), 1);
    const QString m = rec.texts().front();
    EXPECT_TRUE(m.startsWith(QStringLiteral("Speichern der Einstellungen schlug fehl!"))) << m.toStdString();
    // The values in use: Config 7 gives sockets 1 to 3 with no flap, Distanz1 1000, and PlausMin
    // 4000 shown as Sperrung.
    EXPECT_TRUE(m.contains(QStringLiteral("Die Datei bleibt unverändert. Bis zum Ende des Programms gelten: "
                                          "Buchsen 1, 2, 3 ohne Startklappe; Distanzen 1000, 20, 30, 40, 50 m; "
                                          "Sperrung 4000 ms; Wettkampf aus; manuell aktivieren aus.")))
        << m.toStdString();

    // with room on the disk the same save writes every key in one go
    EXPECT_TRUE(settings::SaveIniFile(values));
    QByteArray now = old;
    // Only the three changed lines differ; the CRLF endings and [Andere] stay, and the \r anchors
    // Distanz1's match to the whole value.
    now.replace("Config=130", "Config=7").replace("Distanz1=10\r", "Distanz1=1000\r").replace("PlausMin=400", "PlausMin=4000");
    EXPECT_EQ(qvtest::ReadFile(settings::IniFileName()), now);
}

TEST_F(SettingsDialogTest, ReadingTakesLowBytesAndNonZeroBooleansAndSetsTheOptionBoxes)
{
    // Worked: Config 515 = 2·256+3 gives 3, Valid 510 gives 254, manuell 5 gives 1, Wettkampf -1
    // gives true, "12abc" leaves PlausMin at 400, and FirstStart 7 is kept whole.
    UseIni("Config=515\nValid=510\nmanuell=5\nWettkampf=-1\nDistanz4=400\nPlausMin=12abc\nFirstStart=7\n");
    EXPECT_EQ(values.Config, 3);
    EXPECT_EQ(values.Valid, 254);
    EXPECT_EQ(values.ManualActivation, 1);
    EXPECT_TRUE(values.Wettkampf);
    EXPECT_TRUE(dlg->ManualActivationBox->isChecked());
    EXPECT_TRUE(dlg->CompetitionBox->isChecked());
    EXPECT_EQ(values.Distanz4, 400);
    EXPECT_EQ(values.PlausMin, 400);
    EXPECT_EQ(values.FirstStart, 7);
}

TEST_F(SettingsDialogTest, LoadSetupShowsTheValues)
{
    // Config 7 is sockets 1 to 3; Distanz k is shown in Pos(k+1), so Distanz1 in Pos(2) and
    // Distanz5 in Pos(6).
    UseIni("Config=7\nDistanz1=11\nDistanz2=22\nDistanz5=55\nPlausMin=250\n");
    Open();
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(dlg->SocketBox(k)->isChecked(), k <= 3) << k;
    EXPECT_FALSE(dlg->StartFlapBox->isChecked());
    EXPECT_EQ(dlg->Pos(2)->text(), QStringLiteral("11"));
    EXPECT_EQ(dlg->Pos(3)->text(), QStringLiteral("22"));
    EXPECT_EQ(dlg->Pos(6)->text(), QStringLiteral("55"));
    EXPECT_EQ(dlg->LockTimeEdit->text(), QStringLiteral("250"));
    // Only the highest socket in use and the next one can change.
    EXPECT_EQ(SocketBoxesEnabled(), (std::vector<bool>{false, false, true, true, false, false}));
    EXPECT_TRUE(dlg->OKButton->isEnabled());
    EXPECT_FALSE(dlg->Pos(1)->isVisible());
}

TEST_F(SettingsDialogTest, StartFlapWithSocketOneAloneIsRefused)
{
    Open();  // default 130: socket 2 and the start flap
    // Socket 2 off leaves only the flap, 128, and OK stays on; then socket 1 gives 129, which the
    // title shows, and OK goes off.
    Click(dlg->SocketBox(2));
    EXPECT_EQ(values.Config, 128);
    EXPECT_TRUE(dlg->OKButton->isEnabled());
    Click(dlg->SocketBox(1));
    EXPECT_EQ(values.Config, 129);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Setup ( 129 ) "));
    EXPECT_FALSE(dlg->OKButton->isEnabled());
    Click(dlg->SocketBox(1));
    EXPECT_EQ(values.Config, 128);
    EXPECT_TRUE(dlg->OKButton->isEnabled());
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Setup ( 128 ) "));
}

TEST_F(SettingsDialogTest, NoSocketAtAllDisablesOK)
{
    // Socket 1 alone is 1; switching it off gives 0 and disables OK, and the flap then gives 128
    // and enables OK again.
    UseIni("Config=1\n");
    Open();
    EXPECT_TRUE(dlg->OKButton->isEnabled());
    EXPECT_TRUE(dlg->ManualActivationBox->isEnabled());
    Click(dlg->SocketBox(1));
    EXPECT_EQ(values.Config, 0);
    EXPECT_FALSE(dlg->OKButton->isEnabled());
    Click(dlg->StartFlapBox);
    EXPECT_EQ(values.Config, 128);
    EXPECT_TRUE(dlg->OKButton->isEnabled());
    // Manual activation belongs to the rounds configurations only.
    EXPECT_FALSE(dlg->ManualActivationBox->isEnabled());
}

TEST_F(SettingsDialogTest, SocketsGoOnInOrderAndOffFromTheTop)
{
    UseIni("Config=0\n");
    Open();
    // Each socket can be switched on once the one before it is on, giving 63, bits 0 to 5.
    for (int k = 1; k <= 6; ++k) {
        ASSERT_TRUE(dlg->SocketBox(k)->isEnabled()) << k;
        Click(dlg->SocketBox(k));
    }
    EXPECT_EQ(values.Config, 63);
    EXPECT_EQ(SocketBoxesEnabled(), (std::vector<bool>{false, false, false, false, false, true}));
    for (int k = 3; k <= 6; ++k)
        EXPECT_TRUE(dlg->Pos(k)->isEnabled()) << k;
    // Switching off from the top, 6 then 5, gives 15; now 4 may go off and 5 on again.
    Click(dlg->SocketBox(6));
    Click(dlg->SocketBox(5));
    EXPECT_EQ(values.Config, 15);
    EXPECT_EQ(SocketBoxesEnabled(), (std::vector<bool>{false, false, false, true, true, false}));
    EXPECT_FALSE(dlg->Pos(5)->isEnabled());
    EXPECT_FALSE(dlg->Pos(6)->isEnabled());
    EXPECT_FALSE(dlg->DLS(5)->isEnabled());
}

TEST_F(SettingsDialogTest, AtMostSixChannels)
{
    UseIni("Config=15\n");
    Open();
    // Config 15 uses sockets 1 to 4, and a double barrier counts two channels.
    Click(dlg->DLS(1));
    Click(dlg->DLS(2));
    EXPECT_TRUE(dlg->OKButton->isEnabled());  // 2 + 2 + 1 + 1
    Click(dlg->DLS(3));
    EXPECT_FALSE(dlg->OKButton->isEnabled());  // seven
    // Switching socket 4 off clears its double barrier and frees a channel.
    Click(dlg->DLS(4));
    Click(dlg->SocketBox(4));
    EXPECT_FALSE(dlg->DLS(4)->isChecked());
    EXPECT_TRUE(dlg->OKButton->isEnabled());  // 2 + 2 + 2
}

TEST_F(SettingsDialogTest, DistanceEditsTakeDigitsOnlyAndBeepAtTheRest)
{
    Open();
    QLineEdit* e = dlg->Pos(2);
    FocusOn(e);
    // The cursor goes to the end without a selection, so keys append to "10".
    e->end(false);
    for (char c : {'a', '-', ' ', '.'})
        QTest::keyClick(e, c);
    QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e->text(), QStringLiteral("10"));
    EXPECT_EQ(rec.beeps(), 5);
    // 5, two Backspaces and 7 turn "10" into "105", then "1", then "17"; digits and Backspace do
    // not beep.
    QTest::keyClick(e, '5');
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClick(e, '7');
    EXPECT_EQ(e->text(), QStringLiteral("17"));
    EXPECT_EQ(rec.beeps(), 5);
}

TEST_F(SettingsDialogTest, LeavingADistanceEditTakesItsValueOrRestoresAnEmptyOne)
{
    UseIni("Config=7\nDistanz2=22\n");
    Open();
    struct Case { const char* typed; const char* shown; int value; };
    // Empty or zero input restores 22, "35" is taken, an 11-digit number beyond int keeps 35, and
    // "abc" keeps 35, all without a message.
    const Case cases[] = {{"", "22", 22}, {"0", "22", 22}, {"000", "22", 22}, {"35", "35", 35},
                          {"99999999999", "35", 35}, {"abc", "35", 35}};
    for (const auto& c : cases) {
        QLineEdit* e = dlg->Pos(3);
        FocusOn(e);
        e->setText(QString::fromLatin1(c.typed));  // as a paste would
        FocusOn(dlg->LockTimeEdit);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(values.Distanz2, c.value) << c.typed;
    }
    EXPECT_TRUE(rec.messages().empty());
}

TEST_F(SettingsDialogTest, EnteringADistanceEditWithoutAnIntegerReportsTheConversionError)
{
    Open();
    // "1O" ends in a letter O; entering the edit reports the conversion error and Distanz1 stays
    // 10.
    dlg->Pos(2)->setText(QStringLiteral("1O"));
    FocusOn(dlg->Pos(2));
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("'1O' ist kein gültiger Integerwert")});
    EXPECT_EQ(values.Distanz1, 10);
}

TEST_F(SettingsDialogTest, CompetitionPresetLocksTheSockets)
{
    UseIni("Config=2\n");
    Open();
    Click(dlg->CompetitionBox);
    // The preset turns Config 2 into 13, bits 0, 2 and 3, and locks every socket box and distances
    // 2 to 6; the flap then adds 128, giving 141.
    EXPECT_EQ(values.Config, 13);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Setup ( 13 ) "));
    EXPECT_TRUE(values.Wettkampf);
    EXPECT_EQ(SocketBoxesEnabled(), std::vector<bool>(6, false));
    for (int k = 2; k <= 6; ++k)
        EXPECT_FALSE(dlg->Pos(k)->isEnabled()) << k;
    EXPECT_TRUE(dlg->StartFlapBox->isEnabled());
    Click(dlg->StartFlapBox);
    EXPECT_EQ(values.Config, 141);
    EXPECT_TRUE(dlg->OKButton->isEnabled());

    // Off again: socket 1 alone is left and the first distance can be edited again.
    Click(dlg->StartFlapBox);
    Click(dlg->CompetitionBox);
    // With the flap off, leaving the preset gives Config 1, socket 1 alone.
    EXPECT_EQ(values.Config, 1);
    EXPECT_FALSE(values.Wettkampf);
    EXPECT_EQ(SocketBoxesEnabled(), (std::vector<bool>{true, true, false, false, false, false}));
    EXPECT_TRUE(dlg->Pos(2)->isEnabled());
    EXPECT_TRUE(dlg->ManualActivationBox->isEnabled());
}

TEST_F(SettingsDialogTest, ReopeningInCompetitionModeKeepsTheLock)
{
    // Config 141 with Wettkampf=1 from the file must lock the sockets again when the dialog opens.
    UseIni("Config=141\nWettkampf=1\n");
    Open();
    EXPECT_EQ(SocketBoxesEnabled(), std::vector<bool>(6, false));
    EXPECT_FALSE(dlg->Pos(5)->isEnabled());
}

TEST_F(SettingsDialogTest, OKTakesTheLockTimeAndWritesTheFile)
{
    UseIni("Config=2\n");
    const bool ok = RunSetup([this] {
        Click(dlg->SocketBox(3));
        dlg->LockTimeEdit->setText(QStringLiteral("250"));
        Click(dlg->ManualActivationBox);  // disabled: 6 >= 2
        Click(dlg->OKButton);
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(values.PlausMin, 250);
    // Config 2 plus socket 3 (value 4) is 6; manuell stays 0 because its box was disabled.
    EXPECT_EQ(qvtest::ReadFile(settings::IniFileName()),
              QByteArray("[Sonstiges]\nConfig=6\nDistanz1=10\nDistanz2=20\nDistanz3=30\nDistanz4=40\nDistanz5=50\n"
                         "FirstStart=1\nWettkampf=0\nmanuell=0\nValid=1\nPlausMin=250\n"));
}

TEST_F(SettingsDialogTest, OKThatCannotSaveSaysSoAndIsNoSuccess)
{
    QStringList skipped;
    // All bad targets run in one test; unavailable ones are gathered and reported as one skip
    // after the others are checked.
    for (qvtest::BadTarget t : qvtest::AllBadTargets()) {
        if (const QString why = qvtest::BadTargetMissing(t); !why.isEmpty()) {
            skipped << QString::fromLatin1(qvtest::BadTargetName(t)) + QStringLiteral(": ") + why;
            continue;
        }
        // The recorder is cleared for each target, so the count of one belongs to that target.
        rec.clear();
        const bool ok = qvtest::SaveAgainst(t, settings::IniFileName(), [this] {
            return RunSetup([this] {
                dlg->LockTimeEdit->setText(QStringLiteral("250"));
                Click(dlg->OKButton);
            });
        });
        EXPECT_FALSE(ok) << qvtest::BadTargetName(t);
        ASSERT_EQ(rec.texts().size(), 1) << qvtest::BadTargetName(t);
        EXPECT_TRUE(rec.texts().front().startsWith(QStringLiteral("Speichern der Einstellungen schlug fehl!")));
        EXPECT_TRUE(rec.texts().front().contains(settings::IniFileName())) << rec.texts().front().toStdString();
        // the values chosen still hold for this run of the program
        EXPECT_EQ(values.PlausMin, 250) << qvtest::BadTargetName(t);
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.join(QStringLiteral("; ")).toStdString();
}

TEST_F(SettingsDialogTest, EnterInADistanceEditKeepsWhatWasTyped)
{
    // Return in the edit closes the dialog with "35" kept in Distanz1, and reading the file again
    // gives 35, so it was saved.
    RunSetup([this] {
        QLineEdit* e = dlg->Pos(2);
        FocusOn(e);
        e->selectAll();
        QTest::keyClicks(e, "35");
        QTest::keyClick(e, Qt::Key_Return);
    });
    EXPECT_EQ(values.Distanz1, 35);
    settings::ReadIni(values, dlg.get());
    EXPECT_EQ(values.Distanz1, 35);
}

TEST_F(SettingsDialogTest, CancelRestoresEverythingFromTheFile)
{
    // The file gives Config 130 and Distanz1 15, the values Cancel must bring back.
    UseIni("Config=130\nDistanz1=15\nmanuell=0\n");
    const QByteArray before = qvtest::ReadFile(settings::IniFileName());
    const bool ok = RunSetup([this] {
        Click(dlg->CompetitionBox);
        FocusOn(dlg->Pos(2));
        dlg->Pos(2)->setText(QStringLiteral("77"));
        FocusOn(dlg->LockTimeEdit);
        Click(dlg->CancelButton);
    });
    EXPECT_FALSE(ok);
    // Cancel returns false, reloads the values from the file, unchecks the preset and leaves the
    // file's bytes unchanged.
    EXPECT_EQ(values.Config, 130);
    EXPECT_EQ(values.Distanz1, 15);
    EXPECT_FALSE(values.Wettkampf);
    EXPECT_FALSE(dlg->CompetitionBox->isChecked());
    EXPECT_EQ(qvtest::ReadFile(settings::IniFileName()), before);

    // Shown again, the dialog follows the file, not the cancelled clicks.
    RunSetup([this] {
        EXPECT_EQ(dlg->Pos(2)->text(), QStringLiteral("15"));
        EXPECT_TRUE(dlg->SocketBox(2)->isChecked());
        EXPECT_FALSE(dlg->SocketBox(3)->isChecked());
        EXPECT_TRUE(dlg->SocketBox(3)->isEnabled());
        EXPECT_TRUE(dlg->Pos(2)->isEnabled());
        // Escape cancels this second run, so Config stays 130.
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
    });
    EXPECT_EQ(values.Config, 130);
}

TEST_F(SettingsDialogTest, ALockTimeThatIsNoIntegerWritesNothing)
{
    UseIni("Config=130\n");
    const QByteArray before = qvtest::ReadFile(settings::IniFileName());
    // Each text is no integer: empty, "4O0" with a letter O, and " 400 " with spaces; OK throws
    // EConvertError out of RunSetup.
    for (const char* text : {"", "4O0", " 400 "}) {
        try {
            RunSetup([this, text] {
                Click(dlg->SocketBox(3));
                dlg->LockTimeEdit->setText(QString::fromLatin1(text));
                Click(dlg->OKButton);
            });
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const qv::EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' ist kein gültiger Integerwert").arg(QString::fromLatin1(text)));
        }
        EXPECT_EQ(qvtest::ReadFile(settings::IniFileName()), before);
        // 130 plus socket 3 (value 4) is 134; ReadIni then restores the values before the next
        // text.
        EXPECT_EQ(values.Config, 134);  // what the dialog changed stays in memory
        settings::ReadIni(values, dlg.get());
    }
}

TEST_F(SettingsDialogTest, PicturesFollowTheSockets)
{
    auto shows = [this](int picture, int index) {
        // A picture matches when its pixmap equals, as an image, the picture set's image with that
        // index.
        return dlg->Image(picture)->pixmap().toImage() == dlg->Pictures.Image(index).toImage();
    };
    Open();  // 130
    EXPECT_TRUE(shows(1, TSocketPictures::StartFlap));
    EXPECT_TRUE(shows(2, TSocketPictures::SocketInUse));
    EXPECT_TRUE(shows(3, TSocketPictures::SocketFree));
    Click(dlg->StartFlapBox);
    EXPECT_TRUE(shows(1, TSocketPictures::SocketFree));  // socket 1 is not in use
    Click(dlg->SocketBox(3));
    EXPECT_TRUE(shows(3, TSocketPictures::SocketInUse));
    // Picture 3 fills its own background.
    EXPECT_TRUE(dlg->Image(3)->autoFillBackground());
}

TEST_F(SettingsDialogTest, DamagedAppIniGivesDefaultsAndTheDialogStillOpens)
{
    // The 4096 bytes come from a fixed formula, so every run writes the same junk.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 131 + 7) % 256);
    // Junk, then a [Sonstiges] section with bare CR line ends, Distanz3 given a non-ASCII byte,
    // and a line of 1 MiB of 'z': Config 255 is read, and Distanz3 falls back to 30.
    ASSERT_TRUE(qvtest::WriteFile(settings::IniFileName(), junk + "\r\n[Sonstiges]\rConfig=255\rDistanz3=\xff\r" + QByteArray(1 << 20, 'z') + "\r"));
    settings::ReadIni(values, dlg.get());
    EXPECT_EQ(values.Config, 255);  // bit 6 set: no such socket
    EXPECT_EQ(values.Distanz3, 30);
    Open();
    EXPECT_TRUE(dlg->isVisible());
    settings::WriteIniFile(values);
    const QByteArray after = qvtest::ReadFile(settings::IniFileName());
    // Writing keeps the junk at the start of the file, and reading it back gives the defaults
    // again.
    EXPECT_TRUE(after.startsWith(junk));
    settings::ReadIni(values, dlg.get());
    EXPECT_EQ(values.Distanz3, 30);
    EXPECT_EQ(values.PlausMin, 400);
}

TEST_F(SettingsDialogTest, LayoutIsReadableAndNothingOverlaps)
{
    UseIni("Config=15\n");
    Open();
    const QRect client = dlg->rect();
    // The width is slot 6's right edge plus 1 plus a 20-pixel margin; Cancel ends 5 pixels before
    // OK, which ends where the options box ends.
    EXPECT_EQ(dlg->width(), dlg->Slot(6)->geometry().right() + 1 + 20);
    EXPECT_EQ(dlg->OKButton->geometry().right(), dlg->GroupBoxOptionen->geometry().right());
    EXPECT_EQ(dlg->CancelButton->geometry().right() + 1 + 5, dlg->OKButton->x());
    // Siblings must not overlap, except the socket check boxes that sit on
    // the top end of their captions.
    const auto children = [](QWidget* parent) {
        // Only visible child widgets count.
        std::vector<QWidget*> v;
        for (QObject* o : parent->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible())
                v.push_back(w);
        return v;
    };
    for (QWidget* parent : {static_cast<QWidget*>(dlg.get()), static_cast<QWidget*>(dlg->GroupBoxTyp),
                            static_cast<QWidget*>(dlg->GroupBoxDistanz), static_cast<QWidget*>(dlg->GroupBoxOptionen)}) {
        const auto kids = children(parent);
        for (QWidget* w : kids) {
            // Every child lies inside its parent; text labels and text buttons are at least as
            // wide as their size hint, so no text is cut.
            EXPECT_TRUE(parent->rect().contains(w->geometry())) << w->objectName().toStdString();
            if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull()) {
                EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
            }
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            }
            for (QWidget* o : kids) {
                if (o == w || !w->geometry().intersects(o->geometry()))
                    continue;
                const bool boxOnCaption = (qobject_cast<QCheckBox*>(w) && qobject_cast<TStyLabel*>(o))
                                          || (qobject_cast<QCheckBox*>(o) && qobject_cast<TStyLabel*>(w));
                EXPECT_TRUE(boxOnCaption) << w->objectName().toStdString() << " overlaps " << o->objectName().toStdString();
            }
        }
    }
    // Vertical captions: the text fits below the check box on top.
    for (TStyLabel* c : {dlg->Slot(1), dlg->StartFlapCaption}) {
        // The caption's text advance plus a check box's height plus 4 must fit in the label's
        // height.
        const int textLength = QFontMetrics(c->font()).horizontalAdvance(c->Caption());
        EXPECT_LE(textLength + dlg->SocketBox(1)->height() + 4, c->height()) << c->Caption().toStdString();
    }
    EXPECT_TRUE(client.contains(dlg->OKButton->geometry()));
    // pictures for a look at them, only where asked for
    const bool shots = !qvtest::ScreenshotPath(QString()).isEmpty();
    if (shots)
        EXPECT_TRUE(dlg->grab().save(qvtest::ScreenshotPath(QStringLiteral("setup.png"))));
    // The flap is clicked so the second picture shows the dialog with it switched.
    Click(dlg->StartFlapBox);
    if (shots)
        EXPECT_TRUE(dlg->grab().save(qvtest::ScreenshotPath(QStringLiteral("setup-startflap.png"))));
}
