// The demonstration data folder qvdemo prepares: on the simulated device with
// its passing athlete, the first Enter measures a whole run and stores it.
#include "app/athlete_editor.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "app/normal_frame.h"
#include "platform/db_engine.h"
#include "tests/app/sim_device_fixture.h"
#include "tests/common/testenv.h"
#include "tests/tools/tool_run.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Demonstration, TheFirstEnterMeasuresAndStoresARun)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/demo/");
    // qvdemo fills a fresh subfolder and prints created on success.
    qvtest::ToolRun prepared = qvtest::RunTool(QStringLiteral(QV_BINARY_DIR "/tools/qvdemo/qvdemo"), {folder});
    ASSERT_EQ(prepared.code, 0) << prepared.err.toStdString();
    EXPECT_EQ(prepared.out, QByteArray("created\n"));

    // The data folder setting is pointed at the demo folder and restored at the end.
    const QByteArray savedDir = qgetenv("QUORVEL_DATA_DIR");
    qputenv("QUORVEL_DATA_DIR", folder.toUtf8());
    {
        // With a manual clock, device time moves only through AdvanceClock.
        qvtest::ScopedSimDevice dev(qvtest::ScopedSimDevice::Clock::Manual);
        dev->SetAutoAthlete(true, 4711);
        TMeasurementSettings settings;
        auto* dataModule = new TDataModule();
        auto* form = new TMainWindow(settings, dataModule);
        form->show();
        QCoreApplication::processEvents();

        EXPECT_EQ(settings.Config, 7) << "sockets 1 to 3";
        EXPECT_EQ(dataModule->Athletes->RecordCount(), 1);
        EXPECT_EQ(dataModule->Athletes->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Muster"));
        EXPECT_TRUE(form->StartButton->isEnabled());

        // The recorder collects every message shown; the run must end with none.
        qvtest::MessageRecorder rec;
        form->Actions.StartStop->trigger();  // Enter
        ASSERT_TRUE(form->Running()) << rec.texts().join('|').toStdString();
        // the athlete passes within seconds; the run stops by itself at socket 3
        for (int tick = 0; tick < 400 && form->Running(); ++tick) {
            dev->AdvanceClock(0.05);
            form->Control.PollTick();
        }
        EXPECT_FALSE(form->Running());
        EXPECT_TRUE(rec.messages().empty()) << rec.texts().join('|').toStdString();
        ASSERT_EQ(dataModule->Runs->RecordCount(), 1);
        // RunFlZeit indices 1 and 2 give gate2 and gate3, which must rise in order; index 3 stays
        // 0.0.
        const double gate2 = RunFlZeit(*dataModule->Runs, 1), gate3 = RunFlZeit(*dataModule->Runs, 2);
        EXPECT_GT(gate2, 1.0);
        EXPECT_GT(gate3, gate2);
        EXPECT_EQ(RunFlZeit(*dataModule->Runs, 3), 0.0) << "socket 4 is not in use";
        EXPECT_FALSE(form->Frames.Normal->TotalTime[1]->text().isEmpty());

        // The window goes before the data module it was built with, then all tables of the folder
        // are detached.
        delete form;
        delete dataModule;
        qv::Database::ForFolder(folder).DetachAll();
    }
    qputenv("QUORVEL_DATA_DIR", savedDir);
}

} // namespace
