// The application object and data folder of the fuzz targets.
#include "fuzz/fuzz_application.h"

#include "platform/application.h"
#include "platform/dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace qvfuzz {

namespace {

// Warnings about an unreadable picture or a missing font would drown the
// fuzzer's own lines; a fatal message still ends the process.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg)
        std::abort();
}

// Saves replace files and flush them to the disk; in memory that costs
// nothing, and the fuzzer runs many times faster.
QString TemporaryPattern()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm + QStringLiteral("/qvfuzz-XXXXXX") : QDir::tempPath() + QStringLiteral("/qvfuzz-XXXXXX");
}

struct Setup {
    QTemporaryDir dir{TemporaryPattern()};
    QString folder;
    int argc = 1;
    char name[16] = "fuzz";
    char* argv[2] = {name, nullptr};
    qv::Application* app = nullptr;

    Setup()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never the user's data folder or a real device.
        qputenv("QUORVEL_DATA_DIR", dir.path().toUtf8());
        qunsetenv("QUORVEL_ADAPTERS");
        qunsetenv("QUORVEL_DEVICE");
        qInstallMessageHandler(QuietMessages);
        app = new qv::Application(argc, argv);
        folder = dir.path() + QLatin1Char('/');
        qv::SetMessageHook([](const qv::MessageRequest& r) {
            for (int b : {qv::mbOK, qv::mbYes, qv::mbNo, qv::mbCancel})
                if (r.buttons & b)
                    return b;
            return r.buttons;
        });
        qv::SetBeepHook([](unsigned) {});
    }
};

} // namespace

const QString& FuzzApplication()
{
    // Never destroyed: the targets' static objects may still use it at exit.
    // The folder goes when the process ends normally.
    static Setup* setup = [] {
        auto* s = new Setup;
        static QTemporaryDir* dir = &s->dir;
        std::atexit([] { dir->remove(); });
        return s;
    }();
    return setup->folder;
}

QString PutFile(const QString& name, const QByteArray& bytes)
{
    const QString path = FuzzApplication() + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();  // the fuzz run itself is broken, not the reader
    return path;
}

} // namespace qvfuzz
