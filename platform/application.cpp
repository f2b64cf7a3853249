#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QThread>
#include <QTranslator>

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
