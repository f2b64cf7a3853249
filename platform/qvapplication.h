#pragma once
// The application object: catches what no handler caught at the event-loop
// boundary and shows it in the error display; EAbort is dropped silently.
#include <QApplication>

namespace qv {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an exception the way the event loop would. Usable from any handler
    // that must not let an exception escape (worker-thread results, callbacks).
    static void HandleException(std::exception_ptr e);
};

} // namespace qv
