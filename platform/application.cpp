/*
 * Sets up the application object and routes exceptions that escape event handlers into the error
 * display. notify wraps each event delivery in a try block and passes whatever escapes to
 * HandleException. HandleException and HandleExceptionLater both ask ErrorText for the message,
 * and neither shows a box for EAbort. Termination signals reach the event loop through a socket
 * pair: the handler only writes a byte, and a socket notifier on the other end ends the loop.
 */
#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTranslator>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    SetApplicationTitle(QStringLiteral("Quorvelstange"));
    LoadGermanTranslations();
}

bool Application::LoadGermanTranslations()
{
    // The program speaks German; so must the dialogs and buttons Qt makes for it.
    static QPointer<QTranslator> german;  // goes with the application object
    if (german)
        return true;
    auto* t = new QTranslator(qApp);
    // On failure the translator is deleted at once, not left as a child of qApp, and nothing is
    // installed.
    if (!t->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    german = t;
    return true;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
    }
    // Reached only after an exception was shown; the event then counts as not handled.
    return false;
}

namespace {
// The error display's text for an exception; false for the silent abort.
bool ErrorText(std::exception_ptr e, QString& text)
{
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return false;  // the silent abort ends an action without a message
    } catch (const Exception& ex) {
        text = ex.Message();
    } catch (const std::exception& ex) {
        text = QString::fromUtf8(ex.what());
    } catch (...) {
        text = QStringLiteral("Unbekannter Fehler");
    }
    return true;
}
} // namespace

namespace {
int g_termination[2] = {-1, -1};  // the signal handler writes, the event loop reads

// Runs in signal context, so it does nothing but call write(), which is allowed there; the event
// loop does the rest.
void OnTermination(int)
{
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termination[1], &b, 1);
}
} // namespace

void Application::EndLoopOnTermination()
{
    // A second call returns here, and so does a failed socketpair; the handlers are installed only
    // once the pair exists.
    if (g_termination[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termination) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_termination[0], QSocketNotifier::Read, qApp);
    connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char b = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_termination[0], &b, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction sa {};
    sa.sa_handler = OnTermination;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

void Application::HandleException(std::exception_ptr e)
{
    QString text;
    if (ErrorText(e, text))
        ShowErrorBox(text);
}

void Application::HandleExceptionLater(std::exception_ptr e, QWidget* owner)
{
    QString text;
    if (ErrorText(e, text))
        ShowErrorBoxLater(text, owner);
}

void ProcessMessagesOnUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

} // namespace qv
