#pragma once
// The competition frame: two lanes (sockets 3 and 4) timed from one start.
#include "app/main_window.h"

#include <QFrame>

class QLabel;
class TStyLabel;

class TFrame4 : public QFrame {
    Q_OBJECT
public:
    explicit TFrame4(QWidget* parent = nullptr);

    void InsertNewDataIntoFrame(const std::vector<TEventRecord>& records, int high, int mode);
    void InsertIntoFrame(const std::vector<TEventRecord>& records, int high, int mode);
    void CheckPosition(const std::vector<TEventRecord>& records, int high, int mode);

    QLabel* Trig1 = nullptr;
    QLabel* Trig2 = nullptr;
    TStyLabel* Start_ = nullptr;  // lane 1
    TStyLabel* Stop_ = nullptr;   // lane 2
};
