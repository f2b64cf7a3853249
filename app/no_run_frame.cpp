// The frame without data: one centred message.
#include "app/no_run_frame.h"

#include <QLabel>
#include <QVBoxLayout>

// Builds one centred, bold, 24-pixel message label that fills the frame; the "Tag" property 99
// sets this frame apart from the normal frame, which carries 2.
TNoRunFrame::TNoRunFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("NoRunFrame"));
    setProperty("Tag", 99);
    auto* v = new QVBoxLayout(this);
    Message = new QLabel(QStringLiteral("Keine Daten vorhanden"), this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setAlignment(Qt::AlignCenter);
    QFont f = Message->font();
    f.setPixelSize(24);
    f.setBold(true);
    Message->setFont(f);
    v->addWidget(Message);
}
