// The event list window: one row per gate event of the run in memory.
#include "app/event_list.h"

#include "app/run.h"
#include "platform/format.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TEventList::TEventList(const TRun& run, QWidget* parent) : QWidget(parent, Qt::Window), run_(run)
{
    // The caption this service window has always shown (its old designer
    // name), kept as it was: it is what support and users know it by.
    setWindowTitle(QStringLiteral("Form") + QString::number(3));
    resize(720, 360);
    auto* v = new QVBoxLayout(this);
    Events = new QTreeWidget(this);
    Events->setObjectName(QStringLiteral("Events"));
    Events->setRootIsDecorated(false);
    Events->setHeaderLabels({QStringLiteral("Counter"), QStringLiteral("Zeit"), QStringLiteral("Int_"),
                                QStringLiteral("Port"), QStringLiteral("Ende"), QStringLiteral("Tot"),
                                QStringLiteral("Dif"), QStringLiteral("Maske")});
    // Counter and Zeit as they always were; the small columns as wide as
    // their widest value, so "Maske" takes the rest and nothing hides behind
    // a scroll bar.
    Events->setColumnWidth(0, 100);
    Events->setColumnWidth(1, 100);
    const QFontMetrics fm(Events->font());
    const int padding = 2 * Events->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Events) + 12;
    const struct { int column; const char* widest; } fits[] = {
        {2, "255"}, {3, "255"}, {4, "255"}, {5, "65535"}, {6, "-999.999 s"}};
    for (const auto& f : fits)
        Events->setColumnWidth(f.column, std::max(fm.horizontalAdvance(Events->headerItem()->text(f.column)),
                                                  fm.horizontalAdvance(QString::fromLatin1(f.widest))) + padding);
    Events->header()->setStretchLastSection(true);
    v->addWidget(Events);
    auto* bottom = new QWidget(this);
    bottom->setMinimumHeight(24);
    v->addWidget(bottom);
}

void TEventList::showEvent(QShowEvent* e)
{
    UpdateList();
    QWidget::showEvent(e);
}

void TEventList::UpdateList()
{
    Events->clear();
    QList<QTreeWidgetItem*> items;
    double previous = 0.0;
    for (size_t i = 0; i < run_.Records.size(); ++i) {
        const TEventRecord& r = run_.Records[i];
        const int32_t ticks = DecodeTicks(r.b.data());
        const double seconds = TicksToSeconds(ticks);
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::number(ticks));
        item->setText(1, qv::Format("%2.3f", {seconds}));
        item->setText(2, QString::number(r.Int_()));
        item->setText(3, QString::number(r.Port()));
        item->setText(4, QString::number(r.Ende()));
        item->setText(5, QString::number(r.Tot()));
        if (i > 0)
            item->setText(6, qv::Format("%2.3f s", {seconds - previous}));
        item->setText(7, QString::number(r.Port() & 3));
        items << item;
        previous = seconds;
    }
    Events->addTopLevelItems(items);
}
