#include "app/no_run_frame.h"

#include <QLabel>
#include <QVBoxLayout>

TFrame3::TFrame3(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame3"));
    setProperty("Tag", 99);
    auto* v = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Keine Daten vorhanden"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont f = Label1->font();
    f.setPixelSize(24);
    f.setBold(true);
    Label1->setFont(f);
    v->addWidget(Label1);
}
