// The device session on its own, against the simulated device: no window is
// built, the listener is the test.
#include "app/device_session.h"
#include "tests/app/sim_device_fixture.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <vector>

namespace {

class Collector final : public TDeviceListener {
public:
    TDeviceSession* session = nullptr;
    bool taking = true;
    std::vector<TEventRecord> taken;
    bool TakesEvents() const override { return taking; }
    void TakeEvent() override { taken.push_back(session->LastEvent()); }
};

TEST(DeviceSession, ARunWithoutAnyWindow)
{
    qvtest::ScopedSimDevice dev(qvtest::ScopedSimDevice::Clock::Manual);
    TDeviceSession session;
    Collector listener;
    listener.session = &session;

    ASSERT_EQ(session.OpenPort(), 0);
    EXPECT_EQ(session.Link.PortStatus, 0);
    ASSERT_TRUE(session.Handshake());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(session.DeviceInfo.data()), 12), "SIM-R2.07-01");

    session.SendReset();
    session.NoteLeftoverEvents();
    session.SendCommand({'S', 0x01});
    dev->AdvanceClock(0.5);
    dev->Pass(1);
    dev->AdvanceClock(0.25);
    dev->Pass(2);
    session.PollEvents(listener);
    ASSERT_EQ(listener.taken.size(), 2u);
    EXPECT_EQ(listener.taken[0].Port(), 1);
    EXPECT_EQ(listener.taken[1].Port(), 2);
    EXPECT_NEAR(TicksToSeconds(DecodeTicks(listener.taken[1].b.data()) - DecodeTicks(listener.taken[0].b.data())),
                0.25, 1e-4);
    EXPECT_GE(session.ReadTime(), 0.0);

    // read, but not handed on, while nothing takes events
    listener.taking = false;
    dev->Pass(1);
    session.PollEvents(listener);
    EXPECT_EQ(listener.taken.size(), 2u);
    session.SendCommand({'Q', 0x00});

    EXPECT_FALSE(session.InConversation());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "the session builds no window";
    session.Link.Close();
}

} // namespace
