#pragma once
// The event list: the raw gate events of the current or replayed run.
#include <QWidget>

class QTreeWidget;
class TRun;

// The service window Ctrl+F1 toggles; the run control refreshes it after each event.
class TEventList : public QWidget {
    Q_OBJECT
public:
    // Lists the records of `run`, which outlives the window.
    explicit TEventList(const TRun& run, QWidget* parent = nullptr);
    void UpdateList();

    QTreeWidget* Events = nullptr;  // Counter, Zeit, Int_, Port, Ende, Tot, Dif, Maske

protected:
    void showEvent(QShowEvent* e) override;

private:
    const TRun& run_;
};
