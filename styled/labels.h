#pragma once
// The styled effect label: a window-less text control with its own colours,
// a nine-way alignment, automatic sizing and an optional lowered bevel.
// The stopwatch, the lane times and the socket captions use it.
#include "styled/types.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class TStyLabel : public QWidget {
    Q_OBJECT
public:
    explicit TStyLabel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);

    // Text colour (the font's colour) and background colour.
    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& c);
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);

    TStyAlignment Alignment() const { return alignment_; }
    void SetAlignment(TStyAlignment a);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);

    // Lowered bevel around the text.
    bool Lowered() const { return lowered_; }
    void SetLowered(bool on);

    // Text angle in degrees (90 = bottom to top).
    int Angle() const { return angle_; }
    void SetAngle(int degrees);

    void SetLabelFont(const QFont& f);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(1, 1); }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void DoAutoSize();
    int BevelWidth() const { return lowered_ ? 2 : 0; }

    QString caption_;
    QColor fontColor_ = Qt::black;
    QColor color_ = Qt::white;
    TStyAlignment alignment_ = agTopLeft;
    bool autoSize_ = true;
    bool transparent_ = true;
    bool lowered_ = false;
    int angle_ = 0;
};

// Sets one of the label's flags by index: 0 AutoSize (the only one used here).
void TStyBaseLabel_SetFlag(TStyLabel* label, int index, bool value);
