#pragma once
// Test helpers shared by all test programs.
#include "platform/dialogs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace qvtest {

// Message boxes shown while it lives are recorded and answered with `answer`.
class MessageRecorder {
public:
    explicit MessageRecorder(int answer = qv::mbOK);
    ~MessageRecorder();
    const std::vector<qv::MessageRequest>& messages() const { return msgs_; }
    QStringList texts() const;
    int beeps() const { return beeps_; }
    void setAnswer(int a) { answer_ = a; }
    void setAnswerer(std::function<int(const qv::MessageRequest&)> f) { answerer_ = std::move(f); }
    void clear() { msgs_.clear(); beeps_ = 0; }

private:
    std::vector<qv::MessageRequest> msgs_;
    int answer_;
    int beeps_ = 0;
    std::function<int(const qv::MessageRequest&)> answerer_;
    qv::MessageHook oldHook_;
};

// A fresh data folder for one test; QUORVEL_DATA_DIR points at it while it lives.
class ScopedDataDir {
public:
    ScopedDataDir();
    ~ScopedDataDir();
    QString path() const { return dir_.path() + QStringLiteral("/"); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

// An environment variable set while it lives, then back as it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

// A whole file's bytes (empty when it cannot be read), and writing them.
QByteArray ReadFile(const QString& name);
// Returns false when the file cannot be written.
bool WriteFile(const QString& name, const QByteArray& data);

// Where screenshots go when QV_SCREENSHOT_DIR is set (empty otherwise).
QString ScreenshotPath(const QString& name);

// Default hooks: any box no test expects is answered with OK and never blocks.
void InstallDefaultHooks();

} // namespace qvtest
