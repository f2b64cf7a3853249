/*
 * Implements the shared test helpers: a recorder that takes over the message and beep hooks while
 * it lives, a swapped data folder, whole-file read and write, the default hooks and the screenshot
 * path.
 */
#include "tests/common/testenv.h"

#include <QDir>
#include <QFile>

namespace qvtest {

MessageRecorder::MessageRecorder(int answer) : answer_(answer)
{
    oldHook_ = qv::GetMessageHook();
    // A set answerer takes precedence over the fixed answer; each request is kept first, so
    // texts() lists every box.
    qv::SetMessageHook([this](const qv::MessageRequest& r) {
        msgs_.push_back(r);
        return answerer_ ? answerer_(r) : answer_;
    });
    qv::SetBeepHook([this](unsigned) { ++beeps_; });
}

MessageRecorder::~MessageRecorder()
{
    qv::SetMessageHook(oldHook_);
    // The beep hook is reset to one that ignores beeps, not to the earlier one.
    qv::SetBeepHook([](unsigned) {});
}

QStringList MessageRecorder::texts() const
{
    QStringList l;
    for (const auto& m : msgs_)
        l << m.text;
    return l;
}

ScopedDataDir::ScopedDataDir()
{
    old_ = qgetenv("QUORVEL_DATA_DIR");
    qputenv("QUORVEL_DATA_DIR", dir_.path().toUtf8());
}

ScopedDataDir::~ScopedDataDir() { qputenv("QUORVEL_DATA_DIR", old_); }

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

void InstallDefaultHooks()
{
    // Buttons Yes and No give mbYes; a set with none of the four gives mbOK.
    qv::SetMessageHook([](const qv::MessageRequest& r) {
        // default answer: the first button of the set
        for (int b : {qv::mbOK, qv::mbYes, qv::mbNo, qv::mbCancel})
            if (r.buttons & b)
                return b;
        return static_cast<int>(qv::mbOK);
    });
    qv::SetBeepHook([](unsigned) {});
}

QString ScreenshotPath(const QString& name)
{
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    // Unset or empty gives an empty path, so a caller can skip saving.
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

} // namespace qvtest
