#pragma once
// The run control: one measurement at a time, from the start command to the
// stored row, without any window.
//
// How it fits: the main window owns one control and forwards its start
// button, Enter, Esc, Space and Ctrl+F5 to it. The control owns the run
// (run.h) and the 50 ms poll tick; it drives the device session (which it is
// handed, and which reads the device), adds each new record to the run and
// decides when the run starts, stops and is stored. What it does goes out
// to a TRunListener, in the order it happens: the main window shows it on
// the frames and clocks and writes the row; a test just records it.
//
// States: idle (no run) → started (the run is open, the poll ticks, the
// start is not yet seen) → running (the start is fixed, the clock is read)
// → idle with the run stored. "Stop" halts the device and the poll without
// storing: the run stays open (stopped) until the next toggle stores it; so
// does a run whose storing failed.
//
// A run keeps the settings it started with: the control takes a copy at the
// start, and the run is measured, evaluated and stored under that copy, so
// that settings edited meanwhile hold from the next run on.
// Everything runs on the GUI thread.
#include "app/device_session.h"
#include "app/measurement_settings.h"
#include "app/run.h"

#include <QObject>

#include <exception>

class QTimer;

// What the run control reports; every call comes from the control's thread.
class TRunListener {
public:
    // The run may start: an athlete is chosen and a run could be stored.
    virtual bool MayStartRun() = 0;
    // The device answered: the run about to open belongs to the athlete chosen now.
    virtual void RunOpening() = 0;
    // The start button's state.
    virtual void ShowRunning(bool running) = 0;
    // A new run of `run.Mode`, nothing taken yet: the dashes and its frame.
    virtual void ShowOpened(const TRun& run) = 0;
    // The frame of `mode` (a run evaluated again).
    virtual void ShowMode(int mode) = 0;
    // The run took its newest record; `live` while the poll is on.
    virtual void ShowTaken(const TRun& run, const TRunStep& step, bool live) = 0;
    // The poll has started: the displays around the run start afresh.
    virtual void ShowPolling(const TRun& run) = 0;
    // The device clock, seconds since the start.
    virtual void ShowElapsed(const TRun& run, double seconds) = 0;
    // The clock read failed; once for each silence.
    virtual void ShowClockLost() = 0;
    // What a poll tick raised, to be shown once the tick has returned.
    virtual void ShowTickFailure(std::exception_ptr failure) = 0;
    // The run is over and the poll stopped; storing comes next.
    virtual void ShowEnded() = 0;
    // Writes the run as a new row; raises when it could not.
    virtual void StoreRun(const TRun& run) = 0;
    // The stored run is shown (a replay may replace the run in memory).
    virtual void ShowStored() = 0;
    // The second-screen clock shows `seconds` (the last gate a run reached).
    virtual void ShowOnClocks(const TRun& run, double seconds) = 0;
    // The lamp of the barrier armed by hand.
    virtual void ShowLamp(bool armed) = 0;

protected:
    ~TRunListener() = default;
};

// The run control of one program run.
class TRunControl final : public QObject, public TDeviceListener {
    Q_OBJECT
public:
    // Each run measures with `settings` as they are at its start.
    TRunControl(TDeviceSession& session, const TMeasurementSettings& settings, TRunListener& listener,
                QObject* parent = nullptr);

    // The run being measured or, between runs, the one last shown.
    TRun& Run() { return run_; }
    const TRun& Run() const { return run_; }

    // Enter and the start button: starts a run, or stops the running one.
    void StartOrStop();
    // Ends the run: the device stops, the run is stored and shown.
    void Stop();
    // "Q": the device stops measuring and the poll ends; nothing is stored.
    void Halt();
    // Drops the open run without storing it, on the user's word; the poll
    // ends, and the caller halts the device (the closing window does).
    void Discard();
    // Ctrl+F5: evaluates the run in memory again, every record it holds; between
    // runs with the current settings (the result is a new run to store),
    // during a run with the run's own.
    void Recalculate();
    // Space: arms the barrier for one pass, or (false) disarms it.
    void SetLamp(bool armed);
    bool LampReady() const { return lampReady_; }

    // One tick of the poll: every other tick polls the events, the ticks
    // between read the clock once the start is seen.
    void PollTick();
    // PollTick as the timer runs it: what it raises goes to the listener.
    void PollTimerTick();
    // "W": reads the six event slots and adds each new event to the run.
    void PollEvents();

    // Opens the adapter when it is not open yet; a failure shows its message.
    bool OpenLink();
    // Opens the link when needed and shakes hands; a failure shows its message.
    bool CheckDevice();

    // A run is open (started, running, or stopped but not yet stored).
    bool Running() const { return running_; }
    // The poll ticks.
    bool Polling() const;
    // The barrier is released by hand (Space) before each pass.
    bool ManualSingleBarrier() const;
    // The settings in force: the open run's own while a run is open,
    // otherwise those the next run starts with.
    const TMeasurementSettings& SettingsInForce() const { return running_ ? runSettings_ : settings_; }

    QTimer* PollTimer = nullptr;  // 50 ms while a run is measured
    uint8_t PollFlip = 0;         // which of its two jobs the next tick does

    // TDeviceListener
    bool TakesEvents() const override;
    void TakeEvent() override;

private:
    // The run takes the settings as they are now, for all it measures.
    void TakeSettings();
    // Adds one record the run holds or the device reported, and stops the
    // run when it has reached its end.
    void TakeRecord(const TEventRecord& r);
    void SetRunning(bool running);

    TDeviceSession& session_;
    const TMeasurementSettings& settings_;
    TMeasurementSettings runSettings_;  // those the open run started with
    TRunListener& listener_;
    TRun run_;
    bool running_ = false;
    bool lampReady_ = false;
    bool clockLost_ = false;  // the last clock read failed; its message is shown
};
