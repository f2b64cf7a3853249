#include "styled/labels.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

TStyLabel::TStyLabel(QWidget* parent) : QWidget(parent)
{
    resize(30, 30);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void TStyLabel::SetCaption(const QString& c)
{
    if (c == caption_)
        return;
    caption_ = c;
    DoAutoSize();
    update();
}

void TStyLabel::SetFontColor(const QColor& c)
{
    if (c == fontColor_)
        return;
    fontColor_ = c;
    update();
}

void TStyLabel::SetColor(const QColor& c)
{
    if (c == color_)
        return;
    color_ = c;
    update();
}

void TStyLabel::SetAlignment(TStyAlignment a)
{
    if (a == alignment_)
        return;
    alignment_ = a;
    update();
}

void TStyLabel::SetAutoSize(bool on)
{
    if (on == autoSize_)
        return;
    autoSize_ = on;
    DoAutoSize();
}

void TStyLabel::SetTransparent(bool on)
{
    if (on == transparent_)
        return;
    transparent_ = on;
    update();
}

void TStyLabel::SetLowered(bool on)
{
    if (on == lowered_)
        return;
    lowered_ = on;
    DoAutoSize();
    update();
}

void TStyLabel::SetAngle(int degrees)
{
    if (degrees == angle_)
        return;
    angle_ = degrees;
    DoAutoSize();
    update();
}

void TStyLabel::SetLabelFont(const QFont& f)
{
    setFont(f);
    DoAutoSize();
    update();
}

void TStyLabel::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange)
        DoAutoSize();
    QWidget::changeEvent(e);
}

QSize TStyLabel::sizeHint() const
{
    QFontMetrics fm(font());
    QSize s(fm.horizontalAdvance(caption_), fm.height());
    if (angle_ % 180 != 0)
        s.transpose();
    int b = 2 * BevelWidth();
    return s + QSize(b + 2, b);
}

void TStyLabel::DoAutoSize()
{
    if (autoSize_)
        resize(sizeHint());
    updateGeometry();
}

void TStyLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    // nothing at all for a transparent label without text or bevel
    if (transparent_ && caption_.isEmpty() && BevelWidth() == 0)
        return;
    if (!transparent_)
        p.fillRect(r, color_);
    if (lowered_) {
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(BevelWidth(), BevelWidth(), -BevelWidth(), -BevelWidth());
        p.setClipRect(r);
    }
    static const Qt::Alignment flags[] = {
        Qt::AlignTop | Qt::AlignLeft, Qt::AlignTop | Qt::AlignHCenter, Qt::AlignTop | Qt::AlignRight,
        Qt::AlignVCenter | Qt::AlignLeft, Qt::AlignCenter, Qt::AlignVCenter | Qt::AlignRight,
        Qt::AlignBottom | Qt::AlignLeft, Qt::AlignBottom | Qt::AlignHCenter, Qt::AlignBottom | Qt::AlignRight};
    p.setFont(font());
    p.setPen(isEnabled() ? fontColor_ : palette().color(QPalette::Disabled, QPalette::WindowText));
    p.setRenderHint(QPainter::TextAntialiasing);
    if (angle_ == 0) {
        p.drawText(r, static_cast<int>(flags[alignment_]) | Qt::TextSingleLine, caption_);
    } else {
        // rotate about the rectangle so the text runs along the turned axis
        p.translate(r.center());
        p.rotate(-angle_);
        QRect t(-r.height() / 2, -r.width() / 2, r.height(), r.width());
        if (angle_ % 180 == 0)
            t = QRect(-r.width() / 2, -r.height() / 2, r.width(), r.height());
        p.drawText(t, static_cast<int>(flags[alignment_]) | Qt::TextSingleLine, caption_);
    }
}

void TStyBaseLabel_SetFlag(TStyLabel* label, int index, bool value)
{
    if (index == 0)
        label->SetAutoSize(value);
}
