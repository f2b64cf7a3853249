// Starting a run from the main window as a user does: the start keys start
// or stop only when no open list, editor or dialog takes them; a run is
// stored for the athlete it was started for; the start button shows whether
// a run can start.
#include "app/athlete_editor.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "tests/app/main_window_fixture.h"
#include "tests/common/testenv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class StartControl : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Exec("insert into BGruppen (Bezeichnung) values ('Sprint')");
        Exec("insert into BGruppen (Bezeichnung) values ('Wurf')");
        Exec("insert into sportler (Name, Vorname, Gruppe) values ('Alt', 'Anna', 1)");
        Exec("insert into sportler (Name, Vorname, Gruppe) values ('Berg', 'Ben', 2)");
        Show();
        settings.Config = 7;
        QApplication::setActiveWindow(form);
        dev->ClearCommandLog();
    }
    QString CurrentName() const { return Athletes()->FieldByName(QStringLiteral("Name"))->AsString(); }
    // A key as the window system delivers it, to whichever window has the focus.
    static void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::activePopupWidget();
        if (!target)
            target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target->window()->windowHandle(), key, mods);
        QCoreApplication::processEvents();
    }
};

// The group filter's list is open; the key goes to it.
struct ListKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
};

class KeyOnTheOpenList : public StartControl, public ::testing::WithParamInterface<ListKey> {};

TEST_P(KeyOnTheOpenList, OnlyPicksTheEntry)
{
    const ListKey& k = GetParam();
    ASSERT_EQ(CurrentName(), QStringLiteral("Alt"));
    form->GroupFilter->showPopup();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->GroupFilter->view()->isVisible());
    form->GroupFilter->view()->setCurrentIndex(form->GroupFilter->model()->index(2, 0));  // "Wurf"
    PressKey(k.key, k.mods);
    QTest::qWait(50);
    EXPECT_FALSE(form->Running());
    EXPECT_TRUE(dev->CommandLog().empty()) << "nothing goes to the device";
    EXPECT_EQ(Runs()->RecordCount(), 0);
    if (k.key == Qt::Key_Return || k.key == Qt::Key_Enter) {
        EXPECT_FALSE(form->GroupFilter->view()->isVisible());
        EXPECT_EQ(form->GroupFilter->currentText(), QStringLiteral("Wurf"));
        EXPECT_EQ(CurrentName(), QStringLiteral("Berg")) << "the pick filters the list";
        // the next Enter, with the list closed, starts for the athlete now shown
        PressKey(Qt::Key_Return);
        ASSERT_TRUE(form->Running());
        PressKey(Qt::Key_Return);
        ASSERT_FALSE(form->Running());
        ASSERT_EQ(Runs()->RecordCount(), 1);
        Runs()->First();
        EXPECT_EQ(Runs()->FieldByName(QStringLiteral("REF_ID"))->AsInteger(), 2);
    }
    form->GroupFilter->hidePopup();
}

const ListKey kListKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
    {"CtrlF5", Qt::Key_F5, Qt::ControlModifier},
    {"Space", Qt::Key_Space, Qt::NoModifier},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyOnTheOpenList, ::testing::ValuesIn(kListKeys),
                         [](const ::testing::TestParamInfo<ListKey>& i) { return std::string(i.param.name); });

TEST_F(StartControl, EnterInTheAthleteEditorStartsNothing)
{
    WithEditor(form->Actions.NewAthlete, [&] {
        QTest::keyClicks(editor->NameEdit, QStringLiteral("Neu"));
        PressKey(Qt::Key_Return);
        EXPECT_FALSE(form->Running());
    });
    EXPECT_FALSE(form->Running());
    EXPECT_TRUE(dev->CommandLog().empty());
}

TEST_F(StartControl, EnterStartsAndStopsWhenNothingElseTakesIt)
{
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(form->Running());
    PressKey(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(form->Running());
    EXPECT_EQ(Runs()->RecordCount(), 1);
}

TEST_F(StartControl, TheRunIsStoredForTheAthleteItWasStartedFor)
{
    ASSERT_EQ(CurrentName(), QStringLiteral("Alt"));
    PressKey(Qt::Key_Return);
    ASSERT_TRUE(form->Running());
    // while it runs the list and the filter take no clicks, the deletions
    // are refused, and a new athlete leaves the selection where it was
    EXPECT_FALSE(form->AthleteGrid->isEnabled());
    EXPECT_FALSE(form->GroupFilter->isEnabled());
    form->DeleteAthlete();
    form->DeleteAllRunsOfAthlete();
    WithEditor(form->Actions.NewAthlete, [&] {
        QTest::keyClicks(editor->NameEdit, QStringLiteral("Clausen"));
        QTest::keyClicks(editor->FirstNameEdit, QStringLiteral("Cleo"));
        editor->OKButton->click();
    });
    EXPECT_EQ(Athletes()->RecordCount(), 3);
    // even a selection moved by other means does not take the run
    ASSERT_TRUE(Athletes()->Locate(QStringLiteral("Name"), QStringLiteral("Berg")));
    QApplication::setActiveWindow(form);
    PressKey(Qt::Key_Return);
    ASSERT_FALSE(form->Running());

    qv::TQuery all(nullptr, QStringLiteral("All"));
    all.DatabaseName = folder;
    all.SQL.Add(QStringLiteral("select REF_ID from units"));
    all.Open();
    ASSERT_EQ(all.RecordCount(), 1);
    EXPECT_EQ(all.FieldByName(QStringLiteral("REF_ID"))->AsInteger(), 1) << "Alt's run";
    EXPECT_EQ(CurrentName(), QStringLiteral("Alt")) << "the list shows the athlete of the stored run";
    EXPECT_EQ(Runs()->RecordCount(), 1);
}

// Pixels of the caption's green (0, 128, 0) on the button as drawn.
int GreenPixels(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() < 60 && c.green() > 100 && c.blue() < 60;
        }
    return n;
}

TEST_F(StartControl, TheStartButtonShowsItsState)
{
    QPushButton* b = form->StartButton;
    ASSERT_TRUE(b->isEnabled());
    EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(0, 0x80, 0));
    EXPECT_GT(GreenPixels(b), 0);

    PressKey(Qt::Key_Return);
    ASSERT_TRUE(form->Running());
    EXPECT_EQ(b->palette().color(QPalette::ButtonText), QColor(0xFF, 0, 0));
    PressKey(Qt::Key_Return);

    // no athlete in the list: disabled, and it looks it
    form->GroupFilter->setCurrentIndex(0);
    Exec("delete from sportler");
    form->FilterByGroup();
    ASSERT_FALSE(b->isEnabled());
    EXPECT_NE(b->palette().color(QPalette::ButtonText), QColor(0, 0x80, 0));
    EXPECT_EQ(b->palette().color(QPalette::ButtonText),
              QApplication::palette(b).color(QPalette::Disabled, QPalette::ButtonText));
    EXPECT_EQ(GreenPixels(b), 0) << "no green on a disabled button";
    PressKey(Qt::Key_Return);
    EXPECT_FALSE(form->Running());
}

} // namespace
