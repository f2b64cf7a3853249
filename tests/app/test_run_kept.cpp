// A run measured through the main window keeps what it measured: whatever the
// user opens, changes, confirms or cancels during it, every pass the device
// reported is stored once, to the tick, under the mode and distances the run
// started with; and the program never ends with a measured run dropped unasked.
#include "app/competition_frame.h"
#include "app/normal_frame.h"
#include "app/rounds_frame.h"
#include "platform/dialogs.h"
#include "platform/shape.h"
#include "tests/app/main_window_fixture.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct Pass {
    double at;     // seconds after the start command
    uint8_t mask;  // sockets
};

class RunKept : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
        Show();
        QApplication::setActiveWindow(form);
    }
    // A key as the window system delivers it, to the window that has the focus.
    static void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::activeModalWidget();
        if (!target)
            target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target->windowHandle(), key, mods);
        QCoreApplication::processEvents();
    }
    void Start(uint8_t mode, bool manual = false)
    {
        settings.Config = mode;
        settings.ManualActivation = manual ? 1 : 0;
        settings.Wettkampf = IsCompetitionMode(mode);
        ASSERT_TRUE(settings::WriteIniFile(settings));
        QApplication::setActiveWindow(form);
        PressKey(Qt::Key_Return);
        ASSERT_TRUE(form->Running());
        dev->AdvanceClock(0.5);
    }
    // One poll tick and one clock tick, as the timer runs them.
    void Tick()
    {
        form->Control.PollFlip = 0;
        form->Control.PollTimerTick();
        form->Control.PollTimerTick();
    }
    void PassAt(const Pass& p)
    {
        const double now = (static_cast<double>(dev->Ticks()) - dev->StartTicks()) / 57600.0;
        if (p.at > now)
            dev->AdvanceClock(p.at - now + 1e-4);
        dev->PassAfterStart(p.at, p.mask);
        Tick();
        reported.push_back(p);
    }
    int Rows() const { return Runs()->RecordCount(); }
    int Int(const QString& field) const { return static_cast<int>(Runs()->FieldByName(field)->AsInteger()); }

    // The last stored row holds `mode`, `distances` and exactly the passes
    // reported, each to the tick.
    void ExpectStored(uint8_t mode, const std::array<int32_t, 5>& distances)
    {
        ASSERT_EQ(Rows(), 1);
        Runs()->Last();
        EXPECT_EQ(Int(QStringLiteral("Nummer")), mode);
        const bool rounds = IsRoundsMode(mode);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Int(QStringLiteral("Distanz%1").arg(i + 1)), rounds && i > 0 ? 0 : distances[size_t(i)]) << i;
        const QByteArray blob = Runs()->FieldByName(QStringLiteral("Datenfeld"))->AsBytes();
        ASSERT_EQ(blob.size(), 5 + 9 * static_cast<int>(1 + reported.size()));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(static_cast<uint8_t>(blob[i]), static_cast<uint8_t>(distances[size_t(i)])) << i;
        EXPECT_EQ(blob.mid(5, 9), QByteArray(9, '\0')) << "the opening record";
        auto ticks = [&blob](size_t k) { return DecodeTicks(reinterpret_cast<const uint8_t*>(blob.constData()) + 5 + 9 * k); };
        for (size_t k = 0; k < reported.size(); ++k) {
            EXPECT_EQ(static_cast<uint8_t>(blob[5 + 9 * int(k + 1) + 5]), reported[k].mask) << "pass " << k;
            EXPECT_EQ(ticks(k + 1) - ticks(1), std::llround((reported[k].at - reported[0].at) * 57600)) << "pass " << k;
        }
    }
    // The gate times of a stored normal or competition run, seconds since the start.
    void ExpectTimes(const std::array<double, 5>& times)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(Runs()->FieldByName(QStringLiteral("FlZeit%1").arg(i + 1))->AsFloat(), times[size_t(i)], 0.5 / 57600)
                << i;
    }

    std::vector<Pass> reported;
};

// What the user does in the middle of a run.
// The Setup dialog opened after the second pass and closed with OK or
// "Cancel" at once, or left open until the run has had all its passes.
enum class During { SetupOk, SetupCancel, SetupOkAfterTheEnd, SetupCancelAfterTheEnd, CtrlF5, Esc, Space };

// The run's kinds, each with the passes of a whole run; the user acts after the first two.
struct Kind {
    const char* name;
    uint8_t mode;
    bool manual;
    std::vector<Pass> passes;
    bool endsByItself;
    std::array<double, 5> times;  // normal and competition: the stored gate times
};

const Kind kKinds[] = {
    {"Normal", 15, false, {{1.0, 1}, {3.0, 2}, {5.0, 4}, {9.0, 8}}, true, {2.0, 4.0, 8.0, 0, 0}},
    {"Rounds", 1, false, {{1.0, 1}, {3.0, 1}, {5.0, 1}, {7.0, 1}}, false, {}},
    {"ManualRounds", 1, true, {{1.0, 1}, {3.0, 1}, {5.0, 1}, {7.0, 1}}, false, {}},
    {"Competition", 13, false, {{1.0, 1}, {4.0, 4}, {5.5, 8}}, true, {0, 0, 3.0, 4.5, 0}},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }
void PrintTo(During d, std::ostream* os) { *os << static_cast<int>(d); }

using Case = std::tuple<Kind, During>;

class UserDuringTheRun : public RunKept, public ::testing::WithParamInterface<Case> {
protected:
    // Everything the dialog offers, changed as a user would: a distance, the
    // lock time, the competition preset, manual activation.
    void ChangeEverything(TSettingsDialog* d)
    {
        QApplication::setActiveWindow(d);
        // the first distance the sockets in use let the user edit
        for (int k = 2; k <= 6 && !editedStage; ++k)
            if (d->Pos(k)->isEnabled())
                editedStage = k - 1;
        if (editedStage) {
            QLineEdit* e = d->Pos(editedStage + 1);
            e->setFocus(Qt::TabFocusReason);
            e->selectAll();
            QTest::keyClicks(e, QStringLiteral("77"));
            d->LockTimeEdit->setFocus(Qt::TabFocusReason);
            EXPECT_EQ(settings.Distanz(editedStage), 77) << "the dialog changes the settings while it is open";
        }
        d->LockTimeEdit->setText(QStringLiteral("5000"));
        if (d->ManualActivationBox->isEnabled())
            d->ManualActivationBox->click();
        d->CompetitionBox->click();
        EXPECT_NE(settings.Config, startMode) << "the sockets change while the dialog is open";
    }
    void PassWithLamp(const Kind& kind, const Pass& p)
    {
        if (kind.manual) {
            // Space arms the barrier; with the dialog in front the lamp is
            // armed as Space in the main window does it
            if (QApplication::activeModalWidget())
                form->setLightBarrier(true);
            else
                PressKey(Qt::Key_Space);
        }
        PassAt(p);
    }
    uint8_t startMode = 0;
    int editedStage = 0;  // the distance changed in the dialog, 1..5; 0 for none
};

TEST_P(UserDuringTheRun, StoresEveryPassOnceUnderTheStartingSettings)
{
    const auto& [kind, during] = GetParam();
    qvtest::MessageRecorder rec;
    startMode = kind.mode;
    const std::array<int32_t, 5> distances = settings.Distances();
    Start(kind.mode, kind.manual);
    size_t next = 0;
    for (; next < 2; ++next)
        PassWithLamp(kind, kind.passes[next]);

    auto rest = [&] {
        for (; next < kind.passes.size(); ++next)
            PassWithLamp(kind, kind.passes[next]);
    };
    switch (during) {
    case During::SetupOk:
    case During::SetupCancel:
    case During::SetupOkAfterTheEnd:
    case During::SetupCancelAfterTheEnd:
        QTimer::singleShot(0, [&] {
            auto* d = form->Windows.setup;
            ASSERT_TRUE(d->isVisible());
            EXPECT_TRUE(d->NextRunNote->isVisible());
            EXPECT_EQ(d->NextRunNote->text(), QStringLiteral("Änderungen gelten ab der nächsten Messung."));
            ChangeEverything(d);
            if (during == During::SetupOkAfterTheEnd || during == During::SetupCancelAfterTheEnd) {
                rest();
                EXPECT_EQ(form->Running(), !kind.endsByItself) << "the run ends by its own rule";
            }
            const bool cancel = during == During::SetupCancel || during == During::SetupCancelAfterTheEnd;
            (cancel ? d->CancelButton : d->OKButton)->click();
        });
        PressKey(Qt::Key_F1);
        break;
    case During::CtrlF5: PressKey(Qt::Key_F5, Qt::ControlModifier); break;
    case During::Esc: PressKey(Qt::Key_Escape); break;
    case During::Space: PressKey(Qt::Key_Space); break;
    }
    QApplication::setActiveWindow(form);
    if (next < kind.passes.size()) {
        ASSERT_TRUE(form->Running());
        // the run goes on in its own frame
        if (IsRoundsMode(kind.mode))
            EXPECT_TRUE(form->Frames.Rounds->isVisibleTo(form));
        else if (IsCompetitionMode(kind.mode))
            EXPECT_TRUE(form->Frames.Competition->isVisibleTo(form));
        else
            EXPECT_TRUE(form->Frames.Normal->isVisibleTo(form));
        EXPECT_EQ(form->Control.Run().Records.size(), 1 + next) << "the passes taken stay";
        EXPECT_EQ(form->BarrierLamp->isVisibleTo(form), kind.manual);
        rest();
    }
    if (IsRoundsMode(kind.mode)) {
        EXPECT_TRUE(form->Running()) << "a rounds run goes on until the user stops it";
        // every pass is a lap: the start row and three laps of 2 s
        EXPECT_EQ(form->Frames.Rounds->LapList->topLevelItemCount(), 4);
        PressKey(Qt::Key_Return);
    }
    ASSERT_FALSE(form->Running());
    ExpectStored(kind.mode, distances);
    if (!IsRoundsMode(kind.mode))
        ExpectTimes(kind.times);
    EXPECT_EQ(Runs()->FieldByName(QStringLiteral("REF_ID"))->AsInteger(), 1);
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'|').toStdString();

    // OK keeps the changes for the next run, Cancel drops them
    TMeasurementSettings file;
    settings::ReadIni(file);
    const bool kept = during == During::SetupOk || during == During::SetupOkAfterTheEnd;
    if (editedStage)
        EXPECT_EQ(file.Distanz(editedStage), kept ? 77 : distances[size_t(editedStage - 1)]);
    EXPECT_EQ(file.PlausMin, kept ? 5000 : 400);
    EXPECT_EQ(settings.Distances(), file.Distances());
    EXPECT_EQ(settings.Config, file.Config);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    static const char* const kDuring[] = {"SetupOk", "SetupCancel", "SetupOkAfterTheEnd", "SetupCancelAfterTheEnd",
                                          "CtrlF5", "Esc", "Space"};
    return std::string(std::get<0>(info.param).name) + "_" + kDuring[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(RunKept, UserDuringTheRun,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::Values(During::SetupOk, During::SetupCancel,
                                                              During::SetupOkAfterTheEnd, During::SetupCancelAfterTheEnd,
                                                              During::CtrlF5, During::Esc, During::Space)),
                         CaseName);

TEST_F(RunKept, TheNextRunTakesTheSettingsChangedDuringTheLastOne)
{
    Start(7);
    PassAt({1.0, 1});
    QTimer::singleShot(0, [&] {
        auto* d = form->Windows.setup;
        d->SocketBox(3)->click();  // socket 3 off: sockets 1 and 2
        d->OKButton->click();
    });
    PressKey(Qt::Key_F1);
    ASSERT_EQ(settings.Config, 3);
    PassAt({3.0, 2});
    EXPECT_TRUE(form->Running()) << "the run still waits for gate 3";
    PassAt({6.0, 4});
    ASSERT_FALSE(form->Running());
    ExpectStored(7, {10, 20, 30, 40, 50});

    // the next run measures sockets 1 and 2 and ends at gate 2
    reported.clear();
    Start(3);
    PassAt({1.0, 1});
    PassAt({2.5, 2});
    EXPECT_FALSE(form->Running());
    qv::TQuery modes(nullptr, QStringLiteral("Modes"));
    modes.DatabaseName = folder;
    modes.SQL.Add(QStringLiteral("select Nummer from units order by ID"));
    modes.Open();
    ASSERT_EQ(modes.RecordCount(), 2);
    modes.Last();
    EXPECT_EQ(modes.FieldByName(QStringLiteral("Nummer"))->AsInteger(), 3);
}

// Ctrl+F5 evaluates the run in memory again: every record it holds counts,
// whatever the barrier lamp says.
TEST_F(RunKept, CtrlF5DuringAManualRunKeepsItsLaps)
{
    Start(1, true);
    for (double t : {1.0, 2.0, 4.0}) {
        PressKey(Qt::Key_Space);
        PassAt({t, 1});
    }
    auto* list = form->Frames.Rounds->LapList;
    ASSERT_EQ(list->topLevelItemCount(), 3);
    dev->AdvanceClock(0.8);
    PressKey(Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(list->topLevelItemCount(), 3) << "the laps on screen stay";
    EXPECT_EQ(form->Control.Run().Records.size(), 4u);
    EXPECT_FALSE(form->Control.LampReady()) << "the replay arms nothing";
    PassAt({5.5, 1});  // not armed: the rule of the live passes holds on
    reported.pop_back();
    PressKey(Qt::Key_Space);
    PassAt({6.0, 1});
    PressKey(Qt::Key_Return);
    ExpectStored(1, {10, 20, 30, 40, 50});
}

TEST_F(RunKept, CtrlF5AfterAStoredManualRunStoresAllItsPasses)
{
    Start(1, true);
    for (double t : {1.0, 2.0, 4.0}) {
        PressKey(Qt::Key_Space);
        PassAt({t, 1});
    }
    PressKey(Qt::Key_Return);
    ASSERT_EQ(Rows(), 1);
    PressKey(Qt::Key_F5, Qt::ControlModifier);
    ASSERT_TRUE(form->Running()) << "a replayed rounds run waits for the stop";
    EXPECT_EQ(form->Frames.Rounds->LapList->topLevelItemCount(), 3);
    PressKey(Qt::Key_Return);
    ASSERT_EQ(Rows(), 2);
    Runs()->Last();
    const QByteArray blob = Runs()->FieldByName(QStringLiteral("Datenfeld"))->AsBytes();
    EXPECT_EQ(blob.size(), 5 + 9 * 4) << "the opening record and the three passes";
}

// How the program is told to end.
enum class CloseBy { QuitMenu, WindowButton };

// The run at that moment.
enum class Open { Measuring, FailedToStore };

using CloseCase = std::tuple<CloseBy, Open, int>;

class CloseWithARun : public RunKept, public ::testing::WithParamInterface<CloseCase> {
protected:
    void Close(CloseBy by)
    {
        if (by == CloseBy::QuitMenu)
            form->Actions.Quit->trigger();
        else
            form->windowHandle()->close();  // as the window manager asks: the close button, Alt+F4
        QCoreApplication::processEvents();
    }
    void SetUnitsWritable(bool on)
    {
        QFile::setPermissions(folder + QStringLiteral("units.db"),
                              on ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : QFileDevice::ReadOwner);
    }
};

TEST_P(CloseWithARun, EndsOnlyStoredOrByTheUsersAnswer)
{
    const auto [by, open, answer] = GetParam();
    Start(1);
    PassAt({1.0, 1});
    PassAt({3.0, 1});
    if (open == Open::FailedToStore) {
        SetUnitsWritable(false);
        qvtest::MessageRecorder failed;
        PressKey(Qt::Key_Return);
        ASSERT_EQ(failed.messages().size(), 1u);
        EXPECT_TRUE(failed.texts()[0].contains(QStringLiteral("die nächste Eingabetaste (Enter)"),
                                               Qt::CaseInsensitive))
            << failed.texts()[0].toStdString();
        ASSERT_TRUE(form->Running()) << "kept for the next attempt";
        SetUnitsWritable(true);
    }
    qvtest::MessageRecorder rec(answer);
    dev->ClearCommandLog();
    Close(by);
    ASSERT_EQ(rec.messages().size(), 1u) << rec.texts().join(u'|').toStdString();
    const qv::MessageRequest& q = rec.messages()[0];
    EXPECT_EQ(q.buttons, qv::mbSave | qv::mbDiscard | qv::mbCancel);
    EXPECT_TRUE(q.text.contains(QStringLiteral("gespeichert werden?"))) << q.text.toStdString();
    EXPECT_TRUE(q.text.contains(open == Open::Measuring ? QStringLiteral("Eine Messung läuft noch.")
                                                        : QStringLiteral("nicht gespeichert")));
    switch (answer) {
    case qv::mbSave:
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->Running());
        ExpectStored(1, {10, 20, 30, 40, 50});
        break;
    case qv::mbDiscard:
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->Running());
        EXPECT_EQ(Rows(), 0);
        EXPECT_FALSE(dev->Measuring());
        break;
    default:
        EXPECT_TRUE(form->isVisible()) << "back to the program";
        EXPECT_TRUE(form->Running());
        EXPECT_EQ(Rows(), 0);
        EXPECT_EQ(form->Control.Polling(), open == Open::Measuring) << "a measuring run goes on";
        if (open == Open::Measuring) {
            EXPECT_TRUE(dev->Measuring());
            PassAt({5.0, 1});
        }
        QApplication::setActiveWindow(form);
        PressKey(Qt::Key_Return);
        ExpectStored(1, {10, 20, 30, 40, 50});
        break;
    }
}

std::string CloseCaseName(const ::testing::TestParamInfo<CloseCase>& info)
{
    const auto [by, open, answer] = info.param;
    return std::string(by == CloseBy::QuitMenu ? "Beenden" : "WindowButton") +
           (open == Open::Measuring ? "_Measuring_" : "_FailedToStore_") +
           (answer == qv::mbSave ? "Save" : answer == qv::mbDiscard ? "Discard" : "Back");
}

INSTANTIATE_TEST_SUITE_P(RunKept, CloseWithARun,
                         ::testing::Combine(::testing::Values(CloseBy::QuitMenu, CloseBy::WindowButton),
                                            ::testing::Values(Open::Measuring, Open::FailedToStore),
                                            ::testing::Values(int(qv::mbSave), int(qv::mbDiscard), int(qv::mbCancel))),
                         CloseCaseName);

TEST_F(RunKept, ClosingWithoutARunAsksNothing)
{
    Start(7);
    PassAt({1.0, 1});
    PassAt({2.0, 2});
    PassAt({3.0, 4});
    ASSERT_FALSE(form->Running());
    qvtest::MessageRecorder rec;
    form->close();
    EXPECT_TRUE(rec.texts().isEmpty());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(RunKept, AStoreThatFailsAgainOnClosingKeepsTheProgramOpen)
{
    Start(1);
    PassAt({1.0, 1});
    QFile::setPermissions(folder + QStringLiteral("units.db"), QFileDevice::ReadOwner);
    qvtest::MessageRecorder rec(qv::mbSave);
    form->close();
    ASSERT_EQ(rec.messages().size(), 2u) << rec.texts().join(u'|').toStdString();
    EXPECT_TRUE(rec.messages()[1].stopIcon);
    EXPECT_TRUE(rec.texts()[1].contains(QStringLiteral("bleibt aber erhalten"))) << rec.texts()[1].toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Running());
    QFile::setPermissions(folder + QStringLiteral("units.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    rec.clear();
    form->close();
    EXPECT_FALSE(form->isVisible());
    ExpectStored(1, {10, 20, 30, 40, 50});
}

// Where no one can answer, the run is stored unasked.
enum class SessionEnd { CommitData, EventLoopEnds };

class SessionEnds : public RunKept, public ::testing::WithParamInterface<SessionEnd> {};

TEST_P(SessionEnds, StoresTheOpenRunWithoutAQuestion)
{
    Start(1);
    PassAt({1.0, 1});
    PassAt({2.5, 1});
    qvtest::MessageRecorder rec(qv::mbCancel);
    if (GetParam() == SessionEnd::CommitData) {
        // what the platform does when the session manager asks the program to save
        QGuiApplicationPrivate::instance()->commitData();
    } else {
        // the event loop ends without closing the window first
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join(u'|').toStdString();
    EXPECT_FALSE(form->Running());
    ExpectStored(1, {10, 20, 30, 40, 50});
    // a close that follows asks nothing more
    form->close();
    EXPECT_TRUE(rec.texts().isEmpty());
    EXPECT_EQ(Rows(), 1);
}

INSTANTIATE_TEST_SUITE_P(RunKept, SessionEnds, ::testing::Values(SessionEnd::CommitData, SessionEnd::EventLoopEnds),
                         [](const ::testing::TestParamInfo<SessionEnd>& i) {
                             return std::string(i.param == SessionEnd::CommitData ? "CommitData" : "EventLoopEnds");
                         });

} // namespace
