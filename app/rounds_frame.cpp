// The rounds frame: the lap list and the lock time.
#include "app/rounds_frame.h"

#include "app/full_screen_clock.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

TRoundsFrame::TRoundsFrame(TFullScreenClock* const& clock, QWidget* parent) : QFrame(parent), clock_(clock)
{
    setObjectName(QStringLiteral("RoundsFrame"));
    setProperty("Tag", 1);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    LapList = new QTreeWidget(this);
    LapList->setObjectName(QStringLiteral("LapList"));
    LapList->setRootIsDecorated(false);
    // Every lap is one line: without this each new lap measures all the
    // earlier ones again inside the poll tick, and a long run lags behind.
    LapList->setUniformRowHeights(true);
    LapList->setColumnCount(4);
    LapList->setHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Gesamtzeit"), QStringLiteral("Zwischenzeit"),
                                QStringLiteral("Geschwindigkeit")});
    LapList->setColumnWidth(0, 60);
    LapList->setColumnWidth(1, 200);
    LapList->setColumnWidth(2, 200);
    LapList->header()->setStretchLastSection(true);
    v->addWidget(LapList);
}

QTreeWidgetItem* TRoundsFrame::Row(const TRun& run, size_t index)
{
    const TLap& lap = run.Laps[index];
    QString total, lapText;
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::number(index + 1));
    if (lap.Start) {
        ConvertTime(3, total, 0.0);
        item->setText(1, total);
        item->setText(2, total);
        return item;
    }
    ConvertTime(3, total, lap.Total);
    ConvertTime(3, lapText, lap.Time);
    item->setText(1, total);
    item->setText(2, lapText);
    item->setText(3, qv::Format("%1.1f km/h", {SpeedKmH(run.Distances[0], lap.Time)}));
    return item;
}

void TRoundsFrame::TakeLiveEvent(const TRun& run, const TRunStep& step)
{
    if (run.Records.size() == 1) {
        LapList->clear();
        return;
    }
    if (!step.Lap)
        return;
    const TLap& lap = run.Laps.back();
    QTreeWidgetItem* item = Row(run, run.Laps.size() - 1);
    if (!lap.Start && clock_)
        clock_->updateClockRoundsWithHold(true, clock_->Settings().displayMode == 0 ? lap.Total : lap.Time);
    LapList->addTopLevelItem(item);
    LapList->scrollToItem(item);
}

void TRoundsFrame::Show(const TRun& run)
{
    LapList->clear();
    // The rows go into the list in one step and the list scrolls once: a
    // row at a time, every row would lay out and scroll the list again.
    QList<QTreeWidgetItem*> rows;
    for (size_t i = 0; i < run.Laps.size(); ++i)
        rows.append(Row(run, i));
    LapList->addTopLevelItems(rows);
    if (!rows.isEmpty())
        LapList->scrollToItem(rows.back());
}
