// The rounds frame: the lap list and the lock time.
#include "app/rounds_frame.h"

#include "app/full_screen_clock.h"
#include "app/screen_options.h"
#include "app/measurement_settings.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

double PassTime = 0.0;
double LastLap = 0.0;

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

void TRoundsFrame::Reset()
{
    LapList->clear();
    StartTicks = 0.0;
    LastLap = 0.0;
}

QTreeWidgetItem* TRoundsFrame::Take(const TEventRecord& r, int mode, int row, bool hold)
{
    if (!IsRoundsMode(mode))
        return nullptr;
    const int32_t ticks = DecodeTicks(r.b.data());
    QString total, lapText;
    if (StartTicks == 0.0) {
        StartTicks = ticks;
        TMainWindow::ConvertTime(3, total, 0.0);
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::number(row));
        item->setText(1, total);
        item->setText(2, total);
        return item;
    }
    PassTime = TicksToSeconds(ticks - StartTicks);
    const double lap = PassTime - LastLap;
    if (!(lap > PlausMin / 1000.0))
        return nullptr;  // inside the lock time: dropped, the last lap stays
    TMainWindow::ConvertTime(3, total, PassTime);
    TMainWindow::ConvertTime(3, lapText, lap);
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::number(row));
    item->setText(1, total);
    item->setText(2, lapText);
    item->setText(3, qv::Format("%1.1f km/h", {TMainWindow::SpeedKmH(dist1_, lap)}));
    if (hold && clock_)
        clock_->updateClockRoundsWithHold(true, clock_->Settings().displayMode == 0 ? PassTime : lap);
    LastLap = PassTime;
    return item;
}

void TRoundsFrame::TakeLiveEvent(const std::vector<TEventRecord>& records, int high, int mode)
{
    dist1_ = Distanz1;
    if (high == 0) {
        Reset();
        return;
    }
    QTreeWidgetItem* item = Take(records[static_cast<size_t>(high)], mode, LapList->topLevelItemCount() + 1, true);
    if (!item)
        return;
    LapList->addTopLevelItem(item);
    LapList->scrollToItem(item);
}

void TRoundsFrame::Replay(const std::vector<TEventRecord>& records, int high, int mode, int32_t distance1)
{
    dist1_ = distance1;
    Reset();
    // The rows go into the list in one step and the list scrolls once: a
    // row at a time, every row would lay out and scroll the list again.
    QList<QTreeWidgetItem*> rows;
    for (int i = 1; i <= high && i < static_cast<int>(records.size()); ++i)
        if (QTreeWidgetItem* item = Take(records[static_cast<size_t>(i)], mode, static_cast<int>(rows.size()) + 1, false))
            rows.append(item);
    LapList->addTopLevelItems(rows);
    if (!rows.isEmpty())
        LapList->scrollToItem(rows.back());
}
