// The main window's run control: opening the device session, the poll tick,
// start and stop, the hand-over to the mode frames, storing and replaying runs.
#include "app/main_window.h"

#include "app/device_link.h"
#include "app/rounds_frame.h"
#include "app/competition_frame.h"
#include "app/normal_frame.h"
#include "app/no_run_frame.h"
#include "app/full_screen_clock.h"
#include "app/event_list.h"
#include "app/small_stopwatch.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "platform/application.h"
#include "platform/shape.h"
#include "styled/labels.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/convert.h"
#include "platform/round.h"

#include <QAction>
#include <QDateTime>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

TMainWindow* MainWindow = nullptr;

std::vector<TEventRecord> RunRecords;
double StartTicks = 0.0;
double StartTime = 0.0;
double GateTime2 = 0.0, GateTime3 = 0.0, GateTime4 = 0.0, GateTime5 = 0.0, GateTime6 = 0.0;
uint8_t PollFlip = 0;
bool LampReady = false;
std::vector<TEventRecord> RunCopy;
std::array<uint8_t, 5> RunDistances{};

double& GateTimeOf(int gate)
{
    switch (gate) {
    case 2: return GateTime2;
    case 3: return GateTime3;
    case 4: return GateTime4;
    case 5: return GateTime5;
    default: return GateTime6;
    }
}

namespace {
const QColor kGreen(0, 0x80, 0);  // 32768
const QColor kRed(0xFF, 0, 0);    // 255
}

TMainWindow::TMainWindow(TDataModule* dataModule, QWidget* parent) : QMainWindow(parent), DataModule(dataModule)
{
    // No error boxes from the adapter wrapper; the callers show their own messages.
    Session.Link.PortStatus = 1;
    Session.Link.ErrorReport = false;
    setWindowTitle(qv::ApplicationTitle());

    PollTimer = new QTimer(this);
    PollTimer->setInterval(50);
    // a coarse timer may tick 5 % late, which adds up over the two ticks of a poll
    PollTimer->setTimerType(Qt::PreciseTimer);

    CheckDeviceAction = new QAction(QStringLiteral("Kommunikation prüfen"), this);
    connect(CheckDeviceAction, &QAction::triggered, this, &TMainWindow::ShowDeviceIdentity);
    addAction(CheckDeviceAction);
    ResetDeviceAction = new QAction(QStringLiteral("Gerät zurücksetzen"), this);
    connect(ResetDeviceAction, &QAction::triggered, this, &TMainWindow::ResetDevice);
    addAction(ResetDeviceAction);
    HaltAction = new QAction(QStringLiteral("Stop"), this);
    connect(HaltAction, &QAction::triggered, this, [this] { qv::Guarded([this] { HaltDevice(); }); });
    addAction(HaltAction);
    FirmwareAction = new QAction(QStringLiteral("Firmware"), this);
    FirmwareAction->setVisible(false);
    FirmwareAction->setEnabled(false);
    addAction(FirmwareAction);
    StartStopAction = new QAction(this);
    StartStopAction->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    StartStopAction->setShortcutContext(Qt::WindowShortcut);
    connect(StartStopAction, &QAction::triggered, this, [this] { qv::Guarded([this] { StartOrStopRun(); }); });
    addAction(StartStopAction);
    connect(PollTimer, &QTimer::timeout, this, &TMainWindow::PollTimerTick);

    BuildWindow();

    RoundsFrame = new TRoundsFrame(Windows.clock, FramePanel);
    NormalFrame = new TNormalFrame(Windows.clock, FramePanel);
    CompetitionFrame = new TCompetitionFrame(FramePanel);
    NoRunFrame = new TNoRunFrame(FramePanel);
    for (QWidget* f : std::initializer_list<QWidget*>{RoundsFrame, NormalFrame, CompetitionFrame, NoRunFrame})
        f->hide();
    SetButton(false);
    QString zero;
    ConvertTime(1, zero, 0.0);
    SetStopwatch(zero, kGreen);
    setLightBarrier(false);
    ShowFrame(Config);
    FormCreate();

    // The window sees its keys before its controls do.
    qApp->installEventFilter(this);
}

TMainWindow::~TMainWindow()
{
    qApp->removeEventFilter(this);
    if (MainWindow == this)
        MainWindow = nullptr;
}

bool TMainWindow::OpenLink()
{
    Session.EnsureLinkFree();
    if (Session.Link.PortStatus != 0 && Session.OpenPort() != 0) {
        // A refused tty is the one failure the user can mend: say how.
        const auto& refused = Session.Link.OpenRefused;
        qv::ShowMessage(refused ? TtyRefusedMessage(*refused) : QStringLiteral("Fehler! Gerät wurde nicht erkannt (1)."));
        return false;
    }
    return true;
}

bool TMainWindow::CheckDevice()
{
    if (!OpenLink())
        return false;
    if (!Session.Handshake()) {
        const QString text = QStringLiteral("Fehler! Gerät wurde nicht erkannt (2).");
        qv::ShowMessage(Session.DeviceInLoader ? text + QStringLiteral("\n\n") + SwitchOffAndOnHint() : text);
        return false;
    }
    return true;
}

void TMainWindow::PollEvents() { Session.PollEvents(*this); }

bool TMainWindow::TakesEvents() const { return PollTimer->isActive(); }

void TMainWindow::TakeEvent()
{
    // Manual activation: every pass after the opening record needs the armed barrier.
    if (ManualSingleBarrier()) {
        if (!LampReady && !RunRecords.empty())
            return;
        setLightBarrier(false);
    }
    RunRecords.push_back(Session.LastEvent());
    Session.LastCount = static_cast<uint16_t>(Session.MaxCount);
    const int high = static_cast<int>(RunRecords.size()) - 1;
    if (IsRoundsMode(Config))
        RoundsFrame->TakeLiveEvent(RunRecords, high, Config);
    else if (IsCompetitionMode(Config))
        CompetitionFrame->TakeLiveEvent(RunRecords, high, Config);
    else
        NormalFrame->TakeLiveEvent(RunRecords, high, Config);
    RefreshEventList();
}

bool TMainWindow::Running() const { return tag_ == 1; }

bool TMainWindow::ManualSingleBarrier() const { return Config < 2 && ManualActivation; }

void TMainWindow::SetStopwatch(const QString& text, const QColor& color)
{
    StopwatchDisplay->SetFontColor(color);
    StopwatchDisplay->SetCaption(text);
}

void TMainWindow::SetButton(bool running)
{
    tag_ = running ? 1 : 0;
    StartButton->setText(running ? QStringLiteral("Messung stoppen") : QStringLiteral("Messung starten"));
    // Only the enabled button is coloured; a disabled one keeps the style's
    // grey caption and face.
    QPalette pal = StartButton->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setColor(g, QPalette::ButtonText, running ? kRed : kGreen);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText,
                 QApplication::palette(StartButton).color(QPalette::Disabled, QPalette::ButtonText));
    StartButton->setPalette(pal);
    StartButton->setProperty("Tag", tag_);
    // the athlete and the shown run stay put while a run is measured
    for (QWidget* w : std::initializer_list<QWidget*>{static_cast<QWidget*>(AthleteGrid), static_cast<QWidget*>(RunGrid),
                                                      static_cast<QWidget*>(GroupFilter)})
        if (w)
            w->setEnabled(!running);
}

void TMainWindow::StartButtonClick()
{
    qv::Guarded([this] { StartOrStopRun(); });
}

void TMainWindow::StartOrStopRun()
{
    if (Running()) {
        StopRun();
        setLightBarrier(false);
        return;
    }
    if (!MayStartRun())
        return;
    // The reset goes out on an open link, also on the first run.
    if (!OpenLink())
        return;
    Session.SendReset();
    if (!CheckDevice())
        return;
    Session.NoteLeftoverEvents();
    clockLost_ = false;
    // the run belongs to this athlete, whatever the list shows when it ends
    runAthlete_ = CurrentAthlete();
    Session.EventBuffer.fill(TEventRecord{});
    RunRecords.clear();
    Session.LastCount = 0;
    Session.MaxCount = 0;
    Session.SendCommand({'S', 0x01});
    SetButton(true);
    Session.LastIdx = 1;
    QString dashes;
    ConvertTime(0, dashes, 0.0);
    SetStopwatch(dashes, kRed);
    ShowFrame(Config);
    TakeEvent();
    PollTimer->start();
    UpdateSmallStopwatch(0.0);
    CompetitionFrame->ResetLaneTimes();
    // A shown clock closes when the option is off; with two monitors and the
    // option on it starts, or is reset when already shown.
    if (FullScreenClockRunStart(Windows.clock, Config)) {
        if (ManualSingleBarrier())
            setLightBarrier(false);
        activateWindow();
    }
}

int64_t TMainWindow::CurrentAthlete() const
{
    if (!DataModule || !HasAthlete(*DataModule->Athletes))
        return 0;
    return DataModule->Athletes->FieldByName(QStringLiteral("ID"))->AsInteger();
}

bool TMainWindow::MayStartRun()
{
    // Enter and Ctrl+F5 start only what the start button would: never
    // without an athlete.
    return StartButton->isEnabled() && RunCanBeStored();
}

bool TMainWindow::RunCanBeStored()
{
    if (!DataModule)
        return true;  // no tables in use: nothing is stored anyway
    QString file, what;
    if (!DataModule->Athletes->Active()) {
        file = QStringLiteral("sportler.db");
        what = QStringLiteral("der Sportler");
    } else if (!DataModule->Runs->Active()) {
        file = QStringLiteral("units.db");
        what = QStringLiteral("der Messungen");
    } else {
        return true;
    }
    // The file stays as it is: only the user knows whether a copy is better.
    qv::MessageDlg(QStringLiteral("Messung nicht möglich: Die Datei %1 \"%2\" ist beschädigt oder nicht lesbar, "
                                  "eine Messung könnte nicht gespeichert werden.\n\n")
                           .arg(what, file) +
                       TableFileHelp(false),
                   qv::MsgType::Warning, qv::mbOK);
    return false;
}

void TMainWindow::HaltDevice()
{
    Session.SendCommand({'Q', 0x00});
    PollTimer->stop();
}

void TMainWindow::StopRun()
{
    HaltDevice();
    SetButton(false);
    UpdateSmallStopwatch(0.0);
    try {
        StoreRun();
    } catch (...) {
        // Not stored: the run stays in memory and the next stop stores it.
        SetButton(true);
        throw;
    }
    ShowStoredRun();
    if (!IsRoundsMode(Config)) {
        for (int k = 6; k >= 2; --k)
            if (GateTimeOf(k) != 0.0) {
                updateClocks(GateTimeOf(k));
                break;
            }
    }
}

void TMainWindow::PollTick()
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
    if (StartTicks == 0.0)
        return;
    const double t = Session.ReadTime();
    if (t == -1.0) {
        // The displays keep the last valid time and the poll goes on: once the
        // device answers again the clock follows and the events it kept
        // meanwhile are taken in order. One message for each silence, opened
        // after this tick and never waiting for its OK.
        if (!clockLost_) {
            clockLost_ = true;
            qv::ShowMessageLater(QStringLiteral("Fehler ReadTime"), this);
        }
        return;
    }
    clockLost_ = false;
    const double elapsed = t - TicksToSeconds(StartTicks);
    QString text;
    ConvertTime(1, text, elapsed);
    SetStopwatch(text, kGreen);
    updateClocks(elapsed);
    UpdateSmallStopwatch(elapsed);
}

void TMainWindow::PollTimerTick()
{
    // What a tick raises is shown after it has returned: a box opened inside
    // the tick would hold the timer until someone answers it.
    try {
        PollTick();
    } catch (...) {
        qv::Application::HandleExceptionLater(std::current_exception(), this);
    }
}

void TMainWindow::ShowFrame(int mode)
{
    int target = 2;
    if (IsRoundsMode(mode))
        target = 1;
    else if (IsCompetitionMode(mode))
        target = 10;
    else if (mode == 99)
        target = 99;
    auto* lay = FramePanel->layout();
    for (QWidget* f : std::initializer_list<QWidget*>{RoundsFrame, NormalFrame, CompetitionFrame, NoRunFrame}) {
        bool show = f->property("Tag").toInt() == target;
        if (show) {
            if (lay->indexOf(f) < 0)
                lay->addWidget(f);
            f->show();
        } else {
            lay->removeWidget(f);
            f->hide();
        }
    }
    BarrierLamp->setVisible(ManualSingleBarrier());
}

void TMainWindow::RecalcTimes()
{
    if (RunRecords.empty())
        return;  // nothing to evaluate again
    // the replay ends as a new stored run
    if (!Running()) {
        if (!MayStartRun())
            return;
        runAthlete_ = CurrentAthlete();
    }
    ShowFrame(Config);
    RunCopy = RunRecords;
    tag_ = 1;
    Session.EventBuffer.fill(TEventRecord{});
    RunRecords.clear();
    for (size_t i = 0; i < RunCopy.size(); ++i) {
        const uint8_t slot = static_cast<uint8_t>(i % 6 + 1);
        Session.EventBuffer[slot - 1] = RunCopy[i];
        Session.LastIdx = slot;
        Session.MaxCount = RunCopy[i].Tot();
        TakeEvent();
        if (!Running())
            break;
    }
    SetButton(Running());
}

bool TMainWindow::HandleHotKey(int key, Qt::KeyboardModifiers shift)
{
    const bool ctrl = shift & Qt::ControlModifier;
    if (ctrl && key == Qt::Key_F1) {
        ToggleEventList();
        return true;
    }
    if (ctrl && key == Qt::Key_F2) {
        ToggleSmallStopwatch();
        return true;
    }
    if (ctrl && key == Qt::Key_F3) {
        settings::Valid = static_cast<uint8_t>(~settings::Valid);
        return true;
    }
    if (ctrl && key == Qt::Key_F4) {
        FirmwareAction->setVisible(!FirmwareAction->isVisible());
        return true;
    }
    if (ctrl && key == Qt::Key_F5) {
        RecalcTimes();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (!Windows.clock || !Windows.clock->isVisible())
            return false;
        if (PollTimer->isActive())
            StartOrStopRun();
        else
            Windows.clock->close();
        return true;
    }
    if (key == Qt::Key_Space && ManualActivation && PollTimer->isActive()) {
        setLightBarrier(true);
        return true;
    }
    return false;
}

namespace {
// Widgets that take Enter for themselves: text being typed, a list being picked from.
bool TakesEnter(QObject* receiver)
{
    auto* w = qobject_cast<QWidget*>(receiver);
    if (!w)
        return false;
    if (QApplication::activePopupWidget() && w->window() == QApplication::activePopupWidget())
        return true;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w))
        return true;
    auto* combo = qobject_cast<QComboBox*>(w);
    return combo && combo->isEditable();
}
} // namespace

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Enter that an open list or an editor takes is theirs alone: marked
        // as taken, it triggers no shortcut, so the open list of the group
        // filter picks its entry and no run starts for the athlete it selects.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && TakesEnter(watched))
            event->accept();
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this && isActiveWindow()) {
            auto* ke = static_cast<QKeyEvent*>(event);
            bool handled = false;
            qv::Guarded([&] { handled = HandleHotKey(ke->key(), ke->modifiers()); });
            if (handled)
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainWindow::setLightBarrier(bool on)
{
    LampReady = on;
    BarrierLamp->SetBrushColor(on ? kGreen : kRed);
}

void TMainWindow::updateClocks(double seconds)
{
    FullScreenClockUpdate(Windows.clock, Config, seconds, GateTime4, GateTime5);
}

void TMainWindow::RefreshEventList()
{
    if (Windows.eventList)
        Windows.eventList->UpdateList();
}

namespace {
// Shows a hidden window and closes a shown one.
void ToggleShown(QWidget* w)
{
    if (!w)
        return;
    if (w->isVisible())
        w->close();
    else
        w->show();
}
} // namespace

void TMainWindow::ToggleEventList() { ToggleShown(Windows.eventList); }

void TMainWindow::ToggleSmallStopwatch() { ToggleShown(Windows.smallStopwatch); }

void TMainWindow::UpdateSmallStopwatch(double seconds)
{
    if (Windows.smallStopwatch)
        Windows.smallStopwatch->UpdateTime(seconds);
}

void TMainWindow::SetChangeAthleteEnabled(bool on) { ChangeAthleteAction->setEnabled(on); }
void TMainWindow::SetDeleteAthleteEnabled(bool on) { DeleteAthleteAction->setEnabled(on); }
void TMainWindow::SetDeleteRunEnabled(bool on) { DeleteRunAction->setEnabled(on); }
void TMainWindow::SetDeleteAllRunsEnabled(bool on) { DeleteAllRunsAction->setEnabled(on); }
void TMainWindow::SetStartButtonEnabled(bool on) { StartButton->setEnabled(on); }

void TMainWindow::RefreshRunGrid()
{
    if (RunGrid)
        RunGrid->update();
}

void TMainWindow::StoreRun()
{
    if (!DataModule)
        return;
    const std::array<int32_t, 5> dist = settings::Distances();
    QByteArray blob;
    for (int i = 0; i < 5; ++i) {
        RunDistances[static_cast<size_t>(i)] = static_cast<uint8_t>(dist[static_cast<size_t>(i)] & 0xFF);
        blob.append(static_cast<char>(RunDistances[static_cast<size_t>(i)]));
    }
    for (const auto& r : RunRecords)
        blob.append(reinterpret_cast<const char*>(r.b.data()), 9);

    qv::TQuery* runs = DataModule->Runs;
    {
        TQuietHandlers quiet(runs);
        const bool rounds = IsRoundsMode(Config);
        // The whole row goes in with one post: a failure stores nothing and
        // the run stays in memory for the next attempt.
        try {
            runs->Insert();
            auto f = [runs](const char* name) { return runs->FieldByName(QString::fromLatin1(name)); };
            f("REF_ID")->SetAsInteger(runAthlete_);
            f("Datum")->SetAsDateTime(qv::ToTDateTime(QDateTime::currentDateTime()));
            f("Nummer")->SetAsInteger(Config);
            for (int i = 1; i <= 5; ++i)
                f(QStringLiteral("Distanz%1").arg(i).toLatin1().constData())
                    ->SetAsInteger(rounds && i > 1 ? 0 : dist[static_cast<size_t>(i - 1)]);
            QString ba;
            ModeText(Config, ba);
            f("BA")->SetAsString(ba);
            for (int i = 1; i <= 5; ++i) {
                QString text = QStringLiteral("0");
                if (!rounds)
                    ConvertTime(3, text, GateTimeOf(i + 1));
                f(QStringLiteral("Zeit%1").arg(i).toLatin1().constData())->SetAsString(text);
                if (!rounds)
                    f(QStringLiteral("FlZeit%1").arg(i).toLatin1().constData())->SetAsFloat(GateTimeOf(i + 1));
            }
            {
                qv::TBlobStream bs(f("Datenfeld"), qv::TBlobStreamMode::bmWrite);
                bs.write(blob);
            }
            runs->Post();
        } catch (...) {
            if (runs->State() == qv::TDataSetState::dsInsert || runs->State() == qv::TDataSetState::dsEdit)
                runs->Cancel();
            throw;
        }
    }
    // the stored run is shown with its athlete's runs
    qv::TQuery* athletes = DataModule->Athletes;
    if (!HasAthlete(*athletes) || CurrentAthlete() == runAthlete_ ||
        !athletes->Locate(QStringLiteral("ID"), QVariant::fromValue<qlonglong>(runAthlete_)))
        DataModule->ShowRunsOfAthlete(athletes);
}

std::vector<TEventRecord> StoredRunRecords(const QByteArray& blob, std::array<uint8_t, 5>& distances)
{
    distances.fill(0);
    for (int i = 0; i < 5 && i < blob.size(); ++i)
        distances[static_cast<size_t>(i)] = static_cast<uint8_t>(blob[i]);
    // only whole records count; trailing bytes are ignored
    const size_t n = blob.size() >= 5 ? static_cast<size_t>((blob.size() - 5) / 9) : 0;
    std::vector<TEventRecord> records(n);
    for (size_t i = 0; i < n; ++i)
        std::memcpy(records[i].b.data(), blob.constData() + 5 + 9 * i, 9);
    return records;
}

void TMainWindow::ShowStoredRun()
{
    // A stored run must never replace the one being measured.
    if (!DataModule || Running())
        return;
    qv::TQuery* runs = DataModule->Runs;
    const bool empty = !runs->Active() || runs->IsEmpty();
    if (empty && !DataModule->TableUsable(QStringLiteral("units")) && HasAthlete(*DataModule->Athletes)) {
        // the runs' file was named at start-up: their grid stays in view, empty
        ShowConfiguredFrame();
        if (RunGrid)
            RunGrid->show();
        return;
    }
    if (empty) {
        // no athlete, or none of his runs: no run grid either
        ShowFrame(99);
        if (RunGrid)
            RunGrid->hide();
        return;
    }
    const int mode = static_cast<int>(runs->FieldByName(QStringLiteral("Nummer"))->AsInteger());
    ShowFrame(mode);
    if (RunGrid)
        RunGrid->show();
    ReplayRun(mode);
}

void TMainWindow::ReplayRun(int mode)
{
    if (!DataModule || Running())
        return;
    qv::TQuery* runs = DataModule->Runs;
    if (!runs->Active() || runs->IsEmpty())
        return;
    RunRecords = StoredRunRecords(runs->FieldByName(QStringLiteral("Datenfeld"))->AsBytes(), RunDistances);
    const int n = static_cast<int>(RunRecords.size());
    std::array<int32_t, 5> dist{};
    for (int i = 0; i < 5; ++i)
        dist[static_cast<size_t>(i)] = RunDistance(*runs, i + 1);
    if (IsRoundsMode(mode))
        RoundsFrame->Replay(RunRecords, n - 1, mode, dist[0]);
    else if (IsCompetitionMode(mode))
        CompetitionFrame->Replay(RunRecords, n - 1, mode);
    else
        NormalFrame->Replay(RunRecords, n - 1, mode, dist);
    RefreshEventList();
}

void TMainWindow::ShowDeviceIdentity()
{
    if (!CheckDevice())
        return;
    QString info;
    for (uint8_t c : Session.DeviceInfo)
        info += QChar::fromLatin1(static_cast<char>(c));
    setWindowTitle(QStringLiteral("Quorvelstange  (") + info + QStringLiteral(")"));
}

void TMainWindow::ResetDevice()
{
    if (Session.OpenPort() == 0)
        Session.SendReset();
}

void TMainWindow::ConvertTime(uint8_t digits, QString& text, double seconds)
{
    const QString s{QChar(kTimeSeparator)};
    if (digits == 0) {
        text = qv::Format("--:--%s--%s%s---", {s, s, s});
        return;
    }
    double scale = std::pow(10.0, digits);
    double whole = std::trunc(seconds);
    // out-of-range times (only after a failed clock read) are clamped, not undefined
    if (!(whole > std::numeric_limits<int32_t>::min()))
        whole = std::numeric_limits<int32_t>::min();
    if (!(whole < std::numeric_limits<int32_t>::max()))
        whole = std::numeric_limits<int32_t>::max();
    int64_t sec = static_cast<int64_t>(whole);
    int64_t f = qv::Round(qv::Frac(seconds) * scale);
    if (static_cast<double>(f) == scale) {
        sec += 1;
        f = 0;
    }
    int64_t hours = sec / 3600;
    int64_t minutes = (sec / 60) % 60;
    int64_t secs = sec % 60;
    if (digits == 1)
        text = qv::Format("%2.2d:%2.2d%s%2.2d%s%s%d", {hours, minutes, s, secs, s, s, f});
    else if (digits == 2)  // hundredths in two places: 5.29 s ends in 29, not 029
        text = qv::Format("%2.2d:%2.2d%s%2.2d%s%s%2.2d", {hours, minutes, s, secs, s, s, f});
    else
        text = qv::Format("%2.2d:%2.2d%s%2.2d%s%s%2.3d", {hours, minutes, s, secs, s, s, f});
}

double TMainWindow::SpeedKmH(int distance, double seconds)
{
    if (seconds == 0.0)
        return 0.0;
    return distance / seconds * 3.6;
}

void TMainWindow::ModeText(int mode, QString& text)
{
    if (IsRoundsMode(mode))
        text = QStringLiteral("RND");
    else if (IsCompetitionMode(mode))
        text = QStringLiteral("WK");
    else
        text = QStringLiteral("NRM");
}
