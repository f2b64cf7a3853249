#pragma once
// The small stopwatch window: a borderless window shaped like its stopwatch
// picture, showing the running time in its display.
#include "platform/shape.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;

// The stopwatch picture (250 x 318); everything outside the watch is the key
// colour, which is the colour of its top-left pixel.
QImage StopwatchPicture();
inline constexpr QRgb kStopwatchKeyColour = 0xFFFF00FF;
// LCD colour of the display area.
inline constexpr QRgb kStopwatchDisplayColour = 0xFF83B5BE;

// The region of a bitmap without its key-colour pixels (the top-left pixel's colour).
QRegion BitmapToRegion(const QImage& bitmap);

// The display area; its painting is done by the window.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void(QPainter&)> OnPaint;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The window Ctrl+F2 toggles, fed with the running time by the main window.
class TSmallStopwatch : public QWidget {
    Q_OBJECT
public:
    explicit TSmallStopwatch(QWidget* parent = nullptr);
    ~TSmallStopwatch() override;

    // A move with the left button held drags the window.
    void DragWindow(QMouseEvent* e);
    void PaintDisplay(QPainter& canvas);
    // The text shown in the display.
    QString DisplayText() const;

    QLabel* Picture = nullptr;
    TShape* CloseSpot = nullptr;   // hot spot: closes the window
    TShape* PusherSpot = nullptr;  // no behaviour
    TPaintBox* Display = nullptr;

    double ShownTime = 0.0;   // seconds shown in the display
    int32_t PaintCount = 0;   // paints of the display so far

public slots:
    // The main window's stopwatch tick: the elapsed seconds of the run, or 0
    // (the zero text) when no run is active.
    void UpdateTime(double seconds);
    void CloseSpotPressed();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPoint dragOffset_;
    bool dragging_ = false;
};
