#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QThread>

namespace qv {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    SetApplicationTitle(QStringLiteral("Quorvelstange"));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
    }
    return false;
}

void Application::HandleException(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        // the silent abort ends an action without a message
    } catch (const Exception& ex) {
        ShowErrorBox(ex.Message());
    } catch (const std::exception& ex) {
        ShowErrorBox(QString::fromUtf8(ex.what()));
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unbekannter Fehler"));
    }
}

void ProcessMessagesOnUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
}

} // namespace qv
