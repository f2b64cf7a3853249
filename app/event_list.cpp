#include "app/event_list.h"

#include "app/main_window.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Form3"));
    resize(720, 360);
    auto* v = new QVBoxLayout(this);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("Counter"), QStringLiteral("Zeit"), QStringLiteral("Int_"),
                                QStringLiteral("Port"), QStringLiteral("Ende"), QStringLiteral("Tot"),
                                QStringLiteral("Dif"), QStringLiteral("Maske")});
    ListView1->setColumnWidth(0, 100);
    ListView1->setColumnWidth(1, 100);
    ListView1->header()->setStretchLastSection(true);
    v->addWidget(ListView1);
    auto* bottom = new QWidget(this);
    bottom->setMinimumHeight(24);
    v->addWidget(bottom);
}

void TForm3::showEvent(QShowEvent* e)
{
    UpdateList();
    QWidget::showEvent(e);
}

void TForm3::UpdateList()
{
    ListView1->clear();
    QList<QTreeWidgetItem*> items;
    double previous = 0.0;
    for (size_t i = 0; i < RunRecords.size(); ++i) {
        const TEventRecord& r = RunRecords[i];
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
    ListView1->addTopLevelItems(items);
}
