#pragma once
// The application object: catches what no handler caught at the event-loop
// boundary and shows it in the error display; EAbort is dropped silently. It
// also makes the standard dialogs and buttons speak German.
#include <QApplication>

namespace qv {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Qt's own German texts (message-box buttons, file and input dialogs),
    // whatever the process locale; false when the catalogue is not installed.
    static bool LoadGermanTranslations();

    // Shows an exception the way the event loop would. Usable from any handler
    // that must not let an exception escape (worker-thread results, callbacks).
    static void HandleException(std::exception_ptr e);
    // The same for a handler that must not wait for an answer (a running
    // measurement's timer tick): the box opens after it has returned, over `owner`.
    static void HandleExceptionLater(std::exception_ptr e, QWidget* owner);

    // SIGTERM and SIGHUP (the desktop session ends, the system shuts down)
    // end the event loop as exit(0) does, so that aboutToQuit runs, instead
    // of ending the process where it stands.
    static void EndLoopOnTermination();
};

// Lets pending window messages be processed, but only when called on the UI
// thread: a report generated on a worker must never run the UI's event loop.
void ProcessMessagesOnUiThread();

// Runs a handler so that no exception crosses into Qt: what it raises is
// shown by the error display (EAbort silently dropped).
template <typename F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        Application::HandleException(std::current_exception());
    }
}

} // namespace qv
