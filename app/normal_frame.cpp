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

// Builds five stage columns, one per grid column 0..4. Each column holds a bold caption, a
// green-on-black total time, a box with speed, distance and stage time, and a large "X" that
// stands in for a stage not in use.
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
}

void TNormalFrame::InitDisplay(int mode)
{
    // Stage k ends at the barrier of socket k+1, so it is in use only when k < n. Config 130 gives
    // 130 and 127 = 2, and round(log2(3)) = 2, so only stage 1 shows and stages 2..5 show the X.
    const int n = settings::HighestSocket(static_cast<uint8_t>(mode));
    QString dashes;
    // The placeholder every used total time starts with is what ConvertTime gives for format 0 and
    // time 0.
    ConvertTime(0, dashes, 0.0);
    for (int i = 0; i < 5; ++i) {
        const int k = i + 1;
        const bool used = k < n;
        Stage[i]->setEnabled(used);
        StageUnused[i]->setVisible(!used);
        TotalTime[i]->setVisible(used);
        Speed[i]->setVisible(used);
        Caption[i]->setVisible(used);
        SpeedBox[i]->setVisible(used);
        // Only used columns get fresh texts; unused ones keep their old texts, which stay hidden.
        if (used) {
            TotalTime[i]->setText(dashes);
            Speed[i]->setText(QStringLiteral("--.--Km/h"));
            Distance[i]->clear();
            StageTimeText[i]->clear();
        }
    }
}

void TNormalFrame::ShowGate(const TRun& run, int gate)
{
    // Gate k is the barrier of socket k for k = 2..6, so gate 2 fills column 0 and gate 6 fills
    // column 4.
    const int i = gate - 2;  // stage 1..5 at 0..4
    const int32_t distance = run.Distances[static_cast<size_t>(i)];
    const double st = run.StageTime(gate);
    QString text;
    ConvertTime(3, text, run.GateTime(gate));
    TotalTime[i]->setText(text);
    const double speed = SpeedKmH(distance, st);
    // Only the first column puts "v: " before its speed.
    Speed[i]->setText(i == 0 ? qv::Format("v: %1.1f km/h", {speed}) : qv::Format("%1.1f km/h", {speed}));
    Distance[i]->setText(qv::Format("Distanz: %1.1d m", {distance}));
    ConvertTime(3, text, st);
    StageTimeText[i]->setText(text);
}

void TNormalFrame::ShowStep(const TRun& run, const TRunStep& step, bool beep)
{
    // With sound on, a step beeps once for the start and once more for each gate it reached.
    if (step.Started && beep)
        qv::MessageBeep(0);
    // Gates[k-2] marks that gate k was reached in this step; columns of gates not reached stay as
    // they were.
    for (int k = 2; k <= 6; ++k) {
        if (!step.Gates[static_cast<size_t>(k - 2)])
            continue;
        ShowGate(run, k);
        if (beep)
            qv::MessageBeep(0);
    }
}

void TNormalFrame::TakeLiveEvent(const TRun& run, const TRunStep& step, bool live)
{
    // A run that holds only its first record has just begun, so the columns are reset and nothing
    // else is shown.
    if (run.Records.size() == 1) {
        InitDisplay(run.Mode);
        return;
    }
    ShowStep(run, step, live);
    // the second screen holds each split the run has reached
    for (int k = 2; k <= 6; ++k)
        if (run.GateTime(k) != 0.0 && clock_)
            clock_->updateClockStageRunWithHold(
                true, clock_->Settings().displayMode == 0 ? run.GateTime(k) : run.StageTime(k));
}

void TNormalFrame::Show(const TRun& stored)
{
    // Replaying into a fresh run with the stored mode and distances recomputes each step's gate
    // and stage times as they were live, silently, since beep is false.
    InitDisplay(stored.Mode);
    // Each gate shows as it was taken: the run is walked again record by record.
    TRun run;
    run.Mode = stored.Mode;
    run.Distances = stored.Distances;
    for (const TEventRecord& r : stored.Records)
        ShowStep(run, run.Add(r), false);
}
