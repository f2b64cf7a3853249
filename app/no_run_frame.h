#pragma once
// The frame shown when the selected athlete has no stored run.
#include <QFrame>

class QLabel;

// "Keine Daten vorhanden" in place of a run.
class TNoRunFrame : public QFrame {
    Q_OBJECT
public:
    explicit TNoRunFrame(QWidget* parent = nullptr);
    QLabel* Message = nullptr;
};
