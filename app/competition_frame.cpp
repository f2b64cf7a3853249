#include "app/competition_frame.h"

#include "styled/labels.h"

#include <QGridLayout>
#include <QLabel>

namespace {
TStyLabel* LaneDisplay(QWidget* parent, const QString& name)
{
    auto* l = new TStyLabel(parent);
    l->setObjectName(name);
    QFont f(QStringLiteral("Digital Readout Thick"));
    f.setPixelSize(44);
    l->SetLabelFont(f);
    l->SetFontColor(QColor(0, 0xC0, 0));
    l->SetColor(Qt::black);
    l->SetTransparent(false);
    l->SetLowered(true);
    l->SetAlignment(agCenter);
    l->SetAutoSize(false);
    l->setMinimumSize(360, 64);
    l->SetCaption(QStringLiteral("00:00\u201900\u2019\u2019000"));
    return l;
}
} // namespace

TFrame4::TFrame4(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame4"));
    setProperty("Tag", 10);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(12, 12, 12, 12);
    g->setHorizontalSpacing(16);
    Trig1 = new QLabel(QStringLiteral("Zeit1:"), this);
    Trig1->setObjectName(QStringLiteral("Trig1"));
    Trig2 = new QLabel(QStringLiteral("Zeit2:"), this);
    Trig2->setObjectName(QStringLiteral("Trig2"));
    for (QLabel* l : {Trig1, Trig2}) {
        QFont f = l->font();
        f.setPixelSize(22);
        f.setBold(true);
        l->setFont(f);
    }
    Start_ = LaneDisplay(this, QStringLiteral("Start_"));
    Stop_ = LaneDisplay(this, QStringLiteral("Stop_"));
    g->addWidget(Trig1, 0, 0);
    g->addWidget(Start_, 0, 1);
    g->addWidget(Trig2, 1, 0);
    g->addWidget(Stop_, 1, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(2, 1);
}

void TFrame4::CheckPosition(const std::vector<TEventRecord>& records, int high, int)
{
    const TEventRecord& r = records[static_cast<size_t>(high)];
    const int32_t ticks = DecodeTicks(r.b.data());
    if (r.Port() == 1 && StartTime == 0.0) {
        StartTicks = ticks;
        StartTime = TicksToSeconds(ticks);
        Trig1->setText(QStringLiteral("QV3:"));
        Trig2->setText(QStringLiteral("QV4:"));
    }
    if ((r.Port() & 4) && GateTime4 == 0.0)
        GateTime4 = TicksToSeconds(ticks - StartTicks);
    if ((r.Port() & 8) && GateTime5 == 0.0)
        GateTime5 = TicksToSeconds(ticks - StartTicks);
}

void TFrame4::InsertNewDataIntoFrame(const std::vector<TEventRecord>& records, int high, int mode)
{
    if (high == 0) {
        StartTicks = 0.0;
        StartTime = 0.0;
        for (int k = 2; k <= 6; ++k)
            GateTimeOf(k) = 0.0;
        return;
    }
    CheckPosition(records, high, mode);
    QString text;
    if (GateTime4 != 0.0) {
        TForm1::ConvertTime(3, text, GateTime4);
        Start_->SetCaption(text);
    }
    if (GateTime5 != 0.0) {
        TForm1::ConvertTime(3, text, GateTime5);
        Stop_->SetCaption(text);
    }
    if (GateTime4 != 0.0 && GateTime5 != 0.0 && Form1)
        Form1->Stop();
}

void TFrame4::InsertIntoFrame(const std::vector<TEventRecord>& records, int high, int mode)
{
    StartTicks = 0.0;
    StartTime = 0.0;
    GateTime4 = 0.0;
    GateTime5 = 0.0;
    auto show = [](TStyLabel* l, double t) {
        QString text = QStringLiteral("-UNGUELTIG-");
        if (t != 0.0)
            TForm1::ConvertTime(3, text, t);
        l->SetCaption(text);
    };
    show(Start_, 0.0);
    show(Stop_, 0.0);
    for (int i = 1; i <= high && i < static_cast<int>(records.size()); ++i) {
        CheckPosition(records, i, mode);
        show(Start_, GateTime4);
        show(Stop_, GateTime5);
    }
}
