// The adjustment window against the simulated device: the bar layout, the
// status bytes, the "K" exchange on show and close, and a device that falls
// silent.
#include "app/device_link.h"
#include "app/adjustment_window.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "app/firmware_window.h"
#include "platform/adapter_driver.h"
#include "tests/app/sim_run.h"
#include "tests/common/testenv.h"
#include "tests/app/sim_device_fixture.h"
#include "platform/simulated_device.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

namespace {

const QString kCommError = QStringLiteral("Es trat ein Fehler wäherend der Kommunikation mit dem Gerät auf.\n\r"
                                          "Bitte starten Sie die Anwendung neu.");
const std::string K1("K\x01", 2);
const std::string K0("K\x00", 2);

class Adjustment : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<TMainWindow>(settings);
        ASSERT_EQ(main->Session.OpenPort(), 0);
        form = std::make_unique<TAdjustmentWindow>(main->Session.Link, settings);
        form->resize(400, 300);
        dev->ClearCommandLog();
    }
    void TearDown() override
    {
        form.reset();
        main.reset();
    }
    // Opens the window as the action would, without the modal loop.
    void Show()
    {
        form->show();
        QCoreApplication::processEvents();
    }
    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    std::vector<std::string> KCommands()
    {
        std::vector<std::string> k;
        for (const auto& c : dev->CommandLog())
            if (!c.empty() && c[0] == 'K')
                k.push_back(c);
        return k;
    }
    QLabel* Bar(int k) { return form->Bars[static_cast<size_t>(k - 1)]; }

    TMeasurementSettings settings;
    qvtest::ScopedSimDevice dev;
    std::unique_ptr<TMainWindow> main;
    std::unique_ptr<TAdjustmentWindow> form;
};

TEST_F(Adjustment, BarLayoutFollowsTheSocketsInUse)
{
    struct Case {
        uint8_t config;
        int w, h;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {13, 400, 300, {1, 3, 4}},
        {141, 400, 300, {1, 3, 4}},         // the start flap bit adds no bar
        {63, 330, 250, {1, 2, 3, 4, 5, 6}}, // 12.5 and 16.5 round to even
        {0x20, 400, 300, {6}},
        {128, 400, 300, {}},
        {0, 400, 300, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.config));
        settings.Config = c.config;
        form->resize(c.w, c.h);
        form->ConfigScreen();
        const int my = c.h == 250 ? 12 : 15;
        const int mx = c.w == 330 ? 16 : 20;
        const int n = static_cast<int>(c.shown.size());
        for (int k = 1; k <= 6; ++k) {
            bool want = std::find(c.shown.begin(), c.shown.end(), k) != c.shown.end();
            EXPECT_EQ(!Bar(k)->isHidden(), want) << "socket " << k;
        }
        for (int i = 1; i <= n; ++i) {
            QLabel* t = Bar(c.shown[static_cast<size_t>(i - 1)]);
            const int h = (c.h - 7 * my) / n;
            EXPECT_EQ(t->text(), QStringLiteral("Buchse %1").arg(c.shown[static_cast<size_t>(i - 1)]));
            EXPECT_EQ(t->geometry(), QRect(mx, i * my + (i - 1) * h, c.w - 2 * mx, h));
            EXPECT_EQ(t->font().pointSize(), h / 4);
        }
    }
    // a window too small for its margins still lays out without a bad font
    settings.Config = 63;
    form->resize(40, 20);
    form->ConfigScreen();
    EXPECT_GE(Bar(1)->font().pointSize(), 1);
}

TEST_F(Adjustment, ShowSwitchesTheDeviceAndStatusBytesColourTheBars)
{
    settings.Config = 7;  // sockets 1-3
    Show();
    EXPECT_TRUE(dev->AdjustmentMode());
    EXPECT_TRUE(form->StatusTimer->isActive());
    EXPECT_EQ(form->StatusTimer->interval(), 100);
    EXPECT_EQ(KCommands(), std::vector<std::string>{K1});

    // the state sent right after "K" 1: all beams clear
    form->StatusTick();
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(form->BarColor(k), kBarrierGreen) << k;

    dev->SetBarriers(0x05);
    form->StatusTick();
    EXPECT_EQ(form->BarColor(1), kBarrierRed);
    EXPECT_EQ(form->BarColor(2), kBarrierGreen);
    EXPECT_EQ(form->BarColor(3), kBarrierRed);

    // a bit of a socket not in use changes nothing, on its bar or the others
    const QColor unused = form->BarColor(6);
    dev->SetBarriers(0x25);
    form->StatusTick();
    EXPECT_EQ(form->BarColor(6), unused);
    EXPECT_EQ(form->BarColor(1), kBarrierRed);
    EXPECT_EQ(form->BarColor(2), kBarrierGreen);

    // several bytes in one poll: the last one stays on screen
    dev->SetBarriers(0x02);
    dev->SetBarriers(0x04);
    dev->SetBarriers(0x03);
    form->StatusTick();
    EXPECT_EQ(form->BarColor(1), kBarrierRed);
    EXPECT_EQ(form->BarColor(2), kBarrierRed);
    EXPECT_EQ(form->BarColor(3), kBarrierGreen);

    // close: "K" 0, the bytes still waiting are taken in, the timer stops
    dev->SetBarriers(0x00);
    form->reject();
    EXPECT_FALSE(dev->AdjustmentMode());
    EXPECT_FALSE(form->StatusTimer->isActive());
    EXPECT_EQ(KCommands(), (std::vector<std::string>{K1, K0}));
    EXPECT_EQ(form->BarColor(1), kBarrierGreen);
    EXPECT_EQ(form->BarColor(2), kBarrierGreen);
    EXPECT_EQ(dev->Available(), 0u);
}

TEST_F(Adjustment, ARefusalStillPolls)
{
    settings.Config = 1;
    devsim::ReplyFault refuse;
    refuse.replaceLeading = "\x01";
    dev->SetFault('K', refuse);
    qvtest::MessageRecorder rec;
    Show();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->StatusTimer->isActive());
    dev->SetBarriers(0x01);
    form->StatusTick();
    EXPECT_EQ(form->BarColor(1), kBarrierRed);
    form->reject();
    EXPECT_FALSE(form->StatusTimer->isActive());
    EXPECT_TRUE(rec.messages().empty());
}

TEST_F(Adjustment, ASilentDeviceGetsTheErrorMessageAfterOneSecond)
{
    settings.Config = 3;
    devsim::ReplyFault silent;
    silent.silent = true;
    dev->SetFault('K', silent);
    qvtest::MessageRecorder rec;
    QElapsedTimer t;
    t.start();
    Show();
    const auto ms = t.elapsed();
    // its own reply deadline, with room for a loaded machine
    EXPECT_GE(ms, form->ReplyTimeoutMs);
    EXPECT_LT(ms, form->ReplyTimeoutMs + 1000);
    Settle();
    EXPECT_EQ(rec.texts(), QStringList{kCommError});
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->StatusTimer->isActive());
    // the device that did not answer is not asked again on the way out
    EXPECT_EQ(KCommands(), std::vector<std::string>{K1});
}

TEST_F(Adjustment, AFailingQueueQueryClosesTheWindow)
{
    settings.Config = 3;
    Show();
    ASSERT_TRUE(form->isVisible());
    qvtest::MessageRecorder rec;
    main->Session.Link.Close();  // the adapter is gone
    form->StatusTick();
    Settle();
    EXPECT_EQ(rec.texts(), QStringList{kCommError});
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->StatusTimer->isActive());
    main->Session.Link.PortStatus = 1;
}

TEST_F(Adjustment, TheActionChecksTheDeviceFirst)
{
    settings.Config = 1;
    qvtest::MessageRecorder rec;
    bool shown = false;
    QTimer::singleShot(20, [&] {
        shown = form->isVisible();
        form->reject();
    });
    main->Windows.adjustment = form.get();
    main->OpenAdjustmentWindow();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(rec.messages().empty());
    auto log = dev->CommandLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "XB");
    EXPECT_EQ(log[1], K1);
    EXPECT_EQ(log[2], K0);

    // no device: the check's message, no window, no "K"
    dev->ClearCommandLog();
    devsim::ReplyFault silent;
    silent.silent = true;
    dev->SetFault('X', silent);
    main->OpenAdjustmentWindow();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (2).")});
    EXPECT_TRUE(KCommands().empty());
}

TEST_F(Adjustment, StatusBytesJustBeforeTheAnswerToK0AreNotLeftForTheNextConversation)
{
    struct Case {
        const char* what;
        int statusBytes;
        int answerDelayMs;
    };
    const Case cases[] = {
        {"one status byte, answer at once", 1, 0},
        {"one status byte, answer a little later", 1, 40},
        {"two status bytes, answer a little later", 2, 40},
    };
    settings.Config = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form = std::make_unique<TAdjustmentWindow>(main->Session.Link, settings);
        Show();
        ASSERT_TRUE(dev->AdjustmentMode());
        // the barrier changes while "K" 0 is on its way: the device sends the
        // status first, then its answer
        dev->SetCommandHook([n = c.statusBytes](devsim::SimDevice& d, const std::vector<uint8_t>& p, size_t&) {
            if (p.size() >= 2 && p[0] == 'K' && p[1] == 0) {
                for (int i = 0; i < n; ++i)
                    d.Reply('s', {static_cast<uint8_t>(i + 1)});
            }
            return false;  // the device's own handling answers
        });
        devsim::ReplyFault late;
        late.delayMs = c.answerDelayMs;
        dev->SetFault('K', late);
        qvtest::MessageRecorder rec;
        form->reject();
        dev->SetCommandHook(nullptr);
        dev->ClearFaults();
        EXPECT_FALSE(dev->AdjustmentMode());
        EXPECT_FALSE(form->StatusTimer->isActive());
        // once the late answer is in, it must have been taken in
        ASSERT_TRUE(QTest::qWaitFor([this] { return dev->OnTheWire() == 0; }, 10000));
        EXPECT_EQ(dev->Available(), 0u) << "the answer was left in the receive queue";

        dev->ClearCommandLog();
        EXPECT_TRUE(main->Control.CheckDevice());
        EXPECT_TRUE(rec.messages().empty()) << rec.texts().join('|').toStdString();
        EXPECT_EQ(dev->CommandLog(), std::vector<std::string>{"XB"});
    }
}

// A run polls the device on the same link: the adjustment and the loader
// must not take it over.
class DeviceWindowsDuringARun : public SimRunTest {};

TEST_F(DeviceWindowsDuringARun, OpenNoWindowAndSendNothing)
{
    Start(7);
    PassAt(1.0, 0x01);
    // should a window open all the same, it is closed again so the test ends
    bool opened = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w);
                d && d->isVisible() && (qobject_cast<TAdjustmentWindow*>(d) || qobject_cast<TFirmwareWindow*>(d))) {
                opened = true;
                d->reject();
            }
    });
    closer.start();
    dev->ClearCommandLog();
    qvtest::MessageRecorder rec;
    form->OpenAdjustmentWindow();
    form->OpenFirmwareWindow();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(dev->CommandLog().empty());
    EXPECT_FALSE(dev->AdjustmentMode());
    EXPECT_FALSE(dev->InLoader());
    EXPECT_TRUE(rec.messages().empty());

    // the run goes on
    ASSERT_TRUE(form->Running());
    PassAt(3.0, 0x02);
    EXPECT_TRUE(dev->Measuring());
    auto log = dev->CommandLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "W"), log.end());
}

TEST(AdjustmentDevice, DemonstrationBarriersChangeOnlyInAdjustmentMode)
{
    devsim::SimDevice dev;
    dev.SetBarrierDemo(true, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(dev.Available(), 0u);
    const uint8_t on[] = {'K', 1};
    dev.HostWrite(on, 2);
    EXPECT_EQ(dev.Available(), 2u);  // 0xFD and the current state
    // the first change comes after 500 ms
    EXPECT_TRUE(QTest::qWaitFor([&dev] { return dev.Available() >= 3u; }, 10000));
    uint8_t buf[64];
    size_t n = dev.HostRead(buf, sizeof buf);
    EXPECT_EQ(buf[0], 0xFD);
    for (size_t i = 1; i < n; ++i)
        EXPECT_EQ(buf[i] & 0xC0, 0) << "only socket bits";
    const uint8_t off[] = {'K', 0};
    dev.HostWrite(off, 2);
    dev.HostRead(buf, sizeof buf);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dev.Available(), 0u);
}

} // namespace
