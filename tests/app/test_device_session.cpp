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

// One byte nobody asked for inside a "W" reply while the device holds passes
// shifts every record after it: a shifted count reads far beyond the real
// ones and would hide every later pass. Nothing is taken from that poll;
// the next one takes every pass, in order.
TEST(DeviceSession, AStrayByteInsideTheEventReplyCostsNoPass)
{
    struct Case {
        const char* where;
        size_t at;  // before this byte of the 55-byte reply
        uint8_t byte;
    };
    const Case cases[] = {
        {"after the letter", 1, 'W'},
        {"inside the first record", 5, 'W'},
        {"between the records", 10, 0x00},
        {"inside the second record", 17, 0x0D},
        {"before the last byte", 54, 'W'},
    };
    // each case on a device and a session of its own; a failed case ends alone
    auto check = [](const Case& c) {
        qvtest::ScopedSimDevice dev(qvtest::ScopedSimDevice::Clock::Manual);
        TDeviceSession session;
        Collector listener;
        listener.session = &session;
        ASSERT_EQ(session.OpenPort(), 0);
        session.SendReset();
        session.NoteLeftoverEvents();
        session.SendCommand({'S', 0x01});
        dev->AdvanceClock(0.5);
        dev->Pass(1);
        dev->AdvanceClock(0.25);
        dev->Pass(2);

        dev->StrayByteInReply('W', c.at, c.byte);
        session.PollEvents(listener);
        EXPECT_TRUE(listener.taken.empty()) << "a shifted reply is not trusted";
        EXPECT_EQ(session.MaxCount, 0);

        session.PollEvents(listener);
        ASSERT_EQ(listener.taken.size(), 2u);
        EXPECT_EQ(listener.taken[0].Port(), 1);
        EXPECT_EQ(listener.taken[0].Tot(), 1);
        EXPECT_EQ(listener.taken[1].Port(), 2);
        EXPECT_EQ(listener.taken[1].Tot(), 2);
        EXPECT_NEAR(TicksToSeconds(DecodeTicks(listener.taken[1].b.data()) - DecodeTicks(listener.taken[0].b.data())),
                    0.25, 1e-4);

        // and the passes after it are taken too
        dev->AdvanceClock(0.5);
        dev->Pass(4);
        session.PollEvents(listener);
        ASSERT_EQ(listener.taken.size(), 3u);
        EXPECT_EQ(listener.taken[2].Port(), 4);
        EXPECT_EQ(listener.taken[2].Tot(), 3);
        session.SendCommand({'Q', 0x00});
        session.Link.Close();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        check(c);
    }
}

} // namespace
