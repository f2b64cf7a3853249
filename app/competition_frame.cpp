// The competition frame: the two lane displays and their times.
#include "app/competition_frame.h"

#include "styled/labels.h"

#include <QGridLayout>
#include <QLabel>

namespace {
TStyLabel* LaneDisplay(QWidget* parent, const QString& name)
{
    auto* l = new TStyLabel(parent);
    l->setObjectName(name);
    SetUpTimeDisplay(l, 40, 1);
    l->setMinimumSize(360, 48);
    l->SetCaption(QStringLiteral("00:00\u201900\u2019\u2019000"));
    return l;
}
} // namespace

TCompetitionFrame::TCompetitionFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CompetitionFrame"));
    setProperty("Tag", 10);
    auto* g = new QGridLayout(this);
    // two lanes in the frame panel's 113 pixels
    g->setContentsMargins(12, 6, 12, 6);
    g->setHorizontalSpacing(16);
    g->setVerticalSpacing(4);
    Lane1Caption = new QLabel(QStringLiteral("Zeit1:"), this);
    Lane1Caption->setObjectName(QStringLiteral("Lane1Caption"));
    Lane2Caption = new QLabel(QStringLiteral("Zeit2:"), this);
    Lane2Caption->setObjectName(QStringLiteral("Lane2Caption"));
    for (QLabel* l : {Lane1Caption, Lane2Caption}) {
        QFont f = l->font();
        f.setPixelSize(22);
        f.setBold(true);
        l->setFont(f);
    }
    Lane1Time = LaneDisplay(this, QStringLiteral("Lane1Time"));
    Lane2Time = LaneDisplay(this, QStringLiteral("Lane2Time"));
    g->addWidget(Lane1Caption, 0, 0);
    g->addWidget(Lane1Time, 0, 1);
    g->addWidget(Lane2Caption, 1, 0);
    g->addWidget(Lane2Time, 1, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(2, 1);
}

void TCompetitionFrame::CheckGates(const std::vector<TEventRecord>& records, int high, int)
{
    const TEventRecord& r = records[static_cast<size_t>(high)];
    const int32_t ticks = DecodeTicks(r.b.data());
    if (r.Port() == 1 && StartTime == 0.0) {
        StartTicks = ticks;
        StartTime = TicksToSeconds(ticks);
        Lane1Caption->setText(QStringLiteral("QV3:"));
        Lane2Caption->setText(QStringLiteral("QV4:"));
    }
    // A lane is timed only from the start on: a pass before it has no time
    // to be measured from, and the lane's real pass is still to come.
    if (StartTime == 0.0)
        return;
    if ((r.Port() & 4) && GateTime4 == 0.0)
        GateTime4 = TicksToSeconds(ticks - StartTicks);
    if ((r.Port() & 8) && GateTime5 == 0.0)
        GateTime5 = TicksToSeconds(ticks - StartTicks);
}

void TCompetitionFrame::ResetLaneTimes()
{
    const QString zero = QStringLiteral("00:00\u201900\u2019000");
    Lane1Time->SetCaption(zero);
    Lane2Time->SetCaption(zero);
}

void TCompetitionFrame::TakeLiveEvent(const std::vector<TEventRecord>& records, int high, int mode)
{
    if (high == 0) {
        StartTicks = 0.0;
        StartTime = 0.0;
        for (int k = 2; k <= 6; ++k)
            GateTimeOf(k) = 0.0;
        return;
    }
    CheckGates(records, high, mode);
    QString text;
    if (GateTime4 != 0.0) {
        TMainWindow::ConvertTime(3, text, GateTime4);
        Lane1Time->SetCaption(text);
    }
    if (GateTime5 != 0.0) {
        TMainWindow::ConvertTime(3, text, GateTime5);
        Lane2Time->SetCaption(text);
    }
    if (GateTime4 != 0.0 && GateTime5 != 0.0 && MainWindow)
        MainWindow->StopRun();
}

void TCompetitionFrame::Replay(const std::vector<TEventRecord>& records, int high, int mode)
{
    StartTicks = 0.0;
    StartTime = 0.0;
    GateTime4 = 0.0;
    GateTime5 = 0.0;
    auto show = [](TStyLabel* l, double t) {
        QString text = QStringLiteral("-UNGUELTIG-");
        if (t != 0.0)
            TMainWindow::ConvertTime(3, text, t);
        l->SetCaption(text);
    };
    show(Lane1Time, 0.0);
    show(Lane2Time, 0.0);
    for (int i = 1; i <= high && i < static_cast<int>(records.size()); ++i) {
        CheckGates(records, i, mode);
        show(Lane1Time, GateTime4);
        show(Lane2Time, GateTime5);
    }
}
