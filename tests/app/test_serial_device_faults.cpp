// Whole runs over the serial backend against qvsim in its fault modes: a
// device that keeps its events across reset and start, a silent spell in the
// middle of a run, a stray byte. The main window runs on its real timer, Enter
// starts, the run stops at gate 3 and is stored.
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/db_engine.h"
#include "tests/app/qvsim_device.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The records of a stored run's blob, after the five distance bytes.
std::vector<QByteArray> Records(const QByteArray& blob)
{
    std::vector<QByteArray> r;
    for (qsizetype at = 5; at + 9 <= blob.size(); at += 9)
        r.push_back(blob.mid(at, 9));
    return r;
}

class SerialFaults : public ::testing::Test {
protected:
    // A data folder with one athlete, the main window on it, mode 7 (start and
    // two gates); `options` go to qvsim.
    void Open(const QStringList& options)
    {
        sim = std::make_unique<qvtest::QvsimDevice>(options);
        ASSERT_TRUE(sim->Started());
        folder = dir.path() + QStringLiteral("/");
        dm = std::make_unique<TDataModule>();
        DataModule = dm.get();
        dm->SetDataFolder(folder);
        dm->CreateMissingTables();
        qvtest::ExecSql(folder, QStringLiteral("insert into sportler (Name, Vorname) values ('Lauf', 'Lena')"));
        form = std::make_unique<TMainWindow>();
        MainWindow = form.get();
        dm->SetHost(form.get());
        form->show();  // reads app.ini: the configuration is set after it
        savedConfig = Config;
        Config = 7;
        QApplication::setActiveWindow(form.get());
    }
    void TearDown() override
    {
        if (form) {
            Config = savedConfig;
            dm->SetHost(nullptr);
            form.reset();
            MainWindow = nullptr;
            dm.reset();
            DataModule = nullptr;
            qv::Database::ForFolder(folder).DetachAll();
        }
        sim.reset();
    }
    // Enter, then the real timer until the run stops by itself (false after 10 s).
    bool MeasureOneRun()
    {
        QTest::keyClick(form.get(), Qt::Key_Return);
        if (!form->Running())
            return false;
        QElapsedTimer t;
        t.start();
        while (form->Running() && t.elapsed() < 10000)
            QTest::qWait(20);
        return !form->Running();
    }
    double Stored(int row, const char* field)
    {
        dm->Runs->First();
        for (int i = 0; i < row; ++i)
            dm->Runs->Next();
        return dm->Runs->FieldByName(QString::fromLatin1(field))->AsFloat();
    }
    std::vector<QByteArray> StoredRecords(int row)
    {
        dm->Runs->First();
        for (int i = 0; i < row; ++i)
            dm->Runs->Next();
        return Records(dm->Runs->FieldByName(QStringLiteral("Datenfeld"))->AsBytes());
    }

    qvtest::ScopedDataDir dir;
    QString folder;
    std::unique_ptr<qvtest::QvsimDevice> sim;
    std::unique_ptr<TDataModule> dm;
    std::unique_ptr<TMainWindow> form;
    uint8_t savedConfig = 0;
};

class KeptBuffer : public SerialFaults, public ::testing::WithParamInterface<bool> {};

TEST_P(KeptBuffer, FirstResetOnTheOpenLinkAndNoPassOfTheLastRunTakenAgain)
{
    QStringList options{"--no-athlete", "--keep-buffer", "--log", "--pass", "0.2:1", "--pass", "0.5:2", "--pass", "0.9:4"};
    if (GetParam())
        options << "--restart-count";
    Open(options);
    ASSERT_TRUE(MeasureOneRun());
    const QStringList log = sim->Lines();
    const auto reset = log.indexOf(QStringLiteral("XX"));
    const auto start = log.indexOf(QStringLiteral("S\\x01"));
    ASSERT_GE(start, 0) << log.join(' ').toStdString();
    EXPECT_TRUE(reset >= 0 && reset < start) << "the first run's reset reaches the device: " << log.join(' ').toStdString();

    ASSERT_TRUE(MeasureOneRun()) << "the second run ends at gate 3 too";
    ASSERT_EQ(dm->Runs->RecordCount(), 2);
    const auto first = StoredRecords(0);
    const auto second = StoredRecords(1);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u) << "the opening record and its own three passes";
    for (size_t i = 1; i < second.size(); ++i)
        EXPECT_EQ(std::count(first.begin(), first.end(), second[i]), 0) << "record " << i << " is the last run's";
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_NEAR(Stored(row, "FlZeit1"), 0.3, 1e-6);
        EXPECT_NEAR(Stored(row, "FlZeit2"), 0.7, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(CountGoesOnOrRestarts, KeptBuffer, ::testing::Bool());

TEST_F(SerialFaults, ASilentSpellCostsNoGate)
{
    // silent from 0.6 s to 2.6 s after the start: a clock read fails for sure,
    // while gates 2 and 3 are passed
    Open({"--no-athlete", "--pass", "0.3:1", "--silence", "0.6:2.6", "--pass", "1.0:2", "--pass", "1.4:4"});
    qvtest::MessageRecorder rec;
    ASSERT_TRUE(MeasureOneRun()) << "the gates kept by the device end the run";
    // (a clock read that a busy machine makes late may add a message of its own)
    EXPECT_TRUE(rec.texts().contains(QStringLiteral("Fehler ReadTime")));
    EXPECT_EQ(rec.texts().count(QStringLiteral("Fehler ReadTime")), rec.texts().size()) << rec.texts().join(' ').toStdString();
    ASSERT_EQ(dm->Runs->RecordCount(), 1);
    EXPECT_NEAR(Stored(0, "FlZeit1"), 0.7, 1e-6);
    EXPECT_NEAR(Stored(0, "FlZeit2"), 1.1, 1e-6);
}

TEST_F(SerialFaults, AStrayByteBeforeTheStartCostsNoPass)
{
    // Socket 3 is passed early (the frame ignores it, the device keeps it),
    // then a stray byte arrives before any clock read: it is the reply's own
    // letter "W", and read as one it shifts the kept record into a sequence
    // number far beyond every real one.
    Open({"--no-athlete", "--pass", "0.1:4", "--stray", "0.2:0x57", "--pass", "0.4:1", "--pass", "0.6:2", "--pass",
          "0.8:4"});
    ASSERT_TRUE(MeasureOneRun());
    ASSERT_EQ(dm->Runs->RecordCount(), 1);
    EXPECT_NEAR(Stored(0, "FlZeit1"), 0.2, 1e-6);
    EXPECT_NEAR(Stored(0, "FlZeit2"), 0.4, 1e-6);
    const auto records = StoredRecords(0);
    ASSERT_EQ(records.size(), 5u);
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(records[i][7]), i) << "sequence numbers 1 to 4, nothing else";
}

} // namespace
