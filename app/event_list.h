#pragma once
// The event list: the raw gate events of the current or replayed run.
#include <QWidget>

class QTreeWidget;

// The service window Ctrl+F1 toggles; the run control refreshes it after each event.
class TEventList : public QWidget {
    Q_OBJECT
public:
    explicit TEventList(QWidget* parent = nullptr);
    void UpdateList();

    QTreeWidget* Events = nullptr;  // Counter, Zeit, Int_, Port, Ende, Tot, Dif, Maske

protected:
    void showEvent(QShowEvent* e) override;
};
