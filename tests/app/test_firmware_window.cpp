// The firmware window against the simulated device and its flash loader:
// the page list of an image, entering the loader, Write and Verify with the
// page rules, and the ways the loader can fail.
#include "app/device_session.h"
#include "app/firmware_window.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/adapter_driver.h"
#include "platform/exceptions.h"
#include "tests/common/testenv.h"
#include "platform/simulated_device.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

namespace {

using Ops = std::vector<std::pair<char, int>>;

// An image of `blocks` blocks; `blank` blocks are all 0xFF, `zero` blocks all 0x00.
QByteArray MakeImage(int blocks, std::vector<int> blank = {}, std::vector<int> zero = {}, uint32_t seed = 11)
{
    // The seed makes the bytes deterministic: each byte is the low 8 bits of a draw. Blank blocks
    // are filled first and zero blocks after, so a block named in both lists ends up all zero.
    std::mt19937 rng(seed);
    QByteArray img(blocks * 64, '\0');
    for (auto& c : img)
        c = static_cast<char>(rng() & 0xFF);
    for (int b : blank)
        img.replace(b * 64, 64, QByteArray(64, '\xFF'));
    for (int b : zero)
        img.replace(b * 64, 64, QByteArray(64, '\0'));
    return img;
}

// A shared simulated device sits behind the simulator backend. The session starts marked not open
// with error boxes off, and the pauses are set to 0 so transfers run without waiting.
class Firmware : public ::testing::Test {
protected:
    void SetUp() override
    {
        dev = std::make_shared<devsim::SimDevice>();
        qv::SetAdapterBackend(qv::MakeSimulatorBackend(dev));
        session.Link.PortStatus = 1;
        session.Link.ErrorReport = false;
        form = std::make_unique<TFirmwareWindow>(session);
        form->CommandPauseMs = 0;
        form->DataBytePauseUs = 0;
    }
    void TearDown() override
    {
        form.reset();
        qv::SetAdapterBackend(nullptr);
        session.Link.PortStatus = 1;
        session.DeviceInLoader = false;  // the next test's device runs its program
    }
    QString File(const QByteArray& data, const QString& name = QStringLiteral("fw.bin"))
    {
        QString path = dir.filePath(name);
        EXPECT_TRUE(qvtest::WriteFile(path, data));
        return path;
    }
    void Load(const QByteArray& img) { ASSERT_TRUE(form->LoadImage(File(img))); }
    // Empty lines are skipped, so each entry is one logged message.
    QStringList Memo() const { return form->Log->toPlainText().split('\n', Qt::SkipEmptyParts); }
    // Lists, in recorded order, the page of each flash operation with the given letter.
    std::vector<int> Pages(char op)
    {
        std::vector<int> p;
        for (const auto& [o, page] : dev->FlashOps())
            if (o == op)
                p.push_back(page);
        return p;
    }
    // The image's 64 bytes at p·64 come first, and anything beyond the end of the image stays
    // 0xFF.
    devsim::FlashPage ImagePage(const QByteArray& img, int p)
    {
        devsim::FlashPage b;
        b.fill(0xFF);
        QByteArray part = img.mid(p * 64, 64);
        std::copy(part.begin(), part.end(), b.begin());
        return b;
    }

    QTemporaryDir dir;
    std::shared_ptr<devsim::SimDevice> dev;
    TDeviceSession session;
    std::unique_ptr<TFirmwareWindow> form;
};

// Both ends of the range are included.
std::vector<int> Range(int from, int to)
{
    std::vector<int> r;
    for (int i = from; i <= to; ++i)
        r.push_back(i);
    return r;
}

// Each 64-byte block gets a page unless all its bytes are 0xFF, and an all-zero block keeps its
// page. A short last block is listed under its own number unless it is all 0xFF. Blanking blocks 2
// to 124 of 126 leaves pages 0, 1 and 125.
TEST_F(Firmware, PageListOfAnImage)
{
    struct Case {
        const char* what;
        QByteArray image;
        std::vector<uint8_t> pages;
    };
    QByteArray shortTail = MakeImage(3) + QByteArray(10, '\x12');
    QByteArray blankTail = MakeImage(3) + QByteArray(10, '\xFF');
    const Case cases[] = {
        {"block 3 blank", MakeImage(8, {3}), {0, 1, 2, 4, 5, 6, 7}},
        {"all-zero block is not blank", MakeImage(3, {}, {1}), {0, 1, 2}},
        {"short last block under its own number", shortTail, {0, 1, 2, 3}},
        {"short blank last block", blankTail, {0, 1, 2}},
        {"a block at page 125", MakeImage(126, Range(2, 124)), {0, 1, 125}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.image);  // each load starts a new list
        EXPECT_EQ(form->FlashPages, c.pages);
        EXPECT_TRUE(form->ButtonWrite->isEnabled());
        EXPECT_TRUE(form->ButtonVerify->isEnabled());
    }
    // the padded short block: its bytes, then 0xFF
    Load(shortTail);
    // Block 3 holds the 10 tail bytes of 0x12, then padding of 0xFF up to byte 63.
    TFlashBlock b = form->Block(3);
    EXPECT_EQ(b[9], 0x12);
    EXPECT_EQ(b[10], 0xFF);
    EXPECT_EQ(b[63], 0xFF);
}

// A refused file keeps the image, the page list and the button state from before.
TEST_F(Firmware, RefusedFilesLeaveThePreviousImage)
{
    EXPECT_FALSE(form->ButtonWrite->isEnabled());
    EXPECT_FALSE(form->ButtonVerify->isEnabled());
    qvtest::MessageRecorder rec;
    EXPECT_FALSE(form->LoadImage(File(QByteArray(), "empty.bin")));
    EXPECT_FALSE(form->ButtonWrite->isEnabled());

    const QByteArray good = MakeImage(4);
    Load(good);
    // 128 blocks of 64 bytes is 8192 bytes, so one byte more is refused and the message names
    // 8193.
    EXPECT_FALSE(form->LoadImage(File(MakeImage(128) + QByteArray(1, '\0'), "big.bin")));
    ASSERT_EQ(rec.messages().size(), 2u);
    EXPECT_TRUE(rec.messages()[1].text.contains("8193 bytes")) << rec.messages()[1].text.toStdString();
    EXPECT_EQ(form->FlashImage, good);
    EXPECT_EQ(form->FlashPages, (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_TRUE(form->ButtonWrite->isEnabled());

    // exactly 128 pages is fine; an unreadable file raises for the error display
    EXPECT_TRUE(form->LoadImage(File(MakeImage(128), "full.bin")));
    EXPECT_THROW(form->LoadImage(dir.filePath("missing.bin")), qv::Exception);
    EXPECT_TRUE(dev->CommandLog().empty()) << "loading never talks to the device";
}

TEST_F(Firmware, WriteEntersTheLoaderAndWritesEveryNonBlankBlock)
{
    const QByteArray img = MakeImage(8, {3});
    Load(img);
    const auto before = dev->Page(3);
    form->WriteClick();

    auto log = dev->CommandLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(log.begin(), log.begin() + 4)),
              (std::vector<std::string>{"XZ", "?", "i", "I"}));
    EXPECT_TRUE(dev->InLoader());
    EXPECT_EQ(dev->HostBaud(), 19200u);
    EXPECT_EQ(form->FlashPageFactor, 32);
    EXPECT_EQ(session.Link.PortStatus, 1) << "the main window must open the link again";

    EXPECT_EQ(Pages('E'), Range(0, 7));
    EXPECT_EQ(Pages('P'), (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(dev->Page(p), ImagePage(img, p)) << p;
    EXPECT_NE(before, dev->Page(3));  // the blank block's page is erased
    EXPECT_EQ(Memo(), (QStringList{"Downloader Ready! ID:279", "Ende erreicht"}));

    // a second Write starts from the beginning again, in the same loader session
    dev->ClearFlashOps();
    dev->ClearCommandLog();
    form->WriteClick();
    EXPECT_EQ(Pages('E'), Range(0, 7));
    EXPECT_EQ(Pages('P'), (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
    // The second Write starts at "A", without entering the loader again.
    EXPECT_EQ(dev->CommandLog().front(), "A");
    form->VerifyClick();
    EXPECT_EQ(Memo().back(), "GooD");
}

// Pages 0 to 119 are erased, while page 125 is neither erased nor programmed. Page 119 is in the
// page list but only erased, so Verify reads 0, 1 and 119 and stops at 119.
TEST_F(Firmware, PagesOfTheLoaderAreNeverTouched)
{
    // blocks 0, 1, 119 and 125 carry data, the rest is blank
    QByteArray img = MakeImage(126, Range(2, 118));
    img.replace(120 * 64, 5 * 64, QByteArray(5 * 64, '\xFF'));
    const auto loader125 = dev->Page(125);
    Load(img);
    ASSERT_EQ(form->FlashPages, (std::vector<uint8_t>{0, 1, 119, 125}));
    form->WriteClick();
    EXPECT_EQ(Pages('E'), Range(0, 119));
    EXPECT_EQ(Pages('P'), (std::vector<int>{0, 1}));  // 119 erased, not written
    EXPECT_EQ(dev->Page(125), loader125);
    devsim::FlashPage erased;
    erased.fill(0xFF);
    EXPECT_EQ(dev->Page(119), erased);

    // page 125 is skipped, page 119 reads back erased and fails
    dev->ClearCommandLog();
    form->VerifyClick();
    EXPECT_EQ(Memo().back(), "Fehler in Page119");
    auto log = dev->CommandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "U"), 3);
}

TEST_F(Firmware, ARealisticImageWritesAndVerifies)
{
    // 112 pages of program with a few blank and all-zero pages, padded to a
    // short last block, as a linker writes it
    QByteArray img = MakeImage(112, {17, 18, 60}, {40, 41}, 2026);
    // Chopping 23 bytes leaves the last block with 41 bytes.
    img.chop(23);
    Load(img);
    form->WriteClick();
    form->VerifyClick();
    EXPECT_EQ(Memo(), (QStringList{"Downloader Ready! ID:279", "Ende erreicht", "GooD"}));
    for (int p = 0; p < 112; ++p)
        EXPECT_EQ(dev->Page(p), ImagePage(img, p)) << p;
    EXPECT_EQ(dev->Page(40), devsim::FlashPage{});  // zeros written, not left erased
    // The progress bar ends at 111, the index of the last of the 112 pages.
    EXPECT_EQ(form->Progress->value(), 111);
    EXPECT_TRUE(form->ButtonLoad->isEnabled());
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
}

TEST_F(Firmware, VerifyStopsAtTheFirstDifferentPage)
{
    const QByteArray img = MakeImage(10, {2});
    Load(img);
    form->WriteClick();
    // Only page 6 is changed. Blank page 2 is never read back, so page 6 is the sixth read.
    dev->CorruptFlash(6, 17);
    dev->ClearCommandLog();
    form->VerifyClick();
    EXPECT_EQ(Memo().back(), "Fehler in Page6");
    auto log = dev->CommandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "U"), 6);  // pages 0, 1, 3, 4, 5, 6
}

TEST_F(Firmware, VerifyReportsAFailedStepAndGoesOn)
{
    struct Case {
        char command;
        devsim::ReplyFault fault;
        QString message;
        QString memo;
    };
    devsim::ReplyFault badCR;
    badCR.replaceLeading = "X";
    devsim::ReplyFault badSum;
    badSum.flipLast = true;
    devsim::ReplyFault lost;
    lost.silent = true;
    const Case cases[] = {
        {'A', badCR, "Fehler SetPage 0", "GooD"},  // the address was taken all the same
        {'U', badSum, "Fehler ReadPage", "GooD"},  // the data itself came right
        {'R', lost, "Fehler ReadFlashPage", "Fehler in Page1"},  // the buffer still holds page 0
    };
    // A short timeout makes the lost reply fail quickly.
    form->ReplyTimeoutMs = 100;
    const QByteArray img = MakeImage(3);
    Load(img);
    form->WriteClick();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        dev->ClearFaults();
        devsim::ReplyFault f = c.fault;
        // With skip 1 the fault hits the second reply, so page 0 reads back before it.
        f.skip = 1;  // page 0 reads back well
        dev->SetFault(c.command, f);
        qvtest::MessageRecorder rec;
        form->VerifyClick();
        ASSERT_FALSE(rec.texts().isEmpty());
        EXPECT_EQ(rec.texts().front(), c.message);
        EXPECT_EQ(Memo().back(), c.memo);
    }
}

// With skip n the fault hits the (n+1)th reply of that command, which is page n. Write must throw
// EAbort, touch no page past that one, and enable its button again.
TEST_F(Firmware, AFailedPageOperationStopsWrite)
{
    struct Case {
        const char* what;
        char command;
        devsim::ReplyFault fault;
        int lastPage;  // the page the failure hits
    };
    devsim::ReplyFault silent;
    silent.silent = true;
    devsim::ReplyFault badSum;
    badSum.flipLast = true;
    devsim::ReplyFault badCR;
    badCR.replaceLeading = "?";
    auto after = [](devsim::ReplyFault f, int n) {
        f.skip = n;
        return f;
    };
    const Case cases[] = {
        {"dropped CR of P", 'P', after(silent, 2), 2},
        {"wrong checksum of D", 'D', after(badSum, 4), 4},
        {"dropped checksum of D", 'D', after(silent, 1), 1},
        {"wrong reply to E", 'E', after(badCR, 3), 3},
        {"dropped CR of A", 'A', after(silent, 5), 5},
    };
    const QByteArray img = MakeImage(9);
    Load(img);
    form->ReplyTimeoutMs = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case enters the loader first, so Write starts straight at the page operations.
        ASSERT_TRUE(form->EnterLoader());
        dev->ClearFaults();
        dev->SetFault(c.command, c.fault);
        dev->ClearFlashOps();
        EXPECT_THROW(form->WriteClick(), qv::EAbort);
        for (const auto& [op, page] : dev->FlashOps())
            EXPECT_LE(page, c.lastPage) << op;
        EXPECT_FALSE(Memo().contains("Ende erreicht"));
        EXPECT_TRUE(form->ButtonWrite->isEnabled());
        form->Log->clear();
    }
    // a clean Write after the failures puts the whole image on the device
    dev->ClearFaults();
    form->WriteClick();
    for (int p = 0; p < 9; ++p)
        EXPECT_EQ(dev->Page(p), ImagePage(img, p)) << p;
}

TEST_F(Firmware, EnteringTheLoaderFailsCleanly)
{
    const auto page0 = dev->Page(0);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString message;
    };
    const Case cases[] = {
        {"no adapter", [&] { qv::SetAdapterBackend(qv::MakeEmptyBackend()); },
         "The timing device's USB adapter was not found."},
        {"silent device", [&] {
             devsim::ReplyFault s;
             s.silent = true;
             dev->SetFault('*', s);
         },
         "The device answers neither as timing device nor as loader. Nothing was written."},
        {"loader without identity", [&] {
             devsim::ReplyFault s;
             s.truncate = 1;
             dev->SetFault('i', s);
         },
         "The loader did not send its identity. Nothing was written."},
        {"page factor 0", [&] { dev->SetLoaderInfo({'Q', 'L', 1, 64, 0, 128, 0}); },
         "The loader reports a page factor of 0. Nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets up a new device, session and window, and closes them again with TearDown
        // at its end.
        SetUp();
        form->ReplyTimeoutMs = 100;
        Load(MakeImage(2));
        // The failure is arranged only after the image is loaded, so loading is never affected by
        // it.
        c.arrange();
        qvtest::MessageRecorder rec;
        form->WriteClick();
        EXPECT_EQ(rec.texts(), QStringList{c.message});
        EXPECT_FALSE(form->LoaderReady());
        EXPECT_TRUE(dev->FlashOps().empty());
        EXPECT_EQ(dev->Page(0), page0);
        EXPECT_EQ(session.Link.PortStatus, 1);
        EXPECT_TRUE(form->ButtonWrite->isEnabled());
        TearDown();
    }
}

// Handles are given out in rising order: every one opened after `since` must
// be closed again.
std::vector<FT_HANDLE> OpenHandlesAfter(FT_HANDLE since, FT_HANDLE upTo)
{
    std::vector<FT_HANDLE> open;
    for (FT_HANDLE h = since + 1; h <= upTo; ++h) {
        uint32_t rx = 0;
        if (FT_GetQueueStatus(h, &rx) != FT_INVALID_HANDLE)
            open.push_back(h);
    }
    return open;
}

// Opens and closes the adapter once by description to learn the most recent handle number.
FT_HANDLE LatestHandle()
{
    FT_HANDLE h = 0;
    EXPECT_EQ(FT_OpenEx("Rozizarudev", FT_OPEN_BY_DESCRIPTION, &h), FT_OK);
    EXPECT_EQ(FT_Close(h), FT_OK);
    return h;
}

// Each failure comes after the reopen at 19200 baud. It must show one message, leave the link
// marked not open and leave no handle open between before and the session's handle. The retry
// after it and the closing of the window must leave none open either.
TEST_F(Firmware, ALoaderFailureAfterTheReopenLeavesNoLinkOpen)
{
    struct Case {
        const char* what;
        char command;
        devsim::ReplyFault fault;
        QString message;
    };
    devsim::ReplyFault silent;
    silent.silent = true;
    devsim::ReplyFault wrong;
    wrong.replaceLeading = "X";
    devsim::ReplyFault cut;
    cut.truncate = 1;
    const Case cases[] = {
        {"silent loader", '?', silent, "The device's loader does not answer. Nothing was written."},
        {"wrong answer to ?", '?', wrong, "The device's loader does not answer. Nothing was written."},
        {"identity cut short", 'i', cut, "The loader did not send its identity. Nothing was written."},
        {"information record cut short", 'I', cut,
         "The loader did not send its information record. Nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        form->ReplyTimeoutMs = 100;
        const QByteArray img = MakeImage(3);
        Load(img);
        const FT_HANDLE before = LatestHandle();
        dev->SetFault(c.command, c.fault);
        {
            qvtest::MessageRecorder rec;
            form->WriteClick();
            EXPECT_EQ(rec.texts(), QStringList{c.message});
        }
        ASSERT_EQ(dev->HostBaud(), 19200u) << "the failure comes after the reopen";
        EXPECT_FALSE(form->LoaderReady());
        EXPECT_EQ(session.Link.PortStatus, 1);
        EXPECT_EQ(OpenHandlesAfter(before, session.Link.Handle), std::vector<FT_HANDLE>{});

        // the retry opens the link afresh and writes the image
        dev->ClearFaults();
        {
            qvtest::MessageRecorder rec;
            form->WriteClick();
            // The retry shows only the hint to switch the device off and on again.
            EXPECT_EQ(rec.texts(), QStringList{SwitchOffAndOnHint()});
        }
        EXPECT_EQ(Memo().back(), "Ende erreicht");
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(dev->Page(p), ImagePage(img, p)) << p;

        form->reject();
        EXPECT_EQ(session.Link.PortStatus, 1);
        EXPECT_EQ(OpenHandlesAfter(before, session.Link.Handle), std::vector<FT_HANDLE>{});
        TearDown();
    }
}

TEST_F(Firmware, ADeviceLeftInItsLoaderIsReachedAgain)
{
    // an update broke off and the window was closed: the device runs its loader
    const uint8_t xz[] = {'X', 'Z'};
    // Sending XZ straight to the device puts it into its loader, and the purge drops its reply.
    dev->HostWrite(xz, 2);
    dev->PurgeHostRx();
    ASSERT_TRUE(dev->InLoader());
    form->ReplyTimeoutMs = 100;
    const QByteArray img = MakeImage(3);
    Load(img);
    qvtest::MessageRecorder rec;
    form->WriteClick();
    EXPECT_EQ(rec.texts(), QStringList{SwitchOffAndOnHint()});
    EXPECT_EQ(Memo().back(), "Ende erreicht");
    EXPECT_EQ(dev->Page(2), ImagePage(img, 2));
}

// The loader has no way back to the timing program: the user is told to
// switch the device off and on when Write or Verify ends, however it ends,
// and again when a run is started before that.
TEST_F(Firmware, AfterALoaderSessionTheDeviceMustBeSwitchedOffAndOn)
{
    // the window talks over the main window's session, which remembers the loader
    TMeasurementSettings settings;
    // The window is built on the main window's session, so the main window sees the loader state
    // afterwards.
    TMainWindow main(settings);
    form = std::make_unique<TFirmwareWindow>(main.Session);
    form->CommandPauseMs = 0;
    form->DataBytePauseUs = 0;
    Load(MakeImage(3));
    form->ReplyTimeoutMs = 100;
    {
        qvtest::MessageRecorder rec;
        form->WriteClick();
        form->VerifyClick();
        devsim::ReplyFault silent;
        silent.silent = true;
        dev->SetFault('P', silent);
        EXPECT_THROW(form->WriteClick(), qv::EAbort);
        // Three hints are expected: one after Write, one after Verify and one after the failed
        // Write.
        EXPECT_EQ(rec.texts(), (QStringList{SwitchOffAndOnHint(), SwitchOffAndOnHint(), SwitchOffAndOnHint()}));
        EXPECT_TRUE(rec.texts().front().contains(QStringLiteral("aus und wieder ein")));
    }
    dev->ClearFaults();
    form->reject();
    form.reset();

    const QString notFound = QStringLiteral("Fehler! Gerät wurde nicht erkannt (2).");
    {
        qvtest::MessageRecorder rec;
        // Until the device is power-cycled, a start fails and the not-found text is followed by a
        // blank line and the hint.
        main.Control.StartOrStop();
        EXPECT_FALSE(main.Running());
        EXPECT_EQ(rec.texts(), QStringList{notFound + QStringLiteral("\n\n") + SwitchOffAndOnHint()});
    }
    // After the power cycle, the device answers again, so the run starts without any message.
    dev->PowerCycle();
    {
        qvtest::MessageRecorder rec;
        main.Control.StartOrStop();
        EXPECT_TRUE(main.Running());
        EXPECT_TRUE(rec.messages().empty());
        main.Control.Halt();
    }
    // once the device answered, a later failure is a plain one
    devsim::ReplyFault silent;
    silent.silent = true;
    dev->SetFault('*', silent);
    // With the device now silent, the identity check shows only the not-found text, without the
    // hint.
    main.Session.Link.PortStatus = 1;
    qvtest::MessageRecorder rec;
    main.ShowDeviceIdentity();
    EXPECT_EQ(rec.texts(), QStringList{notFound});
}

TEST_F(Firmware, ClosingMarksThePortNotOpenAndClosesTheLink)
{
    Load(MakeImage(2));
    form->WriteClick();
    ASSERT_TRUE(form->LoaderReady());
    form->reject();
    EXPECT_EQ(session.Link.PortStatus, 1);
    EXPECT_FALSE(form->LoaderReady());
    // QueryQueue on the closed link does not return FT_OK.
    EXPECT_NE(session.Link.QueryQueue(), FT_OK) << "the link is closed";
}

TEST_F(Firmware, ClicksAndCloseDuringATransferAreRefused)
{
    const QByteArray img = MakeImage(4);
    Load(img);
    bool fired = false;
    bool buttonsOff = false;
    // A zero timer fires inside WriteClick's event pumping. At that moment both buttons must be
    // off, and the nested Write, Verify and close must all be ignored.
    QTimer::singleShot(0, [&] {
        fired = true;
        buttonsOff = !form->ButtonWrite->isEnabled() && !form->ButtonLoad->isEnabled();
        form->WriteClick();
        form->VerifyClick();
        form->reject();
    });
    form->WriteClick();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(buttonsOff);
    EXPECT_TRUE(form->LoaderReady()) << "the close was refused";
    // Each page is erased exactly once, showing that the nested Write did not run.
    EXPECT_EQ(Pages('E'), Range(0, 3));
    EXPECT_EQ(Memo(), (QStringList{"Downloader Ready! ID:279", "Ende erreicht"}));
    EXPECT_TRUE(form->ButtonWrite->isEnabled());
}

TEST(FirmwareSerial, QvsimLoaderOverAPseudoTerminal)
{
    QProcess sim;
    // The simulator runs as its own process for at most 30 s. Its first output line is the path of
    // its pseudo-terminal.
    sim.start(QStringLiteral(QV_BINARY_DIR "/tools/qvsim/qvsim"), {"--no-athlete", "--exit-after", "30"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    QString tty = QString::fromUtf8(sim.readLine()).trimmed();
    ASSERT_TRUE(tty.startsWith("/dev/"));
    // The serial backend maps the adapter description to that tty.
    qv::SetAdapterBackend(qv::MakeSerialBackend("Rozizarudev=" + tty.toStdString()));
    {
        TDeviceSession session;
        QTemporaryDir dir;
        QString path = dir.filePath("fw.bin");
        // The image has three blocks, with block 1 blank.
        ASSERT_TRUE(qvtest::WriteFile(path, MakeImage(3, {1})));
        TFirmwareWindow form(session);
        form.CommandPauseMs = 0;
        form.DataBytePauseUs = 0;
        ASSERT_TRUE(form.LoadImage(path));
        qvtest::MessageRecorder rec;
        form.WriteClick();
        form.VerifyClick();
        EXPECT_EQ(rec.texts(), (QStringList{SwitchOffAndOnHint(), SwitchOffAndOnHint()}));
        EXPECT_EQ(form.Log->toPlainText().split('\n').back(), "GooD");
        form.reject();
    }
    // The backend is reset before the simulator is stopped.
    qv::SetAdapterBackend(nullptr);
    sim.terminate();
    sim.waitForFinished(3000);
}

} // namespace
