#pragma once
// A fixture for live runs on the in-process device model with a manual
// clock: start a run, pass barriers at given seconds after the start, tick.
#include "app/main_window.h"
#include "app/measurement_settings.h"
#include "platform/adapter_driver.h"
#include "platform/application.h"
#include "tests/app/sim_device_fixture.h"
#include "platform/simulated_device.h"

#include <gtest/gtest.h>
#include <memory>

class SimRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.PlausMin = 400;
        settings.ManualActivation = false;
        form = std::make_unique<TMainWindow>(settings, dataModule);
    }
    void TearDown() override
    {
        form.reset();
    }
    void Start(int mode)
    {
        settings.Config = static_cast<uint8_t>(mode);
        form->Control.StartOrStop();
        ASSERT_TRUE(form->Running());
        // the device clock runs on a little after the start command
        dev->AdvanceClock(0.5);
    }
    // One poll tick and one clock tick. With guardTicks they run as the timer
    // runs them: what escapes goes to the error display once the tick is over.
    void Tick()
    {
        form->Control.PollFlip = 0;
        for (int i = 0; i < 2; ++i) {
            if (guardTicks)
                form->Control.PollTimerTick();
            else
                form->Control.PollTick();
        }
    }
    void PassAt(double seconds, uint8_t mask)
    {
        double now = (dev->Ticks() - dev->StartTicks()) / 57600.0;
        if (seconds > now)
            dev->AdvanceClock(seconds - now + 1e-4);
        dev->PassAfterStart(seconds, mask);
        Tick();
    }
    // The run in memory.
    TRun& TheRun() { return form->Control.Run(); }
    // A time as the frames show it, to the millisecond.
    static QString TimeText(double s)
    {
        QString t;
        ConvertTime(3, t, s);
        return t;
    }

    bool guardTicks = false;
    TDataModule* dataModule = nullptr;  // the form's tables, when a test sets them before SetUp
    qvtest::ScopedSimDevice dev{qvtest::ScopedSimDevice::Clock::Manual};
    // distances 10, 20, 30, 40 and 50 m
    TMeasurementSettings settings;
    std::unique_ptr<TMainWindow> form;
};
