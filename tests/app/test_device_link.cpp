// The device link against the simulated device: opening, the handshake, the
// clock read and the event poll, including every way the device can misbehave.
#include "app/device_link.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/adapter_driver.h"
#include "platform/exceptions.h"
#include "tests/common/testenv.h"
#include "tests/app/qvsim_device.h"
#include "tests/app/sim_device_fixture.h"
#include "platform/simulated_device.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// The settings of the forms here: the defaults.
TMeasurementSettings& DefaultSettings()
{
    // A function-local static is built on the first call and outlives every form, so each
    // RecordingForm refers to the same default settings.
    static TMeasurementSettings settings;
    return settings;
}

// Each ShowTaken call is recorded as the Tot of the run's newest record, so a case can compare the
// handed sequence with what it expects.
class RecordingForm : public TMainWindow {
public:
    RecordingForm() : TMainWindow(DefaultSettings()) {}
    // Holds Tot values in the order ShowTaken was called. The poll cases clear it before each
    // poll.
    std::vector<uint16_t> handed;
    void ShowTaken(const TRun& run, const TRunStep& step, bool live) override
    {
        // The base display runs first. The record logged is run.Records.back(), the last one in
        // the run when the call is made.
        TMainWindow::ShowTaken(run, step, live);
        handed.push_back(run.Records.back().Tot());
    }
};

// Room for a loaded machine on top of the program's own reply deadlines: an
// upper bound catches a wait that runs on past its deadline, not a slow tick.
constexpr int kSlackMs = 500;
// Taken from the session, so the bounds below move with the program's own handshake deadline.
constexpr int kHandshakeMs = TDeviceSession::kHandshakeReplyMs;

// Lays out one record. The encoded tick count fills the leading bytes, the port goes in byte 5 and
// tot goes little-endian in bytes 7 and 8. For example, tot 0x0102 gives bytes[7] = 0x02 and
// bytes[8] = 0x01.
devsim::EventRecord Rec(uint16_t tot, uint8_t port = 1, uint32_t ticks = 1000)
{
    devsim::EventRecord r;
    auto c = devsim::EncodeTicks(ticks);
    std::copy(c.begin(), c.end(), r.bytes.begin());
    r.bytes[5] = port;
    r.bytes[7] = static_cast<uint8_t>(tot & 0xFF);
    r.bytes[8] = static_cast<uint8_t>(tot >> 8);
    return r;
}

// dev is declared before form, so the simulated device is built first and still exists when
// TearDown destroys the form.
class DeviceLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<RecordingForm>();
        // The counters start from zero so that any record with a nonzero Tot raises the maximum.
        // LastIdx starts at slot 1.
        form->Control.Run().Records.clear();
        form->Session.MaxCount = 0;
        form->Session.LastCount = 0;
        form->Session.LastIdx = 1;
    }
    void TearDown() override
    {
        form.reset();
    }
    // Because it is an ASSERT inside a helper, a failed open returns only from Open. The calling
    // test goes on.
    void Open() { ASSERT_EQ(form->Session.OpenPort(), 0); }
    // Late replies of the last case arrive and are dropped, so that none is
    // taken for the next case's reply.
    void DrainLateReplies()
    {
        // Waits up to 10 s until the device has no reply in flight, then drops whatever already
        // reached the host.
        EXPECT_TRUE(QTest::qWaitFor([this] { return dev->OnTheWire() == 0; }, 10000));
        dev->PurgeHostRx();
    }

    qvtest::ScopedSimDevice dev;
    std::unique_ptr<RecordingForm> form;
};

TEST_F(DeviceLink, NoAdapterGivesThreeAndMessageOne)
{
    // With no adapter at all, OpenPort reports 3 and PortStatus stays 1. CheckDevice then fails
    // with exactly one message.
    qv::SetAdapterBackend(qv::MakeEmptyBackend());
    qvtest::MessageRecorder rec;
    EXPECT_EQ(form->Session.OpenPort(), 3);
    EXPECT_EQ(form->Session.Link.PortStatus, 1);
    EXPECT_FALSE(form->Control.CheckDevice());
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (1).")});
}

TEST_F(DeviceLink, OtherDescriptionFailsToOpen)
{
    // Opening goes by description, so a simulated adapter with a different description is not
    // found.
    qv::SetAdapterBackend(qv::MakeSimulatorBackend(dev.Shared(), "Other Adapter"));
    qvtest::MessageRecorder rec;
    EXPECT_EQ(form->Session.OpenPort(), 1);
    EXPECT_EQ(form->Session.Link.PortStatus, static_cast<int32_t>(FT_DEVICE_NOT_FOUND));
    EXPECT_FALSE(form->Control.CheckDevice());
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (1).")});
    EXPECT_TRUE(rec.messages().size() == 1) << "the wrapper's own error box stays off";
}

TEST_F(DeviceLink, HandshakeFillsDeviceInfoAndCaption)
{
    Open();
    EXPECT_EQ(form->Session.Link.PortStatus, 0);
    // The first 12 bytes of DeviceInfo hold the identity that the simulated device sends in its
    // handshake reply.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(form->Session.DeviceInfo.data()), 12), "SIM-R2.07-01");
    qvtest::MessageRecorder rec;
    form->ShowDeviceIdentity();
    EXPECT_TRUE(rec.messages().empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Quorvelstange  (SIM-R2.07-01)"));
    // once open the adapter is never reopened; the handshake ran in OpenPort and CheckDevice
    auto log = dev->CommandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "XB"), 2);
}

TEST_F(DeviceLink, HandshakeFailuresEndWithinTheirDeadlines)
{
    // Each case pairs a fault on the 'X' reply with the window in which the failing Handshake must
    // return.
    struct Case { const char* what; devsim::ReplyFault fault; int minMs; int maxMs; };
    devsim::ReplyFault silent;
    silent.silent = true;
    devsim::ReplyFault letters;
    letters.replaceLeading = "QX";
    devsim::ReplyFault noInfo;
    noInfo.truncate = 2;
    devsim::ReplyFault late;
    late.delayMs = kHandshakeMs + kSlackMs + 300;  // after the bound: a wait for it shows
    // the letters' deadline, then the identity's
    const Case cases[] = {
        {"silent", silent, kHandshakeMs, kHandshakeMs + kSlackMs},
        {"wrong letters", letters, 0, kSlackMs},
        {"letters without info", noInfo, kHandshakeMs, 2 * kHandshakeMs + kSlackMs},
        {"too late", late, kHandshakeMs, kHandshakeMs + kSlackMs},
    };
    // Each case opens cleanly first and only then sets the fault. The purge drops anything left
    // over from the open, so Handshake reads only the faulty reply. Wrong letters fail at once; a
    // reply cut after the letters waits out two deadlines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dev->ClearFaults();
        Open();
        dev->SetFault('X', c.fault);
        dev->PurgeHostRx();
        QElapsedTimer t;
        t.start();
        // Only Handshake is timed. CheckDevice below runs its own handshake under the same fault
        // and must show message (2).
        EXPECT_FALSE(form->Session.Handshake());
        EXPECT_GE(t.elapsed(), c.minMs);
        EXPECT_LE(t.elapsed(), c.maxMs);
        qvtest::MessageRecorder rec;
        EXPECT_FALSE(form->Control.CheckDevice());
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Fehler! Gerät wurde nicht erkannt (2).")});
        // Needed for the "too late" case, whose delayed reply would otherwise arrive during the
        // next case.
        DrainLateReplies();
    }
}

// The reply is delayed 40 ms and a timer fires 5 ms in, while the handshake is still pumping
// events. The ReadTime nested inside that timer must throw EAbort instead of starting a second
// exchange, and the outer handshake must still succeed.
TEST_F(DeviceLink, NoConversationStartsInsideTheHandshakePump)
{
    Open();
    devsim::ReplyFault slow;
    slow.delayMs = 40;
    dev->SetFault('X', slow);
    bool nestedAborted = false;
    bool nestedRan = false;
    QTimer::singleShot(5, [&] {
        nestedRan = true;
        try {
            form->Session.ReadTime();
        } catch (const qv::EAbort&) {
            nestedAborted = true;
        }
    });
    EXPECT_TRUE(form->Session.Handshake());
    EXPECT_TRUE(nestedRan);
    EXPECT_TRUE(nestedAborted);
    EXPECT_FALSE(form->Session.InConversation());
}

TEST_F(DeviceLink, WrapperDescriptionAndErrorBox)
{
    TDeviceLink link;
    std::string longText(60, 'a');
    link.SetDescription(longText.c_str());
    // A 60-character description is cut to 49 characters.
    EXPECT_EQ(std::strlen(link.Description.data()), 49u);

    qvtest::MessageRecorder rec;
    // Four calls produce two messages. Status 9 gives a box with empty text, status 4 gives the
    // named IO error, status 0 gives nothing, and with ErrorReport off nothing is shown.
    link.ErrorReport = true;
    link.ReportError("FT_Read", 9);
    link.ReportError("FT_Write", 4);
    link.ReportError("FT_Read", 0);
    link.ErrorReport = false;
    link.ReportError("FT_Read", 4);
    ASSERT_EQ(rec.messages().size(), 2u);
    EXPECT_EQ(rec.messages()[0].text, QString());
    EXPECT_EQ(rec.messages()[1].text, QStringLiteral("FT_Write - General IO Error..."));
    EXPECT_EQ(rec.messages()[1].type, qv::MsgType::Error);
}

// The rule is low word plus high word times 65535, read as a signed 32-bit value. For example, FF
// FF 01 00 gives 65535 + 1·65535 = 131070. A high word of 0x8000 gives 2147450880, which still
// fits. A high word of 0x8001 gives 2147516415, which wraps negative.
TEST(TickCounter, DecodesLowPlusHighTimes65535AsSigned)
{
    struct Case { std::array<uint8_t, 4> c; int32_t ticks; };
    const Case cases[] = {
        {{0xFF, 0xFF, 0x01, 0x00}, 131070},
        {{0x00, 0x00, 0x00, 0x00}, 0},
        {{0x01, 0x00, 0x00, 0x00}, 1},
        {{0x00, 0x00, 0x00, 0x80}, static_cast<int32_t>(32768u * 65535u)},          // still positive
        {{0x00, 0x00, 0x01, 0x80}, static_cast<int32_t>(32769u * 65535u)},          // negative
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeTicks(c.c.data()), c.ticks);
    EXPECT_GT(DecodeTicks(cases[3].c.data()), 0);
    EXPECT_LT(DecodeTicks(cases[4].c.data()), 0);
    // The divisor is 57600, so 131070 / 57600 ≈ 2.2755208 s.
    EXPECT_NEAR(TicksToSeconds(131070), 2.2755208, 1e-6);
    // the device model encodes so that the rule gives its count back
    for (uint32_t t : {0u, 65534u, 65535u, 65536u, 131070u, 207360000u})
        EXPECT_EQ(DecodeTicks(devsim::EncodeTicks(t).data()), static_cast<int32_t>(t));
}

// With a manual clock, the device answers with exactly the tick count set here.
TEST_F(DeviceLink, ReadTimeRepliesAndFailures)
{
    Open();
    dev->SetManualClock(true);
    dev->SetTicks(131070);
    EXPECT_NEAR(form->Session.ReadTime(), 131070.0 / 57600.0, 1e-9);

    // leftovers of an unread reply are purged before the read
    dev->InjectGarbage({'W', 1, 2, 3, 'T', 9, 9});
    EXPECT_NEAR(form->Session.ReadTime(), 131070.0 / 57600.0, 1e-9);

    devsim::ReplyFault raw;
    // These bytes are the first row of the tick table, so the reply decodes to 131070 ticks again.
    raw.replaceLeading = std::string("T\xFF\xFF\x01\x00", 5);
    dev->SetFault('T', raw);
    EXPECT_NEAR(form->Session.ReadTime(), 2.2755208, 1e-6);

    devsim::ReplyFault negative;
    // A high word of 0x8001 decodes negative. ReadTime passes that through as a negative time
    // instead of reporting -1.
    negative.replaceLeading = std::string("T\x00\x00\x01\x80", 5);
    dev->SetFault('T', negative);
    EXPECT_LT(form->Session.ReadTime(), 0.0);

    struct Case { const char* what; devsim::ReplyFault f; };
    devsim::ReplyFault silent;
    silent.silent = true;
    devsim::ReplyFault letter;
    letter.replaceLeading = "X";
    devsim::ReplyFault shortReply;
    shortReply.truncate = 4;
    // Each broken reply makes ReadTime return -1 within the clock deadline plus slack.
    for (const auto& c : {Case{"silent", silent}, Case{"wrong letter", letter}, Case{"short", shortReply}}) {
        SCOPED_TRACE(c.what);
        dev->SetFault('T', c.f);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(form->Session.ReadTime(), -1.0);
        EXPECT_LE(t.elapsed(), TDeviceSession::kClockReplyMs + kSlackMs);
    }
}

// In each case, only slots whose Tot rises above the previous maximum are handed on, and LastIdx
// is the 1-based slot of the last one. For example, with max 5 and tots 3 to 8, slots 4 to 6 hold
// 6, 7 and 8, so LastIdx is 6. When nothing rises, LastIdx stays 1.
TEST_F(DeviceLink, PollHandsOnEachSlotThatRaisesTheMaximum)
{
    Open();
    struct Case { std::vector<uint16_t> tots; int32_t max; std::vector<uint16_t> handed; uint8_t lastIdx; };
    const Case cases[] = {
        {{3, 4, 5, 6, 7, 8}, 5, {6, 7, 8}, 6},
        {{9, 4, 5, 6, 7, 8}, 5, {9}, 1},
        {{1, 2, 0, 0, 0, 0}, 0, {1, 2}, 2},
        {{4, 5, 6, 1, 2, 3}, 6, {}, 1},
        {{65535, 0, 0, 0, 0, 0}, 65535, {}, 1},  // a wrapped sequence yields nothing more
    };
    // Records are handed on only while the timer is active (see the next test). The 100 s interval
    // keeps the timer from ever firing during the test.
    form->Control.PollTimer->start(100000);
    for (const auto& c : cases) {
        dev->PutRecord(devsim::EventRecord{});  // flush
        for (auto t : c.tots)
            dev->PutRecord(Rec(t));
        // MaxCount and LastCount are both seeded with the case's maximum, so only higher Tots
        // count.
        form->Session.MaxCount = c.max;
        form->Session.LastCount = static_cast<uint16_t>(c.max);
        form->Session.LastIdx = 1;
        form->handed.clear();
        form->Control.PollEvents();
        EXPECT_EQ(form->handed, c.handed);
        EXPECT_EQ(form->Session.LastIdx, c.lastIdx);
    }
    form->Control.PollTimer->stop();
}

// Even with the timer stopped, the poll reads the three records and raises MaxCount and LastCount
// to 3.
TEST_F(DeviceLink, PollWithTimerOffConsumesWithoutAppending)
{
    Open();
    for (uint16_t t : {1, 2, 3})
        dev->PutRecord(Rec(t));
    form->Control.PollEvents();
    EXPECT_TRUE(form->handed.empty());
    EXPECT_EQ(form->Session.MaxCount, 3);
    EXPECT_EQ(form->Session.LastCount, 3);
}

TEST_F(DeviceLink, BadPollRepliesLeaveTheRunAlone)
{
    Open();
    form->Control.PollTimer->start(100000);
    dev->PutRecord(Rec(1));
    struct Case { const char* what; devsim::ReplyFault f; bool aborts; int maxMs; };
    devsim::ReplyFault other;
    other.replaceLeading = "Z";
    devsim::ReplyFault silent;
    silent.silent = true;
    devsim::ReplyFault shortReply;
    // The reply is cut to 32 bytes: the letter, three full 9-byte records and 4 bytes of the
    // fourth.
    shortReply.truncate = 1 + 9 * 3 + 4;
    devsim::ReplyFault late;
    // The delay is past the bound, so a poll that waited for this reply would show up in the
    // timing.
    late.delayMs = TDeviceSession::kEventLetterMs + kSlackMs + 300;
    // a wrong letter ends at once; no letter waits the letter's deadline; a
    // reply cut short waits one record's
    const Case cases[] = {
        {"other letter", other, false, kSlackMs},
        {"silent", silent, true, TDeviceSession::kEventLetterMs + kSlackMs},
        {"short", shortReply, true, TDeviceSession::kEventRecordMs + kSlackMs},
        {"late", late, true, TDeviceSession::kEventLetterMs + kSlackMs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dev->SetFault('W', c.f);
        QElapsedTimer t;
        t.start();
        // A wrong letter returns normally. No reply, a short reply or a late reply throws EAbort.
        if (c.aborts)
            EXPECT_THROW(form->Control.PollEvents(), qv::EAbort);
        else
            EXPECT_NO_THROW(form->Control.PollEvents());
        EXPECT_LE(t.elapsed(), c.maxMs);
        EXPECT_TRUE(form->handed.empty());
        EXPECT_TRUE(form->Control.Run().Records.empty());
        // No bad reply may raise the maximum.
        EXPECT_EQ(form->Session.MaxCount, 0);
        DrainLateReplies();
    }
    // garbage ahead of a good reply: the letter check refuses it, the next poll is clean
    dev->ClearFaults();
    // The first poll neither throws nor hands anything on. The purge then drops the good reply it
    // left unread.
    dev->InjectGarbage({0x00, 0xFF, 0x57});
    EXPECT_NO_THROW(form->Control.PollEvents());
    dev->PurgeHostRx();
    EXPECT_NO_THROW(form->Control.PollEvents());
    EXPECT_EQ(form->handed, std::vector<uint16_t>{1});
    form->Control.PollTimer->stop();
}

TEST_F(DeviceLink, ResetStartAndStopReachTheDevice)
{
    Open();
    dev->ClearCommandLog();
    // ResetDevice sends "XB" and then "XX". The expected log below holds exactly these two,
    // followed by the start and stop commands, in that order.
    form->ResetDevice();
    form->Session.SendCommand({'S', 1});
    EXPECT_TRUE(dev->Measuring());
    form->Session.SendCommand({'Q', 0});
    EXPECT_FALSE(dev->Measuring());
    auto log = dev->CommandLog();
    std::vector<std::string> want{"XB", "XX", std::string("S\x01", 2), std::string("Q\x00", 2)};
    EXPECT_EQ(log, want);
}

// Each case gives digits, seconds and the expected text: hours, minutes, seconds and fraction.
// With 0 digits every field shows dashes. For 59.9996 s at 3 digits, rounding to 60.000 carries
// into the minutes, giving 00:01, 00 and 000. 3725.5 s gives 01:02 and 05.
TEST(TimeTexts, DigitsRoundingCarryAndHoursOfTheStopwatchText)
{
    const QString S{QChar(kTimeSeparator)};
    struct Case { int digits; double sec; QString text; };
    const Case cases[] = {
        {0, 12.5, "--:--" + S + "--" + S + S + "---"},
        {1, 75.25, "00:01" + S + "15" + S + S + "2"},
        {3, 75.25, "00:01" + S + "15" + S + S + "250"},
        {3, 59.9996, "00:01" + S + "00" + S + S + "000"},
        {1, 3725.5, "01:02" + S + "05" + S + S + "5"},
        {2, 0.5, "00:00" + S + "00" + S + S + "50"},
        {2, 5.29, "00:00" + S + "05" + S + S + "29"},
        {2, 59.996, "00:01" + S + "00" + S + S + "00"},
        {1, 0.0, "00:00" + S + "00" + S + S + "0"},
        {3, 4000.0, "01:06" + S + "40" + S + S + "000"},
    };
    for (const auto& c : cases) {
        QString t;
        ConvertTime(static_cast<uint8_t>(c.digits), t, c.sec);
        EXPECT_EQ(t, c.text) << c.digits << " " << c.sec;
    }
    // a negative time (after a failed read) still gives a text, never a crash
    QString t;
    ConvertTime(1, t, -1e12);
    EXPECT_FALSE(t.isEmpty());
}

TEST(TimeTexts, SpeedAndModeNames)
{
    // The speed is distance / seconds · 3.6, so 10 / 2 · 3.6 = 18 and 300 / 30 · 3.6 = 36. Zero
    // seconds gives 0.
    EXPECT_DOUBLE_EQ(SpeedKmH(10, 2.0), 18.0);
    EXPECT_DOUBLE_EQ(SpeedKmH(10, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(SpeedKmH(300, 30.0), 36.0);  // full distance, not its low byte
    EXPECT_LT(SpeedKmH(10, -2.0), 0.0);
    struct Case { int mode; const char* name; };
    // Modes 1 and 128 give RND, 13 and 141 give WK, and 129, 2, 130 and 0 give NRM.
    for (const auto& c : {Case{1, "RND"}, Case{128, "RND"}, Case{13, "WK"}, Case{141, "WK"},
                          Case{129, "NRM"}, Case{2, "NRM"}, Case{130, "NRM"}, Case{0, "NRM"}}) {
        QString t;
        ModeText(c.mode, t);
        EXPECT_EQ(t, QString::fromLatin1(c.name)) << c.mode;
    }
}

TEST(SerialBackend, QvsimOnAPseudoTerminalEndToEnd)
{
    // another adapter first, at a tty that is not there (never one of the machine's)
    QTemporaryDir dir;
    // The simulator is started with passes at 0.2 s on port 1 and 0.3 s on port 2.
    qvtest::QvsimDevice sim({"--no-athlete", "--pass", "0.2:1", "--pass", "0.3:2"},
                            QStringLiteral("Other=") + dir.filePath(QStringLiteral("ttyOther")) + QChar(';'));
    ASSERT_TRUE(sim.Started());
    {
        RecordingForm form;
        form.Control.Run().Records.clear();
        form.Session.MaxCount = 0;
        form.Session.LastCount = 0;
        ASSERT_EQ(form.Session.OpenPort(), 0);
        qvtest::MessageRecorder rec;
        // qvsim has 100 ms for its handshake reply and 350 ms for the clock's,
        // and a busy machine may give it its turn later: asked again then.
        auto askAgain = [](const std::function<bool()>& ask) {
            // Each question is asked at most 50 times, and the first success counts.
            for (int attempt = 0; attempt < 50; ++attempt)
                if (ask())
                    return true;
            return false;
        };
        ASSERT_TRUE(askAgain([&] { return form.Control.CheckDevice(); }));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(form.Session.DeviceInfo.data()), 12), "SIM-R2.07-01");
        form.Session.SendReset();
        form.Session.SendCommand({'S', 1});
        double t0 = -1.0, t1 = -1.0;
        ASSERT_TRUE(askAgain([&] { return (t0 = form.Session.ReadTime()) >= 0.0; }));
        // 500 ms of real time passes, so the device clock must show more than 0.4 s of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(askAgain([&] { return (t1 = form.Session.ReadTime()) >= 0.0; }));
        EXPECT_GT(t1, t0 + 0.4);
        form.Control.PollTimer->start(100000);
        form.Control.PollEvents();
        form.Control.PollTimer->stop();
        ASSERT_EQ(form.handed, (std::vector<uint16_t>{1, 2}));
        const auto& records = form.Control.Run().Records;
        EXPECT_EQ(records[0].Port(), 1);
        EXPECT_EQ(records[1].Port(), 2);
        // The tick difference between the two records converts to about 0.1 s, the gap between the
        // two passes.
        double dt = TicksToSeconds(DecodeTicks(records[1].b.data()) - DecodeTicks(records[0].b.data()));
        EXPECT_NEAR(dt, 0.1, 1e-4);
        form.Session.SendCommand({'Q', 0});
    }
}

} // namespace
