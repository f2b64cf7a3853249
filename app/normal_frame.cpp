// The normal-mode frame: stage columns, gate rules and the stop at the last gate.
#include "app/normal_frame.h"

#include "app/full_screen_clock.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "platform/dialogs.h"
#include "platform/format.h"
#include "platform/round.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

TNormalFrame::TNormalFrame(TFullScreenClock* const& clock, QWidget* parent) : QFrame(parent), clock_(clock)
{
    setObjectName(QStringLiteral("NormalFrame"));
    setProperty("Tag", 2);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(4);
    QFont digital(QStringLiteral("Digital Readout Thick Upright"));
    digital.setPixelSize(18);
    QFont small = font();
    small.setPixelSize(11);
    for (int i = 0; i < 5; ++i) {
        const int k = i + 1;
        auto* col = new QFrame(this);
        col->setObjectName(QStringLiteral("Stage%1").arg(k));
        col->setFrameShape(QFrame::Panel);
        col->setFrameShadow(QFrame::Raised);
        auto* v = new QVBoxLayout(col);
        v->setContentsMargins(4, 2, 4, 2);
        v->setSpacing(1);
        Caption[i] = new QLabel(QStringLiteral("%1.Etappe").arg(k), col);
        Caption[i]->setObjectName(QStringLiteral("Caption%1").arg(k));
        Caption[i]->setAlignment(Qt::AlignCenter);
        QFont capFont = Caption[i]->font();
        capFont.setBold(true);
        Caption[i]->setFont(capFont);
        TotalTime[i] = new QLabel(col);
        TotalTime[i]->setObjectName(QStringLiteral("TotalTime%1").arg(k));
        TotalTime[i]->setFont(digital);
        TotalTime[i]->setAlignment(Qt::AlignCenter);
        TotalTime[i]->setAutoFillBackground(true);
        QPalette pal = TotalTime[i]->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, QColor(0, 0xC0, 0));
        TotalTime[i]->setPalette(pal);
        TotalTime[i]->setFrameShape(QFrame::Panel);
        TotalTime[i]->setFrameShadow(QFrame::Sunken);
        TotalTime[i]->setMinimumHeight(24);
        SpeedBox[i] = new QFrame(col);
        SpeedBox[i]->setObjectName(QStringLiteral("SpeedBox%1").arg(k));
        auto* vs = new QVBoxLayout(SpeedBox[i]);
        vs->setContentsMargins(0, 0, 0, 0);
        Speed[i] = new QLabel(SpeedBox[i]);
        Speed[i]->setObjectName(QStringLiteral("Speed%1").arg(k));
        Distance[i] = new QLabel(SpeedBox[i]);
        Distance[i]->setObjectName(QStringLiteral("Distance%1").arg(k));
        StageTimeText[i] = new QLabel(SpeedBox[i]);
        StageTimeText[i]->setObjectName(QStringLiteral("StageTimeText%1").arg(k));
        vs->setSpacing(0);
        for (QLabel* l : {Speed[i], Distance[i], StageTimeText[i]}) {
            l->setFont(small);
            vs->addWidget(l);
        }
        StageUnused[i] = new QLabel(QStringLiteral("X"), col);
        StageUnused[i]->setAlignment(Qt::AlignCenter);
        QFont xf = StageUnused[i]->font();
        xf.setPixelSize(28);
        xf.setBold(true);
        StageUnused[i]->setFont(xf);
        v->addWidget(Caption[i]);
        v->addWidget(TotalTime[i]);
        v->addWidget(SpeedBox[i]);
        v->addWidget(StageUnused[i]);
        v->addStretch(1);
        Stage[i] = col;
        grid->addWidget(col, 0, i);
    }
    dist_ = settings::Distances();
    InitDisplay(Config);
}

void TNormalFrame::InitDisplay(int mode)
{
    const int n = settings::HighestSocket(static_cast<uint8_t>(mode));
    QString dashes;
    TMainWindow::ConvertTime(0, dashes, 0.0);
    for (int i = 0; i < 5; ++i) {
        const int k = i + 1;
        const bool used = k < n;
        Stage[i]->setEnabled(used);
        StageUnused[i]->setVisible(!used);
        TotalTime[i]->setVisible(used);
        Speed[i]->setVisible(used);
        Caption[i]->setVisible(used);
        SpeedBox[i]->setVisible(used);
        if (used) {
            TotalTime[i]->setText(dashes);
            Speed[i]->setText(QStringLiteral("--.--Km/h"));
            Distance[i]->clear();
            StageTimeText[i]->clear();
        }
    }
}

void TNormalFrame::Beep()
{
    if (MainWindow && MainWindow->PollTimer->isActive())
        qv::MessageBeep(0);
}

void TNormalFrame::CheckStart(const std::vector<TEventRecord>& records, int high, int mode)
{
    const TEventRecord& r = records[static_cast<size_t>(high)];
    if (r.Port() == 1 && (mode & 1) && StartTime == 0.0) {
        StartTicks = DecodeTicks(r.b.data());
        StartTime = TicksToSeconds(StartTicks);
        Beep();
    }
}

double TNormalFrame::StageTime(int gate) const
{
    if (gate == 2)
        return GateTime2;
    return GateTimeOf(gate) - GateTimeOf(gate - 1);
}

void TNormalFrame::CheckGate(int k, const std::vector<TEventRecord>& records, int high, int mode)
{
    const TEventRecord& r = records[static_cast<size_t>(high)];
    const int bit = 1 << (k - 1);
    if (r.Port() != bit || !(mode & bit) || GateTimeOf(k) != 0.0)
        return;
    GateTimeOf(k) = TicksToSeconds(DecodeTicks(r.b.data()) - StartTicks);
    const int stage = k - 1;  // 1..5
    const int i = stage - 1;
    const double st = StageTime(k);
    QString text;
    TMainWindow::ConvertTime(3, text, GateTimeOf(k));
    TotalTime[i]->setText(text);
    const double speed = TMainWindow::SpeedKmH(dist_[i], st);
    Speed[i]->setText(stage == 1 ? qv::Format("v: %1.1f km/h", {speed}) : qv::Format("%1.1f km/h", {speed}));
    Distance[i]->setText(qv::Format("Distanz: %1.1d m", {dist_[i]}));
    TMainWindow::ConvertTime(3, text, st);
    StageTimeText[i]->setText(text);
    Beep();
}

void TNormalFrame::Chain(const std::vector<TEventRecord>& records, int high, int mode, bool hold)
{
    if (StartTime != 0.0)
        CheckGate(2, records, high, mode);
    for (int k = 2; k <= 6; ++k) {
        if (GateTimeOf(k) == 0.0)
            continue;
        if (k <= 5)
            CheckGate(k + 1, records, high, mode);
        if (hold && clock_)
            clock_->updateClockStageRunWithHold(
                true, clock_->Settings().displayMode == 0 ? GateTimeOf(k) : StageTime(k));
    }
}

void TNormalFrame::TakeLiveEvent(const std::vector<TEventRecord>& records, int high, int mode)
{
    dist_ = settings::Distances();
    if (high == 0) {
        StartTicks = 0.0;
        StartTime = 0.0;
        for (int k = 2; k <= 6; ++k)
            GateTimeOf(k) = 0.0;
        InitDisplay(mode);
        return;
    }
    CheckStart(records, high, mode);
    Chain(records, high, mode, true);
    const int n = settings::HighestSocket(static_cast<uint8_t>(mode));
    if (GateTime2 != 0.0 && n >= 2 && n <= 6 && GateTimeOf(n) != 0.0 && MainWindow)
        MainWindow->StopRun();
}

void TNormalFrame::Replay(const std::vector<TEventRecord>& records, int high, int mode,
                          const std::array<int32_t, 5>& distances)
{
    // A replay shows the run with its own distances and leaves the settings alone.
    dist_ = distances;
    StartTicks = 0.0;
    StartTime = 0.0;
    for (int k = 2; k <= 6; ++k)
        GateTimeOf(k) = 0.0;
    InitDisplay(mode);
    for (int i = 1; i <= high && i < static_cast<int>(records.size()); ++i) {
        std::vector<TEventRecord> one{records[static_cast<size_t>(i)]};
        CheckStart(one, 0, mode);
        Chain(one, 0, mode, false);
    }
}
