// The main window as a user meets it: start-up on a fresh data folder, the
// athlete editor, the group filter, the deletions, the run grid's colours,
// and closing during a run.
#include "app/no_run_frame.h"
#include "app/about_form.h"
#include "styled/about_dialog.h"
#include "styled/labels.h"
#include "styled/system_info.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/athlete_editor.h"
#include "app/measurement_settings.h"
#include "platform/adapter_driver.h"
#include "platform/db_engine.h"
#include "platform/format.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"
#include "tests/app/main_window_fixture.h"
#include "platform/simulated_device.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using qv::TQuery;

TEST_F(MainWindowTest, StartUpOnAnEmptyDataFolder)
{
    // The table files are removed only after DetachAll, so the start-up below meets a folder
    // without the three tables and must create all of them.
    qv::Database::ForFolder(folder).DetachAll();
    for (const char* f : {"sportler.db", "units.db", "BGruppen.db"})
        QFile::remove(folder + QString::fromLatin1(f));
    // app.ini must be absent as well, so FirstStart=1 below shows that start-up wrote a fresh
    // file.
    ASSERT_FALSE(QFile::exists(folder + "app.ini"));
    Show();
    for (const char* f : {"sportler.db", "units.db", "BGruppen.db", "app.ini"})
        EXPECT_TRUE(QFile::exists(folder + QString::fromLatin1(f))) << f;
    QFile ini(folder + "app.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("FirstStart=1")));
    // With no athlete at all, the no-run frame is shown and start, change and delete are all
    // disabled.
    EXPECT_TRUE(form->Frames.NoRun->isVisibleTo(form));
    EXPECT_FALSE(form->StartButton->isEnabled());
    EXPECT_FALSE(form->Actions.ChangeAthlete->isEnabled());
    EXPECT_FALSE(form->Actions.DeleteAthlete->isEnabled());
    // the grids' popups carry the actions' own captions and follow their state
    ASSERT_EQ(form->AthleteGrid->actions().size(), 1);
    EXPECT_EQ(form->AthleteGrid->actions()[0]->text(), QStringLiteral("Sportler löschen"));
    EXPECT_FALSE(form->AthleteGrid->actions()[0]->isEnabled());
    ASSERT_EQ(form->RunGrid->actions().size(), 2);
    EXPECT_EQ(form->RunGrid->actions()[0]->text(), QStringLiteral("Alle Messungen löschen"));
    EXPECT_EQ(form->RunGrid->actions()[1]->text(), QStringLiteral("aktuelle Messung löschen"));
    // With an empty BGruppen table the filter holds only the entry "alle".
    EXPECT_EQ(form->GroupFilter->count(), 1);
    EXPECT_EQ(form->GroupFilter->currentText(), QStringLiteral("alle"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorvelstange"));
}

TEST_F(MainWindowTest, OkFollowsTheKeyBeforeIt)
{
    Show();
    // Both flags start opposite to what is expected, so a lambda that never ran fails both checks.
    bool afterFirstLetter = true, afterSecondLetter = false;
    WithEditor(form->Actions.NewAthlete, [&] {
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Sportler - Neu"));
        QTest::keyClicks(editor->NameEdit, QStringLiteral("Muster"));
        QTest::keyClick(editor->FirstNameEdit, Qt::Key_E);
        afterFirstLetter = editor->OKButton->isEnabled();
        QTest::keyClick(editor->FirstNameEdit, Qt::Key_V);
        afterSecondLetter = editor->OKButton->isEnabled();
    });
    EXPECT_FALSE(afterFirstLetter);
    EXPECT_TRUE(afterSecondLetter);
}

TEST_F(MainWindowTest, NewAthleteIsStoredAndThePreviousOneSelectedAgain)
{
    // One group and one athlete; Show selects Alt, the only athlete, as the assertion confirms.
    Exec("insert into BGruppen (Bezeichnung) values ('Sprint')");
    Exec("insert into sportler (Name, Vorname, Geschl) values ('Alt', 'Anna', 1)");
    Show();
    ASSERT_EQ(Athletes()->FieldByName("Name")->AsString(), QStringLiteral("Alt"));
    WithEditor(form->Actions.NewAthlete, [&] {
        editor->NameEdit->setText(QStringLiteral("Neu"));
        editor->FirstNameEdit->setText(QStringLiteral("Nina"));
        editor->BirthDateEdit->setText(QStringLiteral("02.03.1999"));
        editor->SexList->setCurrentIndex(1);
        editor->GroupList->setCurrentIndex(editor->GroupList->findText(QStringLiteral("Sprint")));
        // done(1) closes the editor with result 1, which the window takes as OK and then stores
        // the record.
        editor->done(1);
    });
    EXPECT_EQ(Athletes()->RecordCount(), 2);
    // After storing, the cursor is back on the athlete selected before the editor opened, so
    // Locate is needed to reach the new record.
    EXPECT_EQ(Athletes()->FieldByName("Name")->AsString(), QStringLiteral("Alt")) << "the previous athlete again";
    ASSERT_TRUE(Athletes()->Locate(QStringLiteral("Name"), QStringLiteral("Neu")));
    EXPECT_EQ(Athletes()->FieldByName("Geb")->AsString(), QStringLiteral("02.03.1999"));
    EXPECT_EQ(Athletes()->FieldByName("Geschl")->AsInteger(), 1);
    // GruppeF gives the group's name, while Gruppe holds its key, as the next test reads.
    EXPECT_EQ(Athletes()->FieldByName("GruppeF")->AsString(), QStringLiteral("Sprint"));
}

TEST_F(MainWindowTest, ChangingToAlleKeepsTheOldGroup)
{
    Exec("insert into BGruppen (Bezeichnung) values ('Sprint')");
    Exec("insert into sportler (Name, Vorname, Geschl, Gruppe) values ('Alt', 'Anna', 1, 1)");
    Show();
    WithEditor(form->Actions.ChangeAthlete, [&] {
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Sportler - Ändern"));
        EXPECT_EQ(editor->GroupList->currentText(), QStringLiteral("Sprint"));
        // Index 0 is no group, so saving keeps the stored key 1 instead of clearing it.
        editor->GroupList->setCurrentIndex(0);  // "alle"
        editor->FirstNameEdit->setText(QStringLiteral("Anne"));
        editor->done(1);
    });
    EXPECT_EQ(Athletes()->FieldByName("Vorname")->AsString(), QStringLiteral("Anne"));
    EXPECT_EQ(Athletes()->FieldByName("Gruppe")->AsInteger(), 1);
}

TEST_F(MainWindowTest, ImpossibleDateIsRefused)
{
    Show();
    // The recorder is made before the editor opens so it catches the box that CheckBirthDate
    // shows.
    qvtest::MessageRecorder rec;
    WithEditor(form->Actions.NewAthlete, [&] {
        // February 2001 has no 31st day; CheckBirthDate clears the edit and reports it with
        // exactly one message.
        editor->BirthDateEdit->setText(QStringLiteral("31.02.2001"));
        editor->CheckBirthDate();
        EXPECT_TRUE(editor->BirthDateEdit->text().isEmpty());
    });
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Kein gültiges Datum")});
}

TEST_F(MainWindowTest, PlusAddsAGroupAndSelectsIt)
{
    Show();
    // The hook stands in for the user at the group prompt: it checks caption and prompt, fills in
    // "Ausdauer" and returns true as if confirmed.
    qv::SetInputHook([](const QString& caption, const QString& prompt, QString& value) {
        EXPECT_EQ(caption, QStringLiteral("Neue Gruppe"));
        EXPECT_EQ(prompt, QStringLiteral("Bezeichnung"));
        value = QStringLiteral("Ausdauer");
        return true;
    });
    WithEditor(form->Actions.NewAthlete, [&] {
        editor->AddGroup();
        EXPECT_EQ(editor->GroupList->currentText(), QStringLiteral("Ausdauer"));
    });
    // The hook is removed so later tests do not meet this canned answer.
    qv::SetInputHook(nullptr);
    // The window's filter gains the new group, giving 2 entries, yet keeps "alle" selected.
    EXPECT_EQ(form->GroupFilter->count(), 2);
    EXPECT_EQ(form->GroupFilter->currentText(), QStringLiteral("alle"));
}

TEST_F(MainWindowTest, GroupFilter)
{
    Exec("insert into BGruppen (Bezeichnung) values ('A')");
    Exec("insert into BGruppen (Bezeichnung) values ('B')");
    // A and B get keys 1 and 2 from the order of the inserts; Drei has no group and shows only
    // under "alle".
    Exec("insert into sportler (Name, Vorname, Gruppe) values ('Eins', 'x', 1)");
    Exec("insert into sportler (Name, Vorname, Gruppe) values ('Zwei', 'y', 2)");
    Exec("insert into sportler (Name, Vorname) values ('Drei', 'z')");
    Show();
    EXPECT_EQ(Athletes()->RecordCount(), 3);
    // Index 2 is B, so only Zwei is left; FilterByGroup is called after each change of index.
    form->GroupFilter->setCurrentIndex(2);
    form->FilterByGroup();
    EXPECT_EQ(Athletes()->RecordCount(), 1);
    EXPECT_EQ(Athletes()->FieldByName("Name")->AsString(), QStringLiteral("Zwei"));
    form->GroupFilter->setCurrentIndex(0);
    form->FilterByGroup();
    EXPECT_EQ(Athletes()->RecordCount(), 3);
}

TEST_F(MainWindowTest, GroupFilterGoesByTheGroupsKeyAfterADeletion)
{
    for (const char* g : {"A", "B", "C"})
        Exec(QStringLiteral("insert into BGruppen (Bezeichnung) values ('%1')").arg(QLatin1String(g)));
    Exec("insert into sportler (Name, Vorname, Gruppe) values ('Eins', 'x', 1)");
    Exec("insert into sportler (Name, Vorname, Gruppe) values ('Zwei', 'y', 2)");
    Exec("insert into sportler (Name, Vorname, Gruppe) values ('Drei', 'z', 3)");
    // Deleting B leaves keys 1 and 3, so C sits at list index 2 while its key is 3.
    Exec("delete from BGruppen where Bezeichnung = 'B'");
    Show();
    ASSERT_EQ(form->GroupFilter->count(), 3);
    ASSERT_EQ(form->GroupFilter->itemText(2), QStringLiteral("C"));  // the second group listed has key 3
    struct Step { Qt::Key key; const char* shown; int rows; const char* first; };
    // From "alle": Down shows A with Eins, Down shows C with Drei (going by index 2 would show
    // Zwei of the deleted group), Home returns to "alle" with all three.
    const Step steps[] = {{Qt::Key_Down, "A", 1, "Eins"}, {Qt::Key_Down, "C", 1, "Drei"}, {Qt::Key_Home, "alle", 3, "Eins"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.shown);
        QTest::keyClick(form->GroupFilter, s.key);
        ASSERT_EQ(form->GroupFilter->currentText(), QString::fromLatin1(s.shown));
        EXPECT_EQ(Athletes()->RecordCount(), s.rows);
        EXPECT_EQ(Athletes()->FieldByName("Name")->AsString(), QString::fromLatin1(s.first));
    }
}

TEST_F(MainWindowTest, DeletionsAskFirst)
{
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Exec("insert into sportler (Name, Vorname) values ('Berg', 'Ben')");
    // Three runs with Ref_ID 2, which the test treats as Berg, the second athlete inserted.
    for (int i = 0; i < 3; ++i)
        Exec("insert into units (Ref_ID, Nummer, Zeit1) values (2, 7, 'x')");
    Show();
    ASSERT_TRUE(Athletes()->Locate(QStringLiteral("Name"), QStringLiteral("Berg")));
    ASSERT_EQ(Runs()->RecordCount(), 3);
    {
        // cancelling the all-runs question still moves to the first athlete
        qvtest::MessageRecorder rec(qv::mbCancel);
        form->DeleteAllRunsOfAthlete();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Alle Daten von Berg löschen?")});
        EXPECT_EQ(Athletes()->FieldByName("Name")->AsString(), QStringLiteral("Alt"));
    }
    ASSERT_TRUE(Athletes()->Locate(QStringLiteral("Name"), QStringLiteral("Berg")));
    {
        qvtest::MessageRecorder rec(qv::mbOK);
        // With OK confirmed, one run goes: 3 becomes 2.
        form->DeleteCurrentRun();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Diesen Datensatz wirklich löschen ?")});
        EXPECT_EQ(Runs()->RecordCount(), 2);
    }
    {
        qvtest::MessageRecorder rec(qv::mbOK);
        form->DeleteAthlete();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Sportler Berg löschen?")});
    }
    EXPECT_EQ(Athletes()->RecordCount(), 1);
    // A separate query over all of units, not the run grid's athlete-bound view, shows the two
    // remaining runs were deleted with Berg rather than merely hidden.
    TQuery all(nullptr, QStringLiteral("All"));
    all.DatabaseName = folder;
    all.SQL.Add(QStringLiteral("select * from units"));
    all.Open();
    EXPECT_EQ(all.RecordCount(), 0) << "the athlete's runs go with the athlete";
}

TEST_F(MainWindowTest, RunGridColoursAZeroStageLightRed)
{
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    QString zero, two;
    // ConvertTime writes the stored text for 0.0 and 2.0; Zeit1 gets the 2.0 text and Zeit2 the
    // zero text.
    ConvertTime(3, zero, 0.0);
    ConvertTime(3, two, 2.0);
    Exec(QStringLiteral("insert into units (Ref_ID, Nummer, BA, Zeit1, Zeit2, FlZeit1) values (1, 7, 'NRM', '%1', '%2', 2.0)")
             .arg(two, zero));
    Show();
    // The resize and processEvents let the grid lay out its columns before it is grabbed.
    form->resize(1000, 700);
    QCoreApplication::processEvents();
    qv::TDBGrid* grid = form->RunGrid;
    const QImage img = grid->grab().toImage();
    auto cellColour = [&](int column) {
        // Samples row 0's cell 3 pixels above its bottom edge, mapped from viewport into grid
        // coordinates because the image is a grab of the whole grid.
        QRect r = grid->visualRect(grid->model()->index(0, column));
        QPoint p = grid->viewport()->mapTo(grid, r.center() + QPoint(0, r.height() / 2 - 3));
        return QColor(img.pixel(p));
    };
    // Column 2 holds the first stage, 4 the second and 1 BA: 0xCCFFCC for a time, 0xFFCCCC for the
    // zero stage.
    EXPECT_EQ(cellColour(2), QColor(0xCC, 0xFF, 0xCC)) << "1.Etappe with a time";
    EXPECT_EQ(cellColour(4), QColor(0xFF, 0xCC, 0xCC)) << "2.Etappe at zero";
    EXPECT_EQ(cellColour(1), QColor(0xCC, 0xFF, 0xCC)) << "BA";
}

TEST_F(MainWindowTest, ClosingDuringARunAndDiscardingItStoresNothingAndStopsTheDevice)
{
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Show();
    // Config 7 is set in the fixture's settings before the start so the run uses that
    // configuration.
    settings.Config = 7;
    form->Control.StartOrStop();
    ASSERT_TRUE(form->Running());
    dev->AdvanceClock(1.0);
    dev->PassAfterStart(0.5, 1);
    // The log is cleared after the start, so the one command expected below is what closing sends.
    dev->ClearCommandLog();
    qvtest::MessageRecorder discard(qv::mbDiscard);
    form->close();
    EXPECT_EQ(discard.messages().size(), 1u) << "asked first";
    EXPECT_FALSE(form->Running());
    EXPECT_FALSE(form->Control.PollTimer->isActive());
    EXPECT_FALSE(dev->Measuring());
    // Exactly one command, Q followed by a zero byte; the explicit length 2 keeps the NUL that a
    // plain C string would drop.
    EXPECT_EQ(dev->CommandLog(), std::vector<std::string>{std::string("Q\x00", 2)});
    EXPECT_EQ(Runs()->RecordCount(), 0);
}

// How the window comes to show no athlete.
enum class NoAthlete { EmptyTable, LastOneDeleted, GroupFilterShowsNobody };

class StartWithoutAthlete : public MainWindowTest, public ::testing::WithParamInterface<NoAthlete> {};

TEST_P(StartWithoutAthlete, EnterStartsNoRun)
{
    switch (GetParam()) {
    case NoAthlete::EmptyTable:
        Show();
        break;
    case NoAthlete::LastOneDeleted: {
        Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
        Show();
        // The recorder confirms the deletion only within this case's block.
        qvtest::MessageRecorder yes(qv::mbOK);
        form->DeleteAthlete();
        break;
    }
    case NoAthlete::GroupFilterShowsNobody:
        Exec("insert into BGruppen (Bezeichnung) values ('Leer')");
        Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
        Show();
        // Index 1 is the group Leer, which no athlete belongs to, so the filter shows nobody.
        form->GroupFilter->setCurrentIndex(1);
        form->FilterByGroup();
        break;
    }
    ASSERT_EQ(Athletes()->RecordCount(), 0);
    ASSERT_FALSE(form->StartButton->isEnabled());
    settings.Config = 7;
    // With Config set and the log cleared, any start attempt would leave a command in the log.
    dev->ClearCommandLog();
    qvtest::MessageRecorder rec;
    // The form must be the active window for the key press to reach it.
    QApplication::setActiveWindow(form);
    QTest::keyClick(form, Qt::Key_Return);
    EXPECT_FALSE(form->Running()) << "Enter follows the disabled start button";
    EXPECT_TRUE(dev->CommandLog().empty()) << "nothing goes to the device";
    EXPECT_TRUE(rec.texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(MainWindow, StartWithoutAthlete,
                         ::testing::Values(NoAthlete::EmptyTable, NoAthlete::LastOneDeleted,
                                           NoAthlete::GroupFilterShowsNobody));

TEST_F(MainWindowTest, CtrlF5ReplaysNoRunWithoutAnAthlete)
{
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    // a complete run of mode 7: the opening record, the start, gates 2 and 3
    Exec("insert into units (Ref_ID, Nummer, Datenfeld) values (1, 7, x'"
         "0a141e2832" "000000000000000000" "6400000001010d0100" "c800000001020d0200" "2c01000001040d0300')");
    Show();
    // Show loads the athlete's stored run, four records, into the control.
    ASSERT_EQ(form->Control.Run().Records.size(), 4u) << "the stored run is shown";
    {
        qvtest::MessageRecorder yes(qv::mbOK);
        // Deleting the only athlete leaves none, so the run shown before must not be replayed.
        form->DeleteAthlete();
    }
    ASSERT_FALSE(form->StartButton->isEnabled());
    settings.Config = 7;
    qvtest::MessageRecorder rec;
    QApplication::setActiveWindow(form);
    QTest::keyClick(form, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_FALSE(form->Running());
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(' ').toStdString();
}

TEST_F(MainWindowTest, StoppingARunAlwaysWorks)
{
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Show();
    settings.Config = 7;
    QApplication::setActiveWindow(form);
    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_TRUE(form->Running());
    // The start button is disabled mid-run, yet the second Return still stops the run and stores
    // it as 1 run.
    form->SetStartButtonEnabled(false);
    QTest::keyClick(form, Qt::Key_Return);
    EXPECT_FALSE(form->Running());
    EXPECT_EQ(Runs()->RecordCount(), 1);
}

TEST_F(MainWindowTest, WhatARunRefusesLooksDisabledWhileItRuns)
{
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Exec("insert into units (Ref_ID, Nummer, Zeit1) values (1, 7, 'x')");
    Show();
    settings.Config = 7;
    // Firmware is made visible so its enabled state is checked like the others'.
    form->Actions.Firmware->setVisible(true);
    // the menu entries and the grids' popup entries
    const std::vector<std::pair<QAction*, QString>> refused{
        {form->Actions.DeleteAthlete, QStringLiteral("löschen")},
        {form->Actions.DeleteAllRuns, QStringLiteral("Alle Messungen löschen")},
        {form->Actions.DeleteRun, QStringLiteral("aktuelle Messung löschen")},
        {form->Actions.Adjustment, QStringLiteral("Justierung")},
        {form->Actions.Firmware, QStringLiteral("Firmware")},
    };
    QList<QAction*> popups = form->AthleteGrid->actions() + form->RunGrid->actions();
    // Three popup actions: one on the athlete grid and two on the run grid.
    ASSERT_EQ(popups.size(), 3);
    auto expectEnabled = [&](bool on) {
        for (const auto& [action, text] : refused)
            EXPECT_EQ(action->isEnabled(), on) << text.toStdString();
        for (QAction* popup : popups)
            EXPECT_EQ(popup->isEnabled(), on) << popup->text().toStdString();
    };
    expectEnabled(true);

    QApplication::setActiveWindow(form);
    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_TRUE(form->Running());
    expectEnabled(false);
    EXPECT_TRUE(form->Actions.NewAthlete->isEnabled()) << "what a run allows stays as it was";
    // the athlete list moving under the run changes nothing
    Athletes()->First();
    expectEnabled(false);
    {
        qvtest::MessageRecorder rec;
        QTest::keyClick(form, Qt::Key_D, Qt::ControlModifier);
        EXPECT_TRUE(rec.texts().isEmpty()) << "no question about a deletion that cannot happen";
    }

    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_FALSE(form->Running());
    // Stopping stores the new run beside the one inserted, giving 2.
    EXPECT_EQ(Runs()->RecordCount(), 2);
    expectEnabled(true);
}

class DamagedTableAtStartUp : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedTableAtStartUp, NoRunIsMeasuredThatCouldNeverBeStored)
{
    const QString file = QString::fromLatin1(GetParam());
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    // The tables are detached so the file can be overwritten with bytes that are no table.
    qv::Database::ForFolder(folder).DetachAll();
    // 17 bytes repeated 256 times gives 4352 bytes of text.
    const QByteArray damaged = QByteArray("no table in here ").repeated(256);
    ASSERT_TRUE(qvtest::WriteFile(folder + file, damaged));
    {
        qvtest::MessageRecorder rec;
        Show();
        // Start-up raises exactly one box, naming the file in quotes and calling the table file
        // damaged.
        ASSERT_EQ(rec.messages().size(), 1u);
        EXPECT_TRUE(rec.texts()[0].contains(QStringLiteral("\"%1\" ist beschädigt oder nicht lesbar").arg(file)));
        EXPECT_TRUE(rec.texts()[0].contains(QStringLiteral("Die Tabellendatei ist beschädigt")));
    }
    settings.Config = 7;
    dev->ClearCommandLog();
    qvtest::MessageRecorder rec;
    QApplication::setActiveWindow(form);
    // Two Returns and one click: none may start a run, and the device gets no command at all.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QTest::keyClick(form, Qt::Key_Return);
        EXPECT_FALSE(form->Running());
    }
    form->StartButton->click();
    EXPECT_FALSE(form->Running());
    EXPECT_TRUE(dev->CommandLog().empty()) << "the device is not even reset";
    if (file == "sportler.db") {
        // no athlete: the start button is disabled and the start-up message has said why
        EXPECT_FALSE(form->StartButton->isEnabled());
        EXPECT_TRUE(rec.texts().isEmpty());
    } else {
        // For units.db each of the three attempts raises its own box, so three texts; the first
        // names the file and the folder and asks to move the file, with no backup mentioned.
        ASSERT_EQ(rec.texts().size(), 3);
        const QString text = rec.texts()[0];
        EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(file))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("beschädigt oder nicht lesbar"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Backup"))) << "there is none: " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("verschieben Sie die Datei"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(folder))) << text.toStdString();
    }
    form->close();
    // The damaged file's bytes stay unchanged even after closing.
    EXPECT_EQ(qvtest::ReadFile(folder + file), damaged) << "the file stays as it was";
}

INSTANTIATE_TEST_SUITE_P(MainWindow, DamagedTableAtStartUp, ::testing::Values("units.db", "sportler.db"));

TEST(AboutBox, VersionText)
{
    // Each part is padded with spaces to a width of at least 2 and joined with dots: 1,2,3,4 gives
    // " 1. 2. 3. 4", while 345 keeps its three digits.
    EXPECT_EQ(VersionText(1, 2, 3, 4), QStringLiteral(" 1. 2. 3. 4"));
    EXPECT_EQ(VersionText(10, 0, 12, 345), QStringLiteral("10. 0.12.345"));
}

} // namespace

namespace {

TEST(AboutBox, ShowsTheNameAndTheBuildVersion)
{
    // The version record is registered before and unregistered at the end, so later tests do not
    // see it.
    RegisterVersionRecord();
    TAboutForm about;
    TMeasurementSettings settings;
    TMainWindow form(settings);
    form.Windows.about = &about;
    QString name, version, caption, description, copyright, email;
    // OnCustomize gets the built dialog: it reads the labels' captions and the title, then a zero
    // timer accepts the dialog once its event loop runs, so ShowAbout returns.
    about.Dialog->OnCustomize = [&](QDialog* dlg) {
        auto text = [dlg](const char* label) {
            return dlg->findChild<TStyBaseLabel*>(QLatin1String(label))->Caption();
        };
        name = text("NameLabel");
        version = text("VersionLabel");
        description = text("DescriptionLabel");
        copyright = text("CopyrightLabel");
        email = text("EMailLabel");
        caption = dlg->windowTitle();
        // A screenshot is saved only when QV_SCREENSHOT_DIR is set.
        if (!qEnvironmentVariableIsEmpty("QV_SCREENSHOT_DIR"))
            dlg->grab().save(qEnvironmentVariable("QV_SCREENSHOT_DIR") + "/about.png");
        QTimer::singleShot(0, dlg, &QDialog::accept);
    };
    form.ShowAbout();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Dezizoduvorare-")));
    EXPECT_TRUE(name.endsWith(QStringLiteral("Software")));
    uint16_t a, b, c, d;
    // GetBuildInfo with an empty name gives the four parts the label must show through
    // VersionText.
    ASSERT_TRUE(GetBuildInfo(QString(), a, b, c, d));
    EXPECT_EQ(version, VersionText(a, b, c, d));
    EXPECT_EQ(caption, QStringLiteral("Info Quorvelstange..."));
    // The rest from the version record and the about form's settings.
    EXPECT_EQ(description, QStringLiteral("Zeitmessung für Läufe von Sportlern"));
    EXPECT_EQ(copyright, QStringLiteral("\nCopyright © Ordan"));
    EXPECT_EQ(email, about.Dialog->EMail);
    EXPECT_EQ(about.Dialog->Effect, deExplode);
    EXPECT_EQ(about.Dialog->RelatePos, brActiveWindow);
    EXPECT_TRUE(about.Dialog->UseDefault && about.Dialog->UseResInfo);
    EXPECT_EQ(about.Dialog->UseResVersionInfoStyle, vsFileBuild);
    StyUnregisterVersionInfo();
}

} // namespace

namespace {

TEST_F(MainWindowTest, ExportMenuWritesTheAthletesRuns)
{
    Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
    Show();
    const QString target = folder + "export.csv";
    // The chooser returns the target at once in place of a file dialog.
    form->CsvFileChooser = [target] { return target; };
    form->Actions.ExportAthlete->trigger();
    ASSERT_TRUE(QFile::exists(target));
    const QString text = QString::fromUtf8(qvtest::ReadFile(target));
    EXPECT_TRUE(text.contains(QStringLiteral("Alt")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n")));
    // After the export the decimal separator is '.' and the athlete grid's data source is enabled.
    EXPECT_EQ(qv::DecimalSeparator(), QChar('.'));
    EXPECT_TRUE(form->AthleteGrid->DataSource()->Enabled());
}

} // namespace
