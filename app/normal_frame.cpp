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

TFrame2::TFrame2(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame2"));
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
        col->setObjectName(QStringLiteral("Etappe%1").arg(k));
        col->setFrameShape(QFrame::Panel);
        col->setFrameShadow(QFrame::Raised);
        auto* v = new QVBoxLayout(col);
        v->setContentsMargins(4, 2, 4, 2);
        v->setSpacing(1);
        CAP[i] = new QLabel(QStringLiteral("%1.Etappe").arg(k), col);
        CAP[i]->setObjectName(QStringLiteral("CAP%1").arg(k));
        CAP[i]->setAlignment(Qt::AlignCenter);
        QFont capFont = CAP[i]->font();
        capFont.setBold(true);
        CAP[i]->setFont(capFont);
        Zeit[i] = new QLabel(col);
        Zeit[i]->setObjectName(QStringLiteral("Zeit%1").arg(k));
        Zeit[i]->setFont(digital);
        Zeit[i]->setAlignment(Qt::AlignCenter);
        Zeit[i]->setAutoFillBackground(true);
        QPalette pal = Zeit[i]->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, QColor(0, 0xC0, 0));
        Zeit[i]->setPalette(pal);
        Zeit[i]->setFrameShape(QFrame::Panel);
        Zeit[i]->setFrameShadow(QFrame::Sunken);
        Zeit[i]->setMinimumHeight(24);
        VS[i] = new QFrame(col);
        VS[i]->setObjectName(QStringLiteral("VS%1").arg(k));
        auto* vs = new QVBoxLayout(VS[i]);
        vs->setContentsMargins(0, 0, 0, 0);
        V[i] = new QLabel(VS[i]);
        V[i]->setObjectName(QStringLiteral("V%1").arg(k));
        Dis[i] = new QLabel(VS[i]);
        Dis[i]->setObjectName(QStringLiteral("Dis%1").arg(k));
        TS[i] = new QLabel(VS[i]);
        TS[i]->setObjectName(QStringLiteral("TS%1").arg(k));
        vs->setSpacing(0);
        for (QLabel* l : {V[i], Dis[i], TS[i]}) {
            l->setFont(small);
            vs->addWidget(l);
        }
        EtappeX[i] = new QLabel(QStringLiteral("X"), col);
        EtappeX[i]->setAlignment(Qt::AlignCenter);
        QFont xf = EtappeX[i]->font();
        xf.setPixelSize(28);
        xf.setBold(true);
        EtappeX[i]->setFont(xf);
        v->addWidget(CAP[i]);
        v->addWidget(Zeit[i]);
        v->addWidget(VS[i]);
        v->addWidget(EtappeX[i]);
        v->addStretch(1);
        Etappe[i] = col;
        grid->addWidget(col, 0, i);
    }
    dist_ = uswahl::Distances();
    InitDisplay(Config);
}

void TFrame2::InitDisplay(int mode)
{
    const int n = uswahl::HighestSocket(static_cast<uint8_t>(mode));
    QString dashes;
    TForm1::ConvertTime(0, dashes, 0.0);
    for (int i = 0; i < 5; ++i) {
        const int k = i + 1;
        const bool used = k < n;
        Etappe[i]->setEnabled(used);
        EtappeX[i]->setVisible(!used);
        Zeit[i]->setVisible(used);
        V[i]->setVisible(used);
        CAP[i]->setVisible(used);
        VS[i]->setVisible(used);
        if (used) {
            Zeit[i]->setText(dashes);
            V[i]->setText(QStringLiteral("--.--Km/h"));
            Dis[i]->clear();
            TS[i]->clear();
        }
    }
}

void TFrame2::Beep()
{
    if (Form1 && Form1->Timer1->isActive())
        qv::MessageBeep(0);
}

void TFrame2::CheckPosition1(const std::vector<TEventRecord>& records, int high, int mode)
{
    const TEventRecord& r = records[static_cast<size_t>(high)];
    if (r.Port() == 1 && (mode & 1) && StartTime == 0.0) {
        StartTicks = DecodeTicks(r.b.data());
        StartTime = TicksToSeconds(StartTicks);
        Beep();
    }
}

double TFrame2::StageTime(int gate) const
{
    if (gate == 2)
        return GateTime2;
    return GateTimeOf(gate) - GateTimeOf(gate - 1);
}

void TFrame2::CheckGate(int k, const std::vector<TEventRecord>& records, int high, int mode)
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
    TForm1::ConvertTime(3, text, GateTimeOf(k));
    Zeit[i]->setText(text);
    const double speed = TForm1::vKmH(dist_[i], st);
    V[i]->setText(stage == 1 ? qv::Format("v: %1.1f km/h", {speed}) : qv::Format("%1.1f km/h", {speed}));
    Dis[i]->setText(qv::Format("Distanz: %1.1d m", {dist_[i]}));
    TForm1::ConvertTime(3, text, st);
    TS[i]->setText(text);
    Beep();
}

void TFrame2::Chain(const std::vector<TEventRecord>& records, int high, int mode, bool hold)
{
    if (StartTime != 0.0)
        CheckPosition2(records, high, mode);
    for (int k = 2; k <= 6; ++k) {
        if (GateTimeOf(k) == 0.0)
            continue;
        if (k <= 5)
            CheckGate(k + 1, records, high, mode);
        if (hold && Form_FullScreenClock)
            Form_FullScreenClock->updateClockStageRunWithHold(
                true, ScreenSettings.displayMode == 0 ? GateTimeOf(k) : StageTime(k));
    }
}

void TFrame2::InsertNewDataIntoFrame(const std::vector<TEventRecord>& records, int high, int mode)
{
    dist_ = uswahl::Distances();
    if (high == 0) {
        StartTicks = 0.0;
        StartTime = 0.0;
        for (int k = 2; k <= 6; ++k)
            GateTimeOf(k) = 0.0;
        InitDisplay(mode);
        return;
    }
    CheckPosition1(records, high, mode);
    Chain(records, high, mode, true);
    const int n = uswahl::HighestSocket(static_cast<uint8_t>(mode));
    if (GateTime2 != 0.0 && n >= 2 && n <= 6 && GateTimeOf(n) != 0.0 && Form1)
        Form1->Stop();
}

void TFrame2::InsertIntoFrame(const std::vector<TEventRecord>& records, int high, int mode,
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
        CheckPosition1(one, 0, mode);
        Chain(one, 0, mode, false);
    }
}
