// Windows that wait for an answer while a run is measured: the run's poll
// goes on under them and takes every pass the device reports.
#include "app/athlete_editor.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "tests/app/main_window_fixture.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

class DuringARun : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Exec("insert into sportler (Name, Vorname) values ('Alt', 'Anna')");
        Show();
        settings.Config = 1;  // rounds: the run goes on until it is stopped
        settings.PlausMin = 400;
        QApplication::setActiveWindow(form);
    }
    // Laps of socket 1, 0.6 s apart on the device's clock, each waiting
    // until the real poll timer has taken it, however slow the machine. A
    // poll that has stopped never takes one: then the laps end after 20 s.
    void Laps(int n)
    {
        for (int i = 0; i < n; ++i) {
            const size_t taken = form->Control.Run().Records.size();
            dev->AdvanceClock(0.6);
            dev->Pass(1);
            if (!QTest::qWaitFor([&] { return form->Control.Run().Records.size() > taken; }, 20000))
                return;
        }
    }
};

struct Waiting {
    const char* name;
    // Opens a window that waits for its answer; `inside` runs while it is shown.
    std::function<void(TMainWindow*, std::function<void()>)> open;
};

class WindowWaitingForAnAnswer : public DuringARun, public ::testing::WithParamInterface<Waiting> {};

TEST_P(WindowWaitingForAnAnswer, LeavesThePollGoing)
{
    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_TRUE(form->Running());
    dev->AdvanceClock(0.5);
    bool shown = false;
    GetParam().open(form, [&] {
        shown = true;
        Laps(8);
    });
    ASSERT_TRUE(shown);
    ASSERT_TRUE(form->Running());
    EXPECT_EQ(form->Control.Run().Records.size(), 9u) << "the opening record and every lap made meanwhile";
    QApplication::setActiveWindow(form);
    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_FALSE(form->Running());
    ASSERT_EQ(Runs()->RecordCount(), 1);
    Runs()->Last();
    EXPECT_EQ(Runs()->FieldByName(QStringLiteral("Datenfeld"))->AsBytes().size(), 5 + 9 * 9);
}

const Waiting kWaiting[] = {
    {"AthleteEditor",
     [](TMainWindow* w, std::function<void()> inside) {
         QTimer::singleShot(0, [w, inside] {
             inside();
             w->Windows.athleteEditor->done(3);
         });
         w->EditAthlete(false);
     }},
    {"MessageBox",
     [](TMainWindow*, std::function<void()> inside) {
         qvtest::MessageRecorder rec;
         rec.setAnswerer([inside](const qv::MessageRequest&) {
             inside();
             return qv::mbOK;
         });
         qv::MessageDlg(QStringLiteral("Weiter?"), qv::MsgType::Confirmation, qv::mbOK | qv::mbCancel);
     }},
};

INSTANTIATE_TEST_SUITE_P(Windows, WindowWaitingForAnAnswer, ::testing::ValuesIn(kWaiting),
                         [](const ::testing::TestParamInfo<Waiting>& i) { return std::string(i.param.name); });

} // namespace
