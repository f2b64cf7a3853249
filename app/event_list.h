#pragma once
// The event list: the raw gate events of the current or replayed run.
#include <QWidget>

class QTreeWidget;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
    void UpdateList();

    QTreeWidget* ListView1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

extern TForm3* Form3;
