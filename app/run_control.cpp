// The run control: start, the poll tick, the hand-over of each new record
// to the run, the end of a run and its storing.
#include "app/run_control.h"

#include "app/device_link.h"
#include "app/measurement_settings.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QTimer>

namespace {
QString FailureText(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const qv::Exception& ex) {
        return ex.Message();
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

// Added to the message of a failed store: the run is kept, and how to store it.
QString NotStoredHint()
{
    return QStringLiteral("Die Messung ist nicht gespeichert, bleibt aber erhalten: Die nächste Eingabetaste (Enter) "
                          "oder \"Messung stoppen\" speichert sie.");
}
} // namespace

TRunControl::TRunControl(TDeviceSession& session, const TMeasurementSettings& settings, TRunListener& listener,
                         QObject* parent)
    : QObject(parent), session_(session), settings_(settings), listener_(listener)
{
    PollTimer = new QTimer(this);
    PollTimer->setInterval(50);
    // a coarse timer may tick 5 % late, which adds up over the two ticks of a poll
    PollTimer->setTimerType(Qt::PreciseTimer);
    connect(PollTimer, &QTimer::timeout, this, &TRunControl::PollTimerTick);
}

bool TRunControl::ManualSingleBarrier() const
{
    const TMeasurementSettings& s = SettingsInForce();
    return s.Config < 2 && s.ManualActivation;
}

bool TRunControl::Polling() const { return PollTimer->isActive(); }

bool TRunControl::TakesEvents() const { return Polling(); }

void TRunControl::TakeSettings()
{
    runSettings_ = settings_;
    run_.Mode = runSettings_.Config;
    run_.Distances = runSettings_.Distances();
    run_.LockTimeMs = runSettings_.PlausMin;
}

void TRunControl::SetRunning(bool running)
{
    running_ = running;
    listener_.ShowRunning(running);
}

void TRunControl::SetLamp(bool armed)
{
    lampReady_ = armed;
    listener_.ShowLamp(armed);
}

bool TRunControl::OpenLink()
{
    session_.EnsureLinkFree();
    // an adapter unplugged since its last use is opened afresh, so a
    // replugged one measures without a restart
    session_.Link.CloseIfGone();
    if (session_.Link.PortStatus != 0 && session_.OpenPort() != 0) {
        // A refused tty is the one failure the user can mend: say how.
        const auto& refused = session_.Link.OpenRefused;
        qv::ShowMessage(refused ? TtyRefusedMessage(*refused) : QStringLiteral("Fehler! Gerät wurde nicht erkannt (1)."));
        return false;
    }
    return true;
}

bool TRunControl::CheckDevice()
{
    if (!OpenLink())
        return false;
    if (!session_.Handshake()) {
        const QString text = QStringLiteral("Fehler! Gerät wurde nicht erkannt (2).");
        qv::ShowMessage(session_.DeviceInLoader ? text + QStringLiteral("\n\n") + SwitchOffAndOnHint() : text);
        return false;
    }
    return true;
}

void TRunControl::StartOrStop()
{
    if (running_) {
        Stop();
        SetLamp(false);
        return;
    }
    if (!listener_.MayStartRun())
        return;
    // The reset goes out on an open link, also on the first run.
    if (!OpenLink())
        return;
    session_.SendReset();
    if (!CheckDevice())
        return;
    // Without knowing what the device kept from the last run, this run could
    // take those passes for its own: no start then, as for a device that did
    // not answer its handshake.
    if (!session_.NoteLeftoverEvents()) {
        qv::ShowMessage(QStringLiteral("Fehler! Gerät wurde nicht erkannt (2)."));
        return;
    }
    clockLost_ = false;
    listener_.RunOpening();
    session_.EventBuffer.fill(TEventRecord{});
    run_.Records.clear();
    session_.LastCount = 0;
    session_.MaxCount = 0;
    session_.SendCommand({'S', 0x01});
    TakeSettings();
    SetRunning(true);
    session_.LastIdx = 1;
    listener_.ShowOpened(run_);
    TakeEvent();
    PollTimer->start();
    listener_.ShowPolling(run_);
}

void TRunControl::Halt()
{
    session_.SendCommand({'Q', 0x00});
    PollTimer->stop();
}

void TRunControl::Discard()
{
    PollTimer->stop();
    SetRunning(false);
    SetLamp(false);
}

void TRunControl::Stop()
{
    Halt();
    SetRunning(false);
    listener_.ShowEnded();
    try {
        listener_.StoreRun(run_);
    } catch (const qv::EAbort&) {
        SetRunning(true);
        throw;
    } catch (...) {
        // Not stored: the run stays open, with its own settings, and the
        // next stop stores it.
        SetRunning(true);
        throw qv::Exception(FailureText(std::current_exception()) + QStringLiteral("\n\n") + NotStoredHint());
    }
    listener_.ShowStored();
    // the second screen keeps the time of the last gate reached
    if (!IsRoundsMode(run_.Mode))
        if (const double t = run_.LastGateTime(); t != 0.0)
            listener_.ShowOnClocks(run_, t);
}

void TRunControl::PollEvents() { session_.PollEvents(*this); }

void TRunControl::TakeEvent()
{
    // Manual activation: every pass after the opening record needs the armed barrier.
    if (ManualSingleBarrier()) {
        if (!lampReady_ && !run_.Records.empty())
            return;
        SetLamp(false);
    }
    session_.LastCount = static_cast<uint16_t>(session_.MaxCount);
    TakeRecord(session_.LastEvent());
}

void TRunControl::TakeRecord(const TEventRecord& r)
{
    const TRunStep step = run_.Add(r);
    listener_.ShowTaken(run_, step, Polling());
    if (run_.Records.size() > 1 && run_.Finished())
        Stop();
}

void TRunControl::PollTick()
{
    PollFlip ^= 1;
    if (PollFlip == 1) {
        try {
            PollEvents();
        } catch (const qv::EAbort&) {
            // a missed deadline: the next tick starts afresh
        }
        return;
    }
    if (run_.StartTicks == 0.0)
        return;
    const double t = session_.ReadTime();
    if (t == -1.0) {
        // The displays keep the last valid time and the poll goes on: once the
        // device answers again the clock follows and the events it kept
        // meanwhile are taken in order. One message for each silence.
        if (!clockLost_) {
            clockLost_ = true;
            listener_.ShowClockLost();
        }
        return;
    }
    clockLost_ = false;
    listener_.ShowElapsed(run_, t - TicksToSeconds(run_.StartTicks));
}

void TRunControl::PollTimerTick()
{
    // What a tick raises is shown after it has returned: a box opened inside
    // the tick would hold the timer until someone answers it.
    try {
        PollTick();
    } catch (...) {
        listener_.ShowTickFailure(std::current_exception());
    }
}

void TRunControl::Recalculate()
{
    if (run_.Records.empty())
        return;  // nothing to evaluate again
    // Between runs the replay becomes a new run under the current settings,
    // stored when it ends; during a run it keeps the run's own settings.
    if (!running_) {
        if (!listener_.MayStartRun())
            return;
        listener_.RunOpening();
        TakeSettings();
    }
    listener_.ShowMode(run_.Mode);
    // Every record the run holds was accepted when it came in: the replay
    // takes them all, whatever the lamp says, and leaves the device's
    // acquisition state to the poll.
    const std::vector<TEventRecord> copy = run_.Records;
    running_ = true;
    run_.Records.clear();
    for (const TEventRecord& r : copy) {
        TakeRecord(r);
        if (!running_)
            break;
    }
    SetRunning(running_);
}
