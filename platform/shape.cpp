/*
 * Paints the widget as an antialiased circle or rectangle in its pen and brush colours, unless it
 * is set clear, and reports each mouse press through MouseDown.
 */
#include "platform/shape.h"

#include <QMouseEvent>
#include <QPainter>

void TShape::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    emit MouseDown();
}

void TShape::paintEvent(QPaintEvent*)
{
    if (clear_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pen_, 1));
    p.setBrush(brush_);
    // The half-pixel inset puts the 1-pixel pen on pixel centres inside the widget, so the outline
    // is neither clipped nor blurred.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (kind_ == stCircle) {
        qreal d = std::min(r.width(), r.height());
        p.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    } else {
        p.drawRect(r);
    }
}
