// The main window's side of a run: its run actions and keys, showing what the
// run control reports on the frames and clocks, storing and replaying runs.
#include "app/main_window.h"

#include "app/table_fault_text.h"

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
#include <QSessionManager>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
const QColor kGreen(0, 0x80, 0);  // 32768
const QColor kRed(0xFF, 0, 0);    // 255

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

// The window's side of the run control's reports.
class TMainWindow::TRunDisplay final : public TRunListener {
public:
    explicit TRunDisplay(TMainWindow& window) : w_(window) {}

    bool MayStartRun() override { return w_.MayStartRun(); }
    void RunOpening() override;
    void ShowRunning(bool running) override { w_.SetButton(running); }
    void ShowOpened(const TRun& run) override;
    void ShowMode(int mode) override { w_.ShowFrame(mode); }
    void ShowTaken(const TRun& run, const TRunStep& step, bool live) override { w_.ShowTaken(run, step, live); }
    void ShowPolling(const TRun& run) override;
    void ShowElapsed(const TRun& run, double seconds) override;
    void ShowClockLost() override;
    void ShowTickFailure(std::exception_ptr failure) override;
    void ShowEnded() override { w_.UpdateSmallStopwatch(0.0); }
    void StoreRun(const TRun& run) override { w_.StoreRun(run); }
    void ShowStored() override { w_.ShowStoredRun(); }
    void ShowOnClocks(const TRun&, double seconds) override { w_.updateClocks(seconds); }
    void ShowLamp(bool armed) override;

private:
    TMainWindow& w_;
};

TMainWindow::TMainWindow(TMeasurementSettings& settings, TDataModule* dataModule, QWidget* parent)
    : QMainWindow(parent), DataModule(dataModule), Settings(settings), runDisplay_(std::make_unique<TRunDisplay>(*this)),
      Control(Session, settings, *runDisplay_)
{
    // No error boxes from the adapter wrapper; the callers show their own messages.
    Session.Link.PortStatus = 1;
    Session.Link.ErrorReport = false;
    setWindowTitle(qv::ApplicationTitle());

    Actions.CheckDevice = new QAction(QStringLiteral("Kommunikation prüfen"), this);
    connect(Actions.CheckDevice, &QAction::triggered, this, &TMainWindow::ShowDeviceIdentity);
    addAction(Actions.CheckDevice);
    Actions.ResetDevice = new QAction(QStringLiteral("Gerät zurücksetzen"), this);
    connect(Actions.ResetDevice, &QAction::triggered, this, &TMainWindow::ResetDevice);
    addAction(Actions.ResetDevice);
    Actions.Halt = new QAction(QStringLiteral("Stop"), this);
    connect(Actions.Halt, &QAction::triggered, this, [this] { qv::Guarded([this] { Control.Halt(); }); });
    addAction(Actions.Halt);
    Actions.Firmware = new QAction(QStringLiteral("Firmware"), this);
    Actions.Firmware->setVisible(false);
    Actions.Firmware->setEnabled(false);
    addAction(Actions.Firmware);
    Actions.StartStop = new QAction(this);
    Actions.StartStop->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    Actions.StartStop->setShortcutContext(Qt::WindowShortcut);
    connect(Actions.StartStop, &QAction::triggered, this, [this] { qv::Guarded([this] { Control.StartOrStop(); }); });
    addAction(Actions.StartStop);

    BuildWindow();

    Frames.Rounds = new TRoundsFrame(Windows.clock, Panels.Frames);
    Frames.Normal = new TNormalFrame(Windows.clock, Panels.Frames);
    Frames.Competition = new TCompetitionFrame(Panels.Frames);
    Frames.NoRun = new TNoRunFrame(Panels.Frames);
    for (QWidget* f : std::initializer_list<QWidget*>{Frames.Rounds, Frames.Normal, Frames.Competition, Frames.NoRun})
        f->hide();
    SetButton(false);
    QString zero;
    ConvertTime(1, zero, 0.0);
    SetStopwatch(zero, kGreen);
    setLightBarrier(false);
    Frames.Normal->InitDisplay(Settings.Config);
    ShowFrame(Settings.Config);
    FormCreate();

    // The window sees its keys before its controls do.
    qApp->installEventFilter(this);
    // When the desktop session ends no one can answer a question: an open run is stored.
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { StoreRunUnasked(); });
#endif
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { StoreRunUnasked(); });
}

TMainWindow::~TMainWindow()
{
    qApp->removeEventFilter(this);
}

bool TMainWindow::Running() const { return Control.Running(); }

void TMainWindow::SetStopwatch(const QString& text, const QColor& color)
{
    StopwatchDisplay->SetFontColor(color);
    StopwatchDisplay->SetCaption(text);
}

void TMainWindow::SetButton(bool running)
{
    StartButton->setText(running ? QStringLiteral("Messung stoppen") : QStringLiteral("Messung starten"));
    // Only the enabled button is coloured; a disabled one keeps the style's
    // grey caption and face.
    QPalette pal = StartButton->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setColor(g, QPalette::ButtonText, running ? kRed : kGreen);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText,
                 QApplication::palette(StartButton).color(QPalette::Disabled, QPalette::ButtonText));
    StartButton->setPalette(pal);
    StartButton->setProperty("Tag", running ? 1 : 0);
    // the athlete and the shown run stay put while a run is measured
    for (QWidget* w : std::initializer_list<QWidget*>{static_cast<QWidget*>(AthleteGrid), static_cast<QWidget*>(RunGrid),
                                                      static_cast<QWidget*>(GroupFilter)})
        if (w)
            w->setEnabled(!running);
    EnableOutsideRuns(running);
}

void TMainWindow::EnableOutsideRuns(bool running)
{
    // Deleting the athlete or runs being measured, and the adjustment and
    // firmware windows, which would take the run's link, wait for its end.
    Actions.DeleteAthlete->setEnabled(deleteAthleteAllowed_ && !running);
    Actions.DeleteRun->setEnabled(deleteRunAllowed_ && !running);
    Actions.DeleteAllRuns->setEnabled(deleteAllRunsAllowed_ && !running);
    Actions.Adjustment->setEnabled(!running);
    Actions.Firmware->setEnabled(!running);
}

void TMainWindow::StartButtonClick()
{
    qv::Guarded([this] { Control.StartOrStop(); });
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
                       TableFileHelp({file}, DataFolder),
                   qv::MsgType::Warning, qv::mbOK);
    return false;
}

void TMainWindow::TRunDisplay::RunOpening()
{
    // the run belongs to this athlete, whatever the list shows when it ends
    w_.runAthlete_ = w_.CurrentAthlete();
}

void TMainWindow::TRunDisplay::ShowOpened(const TRun& run)
{
    QString dashes;
    ConvertTime(0, dashes, 0.0);
    w_.SetStopwatch(dashes, kRed);
    w_.ShowFrame(run.Mode);
}

void TMainWindow::ShowTaken(const TRun& run, const TRunStep& step, bool live)
{
    if (IsRoundsMode(run.Mode))
        Frames.Rounds->TakeLiveEvent(run, step);
    else if (IsCompetitionMode(run.Mode))
        Frames.Competition->TakeLiveEvent(run, step);
    else
        Frames.Normal->TakeLiveEvent(run, step, live);
    RefreshEventList();
}

void TMainWindow::TRunDisplay::ShowPolling(const TRun& run)
{
    w_.UpdateSmallStopwatch(0.0);
    w_.Frames.Competition->ResetLaneTimes();
    // A shown clock closes when the option is off; with two monitors and the
    // option on it starts, or is reset when already shown.
    if (FullScreenClockRunStart(w_.Windows.clock, run.Mode)) {
        if (w_.Control.ManualSingleBarrier())
            w_.setLightBarrier(false);
        w_.activateWindow();
    }
}

void TMainWindow::TRunDisplay::ShowElapsed(const TRun&, double seconds)
{
    QString text;
    ConvertTime(1, text, seconds);
    w_.SetStopwatch(text, kGreen);
    w_.updateClocks(seconds);
    w_.UpdateSmallStopwatch(seconds);
}

void TMainWindow::TRunDisplay::ShowClockLost()
{
    // opened after this tick and never waiting for its OK
    qv::ShowMessageLater(QStringLiteral("Fehler ReadTime"), &w_);
}

void TMainWindow::TRunDisplay::ShowTickFailure(std::exception_ptr failure)
{
    qv::Application::HandleExceptionLater(failure, &w_);
}

void TMainWindow::TRunDisplay::ShowLamp(bool armed) { w_.BarrierLamp->SetBrushColor(armed ? kGreen : kRed); }

void TMainWindow::ShowFrame(int mode)
{
    int target = 2;
    if (IsRoundsMode(mode))
        target = 1;
    else if (IsCompetitionMode(mode))
        target = 10;
    else if (mode == 99)
        target = 99;
    auto* lay = Panels.Frames->layout();
    for (QWidget* f : std::initializer_list<QWidget*>{Frames.Rounds, Frames.Normal, Frames.Competition, Frames.NoRun}) {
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
    BarrierLamp->setVisible(Control.ManualSingleBarrier());
}

bool TMainWindow::HandleHotKey(int key, Qt::KeyboardModifiers shift)
{
    const bool ctrl = shift & Qt::ControlModifier;
    if (ctrl && key == Qt::Key_F1) {
        ToggleShown(Windows.eventList);
        return true;
    }
    if (ctrl && key == Qt::Key_F2) {
        ToggleShown(Windows.smallStopwatch);
        return true;
    }
    if (ctrl && key == Qt::Key_F3) {
        Settings.Valid = static_cast<uint8_t>(~Settings.Valid);
        return true;
    }
    if (ctrl && key == Qt::Key_F4) {
        Actions.Firmware->setVisible(!Actions.Firmware->isVisible());
        return true;
    }
    if (ctrl && key == Qt::Key_F5) {
        Control.Recalculate();
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (!Windows.clock || !Windows.clock->isVisible())
            return false;
        if (Control.Polling())
            Control.StartOrStop();
        else
            Windows.clock->close();
        return true;
    }
    if (key == Qt::Key_Space && Control.SettingsInForce().ManualActivation && Control.Polling()) {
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

void TMainWindow::setLightBarrier(bool on) { Control.SetLamp(on); }

void TMainWindow::updateClocks(double seconds)
{
    const TRun& run = Control.Run();
    FullScreenClockUpdate(Windows.clock, run.Mode, seconds, run.GateTime(4), run.GateTime(5));
}

void TMainWindow::RefreshEventList()
{
    if (Windows.eventList)
        Windows.eventList->UpdateList();
}

void TMainWindow::UpdateSmallStopwatch(double seconds)
{
    if (Windows.smallStopwatch)
        Windows.smallStopwatch->UpdateTime(seconds);
}

void TMainWindow::SetChangeAthleteEnabled(bool on) { Actions.ChangeAthlete->setEnabled(on); }
void TMainWindow::SetDeleteAthleteEnabled(bool on)
{
    deleteAthleteAllowed_ = on;
    EnableOutsideRuns(Running());
}

void TMainWindow::SetDeleteRunEnabled(bool on)
{
    deleteRunAllowed_ = on;
    EnableOutsideRuns(Running());
}

void TMainWindow::SetDeleteAllRunsEnabled(bool on)
{
    deleteAllRunsAllowed_ = on;
    EnableOutsideRuns(Running());
}
void TMainWindow::SetStartButtonEnabled(bool on) { StartButton->setEnabled(on); }

void TMainWindow::RefreshRunGrid()
{
    if (RunGrid)
        RunGrid->update();
}

void TMainWindow::StoreRun(const TRun& run)
{
    if (!DataModule)
        return;
    const TStoredRun row = run.StoredRow();
    qv::TQuery* runs = DataModule->Runs;
    {
        TQuietHandlers quiet(runs);
        // The whole row goes in with one post: a failure stores nothing and
        // the run stays in memory for the next attempt.
        try {
            runs->Insert();
            auto f = [runs](const char* name) { return runs->FieldByName(QString::fromLatin1(name)); };
            f("REF_ID")->SetAsInteger(runAthlete_);
            f("Datum")->SetAsDateTime(qv::ToTDateTime(QDateTime::currentDateTime()));
            f("Nummer")->SetAsInteger(row.Mode);
            for (int i = 1; i <= 5; ++i)
                f(QStringLiteral("Distanz%1").arg(i).toLatin1().constData())
                    ->SetAsInteger(row.Distances[static_cast<size_t>(i - 1)]);
            f("BA")->SetAsString(row.ModeName);
            for (int i = 1; i <= 5; ++i) {
                f(QStringLiteral("Zeit%1").arg(i).toLatin1().constData())
                    ->SetAsString(row.TimeTexts[static_cast<size_t>(i - 1)]);
                if (row.HasTimes)
                    f(QStringLiteral("FlZeit%1").arg(i).toLatin1().constData())
                        ->SetAsFloat(row.Times[static_cast<size_t>(i - 1)]);
            }
            {
                qv::TBlobStream bs(f("Datenfeld"), qv::TBlobStreamMode::bmWrite);
                bs.write(row.Blob);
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
    std::array<uint8_t, 5> blobDistances{};
    const auto records = StoredRunRecords(runs->FieldByName(QStringLiteral("Datenfeld"))->AsBytes(), blobDistances);
    std::array<int32_t, 5> dist{};
    for (int i = 0; i < 5; ++i)
        dist[static_cast<size_t>(i)] = RunDistance(*runs, i + 1);
    // the stored run, with its own distances, becomes the run in memory
    TRun& run = Control.Run();
    run = TRun::Replayed(static_cast<uint8_t>(mode), records, dist, Settings.PlausMin);
    if (IsRoundsMode(mode))
        Frames.Rounds->Show(run);
    else if (IsCompetitionMode(mode))
        Frames.Competition->Show(run);
    else
        Frames.Normal->Show(run);
    RefreshEventList();
}

void TMainWindow::ShowDeviceIdentity()
{
    if (!Control.CheckDevice())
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

