// The competition frame: the two lane displays and their times.
#include "app/competition_frame.h"

#include "app/time_display.h"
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
    // Stretching the empty third column and third row keeps captions and times packed at the top
    // left when the frame grows.
    g->setColumnStretch(2, 1);
    g->setRowStretch(2, 1);
}

void TCompetitionFrame::ShowStarted()
{
    // Nothing in this frame sets the captions back to "Zeit1:" and "Zeit2:", so they keep the
    // socket names for later runs.
    Lane1Caption->setText(QStringLiteral("QV3:"));
    Lane2Caption->setText(QStringLiteral("QV4:"));
}

void TCompetitionFrame::ResetLaneTimes()
{
    const QString zero = QStringLiteral("00:00\u201900\u2019000");
    Lane1Time->SetCaption(zero);
    Lane2Time->SetCaption(zero);
}

void TCompetitionFrame::TakeLiveEvent(const TRun& run, const TRunStep& step)
{
    // A run with a single record has no lane time yet; returning here also leaves the captions
    // unchanged.
    if (run.Records.size() == 1)
        return;
    if (step.Started)
        ShowStarted();
    // The same text serves both lanes; each display is written only after ConvertTime has filled
    // it for that lane.
    QString text;
    // A zero gate time means the lane has no time yet, and its display keeps what it showed
    // before, unlike Show, which writes "-UNGUELTIG-".
    if (run.GateTime(4) != 0.0) {
        ConvertTime(3, text, run.GateTime(4));
        Lane1Time->SetCaption(text);
    }
    if (run.GateTime(5) != 0.0) {
        ConvertTime(3, text, run.GateTime(5));
        Lane2Time->SetCaption(text);
    }
}

// A stored run's captions switch to the socket names only when the run has a start time; both lane
// displays are overwritten in every case.
void TCompetitionFrame::Show(const TRun& run)
{
    if (run.StartTime != 0.0)
        ShowStarted();
    auto show = [](TStyLabel* l, double t) {
        QString text = QStringLiteral("-UNGUELTIG-");
        if (t != 0.0)
            ConvertTime(3, text, t);
        l->SetCaption(text);
    };
    show(Lane1Time, run.GateTime(4));
    show(Lane2Time, run.GateTime(5));
}
