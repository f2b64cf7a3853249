#pragma once
// The frame shown when the selected athlete has no stored run.
#include <QFrame>

class QLabel;

class TFrame3 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame3(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
};
