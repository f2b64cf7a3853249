#pragma once
// A simple shape control (circle or rectangle) with a pen and a brush colour.
#include <QColor>
#include <QWidget>

class TShape : public QWidget {
    Q_OBJECT
public:
    enum Kind { stRectangle, stCircle };
    explicit TShape(QWidget* parent = nullptr) : QWidget(parent) {}

    void SetKind(Kind k) { kind_ = k; update(); }
    Kind ShapeKind() const { return kind_; }
    void SetBrushColor(const QColor& c) { if (c != brush_) { brush_ = c; update(); } }
    QColor BrushColor() const { return brush_; }
    void SetPenColor(const QColor& c) { if (c != pen_) { pen_ = c; update(); } }
    QColor PenColor() const { return pen_; }
    // Clear brush and pen: the shape is invisible but still takes the mouse.
    void SetClear(bool on) { if (on != clear_) { clear_ = on; update(); } }

signals:
    void MouseDown();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    Kind kind_ = stRectangle;
    QColor brush_ = Qt::white;
    QColor pen_ = Qt::black;
    bool clear_ = false;
};
