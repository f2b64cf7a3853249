#pragma once
// The main window on a fresh data folder and the in-process device model,
// with its athlete editor and settings dialog, as the program creates them.
#include "app/athlete_editor.h"
#include "app/data_module.h"
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "tests/app/sim_device_fixture.h"
#include "tests/app/table_rows.h"
#include "tests/common/testenv.h"

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        folder = data.path();
        DataModule = qvtest::OpenDataModule(folder);
        form = new TMainWindow(settings, DataModule);
        editor = new TAthleteEditor(DataModule, form->GroupFilter, form);
        form->Windows.athleteEditor = editor;
        form->Windows.setup = new TSettingsDialog(settings, form);
    }
    void TearDown() override
    {
        delete form;
        qvtest::CloseDataModule(DataModule, folder);
        QLocale::setDefault(QLocale::c());
    }
    void Show()
    {
        form->show();
        QCoreApplication::processEvents();
    }
    void Exec(const QString& sql) { qvtest::ExecSql(folder, sql); }
    // Opens the editor with `sender` and lets `inside` work on it while it is shown.
    void WithEditor(QAction* sender, std::function<void()> inside)
    {
        QTimer::singleShot(0, [this, inside] {
            inside();
            if (editor->isVisible())
                editor->done(3);
        });
        form->EditAthlete(sender == form->Actions.ChangeAthlete);
    }
    qv::TQuery* Athletes() const { return DataModule->Athletes; }
    qv::TQuery* Runs() const { return DataModule->Runs; }

    qvtest::ScopedDataDir data;
    QString folder;
    qvtest::ScopedSimDevice dev{qvtest::ScopedSimDevice::Clock::Manual};
    TDataModule* DataModule = nullptr;
    TMeasurementSettings settings;
    TMainWindow* form = nullptr;
    TAthleteEditor* editor = nullptr;  // owned by the form
};
