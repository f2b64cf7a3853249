// The adapter pulled out and plugged in again while the program runs: qvsim
// on a pseudo-terminal reached through a symbolic link in the test's folder,
// which stays where it is while the device behind it ends and a new one takes
// its place. The main window runs on its real timer; Enter starts and stops.
#include "app/data_module.h"
#include "app/firmware_window.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/db_engine.h"
#include "tests/app/qvsim_device.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kNotFound = QStringLiteral("Fehler! Gerät wurde nicht erkannt (1).");

// Counts the calls that reach an open adapter of the serial backend.
class CountingPort final : public qv::AdapterPort {
public:
    CountingPort(std::unique_ptr<qv::AdapterPort> inner, int& calls) : inner_(std::move(inner)), calls_(calls) {}
    FT_STATUS Reset() override { return Count(inner_->Reset()); }
    FT_STATUS Purge(uint32_t mask) override { return Count(inner_->Purge(mask)); }
    FT_STATUS SetBaudRate(uint32_t baud) override { return Count(inner_->SetBaudRate(baud)); }
    FT_STATUS SetDataCharacteristics(uint8_t w, uint8_t s, uint8_t p) override
    {
        return Count(inner_->SetDataCharacteristics(w, s, p));
    }
    FT_STATUS SetTimeouts(uint32_t r, uint32_t w) override { return Count(inner_->SetTimeouts(r, w)); }
    FT_STATUS QueueStatus(uint32_t* rx) override { return Count(inner_->QueueStatus(rx)); }
    FT_STATUS Write(const uint8_t* buf, uint32_t n, uint32_t* written) override
    {
        return Count(inner_->Write(buf, n, written));
    }
    FT_STATUS Read(uint8_t* buf, uint32_t n, uint32_t* read) override { return Count(inner_->Read(buf, n, read)); }

private:
    FT_STATUS Count(FT_STATUS st)
    {
        ++calls_;
        return st;
    }
    std::unique_ptr<qv::AdapterPort> inner_;
    int& calls_;
};

class CountingBackend final : public qv::AdapterBackend {
public:
    CountingBackend(std::shared_ptr<qv::AdapterBackend> inner, int& calls) : inner_(std::move(inner)), calls_(calls) {}
    uint32_t DeviceCount() override { return inner_->DeviceCount(); }
    std::unique_ptr<qv::AdapterPort> OpenByDescription(const std::string& description, FT_STATUS* status) override
    {
        auto port = inner_->OpenByDescription(description, status);
        return port ? std::make_unique<CountingPort>(std::move(port), calls_) : nullptr;
    }

private:
    std::shared_ptr<qv::AdapterBackend> inner_;
    int& calls_;
};

class UnpluggedAdapter : public ::testing::Test {
protected:
    // A data folder with one athlete, the main window on it in mode 7 (start
    // and two gates), the device behind `link` with qvsim's `options`.
    void Open(const QStringList& options)
    {
        link = tmp.path() + QStringLiteral("/adapter");
        sim = std::make_unique<qvtest::QvsimDevice>(options, QString(), link);
        ASSERT_TRUE(sim->Started());
        // the same serial backend, its calls counted
        qv::SetAdapterBackend(std::make_shared<CountingBackend>(
            qv::MakeSerialBackend((QStringLiteral("Rozizarudev=") + link).toStdString()), portCalls));
        folder = dir.path();
        dm = std::make_unique<TDataModule>();
        dm->SetDataFolder(folder);
        dm->CreateMissingTables();
        qvtest::ExecSql(folder, QStringLiteral("insert into sportler (Name, Vorname) values ('Lauf', 'Lena')"));
        form = std::make_unique<TMainWindow>(settings, dm.get());
        dm->SetHost(form.get());
        form->show();  // reads app.ini: the configuration is set after it
        settings.Config = 7;
        QApplication::setActiveWindow(form.get());
    }
    void TearDown() override
    {
        if (form) {
            dm->SetHost(nullptr);
            form.reset();
            dm.reset();
            qv::Database::ForFolder(folder).DetachAll();
        }
        sim.reset();
    }
    // Enter until the run starts (made again where a busy machine's qvsim
    // answered the handshake late).
    bool StartRun()
    {
        return qvtest::StartWhenTheDeviceAnswers([this] { QTest::keyClick(form.get(), Qt::Key_Return); },
                                                 [this] { return form->Running(); }, form->Session.Link);
    }
    // Started, then the real timer until the run stops by itself (false
    // after 60 s, far beyond the last pass).
    bool MeasureOneRun() { return StartRun() && QTest::qWaitFor([this] { return !form->Running(); }, 60000); }
    // The gate times of the stored row `row`, after its start.
    std::pair<double, double> StoredTimes(int row)
    {
        dm->Runs->First();
        for (int i = 0; i < row; ++i)
            dm->Runs->Next();
        return {dm->Runs->FieldByName(QStringLiteral("FlZeit1"))->AsFloat(),
                dm->Runs->FieldByName(QStringLiteral("FlZeit2"))->AsFloat()};
    }

    QTemporaryDir tmp;
    qvtest::ScopedDataDir dir;
    QString folder;
    QString link;
    int portCalls = 0;
    std::unique_ptr<qvtest::QvsimDevice> sim;
    std::unique_ptr<TDataModule> dm;
    TMeasurementSettings settings;
    std::unique_ptr<TMainWindow> form;
};

const QStringList kThreeGates{"--no-athlete", "--log", "--pass", "0.2:1", "--pass", "0.5:2", "--pass", "0.9:4"};

TEST_F(UnpluggedAdapter, PluggedBackInItMeasuresTheNextRunWithoutARestart)
{
    Open(kThreeGates);
    ASSERT_TRUE(MeasureOneRun());
    sim->Unplug();
    {
        // unplugged: the start says that no device is found, at once
        qvtest::MessageRecorder rec;
        QTest::keyClick(form.get(), Qt::Key_Return);
        EXPECT_FALSE(form->Running());
        EXPECT_EQ(rec.texts(), QStringList{kNotFound});
        EXPECT_FALSE(form->Session.Link.IsOpen());
    }
    ASSERT_TRUE(sim->Plug());
    qvtest::MessageRecorder rec;
    ASSERT_TRUE(MeasureOneRun()) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(sim->Lines().contains(QStringLiteral("S\\x01"))) << "the replugged device was started";
    ASSERT_EQ(dm->Runs->RecordCount(), 2);
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        const auto [gate2, gate3] = StoredTimes(row);
        EXPECT_NEAR(gate2, 0.3, 1e-6);
        EXPECT_NEAR(gate3, 0.7, 1e-6);
    }
}

TEST_F(UnpluggedAdapter, AnotherDeviceInItsPlaceIsOpenedByTheDescription)
{
    // the tty the adapter had now names another device; the old one still runs
    Open(kThreeGates);
    ASSERT_TRUE(MeasureOneRun());
    ASSERT_TRUE(sim->Plug());
    qvtest::MessageRecorder rec;
    ASSERT_TRUE(MeasureOneRun()) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(sim->Lines().contains(QStringLiteral("S\\x01"))) << "the device now at the adapter's place measured";
    ASSERT_EQ(dm->Runs->RecordCount(), 2);
    EXPECT_NEAR(StoredTimes(1).second, 0.7, 1e-6);
}

TEST_F(UnpluggedAdapter, TheDeviceCheckAndTheFirmwareWindowFindTheReplugged)
{
    Open(kThreeGates);
    ASSERT_TRUE(MeasureOneRun());
    qvtest::MessageRecorder rec;

    sim->Unplug();
    ASSERT_TRUE(sim->Plug());
    form->setWindowTitle(QStringLiteral("Quorvelstange"));
    // checked again where a busy machine's qvsim answered the handshake late
    EXPECT_TRUE(qvtest::StartWhenTheDeviceAnswers(
        [this] { form->Actions.CheckDevice->trigger(); },
        [this] { return form->windowTitle().startsWith(QStringLiteral("Quorvelstange  (")); }, form->Session.Link))
        << "the device's identity";
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();

    sim->Unplug();
    ASSERT_TRUE(sim->Plug());
    TFirmwareWindow firmware(form->Session, form.get());
    // The loader has a second for each reply, which a busy machine's qvsim
    // may miss: the window says nothing was written, and a user tries again.
    // An adapter not found fails at once.
    bool entered = false;
    for (int attempt = 0; attempt < 20 && !entered; ++attempt) {
        qvtest::MessageRecorder late;
        entered = firmware.EnterLoader();
        if (!entered && (late.texts().size() != 1 || !late.texts()[0].endsWith(QStringLiteral("Nothing was written.")))) {
            ADD_FAILURE() << late.texts().join('|').toStdString();
            break;
        }
    }
    EXPECT_TRUE(entered);
    EXPECT_TRUE(rec.texts().isEmpty()) << rec.texts().join('|').toStdString();
    firmware.reject();
}

TEST_F(UnpluggedAdapter, UnpluggedDuringARunNoPollWaitsForIt)
{
    // the start at 0.2 s; the gates come too late for this test
    Open({"--no-athlete", "--pass", "0.2:1", "--pass", "50:2", "--pass", "51:4"});
    qvtest::MessageRecorder rec;
    ASSERT_TRUE(StartRun());
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->Control.Run().StartTicks != 0.0; }, 60000));

    sim->Unplug();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Session.Link.IsOpen(); }, 60000))
        << "the poll finds the adapter gone and closes it";
    // From now on no poll and no clock read waits for the adapter: none of
    // them reaches it at all.
    const int callsWhenGone = portCalls;
    int ticks = 0;
    QObject::connect(form->Control.PollTimer, &QTimer::timeout, [&ticks] { ++ticks; });
    ASSERT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 20; }, 120000));
    EXPECT_EQ(portCalls, callsWhenGone);
    EXPECT_TRUE(form->Running()) << "the run stays open until the user stops it";

    // stopped, the run is stored with what came in
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_FALSE(form->Running());
    ASSERT_EQ(dm->Runs->RecordCount(), 1);

    ASSERT_TRUE(sim->Plug());
    rec.clear();
    ASSERT_TRUE(StartRun()) << rec.texts().join('|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->Control.Run().StartTicks != 0.0; }, 60000))
        << "the replugged device reports the start";
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_EQ(dm->Runs->RecordCount(), 2);
}

} // namespace
