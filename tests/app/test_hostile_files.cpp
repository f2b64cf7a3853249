// Every file the program reads, handed an empty file, one byte, a 1 GB sparse
// file, a directory, a fifo without a writer or a device that reads zeros
// (a node of the test's own, made only where it may be): each reader gives
// its defaults or a clear error at once, and leaves the file as it is.
#include "app/device_session.h"
#include "app/firmware_window.h"
#include "app/measurement_settings.h"
#include "app/screen_options.h"
#include "tests/common/hostile_files.h"
#include "tests/common/testenv.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using qvtest::Hostile;

TScreenSettings Settings(bool active, int mode, int primary, int second)
{
    TScreenSettings s;
    s.active = active;
    s.displayMode = mode;
    s.primaryMonitor = primary;
    s.secondMonitor = second;
    return s;
}

QByteArray Bytes(const TScreenSettings& s)
{
    const auto r = EncodeScreenSettings(s);
    return QByteArray(reinterpret_cast<const char*>(r.data()), static_cast<int>(r.size()));
}

class HostileFiles : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override
    {
        if (GetParam() == Hostile::DevZero)
            if (const QString why = qvtest::DeviceNodesRefused(); !why.isEmpty())
                GTEST_SKIP() << why.toStdString();
    }
    qvtest::ScopedDataDir dataDir;
    qvtest::MessageRecorder boxes;
};

// Each hostile kind is made at the path the user would choose, and the loader must answer at once
// with a result and, where it refuses, with a message box that the fixture's recorder collects.
TEST_P(HostileFiles, FirmwareImageIsRefusedWithTheLoadersMessage)
{
    const Hostile h = GetParam();
    TDeviceSession session;
    TFirmwareWindow form(session);
    // The user chooses the path; the device is the file itself, not a link.
    const QString path = dataDir.path() + "fw.bin";
    ASSERT_TRUE(qvtest::MakeHostile(h, path));
    // The guard is made after the node and before the load; its Released result, checked once
    // LoadImage has returned, is what the test reads as the loader having waited for a writer.
    qvtest::FifoRelease guard(path);
    const bool loaded = form.LoadImage(path);
    EXPECT_FALSE(guard.Released()) << "the loader waited for a writer";

    const QString message = boxes.texts().join('|');
    // Worked cases: one byte loads as image 0x01 with a page list of {0}; an empty file is refused
    // as empty; the sparse file is refused with its size, 1073741824 bytes, against the 8192-byte
    // limit; the default branch covers the directory, the fifo and the device, each of which must
    // be named by its path.
    switch (h) {
    case Hostile::OneByte:
        EXPECT_TRUE(loaded);
        EXPECT_EQ(form.FlashImage, QByteArray("\x01", 1));
        EXPECT_EQ(form.FlashPages, std::vector<uint8_t>{0});
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        break;
    case Hostile::Empty:
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(message.contains("is empty")) << message.toStdString();
        break;
    case Hostile::Sparse1GB:
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(message.contains("1073741824 bytes, more than the 8192 bytes")) << message.toStdString();
        break;
    default:
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(message.contains("is not a regular file")) << message.toStdString();
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        break;
    }
    // Whenever the load fails, no image is kept and the write button stays disabled, so a refused
    // file cannot be flashed afterwards.
    if (!loaded) {
        EXPECT_TRUE(form.FlashImage.isEmpty());
        EXPECT_FALSE(form.ButtonWrite->isEnabled());
    }
}

TEST_P(HostileFiles, ScreenSettingsGiveTheLastWholeRecordOrTheDefaults)
{
    const Hostile h = GetParam();
    const QString path = ScreenSettingsFileName();
    // The sparse file ends in one whole record, found without walking the file.
    const TScreenSettings last = Settings(true, 1, 0, 1);
    // The hostile node is given the encoded record of last as content; only the sparse kind is
    // expected to yield it.
    ASSERT_TRUE(qvtest::MakeHostile(h, path, Bytes(last)));
    // The node's kind is taken before the read so the check after it shows the reader changed
    // nothing about the file.
    const QString kind = qvtest::KindAt(path);
    const TScreenSettings before = Settings(true, 1, 7, 9);
    TScreenSettings ScreenSettings = before;
    const TMeasurementSettings values;
    auto dialog = std::make_unique<TScreenOptionsDialog>(ScreenSettings, values);
    {
        qvtest::FifoRelease guard(path);
        // ScreenSettings is set to before again just ahead of the read, so whatever the dialog's
        // constructor did to it cannot mask what the read itself changed.
        ScreenSettings = before;
        dialog->readScreenSettingsFromFile();
        EXPECT_FALSE(guard.Released()) << "the reader waited for a writer";
    }
    // Expected per kind: empty and one byte keep before (monitors 7 and 9); sparse gives last
    // (true, 1, 0, 1); directory, fifo and device expect a default-constructed TScreenSettings.
    TScreenSettings expected;  // the reset settings
    if (h == Hostile::Empty || h == Hostile::OneByte)
        expected = before;  // nothing whole to read: memory stays
    else if (h == Hostile::Sparse1GB)
        expected = last;
    // Comparing encoded bytes checks every field that EncodeScreenSettings writes, without relying
    // on an equality operator for the type.
    EXPECT_EQ(Bytes(ScreenSettings), Bytes(expected));
    EXPECT_EQ(qvtest::KindAt(path), kind) << "reading left the file as it was";
    // No hostile kind may raise a message box here, unlike the firmware loader, which reports each
    // refusal.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    dialog.reset();
}

TEST_P(HostileFiles, AppIniGivesTheDefaults)
{
    const Hostile h = GetParam();
    const QString path = settings::IniFileName();
    ASSERT_TRUE(qvtest::MakeHostile(h, path));
    const QString kind = qvtest::KindAt(path);
    // Config 7, PlausMin 1 and Distanz3 99 all differ from the defaults checked below, so each
    // check proves ReadIni overwrote the value rather than left it alone.
    TMeasurementSettings values;
    values.Config = 7;
    values.PlausMin = 1;
    values.Distanz3 = 99;
    {
        qvtest::FifoRelease guard(path);
        settings::ReadIni(values);
        EXPECT_FALSE(guard.Released()) << "the reader waited for a writer";
    }
    EXPECT_EQ(values.Config, settings::kDefaultConfig);
    EXPECT_EQ(values.PlausMin, settings::kDefaultPlausMin);
    EXPECT_EQ(values.Distanz3, 30);
    EXPECT_EQ(qvtest::KindAt(path), kind);
}

INSTANTIATE_TEST_SUITE_P(Every, HostileFiles, ::testing::ValuesIn(qvtest::AllHostile()),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so any other character becomes '_'; the unsigned char cast
                             // keeps isalnum defined for bytes above 127.
                             std::string n = qvtest::HostileName(info.param);
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// Every settings file the program writes: a failed save names the file in a
// German message and leaves the target as it was.
class FailedSaves : public ::testing::TestWithParam<qvtest::BadTarget> {
protected:
    // Check skips when BadTargetMissing gives a reason, runs save with path turned into the bad
    // target, then demands exactly one German message naming path and a path whose kind is still
    // the one the target made; a full disk must leave nothing at all.
    void Check(const QString& path, const std::function<bool()>& save)
    {
        const qvtest::BadTarget t = GetParam();
        if (const QString why = qvtest::BadTargetMissing(t); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        EXPECT_FALSE(qvtest::SaveAgainst(t, path, save));
        ASSERT_EQ(boxes.texts().size(), 1) << boxes.texts().join('|').toStdString();
        const QString m = boxes.texts().front();
        EXPECT_TRUE(m.startsWith(QStringLiteral("Speichern der Einstellungen schlug fehl!"))) << m.toStdString();
        EXPECT_TRUE(m.contains(path)) << m.toStdString();
        const QString kind = qvtest::KindAt(path);
        switch (t) {
        case qvtest::BadTarget::Directory: EXPECT_EQ(kind, "dir"); break;
        case qvtest::BadTarget::Fifo: EXPECT_EQ(kind, "fifo"); break;
        case qvtest::BadTarget::LinkToDevice: EXPECT_EQ(kind, "link"); break;
        case qvtest::BadTarget::FullDisk: EXPECT_EQ(kind, "none") << "no partial file"; break;
        }
    }
    qvtest::ScopedDataDir dataDir;
    qvtest::MessageRecorder boxes;
};

TEST_P(FailedSaves, AppIni)
{
    const TMeasurementSettings values;
    // values is captured by reference, which holds because Check calls the lambda before
    // returning.
    Check(settings::IniFileName(), [&values] { return settings::SaveIniFile(values); });
}

TEST_P(FailedSaves, ScreenSettings)
{
    TScreenSettings settings;
    const TMeasurementSettings values;
    auto dialog = std::make_unique<TScreenOptionsDialog>(settings, values);
    // Any box the dialog's construction raised is dropped here, so Check's count of exactly one
    // covers only the save.
    boxes.clear();
    Check(ScreenSettingsFileName(), [&] { return dialog->saveScreenSettingsToFile(); });
}

INSTANTIATE_TEST_SUITE_P(Every, FailedSaves, ::testing::ValuesIn(qvtest::AllBadTargets()),
                         [](const auto& info) {
                             std::string n = qvtest::BadTargetName(info.param);
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
